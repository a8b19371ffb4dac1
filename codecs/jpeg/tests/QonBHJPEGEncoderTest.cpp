// The encoder's parts in isolation: source samples, forward DCT and
// quantiser, entropy coder and optimal tables, parameters, header orders and
// refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "JpegEncodeSupport.h"
#include "Sha256.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "codecs/jpeg/QonBHJFDCT.h"
#include "codecs/jpeg/QonBHJHuffmanEncoder.h"
#include "codecs/jpeg/QonBHJImageWriter.h"
#include "codecs/jpeg/QonBHJProductTables.h"
#include "codecs/jpeg/tests/BlankDateTimes.h"
#include "platform/CpuFeatures.h"

namespace {

class QonBHJTccbReaderTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start();
  }
};

TEST_F(QonBHJTccbReaderTest, WhitePixelAndEdgeReplication) {
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  Picture p = Picture::Make(17, 9);
  for (size_t i = 0; i < 3; ++i) p.rgb[(size_t(8) * 17 + 16) * 3 + i] = 255;  // (16, 8) white
  FillTccb(t, p);
  QonBHJTccbReader r(t);
  EXPECT_TRUE(r.UsesDirectAccess());
  int32_t s[64];
  const int32_t expect[3] = {32510, 1, 1};
  for (int32_t c = 0; c < 3; ++c) {
    ASSERT_EQ(r.ReadBlock(16, 8, 8, 8, c, s), 0);
    for (int32_t i = 0; i < 64; ++i) ASSERT_EQ(s[i], expect[c]) << c << " " << i;
  }
  ASSERT_EQ(r.ReadBlock(24, 0, 8, 8, 0, s), 0);
  for (int32_t v : s) EXPECT_EQ(v, 0);
  QonBHJImageInfo info;
  ASSERT_TRUE(r.GetFrameInfo(&info));
  EXPECT_EQ(info.width, 17);
  EXPECT_EQ(info.height, 9);
  EXPECT_EQ(info.components[1].hRatio, 2);
  EXPECT_EQ(info.quantTables[0][0], 16);
  EXPECT_EQ(info.quantTables[1][63], 99);
  EXPECT_FALSE(r.GetFrameInfo(nullptr));
  r.ReleaseBlock();
  sec->DeleteTccb(t);
}

TEST_F(QonBHJTccbReaderTest, OffsetRectangleReadsThroughPrivateBufferAlike) {
  Picture p = Picture::Make(40, 30);
  QonZTccb* a = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  QonZTccb* b = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  FillTccb(a, p);
  FillTccb(b, p, 5, 3);
  QonBHJTccbReader ra(a), rb(b);
  EXPECT_FALSE(rb.UsesDirectAccess());
  int32_t sa[256], sb[256];
  for (int32_t y = 0; y < 32; y += 16)
    for (int32_t x = 0; x < 48; x += 16)
      for (int32_t c = 0; c < 3; ++c) {
        ASSERT_EQ(ra.ReadBlock(x, y, 16, 16, c, sa), 0);
        ASSERT_EQ(rb.ReadBlock(x, y, 16, 16, c, sb), 0);
        ASSERT_EQ(0, std::memcmp(sa, sb, sizeof sa)) << x << "," << y << " c" << c;
      }
  ra.ReleaseBlock();
  rb.ReleaseBlock();
  sec->DeleteTccb(a);
  sec->DeleteTccb(b);
}

