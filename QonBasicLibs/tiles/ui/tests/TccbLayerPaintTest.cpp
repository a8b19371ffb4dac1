// The layer display's paint callbacks on the headless drawing layer, with
// fake display layers that fill known rectangles: the direct fill and draw,
// and the off-screen band copied plainly or through a DIB at three depths.
#include "QonBasicLibs/tiles/ui/TccbLayerPaint.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/TccbLayerDisplay.h"
#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"

namespace {

// Fills its rectangle (layer coordinates) in one colour over the listed
// rectangles, and records how it was called.
class FillLayer : public TccbDisplayLayer {
public:
  FillLayer(const QonZRect& r, plat::ColorRef c) : rect_(r), colour_(c) {}
  int16_t Draw(const QonZScaleOffset& placement, plat::DeviceContext* dc, QonZRectList* rects,
               const QonZScaleOffset* second) override {
    Call call;
    call.placement = placement;
    call.dc = dc;
    call.hasSecond = second != nullptr;
    if (second) call.second = *second;
    const QonZRect placed = placement.TransformRect(rect_);
    for (int32_t i = 0; i < rects->GetCount(); ++i) {
      const QonZRect r = rects->GetAt(i);
      call.rects.push_back(r);
      const QonZRect part = r & placed;
      if (!part.IsEmpty())
        dc->FillRect(plat::Rect{part.left, part.top, part.right, part.bottom}, plat::SolidBrush(colour_));
    }
    calls.push_back(call);
    return -1;  // ignored
  }
  struct Call {
    QonZScaleOffset placement;
    plat::DeviceContext* dc = nullptr;
    std::vector<QonZRect> rects;
    bool hasSecond = false;
    QonZScaleOffset second;
  };
  std::vector<Call> calls;

private:
  QonZRect rect_;
  plat::ColorRef colour_;
};

class FakeDisplay : public TccbLayerDisplay {
public:
  QonZScaleOffset GetDisplayPlacement() override { return placement; }
  int32_t GetDisplayLayerCount() override { return int32_t(layers.size()); }
  TccbDisplayLayer* GetDisplayLayer(int32_t i) override {
    return i >= 0 && size_t(i) < layers.size() ? layers[size_t(i)] : nullptr;
  }
  QonZScaleOffset placement;
  std::vector<TccbDisplayLayer*> layers;
};

struct Surface {
  std::unique_ptr<plat::DeviceContext> dc;
  std::shared_ptr<plat::Bitmap> bitmap;
};

// A memory context over a w x h bitmap of that depth (negative h: rows
// stored top-down) filled with a position pattern.
Surface Make(int32_t w, int32_t h, int32_t bits) {
  Surface s;
  s.dc = plat::DeviceContext::CreateMemory();
  s.bitmap = plat::Bitmap::CreateSection(w, h, bits);
  s.dc->SelectBitmap(s.bitmap);
  for (int32_t y = 0; y < s.bitmap->Height(); ++y)
    for (int32_t x = 0; x < w; ++x) s.bitmap->SetPixel(x, y, plat::Rgb(x * 5, y * 7, (x + y) * 3));
  return s;
}

std::vector<plat::ColorRef> Pixels(const plat::Bitmap& b) {
  std::vector<plat::ColorRef> v;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) v.push_back(b.GetPixel(x, y));
  return v;
}

