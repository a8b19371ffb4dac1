// A child window for a button whose faces are images (one per state,
// recoloured to the system colours when created), or a plain 3-D face with
// its caption without images. Sends WM_COMMAND clicks to its parent, with
// auto-repeat while it is held (first repeat after 500 ms, then every
// 100 ms) for the repeating kind.
#pragma once

#include <cstdint>
#include <memory>

#include "Brelmonte/CBrelTccbAccess.h"
#include "Brelmonte/TccbCtrlButton.h"
#include "ui/Font.h"
#include "ui/Window.h"

class CBrelTccbButton : public plat::Window, public TccbCtrlButton, public CWinDeviceInterface {
public:
  static constexpr uintptr_t kRepeatTimerId = 4660;
  static constexpr uint32_t kFirstRepeatMs = 500;
  static constexpr uint32_t kRepeatMs = 100;

  // The colours the button is drawn and recoloured in (the system colours
  // unless a caller installs another table; null restores them).
  using SysColorSource = plat::ColorRef (*)(int32_t index);
  static void SetSysColorSource(SysColorSource source);
  static plat::ColorRef SysColor(int32_t index);

  CBrelTccbButton();
  ~CBrelTccbButton() override;

  // Keeps a copy of the image, creates the visible child window at rect
  // (the parent's client coordinates) with id, recolours the copy's state
  // images and makes the caption font.
  bool Create(const plat::Rect& rect, plat::WindowHandle parent, int32_t id, QonZLayer* image);
  // Resizes the window to its first image element (place kept); false
  // without an image or window.
  bool FitToImage();
  // The window's context: the state's image at offset, or the plain face.
  virtual void DrawButton(const QonZRect& rect, const QonZPoint& offset);
  void Render(const QonZRect& area, const QonZPoint& offset) override { DrawButton(area, offset); }
  // The whole client area in the current state.
  void Redraw();
  // Client coordinates of the window.
  QonZPoint* GetCursorPoint(QonZPoint* out) override;

  uint32_t m_repeatTimer = 0;
  uint32_t m_repeatCount = 0;
  std::shared_ptr<plat::Font> m_font;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void DrawInto(plat::DeviceContext& dc, const QonZRect& rect, const QonZPoint& offset);
  void Recolour();
  // The message handlers (WindowProc does the default handling around them).
  void OnPaint();
  void OnLButtonDown();
  void OnLButtonDblClk();
  void OnLButtonUp();
  void OnTimer();
  void OnEnable(bool enabled);
  void OnKillFocus();
  void OnDestroy();
  void SendClick();
  void StopTimer();
};