// The encoded bytes from the first DQT on stay those of the straight
// per-value kernels for every kind of frame and scan: pictures of one
// partial tile and of several tiles with ragged edges, and a noisy one
// whose coefficients sit near the quantiser's steps; digests of the files
// as the straight kernels wrote them.
TEST_F(QonBHJTccbReaderTest, OutputBytesStayTheSame) {
  Picture noisy = Picture::Make(301, 269);
  uint32_t seed = 99;
  for (uint8_t& v : noisy.rgb) {
    seed = seed * 1664525u + 1013904223u;
    v = uint8_t(std::clamp(int32_t(v) + int32_t(seed >> 27) - 16, 0, 255));
  }
  const Picture pictures[] = {Picture::Make(77, 45), Picture::Make(530, 283), noisy};
  QonZTccb* tiles[3];
  for (int32_t i = 0; i < 3; ++i) {
    tiles[i] = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    FillTccb(tiles[i], pictures[i]);
  }
  struct Case {
    int32_t mode, script, restartRows, quality;
    bool standard, lanes, average;
    const char* digest;
  };
  const Case cases[] = {
      {0, 1, 0, 90, true, true, true,
       "1ad8121e40f67261ea33395263637bbac6b2d1373f7c25d75e6f09ea1305684e"},
      {0, 1, 0, 90, false, true, true,
       "59e9cda7eb67c97410673b68e00e557fc15a63fabc48fac9c00e849577aac993"},
      {1, 1, 1, 75, true, false, true,
       "23d64effedbf79b0a8df0813672e06cce1b4f193adb83447190049a59b60fb6d"},
      {2, 1, 3, 100, false, true, false,
       "097671a920c534b05de2bfeeec6f799227a69b6b201c0a3988ca486c44f03c26"},
      {4, 2, 0, 50, true, true, true,
       "4b19404a993f04ab2c7b1894aaec5bfd24db4c96c1eee8e528b319226d5e75cb"},
      {8, 1, 0, 90, true, false, false,
       "751e2bbd72182c82cd51bafb302aeef3b2d8a6f2459fb7308c3ab257e7958f59"},
      {16, 4, 1, 90, false, true, true,
       "2895ce942b3371364514b1a78f93f4674a219032ce9e7020fddce781376cab2a"},
      {32, 4, 0, 30, true, false, true,
       "5d5b9709193e27962d645c5322ddf45296104d2efe0895ac874a97b390ac8a01"},
      {16, 2, 3, 95, false, false, false,
       "76280edad260854dbe99489d640a0ff3a59d6b46d3ce40cac9a03c4ad60fc694"},
      {0, 4, 0, 85, false, false, true,
       "297608425079c8a87aa0754b314437642897a68a189ee943891a2ae616b24113"},
      {-1, 1, 0, 10, false, true, true,
       "4a6bf25125463dbf862c80686619e2becc5340c5cc75b8b61fd857c5fd1f7c24"},
      {2, 2, 1, 97, true, true, true,
       "d59f1fb5489a980d6f3ae9bd4936365eae96c5d8bc901fc1b52c4c3166257c83"},
  };
  const bool avx2 = plat::CpuHasAvx2();
  // The SSE2 forms, the AVX2 ones, and those with the sequential coder's
  // AVX-512 form.
  for (int32_t form : {0, 1, 2}) {
    const bool wide = form > 0;
    if (wide && !avx2) continue;
    if (SetJpegEncodeAvx512(form == 2) != (form == 2)) continue;
    for (const Case& c : cases) {
      SetJpegEncodeAvx2(wide);
      SetJpegLaneConversion(c.lanes);
      Sha256 digest;
      for (QonZTccb* t : tiles) {
        QonBHJTccbReader reader(t);
        MemoryEncoder enc(&reader);
        JpegEncodeParams p;
        p.quality = c.quality;
        ASSERT_TRUE(enc.Prepare(&p, c.script, true, c.restartRows, c.mode, nullptr, nullptr, c.average, c.standard));
        reader.ReleaseBlock();
        size_t dqt = 2;
        while (dqt + 3 < enc.out.size() && !(enc.out[dqt] == 0xFF && enc.out[dqt + 1] == 0xDB))
          dqt += 2 + (size_t(enc.out[dqt + 2]) << 8 | enc.out[dqt + 3]);
        ASSERT_LT(dqt, enc.out.size());
        digest.Add(enc.out.data() + dqt, enc.out.size() - dqt);
      }
      EXPECT_EQ(digest.Hex(), c.digest) << "mode " << c.mode << " script " << c.script << " restart " << c.restartRows
                                        << " quality " << c.quality << (c.standard ? " standard" : " optimal")
                                        << (c.lanes ? " lanes" : " portable") << (c.average ? " average" : " decimate")
                                        << (form == 2 ? " avx512" : wide ? " avx2" : " sse2");
    }
  }
  SetJpegLaneConversion(true);
  SetJpegEncodeAvx2(true);
  SetJpegEncodeAvx512(true);
  for (QonZTccb* t : tiles) sec->DeleteTccb(t);
}

// A source that only forwards ReadBlock and the frame: the encoder then
// cuts every block through its own read.
class BlockOnlySource : public QonBHJImageReader {
public:
  explicit BlockOnlySource(QonBHJImageReader* s) : inner(s) {}
  int16_t ReadBlock(int32_t x, int32_t y, int32_t w, int32_t h, int32_t c, int32_t* out) override {
    return inner->ReadBlock(x, y, w, h, c, out);
  }
  bool GetFrameInfo(QonBHJImageInfo* info) override { return inner->GetFrameInfo(info); }
  QonBHJImageReader* inner;
};

// The tiled-image source converts whole MCU areas at once; the files are
// the ones block-by-block reads give, for every sampling, partial MCUs at
// the right and bottom edges, both subsampling methods and quantiser forms.
TEST_F(QonBHJTccbReaderTest, WholeMcuReadsEncodeAsBlockReads) {
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  FillTccb(t, Picture::Make(45, 29));
  struct Case {
    int32_t mode, script;
    bool average, lanes;
  };
  const Case cases[] = {{0, 1, true, true},  {1, 1, true, false}, {2, 1, false, true},
                        {8, 1, false, false}, {0, 2, true, true}, {-1, 4, true, true}};
  for (const Case& c : cases) {
    SetJpegLaneConversion(c.lanes);
    Bytes files[2];
    for (int32_t k = 0; k < 2; ++k) {
      QonBHJTccbReader reader(t);
      BlockOnlySource blocks(&reader);
      MemoryEncoder enc(k == 0 ? static_cast<QonBHJImageReader*>(&reader) : &blocks);
      JpegEncodeParams p;
      p.quality = 85;
      ASSERT_TRUE(enc.Prepare(&p, c.script, true, 1, c.mode, nullptr, nullptr, c.average, true)) << c.mode;
      reader.ReleaseBlock();
      files[k] = enc.out;
    }
    EXPECT_FALSE(files[0].empty());
    EXPECT_EQ(files[0], files[1]) << "mode " << c.mode << " script " << c.script;
  }
  SetJpegLaneConversion(true);
  sec->DeleteTccb(t);
}

TEST(QonBHJTccbReader, NullImageThrows) {
  EXPECT_EQ(ErrorOf([] { QonBHJTccbReader r(nullptr); }), Err(QON_JPEG_ERR_NULL_IMAGE));
}

TEST(QonBHJProductTables, Entries) {
  BuildProductTables();
  EXPECT_EQ(GetProductTable(kProductYR)[255], 19518);
  EXPECT_EQ(GetProductTable(kProductHalf)[255], 32640);
  EXPECT_EQ(GetProductTable(kProductCrG)[255], -27332);
  EXPECT_EQ(GetProductTable(kProductYG)[0], 0);
}

