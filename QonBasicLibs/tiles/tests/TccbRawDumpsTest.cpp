// RGB pairs against ImageMagick, the pair's text line and sizes, progress,
// and the sensor dumps decoded by their formulas.
#include "QonBasicLibs/tiles/TccbRawDumps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "QonBasicLibs/core/QonZProgress.h"
#include "TccbImageFileFixture.h"
#include "platform/tests/RequiredTool.h"

namespace {

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// The braces pick the vector's range constructor, so the file holds just the characters, without a
// terminating zero.
void WriteText(const std::string& path, const std::string& text) { WriteFile(path, {text.begin(), text.end()}); }
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

using RawDumps = TccbImageFileTest;

TEST_F(RawDumps, SavedPairReadsBackThroughImageMagick) {
  if (!HaveConvert()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  QonZTccb* t = New();
  // The picture starts away from the origin, so the text line has to carry an offset: width 43 - 3
  // = 40, height 38 - 5 = 33, then left 3 and top 5.
  const QonZRect r(3, 5, 43, 38);
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      const uint8_t p[4] = {uint8_t(x * 5), uint8_t(y * 7), uint8_t(x ^ y), 0xFF};
      t->SetPixel(x, y, p);
    }
  ASSERT_EQ(SaveRgbPair(t, P("pair").c_str(), nullptr), 0);
  // Each number is right-aligned to four characters with one blank between them, and a newline
  // ends the line: 20 bytes in all.
  EXPECT_EQ(ReadAll(P("pair.qpr")), std::vector<uint8_t>({' ', ' ', '4', '0', ' ', ' ', ' ', '3', '3', ' ', ' ', ' ',
                                                          ' ', '3', ' ', ' ', ' ', ' ', '5', '\n'}));
  std::vector<uint8_t> out;
  // Raw RGB has no header, so size and depth are given for the input; the second depth applies to
  // the output. The bgra output gets an opaque alpha, which matches the 0xFF written into each
  // pixel above.
  ASSERT_TRUE(RunToolOutput({"convert", "-size", "40x33", "-depth", "8", "rgb:" + P("pair.rgb"), "-depth", "8",
                             "bgra:-"},
                            &out));
  EXPECT_EQ(out, Pixels(t, r));
  EXPECT_FALSE(std::filesystem::exists(P("pair.rgb.tmp")));
  EXPECT_FALSE(std::filesystem::exists(P("pair.qpr.tmp")));
}

TEST_F(RawDumps, ImageMagickRgbWithTypedTextLoads) {
  if (!HaveConvert()) QON_SKIP_WITHOUT_TOOL("convert", "imagemagick");
  const std::string png = P("x.png");
  // The PNG is made once, and both the RGB half and the wanted pixels come from it, so the test
  // does not depend on what the plasma looks like.
  ASSERT_TRUE(RunToolOutput({"convert", "-size", "37x21", "plasma:fractal", "-seed", "4", "-depth", "8", png}));
  ASSERT_TRUE(RunToolOutput({"convert", png, "-depth", "8", "rgb:" + P("x.rgb")}));
  WriteText(P("x.qpr"), "37\t 21    0\t0\n");  // blanks and tabs read like the saver's fixed width
  std::vector<uint8_t> want;
  ASSERT_TRUE(RunToolOutput({"convert", png, "-depth", "8", "bgra:-"}, &want));
  // Either half may be named; the loader finds the other by its extension.
  for (const char* name : {"x.rgb", "x.qpr"}) {
    QonZTccb* t = New();
    ASSERT_EQ(LoadRgbPair(t, P(name).c_str(), 0, 0xFF, nullptr), 0);
    EXPECT_EQ(Pixels(t, QonZRect(0, 0, 37, 21)), want);
    QonZRect got;
    ASSERT_EQ(GetRgbPairRect(&got, P("x.qpr").c_str()), 0);
    EXPECT_EQ(got, QonZRect(0, 0, 37, 21));
  }
}

TEST_F(RawDumps, PairTextAndSizesAreChecked) {
  struct Case {
    const char* qpr;
    size_t rgbBytes;
    int16_t want;
  } cases[] = {
      {"0 5 10 10", 0, kTccbFileNoDecoder},  // width 0: no rectangle to write
      {"0 0 10 10", 0, 0},                   // nothing to write
      {"2 2 0 0", 13, kTccbFileNoDecoder},   // one byte too many
      {"2 2 0 0", 11, kTccbFileNoDecoder},
      {"2 2 0 0", 12, 0},
      {"2 2 0", 12, kTccbFileNoDecoder},    // three numbers
      {"-2 -2 0 0", 12, kTccbFileNoDecoder},
      {"2 2 2147483646 0", 12, kTccbFileNoDecoder},  // right edge beyond 32 bits
      {"2 2 0 4294967296", 12, kTccbFileNoDecoder},
      {"", 12, kTccbFileNoDecoder},
  };
  // A 2 x 2 picture needs 2 * 2 * 3 = 12 bytes, so 11 and 13 are refused. In "-2 -2" the product
  // is 4 as well, so the byte count alone would let it through and the signs must be checked. A
  // left edge of 2147483646 plus width 2 gives 2147483648, one more than int32_t holds.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qpr);
    WriteText(P("p.qpr"), c.qpr);
    WriteFile(P("p.rgb"), std::vector<uint8_t>(c.rgbBytes, 9));
    QonZTccb* t = New();
    EXPECT_EQ(LoadRgbPair(t, P("p.rgb").c_str(), 0, 0xFF, nullptr), c.want);
    QonZRect v;
    t->GetRect(&v);
    // A refused pair must leave the target empty. The zero-height pair loads with success and is
    // empty too, hence the second condition.
    EXPECT_EQ(v.IsEmpty(), c.want != 0 || c.rgbBytes == 0);
  }
  QonZTccb* t = New();
  EXPECT_EQ(LoadRgbPair(t, P("p.png").c_str(), 0, 0xFF, nullptr), kTccbFileNoDecoder);
  EXPECT_EQ(LoadRgbPair(t, P("nodot").c_str(), 0, 0xFF, nullptr), kTccbFileNoDecoder);
}

