// Image lists: images at each depth with a mask or a key colour, overlays,
// the blended looks, the stream form (checked against ImageMagick's reading
// of its bitmap) and its refusals, and the drag image's positions.
#include "ui/ImageList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "ui/DragImage.h"
#include "ui/SystemColors.h"
#include "ui/tests/WindowTestUtil.h"
#include "ui/x11/tests/XvfbServer.h"

namespace {

using namespace plat;

// A strip of n images of w x h: pixel (x, y) of image k has red 10 * k + x,
// green 7 * y + 3, blue 200 - x; the mask is set (transparent) on the
// image's top-left quarter.
struct Strip {
  std::shared_ptr<Bitmap> colour, mask;
  Strip(int32_t n, int32_t w, int32_t h) {
    colour = Bitmap::CreateSection(w * n, h, 24);
    mask = Bitmap::CreateSection(w * n, h, 1);
    for (int32_t k = 0; k < n; ++k)
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          colour->SetPixel(k * w + x, y, Expected(k, x, y));
          mask->SetPixel(k * w + x, y, (x < w / 2 && y < h / 2) ? 0xFFFFFF : 0);
        }
  }
  static ColorRef Expected(int32_t k, int32_t x, int32_t y) {
    return Rgb(uint32_t(10 * k + x) & 0xFF, uint32_t(7 * y + 3) & 0xFF, uint32_t(200 - x) & 0xFF);
  }
};

ColorRef At16(ColorRef c) {
  auto q = [](uint32_t v) { return (v & 0xF8) | (v & 0xF8) >> 5; };
  return Rgb(q(RedOf(c)), q(GreenOf(c)), q(BlueOf(c)));
}

struct Canvas {
  std::shared_ptr<Bitmap> bitmap = Bitmap::CreateCompatible(120, 80);
  std::unique_ptr<DeviceContext> dc = DeviceContext::CreateMemory();
  explicit Canvas(ColorRef fill = 0xFFFFFF) {
    dc->SelectBitmap(bitmap);
    dc->FillSolidRect(bitmap->Bounds(), fill);
  }
};

TEST(ImageList, KeepsImagesAtTheirDepthWithMaskOrKeyColour) {
  struct Case {
    uint32_t depth;
    int32_t w, h;
  };
  for (const Case& c : {Case{kIlcColor16, 16, 16}, Case{kIlcColor24, 32, 32}, Case{kIlcColor32, 16, 16},
                        Case{kIlcColor32, 64, 48}, Case{kIlcColor24, 64, 48}}) {
    SCOPED_TRACE(testing::Message() << "depth flag " << c.depth << " size " << c.w << "x" << c.h);
    auto list = ImageList::Create(c.w, c.h, c.depth | kIlcMask, 0, 4);
    ASSERT_TRUE(list);
    Strip s(3, c.w, c.h);
    EXPECT_EQ(list->Add(*s.colour, s.mask.get()), 0);
    EXPECT_EQ(list->Count(), 3);
    Canvas canvas;
    ASSERT_TRUE(list->Draw(*canvas.dc, 2, 5, 6, kIldNormal));
    for (auto [x, y] : {std::pair{c.w - 1, 0}, std::pair{c.w / 2, c.h / 2}, std::pair{3, c.h - 1}}) {
      ColorRef want = Strip::Expected(2, x, y);
      EXPECT_EQ(canvas.bitmap->GetPixel(5 + x, 6 + y), c.depth == kIlcColor16 ? At16(want) : want) << x << "," << y;
    }
    EXPECT_EQ(canvas.bitmap->GetPixel(5, 6), 0xFFFFFFu);  // masked: the white stays
    EXPECT_EQ(canvas.bitmap->GetPixel(4, 6), 0xFFFFFFu);  // outside
    // A background colour fills the masked part, unless drawn transparent.
    list->SetBkColor(Rgb(255, 0, 0));
    list->Draw(*canvas.dc, 2, 5, 6, kIldNormal);
    EXPECT_EQ(canvas.bitmap->GetPixel(5, 6), Rgb(255, 0, 0));
    Canvas clean;
    list->Draw(*clean.dc, 2, 5, 6, kIldTransparent);
    EXPECT_EQ(clean.bitmap->GetPixel(5, 6), 0xFFFFFFu);
  }
  // A key colour as transparent; a list without a mask draws everything.
  auto keyed = ImageList::Create(16, 16, kIlcColor32 | kIlcMask, 1, 1);
  auto opaque = ImageList::Create(16, 16, kIlcColor32, 1, 1);
  Strip s(1, 16, 16);
  s.colour->SetPixel(4, 4, Rgb(255, 0, 255));
  EXPECT_EQ(keyed->AddMasked(*s.colour, Rgb(255, 0, 255)), 0);
  EXPECT_EQ(opaque->Add(*s.colour, s.mask.get()), 0);
  Canvas a, b;
  keyed->Draw(*a.dc, 0, 0, 0, kIldTransparent);
  opaque->Draw(*b.dc, 0, 0, 0, kIldTransparent);
  EXPECT_EQ(a.bitmap->GetPixel(4, 4), 0xFFFFFFu);
  EXPECT_EQ(a.bitmap->GetPixel(0, 0), Strip::Expected(0, 0, 0));
  EXPECT_EQ(b.bitmap->GetPixel(0, 0), Strip::Expected(0, 0, 0));
  // A strip narrower than one image adds nothing.
  auto small = Bitmap::CreateSection(15, 16, 32);
  EXPECT_EQ(keyed->Add(*small, nullptr), -1);
  EXPECT_FALSE(ImageList::Create(0, 16, kIlcColor32, 0, 1));
}