// A source of fixed samples for the coefficient computation.
class PatternSource : public QonBHJImageReader {
public:
  int16_t ReadBlock(int32_t, int32_t, int32_t w, int32_t h, int32_t, int32_t* out) override {
    for (int32_t i = 0; i < w * h; ++i) out[i] = pattern(i % w, i / w);
    return 0;
  }
  bool GetFrameInfo(QonBHJImageInfo*) override { return false; }
  std::function<int32_t(int32_t, int32_t)> pattern;
};

TEST(QonBHJFDCT, FlatBlocksAndQuantiserForms) {
  uint16_t ones[4][64];
  for (auto& t : ones) std::fill(std::begin(t), std::end(t), uint16_t(1));
  QonBHJImageInfo frame;
  QonBHJTccbReader::FillStandardFrame(&frame, 8, 8, 72, 72);
  frame.components[1].hRatio = frame.components[1].vRatio = 1;
  PatternSource src;
  QonBHJCoefReader coef(frame, ones, &src, QON_JPEG_SUBSAMPLE_AVERAGE);
  int16_t out[64];
  src.pattern = [](int32_t, int32_t) { return 32512; };
  coef.GetBlock(out, 0, 0, 0);
  EXPECT_EQ(out[0], 1016);
  for (int32_t i = 1; i < 64; ++i) EXPECT_EQ(out[i], 0);
  src.pattern = [](int32_t, int32_t) { return 0; };
  coef.GetBlock(out, 0, 0, 0);
  for (int32_t v : out) EXPECT_EQ(v, 0);

  // -129 / 128: toward zero in the portable form, toward minus infinity in
  // the lane form; the divisor 32768 keeps t.
  // With divisor 16384 the result is t / 2 toward zero: 0 from t = -1, -1
  // from t = -2; positive values agree.
  EXPECT_EQ(QonBHJFDCT::QuantisePortable(-129, 16384), 0);
  EXPECT_EQ(QonBHJFDCT::QuantiseLanes(-129, 16384), -1);
  EXPECT_EQ(QonBHJFDCT::QuantisePortable(-256, 16384), QonBHJFDCT::QuantiseLanes(-256, 16384));
  EXPECT_EQ(QonBHJFDCT::QuantisePortable(129, 16384), QonBHJFDCT::QuantiseLanes(129, 16384));
  QonBHJFDCT f;
  f.SetQuantTable(ones[0]);
  EXPECT_EQ(f.divisors[0], 2048);
}

// The block quantiser equals the one-value forms in both forms.
TEST(QonBHJFDCT, BlockQuantiserMatchesOneValueForms) {
  uint16_t q[64];
  for (int32_t i = 0; i < 64; ++i) q[i] = uint16_t(1 + (i * 37) % 255);
  q[0] = 1;
  uint32_t seed = 12345;
  for (bool lanes : {true, false}) {
    SetJpegLaneConversion(lanes);
    QonBHJFDCT f;
    f.SetQuantTable(q);
    for (int32_t round = 0; round < 2000; ++round) {
      int32_t x[64];
      for (int32_t& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = int32_t(seed >> 9) - (1 << 22);  // about +-4 million, past the 16-bit t
      }
      int16_t out[64];
      f.Quantise(x, out);
      for (int32_t i = 0; i < 64; ++i)
        ASSERT_EQ(out[i], lanes ? QonBHJFDCT::QuantiseLanes(x[i], f.divisors[i])
                                : QonBHJFDCT::QuantisePortable(x[i], f.divisors[i]))
            << x[i] << " / " << f.divisors[i];
    }
  }
  SetJpegLaneConversion(true);
}

// The one-pass transform and quantiser equals Forward followed by the
// one-value quantiser forms, in its SSE2 and AVX2 forms, for samples of
// the source's range and for samples far past it (large blocks of one sign
// saturate t to 16 bits).
TEST(QonBHJFDCT, ForwardQuantiseMatchesTheSteps) {
  uint16_t q[64];
  for (int32_t i = 0; i < 64; ++i) q[i] = uint16_t(1 + (i * 53) % 200);
  q[0] = 1;
  const struct {
    int32_t low, high;
  } ranges[] = {{-32768, 32512}, {-200, 200}, {-100000, 100000}, {60000, 100000}, {-100000, -60000}};
  uint32_t seed = 777;
  const bool avx2 = plat::CpuHasAvx2();
  for (bool wide : {false, true}) {
    if (wide && !avx2) continue;
    ASSERT_EQ(SetJpegEncodeAvx2(wide), wide);
    for (bool lanes : {true, false}) {
      SetJpegLaneConversion(lanes);
      QonBHJFDCT f;
      f.SetQuantTable(q);
      for (const auto& r : ranges)
        for (int32_t round = 0; round < 500; ++round) {
          int32_t samples[64], dct[64];
          for (int32_t& v : samples) {
            seed = seed * 1664525u + 1013904223u;
            v = r.low + int32_t((uint64_t(seed) * uint32_t(r.high - r.low + 1)) >> 32);
          }
          std::memcpy(dct, samples, sizeof dct);
          QonBHJFDCT::Forward(dct);
          int16_t out[64];
          f.ForwardQuantise(samples, out);
          for (int32_t i = 0; i < 64; ++i)
            ASSERT_EQ(out[i], lanes ? QonBHJFDCT::QuantiseLanes(dct[i], f.divisors[i])
                                    : QonBHJFDCT::QuantisePortable(dct[i], f.divisors[i]))
                << (wide ? "avx2 " : "sse2 ") << (lanes ? "lanes " : "portable ") << dct[i] << " / " << f.divisors[i];
        }
    }
  }
  SetJpegLaneConversion(true);
  SetJpegEncodeAvx2(true);
}

