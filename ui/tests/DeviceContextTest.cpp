// Tests of DeviceContext: device contexts of the drawing layer.
#include "ui/DeviceContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "ui/tests/DrawingTestUtil.h"

namespace {

using plat::ColorRef;
using plat::Rect;

// A reference rasteriser written from the drawing rules: a grid of colour
// references and a clip mask.
class Reference {
public:
  // The mask starts as all ones, which stands for a device context with no clip region: the whole
  // bitmap can be drawn on.
  Reference(int32_t w, int32_t h, ColorRef fill) : w_(w), h_(h), px_(size_t(w * h), fill), clip_(size_t(w * h), 1) {}
  // Replaces the mask with the union of the rectangles; whatever was clipped before is forgotten.
  // Right and bottom edges are exclusive, as in the other loops of this class.
  void ClipOnly(const std::vector<Rect>& rects) {
    for (int32_t y = 0; y < h_; ++y)
      for (int32_t x = 0; x < w_; ++x) {
        bool in = false;
        for (const Rect& r : rects) in = in || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
        clip_[size_t(y * w_ + x)] = in;
      }
  }
  // Only clears mask entries, so it narrows whatever clip is in force. The rectangle may reach
  // past the bitmap, hence the bounds test before indexing.
  void ClipOut(const Rect& r) {
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x)
        if (x >= 0 && x < w_ && y >= 0 && y < h_) clip_[size_t(y * w_ + x)] = 0;
  }
  // Lines, boxes and rectangles all end here, so bounds and clip are applied in one place. Merging
  // ORs the packed colour: 0x0000C0 over the paper 0x102030 gives 0x1020F0.
  void Put(int32_t x, int32_t y, ColorRef c, bool merge) {
    if (x < 0 || x >= w_ || y < 0 || y >= h_ || !clip_[size_t(y * w_ + x)]) return;
    ColorRef& p = px_[size_t(y * w_ + x)];
    p = merge ? (p | c) : c;
  }
  // Each step along the longer axis; the other coordinate is the exact one
  // rounded to nearest (halves away from the start); the last point is left
  // out.
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColorRef c, bool merge) {
    const int32_t dx = x1 - x0, dy = y1 - y0;
    // For a line whose ends coincide n is 0, so the loop does not run, nothing is drawn and the
    // division by n is never reached.
    const int32_t n = std::max(std::abs(dx), std::abs(dy));
    for (int32_t i = 0; i < n; ++i) {
      const double t = double(i) / n;
      // Rounding is done on the distance from the start and the sign is put on afterwards, so
      // halves go away from the start in both directions. From (0,0) to (4,-2), step 1 has a y
      // distance of 0.5, plus 0.5 is 1, so y becomes -1.
      const double fx = std::abs(dx) * t + 0.5, fy = std::abs(dy) * t + 0.5;
      const int32_t x = x0 + (dx < 0 ? -1 : 1) * int32_t(std::floor(fx));
      const int32_t y = y0 + (dy < 0 ? -1 : 1) * int32_t(std::floor(fy));
      Put(x, y, c, merge);
    }
  }
  void Box(const Rect& r, ColorRef c, bool merge) {
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) Put(x, y, c, merge);
  }
  // Outline on the edge rows and columns, the brush strictly inside.
  void Rectangle(const Rect& r, const plat::Pen& pen, const plat::Brush& brush, bool merge) {
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        // With a null pen the edge test fails over to the brush, which then covers the full
        // rectangle: {1, 1, 4, 3} fills all 3 x 2 pixels. With both null nothing is put.
        const bool edge = x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1;
        if (pen.style != plat::kPenNull && edge)
          Put(x, y, pen.colour, merge);
        else if (brush.style != plat::kBrushNull)
          Put(x, y, brush.colour, merge);
      }
  }
  // Reads without a bounds check, so callers must stay inside the bitmap. The clip does not matter
  // for reading.
  ColorRef At(int32_t x, int32_t y) const { return px_[size_t(y * w_ + x)]; }