bool Inside(const QonZRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

constexpr plat::ColorRef kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kGrey = 0x808080;

TEST(TccbLayerPaint, DirectFillsThenDrawsEveryLayerInOrder) {
  FakeDisplay display;
  display.placement = QonZScaleOffset(1.0, QonZPoint(3, 4));
  FillLayer a(QonZRect(0, 0, 30, 20), kGreen);   // placed (3, 4)-(33, 24)
  FillLayer b(QonZRect(20, 10, 60, 60), kBlue);  // placed (23, 14)-(63, 64)
  display.layers = {&a, &b};
  Surface s = Make(64, -48, 32);
  const std::vector<plat::ColorRef> before = Pixels(*s.bitmap);
  const QonZRect rect(5, 6, 50, 40);
  const plat::ColorRef grey = kGrey;
  EXPECT_EQ(DrawLayersDirect(&display, s.dc.get(), rect, &grey), 0);

  ASSERT_EQ(a.calls.size(), 1u);
  ASSERT_EQ(b.calls.size(), 1u);
  for (const FillLayer::Call& c : {a.calls[0], b.calls[0]}) {
    EXPECT_FALSE(c.placement != display.placement);
    EXPECT_EQ(c.dc, s.dc.get());
    EXPECT_EQ(c.rects, std::vector<QonZRect>{rect});
    EXPECT_FALSE(c.hasSecond);
  }
  int32_t wrong = 0;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      plat::ColorRef want = before[size_t(y) * 64 + size_t(x)];
      if (Inside(rect, x, y)) {
        want = kGrey;
        if (Inside(QonZRect(3, 4, 33, 24), x, y)) want = kGreen;
        if (Inside(QonZRect(23, 14, 63, 64), x, y)) want = kBlue;
      }
      if (s.bitmap->GetPixel(x, y) != want) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
}

TEST(TccbLayerPaint, DirectWithoutLayersLeavesTheFill) {
  FakeDisplay display;
  Surface s = Make(32, -32, 24);
  const plat::ColorRef red = kRed;
  EXPECT_EQ(DrawLayersDirect(&display, s.dc.get(), QonZRect(0, 0, 32, 32), &red), 0);
  for (plat::ColorRef c : Pixels(*s.bitmap)) ASSERT_EQ(c, kRed);
}

// The band: the layers draw into the source context around the source
// point, and the region lands at the target rectangle.
TEST(TccbLayerPaint, OffscreenGivesTheSamePixelsWithColourManagementOffAndOn) {
  const QonZRect target(10, 12, 60, 50);
  const QonZPoint source(30, 20);
  struct Case {
    const char* name;
    int32_t targetBits;
    int32_t bandBits;
    int32_t bandHeight;  // negative: top-down rows
  } cases[] = {
      {"32-bit target", 32, 32, -96},
      {"24-bit target", 24, 32, -96},
      {"16-bit target, through the 24-bit section", 16, 32, -96},
      {"24-bit band", 32, 24, -96},
      {"bottom-up band", 32, 32, 96},
      {"16-bit band", 24, 16, -96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<plat::ColorRef> got[2];
    for (int icm = 0; icm < 2; ++icm) {
      FakeDisplay display;
      display.placement = QonZScaleOffset(1.0, QonZPoint(2, 1));
      FillLayer a(QonZRect(0, 0, 30, 20), kGreen);
      FillLayer b(QonZRect(20, 10, 45, 70), kBlue);
      display.layers = {&a, &b};
      Surface band = Make(128, c.bandHeight, c.bandBits);
      Surface out = Make(80, -64, c.targetBits);
      out.dc->SetICMMode(icm ? plat::kIcmOn : plat::kIcmOff);
      const std::vector<plat::ColorRef> outBefore = Pixels(*out.bitmap);
      EXPECT_EQ(DrawLayersOffscreen(&display, out.dc.get(), target, source, band.dc.get()), 0);

      // P moves the target rectangle onto the source point; the layers get
      // the display placement followed by P, the moved rectangle and P.
      const QonZScaleOffset p(1.0, QonZPoint(source.x - target.left, source.y - target.top));
      const QonZRect moved(30, 20, 80, 58);
      for (FillLayer* l : {&a, &b}) {
        ASSERT_EQ(l->calls.size(), 1u);
        const FillLayer::Call& call = l->calls[0];
        EXPECT_FALSE(call.placement != display.placement.Compose(p));
        EXPECT_EQ(call.dc, band.dc.get());
        EXPECT_EQ(call.rects, std::vector<QonZRect>{moved});
        EXPECT_TRUE(call.hasSecond);
        EXPECT_FALSE(call.second != p);
      }
      // Outside the target rectangle nothing changes; inside, the band's
      // pixel at the same place relative to the source point (as the target
      // stores it: compare against a plain copy of that band pixel).
      Surface ref = Make(1, -1, c.targetBits);
      int32_t wrong = 0;
      for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 80; ++x) {
          plat::ColorRef want = outBefore[size_t(y) * 80 + size_t(x)];
          if (Inside(target, x, y)) {
            ref.bitmap->SetPixel(0, 0, band.bitmap->GetPixel(x - target.left + source.x, y - target.top + source.y));
            want = ref.bitmap->GetPixel(0, 0);
          }
          if (out.bitmap->GetPixel(x, y) != want) ++wrong;
        }
      EXPECT_EQ(wrong, 0) << "colour management " << (icm ? "on" : "off");
      got[icm] = Pixels(*out.bitmap);
    }
    EXPECT_EQ(got[0], got[1]);
  }
}

TEST(TccbLayerPaint, OffscreenWithoutLayersCopiesWhatTheBandHolds) {
  FakeDisplay display;
  for (int icm = 0; icm < 2; ++icm) {
    Surface band = Make(64, -64, 32);
    Surface out = Make(64, -64, 32);
    out.dc->FillRect(plat::Rect{0, 0, 64, 64}, plat::SolidBrush(0));
    out.dc->SetICMMode(icm ? plat::kIcmOn : plat::kIcmOff);
    EXPECT_EQ(DrawLayersOffscreen(&display, out.dc.get(), QonZRect(0, 0, 16, 8), QonZPoint(40, 50), band.dc.get()), 0);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(out.bitmap->GetPixel(x, y), band.bitmap->GetPixel(x + 40, y + 50));
    EXPECT_EQ(out.bitmap->GetPixel(16, 0), 0u);
    EXPECT_EQ(out.bitmap->GetPixel(0, 8), 0u);
  }
}

}  // namespace