// The two-block passes give each block what the one-block passes give it,
// for samples of the source's range and far past it (t saturated): two
// blocks side by side by one quantiser, and the averages of two 16 x 16
// areas by two quantisers.
TEST(QonBHJFDCT, PairPassMatchesTheOneBlockPass) {
  uint16_t q[64], q2[64];
  for (int32_t i = 0; i < 64; ++i) {
    q[i] = uint16_t(1 + (i * 71) % 255);
    q2[i] = uint16_t(1 + (i * 13 + 5) % 97);
  }
  QonBHJFDCT f, g;
  f.SetQuantTable(q);
  g.SetQuantTable(q2);
  const struct {
    int32_t low, high;
  } ranges[] = {{-32768, 32512}, {-300, 300}, {-100000, 100000}, {60000, 100000}, {-100000, -60000}};
  uint32_t seed = 31337;
  int16_t left[64], right[64];
  int32_t probe[128] = {};
  if (!f.ForwardQuantisePair(probe, 16, left, right)) GTEST_SKIP() << "no two-block pass on this processor";
  for (const auto& r : ranges)
    for (int32_t round = 0; round < 500; ++round) {
      int32_t samples[128];
      for (int32_t& v : samples) {
        seed = seed * 1664525u + 1013904223u;
        v = r.low + int32_t((uint64_t(seed) * uint32_t(r.high - r.low + 1)) >> 32);
      }
      int16_t oneLeft[64], oneRight[64];
      f.ForwardQuantiseRows(samples, 16, oneLeft);
      f.ForwardQuantiseRows(samples + 8, 16, oneRight);
      ASSERT_TRUE(f.ForwardQuantisePair(samples, 16, left, right));
      ASSERT_EQ(0, std::memcmp(left, oneLeft, sizeof left)) << r.low << ".." << r.high << " round " << round;
      ASSERT_EQ(0, std::memcmp(right, oneRight, sizeof right)) << r.low << ".." << r.high << " round " << round;
      int32_t areas[2][256];
      for (auto& area : areas)
        for (int32_t& v : area) {
          seed = seed * 1664525u + 1013904223u;
          v = r.low + int32_t((uint64_t(seed) * uint32_t(r.high - r.low + 1)) >> 32);
        }
      f.ForwardQuantiseAveraged(areas[0], 16, oneLeft);
      g.ForwardQuantiseAveraged(areas[1], 16, oneRight);
      ASSERT_TRUE(QonBHJFDCT::ForwardQuantiseAveragedPair(f, g, areas[0], areas[1], 16, left, right));
      ASSERT_EQ(0, std::memcmp(left, oneLeft, sizeof left)) << r.low << ".." << r.high << " averaged " << round;
      ASSERT_EQ(0, std::memcmp(right, oneRight, sizeof right)) << r.low << ".." << r.high << " averaged " << round;
    }
}

TEST(QonBHJFDCT, ChromaAverageAndDecimation) {
  // Groups (10, 20, 30, 40) in 2 x 2, pairs (-3, 0) across and (-3, 0) down.
  int32_t group[256], across[128], down[128];
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) group[y * 16 + x] = 10 + 10 * (x & 1) + 20 * (y & 1);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) across[y * 16 + x] = (x & 1) ? 0 : -3;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 8; ++x) down[y * 8 + x] = (y & 1) ? 0 : -3;
  const struct {
    const int32_t* samples;
    int32_t h, v, method, expect;
  } cases[] = {
      {group, 2, 2, QON_JPEG_SUBSAMPLE_AVERAGE, 25},  {group, 2, 2, QON_JPEG_SUBSAMPLE_DECIMATE, 10},
      {across, 2, 1, QON_JPEG_SUBSAMPLE_AVERAGE, -1}, {across, 2, 1, QON_JPEG_SUBSAMPLE_DECIMATE, -3},
      {down, 1, 2, QON_JPEG_SUBSAMPLE_AVERAGE, -1},   {down, 1, 2, QON_JPEG_SUBSAMPLE_DECIMATE, -3},
  };
  for (const auto& c : cases) {
    int32_t block[64];
    QonBHJCoefReader::Subsample(c.samples, c.h, c.v, c.method, block);
    for (int32_t v : block) ASSERT_EQ(v, c.expect) << c.h << "x" << c.v << " method " << c.method;
  }
}

TEST(QonBHJHuffmanEncoder, OptimalSpecTieBreakAndEmptyTable) {
  uint32_t counts[257] = {};
  counts[3] = 5;
  counts[7] = 5;
  counts[9] = 1;
  QonBHJHuffmanSpec s;
  ASSERT_TRUE(MakeOptimalSpec(counts, &s));
  // 9 and the reserved symbol merge first; then 3 and 7 tie and 7 (larger) is
  // taken as c1 against the merged pair.
  int32_t total = 0;
  for (uint32_t c : s.counts) total += int32_t(c);
  EXPECT_EQ(total, 3);
  EXPECT_EQ(s.counts[0], 1u);  // one code of length 1
  EXPECT_EQ(s.values[0], 3);
  EXPECT_EQ(s.values[1], 7);
  EXPECT_EQ(s.values[2], 9);

  uint32_t none[257] = {};
  ASSERT_TRUE(MakeOptimalSpec(none, &s));
  for (uint32_t c : s.counts) EXPECT_EQ(c, 0u);
}

