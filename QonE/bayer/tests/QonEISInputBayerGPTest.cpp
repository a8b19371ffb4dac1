// The GP Bayer input over dumps written by the test.
#include "QonE/bayer/QonEISInputBayerGP.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonE/bayer/tests/BayerTestSupport.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"

namespace {

class QonEISInputBayerGPTest : public qontest::BayerTest {
protected:
  // A dump of a header and rows of bytes.
  std::string Dump(const std::vector<uint8_t>& bytes) {
    const std::string path = Path("dump.raw");
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
};

// The lens values handed to SetRawLayout; of these, 35.0 is what the image info reports as the
// focal length.
const double kLens[3] = {21.6, 35.0, 35.0};

// Samples scale by 4095 / maximum and clamp at 65535.
TEST_F(QonEISInputBayerGPTest, KindsScaleTheirSamples) {
  struct Case {
    int32_t kind;
    int32_t maximum;
    std::vector<uint8_t> row;  // two samples
    uint16_t want[2];
  };
  // The byte pairs tell the two 16-bit orders apart. Kind 0x1000 reads 16, 0 low byte first as 16,
  // and 16 * 4095 / 65535 truncates to 0; the other order would read 4096 and give 255. Kind
  // 0x1001 is the mirror of it. In the last row 0x07D0 is 2000, and 2000 * 4095 / 1023 gives 8005,
  // while 65535 scales far past the clamp.
  const Case cases[] = {
      {0x1000, 65535, {0xFF, 0xFF, 16, 0}, {4095, 0}},
      {0x1001, 65535, {0xFF, 0xFF, 0, 16}, {4095, 0}},
      {0x800, 255, {255, 1}, {4095, 16}},
      {0x1000, 1023, {0xD0, 0x07, 0xFF, 0xFF}, {8005, 65535}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A 7-byte header, then two rows with a stride of the row plus 3 bytes.
    std::vector<uint8_t> bytes(7, 0xAA);
    for (int r = 0; r < 2; ++r) {
      bytes.insert(bytes.end(), c.row.begin(), c.row.end());
      // The filler bytes are unlike the samples, so a wrong header offset or stride shows up as a
      // wrong value.
      bytes.insert(bytes.end(), 3, 0xEE);
    }
    const std::string path = Dump(bytes);
    QonEISInputBayerGP input;
    const uint16_t black[4] = {1, 2, 3, 4};
    const int32_t stride = int32_t(c.row.size()) + 3;
    // The arguments run: data offset, width, height, kind, Bayer pattern, black levels, maximum,
    // visible rectangle, stride, lens. The layout must be set before Open, which checks it.
    ASSERT_EQ(input.SetRawLayout(7, 2, 2, c.kind, 2, black, c.maximum, nullptr, stride, kLens), 0);
    ASSERT_EQ(input.Open(path.c_str(), -2, 0), 0);
    EXPECT_EQ(input.GetClassId(), 451);
    EXPECT_EQ(input.GetBayerPattern(), 2);
    QonZRect bounds;
    input.GetBounds(&bounds);
    int16_t st = 0;
    const std::vector<uint16_t> lines = qontest::PullAll(&input, bounds, 1, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(lines.size(), 4u);
    // Both rows hold the same pair, so an odd index is the second sample of either row.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[size_t(i)], c.want[i & 1]);
    // One column from the right half.
    const std::vector<uint16_t> one = qontest::PullAll(&input, QonZRect(1, 1, 2, 2), 1, &st);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], c.want[1]);
    const QonERawInfo* record = input.GetImageInfo()->GetRawInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->blackLevelSet);
    EXPECT_EQ(record->blackLevels[3], 4);
    EXPECT_TRUE(record->asShotBrightness.set);
    EXPECT_TRUE(record->asShotWB.set);
    QonZStringEx2 model;
    ASSERT_EQ(input.GetImageInfo()->GetTiffExif()->GetModelText(&model, 0), 0);
    EXPECT_STREQ(model.GetString(), "GP Camera");
    EXPECT_DOUBLE_EQ(input.GetImageInfo()->GetLensFocalLength(), 35.0);
  }
}

// Strides computed from the kinds; packed kinds open but serve no lines;
// descriptions that cannot be read are refused.
TEST_F(QonEISInputBayerGPTest, StridesPackedKindsAndRefusals) {
  struct Stride {
    int32_t kind, width, stride;
  };
  // Five samples of 12 bits take 60 bits, or 7.5 bytes, which round up to 8. An unknown kind gives
  // 0.
  for (const Stride& s : {Stride{0xC00, 5, 8}, Stride{0xC04, 5, 8}, Stride{0x800, 5, 5}, Stride{0x1001, 5, 10},
                          Stride{0x1234, 5, 0}}) {
    QonEISInputBayerGP input;
    // A stride of 0 asks for one computed from the kind and width, and it can be read before any
    // file is opened.
    input.SetRawLayout(0, s.width, 2, s.kind, 0, nullptr, 255, nullptr, 0, kLens);
    EXPECT_EQ(input.GetStride(), s.stride) << s.kind;
  }
  const std::string path = Dump(std::vector<uint8_t>(64, 7));
  QonEISInputBayerGP packed;
  packed.SetRawLayout(0, 5, 2, 0xC00, 0, nullptr, 4095, nullptr, 0, kLens);
  // A packed kind is not refused at Open or BeginRect. The failure comes from ReadLine, so a
  // caller must check every line's result.
  ASSERT_EQ(packed.Open(path.c_str(), -2, 0), 0);
  std::vector<uint16_t> line(5);
  ASSERT_EQ(packed.BeginRect(nullptr, nullptr), 0);
  EXPECT_EQ(packed.ReadLine(line.data()), -1);
  packed.EndRect();

  struct Refusal {
    int32_t width, height, maximum, stride, format;
  };
  // In turn: no width, no height, no maximum, a stride of 3 under a row of 4 bytes, and two
  // formats that are not served. The 64-byte file could hold each frame, so its size is not the
  // reason for a refusal.
  for (const Refusal& r : {Refusal{0, 2, 255, 0, -2}, Refusal{4, 0, 255, 0, -2}, Refusal{4, 2, 0, 0, -2},
                           Refusal{4, 2, 255, 3, -2}, Refusal{4, 2, 255, 0, 48}, Refusal{4, 2, 255, 0, 24}}) {
    QonEISInputBayerGP input;
    input.SetRawLayout(0, r.width, r.height, 0x800, 0, nullptr, r.maximum, nullptr, r.stride, kLens);
    EXPECT_EQ(input.Open(path.c_str(), r.format, 0), -1) << r.width << " " << r.maximum << " " << r.stride;
    EXPECT_FALSE(input.IsOpen());
  }
}

// A visible rectangle past the frame is clipped; one inside stays.
TEST_F(QonEISInputBayerGPTest, VisibleRectangleIsClipped) {
  const std::string path = Dump(std::vector<uint8_t>(64, 7));
  struct Case {
    QonZRect given, want;
  };
  // The frame is 4 by 3. A right edge of 9 is cut to 4, and a corner at -2, -1 moves to 0, 0 while
  // the far edges stay where they were given.
  for (const Case& c : {Case{QonZRect(1, 1, 9, 3), QonZRect(1, 1, 4, 3)}, Case{QonZRect(1, 0, 3, 2), QonZRect(1, 0, 3, 2)},
                        Case{QonZRect(-2, -1, 2, 2), QonZRect(0, 0, 2, 2)}}) {
    QonEISInputBayerGP input;
    input.SetRawLayout(0, 4, 3, 0x800, 0, nullptr, 255, &c.given, 0, kLens);
    ASSERT_EQ(input.Open(path.c_str(), -2, 0), 0);
    QonZRect visible;
    input.GetRect(&visible);
    EXPECT_EQ(visible, c.want);
  }
}

}  // namespace