class CountingProgress : public QonZProgress {
public:
  // The count comes first in the condition, so every call is counted even when cancelAt is 0,
  // which means never cancel.
  bool IsCancelled() override { return ++asked >= cancelAt && cancelAt > 0; }
  int asked = 0;
  int cancelAt = 0;
};

TEST_F(RawDumps, ProgressEveryThirtyTwoRowsAndCancel) {
  WriteText(P("g.qpr"), "3 100 0 0");
  // 3 * 100 pixels of 3 bytes.
  WriteFile(P("g.rgb"), std::vector<uint8_t>(900, 1));
  CountingProgress progress;
  progress.Begin(10);
  QonZTccb* t = New();
  ASSERT_EQ(LoadRgbPair(t, P("g.qpr").c_str(), 0, 0xFF, &progress), 0);
  // The load adds its 100 rows to the 10 already begun. It reports in steps of 32 rows, and 100
  // rows take four steps, so the position ends at 4 * 32 = 128, past the total.
  EXPECT_EQ(progress.total, 110);
  EXPECT_EQ(progress.position, 128);
  EXPECT_EQ(progress.asked, 4);

  CountingProgress cancel;
  cancel.Begin(0);
  // The second question is answered with yes, and the load returns 1. Row 32 is checked below
  // because it is already written by then.
  cancel.cancelAt = 2;
  QonZTccb* u = New();
  EXPECT_EQ(LoadRgbPair(u, P("g.qpr").c_str(), 0, 0xFF, &cancel), 1);
  uint32_t px = 0;
  u->GetPixel(0, 32, &px);
  EXPECT_EQ(px, 0xFF010101u);  // rows up to the cancel stay
}