// Bits written for a block, as a string of 0 and 1 (stuffing removed).
class BitSink : public QonBHJWriteBuffer {
public:
  void PutByte(uint8_t b) override { bytes.push_back(b); }
  Bytes bytes;
};

TEST(QonBHJHuffmanEncoder, StuffingAndPadding) {
  BitSink sink;
  QonBHJWriteSimpleBuffer buf(&sink);
  QonBHJBitWriter w(&buf);
  w.PutBits(0xFF, 8);
  w.PutBits(0x7, 3);
  w.PutBits(0x1F, 5);  // 0xFF again
  w.PutBits(0x3F, 6);
  w.PadBits();  // 111111 + 11 = 0xFF, stuffed too
  buf.Flush();
  EXPECT_EQ(sink.bytes, (Bytes{0xFF, 0, 0xFF, 0, 0xFF, 0}));
}

TEST(QonBHJHuffmanEncoder, EndOfBandRunOf32767) {
  BitSink sink;
  QonBHJWriteSimpleBuffer buf(&sink);
  QonBHJBitWriter w(&buf);
  QonBHJCodeTable table;
  uint32_t counts[257] = {};
  counts[0xE0] = 1;  // run symbol with n = 14
  counts[0x01] = 1;
  QonBHJHuffmanSpec ac, dc;
  ASSERT_TRUE(MakeOptimalSpec(counts, &ac));
  ASSERT_TRUE(BuildCodeTable(dc, ac, &table));
  QonBHJHuffmanCollector col;
  QonBHJEncodeScan scan{1, 63, 0, 0, 0};
  col.Setup(scan);
  QonBHJCodingState st;
  int16_t block[64] = {};
  for (int32_t i = 0; i < 32767; ++i) col.Count(block, &st);
  EXPECT_EQ(col.acCounts[0xE0], 1u);
  EXPECT_EQ(st.eobRun, 0);
  QonBHJHuffmanEncoder enc;
  enc.Setup(&w, scan, &table);
  for (int32_t i = 0; i < 32767; ++i) enc.Encode(block);
  enc.FlushRun();
  w.PadBits();
  buf.Flush();
  // One symbol (1 bit) and 14 bits of 32767: 15 one-bits, padded.
  EXPECT_EQ(sink.bytes.size(), 3u);
}

// The sequential coder's forms write the same bits for blocks of every
// shape: empty, full, the last coefficient alone, runs of 16 and more
// zeros, the largest magnitudes of each sign; and a symbol without a code
// stops each at the same point with the same bytes written before it.
TEST(QonBHJHuffmanEncoder, SequentialFormsWriteTheSameBits) {
  std::vector<std::array<int16_t, 64>> blocks;
  uint32_t seed = 4242;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int32_t b = 0; b < 600; ++b) {
    std::array<int16_t, 64> block{};
    const int32_t shape = b % 6;
    for (int32_t i = 0; i < 64; ++i) {
      const uint32_t r = next();
      const int32_t magnitude = shape == 5 ? 1023 : int32_t(r >> 22) >> (r & 7);
      const bool keep = shape == 1 || (shape == 2 && i == 63) || (shape == 3 && (r >> 8) % 23 == 0) ||
                        shape == 4 || (shape == 5 && (r >> 8) % 3 == 0);
      if (keep && (i > 0 || shape != 4)) block[size_t(i)] = int16_t((r >> 16 & 1) ? -magnitude : magnitude);
    }
    if (shape == 5) block[0] = int16_t((b & 8) ? -1023 : 1023);
    blocks.push_back(block);
  }
  const auto encode = [&blocks](int32_t form, bool noRunCode) {
    SetJpegEncodeAvx2(form > 0);
    SetJpegEncodeAvx512(form == 2);
    BitSink sink;
    QonBHJWriteSimpleBuffer buf(&sink);
    QonBHJBitWriter w(&buf);
    QonBHJCodeTable table;
    EXPECT_TRUE(BuildCodeTable(JpegStandardHuffmanSpec(false, 0), JpegStandardHuffmanSpec(true, 0), &table));
    if (noRunCode) table.acLength[0xF0] = 0;
    QonBHJHuffmanEncoder enc;
    enc.Setup(&w, QonBHJEncodeScan(), &table);
    int32_t coded = 0;
    try {
      for (const auto& block : blocks) {
        enc.Encode(block.data());
        ++coded;
      }
      w.PadBits();
    } catch (const QonBHError&) {
    }
    buf.Flush();
    return std::make_pair(coded, sink.bytes);
  };
  for (bool noRunCode : {false, true}) {
    const auto straight = encode(0, noRunCode);
    if (noRunCode)
      EXPECT_LT(straight.first, 20);
    else
      EXPECT_EQ(straight.first, 600);
    EXPECT_GT(straight.second.size(), noRunCode ? 0u : 20000u);
    for (int32_t form : {1, 2}) {
      if (!plat::CpuHasAvx2() || (form == 2 && !SetJpegEncodeAvx512(true))) continue;
      EXPECT_EQ(encode(form, noRunCode), straight) << "form " << form << (noRunCode ? " without a run code" : "");
    }
  }
  SetJpegEncodeAvx2(true);
  SetJpegEncodeAvx512(true);
}

// ---- parameters, orders and refusals ---------------------------------------------