private:
  int32_t w_, h_;
  std::vector<ColorRef> px_;
  std::vector<uint8_t> clip_;
};

// One picture described twice: draw makes it through the DeviceContext, expect through the
// Reference. The two lambdas must be changed together, or the comparison tests different pictures.
struct Drawing {
  const char* name;
  std::function<void(plat::DeviceContext&)> draw;
  std::function<void(Reference&)> expect;
};

constexpr int32_t kW = 24, kH = 18;
// Each channel is non-zero and different, so a merged pixel differs from a copied one and an
// untouched pixel differs from a zeroed one.
constexpr ColorRef kPaper = 0x102030;

TEST(DeviceContext, LinesRectanglesFillsMergeAndClippingEqualTheReference) {
  const ColorRef red = 0x0000C0, green = 0x00A000, blue = 0x800000;
  const Drawing cases[] = {
      {"horizontal line", [&](plat::DeviceContext& dc) { dc.SelectPen(plat::SolidPen(red)); dc.MoveTo(2, 3); dc.LineTo(20, 3); },
       [&](Reference& r) { r.Line(2, 3, 20, 3, red, false); }},
      {"lines in all octants",
       [&](plat::DeviceContext& dc) {
         dc.SelectPen(plat::SolidPen(green));
         // The last end is the start point itself, a line of no length that must leave no pixel.
         const int32_t ends[][2] = {{22, 12}, {15, 17}, {1, 16}, {0, 5}, {3, 0}, {14, 1}, {23, 2}, {11, 9}};
         for (const auto& e : ends) {
           dc.MoveTo(11, 9);
           dc.LineTo(e[0], e[1]);
         }
       },
       [&](Reference& r) {
         // Must stay the same list as in the draw lambda above.
         const int32_t ends[][2] = {{22, 12}, {15, 17}, {1, 16}, {0, 5}, {3, 0}, {14, 1}, {23, 2}, {11, 9}};
         for (const auto& e : ends) r.Line(11, 9, e[0], e[1], green, false);
       }},
      {"line leaving the bitmap",
       [&](plat::DeviceContext& dc) { dc.SelectPen(plat::SolidPen(red)); dc.MoveTo(-10, -4); dc.LineTo(40, 30); },
       [&](Reference& r) { r.Line(-10, -4, 40, 30, red, false); }},
      {"polyline continues from the position",
       [&](plat::DeviceContext& dc) {
         dc.SelectPen(plat::SolidPen(blue));
         dc.MoveTo(1, 1);
         // This line leaves out its last point (9, 4), but moves the position there. The next
         // LineTo starts on that pixel and draws it, so a polyline has no gap at its corners.
         dc.LineTo(9, 4);
         dc.LineTo(4, 15);
       },
       [&](Reference& r) { r.Line(1, 1, 9, 4, blue, false); r.Line(9, 4, 4, 15, blue, false); }},
      {"null pen draws nothing",
       [&](plat::DeviceContext& dc) { dc.SelectPen(plat::NullPen()); dc.MoveTo(0, 0); dc.LineTo(20, 10); }, [&](Reference&) {}},
      {"rectangle with pen and brush",
       [&](plat::DeviceContext& dc) { dc.SelectPen(plat::SolidPen(red)); dc.SelectBrush(plat::SolidBrush(green)); dc.Rectangle(3, 2, 12, 9); },
       [&](Reference& r) { r.Rectangle({3, 2, 12, 9}, plat::SolidPen(red), plat::SolidBrush(green), false); }},
      {"rectangle with reversed corners and a null brush",
       [&](plat::DeviceContext& dc) { dc.SelectPen(plat::SolidPen(blue)); dc.SelectBrush(plat::NullBrush()); dc.Rectangle(20, 15, 5, 4); },
       [&](Reference& r) { r.Rectangle({5, 4, 20, 15}, plat::SolidPen(blue), plat::NullBrush(), false); }},
      {"rectangle with a null pen",
       [&](plat::DeviceContext& dc) { dc.SelectPen(plat::NullPen()); dc.SelectBrush(plat::BlackBrush()); dc.Rectangle(1, 1, 4, 3); },
       [&](Reference& r) { r.Rectangle({1, 1, 4, 3}, plat::NullPen(), plat::BlackBrush(), false); }},
      {"thin rectangles",
       [&](plat::DeviceContext& dc) { dc.SelectPen(plat::SolidPen(red)); dc.Rectangle(2, 2, 3, 10); dc.Rectangle(5, 5, 15, 6); dc.Rectangle(7, 8, 9, 10); },
       [&](Reference& r) {
         // None of the three rectangles has an interior: one is a pixel wide, one a pixel high and
         // one is 2 x 2. The brush passed here is the one a new context starts with, and it must
         // not show.
         r.Rectangle({2, 2, 3, 10}, plat::SolidPen(red), plat::WhiteBrush(), false);
         r.Rectangle({5, 5, 15, 6}, plat::SolidPen(red), plat::WhiteBrush(), false);
         r.Rectangle({7, 8, 9, 10}, plat::SolidPen(red), plat::WhiteBrush(), false);
       }},
      {"fill ignores the raster operation",
       [&](plat::DeviceContext& dc) { dc.SetROP2(plat::kR2MergePen); dc.FillRect({-3, 4, 10, 30}, plat::SolidBrush(blue)); },
       [&](Reference& r) { r.Box({-3, 4, 10, 30}, blue, false); }},
      {"merge pen ORs into the pixels",
       [&](plat::DeviceContext& dc) {
         dc.SetROP2(plat::kR2MergePen);
         dc.SelectPen(plat::SolidPen(red));
         dc.SelectBrush(plat::SolidBrush(green));
         dc.Rectangle(2, 2, 14, 12);
         // The line crosses the brushed interior, so three colours pile up there: paper 0x102030,
         // green 0x00A000 and red 0x0000C0 give 0x10A0F0.
         dc.MoveTo(0, 7);
         dc.LineTo(23, 7);
       },
       [&](Reference& r) {
         r.Rectangle({2, 2, 14, 12}, plat::SolidPen(red), plat::SolidBrush(green), true);
         r.Line(0, 7, 23, 7, red, true);
       }},
      {"clip: intersect then exclude",
       [&](plat::DeviceContext& dc) {
         // The order of these calls leaves a rectangle with a hole. On row 8 the line can then
         // show only at x 4 to 7 and 12 to 19. The fill goes through the same clip, so it leaves
         // the hole too.
         dc.IntersectClipRect({4, 3, 20, 15});
         dc.ExcludeClipRect({8, 6, 12, 10});
         dc.FillRect({0, 0, kW, kH}, plat::SolidBrush(green));
         dc.SelectPen(plat::SolidPen(red));
         dc.MoveTo(0, 8);
         dc.LineTo(24, 8);
       },
       [&](Reference& r) {
         r.ClipOnly({{4, 3, 20, 15}});
         r.ClipOut({8, 6, 12, 10});
         r.Box({0, 0, kW, kH}, green, false);
         r.Line(0, 8, 24, 8, red, false);
       }},
      {"clip: exclude with no region starts from the bitmap",
       [&](plat::DeviceContext& dc) {
         dc.ExcludeClipRect({0, 0, 12, 9});
         dc.SelectPen(plat::SolidPen(blue));
         dc.SelectBrush(plat::SolidBrush(red));
         dc.Rectangle(5, 5, 20, 15);
       },
       [&](Reference& r) {
         // The fresh mask of the Reference is all ones, so cutting one rectangle out of it matches
         // excluding from a context that had no region.
         r.ClipOut({0, 0, 12, 9});
         r.Rectangle({5, 5, 20, 15}, plat::SolidPen(blue), plat::SolidBrush(red), false);
       }},
      {"clip: selected region of two rectangles, merge",
       [&](plat::DeviceContext& dc) {
         // The two rectangles overlap but their union is not a rectangle. A pixel such as (12, 3)
         // lies within the bounding box and outside the region, so clipping to the box alone would
         // fail.
         plat::Region region({1, 1, 9, 9});
         region.Union({6, 6, 20, 12});
         dc.SelectClipRegion(&region);
         dc.SetROP2(plat::kR2MergePen);
         dc.SelectPen(plat::SolidPen(blue));
         dc.SelectBrush(plat::SolidBrush(green));
         dc.Rectangle(0, 0, 24, 18);
       },
       [&](Reference& r) {
         r.ClipOnly({{1, 1, 9, 9}, {6, 6, 20, 12}});
         r.Rectangle({0, 0, 24, 18}, plat::SolidPen(blue), plat::SolidBrush(green), true);
       }},
  };
  for (const Drawing& c : cases) {
    SCOPED_TRACE(c.name);
    auto dc = plat::DeviceContext::CreateMemory();
    dc->SelectBitmap(plat::Bitmap::CreateSection(kW, kH, 32));
    // The paper is laid before the case sets any clip or raster operation, so both sides start
    // from the same pixels.
    dc->FillRect({0, 0, kW, kH}, plat::SolidBrush(kPaper));
    Reference ref(kW, kH, kPaper);
    c.draw(*dc);
    c.expect(ref);
    // Drops the clip that the case left selected, so reading back pixels outside it does not
    // depend on it.
    dc->SelectClipRegion(nullptr);
    // The counter goes up only on a differing pixel, and reporting stops after five, so a case
    // that is wrong all over does not flood the log.
    int32_t wrong = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        if (dc->GetPixel(x, y) != ref.At(x, y) && ++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << dc->GetPixel(x, y) << " expected "
                        << ref.At(x, y);
  }
}

TEST(DeviceContext, SelectingReturnsTheOldObjectAndStateIsKept) {
  auto dc = plat::DeviceContext::CreateMemory();
  auto a = plat::Bitmap::CreateCompatible(4, 4);
  auto b = plat::Bitmap::CreateSection(4, 4, 16);
  // A new memory context holds no bitmap, so the first selection has nothing to return. The
  // setters below work the same way: each returns the value it replaces, which also pins down the
  // defaults.
  EXPECT_EQ(dc->SelectBitmap(a), nullptr);
  EXPECT_EQ(dc->SelectBitmap(b), a);
  EXPECT_EQ(dc->CurrentBitmap(), b);
  // The depth reported is that of the selected bitmap, here b with 16 bits, not that of the
  // screen.
  EXPECT_EQ(dc->GetDeviceCaps(plat::kCapBitsPixel), 16);
  EXPECT_EQ(dc->SelectPen(plat::SolidPen(5)), plat::SolidPen(0));
  EXPECT_EQ(dc->SelectBrush(plat::BlackBrush()), plat::WhiteBrush());
  EXPECT_EQ(dc->SetTextColor(7), 0u);
  EXPECT_EQ(dc->SetBkColor(8), 0xFFFFFFu);
  EXPECT_EQ(dc->SetBkMode(plat::kTransparent), plat::kOpaque);
  EXPECT_EQ(dc->SetROP2(plat::kR2MergePen), plat::kR2CopyPen);
  // The query value asks for the current mode without setting it: off is still the state that the
  // next call replaces, and after switching on the same query answers on.
  EXPECT_EQ(dc->SetICMMode(plat::kIcmQuery), plat::kIcmOff);
  EXPECT_NE(dc->SetICMMode(plat::kIcmOn), 0);
  EXPECT_EQ(dc->SetICMMode(plat::kIcmQuery), plat::kIcmOn);
  EXPECT_EQ(dc->MoveTo(3, 4), (plat::Point{0, 0}));
  EXPECT_EQ(dc->CurrentPosition(), (plat::Point{3, 4}));
}

TEST(DeviceContext, ScreenIsHeadless1920x1080x32UnlessSet) {
  plat::DeviceContext& s = plat::DeviceContext::Screen();
  EXPECT_EQ(s.GetDeviceCaps(plat::kCapHorzRes), 1920);
  EXPECT_EQ(s.GetDeviceCaps(plat::kCapVertRes), 1080);
  EXPECT_EQ(s.GetDeviceCaps(plat::kCapBitsPixel), 32);
  ASSERT_TRUE(plat::DeviceContext::SetScreenSize(64, 48, 16));
  // With no bitmap selected a memory context reports the depth of the screen, so it follows the
  // size just set.
  EXPECT_EQ(plat::DeviceContext::CreateMemory()->GetDeviceCaps(plat::kCapBitsPixel), 16);
  // The screen size is shared by the whole process. It has to go back to the starting values, or
  // later tests would see the 64 x 48 screen.
  ASSERT_TRUE(plat::DeviceContext::SetScreenSize(1920, 1080, 32));
}

TEST(DeviceContext, OpaqueExtTextOutOfAnEmptyTextFillsTheRectangle) {
  auto dc = plat::DeviceContext::CreateMemory();
  // A new section starts with zero pixels, which is why the pixels outside the rectangle are
  // expected to be 0.
  dc->SelectBitmap(plat::Bitmap::CreateSection(8, 8, 24));
  dc->SetBkColor(0x123456);
  const Rect r{2, 1, 6, 5};
  EXPECT_TRUE(dc->ExtTextOut(0, 0, plat::kEtoOpaque, &r, ""));
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(dc->GetPixel(x, y), r.Contains(x, y) ? 0x123456u : 0u) << x << "," << y;
}

// A DIB of w x h whose pixel at (x, y), counted from the top, has the colour
// Code(x, y); 8-bit DIBs get a table of those colours.
ColorRef Code(int32_t x, int32_t y) { return plat::Rgb(10 + 20 * x, 200 - 30 * y, (x * 7 + y * 3) * 8); }

// A bitmap as raw blocks, the form StretchDIBits takes: info holds the header with any masks or
// colour table after it, bits holds the rows with their padding.
struct Dib {
  std::vector<uint8_t> info;
  std::vector<uint8_t> bits;
  // The pointer looks into the info vector, so it lasts only as long as this Dib is alive and its
  // vector is not resized.
  const plat::BitmapInfo* Info() const { return reinterpret_cast<const plat::BitmapInfo*>(info.data()); }
};

// Lets a Bitmap built from the same header place the pixels, then copies its memory out. The row
// order and padding are thus those the header asks for, without being worked out here.
Dib MakeDib(int32_t w, int32_t h, int32_t bits, bool topDown, const uint32_t* masks = nullptr) {
  std::vector<plat::RgbQuad> table;
  // Each pixel gets its own table entry, at index y * w + x. An 8-bit index reaches 256 entries,
  // so w * h must not exceed that; 9 x 7 uses 63.
  if (bits == 8)
    for (int32_t i = 0; i < w * h; ++i) {
      const ColorRef c = Code(i % w, i / w);
      table.push_back({uint8_t(plat::BlueOf(c)), uint8_t(plat::GreenOf(c)), uint8_t(plat::RedOf(c)), 0});
    }
  Dib d;
  d.info = qon_test::DibInfo(w, topDown ? -h : h, bits, masks, table);
  auto b = plat::Bitmap::CreateSection(d.Info(), d.info.size());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Writing the index itself fixes which entry a pixel uses, with no search for a matching
      // colour in between.
      if (bits == 8)
        b->Layout().WriteStored(b->Row(y), x, uint32_t(y * w + x));
      else
        b->SetPixel(x, y, Code(x, y));
    }
  d.bits.assign(b->Bits(), b->Bits() + b->ImageBytes());
  return d;
}

