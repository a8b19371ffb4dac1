// What the drawing tests share: a controller whose display images are
// layers of solid colour, a canvas of its own, solid layers in the units of
// a cell, a scripted histogram and a test-made set of nine bitmap icons.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/tests/BrelmonteMainPreview.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"
#include "QonE/engine/QonEISScan.h"
#include "display/QonGLayer.h"
#include "display/ui/QonXTccbDisp.h"
#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"

namespace breldraw {

// A memory bitmap with its device context, filled with one colour.
struct Canvas {
  Canvas(int32_t w, int32_t h, plat::ColorRef fill) : bitmap(plat::Bitmap::CreateSection(w, h, 32)) {
    dc = plat::DeviceContext::CreateMemory();
    dc->SelectBitmap(bitmap);
    dc->FillRect(plat::Rect{0, 0, w, h}, plat::SolidBrush(fill));
  }
  plat::ColorRef At(int32_t x, int32_t y) const { return bitmap->GetPixel(x, y) & 0xFFFFFF; }
  std::vector<plat::ColorRef> Pixels() const {
    std::vector<plat::ColorRef> out;
    for (int32_t y = 0; y < bitmap->Height(); ++y)
      for (int32_t x = 0; x < bitmap->Width(); ++x) out.push_back(At(x, y));
    return out;
  }
  // Pixels of rectangle r that are not colour c.
  int32_t CountOther(const QonZRect& r, plat::ColorRef c) const {
    int32_t n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) n += At(x, y) != c;
    return n;
  }
  std::shared_ptr<plat::Bitmap> bitmap;
  std::unique_ptr<plat::DeviceContext> dc;
};

// The process-wide painter set up on the screen for the test's life (the
// shell's start does this in the program), with the reference pixel
// kernels so that pictures do not depend on the processor.
class Painter {
public:
  Painter() : screen_(plat::DeviceContext::CreateScreen()) {
    QonXTccbDisp::OverrideCapabilityWord(true, 0);
    QonZTccb* probe = CreateTccbInDefaultSection(4, nullptr, 0, 0, nullptr);
    if (probe == nullptr) return;
    ok_ = QonXGetTccbDisp().SetupTarget(screen_.get(), probe, 32, 192, 192, false) == 0;
    probe->DeleteSelf();
  }
  ~Painter() {
    if (ok_) QonXGetTccbDisp().ReleaseTarget();
    QonXTccbDisp::OverrideCapabilityWord(false);
  }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;
  bool Ok() const { return ok_; }

private:
  std::unique_ptr<plat::DeviceContext> screen_;
  bool ok_ = false;
};

// A tiled image of w x h pixels from a function of (x, y) giving
// 0xAARRGGBB; null without the tile store.
inline QonZTccb* MakeImage(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& px) {
  QonZTccb* image = CreateTccbInDefaultSection(4, nullptr, 0, 0, nullptr);
  if (image == nullptr) return nullptr;
  std::vector<uint32_t> pixels(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = px(x, y);
  if (image->CopyBlocksFrom(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), pixels.data(), w, h) != 0) {
    image->DeleteSelf();
    return nullptr;
  }
  return image;
}

// A bitmap element of one colour, w x h at (x, y) under scale s.
inline QonZBSBitmap* SolidElement(int32_t w, int32_t h, uint32_t argb, double s, double x, double y) {
  QonZTccb* image = MakeImage(w, h, [=](int32_t, int32_t) { return argb; });
  if (image == nullptr) return nullptr;
  auto* e = new QonZBSBitmap(image);
  QonZScaleOffset p;
  p.SetXY(s, x, y);
  e->SetPlacement(p, nullptr);
  return e;
}

// A cell layer: a square of one colour covering the top left of a cell
// of 1000 x 1111 units (a 5 x 5 or 10 x 10 grid), drawn from a 10 x 10
// image scaled up.
inline QonGLayer* CellLayer(uint32_t argb) {
  auto* layer = new QonGLayer();
  if (QonZBSBitmap* e = SolidElement(10, 10, argb, 60.0, 100.0, 100.0))
    layer->InsertElement(e, -2, nullptr, nullptr, false, 0);
  return layer;
}

// A controller with its own drawing byte reachable and a scripted
// histogram computation.
class DrawController : public brelpreview::PreviewController {
public:
  void SetDrawingByte(bool on) { drawing_ = on ? 1 : 0; }
  int16_t ComputeHistogram(BrelmonteFileData* record, QonZObjRef* out, const QonGDevelopParam* params) override {
    ++histogramComputations;
    if (!histogram) return BrelmonteMain::ComputeHistogram(record, out, params);
    if (histogramStatus != 0) return histogramStatus;
    out->SetLocked(histogram());
    return 0;
  }
  // Every invalidation since the last call, then forgotten.
  std::vector<int32_t> TakeInvalidated() {
    std::vector<int32_t> out;
    out.swap(invalidated);
    return out;
  }
  int32_t histogramComputations = 0;
  int16_t histogramStatus = 0;
  std::function<QonEISScanHistResult*()> histogram;
};

// A histogram of 256 bins: blue rising, green a hump, red falling.
inline QonEISScanHistResult* RampHistogram() {
  auto* h = new QonEISScanHistResult();
  for (int32_t c = 0; c < 3; ++c) {
    h->channels[c].pixelCount = 100000;
    h->channels[c].bins.Alloc(256, true);
    for (int32_t k = 0; k < 256; ++k) {
      uint32_t v = 0;
      if (c == 0) v = uint32_t(k * 4);
      if (c == 1) v = uint32_t(k > 64 && k < 192 ? 900 - (k - 128) * (k - 128) / 5 : 20);
      if (c == 2) v = uint32_t((255 - k) * 3);
      *h->channels[c].bins.At(k) = v;
    }
  }
  return h;
}

// The nine icons as 16 x 16 bitmaps of nine colours, named, plus an
// unrelated element first.
inline QonZLayer* MakeBitmapIconSet() {
  static const uint32_t kColours[BrelmonteMain::kMarkImageCount] = {
      0xFF20C020, 0xFF2060E0, 0xFFE02020, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFA000, 0xFF800080, 0xFF00C0C0};
  auto* set = new QonZLayer("icons");
  if (QonZBSBitmap* other = SolidElement(16, 16, 0xFFFFFFFF, 1.0, 0, 0)) {
    other->SetName("BUTTON_OK");
    set->InsertElement(other, -2, nullptr, nullptr, false, 0);
  }
  for (int32_t i = 0; i < BrelmonteMain::kMarkImageCount; ++i) {
    const uint32_t c = kColours[i];
    // A frame of the colour round a white centre, so placement shows.
    QonZTccb* image =
        MakeImage(16, 16, [c](int32_t x, int32_t y) { return x < 2 || y < 2 || x > 13 || y > 13 ? c : 0xFFFFFFFFu; });
    if (image == nullptr) continue;
    auto* e = new QonZBSBitmap(image);
    e->SetName(BrelmonteMain::kMarkImageNames[i]);
    set->InsertElement(e, -2, nullptr, nullptr, false, 0);
  }
  return set;
}

}  // namespace breldraw
