// The small picture windows of the main frame's status bar: the colour box
// (a filled rectangle) and the icon window, which is the busy icon (kind
// 0: blank, or the controller's developing status icon while busy) or the
// mark icon (kind 1: the current frame's mark icons, drawn by the
// controller). Both draw nothing of the controller without a main dialog.
#pragma once

#include <cstdint>

#include "ui/Window.h"

class CMainFrame;

class QonExpColorStatic : public plat::Window {
public:
  void SetColor(plat::ColorRef color) { color_ = color; }
  plat::ColorRef Color() const { return color_; }

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  plat::ColorRef color_ = 0;
};

class QonExpIconStatic : public plat::Window {
public:
  static constexpr int32_t kBusy = 0;
  static constexpr int32_t kMark = 1;

  QonExpIconStatic(CMainFrame* owner, int32_t kind) : owner_(owner), kind_(kind) {}
  int32_t Kind() const { return kind_; }
  bool Busy() const { return busy_ != 0; }
  void SetBusy(bool busy) { busy_ = busy ? 1 : 0; }
  // Draws the icon into the client rectangle of dc.
  void Draw(plat::DeviceContext& dc);

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  CMainFrame* owner_;
  uint8_t busy_ = 0;
  int32_t kind_;
};
