// The Mamiya cropping readers on written dumps: the crop's place, the
// clamping of the words and the zero frame of the kind-53 lines.
#include <gtest/gtest.h>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/raw/readers/QonBRawReadMamiyaCrop.h"
#include "codecs/raw/readers/tests/ReaderTestFiles.h"

using namespace qon_readertest;

namespace {

// The word stored at (x, y): up to 0x1FFF, so that some are clamped.
uint16_t WordAt(int32_t x, int32_t y) { return uint16_t((x * 5 + y * 77) & 0x1FFF); }

// The first rows rows of a dump of the given width.
std::vector<uint8_t> Dump(int32_t width, int32_t rows) {
  std::vector<uint8_t> b;
  b.reserve(size_t(width) * size_t(rows) * 2);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < width; ++x) Put16(b, b.size(), WordAt(x, y), true);
  return b;
}

uint16_t Clamp(uint16_t v) { return v > 4095 ? 4095 : v; }

}  // namespace

TEST(QonBRawReadMamiya2, CropPlacesTheLines) {
  std::vector<uint8_t> file = Dump(4008, 70);
  const int32_t area[4] = {10, 20, 110, 70};
  int16_t st = -2;
  int32_t left = -1, top = -1;
  Lines lines = ReadLines<QonBRawReadMamiya2>(file, &st, area, &left, &top);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(left, 10);
  EXPECT_EQ(top, 20);
  ASSERT_EQ(lines.size(), 50u);
  for (int32_t y = 0; y < 50; ++y) {
    ASSERT_EQ(lines[size_t(y)].size(), 100u);
    for (int32_t x = 0; x < 100; ++x) ASSERT_EQ(lines[size_t(y)][size_t(x)], Clamp(WordAt(10 + x, 20 + y))) << x << "," << y;
  }
  // The first line is the 200 bytes from (4008 * 20 + 10) * 2.
  const size_t at = (4008 * 20 + 10) * 2;
  EXPECT_EQ(lines[0][0], file[at] << 8 | file[at + 1]);
}

TEST(QonBRawReadMamiya2, WordsAreClamped) {
  std::vector<uint8_t> file = {0x10, 0x00, 0x0F, 0xFF, 0x01, 0x00, 0xFF, 0xFF};
  const int32_t area[4] = {0, 0, 4, 1};
  Lines lines = ReadLines<QonBRawReadMamiya2>(file, nullptr, area);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (std::vector<uint16_t>{4095, 4095, 256, 4095}));
}

TEST(QonBRawReadMamiya3, LinesBeginAndEndWithZero) {
  std::vector<uint8_t> file = Dump(4032, 8);
  const int32_t area[4] = {3, 2, 13, 8};
  Lines lines = ReadLines<QonBRawReadMamiya3>(file, nullptr, area);
  ASSERT_EQ(lines.size(), 6u);
  for (int32_t y = 0; y < 6; ++y) {
    std::vector<uint16_t> expected(10, 0);
    for (int32_t x = 1; x < 9; ++x) expected[size_t(x)] = Clamp(WordAt(3 + x - 1, 2 + y));
    EXPECT_EQ(lines[size_t(y)], expected) << y;
  }
}

TEST(QonBRawReadMamiyaCrop, SizesAndRefusals) {
  struct Case {
    const char* name;
    QonBRawReadBase* (*create)();
    int32_t fullWidth, fullHeight;
    int32_t kind;
  };
  const Case cases[] = {{"Mamiya2", CreateQonBRawReadMamiya2, 4008, 5344, 52},
                        {"Mamiya3", CreateQonBRawReadMamiya3, 4032, 5360, 53}};
  std::vector<uint8_t> file(64, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    std::unique_ptr<QonBRawReadBase> r(c.create());
    EXPECT_EQ(r->GetRawKind(), c.kind);
    int32_t w = 0, h = 0;
    EXPECT_EQ(r->Open(nullptr, &w, &h, nullptr, nullptr, nullptr), -1);
    ASSERT_EQ(r->Open(&storage, &w, &h, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(w, c.fullWidth);
    EXPECT_EQ(h, c.fullHeight);
    int32_t fw = 0, fh = 0;
    ASSERT_EQ(r->GetFullSize(&fw, &fh), 0);
    EXPECT_EQ(fw, c.fullWidth);
    EXPECT_EQ(fh, c.fullHeight);
    // The data end long before the sensor's.
    EXPECT_EQ(r->ReadNextLine(), nullptr);
    // A crop outside the sensor fails; the storage stays attached.
    const int32_t outside[4] = {c.fullWidth, 0, c.fullWidth + 10, 10};
    EXPECT_EQ(r->Open(&storage, &w, &h, outside, nullptr, nullptr), -1);
    EXPECT_TRUE(r->IsOpen());
    EXPECT_EQ(r->ReadNextLine(), nullptr);
    const int32_t reaching[4] = {-5, -5, 2, 1};
    ASSERT_EQ(r->Open(&storage, &w, &h, reaching, nullptr, nullptr), 0);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_NE(r->ReadNextLine(), nullptr);
    EXPECT_EQ(r->ReadNextLine(), nullptr);
    r->Close();
    EXPECT_EQ(r->GetSize(&w, &h), -1);
  }
}
