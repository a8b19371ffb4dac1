// The Mamiya TIFF reader on written files: lines across strips, and the
// TIFF requirements Open checks.
#include <gtest/gtest.h>

#include "codecs/raw/readers/QonBRawReadMamiya1.h"
#include "codecs/raw/readers/tests/ReaderTestFiles.h"

using namespace qon_readertest;

namespace {

// One small TIFF to be built by Write. The defaults give a 6 x 5 picture that the reader opens,
// and a refusal case changes only the fields it is about.
struct Mamiya1File {
  int width = 6;
  int height = 5;
  int rowsPerStrip = 2;
  int strips = -1;  // -1: as many as the rows need
  uint32_t bits = 16;
  uint32_t samples = 1;
  int64_t firstOffset = -1;  // -1: where the strip is written
};

// The top bit is set in each sample, so a signed read or swapped bytes would show. No two samples
// of the 6 x 5 picture are equal, since y * 7 stays below 1000.
uint16_t Value(int x, int y) { return uint16_t(x * 1000 + y * 7 + 0x8000); }

// "II" TIFF, IFD0 at 8, the raw strips behind it, 32 bytes apart.
std::vector<uint8_t> Write(const Mamiya1File& f) {
  const bool be = false;
  // Only the layout uses the replaced 0, to keep the division below valid; tag 278 still gets the
  // 0.
  const int rps = f.rowsPerStrip > 0 ? f.rowsPerStrip : 1;
  // Rounded up: 5 rows at 2 per strip make 3 strips, the last one half filled.
  const int strips = f.strips >= 0 ? f.strips : (f.height + rps - 1) / rps;
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // The strips after the IFD and its two arrays.
  const size_t dataAt = 4096 + size_t(strips) * 8;
  std::vector<uint32_t> offsets, counts;
  size_t at = dataAt;
  for (int s = 0; s < strips; ++s) {
    offsets.push_back(uint32_t(at));
    counts.push_back(uint32_t(f.width * 2 * rps));
    // The 32-byte gap makes the offsets matter: reading straight on from one strip into the next
    // would give wrong samples.
    at += size_t(f.width * 2 * rps) + 32;
  }
  // Only the tag changes; the samples stay at dataAt.
  if (f.firstOffset >= 0 && !offsets.empty()) offsets[0] = uint32_t(f.firstOffset);
  WriteIfd(b, 8,
           {Shorts(256, {uint32_t(f.width)}, be), Shorts(257, {uint32_t(f.height)}, be), Shorts(258, {f.bits}, be),
            Shorts(259, {1}, be), Shorts(262, {32803}, be), Ascii(271, "Mamiya"), Longs(273, offsets, be),
            Shorts(277, {f.samples}, be), Long(278, uint32_t(f.rowsPerStrip), be), Longs(279, counts, be)},
           be);
  // With too few strips the rows beyond them are left out. By default sample (1, 3) lies in strip
  // 1, row 1: 4120 + 56 + 12 + 2 = 4190.
  for (int y = 0; y < f.height && y / rps < strips; ++y)
    for (int x = 0; x < f.width; ++x)
      Put16(b, dataAt + size_t(y / rps) * (size_t(f.width * 2 * rps) + 32) + size_t(y % rps) * size_t(f.width) * 2 +
                   size_t(x) * 2,
            Value(x, y), be);
  return b;
}

}  // namespace

TEST(QonBRawReadMamiya1, LinesAcrossStrips) {
  Mamiya1File f;
  int16_t st = -2;
  Lines lines = ReadLines<QonBRawReadMamiya1>(Write(f), &st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(lines.size(), 5u);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(lines[size_t(y)][size_t(x)], Value(x, y)) << x << "," << y;
  QonBRawReadMamiya1 r;
  EXPECT_EQ(r.GetRawKind(), 51);
}

TEST(QonBRawReadMamiya1, NullPastTheLastLine) {
  std::vector<uint8_t> file = Write(Mamiya1File{});
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonBRawReadMamiya1 r;
  ASSERT_EQ(r.Open(&storage, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  for (int y = 0; y < 5; ++y) ASSERT_NE(r.ReadNextLine(), nullptr);
  // Asked twice, as the end must hold on further calls.
  EXPECT_EQ(r.ReadNextLine(), nullptr);
  EXPECT_EQ(r.ReadNextLine(), nullptr);
}

TEST(QonBRawReadMamiya1, OpenRefuses) {
  struct Case {
    const char* name;
    Mamiya1File f;
  };
  Mamiya1File base;
  std::vector<Case> cases;
  // Each case starts from a fresh copy of base, so changes do not add up.
  auto add = [&](const char* name, auto change) {
    Mamiya1File f = base;
    change(f);
    cases.push_back({name, f});
  };
  // Two strips of 2 rows cover 4 of the 5 rows.
  add("strips short of the image", [](Mamiya1File& f) { f.strips = 2; });
  add("12 bits", [](Mamiya1File& f) { f.bits = 12; });
  add("three samples", [](Mamiya1File& f) { f.samples = 3; });
  add("no rows per strip", [](Mamiya1File& f) { f.rowsPerStrip = 0; });
  // One strip above the 3072 that are accepted at the end of this test.
  add("too many strips", [](Mamiya1File& f) {
    f.rowsPerStrip = 1;
    f.height = 3073;
    f.width = 1;
  });
  add("offset past 2^31", [](Mamiya1File& f) { f.firstOffset = 0x80000000LL; });
  for (const Case& c : cases) {
    int16_t st = 0;
    ReadLines<QonBRawReadMamiya1>(Write(c.f), &st);
    EXPECT_EQ(st, -1) << c.name;
  }
  std::vector<uint8_t> notTiff(64, 0);
  int16_t st = 0;
  ReadLines<QonBRawReadMamiya1>(notTiff, &st);
  EXPECT_NE(st, 0);
  // The area lies inside the picture, so it is cropping itself that is refused.
  const int32_t area[4] = {0, 0, 2, 2};
  ReadLines<QonBRawReadMamiya1>(Write(base), &st, area);
  EXPECT_EQ(st, -1);
  // 3072 strips of one row are taken.
  Mamiya1File most = base;
  most.rowsPerStrip = 1;
  most.height = 3072;
  most.width = 1;
  EXPECT_EQ(ReadLines<QonBRawReadMamiya1>(Write(most), &st).size(), 3072u);
  EXPECT_EQ(st, 0);
}
