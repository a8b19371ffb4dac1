// Blend tables against a python3 transcription of the mode formulas and
// ImageMagick's composites; the set's builders, stored form and aliases; and
// line compositing in every compositing mode and display overlay.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/QonZLookUpTable.h"
#include "QonBasicLibs/colour/QonZThreadRandom.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"

namespace {

std::string ReadAll(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, before an
// outside tool opens it.
void WriteAll(const std::string& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Packs channel 0 into the lowest byte and alpha into the highest: Px(1, 2, 3, 255) is 0xFF030201.
// Ch takes the bytes out by the same numbering.
uint32_t Px(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t a) {
  return uint32_t{c0} | uint32_t{c1} << 8 | uint32_t{c2} << 16 | uint32_t{a} << 24;
}

uint8_t Ch(uint32_t p, int c) { return static_cast<uint8_t>(p >> (8 * c)); }

class LookUpTableSetTool : public TestTempFolder {};

// Modes 2..17 and an unknown one, without and with an opacity table, equal
// an independent transcription of the formulas.
TEST_F(LookUpTableSetTool, BlendTablesMatchTheFormulas) {
  const std::string script = dir + "/modes.py", out = dir + "/tables.bin";
  // Python's // rounds down while C++ division drops the fraction, so tdiv divides absolute values
  // and restores the sign. In mode 13 with d = 200 and s = 100, -14500 / 255 must give -56, not
  // -57, for a result of 144. Modes without a formula of their own return the source.
  WriteAll(script, R"(import math, sys
def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q
def lim(v): return max(0, min(255, v))
def mode(m, d, s):
    if m == 3: return tdiv(s * d, 255)
    if m == 4: return 255 - tdiv((255 - s) * (255 - d), 255)
    if m == 5: return tdiv(s * d, 127) if d < 128 else s + tdiv((255 - s) * (d - 128), 127)
    if m == 6:
        e = 2 ** ((128 - s) / 127) if s > 128 else 2 ** ((128 - s) / 128)
        return int(255 * (d * 0.00392156862745098) ** e)
    if m == 7: return tdiv(s * d, 127) if s < 128 else s + tdiv((255 - s) * (d - 128), 127)
    if m == 8: return (255 if d > 0 else 0) if s == 255 else tdiv(d * 255, 255 - s)
    if m == 9: return (255 if d == 255 else 0) if s == 0 else tdiv((s + d - 255) * 255, s)
    if m == 10: return min(s, d)
    if m == 11: return max(s, d)
    if m == 12: return abs(s - d)
    if m == 13: return d + tdiv((255 - 2 * d) * s, 255)
    if m == 14: return min(255, s + d)
    if m == 15: return max(0, d - s)
    if m == 17: return 255 if s == 0 else tdiv(d * 255, s)
    return s
op = [(d * 37 + 11) % 256 for d in range(256)]
with open(sys.argv[1], 'wb') as f:
    for m in list(range(2, 18)) + [40]:
        for useop in (0, 1):
            t = bytearray(65536)
            for d in range(256):
                o = op[d] if useop else 255
                for s in range(256):
                    t[d * 256 + s] = lim(tdiv(o * lim(mode(m, d, s)) + (255 - o) * d, 255))
            f.write(t)
)");
  ASSERT_EQ(std::system((QON_TEST_PYTHON " " + script + " " + out).c_str()), 0);
  const std::string expected = ReadAll(out);
  uint8_t opacity[256];
  // Must stay the same formula as op in the script. Because 37 is odd, the 256 entries take each
  // opacity from 0 to 255 once.
  for (int d = 0; d < 256; ++d) opacity[d] = static_cast<uint8_t>((d * 37 + 11) % 256);
  size_t at = 0;
  std::vector<uint32_t> modes;
  for (uint32_t m = 2; m <= 17; ++m) modes.push_back(m);
  // Mode 40 stands for an unknown mode; the script falls through to the plain source for it, as it
  // does for 2 and 16.
  modes.push_back(40);
  // The offset follows the script's writing order: modes outside, then without and with opacity.
  // That makes 34 tables of 65536 bytes, so a mode added on one side only shifts every comparison
  // after it.
  for (uint32_t m : modes)
    for (int useOpacity = 0; useOpacity < 2; ++useOpacity, at += 65536) {
      QonZLookUpTable t;
      ASSERT_TRUE(t.Alloc(65536));
      t.BuildBlendTable(0x1000 | m, useOpacity ? opacity : nullptr);
      ASSERT_EQ(std::memcmp(t.GetData(), expected.data() + at, 65536), 0) << "mode " << m << " opacity " << useOpacity;
    }
}

// Six modes as ImageMagick composites a source ramp over a destination ramp.
TEST_F(LookUpTableSetTool, BlendTablesAgreeWithImageMagick) {
  // The destination is constant along a row and the source along a column, so pixel y * 256 + x
  // holds d = y and s = x. That is the blend table's own index, and the two can be compared byte
  // by byte.
  std::string dst = "P5\n256 256\n255\n", src = dst;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      dst += static_cast<char>(y);
      src += static_cast<char>(x);
    }
  WriteAll(dir + "/dst.pgm", dst);
  WriteAll(dir + "/src.pgm", src);
  const struct {
    uint32_t mode;
    const char* name;
  } cases[] = {{3, "Multiply"}, {4, "Screen"}, {10, "Darken"}, {11, "Lighten"}, {12, "Difference"}, {13, "Exclusion"}};
  for (const auto& c : cases) {
    const std::string out = dir + "/" + c.name + ".pgm";
    const std::string cmd = "convert " + dir + "/dst.pgm " + dir + "/src.pgm -compose " + c.name +
                            " -composite -depth 8 " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string got = ReadAll(out);
    ASSERT_GE(got.size(), 65536u);
    // The pixels are counted back from the end of the file, so the length of the header
    // ImageMagick writes does not matter.
    const uint8_t* px = reinterpret_cast<const uint8_t*>(got.data() + got.size() - 65536);
    QonZLookUpTable t;
    ASSERT_TRUE(t.Alloc(65536));
    t.BuildBlendTable(0x1000 | c.mode, nullptr);
    int worst = 0;
    for (int i = 0; i < 65536; ++i) worst = std::max(worst, std::abs(int(px[i]) - int(t.GetData()[i])));
    // One step of difference is allowed for rounding: multiply with s = 103 and d = 200 is 80.78,
    // which the table cuts to 80 and a rounding composite makes 81.
    EXPECT_LE(worst, 1) << c.name;
  }
}

TEST(LookUpTableSet, TableEdgeCasesAndBuilders) {
  QonZLookUpTable mult;
  ASSERT_TRUE(mult.Alloc(65536));
  mult.BuildBlendTable(0x1003, nullptr);
  uint8_t zeroRow[256];
  // Full opacity everywhere except destination 77, so that one row of the table must ignore the
  // source.
  std::fill(zeroRow, zeroRow + 256, 255);
  zeroRow[77] = 0;
  QonZLookUpTable dodge, burn, opaque;
  dodge.Alloc(65536);
  burn.Alloc(65536);
  opaque.Alloc(65536);
  dodge.BuildBlendTable(0x1008, nullptr);
  burn.BuildBlendTable(0x1009, nullptr);
  opaque.BuildBlendTable(0x1003, zeroRow);
  for (int s = 0; s < 256; ++s) {
    EXPECT_EQ(mult.GetData()[0 * 256 + s], 0);
    EXPECT_EQ(mult.GetData()[255 * 256 + s], s);
    EXPECT_EQ(opaque.GetData()[77 * 256 + s], 77);  // opacity 0: the destination
  }
  // Source 255 in dodge and source 0 in burn would make the divisor zero. The result then depends
  // on the destination alone: dodge keeps 0 at 0, and burn keeps 255 at 255.
  EXPECT_EQ(dodge.GetData()[0 * 256 + 255], 0);
  EXPECT_EQ(burn.GetData()[255 * 256 + 0], 255);
  EXPECT_FALSE(mult.SetAlias(nullptr, 4));
  EXPECT_FALSE(mult.Alloc(0));

  LookUpTableSet set;
  set.BuildScaleTable(0, 0, 255);
  // The pointer is taken once and read again after two more builds, so these checks also rely on
  // BuildScaleTable refilling table 3 in place.
  const auto* a = reinterpret_cast<const uint32_t*>(set.GetTable(3)->GetData());
  // One unit of scale is 32897, and 255 * 32897 = 0x80007F. With a maximum of 128 the last entry
  // is 128 units.
  EXPECT_EQ(a[255], 0x80007Fu);
  EXPECT_EQ(a[1], 32897u);
  set.BuildScaleTable(0, 0, 128);
  EXPECT_EQ(a[255], 128u * 32897);
  // A first argument of 1 gives a step instead of a ramp: entry 100 is still 0 and entry 101 is
  // already at the full 200 units.
  set.BuildScaleTable(1, 100, 200);
  EXPECT_EQ(a[100], 0u);
  EXPECT_EQ(a[101], 200u * 32897);

  // Equal opacity tables share one block, and so do the blend tables.
  uint8_t b[256];
  for (int i = 0; i < 256; ++i) b[i] = static_cast<uint8_t>(255 - i);
  ASSERT_TRUE(set.BuildChannelTables(0x1003, nullptr, nullptr, nullptr, b, b, b));
  EXPECT_TRUE(set.GetOpacityTable(1).IsAliasOf(set.GetOpacityTable(0)));
  EXPECT_TRUE(set.GetOpacityTable(2).IsAliasOf(set.GetOpacityTable(0)));
  EXPECT_TRUE(set.GetTable(1)->IsAliasOf(*set.GetTable(0)));
  EXPECT_TRUE(set.GetTable(2)->IsAliasOf(*set.GetTable(0)));
  EXPECT_EQ(set.GetSourceTable(0).GetData(), nullptr);  // all 255: freed
  // Different channels keep their own tables; a copy keeps the sharing.
  uint8_t b2[256];
  // A constant opacity of 10 sets channel 1 apart, while channels 0 and 2 still have equal inputs
  // and go on sharing.
  std::fill(b2, b2 + 256, 10);
  ASSERT_TRUE(set.BuildChannelTables(0x1004, nullptr, nullptr, nullptr, b, b2, b));
  EXPECT_FALSE(set.GetTable(1)->IsAliasOf(*set.GetTable(0)));
  EXPECT_TRUE(set.GetTable(2)->IsAliasOf(*set.GetTable(0)));
  LookUpTableSet copy(set);
  EXPECT_TRUE(copy.GetTable(0)->IsEqual(*set.GetTable(0)));
  EXPECT_TRUE(copy.GetTable(1)->IsEqual(*set.GetTable(1)));
  EXPECT_TRUE(copy.GetTable(2)->IsAliasOf(*copy.GetTable(0)));
  // The build is refused for this type, yet the set records it, so a caller can still ask which
  // type it was.
  EXPECT_FALSE(set.BuildChannelTables(0x801, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(set.GetType(), 0x801u);

  // Pivot curves at strength 0 are the identity ramp.
  uint32_t curve[256];
  BuildPivotCurve(curve, 82, 0, 0);
  for (uint32_t i = 0; i < 256; ++i) EXPECT_NEAR(curve[i], i, 1);
}

// The stored form in both byte orders, and a type of the HSV family.
TEST_F(LookUpTableSetTool, ReadsTheStoredFormInBothByteOrders) {
  std::string body(LookUpTableSet::kStoredSize, '\0');
  // Six tables of 256 bytes follow the 4-byte type. Table 1 holds 255 - i and becomes the opacity
  // of channel 0, so its entry 10 reads 245 below; a table of all 255 leaves no data behind.
  for (int t = 0; t < 6; ++t)
    for (int i = 0; i < 256; ++i) body[4 + 256 * t + i] = static_cast<char>(t == 1 ? 255 - i : 255);  // b0 ramp
  // Builds a whole file in memory: a 76-byte header, a 20-byte chunk header and the body. The
  // chunk length counts its own 20 bytes. Only the 4-byte numbers depend on the byte order, since
  // the tables are single bytes.
  auto container = [&](uint32_t type, bool swapped) {
    std::string h(76, '\0');
    auto put = [](std::string& s, size_t at, uint32_t v, bool big) {
      for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(big ? v >> (24 - 8 * i) : v >> (8 * i));
    };
    put(h, 64, swapped ? 1 : 0, swapped);
    put(h, 68, 1, swapped);
    put(h, 72, 76, swapped);
    std::string c(20, '\0');
    put(c, 0, 20 + LookUpTableSet::kStoredSize, swapped);
    put(c, 4, 1, swapped);
    put(c, 8, 5, swapped);
    put(c, 16, 20, swapped);
    std::string b = body;
    put(b, 0, type, swapped);
    return h + c + b;
  };
  for (bool swapped : {false, true}) {
    const std::string p = dir + "/set.bin";
    WriteAll(p, container(0x1003, swapped));
    QonZFileFormat f;
    ASSERT_EQ(f.OpenRead(p.c_str()), 0);
    // Steps onto the chunk first; ReadFrom then reads the set from the file's current position.
    ASSERT_EQ(f.ReadNextChunk(nullptr, nullptr, nullptr), 0);
    LookUpTableSet set;
    ASSERT_EQ(set.ReadFrom(&f), 0) << swapped;
    EXPECT_EQ(set.GetType(), 0x1003u);
    ASSERT_NE(set.GetOpacityTable(0).GetData(), nullptr);
    EXPECT_EQ(set.GetOpacityTable(0).GetData()[10], 245);
    EXPECT_EQ(set.GetOpacityTable(1).GetData(), nullptr);
  }
  const std::string p = dir + "/hsv.bin";
  WriteAll(p, container(0x801, false));
  QonZFileFormat f;
  ASSERT_EQ(f.OpenRead(p.c_str()), 0);
  ASSERT_EQ(f.ReadNextChunk(nullptr, nullptr, nullptr), 0);
  LookUpTableSet set;
  // A type of this family makes the read answer -1, but the type is stored all the same.
  EXPECT_EQ(set.ReadFrom(&f), -1);
  EXPECT_EQ(set.GetType(), 0x801u);
  EXPECT_EQ(set.ReadFrom(&f), -1);  // nothing left to read
}

// The high digit picks how alpha enters and the low digit, 3, is multiply. At full alpha, 100 *
// 200 / 255 gives 78; mode 0x3000 uses the inverted source, 255 - 100 = 155, and gives 121. At
// alpha 0, modes 0x1000 and 0x4000 keep the destination, while 0x2000 and 0x3000 give 0.
TEST(LookUpTableSet, CompositingModesAtNoAndFullAlpha) {
  struct Case {
    uint32_t mode;
    uint8_t alpha;
    uint8_t expected;  // channel 0 for d = 200, s = 100 under multiply
  } cases[] = {
      {0x1000, 0, 200},   {0x1000, 255, 100 * 200 / 255},
      {0x2000, 0, 0},     {0x2000, 255, 100 * 200 / 255},
      {0x3000, 0, 0},     {0x3000, 255, 155 * 200 / 255},
      {0x4000, 0, 200},   {0x4000, 255, 100 * 200 / 255},
  };
  LookUpTableSet set;
  for (const Case& c : cases) {
    set.BuildTables(c.mode | 3);
    set.BuildScaleTable(0, 0, 255);
    uint32_t s = Px(100, 100, 100, c.alpha), d = Px(200, 200, 200, 9);
    EXPECT_TRUE(set.BlendLine(&s, &d, 1, 0, 0));
    EXPECT_EQ(Ch(d, 0), c.expected) << std::hex << c.mode << " " << int(c.alpha);
    EXPECT_EQ(Ch(d, 3), 9);  // the destination alpha stays
  }
  // Normal blend at full alpha writes the source.
  set.BuildTables(0x1002);
  uint32_t s = Px(1, 2, 3, 255), d = Px(9, 9, 9, 9);
  set.BlendLine(&s, &d, 1, 0, 0);
  EXPECT_EQ(d & 0xFFFFFF, s & 0xFFFFFF);
  // A mode outside the supported ones and a null source both make BlendLine answer false;
  // CompositeLine answers 0 for a null source.
  set.BuildTables(0xA002);
  EXPECT_FALSE(set.BlendLine(&s, &d, 1, 0, 0));
  EXPECT_FALSE(set.BlendLine(nullptr, &d, 1, 0, 0));
  EXPECT_EQ(set.CompositeLine(nullptr, &d, 1), 0);
}

TEST(LookUpTableSet, OverCompositeAndDissolve) {
  LookUpTableSet set;
  set.BuildTables(4097);
  uint32_t src[2] = {Px(0, 100, 10, 255), Px(64, 80, 96, 128)};
  uint32_t dst[2] = {Px(255, 255, 255, 128), 0};
  EXPECT_EQ(set.CompositeLine(src, dst, 2), 1);
  EXPECT_EQ(dst[0], Px(0, 99, 9, 255));  // one below the source, 0 stays 0
  // Over an empty pixel the result takes the source's alpha, 128.
  EXPECT_EQ(Ch(dst[1], 3), 128);

  set.BuildTables(0x5002);
  std::vector<uint32_t> s(1000, Px(1, 2, 3, 128)), d1(1000, 0), d2(1000, 0);
  // Dissolve draws random numbers, so the generator is seeded again before the second run; without
  // that the two lines would use different draws and differ.
  QonZThreadRandomSeed(0);
  set.BlendLine(s.data(), d1.data(), 1000, 0, 0);
  QonZThreadRandomSeed(0);
  set.BlendLine(s.data(), d2.data(), 1000, 0, 0);
  EXPECT_EQ(d1, d2);
  // Painted pixels have a fourth byte of 0 because the destination's alpha is kept. Alpha 128 of
  // 255 should paint about 502 of 1000 pixels, and the window leaves about six standard deviations
  // on each side.
  const auto painted = std::count(d1.begin(), d1.end(), Px(1, 2, 3, 0));
  EXPECT_GT(painted, 400);
  EXPECT_LT(painted, 600);
}

TEST(LookUpTableSet, ClippingHighlightMaskAndTrim) {
  LookUpTableSet set;
  set.BuildTables(0x7002);
  for (int c = 0; c < 3; ++c) set.upperLimits[c] = 250;
  set.lowerLimit = 5;
  // The colours are set byte by byte, so the comparison with 0x04030201 assumes a machine that
  // stores the low byte first.
  std::memcpy(set.upperColor, "\x01\x02\x03\x04", 4);
  std::memcpy(set.lowerColor, "\x05\x06\x07\x08", 4);
  // The first pixel is over 250 in channel 0 and under 5 in the others, which shows that the upper
  // mark wins. In the second, one channel at 3 is enough for the lower mark. The third is within
  // both limits and passes through.
  uint32_t s[3] = {Px(251, 0, 0, 255), Px(100, 3, 100, 255), Px(100, 100, 100, 255)};
  uint32_t d[3] = {0, 0, 0};
  set.BlendLine(s, d, 3, 0, 0);
  EXPECT_EQ(d[0], 0x04030201u);
  EXPECT_EQ(d[1], 0x08070605u);
  EXPECT_EQ(d[2] & 0xFFFFFF, s[2] & 0xFFFFFF);
  set.switches[3] = 0;  // upper test on all channels: (251, 0, 0) is not marked by it
  d[0] = 0;
  set.BlendLine(s, d, 1, 0, 0);
  EXPECT_NE(d[0], 0x04030201u);

  // Mask display with the invert switch and limits below 255.
  set.BuildTables(0x8002);
  // In this display lowerLimit serves as the invert switch. Alpha 0x80 inverts all three channels,
  // 255 - 10 = 245 and so on, while 0x40 inverts only channel 0.
  set.lowerLimit = 1;
  uint32_t m[2] = {Px(10, 20, 30, 0x80), Px(10, 20, 30, 0x40)};
  uint32_t md[2] = {0, 0};
  EXPECT_TRUE(set.BlendLine(m, md, 2, 0, 0));
  EXPECT_EQ(md[0], Px(245, 235, 225, 0));
  EXPECT_EQ(md[1], Px(245, 20, 30, 0));
  // Invert switch clear, limits all 255: nothing is written and the answer is false.
  set.lowerLimit = 0;
  for (int c = 0; c < 3; ++c) set.upperLimits[c] = 255;
  // The value 7 is a marker: it has to survive, which proves that the line was not written.
  md[0] = 7;
  EXPECT_FALSE(set.BlendLine(m, md, 1, 0, 0));
  EXPECT_EQ(md[0], 7u);

  // Trim display: a zero-width rectangle leaves the rule on the whole line;
  // a real one maps the outside through the display map.
  set.BuildTables(0x19002);
  // The test fills the display map itself. Halving makes a mapped pixel easy to tell apart: (100,
  // 50, 20) becomes (50, 25, 10).
  set.displayMap.Alloc(256);
  for (int i = 0; i < 256; ++i) set.displayMap.GetWritableData()[i] = static_cast<uint8_t>(i / 2);
  std::vector<uint32_t> line(8, Px(100, 50, 20, 0)), out(8, 0);
  // Entries 0 and 2 are the left and right columns, 1 and 3 the top and bottom rows. The right
  // edge is exclusive: with 3 and 5, columns 3 and 4 are inside while 2 and 5 are mapped.
  set.rect[0] = 3;
  set.rect[2] = 3;
  set.rect[1] = 0;
  set.rect[3] = 10;
  EXPECT_TRUE(set.BlendLine(line.data(), out.data(), 8, 0, 0));
  for (uint32_t p : out) EXPECT_EQ(p, Px(100, 50, 20, 0));
  set.rect[2] = 5;
  EXPECT_TRUE(set.BlendLine(line.data(), out.data(), 8, 0, 0));
  EXPECT_EQ(out[2], Px(50, 25, 10, 0));
  EXPECT_EQ(out[3], Px(100, 50, 20, 0));
  EXPECT_EQ(out[5], Px(50, 25, 10, 0));
  // Row 20 is past the bottom edge at 10, so even column 3 goes through the map.
  EXPECT_TRUE(set.BlendLine(line.data(), out.data(), 8, 0, 20));  // below the rectangle
  EXPECT_EQ(out[3], Px(50, 25, 10, 0));
  // A scaled source: output i reads source 2 i; no denominator, no line.
  std::vector<uint32_t> wide(16);
  for (int i = 0; i < 16; ++i) wide[i] = Px(uint8_t(i), 0, 0, 0);
  set.BuildTables(0x9002);
  // The step is 2 / 1, so output 7 reads source 14 and 16 source pixels are enough for 8 outputs.
  // A denominator of 0 is refused before any division.
  EXPECT_TRUE(set.RenderDisplayLine(wide.data(), out.data(), 8, 2, 1, 0, 0, 0));
  EXPECT_EQ(Ch(out[7], 0), 14);
  EXPECT_FALSE(set.RenderDisplayLine(wide.data(), out.data(), 8, 2, 0, 0, 0, 0));
}

}  // namespace
