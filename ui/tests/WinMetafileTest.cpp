// Tests of WinMetafile: windows metafiles of the drawing layer.
#include "ui/WinMetafile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ui/DeviceContext.h"
#include "ui/tests/DrawingTestUtil.h"
#include "ui/tests/MetafileTestUtil.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/RequiredTool.h"

namespace {

using namespace plat;
using qon_test::Canvas;
using qon_test::WhiteCanvas;

class WinMetafile : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder_ = new qon_test::TempFolder;
    if (qon_test::HavePython3())
      made_ = qon_test::RunCommand(QON_TEST_PYTHON " -I -S '" QON_UI_TEST_DIR "/metafile_fixtures.py' '" +
                                   folder_->Path() + "'") == "ok\n";
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    if (!made_) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  }
  static std::string File(const std::string& name) { return folder_->File(name); }
  static plat::WinMetafile* Load(const std::string& name) {
    const std::vector<uint8_t> b = qon_test::ReadBytes(File(name));
    return SetMetaFileBitsEx(b.size(), b.data());
  }
  static inline qon_test::TempFolder* folder_ = nullptr;
  static inline bool made_ = false;
};

// Pixels where our render and another reader's (RGBA bytes of the same
// size) clearly disagree. The readers place pixel edges (and stretched
// bitmaps) a little differently: the pictures are compared at the shift of
// up to 3 pixels that fits best, on the other render's unblended pixels
// only, each against our pixels next to it.
int64_t DifferingAtBestShift(const plat::Bitmap& ours, const uint8_t* theirs) {
  const int32_t w = ours.Width(), h = ours.Height();
  int64_t differ = INT64_MAX;
  for (int32_t sy = -3; sy <= 3; ++sy)
    for (int32_t sx = -3; sx <= 3; ++sx) {
      int64_t n = 0;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const int32_t u = x + sx, v = y + sy;
          if (u < 0 || v < 0 || u >= w || v >= h) continue;
          const uint8_t* t = &theirs[(size_t(v) * size_t(w) + size_t(u)) * 4];
          if (std::any_of(t, t + 3, [](uint8_t c) { return c > 40 && c < 215; })) continue;
          int best = 255;
          for (int32_t b = std::max(0, y - 1); b <= std::min(h - 1, y + 1); ++b)
            for (int32_t a = std::max(0, x - 1); a <= std::min(w - 1, x + 1); ++a) {
              const ColorRef p = ours.GetPixel(a, b);
              best = std::min(best, std::max({std::abs(int(RedOf(p)) - t[0]), std::abs(int(GreenOf(p)) - t[1]),
                                              std::abs(int(BlueOf(p)) - t[2])}));
            }
          n += best > 100;
        }
      differ = std::min(differ, n);
    }
  return differ;
}

int64_t Inked(const plat::Bitmap& b) {
  int64_t n = 0;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) n += b.GetPixel(x, y) != 0xFFFFFF;
  return n;
}

// The box of the pixels of an RGBA render that are not near white.
Rect InkBox(const uint8_t* rgba, int32_t w, int32_t h) {
  Rect ink{w, h, 0, 0};
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
      if (std::min({p[0], p[1], p[2]}) < 160)
        ink = Rect{std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1), std::max(ink.bottom, y + 1)};
    }
  return ink;
}

// Our render of each fixture against ImageMagick's (its metafile reader is
// not ours): the same picture up to the antialiased edges and the smoothing
// of the stretched bitmap.
TEST_F(WinMetafile, PlaysLikeAnIndependentReader) {
  if (!qon_test::HaveProgram("convert")) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const struct {
    const char* name;
    double share;  // of pixels allowed to differ clearly
  } cases[] = {{"polygon", 0.02}, {"polyline", 0.02}, {"rectangle", 0.01}, {"ellipse", 0.02}, {"stretchdib", 0.02}};
  std::vector<std::string> pngs;
  std::string cmd;
  for (const auto& c : cases) {
    pngs.push_back(File(std::string(c.name) + ".png"));
    cmd += "convert -density 96 '" + File(std::string(c.name) + ".wmf") +
           "' -background white -flatten -depth 8 '" + pngs.back() + "' && ";
  }
  ASSERT_EQ(std::system((cmd + "true").c_str()), 0);
  const std::vector<uint8_t> theirs = qon_test::MagickRgba(pngs);
  ASSERT_EQ(theirs.size(), size_t(64 * 48 * 4 * 5));
  for (size_t i = 0; i < std::size(cases); ++i) {
    plat::WinMetafile* mf = Load(std::string(cases[i].name) + ".raw.wmf");
    ASSERT_NE(mf, nullptr) << cases[i].name;
    Canvas ours = WhiteCanvas(64, 48);
    ASSERT_TRUE(PlayMetaFile(ours.dc.get(), mf));
    EXPECT_GT(Inked(*ours.bitmap), 100) << cases[i].name;
    EXPECT_LE(DifferingAtBestShift(*ours.bitmap, &theirs[i * 48 * 64 * 4]), int64_t(cases[i].share * 64 * 48))
        << cases[i].name;
    DeleteMetaFile(mf);
  }
}