TEST(DeviceContext, StretchDIBitsWithRowsCountedFromTheBottomLandsTheSourcePoint) {
  const uint32_t m565[3] = {0xF800, 0x07E0, 0x001F};
  struct Source {
    int32_t bits;
    const uint32_t* masks;
  } sources[] = {{8, nullptr}, {16, nullptr}, {16, m565}, {24, nullptr}, {32, nullptr}};
  const int32_t W = 9, H = 7;
  for (const Source& s : sources) {
    for (bool topDown : {false, true}) {
      const Dib dib = MakeDib(W, H, s.bits, topDown, s.masks);
      // Holds the same bytes as the raw block. Expected colours are read from it, so what 16 bits
      // cannot hold is already lost on the expected side.
      auto srcBitmap = plat::Bitmap::CreateSection(dib.Info(), dib.info.size());
      std::memcpy(srcBitmap->Bits(), dib.bits.data(), dib.bits.size());
      // Source rectangles at their source points, counted from the top.
      const Rect parts[] = {{0, 0, W, H}, {2, 1, 6, 4}, {5, 3, 9, 7}, {0, 6, 3, 7}};
      for (const Rect& p : parts) {
        SCOPED_TRACE(std::to_string(s.bits) + (s.masks ? " masks" : "") + (topDown ? " top-down" : " bottom-up") +
                     " part " + std::to_string(p.left) + "," + std::to_string(p.top));
        auto viaDib = plat::DeviceContext::CreateMemory();
        // The target is larger than the biggest part, which drawn at (1, 2) ends at x 10 and y 9.
        // The border left over must stay 0, so a copy that strays or is too large shows up.
        viaDib->SelectBitmap(plat::Bitmap::CreateCompatible(12, 10));
        const int32_t w = p.Width(), h = p.Height();
        // StretchDIBits counts the source row from the bottom, whichever way the rows are stored.
        // The part with top 1 and height 3 in 7 rows therefore starts at 7 - 1 - 3 = 3. BitBlt
        // below takes the top as it is.
        EXPECT_EQ(viaDib->StretchDIBits(1, 2, w, h, p.left, H - p.top - h, w, h, dib.bits.data(), dib.bits.size(),
                                        dib.Info(), dib.info.size(), 0, plat::kSrcCopy),
                  h);
        auto viaBlt = plat::DeviceContext::CreateMemory();
        viaBlt->SelectBitmap(plat::Bitmap::CreateCompatible(12, 10));
        auto src = plat::DeviceContext::CreateMemory();
        src->SelectBitmap(srcBitmap);
        EXPECT_TRUE(viaBlt->BitBlt(1, 2, w, h, src.get(), p.left, p.top, plat::kSrcCopy));
        for (int32_t y = 0; y < 10; ++y)
          for (int32_t x = 0; x < 12; ++x) {
            const bool in = x >= 1 && x < 1 + w && y >= 2 && y < 2 + h;
            const ColorRef want = in ? srcBitmap->GetPixel(p.left + x - 1, p.top + y - 2) : 0;
            ASSERT_EQ(viaDib->GetPixel(x, y), want) << x << "," << y;
            ASSERT_EQ(viaBlt->GetPixel(x, y), want) << x << "," << y;
          }
      }
    }
  }
}

