// The static control: text (left, centred, right, without word wrap,
// without "&" prefixes, with an end ellipsis), sunken and etched frames,
// black, grey and white rectangles and frames (placeholders other windows
// are laid over), etched lines, icons and bitmaps (STM_SETIMAGE /
// STM_SETICON with a std::shared_ptr<Icon>* or std::shared_ptr<Bitmap>*
// lParam copied by the control), owner-drawn statics (WM_DRAWITEM).
//
// WM_GETDLGCODE answers kDlgcStatic. With kSsNotify a click sends
// STN_CLICKED and a double click STN_DBLCLK to the parent; without it the
// control is transparent to the pointer (WM_NCHITTEST answers
// kHtTransparent). Text statics ask WM_CTLCOLORSTATIC for the background
// (kColorButtonFace) and text colour; disabled text is kColorGrayText.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/Bitmap.h"
#include "ui/ControlMessages.h"
#include "ui/Icon.h"
#include "ui/Window.h"

namespace plat {

class Static : public Window {
public:
  Static();
  ~Static() override;

  uint32_t Kind() const { return Style() & kSsTypeMask; }
  void SetIcon(std::shared_ptr<Icon> icon);
  void SetBitmap(std::shared_ptr<Bitmap> bitmap);
  // The text as drawn on one line with an end ellipsis into width pixels.
  static std::string EllipsisText(const DeviceContext& dc, const std::string& text, int32_t width);

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;
  virtual void PaintStatic(DeviceContext& dc);

private:
  std::shared_ptr<Icon> icon_;
  std::shared_ptr<Bitmap> bitmap_;
};

}  // namespace plat