// The same fixtures against libwmf's renderer wmf2gd, which fits the
// placeable box into 64 x 48 (96 dpi). It does not fill ellipses, so the
// ellipse is checked by an outline-only fixture; text by its ink box (the
// fonts differ: libwmf loads its standard faces by file name from a folder,
// where the system's sans font stands in for each).
TEST_F(WinMetafile, PlaysLikeLibwmf) {
  if (!qon_test::HaveProgram("wmf2gd") || !qon_test::HaveProgram("convert") || !qon_test::HaveProgram("fc-match"))
    QON_SKIP_WITHOUT_TOOL("wmf2gd, convert or fc-match", "libwmf-bin imagemagick fontconfig");
  const std::string sans = qon_test::RunCommand("fc-match -f '%{file}' sans");
  ASSERT_FALSE(sans.empty());
  const std::string fonts = File("libwmf-fonts");
  std::string cmd = "mkdir -p '" + fonts + "'";
  for (const char* face : {"NimbusMonoPS-Regular", "NimbusMonoPS-Italic", "NimbusMonoPS-Bold", "NimbusMonoPS-BoldItalic",
                           "NimbusSans-Regular", "NimbusSans-Italic", "NimbusSans-Bold", "NimbusSans-BoldItalic",
                           "NimbusRoman-Regular", "NimbusRoman-Italic", "NimbusRoman-Bold", "NimbusRoman-BoldItalic",
                           "StandardSymbolsPS"})
    cmd += " && ln -sf '" + sans + "' '" + fonts + "/" + face + ".t1'";
  const struct {
    const char* name;
    int32_t width;
    double share;
  } cases[] = {{"polygon", 64, 0.02}, {"polyline", 64, 0.02}, {"rectangle", 64, 0.01},
               {"ring", 64, 0.01},    {"stretchdib", 64, 0.02}, {"text", 96, 0}};
  std::vector<std::string> pngs;
  for (const auto& c : cases) {
    const std::string png = File(std::string(c.name) + ".libwmf.png");
    pngs.push_back(File(std::string(c.name) + ".libwmf-white.png"));
    cmd += " && wmf2gd --wmf-fontdir='" + fonts + "' --maxwidth=" + std::to_string(c.width) +
           " --maxheight=48 --maxsize -t png -o '" + png + "' '" + File(std::string(c.name) + ".wmf") +
           "' >/dev/null 2>&1 && convert '" + png + "' -background white -flatten '" + pngs.back() + "'";
  }
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::vector<uint8_t> theirs = qon_test::MagickRgba(pngs);
  ASSERT_EQ(theirs.size(), size_t(48 * 4 * (64 * 5 + 96)));
  size_t at = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::WinMetafile* mf = Load(std::string(c.name) + ".raw.wmf");
    ASSERT_NE(mf, nullptr);
    Canvas ours = WhiteCanvas(c.width, 48);
    ASSERT_TRUE(PlayMetaFile(ours.dc.get(), mf));
    DeleteMetaFile(mf);
    const uint8_t* t = &theirs[at];
    at += size_t(c.width) * 48 * 4;
    EXPECT_GT(Inked(*ours.bitmap), 60);
    if (std::string(c.name) != "text") {
      EXPECT_LE(DifferingAtBestShift(*ours.bitmap, t), int64_t(c.share * c.width * 48));
      continue;
    }
    std::vector<uint8_t> mine;
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < c.width; ++x) {
        const ColorRef p = ours.bitmap->GetPixel(x, y);
        mine.insert(mine.end(), {uint8_t(RedOf(p)), uint8_t(GreenOf(p)), uint8_t(BlueOf(p)), uint8_t(255)});
      }
    const Rect a = InkBox(mine.data(), c.width, 48), b = InkBox(t, c.width, 48);
    ASSERT_LT(b.left, b.right) << "their text has ink";
    EXPECT_NEAR(a.left, b.left, 3);
    EXPECT_NEAR(a.top, b.top, 4);
    EXPECT_NEAR(a.bottom, b.bottom, 4);
    EXPECT_NEAR(a.Width(), b.Width(), 12);
  }
}