TEST(DeviceContext, StretchDIBitsScalesToTheNearestPixel) {
  const Dib dib = MakeDib(3, 2, 24, false);
  auto dc = plat::DeviceContext::CreateMemory();
  dc->SelectBitmap(plat::Bitmap::CreateCompatible(7, 5));
  // 3x2 up to 7x5, then 3x2 down to 2x1.
  ASSERT_EQ(dc->StretchDIBits(0, 0, 7, 5, 0, 0, 3, 2, dib.bits.data(), dib.bits.size(), dib.Info(), dib.info.size(),
                              0, plat::kSrcCopy),
            2);
  // The centre of a target pixel picks the source pixel it falls in: floor((x + 0.5) * 3 / 7),
  // written in integers. For x = 2 that is 15 / 14, so source column 1. The call returned the 2
  // source rows, not the 5 drawn.
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(dc->GetPixel(x, y), Code((2 * x + 1) * 3 / 14, (2 * y + 1) * 2 / 10));
  auto small = plat::DeviceContext::CreateMemory();
  small->SelectBitmap(plat::Bitmap::CreateCompatible(2, 1));
  ASSERT_EQ(small->StretchDIBits(0, 0, 2, 1, 0, 0, 3, 2, dib.bits.data(), dib.bits.size(), dib.Info(),
                                 dib.info.size(), 0, plat::kSrcCopy),
            2);
  // By the same rule the two columns come from 3 / 4 = 0 and 9 / 4 = 2, and the single row from 2
  // / 2 = 1, so the middle column and the top row are dropped.
  EXPECT_EQ(small->GetPixel(0, 0), Code(0, 1));
  EXPECT_EQ(small->GetPixel(1, 0), Code(2, 1));
}