TEST(ImageList, ReplacesRemovesAndDrawsOverlays) {
  auto list = ImageList::Create(16, 16, kIlcColor32 | kIlcMask, 0, 2);
  Strip s(3, 16, 16);
  list->Add(*s.colour, s.mask.get());
  // An icon (green, its right half transparent) replaces image 1 and is appended.
  IconInfo info;
  info.colour = Bitmap::CreateSection(32, 32, 32);
  info.mask = Bitmap::CreateSection(32, 32, 1);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      info.colour->SetPixel(x, y, Rgb(0, 255, 0));
      info.mask->SetPixel(x, y, x >= 16 ? 0xFFFFFF : 0);
    }
  auto icon = Icon::Create(info);
  EXPECT_EQ(list->ReplaceIcon(1, *icon), 1);
  EXPECT_EQ(list->ReplaceIcon(-1, *icon), 3);
  EXPECT_EQ(list->ReplaceIcon(9, *icon), -1);
  EXPECT_EQ(list->PixelAt(1, 0, 0), Rgb(0, 255, 0));  // scaled 32 -> 16
  EXPECT_TRUE(list->TransparentAt(1, 8, 0));
  EXPECT_FALSE(list->TransparentAt(1, 7, 0));
  // Overlay 1 is image 3: drawn over image 0 where the icon is opaque.
  EXPECT_TRUE(list->SetOverlayImage(3, 1));
  EXPECT_FALSE(list->SetOverlayImage(3, 5));
  Canvas c;
  list->Draw(*c.dc, 0, 0, 0, kIldTransparent | IndexToOverlayMask(1));
  EXPECT_EQ(c.bitmap->GetPixel(5, 10), Rgb(0, 255, 0));            // overlay over image 0
  EXPECT_EQ(c.bitmap->GetPixel(12, 10), Strip::Expected(0, 12, 10));  // overlay transparent
  EXPECT_EQ(c.bitmap->GetPixel(2, 2), Rgb(0, 255, 0));             // overlay over image 0's mask
  // Removing an earlier image moves the overlay's index down with it.
  EXPECT_TRUE(list->Remove(0));
  EXPECT_EQ(list->Count(), 3);
  EXPECT_EQ(list->OverlayImage(1), 2);
  EXPECT_TRUE(list->Remove(2));
  EXPECT_EQ(list->OverlayImage(1), -1);
  EXPECT_TRUE(list->Remove(-1));
  EXPECT_EQ(list->Count(), 0);
  EXPECT_FALSE(list->Draw(*c.dc, 0, 0, 0, 0));
}

