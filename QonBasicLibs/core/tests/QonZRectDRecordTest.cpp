// Inner rectangles, 64-bit rounding, and the stored forms of double
// rectangles and scale-offset transforms, against bytes written out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZRectD.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"

namespace {

// Appends the low n bytes of v, lowest first: v = 36 with n = 4 gives 36, 0, 0, 0. n may be at
// most 8, because shifting a 64-bit value by 64 or more is undefined.
void PutLE(std::vector<uint8_t>* b, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b->push_back(uint8_t(v >> (8 * i)));
}
// The bit pattern goes through an integer and PutLE, so the expected bytes do not depend on the
// byte order of the machine.
void PutDouble(std::vector<uint8_t>* b, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  PutLE(b, u, 8);
}

class QonZRectDRecord : public TestTempFolder {
protected:
  std::string Path() { return dir + "/r.qif"; }
  template <class F>
  void WriteChunk(F body) {
    // A failed ASSERT here leaves this helper, not the test that called it. Closing before
    // returning lets ChunkData and OpenChunk read a finished file.
    QonZFileFormat f;
    ASSERT_EQ(f.CreateFile(Path().c_str()), 0);
    ASSERT_EQ(f.BeginChunk(1, 2), 0);
    body(f);
    ASSERT_EQ(f.EndChunk(), 0);
    ASSERT_EQ(f.Close(), 0);
  }
  // Leaves the reader at the first byte of the chunk's data, which is where the Read calls of the
  // tests start. The type, subtype and length are not checked.
  void OpenChunk(QonZFileFormat& f) {
    ASSERT_EQ(f.OpenRead(Path().c_str()), 0);
    int32_t type, sub;
    int64_t len;
    ASSERT_EQ(f.ReadNextChunk(&type, &sub, &len), 0);
  }
  // Chunk data: the file after its 76-byte header and 20-byte chunk header.
  std::vector<uint8_t> ChunkData() {
    std::ifstream in(Path(), std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), {});
    return all.size() > 96 ? std::vector<uint8_t>(all.begin() + 96, all.end()) : std::vector<uint8_t>();
  }
  // Replaces the chunk data with hand-made bytes.
  void WriteChunkData(const std::vector<uint8_t>& data) {
    WriteChunk([&](QonZFileFormat& f) { ASSERT_EQ(f.WriteData(data.data(), int64_t(data.size())), 0); });
  }
};

}  // namespace

TEST(RectD, InnerRectAndRoundToInt64) {
  struct Case {
    QonZRectD d;
    QonZRect outer, inner;
  };
  // The outer rectangle rounds outwards and the inner one inwards: 0.5 to 2.5 gives 0 to 3 and 1
  // to 2. Values a hair from an integer count as that integer in both, so 3.00000000001 gives 3
  // and not 4. Coordinates beyond 32 bits stop at the limits.
  const Case cases[] = {
      {{0.9999999999999, 1, 3.00000000001, 4}, {1, 1, 3, 4}, {1, 1, 3, 4}},
      {{0.5, -0.5, 2.5, 3.5}, {0, -1, 3, 4}, {1, 0, 2, 3}},
      {{-1e12, -3e9, 1e12, 3e9}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
       {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.d.GetBoundingRect(), c.outer);
    EXPECT_EQ(c.d.GetInnerRect(), c.inner);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Halves go upwards, not away from zero: 2.5 gives 3, but -2.5 gives -2.
  EXPECT_EQ(QonZRoundToInt64(2.5), 3);
  EXPECT_EQ(QonZRoundToInt64(-2.5), -2);
  EXPECT_EQ(QonZRoundToInt64(4294967296.4), 4294967296);
  EXPECT_EQ(QonZRoundToInt64(1e19), INT64_MAX);
  // This literal has no exact double and becomes 2^63, one more than INT64_MAX, so it has to be
  // clamped as well.
  EXPECT_EQ(QonZRoundToInt64(9223372036854775807.0), INT64_MAX);
  EXPECT_EQ(QonZRoundToInt64(-1e19), INT64_MIN);
  EXPECT_EQ(QonZRoundToInt64(nan), INT64_MIN);
}

TEST_F(QonZRectDRecord, RectangleIs32LittleEndianBytes) {
  const QonZRectD r(0.5, -1.25, 1e10, 3);
  WriteChunk([&](QonZFileFormat& f) { ASSERT_EQ(r.Write(&f), 0); });
  std::vector<uint8_t> want;
  for (double d : {0.5, -1.25, 1e10, 3.0}) PutDouble(&want, d);
  EXPECT_EQ(ChunkData(), want);
  QonZFileFormat f;
  OpenChunk(f);
  // The sevens differ from all stored values, so a field that Read leaves unfilled would show.
  QonZRectD back(7, 7, 7, 7);
  ASSERT_EQ(back.Read(&f), 0);
  EXPECT_EQ(back.x1, 0.5);
  EXPECT_EQ(back.y1, -1.25);
  EXPECT_EQ(back.x2, 1e10);
  EXPECT_EQ(back.y2, 3);
  // Past the chunk's data: the read fails and the rectangle stays.
  EXPECT_NE(back.Read(&f), 0);
  EXPECT_EQ(back.x1, 0.5);
  // Writing outside a chunk is the chunk file's failure.
  QonZFileFormat closed;
  EXPECT_EQ(r.Write(&closed), -10706);
}

TEST_F(QonZRectDRecord, ScaleOffsetRecord) {
  QonZScaleOffset s;
  ASSERT_EQ(s.SetXY(1.25, 3.5, -7), 0);
  WriteChunk([&](QonZFileFormat& f) { ASSERT_EQ(s.WriteTo(&f), 0); });
  std::vector<uint8_t> want;
  // The second number is the size of the whole record with its own 8-byte head: 4 + 4 + 3 * 8 =
  // 32. The doubles follow as scale, x offset and y offset.
  PutLE(&want, 0, 4);
  PutLE(&want, 32, 4);
  for (double d : {1.25, 3.5, -7.0}) PutDouble(&want, d);
  EXPECT_EQ(ChunkData(), want);

  // A longer record of a later version is skipped; the next one is read.
  std::vector<uint8_t> data;
  PutLE(&data, 1, 4);
  // 36 is the 8-byte head, three doubles and 4 extra bytes. The reader must step over all 36, or
  // the next record would be read from the wrong place.
  PutLE(&data, 36, 4);
  for (double d : {9.0, 9.0, 9.0}) PutDouble(&data, d);
  PutLE(&data, 0xFFFFFFFF, 4);
  PutLE(&data, 0, 4);
  PutLE(&data, 32, 4);
  for (double d : {2.0, -1.5, 0.25}) PutDouble(&data, d);
  WriteChunkData(data);
  QonZFileFormat f;
  OpenChunk(f);
  QonZScaleOffset r;
  // Skipping a record counts as success, so a return of 0 does not tell that the values were
  // loaded. The nines must not appear in r.
  ASSERT_EQ(r.ReadFrom(&f), 0);
  EXPECT_EQ(r.GetScale(), 1.0);  // unchanged
  ASSERT_EQ(r.ReadFrom(&f), 0);
  EXPECT_EQ(r.GetScale(), 2.0);
  EXPECT_EQ(r.GetOffset().x, -1.5);
  EXPECT_EQ(r.GetOffset().y, 0.25);
  EXPECT_NE(r.ReadFrom(&f), 0);  // nothing left
}