TEST(DeviceContext, StretchDIBitsRefusesShortBlocksAndOtherModes) {
  const Dib dib = MakeDib(4, 4, 24, false);
  auto dc = plat::DeviceContext::CreateMemory();
  dc->SelectBitmap(plat::Bitmap::CreateCompatible(4, 4));
  const auto call = [&](size_t bitsBytes, size_t infoBytes, uint32_t usage, uint32_t rop) {
    return dc->StretchDIBits(0, 0, 4, 4, 0, 0, 4, 4, dib.bits.data(), bitsBytes, dib.Info(), infoBytes, usage, rop);
  };
  // The accepted call comes first, so each refusal below is due to the one argument that differs.
  // A row of 4 pixels at 24 bits takes 12 bytes, so the block has 48 and one byte less is too
  // short. The 39 is one below the 40-byte header.
  EXPECT_EQ(call(dib.bits.size(), dib.info.size(), 0, plat::kSrcCopy), 4);
  EXPECT_EQ(call(dib.bits.size() - 1, dib.info.size(), 0, plat::kSrcCopy), 0);
  EXPECT_EQ(call(dib.bits.size(), 39, 0, plat::kSrcCopy), 0);
  EXPECT_EQ(call(dib.bits.size(), dib.info.size(), 1, plat::kSrcCopy), 0);
  EXPECT_EQ(call(dib.bits.size(), dib.info.size(), 0, 0x00EE0086), 0);
}

