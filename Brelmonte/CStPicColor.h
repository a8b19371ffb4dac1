// The colour picker of the white-balance page: shows a colour chart, marks
// the picked point with a cross-hair (white one pixel down and right under
// a black one) and, on a click or a drag, reads the colour under the
// pointer and tells its owner. A drag outside the control keeps picking at
// the nearest pixel of the control (right and bottom edges exclusive).
//
// The chart is shown through the control's view (at the client origin, one
// image pixel a client pixel unless changed); a pick reads the colour the
// view shows at the point (display's PickDisplayedColor); a point outside
// the chart picks nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "browser/QonNResizer.h"
#include "ui/Bitmap.h"

class QonZTccb;

class CStPicColor : public QonNResizeStatic {
public:
  CStPicColor() = default;
  ~CStPicColor() override;

  // The chart from a layered image file (its first image); false when the
  // file gives none (the previous chart is let go either way).
  bool LoadImage(const std::string& path);
  // The chart as a picture (null: none).
  void SetPicture(std::shared_ptr<plat::Bitmap> picture);
  // The four bytes (blue, green, red, alpha) of the shown chart at a client
  // point: 0, or -1 outside the chart (or without one).
  int16_t PickDisplayedColor(uint8_t out[4], int32_t x, int32_t y) const;
  // Picks at the client point, limited to the client area.
  void Pick(int32_t x, int32_t y);

  plat::Window* m_notifyTarget = nullptr;
  uint32_t m_notifyMessage = 0;
  int32_t m_pickX = 0;
  int32_t m_pickY = 0;
  int32_t m_crossSize = 3;
  std::shared_ptr<plat::Bitmap> m_image;
  // The loaded chart (its layer owns the image) and the view it is shown in.
  std::unique_ptr<QonZLayer> m_layer;
  QonZTccb* m_chart = nullptr;
  QonZScaleOffset m_view;
  uint8_t m_pickedColor[4] = {0, 0, 0, 255};

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  void Paint();
  void Cross(plat::DeviceContext& dc, int32_t cx, int32_t cy, plat::ColorRef colour);
  bool m_tracking = false;
};