TEST(ImageList, BlendsForFocusSelectionAndTheCutLook) {
  auto list = ImageList::Create(8, 8, kIlcColor24 | kIlcMask, 1, 1);
  auto bm = Bitmap::CreateSection(8, 8, 24);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) bm->SetPixel(x, y, Rgb(200, 100, 40));
  list->Add(*bm, nullptr);
  const ColorRef hl = GetSysColor(kColorHighlight);
  auto mix = [](uint32_t a, uint32_t b, uint32_t q) { return (a * (4 - q) + b * q + 2) / 4; };
  auto expect = [&](ColorRef with, uint32_t q) {
    return Rgb(mix(200, RedOf(with), q), mix(100, GreenOf(with), q), mix(40, BlueOf(with), q));
  };
  struct Case {
    uint32_t style;
    ColorRef fg;
    ColorRef want;
  };
  for (const Case& k : {Case{kIldSelected, kClrDefault, expect(hl, 2)}, Case{kIldFocus, kClrDefault, expect(hl, 1)},
                        Case{kIldBlend50, 0xFFFFFF, expect(0xFFFFFF, 2)}, Case{kIldNormal, kClrDefault, Rgb(200, 100, 40)}}) {
    Canvas c(0);
    list->DrawEx(*c.dc, 0, 1, 1, kClrNone, k.fg, k.style);
    EXPECT_EQ(c.bitmap->GetPixel(4, 4), k.want) << "style " << k.style;
  }
}

// The colour strip of a written list as ImageMagick reads it: "" when
// convert is missing.
std::string ConvertedStrip(const std::vector<uint8_t>& stream, size_t at, size_t bytes) {
  if (plat_test::FindOnPath("convert").empty()) return "";
  std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/imagelist-" +
                     std::to_string(::getpid()) + ".bmp";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data() + at), std::streamsize(bytes));
  std::string rgb = plat_test::RunAndRead({"convert", "bmp:" + path, "-depth", "8", "rgb:-"});
  std::remove(path.c_str());
  return rgb;
}

TEST(ImageList, StreamRoundTripsAndRefusesDamagedInput) {
  for (uint32_t depth : {kIlcColor16, kIlcColor24, kIlcColor32}) {
    SCOPED_TRACE(testing::Message() << "depth flag " << depth);
    auto list = ImageList::Create(8, 6, depth | kIlcMask, 2, 3);
    Strip s(5, 8, 6);  // five images: two rows of the four-wide strip
    list->Add(*s.colour, s.mask.get());
    list->SetOverlayImage(4, 2);
    list->SetBkColor(Rgb(1, 2, 3));
    std::vector<uint8_t> bytes;
    list->Write(&bytes);
    const size_t whole = bytes.size();
    bytes.push_back(0xAB);  // what follows in the block is not taken
    size_t used = 0;
    auto back = ImageList::Read(bytes.data(), bytes.size(), &used);
    ASSERT_TRUE(back);
    EXPECT_EQ(used, whole);
    EXPECT_EQ(back->Count(), 5);
    EXPECT_EQ(back->Width(), 8);
    EXPECT_EQ(back->GetBkColor(), Rgb(1, 2, 3));
    EXPECT_EQ(back->OverlayImage(2), 4);
    for (int32_t k = 0; k < 5; ++k)
      for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
          ASSERT_EQ(back->PixelAt(k, x, y), list->PixelAt(k, x, y)) << k << " " << x << "," << y;
          ASSERT_EQ(back->TransparentAt(k, x, y), list->TransparentAt(k, x, y));
        }
    // ImageMagick reads the colour strip: image 4 sits in the second row.
    const size_t stripBytes = bytes[28 + 2] | bytes[28 + 3] << 8 | bytes[28 + 4] << 16;
    std::string rgb = ConvertedStrip(bytes, 28, stripBytes);
    if (!rgb.empty()) {
      ASSERT_EQ(rgb.size(), size_t(32 * 12 * 3));
      const size_t p = (size_t(6 + 2) * 32 + 3) * 3;  // image 4, pixel (3, 2)
      ColorRef want = list->PixelAt(4, 3, 2);
      // 5-bit channels widen by replication here, by scaling there: one apart at most.
      const int32_t slack = depth == kIlcColor16 ? 1 : 0;
      EXPECT_NEAR(uint8_t(rgb[p]), int32_t(RedOf(want)), slack);
      EXPECT_NEAR(uint8_t(rgb[p + 1]), int32_t(GreenOf(want)), slack);
      EXPECT_NEAR(uint8_t(rgb[p + 2]), int32_t(BlueOf(want)), slack);
    }
    // Every cut short block is refused.
    for (size_t n = 0; n < whole; ++n) ASSERT_FALSE(ImageList::Read(bytes.data(), n)) << "length " << n;
    // Damaged fields.
    struct Damage {
      size_t at;
      uint8_t value;
    };
    for (Damage d : {Damage{0, 'X'}, Damage{2, 2}, Damage{4, 9}, Damage{10, 0}, Damage{12, 7}, Damage{22, 9},
                     Damage{28, 'C'}, Damage{28 + 18, 9}, Damage{28 + 28, 8}, Damage{28 + 30, 1}}) {
      std::vector<uint8_t> bad(bytes.begin(), bytes.begin() + ptrdiff_t(whole));
      bad[d.at] = d.value;
      EXPECT_FALSE(ImageList::Read(bad.data(), bad.size())) << "byte " << d.at;
    }
  }
}

