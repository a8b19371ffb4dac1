// Tests of QonZColor3DMapping: a 3D colour mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "QonBasicLibs/colour/QonZColor3DMapping.h"
#include "QonBasicLibs/colour/tests/Color3DMappingFixtures.h"
#include "QonBasicLibs/core/QonZHuffman.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"

namespace {

using c3dtest::Bytes;
using c3dtest::CodedStream;
using c3dtest::Put;
using c3dtest::TableData;
using c3dtest::kAxis;
using c3dtest::kNodes;

// A stored-body stream written by hand with big-endian numbers.
Bytes BigEndianStoredStream(const Bytes& plain) {
  const std::string title = "QON Multi purpose file format.\x1A";
  Bytes b(title.begin(), title.end());
  // Zero padding brings the title to 64 bytes, so the numbers that follow start at offset 64.
  // Eight of them take 32 bytes and one more byte follows, which puts the table body at offset 97.
  b.resize(64, 0);
  // The third number, 76, equals 64 + 3 * 4, the offset of the fourth. The fourth counts from its
  // own position to the end of the stream: 4 + 16 + 1 = 21 bytes plus the body. Adding or removing
  // a number here changes both values.
  for (uint32_t v : {1u, 1u, 76u, static_cast<uint32_t>(plain.size() + 21), 1u, 302u, 4u, 20u}) Put(&b, v, 4, true);
  b.push_back(0);
  b.insert(b.end(), plain.begin(), plain.end());
  return b;
}

using c3dtest::Linear;
using c3dtest::Load;

struct Px {
  uint16_t v[3];
};

// The output starts as 7, 7, 7, so a refused call can be told from one that wrote pixels. The
// status is dropped unless the caller asks for it.
Px Map(const QonZColor3DMapping& m, Px in, int32_t flag, int16_t* status = nullptr) {
  Px out{{7, 7, 7}};
  const int16_t st = m.Apply(in.v, out.v, 1, flag);
  if (status) *status = st;
  return out;
}

}  // namespace

TEST(Color3DMapping, LinearGridSpotValuesAndInterpolation) {
  QonZColor3DMapping m(4095);
  ASSERT_EQ(Load(&m, CodedStream(TableData(Linear), 3)), 0);
  EXPECT_EQ(m.GetTable()->dataKind, 3);

  // The second pixel lies above 20000 in each channel and must give the same result as the first,
  // so input is limited to the top of the range. That is node 50: 1000 + 380 * 50 = 20000, 2000 +
  // 300 * 50 = 17000 and 500 + 390 * 50 = 20000.
  for (Px in : {Px{{20000, 20000, 20000}}, Px{{30000, 65535, 20001}}}) {
    const Px o = Map(m, in, 1);
    EXPECT_EQ(o.v[0], 20000);
    EXPECT_EQ(o.v[1], 17000);
    EXPECT_EQ(o.v[2], 20000);
  }
  // Input 0 reads node 0, and the result is scaled to the constructor's range with the fraction
  // dropped: 204.75 becomes 204, 409.5 becomes 409 and 102.375 becomes 102.
  const Px zero = Map(m, {{0, 0, 0}}, 0);
  EXPECT_EQ(zero.v[0], 1000 * 4095 / 20000);
  EXPECT_EQ(zero.v[1], 2000 * 4095 / 20000);
  EXPECT_EQ(zero.v[2], 500 * 4095 / 20000);

  // Along one axis the integer interpolation reduces to base + step * index
  // + floor(step * weight / 256), with p = 50 * v * 256 / scale.
  const int base[3] = {1000, 2000, 500}, step[3] = {380, 300, 390};
  for (uint32_t scale : {20000u, 4095u}) {
    for (uint32_t k = 0; k < 200; ++k) {
      // Different multipliers give the axes different nodes and weights. For k = 1 at scale 20000
      // channel 0 is 97: p = 62, so index 0 and weight 62, and 1000 + 380 * 62 / 256 gives 1092.
      const Px in{{static_cast<uint16_t>(k * 97 % (scale + 1)), static_cast<uint16_t>(k * 331 % (scale + 1)),
                   static_cast<uint16_t>(k * 1013 % (scale + 1))}};
      const Px o = Map(m, in, scale == 20000);
      for (int c = 0; c < 3; ++c) {
        const uint32_t p = 50u * in.v[c] * 256 / scale;
        const uint32_t t = base[c] + step[c] * (p >> 8) + step[c] * (p & 255) / 256;
        ASSERT_EQ(o.v[c], scale * t / 20000) << scale << " " << k << " " << c;
      }
    }
  }
  Px untouched{{5, 5, 5}};
  EXPECT_EQ(m.Apply(zero.v, untouched.v, 0, 0), 0);
  EXPECT_EQ(untouched.v[0], 5);
}

TEST(Color3DMapping, DifferencesRunModulo65536) {
  QonZColor3DMapping m(4095);
  const uint16_t firstNodes[] = {100, 99, 100};  // differences 100, 65535, 1
  ASSERT_EQ(Load(&m, CodedStream(TableData([&](int c, int r, int g, int b) -> uint16_t {
                                   return c == 0 && g == 0 && b == 0 && r < 3 ? firstNodes[r] : 0;
                                 }),
                                 0)),
            0);
  // Summing the stored differences must wrap in 16 bits: 100 + 65535 = 65635, which is 99, and
  // adding 1 gives 100 again.
  for (int r = 0; r < 3; ++r) EXPECT_EQ(m.GetTable()->NodeAt(r, 0, 0).value[0], firstNodes[r]);
}