// Forwards to a source. grey cuts the frame to its first component; from
// block row y = badFromY on, the source fails with status fail or (fail 0)
// delivers flat samples far outside the 8-bit range, whose DC differences
// have no code in the standard tables (with the portable quantiser, which
// does not saturate); mcuReads forwards the whole-MCU reads.
class ShapedSource : public QonBHJImageReader {
public:
  explicit ShapedSource(QonBHJImageReader* s) : inner(s) {}
  int16_t ReadBlock(int32_t x, int32_t y, int32_t w, int32_t h, int32_t c, int32_t* out) override {
    if (y >= badFromY && fail != 0) return fail;
    const int16_t st = inner->ReadBlock(x, y, w, h, c, out);
    if (y >= badFromY) std::fill(out, out + w * h, 1 << 20);
    return st;
  }
  bool ReadComponents(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* const* out, int16_t* status) override {
    if (!mcuReads || y + h > badFromY) return false;
    return inner->ReadComponents(x, y, w, h, out, status);
  }
  bool GetFrameInfo(QonBHJImageInfo* info) override {
    if (!inner->GetFrameInfo(info)) return false;
    if (grey) {
      info->componentCount = 1;
      info->components[0].hRatio = info->components[0].vRatio = 1;
    }
    return true;
  }
  QonBHJImageReader* inner;
  bool grey = false, mcuReads = true;
  int32_t badFromY = 1 << 30;
  int16_t fail = 0;
};

// What a caller of the encoder sees.
struct EncodeOutcome {
  bool ok = false, bands = false;
  uint16_t error = 0;
  Bytes out;
  int32_t writes = 0;
  std::vector<int32_t> steps;
  bool operator==(const EncodeOutcome& o) const {
    return ok == o.ok && error == o.error && out == o.out && writes == o.writes && steps == o.steps;
  }
};

struct BandCase {
  int32_t mode, restartRows;
  bool grey;
};

EncodeOutcome EncodeShaped(ShapedSource* src, const BandCase& c, bool bands, int32_t stopAt = -1,
                           bool later = false) {
  SetJpegEncodeBands(bands);
  MemoryEncoder enc(src);
  enc.stopAt = stopAt;
  JpegEncodeParams p;
  p.quality = 90;
  EncodeOutcome r;
  r.ok = enc.Prepare(&p, 1, !later, c.restartRows, c.mode, nullptr, nullptr, true, true);
  if (later && r.ok) r.ok = enc.WriteStream();
  r.bands = enc.CodedInBands();
  r.error = enc.GetErrorCode();
  r.out = enc.out;
  BlankDateTimes(&r.out);
  r.writes = enc.writes;
  r.steps = enc.steps;
  SetJpegEncodeBands(true);
  return r;
}

// A sequential encode with the standard tables codes each MCU row as soon
// as it is computed; the caller sees what the whole-image order gives: the
// bytes, the writes, the progress steps, and what a cancel, a failing
// source or a coefficient without a code leave behind.
class QonBHJPEGEncoderBandsTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start();
  }
};

TEST_F(QonBHJPEGEncoderBandsTest, BandsWriteWhatTheWholeImageOrderWrites) {
  // Heights not a multiple of the MCU row, widths of partial MCUs, a
  // picture of several tiles, and one of a single row.
  const Picture pictures[] = {Picture::Make(77, 45), Picture::Make(530, 283), Picture::Make(9, 1),
                              Picture::Make(16, 16)};
  const BandCase cases[] = {{0, 0, false},  {0, 1, false}, {0, 3, false}, {1, 1, false},
                            {2, 3, false},  {2, 0, false}, {8, 0, false}, {16, 1, false},
                            {-1, 3, true},  {-1, 0, true}, {0, 1, true}};
  for (const Picture& pic : pictures) {
    QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    FillTccb(t, pic);
    for (const BandCase& c : cases)
      for (bool mcuReads : {true, false}) {
        QonBHJTccbReader reader(t);
        ShapedSource src(&reader);
        src.grey = c.grey;
        src.mcuReads = mcuReads;
        const EncodeOutcome whole = EncodeShaped(&src, c, false);
        const EncodeOutcome bands = EncodeShaped(&src, c, true);
        reader.ReleaseBlock();
        const std::string what = std::to_string(pic.width) + "x" + std::to_string(pic.height) + " mode " +
                                 std::to_string(c.mode) + " restart " + std::to_string(c.restartRows) +
                                 (c.grey ? " grey" : "") + (mcuReads ? " mcu reads" : " block reads");
        ASSERT_TRUE(whole.ok) << what;
        EXPECT_FALSE(whole.bands) << what;
        EXPECT_TRUE(bands.bands) << what;
        EXPECT_TRUE(bands == whole) << what;
      }
    sec->DeleteTccb(t);
  }
  // Optimal tables and progressive scripts keep the whole-image order.
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  FillTccb(t, pictures[0]);
  for (int32_t script : {1, 2, 4}) {
    QonBHJTccbReader reader(t);
    MemoryEncoder enc(&reader);
    JpegEncodeParams p;
    ASSERT_TRUE(enc.Prepare(&p, script, true, 0, 0, nullptr, nullptr, true, script != 1));
    EXPECT_FALSE(enc.CodedInBands()) << script;
    reader.ReleaseBlock();
  }
  sec->DeleteTccb(t);
}

