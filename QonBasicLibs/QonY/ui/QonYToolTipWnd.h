// An owner-drawn tip: shown on request at a point inside a hot rectangle,
// each line of its text in a fixed Japanese UI font, hidden after a time-out,
// when the pointer leaves the rectangle or on a button press. While shown it
// holds the mouse capture and forwards mouse input to its owner.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/ui/QonYPopupWnd.h"
#include "ui/DrawingTypes.h"
#include "ui/Font.h"

class QonYToolTipWnd : public QonYPopupWnd {
public:
  static constexpr uintptr_t kTimerId = 0x1234;
  static constexpr int32_t kLineHeight = 14;
  // The box's distance below the pointer.
  static constexpr int32_t kBelowPointer = 22;
  static constexpr int32_t kFontHeight = 12;

  QonYToolTipWnd();
  // Destroys the window first, so its own handlers give the capture back.
  ~QonYToolTipWnd() override;

  // A hidden popup of the owner; Show makes it topmost without activating it.
  bool Create(plat::WindowHandle owner);

  // Shows text at the screen point (x, y) inside the hot rectangle (screen
  // coordinates) for timeMs; with atPoint the box's corner is the point
  // itself, otherwise it sits below the pointer (above it near the screen
  // bottom). Nothing happens without a window, for an empty text or
  // rectangle, or for a point outside the rectangle (its right and bottom
  // edges included).
  void Show(const std::string& text, int32_t x, int32_t y, const plat::Rect& hot, uint32_t timeMs, bool atPoint);
  void Hide();

  const std::string& CurrentText() const { return text_; }
  const plat::Rect& HotRect() const { return hot_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  bool IsCaptured() const { return captured_; }
  bool IsTimerRunning() const { return timer_; }
  // The font the lines are drawn in (null when none can be made).
  const std::shared_ptr<plat::Font>& TipFont() const { return font_; }

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void Paint();
  // Sends a mouse message to the owner with the point in its client
  // coordinates; dropped when the owner is gone.
  void ForwardToOwner(uint32_t message, plat::WParam w, plat::LParam l);

  plat::WindowHandle previousCapture_;
  std::string faceName_;
  plat::ColorRef textColour_;
  plat::ColorRef backColour_;
  bool captured_ = false;
  bool timer_ = false;
  std::string text_;
  plat::Point point_;
  plat::Rect hot_;
  std::vector<std::string> lines_;
  std::shared_ptr<plat::Font> font_;
};