TEST(Color3DMapping, BigEndianTableInAByteSwappedStream) {
  QonZColor3DMapping m(4095);
  ASSERT_EQ(Load(&m, BigEndianStoredStream(TableData(Linear, true))), 0);
  EXPECT_EQ(m.GetTable()->dataKind, 4);
  EXPECT_EQ(Map(m, {{20000, 0, 0}}, 1).v[0], 20000);
  EXPECT_EQ(m.GetTable()->NodeAt(51, 0, 0).value[0], 1000 + 380 * 51);
}

TEST(Color3DMapping, IncompleteTablesAreNeverApplied) {
  Bytes cut = TableData(Linear);
  cut.resize(12 + 2 * kNodes + 500);  // past the size check, short of the third channel
  const struct { const char* what; Bytes stream; int16_t status; } cases[] = {
      {"count 51", CodedStream(TableData(Linear, false, 51), 0), -1},
      {"truncated table", CodedStream(cut, 0), -1},
      {"too short", CodedStream(Bytes(1000, 1), 0), -1},
      {"wrong chunk type (the stream ends unmatched)", [] {
         Bytes plain = TableData(Linear);
         QonZStorageMemBrowse src(plain.data(), static_cast<int32_t>(plain.size()));
         QonZStorageMemoryWrite dst;
         QonZHuffman().Encode(&src, &dst, 0, 32767, 300, 0);
         return Bytes(dst.GetData(), dst.GetData() + dst.GetSize());
       }(), -10605},
  };
  // The expected status is that of Load. Apply must answer -1 after any of these failures and
  // leave the 7s in place. Node (1, 0, 0) would be 1380 in the linear table, so a zero there shows
  // that nothing decoded was kept.
  for (const auto& c : cases) {
    QonZColor3DMapping m(4095);
    EXPECT_EQ(Load(&m, c.stream), c.status) << c.what;
    int16_t st = 0;
    const Px o = Map(m, {{100, 100, 100}}, 1, &st);
    EXPECT_EQ(st, -1) << c.what;
    EXPECT_EQ(o.v[0], 7) << c.what;
    EXPECT_EQ(m.GetTable()->NodeAt(1, 0, 0).value[0], 0) << c.what;  // not partly filled
  }
}

TEST(Color3DMapping, ZeroInputRangeIsRefusedNotDividedBy) {
  // Flag 0 divides by the constructor's range, here 0, and is refused. Flag 1 uses 20000 instead,
  // so the same loaded table still answers, with node 0 giving 2000 in channel 1.
  QonZColor3DMapping m(0);
  ASSERT_EQ(Load(&m, CodedStream(TableData(Linear), 0)), 0);
  int16_t st = 0;
  Map(m, {{1, 1, 1}}, 0, &st);
  EXPECT_EQ(st, -1);
  EXPECT_EQ(Map(m, {{0, 0, 0}}, 1, &st).v[1], 2000);
  EXPECT_EQ(st, 0);
}

TEST(Color3DMapping, ApplyWithScaleDividesExactlyAtEveryScale) {
  // On the linear grid channel 0 has a closed form in the exact grid
  // position p = 50 * 256 * v / scale, so every input value checks the
  // quotient the fast division finds.
  QonZColor3DMapping m(4095);
  ASSERT_EQ(Load(&m, CodedStream(TableData(Linear), 0)), 0);
  for (uint32_t scale : {1u, 7u, 255u, 4095u, 16383u, 20000u, 65535u}) {
    SCOPED_TRACE(scale);
    std::vector<uint16_t> line;
    for (uint32_t v = 0; v <= scale; ++v) line.insert(line.end(), {uint16_t(v), 0, 0});
    const int32_t count = int32_t(line.size() / 3);
    ASSERT_EQ(m.ApplyWithScale(line.data(), line.data(), count, scale), 0);
    int bad = 0;
    for (uint32_t v = 0; v <= scale; ++v) {
      // For scale 7 and v = 3, p is 5485, so ir = 21 and fr = 109. Then t = 9141, and 7 * 9141 /
      // 20000 gives 3. The largest product, 12800 * 65535, still fits 32 bits.
      const uint32_t p = 50 * 256 * v / scale, ir = p >> 8, fr = p & 255;
      const uint32_t t = (256 * (1000 + 380 * ir) + 380 * fr) >> 8;
      bad += line[v * 3] != std::min<uint32_t>(scale * t / 20000, 65535);
    }
    EXPECT_EQ(bad, 0);
  }
  uint16_t px[3] = {1, 2, 3};
  // The accepted scales end at 1 and 65535, so the values just outside must be refused.
  EXPECT_EQ(m.ApplyWithScale(px, px, 1, 0), -1);
  EXPECT_EQ(m.ApplyWithScale(px, px, 1, 65536), -1);
}