TEST_F(RawDumps, SaveReplacesALoneHalfAndKeepsOldPairOnRenameFailure) {
  QonZTccb* t = New();
  const uint8_t p[4] = {1, 2, 3, 4};
  t->SetPixel(0, 0, p);
  WriteText(P("h.rgb"), "old");
  ASSERT_EQ(SaveRgbPair(t, P("h").c_str(), nullptr), 0);
  // The pixel is stored as blue, green, red, alpha; the file takes red, green, blue and drops the
  // alpha.
  EXPECT_EQ(ReadAll(P("h.rgb")), std::vector<uint8_t>({3, 2, 1}));

  // A link planted at a temporary name is removed, not written through.
  WriteText(P("victim"), "keep");
  std::filesystem::create_symlink(P("victim"), P("h.qpr.tmp"));
  // The replacement is global to the process. The check after it is an EXPECT, which carries on
  // after a failure, so the reset to nullptr is reached and later tests rename normally again.
  SetTccbRenameFunction([](const char*, const char*) { return -1; });
  const std::vector<uint8_t> before = ReadAll(P("h.rgb"));
  EXPECT_EQ(SaveRgbPair(t, P("h").c_str(), nullptr), kTccbFileRenameFailed);
  SetTccbRenameFunction(nullptr);
  EXPECT_EQ(ReadAll(P("h.rgb")), before);
  EXPECT_EQ(ReadAll(P("victim")), std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
}

// Frame files made here, each decoded by its formula at a few samples.
TEST_F(RawDumps, GreyDumpsDecodeByTheirFormulas) {
  // One dump layout: bytes to skip before the samples, picture size, bytes per sample, and the
  // expected grey computed independently of the loader. Nikon samples are high byte first and lose
  // 4 bits (0x0A 0xBC gives 0xAB); Fuji samples are low byte first and lose 2 (0xFC 0x03 gives
  // 0xFF).
  struct Case {
    const char* ext;
    int64_t header;
    int32_t w, h, bytes;
    std::function<uint8_t(const uint8_t*)> grey;
    std::function<int16_t(QonZTccb*, const char*)> load;
  } cases[] = {
      {".kodak_raw0", 1652, 2208, 1460, 1, [](const uint8_t* s) { return s[0]; },
       [](QonZTccb* t, const char* n) { return LoadKodakRawDump(t, n, 0, 0x80); }},
      {".nikon_raw0", 0, 800, 700, 2, [](const uint8_t* s) { return uint8_t((((s[0] << 8) | s[1]) >> 4) & 0xFF); },
       [](QonZTccb* t, const char* n) { return LoadNikonRawDump(t, n, 0, 0x80); }},
      {".nikon_raw0", 0, 900, 700, 2, [](const uint8_t* s) { return uint8_t((((s[0] << 8) | s[1]) >> 4) & 0xFF); },
       [](QonZTccb* t, const char* n) { return LoadNikonRawDump(t, n, 0, 0x80); }},
      {".nikon_raw0", 0, 900, 910, 2, [](const uint8_t* s) { return uint8_t((((s[0] << 8) | s[1]) >> 4) & 0xFF); },
       [](QonZTccb* t, const char* n) { return LoadNikonRawDump(t, n, 0, 0x80); }},
      {".fuji_raw0", 0, 1312, 1062, 2, [](const uint8_t* s) { return uint8_t((((s[1] << 8) | s[0]) >> 2) & 0xFF); },
       [](QonZTccb* t, const char* n) { return LoadFujiRawDump(t, n, 0, 0x80); }},
      {".mamiya_raw0", 512, 3072, 2048, 2, [](const uint8_t* s) { return s[0]; },
       [](QonZTccb* t, const char* n) { return LoadMamiyaRawDump(t, n, 0, 0x80); }},
  };
  // The three Nikon cases share one extension and the loader is given no dimensions, so the file's
  // length has to tell them apart: 1120000, 1260000 and 1638000 bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ext) + " " + std::to_string(c.w));
    std::vector<uint8_t> file(static_cast<size_t>(c.header + int64_t{c.w} * c.h * c.bytes));
    // The multiple of 131 alone would repeat every 256 bytes; adding i >> 9 changes the pattern
    // every 512, so reading from a wrong row or header offset is likely to show.
    for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 131 + (i >> 9));
    const std::string name = P(std::string("d") + c.ext);
    WriteFile(name, file);
    QonZTccb* t = New();
    ASSERT_EQ(c.load(t, name.c_str()), 0);
    QonZRect v;
    t->GetRect(&v);
    EXPECT_EQ(v, QonZRect(0, 0, c.w, c.h));
    for (int32_t y : {0, 1, c.h / 2, c.h - 1})
      for (int32_t x : {0, 3, c.w - 1}) {
        // Samples lie row by row after the header. For Mamiya, x = 3 and y = 1 give 512 + (3072 +
        // 3) * 2 = 6662.
        const uint8_t g = c.grey(&file[c.header + (int64_t{y} * c.w + x) * c.bytes]);
        uint8_t px[4];
        t->GetPixel(x, y, px);
        EXPECT_EQ(px[0], g);
        EXPECT_EQ(px[1], g);
        EXPECT_EQ(px[2], g);
        EXPECT_EQ(px[3], 0x80);
      }
    file.pop_back();  // one sample short
    WriteFile(name, file);
    EXPECT_EQ(c.load(New(), name.c_str()), kTccbFileNoDecoder);
    // Frees the picture before the next case; the Mamiya one alone has 24 MiB of pixels.
    sec->DeleteTccb(t);
  }
  // One byte more than the 800 x 700 layout: the length must match exactly, not merely suffice.
  WriteFile(P("n.nikon_raw0"), std::vector<uint8_t>(1120001));
  EXPECT_EQ(LoadNikonRawDump(New(), P("n.nikon_raw0").c_str(), 0, 0), kTccbFileNoDecoder);
  EXPECT_EQ(LoadKodakRawDump(New(), P("n.nikon_raw0").c_str(), 0, 0), kTccbFileNoDecoder);  // wrong extension
}