TEST_F(QonBHJPEGEncoderBandsTest, CancelAndFailuresLeaveWhatTheWholeImageOrderLeaves) {
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  FillTccb(t, Picture::Make(530, 45));
  QonBHJTccbReader reader(t);
  // Every step at which the hook can stop: during the computation (nothing
  // written) and during the scan (the scan cut after an MCU, then EOI);
  // also with the stream written by a later WriteStream.
  for (const BandCase& c : {BandCase{0, 1, false}, BandCase{2, 0, false}, BandCase{-1, 1, true}})
    for (bool later : {false, true}) {
      ShapedSource src(&reader);
      src.grey = c.grey;
      int32_t cutScans = 0, nothing = 0;
      for (int32_t stopAt = 1; stopAt <= 21; ++stopAt) {
        const EncodeOutcome whole = EncodeShaped(&src, c, false, stopAt, later);
        const EncodeOutcome bands = EncodeShaped(&src, c, true, stopAt, later);
        EXPECT_TRUE(bands == whole) << "mode " << c.mode << " stop at " << stopAt << (later ? " later" : "");
        if (whole.ok) continue;
        ++(whole.out.empty() ? nothing : cutScans);
      }
      EXPECT_GT(cutScans, 0) << c.mode;
      EXPECT_GT(nothing, 0) << c.mode;
    }
  // A source failing from the second MCU row on: no output, the source
  // error. Samples without a code from there on: the whole image is still
  // computed, then the scan stops in that row with error 0xFFFF, the
  // buffered bytes of the 1024-byte output buffer not flushed.
  SetJpegLaneConversion(false);
  for (int16_t fail : {int16_t(-10605), int16_t(0)})
    for (const BandCase& c : {BandCase{0, 0, false}, BandCase{2, 1, false}, BandCase{-1, 0, true}})
      for (bool mcuReads : {true, false}) {
        ShapedSource src(&reader);
        src.grey = c.grey;
        src.mcuReads = mcuReads;
        src.fail = fail;
        src.badFromY = 16;
        const EncodeOutcome whole = EncodeShaped(&src, c, false);
        const EncodeOutcome bands = EncodeShaped(&src, c, true);
        EXPECT_FALSE(whole.ok);
        EXPECT_EQ(whole.error, fail ? QON_JPEG_ENC_SOURCE : 0xFFFF);
        EXPECT_EQ(whole.out.empty(), fail != 0);
        EXPECT_TRUE(bands == whole) << "fail " << fail << " mode " << c.mode << (mcuReads ? " mcu" : " block");
      }
  SetJpegLaneConversion(true);
  reader.ReleaseBlock();
  sec->DeleteTccb(t);
}

TEST_F(QonBHJPEGEncoderBandsTest, StreamsOfSeveralChunksAfterEarlierEncodes) {
  // Scan data of several megabytes (noise at 4:4:4) spans several chunks of
  // the band stream, the later ones kept in the scratch file; the chunks of
  // each finished encode serve the next ones, whose bytes must not depend on
  // what the chunks held before.
  Picture noise{2048, 1536, std::vector<uint8_t>(size_t(2048) * 1536 * 3)};
  uint32_t seed = 12345;
  for (uint8_t& v : noise.rgb) {
    seed = seed * 1103515245u + 12345u;
    v = uint8_t(seed >> 23);
  }
  const Picture smooth = Picture::Make(1024, 768);
  QonZTccb* tn = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  QonZTccb* ts = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  FillTccb(tn, noise);
  FillTccb(ts, smooth);
  const BandCase c{2, 0, false};
  QonBHJTccbReader rn(tn), rs(ts);
  ShapedSource sn(&rn), ss(&rs);
  const EncodeOutcome first = EncodeShaped(&sn, c, true);
  ASSERT_TRUE(first.ok);
  EXPECT_TRUE(first.bands);
  ASSERT_GT(first.out.size(), size_t(5) << 20);
  const EncodeOutcome smoothBands = EncodeShaped(&ss, c, true);
  const EncodeOutcome smoothWhole = EncodeShaped(&ss, c, false);
  EXPECT_TRUE(smoothBands == smoothWhole);
  EXPECT_TRUE(EncodeShaped(&sn, c, true) == first);
  EXPECT_TRUE(EncodeShaped(&sn, c, false) == first);
  rn.ReleaseBlock();
  rs.ReleaseBlock();
  sec->DeleteTccb(tn);
  sec->DeleteTccb(ts);
}

struct EncodeRun {
  bool ok;
  uint16_t error;
  Bytes out;
};

EncodeRun EncodeFake(int32_t w, int32_t h, int32_t mode, int32_t script = 1, int32_t restartRows = 0,
               const JpegEncodeParams* params = nullptr, const JpegAppSegments* seg = nullptr,
               const QonBHJThumbnail* thumb = nullptr, int16_t fail = 0, int32_t stopAt = -1) {
  FakeSource src(w, h);
  src.fail = fail;
  MemoryEncoder enc(&src);
  enc.stopAt = stopAt;
  JpegEncodeParams p;
  p.quality = 75;
  bool ok = enc.Prepare(params ? params : &p, script, true, restartRows, mode, seg, thumb, true, true);
  return {ok, enc.GetErrorCode(), enc.out};
}

