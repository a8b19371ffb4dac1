// The colour picker of the white-balance page: shows a colour chart, marks
// the picked point with a cross-hair (white one pixel down and right under
// a black one) and, on a click or a drag, reads the colour under the
// pointer and tells its owner. A drag outside the control keeps picking at
// the nearest pixel of the control (right and bottom edges exclusive).
//
// The chart is shown at the client origin, one image pixel a client pixel;
// a point outside the chart picks nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "browser/QonNResizer.h"
#include "platform/Bitmap.h"

class CStPicColor : public QonNResizeStatic {
public:
  CStPicColor() = default;
  ~CStPicColor() override;

  // The chart from a layered image file (its first image); false when the
  // file gives none (the previous chart is let go either way).
  bool LoadImage(const std::string& path);
  // The chart as a picture (null: none).
  void SetPicture(std::shared_ptr<plat::Bitmap> picture) {
    m_image = std::move(picture);
    if (IsAlive()) InvalidateRect(nullptr, false);
  }
  // The four bytes (blue, green, red, alpha) of the shown chart at a client
  // point: 0, or -1 outside the chart.
  int16_t PickDisplayedColor(uint8_t out[4], int32_t x, int32_t y) const;
  // Picks at the client point, limited to the client area.
  void Pick(int32_t x, int32_t y);

  plat::Window* m_notifyTarget = nullptr;
  uint32_t m_notifyMessage = 0;
  int32_t m_pickX = 0;
  int32_t m_pickY = 0;
  int32_t m_crossSize = 3;
  std::shared_ptr<plat::Bitmap> m_image;
  uint8_t m_pickedColor[4] = {0, 0, 0, 255};

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void Paint();
  void Cross(plat::DeviceContext& dc, int32_t cx, int32_t cy, plat::ColorRef colour);
  bool m_tracking = false;
};