TEST(ImageList, ReadsAStreamWrittenByAnIndependentModel) {
  // The fuzz seed was written by a small python script from the layout
  // described in ImageList.h: two 4 x 3 images at 24 bits, a mask, overlay 1.
  std::ifstream in(QON_UI_TEST_DIR "/../fuzz/seeds/ImageListRead/two-masked-24.bin", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  size_t used = 0;
  auto list = ImageList::Read(bytes.data(), bytes.size(), &used);
  ASSERT_TRUE(list);
  EXPECT_EQ(used, bytes.size());
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->BitCount(), 24);
  EXPECT_EQ(list->OverlayImage(1), 1);
  EXPECT_EQ(list->PixelAt(1, 1, 1), Rgb(200, 60, 80));  // strip x 5: blue 5 * 16
  EXPECT_TRUE(list->TransparentAt(0, 1, 0));
  EXPECT_FALSE(list->TransparentAt(0, 2, 0));
  EXPECT_FALSE(list->TransparentAt(0, 1, 1));
}

struct RecordingView : DragImageView {
  std::vector<std::string> calls;
  void Show(const ImageList& image, Point p) override {
    calls.push_back("show " + std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(image.Width()));
  }
  void Move(Point p) override { calls.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y)); }
  void Hide() override { calls.push_back("hide"); }
};

// A window at (100, 50) and a list of two 16 x 16 masked images to drag.
struct DragScene {
  plat_test::LayerScope scope;
  plat_test::Probe window;
  std::unique_ptr<ImageList> list = ImageList::Create(16, 16, kIlcColor32 | kIlcMask, 1, 1);
  Strip strip{2, 16, 16};
  bool Ready() {
    return window.Create(0, "drag", kWsPopup | kWsVisible, Rect{100, 50, 300, 200}, {}) &&
           list->Add(*strip.colour, strip.mask.get()) == 0;
  }
};