// What an 8-bit channel keeps in n bits, widened back by bit repetition.
uint32_t Keep(uint32_t v, int32_t n) {
  // With n = 5, 200 keeps 25. Shifted up that is 200 again, and its top bits fill the low ones:
  // 200 | (200 >> 5) = 206. With n = 6 the result is 203. 0 and 255 come back unchanged.
  const uint32_t k = v >> (8 - n);
  uint32_t r = k << (8 - n);
  for (int32_t s = n; s < 8; s += n) r |= (k << (8 - n)) >> s;
  return r & 0xFF;
}

TEST(DeviceContext, BitBlt32To24To16To32KeepsWhatEachDepthHolds) {
  const uint32_t m565[3] = {0xF800, 0x07E0, 0x001F};
  // The cast is needed because a bare nullptr has a type of its own, and the list would then have
  // no common element type.
  for (const uint32_t* masks : {static_cast<const uint32_t*>(nullptr), m565}) {
    SCOPED_TRACE(masks ? "565" : "555");
    // An odd width makes the rows need padding to 4 bytes: 39 bytes become 40 at 24 bits, and 26
    // become 28 at 16 bits.
    const int32_t W = 13, H = 5;
    auto b32 = plat::DeviceContext::CreateMemory();
    auto b24 = plat::DeviceContext::CreateMemory();
    auto b16 = plat::DeviceContext::CreateMemory();
    auto back = plat::DeviceContext::CreateMemory();
    b32->SelectBitmap(plat::Bitmap::CreateCompatible(W, H));
    b24->SelectBitmap(plat::Bitmap::CreateSection(W, H, 24));
    // The negative height stores the 16-bit rows top-down while the 24-bit ones are bottom-up, so
    // the copies must also turn the row order round.
    b16->SelectBitmap(masks ? plat::Bitmap::CreateSection(W, -H, 16, masks[0], masks[1], masks[2])
                            : plat::Bitmap::CreateSection(W, -H, 16));
    back->SelectBitmap(plat::Bitmap::CreateSection(W, H, 32));
    // The fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) b32->SetPixel(x, y, rng() & 0xFFFFFF);
    ASSERT_TRUE(b24->BitBlt(0, 0, W, H, b32.get(), 0, 0, plat::kSrcCopy));
    ASSERT_TRUE(b16->BitBlt(0, 0, W, H, b24.get(), 0, 0, plat::kSrcCopy));
    ASSERT_TRUE(back->BitBlt(0, 0, W, H, b16.get(), 0, 0, plat::kSrcCopy));
    const int32_t greenBits = masks ? 6 : 5;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const ColorRef c = b32->GetPixel(x, y);
        EXPECT_EQ(b24->GetPixel(x, y), c);
        const ColorRef kept = plat::Rgb(Keep(plat::RedOf(c), 5), Keep(plat::GreenOf(c), greenBits), Keep(plat::BlueOf(c), 5));
        EXPECT_EQ(b16->GetPixel(x, y), kept);
        // Going back up to 32 bits must neither lose nor restore anything: the expected colour is
        // the one the 16-bit bitmap already reports.
        EXPECT_EQ(back->GetPixel(x, y), kept);
      }
  }
}