TEST_F(WinMetafile, TextInkLiesWhereTheRecordPutsIt) {
  plat::WinMetafile* mf = Load("text.raw.wmf");
  ASSERT_NE(mf, nullptr);
  Canvas c = WhiteCanvas(96, 48);
  ASSERT_TRUE(PlayMetaFile(c.dc.get(), mf));
  Rect ink{96, 48, 0, 0};
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 96; ++x)
      if (c.bitmap->GetPixel(x, y) != 0xFFFFFF)
        ink = Rect{std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1), std::max(ink.bottom, y + 1)};
  // "Hello" of a 24-pixel em with its cell's top-left at (6, 10).
  EXPECT_GE(ink.left, 6);
  EXPECT_LE(ink.left, 10);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.top, 18);
  EXPECT_GE(ink.Width(), 40);
  EXPECT_LE(ink.Width(), 80);
  EXPECT_GE(ink.Height(), 14);
  EXPECT_LE(ink.Height(), 28);
  DeleteMetaFile(mf);
}

TEST_F(WinMetafile, BoundsAreThoseOfTheDrawing) {
  plat::WinMetafile* bare = Load("bare.raw.wmf");
  plat::WinMetafile* framed = Load("rectangle.raw.wmf");
  ASSERT_NE(bare, nullptr);
  ASSERT_NE(framed, nullptr);
  Rect b;
  ASSERT_TRUE(WinMetafileBounds(bare, &b));
  EXPECT_EQ(b, (Rect{10, 8, 53, 39}));
  ASSERT_TRUE(WinMetafileBounds(framed, &b));
  EXPECT_EQ(b, (Rect{0, 0, 63, 47}));
  DeleteMetaFile(bare);
  DeleteMetaFile(framed);
}

TEST_F(WinMetafile, BitsCopyAndMalformedInput) {
  const std::vector<uint8_t> good = qon_test::ReadBytes(File("polygon.raw.wmf"));
  plat::WinMetafile* mf = SetMetaFileBitsEx(good.size(), good.data());
  ASSERT_NE(mf, nullptr);
  EXPECT_EQ(GetMetaFileBitsEx(mf, 0, nullptr), good.size());
  plat::WinMetafile* copy = CopyMetaFile(mf);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Bits(), good);
  EXPECT_TRUE(DeleteMetaFile(copy));
  EXPECT_FALSE(DeleteMetaFile(nullptr));
  // Cut anywhere before the end record: refused.
  for (size_t n = 0; n < good.size(); ++n) EXPECT_EQ(SetMetaFileBitsEx(n, good.data()), nullptr) << n;
  const struct {
    const char* what;
    size_t at;
    uint16_t value;
  } cases[] = {
      {"header type", 0, 3},
      {"header size", 2, 8},
      {"record of 2 words", 18, 2},
      {"record beyond the data", 18, 0x7FFF},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = good;
    bad[c.at] = uint8_t(c.value), bad[c.at + 1] = uint8_t(c.value >> 8);
    EXPECT_EQ(SetMetaFileBitsEx(bad.size(), bad.data()), nullptr) << c.what;
  }
  // Object indices beyond the table, escapes and unknown functions do
  // nothing: the polygon's picture with them equals the picture without.
  Canvas ref = WhiteCanvas(64, 48);
  ASSERT_TRUE(PlayMetaFile(ref.dc.get(), mf));
  const std::vector<std::vector<uint8_t>> extra = {
      {4, 0, 0, 0, 0x2D, 0x01, 0x00, 0x10},        // select 4096
      {4, 0, 0, 0, 0xF0, 0x01, 0x00, 0x10},        // delete 4096
      {5, 0, 0, 0, 0x26, 0x06, 0x0F, 0x00, 0, 0},  // escape
      {3, 0, 0, 0, 0x77, 0x07},                    // unknown
      {4, 0, 0, 0, 0x24, 0x03, 0xFF, 0x7F},        // polygon of too many points
  };
  for (const auto& e : extra) {
    std::vector<uint8_t> bits = good;
    bits.insert(bits.begin() + 18, e.begin(), e.end());
    plat::WinMetafile* m2 = SetMetaFileBitsEx(bits.size(), bits.data());
    ASSERT_NE(m2, nullptr);
    Canvas c = WhiteCanvas(64, 48);
    EXPECT_TRUE(PlayMetaFile(c.dc.get(), m2));
    EXPECT_EQ(qon_test::CountDiffering(*ref.bitmap, *c.bitmap), 0);
    DeleteMetaFile(m2);
  }
  DeleteMetaFile(mf);
}

}  // namespace
