// The application's tooltip control: it takes the place of the thread's
// tooltip, wraps long texts over several lines and sizes and places itself
// so that the whole text stays on the screen.
#pragma once

#include <cstdint>

#include "ui/MessageQueue.h"
#include "ui/ToolTipControl.h"

class QonYToolTipCtrl : public plat::ToolTipControl {
public:
  QonYToolTipCtrl() = default;
  // Destroys the window first, so its own WM_DESTROY handling runs.
  ~QonYToolTipCtrl() override { DestroyWindow(); }

  // While none is installed: makes a control for the owner (null: the
  // top-level window of the main window; without one nothing is installed),
  // destroys the thread's current tooltip, sets the delay and puts the new
  // control in its place.
  static void InstallToolTip(plat::Window* owner, int32_t delayMs);
  // For mouse moves and button releases while no mouse button is down: when
  // the message's window lies under owner (no window with tooltips enabled
  // on the way) and the thread's tooltip belongs to another top-level window
  // or none is installed, installs one for the owner's top-level window.
  static void RelayToolTipMessage(const plat::Message& message, plat::Window* owner, int32_t delayMs);

  // The window InstallToolTip takes when it is given none.
  static void SetMainWindow(plat::WindowHandle main);
  static plat::WindowHandle MainWindow();

  static bool IsInstalled();
  // Screen rectangle of the tip being shown; empty when none is.
  static plat::Rect CurrentTipRect();

  bool IsCustomDrawn() const { return customDrawn_ != 0; }
  plat::Point LastPopupPoint() const { return lastPopup_; }

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void OnWindowPosChanging(plat::WindowPos* pos);
  bool PaintCustom();

  int32_t customDrawn_ = 0;
  plat::Point lastPopup_;
};
