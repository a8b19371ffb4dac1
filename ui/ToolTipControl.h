// The tooltip control of the window layer: a topmost, non-activating popup
// that shows the text of the tool under the pointer.
//
// Tools come from TTM_ADDTOOL (first) and from windows that have the
// "tooltips enabled" flag: the control asks the window under the pointer
// (TTM_WINDOWFROMPOINT, sent to itself, so a derived class sees the point)
// and that window or the first parent with the flag answers OnToolHitTest
// (by default the child control under the pointer, its text asked from the
// window by TTN_NEEDTEXT). A tip's text may have several lines ("\n"). When the pointer rests on a
// new tool for the initial delay, the control takes the tool's text as its
// own and shows itself below the pointer; it hides after the auto-pop delay,
// when the pointer leaves the tool or on a button press. Every size, move,
// show and hide goes through SetWindowPos, so WM_WINDOWPOSCHANGING may
// change them. Painting: kColorInfoBackground, a one-pixel
// kColorWindowFrame border, the text in kColorInfoText inside the margins.
//
// Each UI thread has one current tooltip slot (the one its message
// dispatch feeds with mouse messages).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/ControlMessages.h"
#include "ui/MessageQueue.h"
#include "ui/Window.h"

namespace plat {

// A tool added with TTM_ADDTOOL (lParam points to it; the control keeps a
// copy): with kTtfIdIsHwnd, id is a window's handle value and the tool is
// that window's client area; otherwise the tool is rect in window's client
// coordinates. An empty text with textCallback asks window for the text
// by TTN_GETDISPINFO each time the tool shows. The thread's tooltip sees
// every mouse message of the thread, so kTtfSubclass tools need no relay.
struct ToolInfo {
  uint32_t flags = 0;
  WindowHandle window;
  uintptr_t id = 0;
  Rect rect;
  std::string text;
  bool textCallback = false;
};

// The record of TTN_GETDISPINFO / TTN_NEEDTEXT (WM_NOTIFY): the handler
// puts the tip's text in text. hdr.idFrom is the tool's id (a window's
// handle value with kTtfIdIsHwnd in flags).
struct ToolTipDispInfo {
  NotifyHeader hdr;
  uint32_t flags = 0;
  std::string text;
};

class ToolTipControl : public Window {
public:
  // Geometry of the tip: text inside a one-pixel border and these margins;
  // the tip's top-left sits kOffsetX, kOffsetY from the pointer.
  static constexpr int32_t kMarginX = 3;
  static constexpr int32_t kMarginY = 1;
  static constexpr int32_t kOffsetX = 0;
  static constexpr int32_t kOffsetY = 20;
  // Timer ids the control uses on itself.
  static constexpr uintptr_t kInitialTimer = 0x7701;
  static constexpr uintptr_t kAutoPopTimer = 0x7702;

  ToolTipControl();
  ~ToolTipControl() override;

  // A hidden popup owned by owner, with kTts* styles.
  bool Create(WindowHandle owner, uint32_t ttsStyles);

  // Feeds one mouse message (the thread's dispatch calls this for the
  // thread's current tooltip).
  void RelayEvent(const Message& m);

  // Delays in ms (kTtdt* kinds). TTM_SETDELAYTIME with kTtdtAutomatic sets
  // initial = d, auto-pop = 10 d, reshow = d / 5; a negative d restores the
  // defaults (500, 5000, 100).
  int32_t DelayTime(uint32_t kind) const;
  bool IsActive() const { return active_; }
  // The window and id of the tool shown or waiting, none when idle.
  WindowHandle CurrentToolWindow() const { return toolWindow_; }
  int32_t CurrentToolId() const { return toolId_; }
  uint32_t TipStyles() const { return ttsStyles_; }
  size_t ToolCount() const { return tools_.size(); }

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;

private:
  void ShowTip();
  void HideTip();
  void Paint();
  Size MeasureTip();

  uint32_t ttsStyles_ = 0;
  bool active_ = true;
  int32_t initialMs_ = 500;
  int32_t autoPopMs_ = 5000;
  int32_t reshowMs_ = 100;
  int32_t maxWidth_ = -1;
  WindowHandle toolWindow_;
  int32_t toolId_ = -1;
  Rect toolRect_;  // screen coordinates
  std::string toolText_;
  bool shown_ = false;
  std::vector<ToolInfo> tools_;
};

// The calling thread's current tooltip (null when none).
ToolTipControl* ThreadToolTip();
// Puts a tooltip into the calling thread's slot and gives back the one
// held before (the caller destroys it). Null empties the slot.
std::unique_ptr<ToolTipControl> ExchangeThreadToolTip(std::unique_ptr<ToolTipControl> tip);

}  // namespace plat