TEST_F(RawDumps, SharpFactorsClassesAndDarkSamples) {
  double k[4], det = 0, r[3];
  // The factors are checked first because the expected levels further down are computed with the
  // same k.
  GetSharpChannelFactors(k, &det, r);
  EXPECT_NEAR(det, 0.7565625, 1e-9);
  EXPECT_NEAR(r[0], 2.6357299, 1e-6);
  EXPECT_NEAR(r[1], 2.1044932, 1e-6);
  EXPECT_NEAR(r[2], 3.7652367, 1e-6);
  const double want[4] = {0.65891642, 0.54070296, 0.36828631, 0.8321647727272727};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(k[i], want[i], 1e-7);

  constexpr int32_t W = 1324, H = 968;
  std::vector<uint8_t> file(W * H * 2);
  auto value = [](int32_t x, int32_t y) { return (x * 37 + y * 91) % 1024; };
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      // Row 2 starts with 14, 13, 12, 11, all below the 15 that is subtracted before scaling.
      const int32_t v = (y == 2 && x < 4) ? 14 - x : value(x, y);  // a few dark samples
      // Samples are high byte first. A value of 0x2A5 is stored as 0xFE 0xA5, and a reader that
      // keeps the upper six bits gets a far too large number.
      file[(y * W + x) * 2] = uint8_t(0xFC | (v >> 8));           // the high bits above the 10 are ignored
      file[(y * W + x) * 2 + 1] = uint8_t(v);
    }
  WriteFile(P("s.sharp_raw0"), file);
  QonZTccb* t = New();
  ASSERT_EQ(LoadSharpRawDump(t, P("s.sharp_raw0").c_str(), 0), 0);
  // The class of a sample selects both its factor in k and the byte of the pixel it lands in;
  // class 3 goes to the fourth byte. Rows 1 and 3 hold the same two classes in swapped order, so
  // the pattern repeats only after four rows.
  const int classes[4][4] = {{2, 0, 2, 0}, {1, 3, 1, 3}, {2, 0, 2, 0}, {3, 1, 3, 1}};
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      uint8_t px[4];
      t->GetPixel(x, y, px);
      const int c = classes[y][x];
      const int32_t v = y == 2 ? 14 - x : value(x, y);
      // At (1, 1) the value is 37 + 91 = 128 and the class 3, so (128 - 15) * 0.832 = 94.03 is cut
      // to 94. At (2, 3) the result 276 is held at 255. At (3, 2) it is -2, which without the
      // lower bound would wrap to 254 in a byte.
      const int32_t level = std::clamp(static_cast<int32_t>((v - 15) * k[c]), 0, 255);
      for (int i = 0; i < 4; ++i) {
        // No neighbours are blended in: the three bytes of the other classes stay 0.
        EXPECT_EQ(px[i], i == c ? level : 0);
      }
      if (y == 2) {
        EXPECT_EQ(level, 0);
      }
    }
}

TEST(RgbPairLine, ParsesFourNumbersWithinBounds) {
  int32_t w, h, x, y;
  EXPECT_TRUE(ParseRgbPairLine("  40   33    3    5\n", &w, &h, &x, &y));
  // Packs the four results into one number, so a swapped pair shows: 40 | 33 | 03 | 05.
  EXPECT_EQ(w * 1000000 + h * 10000 + x * 100 + y, 40330305);
  // A negative origin is allowed, unlike a negative size.
  EXPECT_TRUE(ParseRgbPairLine("1 1 -5 -7", &w, &h, &x, &y));
  // Each number fits 32 bits, but the right edge 2147483647 + 1 does not.
  EXPECT_FALSE(ParseRgbPairLine("1 1 2147483647 0", &w, &h, &x, &y));
  EXPECT_FALSE(ParseRgbPairLine(nullptr, &w, &h, &x, &y));
}

}  // namespace
