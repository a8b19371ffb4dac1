// Paint callbacks of the layer display: direct onto a device context, or
// through the painter's off-screen band.
#include "QonBasicLibs/tiles/ui/TccbLayerPaint.h"

#include <memory>

#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/TccbLayerDisplay.h"
#include "platform/BitmapInfo.h"
#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"

namespace {

void DrawEveryLayer(TccbLayerDisplay* display, const QonZScaleOffset& placement, plat::DeviceContext* dc,
                    QonZRectList* rects, const QonZScaleOffset* second) {
  if (!display) return;
  for (int32_t i = 0, n = display->GetDisplayLayerCount(); i < n; ++i) {
    if (TccbDisplayLayer* layer = display->GetDisplayLayer(i)) layer->Draw(placement, dc, rects, second);
  }
}

plat::BitmapInfo Header(int32_t width, int32_t height, uint16_t planes, uint16_t bitCount) {
  plat::BitmapInfo info{};
  info.header.size = sizeof(plat::BitmapInfoHeader);
  info.header.width = width;
  info.header.height = height;
  info.header.planes = planes;
  info.header.bitCount = bitCount;
  info.header.compression = plat::kBitmapRgb;
  return info;
}

// Sends w x h pixels of the bitmap at (sx, sy), rows counted from the top,
// to (x, y) of the target through StretchDIBits, whose source y counts rows
// from the bottom.
void SendBits(plat::DeviceContext* target, int32_t x, int32_t y, int32_t w, int32_t h, const plat::Bitmap& bitmap,
              int32_t sx, int32_t sy) {
  const plat::BitmapDescription d = bitmap.Describe();
  // The header keeps the bitmap's own row order, so the rows read are the
  // rows the plain copy would take.
  const int32_t signedHeight = bitmap.Header().height < 0 ? -d.height : d.height;
  const plat::BitmapInfo info = Header(d.width, signedHeight, d.planes, d.bitsPixel);
  target->StretchDIBits(x, y, w, h, sx, d.height - sy - h, w, h, d.bits, size_t(bitmap.ImageBytes()), &info,
                        sizeof(plat::BitmapInfoHeader), 0, plat::kSrcCopy);
}

}  // namespace

int16_t DrawLayersDirect(void* context, plat::DeviceContext* dc, const QonZRect& rect, const plat::ColorRef* colour) {
  if (!dc) return 0;
  auto* display = static_cast<TccbLayerDisplay*>(context);
  if (colour) dc->SetBkColor(*colour);
  const plat::Rect r{rect.left, rect.top, rect.right, rect.bottom};
  dc->ExtTextOut(rect.left, rect.top, plat::kEtoOpaque, &r, "");
  QonZRectList rects(rect);
  if (display) DrawEveryLayer(display, display->GetDisplayPlacement(), dc, &rects, nullptr);
  rects.Clear();
  plat::GdiFlush();
  return 0;
}

int16_t DrawLayersOffscreen(void* context, plat::DeviceContext* target, const QonZRect& targetRect,
                            const QonZPoint& sourcePoint, plat::DeviceContext* source) {
  if (!target || !source) return 0;
  auto* display = static_cast<TccbLayerDisplay*>(context);
  // Layer coordinates into the band: the display's placement, then the move
  // from the target rectangle to the source point.
  QonZScaleOffset band;
  if (band.SetIntOffset(1.0, sourcePoint - targetRect.GetTopLeft()) != 0) band = QonZScaleOffset();
  if (display) {
    const QonZScaleOffset toBand = display->GetDisplayPlacement().Compose(band);
    QonZRectList rects(band.TransformRect(targetRect));
    DrawEveryLayer(display, toBand, source, &rects, &band);
    rects.Clear();
  }
  plat::GdiFlush();

  const int32_t w = targetRect.Width(), h = targetRect.Height();
  const std::shared_ptr<plat::Bitmap> bitmap = source->CurrentBitmap();
  if (target->SetICMMode(plat::kIcmQuery) != plat::kIcmOn || !bitmap) {
    target->BitBlt(targetRect.left, targetRect.top, w, h, source, sourcePoint.x, sourcePoint.y, plat::kSrcCopy);
    return 0;
  }
  const int32_t depth = target->GetDeviceCaps(plat::kCapBitsPixel);
  const int32_t bandBits = bitmap->BitCount();
  // A band of 24 or 32 bits goes as it is; any other band (whose header alone
  // would not describe its pixels) goes through the 24-bit section too.
  if ((depth == 24 || depth == 32) && (bandBits == 24 || bandBits == 32)) {
    SendBits(target, targetRect.left, targetRect.top, w, h, *bitmap, sourcePoint.x, sourcePoint.y);
    return 0;
  }
  const plat::BitmapDescription d = bitmap->Describe();
  std::unique_ptr<plat::DeviceContext> memory = plat::DeviceContext::CreateMemory(source);
  const plat::BitmapInfo info = Header(d.width, -d.height, 1, 24);
  std::shared_ptr<plat::Bitmap> section = plat::Bitmap::CreateSection(&info, sizeof(plat::BitmapInfoHeader));
  if (!memory || !section) return 0;
  std::shared_ptr<plat::Bitmap> old = memory->SelectBitmap(section);
  memory->BitBlt(0, 0, d.width, d.height, source, 0, 0, plat::kSrcCopy);
  SendBits(target, targetRect.left, targetRect.top, w, h, *section, sourcePoint.x, sourcePoint.y);
  memory->SelectBitmap(old);
  return 0;
}