TEST(DeviceContext, BlitsStayInsideBothBitmaps) {
  auto src = plat::DeviceContext::CreateMemory();
  auto dst = plat::DeviceContext::CreateMemory();
  src->SelectBitmap(plat::Bitmap::CreateSection(5, 5, 24));
  dst->SelectBitmap(plat::Bitmap::CreateSection(6, 6, 16));
  src->FillRect({0, 0, 5, 5}, plat::SolidBrush(0xFFFFFF));
  // Far outside, partly outside and huge sizes; under the sanitizers any
  // stray access fails the test.
  const int32_t calls[][6] = {{-3, -3, 10, 10, -2, -2},         {4, 4, 100, 100, 3, 3},
                              {0, 0, INT32_MAX, INT32_MAX, 0, 0}, {INT32_MIN, 0, 5, 5, INT32_MAX, 0},
                              {2, 2, 3, 3, INT32_MIN, INT32_MIN}};
  for (const auto& c : calls) dst->BitBlt(c[0], c[1], c[2], c[3], src.get(), c[4], c[5], plat::kSrcCopy);
  // This pixel comes from the second call alone: cut to the source, it copies columns and rows 3
  // to 4 onto 4 to 5. White survives 16 bits exactly, since a full channel widens back to 255.
  EXPECT_EQ(dst->GetPixel(5, 5), 0xFFFFFFu);
  // Within one bitmap, overlapping parts are copied as they were.
  auto one = plat::DeviceContext::CreateMemory();
  one->SelectBitmap(plat::Bitmap::CreateCompatible(4, 1));
  for (int32_t x = 0; x < 4; ++x) one->SetPixel(x, 0, ColorRef(x + 1));
  // The pixels 1, 2, 3, 4 must become 1, 1, 2, 3. A plain copy from left to right would read
  // pixels it had just written and end with 1 everywhere.
  one->BitBlt(1, 0, 3, 1, one.get(), 0, 0, plat::kSrcCopy);
  EXPECT_EQ(one->GetPixel(1, 0), 1u);
  EXPECT_EQ(one->GetPixel(3, 0), 3u);
}

}  // namespace