TEST(ImageList, DragImageFollowsEnterMoveShowAndLeave) {
  DragScene scene;
  ASSERT_TRUE(scene.Ready());
  plat_test::Probe& window = scene.window;
  ImageList* list = scene.list.get();
  RecordingView view;
  DragImageView* old = ImageList::SetDragImageView(&view);
  EXPECT_FALSE(ImageList::DragEnter(window.Handle(), {1, 1}));  // no drag yet
  ASSERT_TRUE(list->BeginDrag(1, 4, 5));
  Point point, hot;
  const ImageList* image = ImageList::GetDragImage(&point, &hot);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->Count(), 1);
  EXPECT_EQ(image->PixelAt(0, 9, 9), list->PixelAt(1, 9, 9));
  EXPECT_EQ(hot, (Point{4, 5}));
  EXPECT_TRUE(ImageList::DragEnter(window.Handle(), {10, 20}));
  EXPECT_EQ(ImageList::DragImageScreenPosition(), (Point{106, 65}));
  EXPECT_TRUE(ImageList::DragMove({30, 40}));
  EXPECT_TRUE(ImageList::DragShowNolock(false));
  EXPECT_FALSE(ImageList::DragImageShown());
  EXPECT_TRUE(ImageList::DragMove({31, 41}));  // hidden: nothing to move
  EXPECT_TRUE(ImageList::DragShowNolock(true));
  EXPECT_FALSE(ImageList::DragLeave(WindowHandle{}));  // not the window it is in
  EXPECT_TRUE(ImageList::DragLeave(window.Handle()));
  EXPECT_TRUE(ImageList::DragEnter({}, {500, 400}));  // the screen
  EXPECT_EQ(ImageList::DragImageScreenPosition(), (Point{496, 395}));
  ImageList::EndDrag();
  EXPECT_FALSE(ImageList::GetDragImage(nullptr, nullptr));
  EXPECT_EQ(view.calls, (std::vector<std::string>{"show 106,65 16", "move 126,85", "hide", "show 127,86 16", "hide",
                                                  "show 496,395 16", "hide"}));
  ImageList::SetDragImageView(old);
}

TEST(ImageList, DragImageShowsAsTheLayersShapedPopupWithItsHotSpotUnderThePointer) {
  DragScene scene;
  ASSERT_TRUE(scene.Ready());
  plat_test::Probe& window = scene.window;
  ImageList* list = scene.list.get();
  DragImageView* layers = ImageList::SetDragImageView(nullptr);
  EXPECT_EQ(layers, PopupDragImageView());  // installed without any caller's help
  ImageList::SetDragImageView(layers);

  ASSERT_TRUE(list->BeginDrag(1, 4, 5));
  EXPECT_EQ(DragImage::ActiveImage(), nullptr);  // nothing on the screen before DragEnter
  ASSERT_TRUE(ImageList::DragEnter(window.Handle(), {10, 20}));
  DragImage* image = DragImage::ActiveImage();
  ASSERT_TRUE(image);
  const WindowHandle popup = image->Handle();
  ASSERT_TRUE(Window::FromHandle(popup));
  EXPECT_TRUE(image->Shown());
  EXPECT_EQ(Window::FromHandle(popup)->GetWindowRect(), (Rect{106, 65, 122, 81}));
  // The mask's clear top-left quarter is cut out of the popup.
  EXPECT_FALSE(image->Shape().Contains(3, 3));
  EXPECT_TRUE(image->Shape().Contains(12, 3));
  EXPECT_TRUE(image->Shape().Contains(3, 12));
  EXPECT_EQ(image->Shape().Bounds(), (Rect{0, 0, 16, 16}));

  ASSERT_TRUE(ImageList::DragMove({30, 40}));
  EXPECT_EQ(Window::FromHandle(popup)->GetWindowRect(), (Rect{126, 85, 142, 101}));
  // DoDragDrop moves the active image by the pointer: the hot spot stays under it.
  image->Move({130, 90});
  EXPECT_EQ(Window::FromHandle(popup)->GetWindowRect(), (Rect{126, 85, 142, 101}));

  ASSERT_TRUE(ImageList::DragShowNolock(false));
  EXPECT_FALSE(image->Shown());
  ASSERT_TRUE(ImageList::DragShowNolock(true));
  EXPECT_EQ(DragImage::ActiveImage(), image);
  EXPECT_EQ(image->Handle(), popup);  // the same popup shown again
  EXPECT_TRUE(image->Shown());
  ASSERT_TRUE(ImageList::DragLeave(window.Handle()));
  EXPECT_FALSE(image->Shown());
  ASSERT_TRUE(ImageList::DragEnter({}, {500, 400}));
  EXPECT_EQ(Window::FromHandle(popup)->GetWindowRect(), (Rect{496, 395, 512, 411}));

  ImageList::EndDrag();
  EXPECT_EQ(DragImage::ActiveImage(), nullptr);
  EXPECT_EQ(Window::FromHandle(popup), nullptr);
}

}  // namespace