TEST(QonBHJPEGEncoder, RefusalsWriteNothing) {
  std::vector<uint8_t> big(64001, 0);
  QonBHJThumbnail thumb{big.data(), 64001};
  JpegEncodeParams bad;
  bad.kind = 3;
  JpegEncodeParams tables;
  tables.kind = QON_JPEG_PARAMS_TABLES;
  tables.componentCount = 1;  // the frame has 3
  tables.colourKind = 1;
  tables.tableCount = 2;
  tables.precision = 8;
  JpegAppSegments longApp;
  std::vector<uint8_t> payload(65534, 'x');
  longApp.SetEntry(3, payload.data(), int32_t(payload.size()));
  const struct {
    const char* what;
    EncodeRun run;
    uint16_t error;
  } cases[] = {
      {"thumbnail 64001", EncodeFake(16, 16, 0, 1, 0, nullptr, nullptr, &thumb), QON_JPEG_ENC_THUMBNAIL},
      {"mode 3", EncodeFake(16, 16, 3), QON_JPEG_ENC_MODE},
      {"mode 64", EncodeFake(16, 16, 64), QON_JPEG_ENC_MODE},
      {"width 65536", EncodeFake(65536, 16, 0), QON_JPEG_ENC_FRAME_SIZE},
      {"height 70000", EncodeFake(16, 70000, 2), QON_JPEG_ENC_FRAME_SIZE},
      {"height 0", EncodeFake(16, 0, 2), QON_JPEG_ENC_FRAME_SIZE},
      // 4:4:4 at width 65535: 8192 MCUs per row x 8 rows overflows the DRI word.
      {"restart interval", EncodeFake(65535, 16, 2, 1, 8), QON_JPEG_ENC_FRAME_SIZE},
      {"negative restart rows", EncodeFake(16, 16, 2, 1, -1), QON_JPEG_ENC_FRAME_SIZE},
      {"kind 3", EncodeFake(16, 16, 2, 1, 0, &bad), QON_JPEG_ENC_PARAMS},
      {"kind 2 component count", EncodeFake(16, 16, 2, 1, 0, &tables), QON_JPEG_ENC_PARAMS},
      {"script 3", EncodeFake(16, 16, 2, 3), QON_JPEG_ENC_PARAMS},
      {"APP3 of 65534 bytes", EncodeFake(16, 16, 2, 1, 0, nullptr, &longApp), QON_JPEG_ENC_SEGMENT},
      {"source fails", EncodeFake(16, 16, 2, 1, 0, nullptr, nullptr, nullptr, -10605), QON_JPEG_ENC_SOURCE},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.run.ok) << c.what;
    EXPECT_EQ(c.run.error, c.error) << c.what;
    EXPECT_TRUE(c.run.out.empty()) << c.what;
  }
  std::vector<uint8_t> fits(64000, 0);
  QonBHJThumbnail ok{fits.data(), 64000};
  EXPECT_TRUE(EncodeFake(16, 16, 0, 1, 0, nullptr, nullptr, &ok).ok);
  // Width 65535 itself is fine, and so is its largest restart interval.
  EXPECT_TRUE(EncodeFake(65535, 8, 2, 1, 1).ok);
}

TEST(QonBHJPEGEncoder, ProgressStopsBeforeAnythingIsWritten) {
  EncodeRun r = EncodeFake(64, 64, 2, 1, 0, nullptr, nullptr, nullptr, 0, 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, 0);
  EXPECT_TRUE(r.out.empty());
}

TEST(QonBHJPEGEncoder, QualityTables) {
  FakeSource src(16, 16);
  struct {
    int32_t quality;
    uint16_t lumDc, lum1, chrom63;
  } cases[] = {{100, 1, 1, 1}, {75, 8, 6, 50}, {10, 64, 55, 255}, {0, 64, 255, 255}, {101, 1, 1, 1}};
  for (const auto& c : cases) {
    MemoryEncoder enc(&src);
    JpegEncodeParams p;
    p.quality = c.quality;
    ASSERT_TRUE(enc.Prepare(&p, 1, false, 0, 0, nullptr, nullptr, true, true));
    EXPECT_EQ(enc.QuantTables()[0][0], c.lumDc) << c.quality;
    EXPECT_EQ(enc.QuantTables()[0][1], c.lum1) << c.quality;
    EXPECT_EQ(enc.QuantTables()[1][63], c.chrom63) << c.quality;
  }
}

TEST(QonBHJPEGEncoder, WideTablesInTheCombinedSegmentMakeSof1) {
  JpegEncodeParams p;
  p.kind = QON_JPEG_PARAMS_TABLES;
  p.componentCount = 3;
  p.colourKind = 1;
  p.tableCount = 2;
  p.precision = 12;
  p.tableSelectors[0] = 0;
  p.tableSelectors[1] = p.tableSelectors[2] = 1;
  for (int32_t i = 0; i < 64; ++i) {
    p.tables[0][i] = 300;
    p.tables[1][i] = 2;
  }
  p.tables[1][5] = -7;  // negative: the maximum, 32767 at precision 12
  for (int32_t mode : {8, 0}) {
    EncodeRun r = EncodeFake(16, 16, mode, 1, 0, &p);
    ASSERT_TRUE(r.ok) << r.error;
    // Bare: SOI, then the one DQT: 2 + 129 + 65.
    size_t i = mode == 8 ? 2 : r.out.size();
    if (mode == 8) {
      ASSERT_EQ(r.out[i + 1], 0xDB);
      EXPECT_EQ(r.out[i + 2] * 256 + r.out[i + 3], 2 + 129 + 129);
      EXPECT_EQ(r.out[i + 4], 0x10);  // Pq 1, table 0
      EXPECT_EQ(r.out[i + 5] * 256 + r.out[i + 6], 300);
      EXPECT_EQ(r.out[i + 4 + 129], 0x11);
    }
    bool sof1 = false;
    for (size_t k = 0; k + 1 < r.out.size(); ++k)
      if (r.out[k] == 0xFF && r.out[k + 1] == 0xC1) sof1 = true;
    EXPECT_TRUE(sof1) << mode;
  }
}

}  // namespace
