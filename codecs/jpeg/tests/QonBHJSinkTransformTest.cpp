// Inverse transform, chroma upsampling and the band sinks, case by case.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "codecs/jpeg/QonBHJCoefWriter.h"
#include "codecs/jpeg/QonBHJDIBWriter.h"
#include "codecs/jpeg/QonBHJIDCT.h"
#include "codecs/jpeg/QonBHJYCbCrWriter.h"

namespace {

// With only the DC term set, the block is flat at d x q / 2, cut towards zero: -7 x 3 = -21 gives
// -10, not -11, and -1023 gives -511. The output pitch of 10 is wider than the block, so a
// transform that ignored its stride argument would fail here.
TEST(QonBHJIDCT, DcOnlyBlocksGiveHalfTheProductTruncated) {
  struct Case {
    int16_t d;
    uint16_t q;
    int32_t sample;
  };
  for (Case c : {Case{10, 16, 80}, Case{-7, 3, -10}, Case{7, 3, 10}, Case{-1023, 1, -511}}) {
    uint16_t table[64];
    std::fill_n(table, 64, uint16_t{1});
    table[0] = c.q;
    QonBHJIDCT idct;
    idct.SetQuantTable(table);
    int16_t block[64] = {};
    block[0] = c.d;
    int32_t out[8 * 10];
    idct.Transform(block, out, 10);
    for (int r = 0; r < 8; ++r) {
      for (int k = 0; k < 8; ++k) EXPECT_EQ(out[r * 10 + k], c.sample) << c.d << " " << c.q;
    }
  }
}

TEST(QonBHJIDCT, LargeMultiplierStaysPositive) {
  uint16_t table[64];
  std::fill_n(table, 64, uint16_t{255});
  QonBHJIDCT idct;
  idct.SetQuantTable(table);
  double s1 = static_cast<double>(1.38703990f);
  // 255 x 1.38704 squared x 128 is about 62795, which fits 16 bits only when unsigned. Read as a
  // signed value it would be -2741, and the sign of the whole basis function would flip.
  EXPECT_EQ(idct.multipliers[9], static_cast<uint16_t>(255.0 * s1 * s1 * 128.0));
  EXPECT_GT(idct.multipliers[9], 32767);
  int16_t block[64] = {};
  // Index 9 is row 1, column 1. Along the top row this function changes sign from left to right,
  // so samples 0 and 7 together show both signs.
  block[9] = 1;
  int32_t out[64];
  idct.Transform(block, out, 8);
  // The (1, 1) basis function is positive at the top-left corner.
  EXPECT_GT(out[0], 0);
  EXPECT_LT(out[7], 0);
}

// The transform gives the 64-bit form's values for every block, and its
// 16-bit form those values limited to 16 bits, clearing the block: blocks
// whose lower rows, right columns or both are zero, full blocks, and
// magnitudes around the point where the 32-bit lanes give up.
TEST(QonBHJIDCT, EveryBlockShapeMatchesTheWideForm) {
  // A fixed seed makes each run use the same blocks, so a failure can be repeated. The shift drops
  // the low bits, which repeat after short periods in a generator of this kind.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  const int32_t amplitudes[] = {4, 64, 300, 530, 1024, 6000, 32767};
  const uint16_t tableScales[] = {1, 40, 255, 65535};
  int failures = 0;
  for (uint16_t scale : tableScales) {
    uint16_t table[64];
    // Adding 1 keeps each divisor in 1 to scale, so none is zero and 65535 still fits. Scale 255
    // fills the table evenly instead.
    for (int i = 0; i < 64; ++i) table[i] = static_cast<uint16_t>(scale == 255 ? 255 : 1 + next() % scale);
    QonBHJIDCT idct;
    idct.SetQuantTable(table);
    // Bit 0 of shape empties rows 4 to 7 and bit 1 empties columns 4 to 7, so 0 is a full block
    // and 3 leaves only the top left 4 x 4.
    for (int shape = 0; shape < 4; ++shape) {
      for (int32_t amplitude : amplitudes) {
        // The failure count runs across all tables and shapes: after five reports the remaining
        // rounds are skipped.
        for (int round = 0; round < 200 && failures < 5; ++round) {
          // The first rounds give every coefficient the full amplitude with
          // a sign pattern, which drives the sums to their largest.
          const int pattern = round < 8 ? round : -1;
          int16_t block[64] = {};
          for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
              if (((shape & 1) && r >= 4) || ((shape & 2) && c >= 4)) continue;
              int32_t v;
              if (pattern >= 0) {
                // Pattern bit 0 alternates signs by row, bit 1 by column and bit 2 by pairs of
                // rows; the parity of their sum decides. Pattern 3 is a chessboard and pattern 0
                // is all positive.
                const bool negative = (((pattern & 1) ? r : 0) + ((pattern & 2) ? c : 0) + ((pattern & 4) ? r / 2 : 0)) & 1;
                v = negative ? -amplitude : amplitude;
              } else {
                if (next() % 3 == 0) continue;
                // The remainder lies in 0 to 2 x amplitude, so the value lies in -amplitude to
                // amplitude: for 4, 0 to 8 becomes -4 to 4. The largest amplitude, 32767,
                // therefore still fits int16_t.
                v = static_cast<int32_t>(next() % (2 * amplitude + 1)) - amplitude;
              }
              block[8 * r + c] = static_cast<int16_t>(v);
            }
          }
          int32_t lanes[8 * 9];
          int32_t wide[8 * 9];
          int16_t narrow[8 * 9];
          idct.Transform(block, lanes, 9);
          idct.TransformWide(block, wide, 9);
          // This form must run last, since it zeroes the block that the other two read.
          idct.TransformTo16AndClear(block, narrow, 9);
          for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
              const int32_t w = wide[9 * r + c];
              const int32_t limited = w < -32768 ? -32768 : w > 32767 ? 32767 : w;
              if (lanes[9 * r + c] != w || narrow[9 * r + c] != limited) {
                ADD_FAILURE() << "scale " << scale << " shape " << shape << " amplitude " << amplitude << " at "
                              << r << "," << c << (lanes[9 * r + c] != w ? " (32-bit)" : " (16-bit)");
                ++failures;
                // Setting r ends the outer loop as the break ends the inner one, so a block
                // reports its first mismatch only.
                r = 8;
                break;
              }
            }
          }
          int16_t zero[64] = {};
          if (std::memcmp(block, zero, sizeof zero) != 0) {
            ADD_FAILURE() << "block not cleared: scale " << scale << " amplitude " << amplitude;
            ++failures;
          }
        }
      }
    }
  }
}

// Builds a writer only to reach its upsampling.
struct Upsampler {
  // The constructor passes the addresses of info, g and the sink to the writer. Members are
  // destroyed in reverse order, so the writer goes before the objects it was given.
  QonBHJImageInfo info;
  QonBHJMcuGeometry g;
  struct NullSink : QonBHJImageWriter {
    using QonBHJImageWriter::QonBHJImageWriter;
    void WriteRect(int32_t, int32_t, int32_t, int32_t, int32_t* const*) override {}
  };
  std::unique_ptr<NullSink> sink;
  std::unique_ptr<QonBHJCoefWriteLineBuffer> writer;
  Upsampler() {
    info.componentCount = 1;
    g.maxH = g.maxV = g.blocksPerMcu = 1;
    g.compH[0] = g.compV[0] = g.compBlocks[0] = 1;
    g.mcusPerRow = g.mcuRows = 1;
    sink = std::make_unique<NullSink>(&info);
    writer = std::make_unique<QonBHJCoefWriteLineBuffer>(&info, &g, sink.get());
  }
};

TEST(QonBHJCoefWriter, UpsamplingByReplicationAndTriangleFilter) {
  Upsampler u;
  int32_t src[64];
  for (int i = 0; i < 64; ++i) src[i] = (i / 8) * 40 + (i % 8) * 3;  // rows differ
  std::vector<int32_t> out(16 * 16);
  // Replication of 4:2:2 chroma into pairs.
  u.writer->smoothChroma = 0;
  u.writer->UpsampleBlock(src, out.data(), 2, 1, 16);
  for (int r = 0; r < 8; ++r) {
    for (int x = 0; x < 16; ++x) EXPECT_EQ(out[r * 16 + x], src[r * 8 + x / 2]);
  }
  // 4:2:0 with the triangle filter.
  u.writer->smoothChroma = 1;
  u.writer->UpsampleBlock(src, out.data(), 2, 2, 16);
  // Each output row leans on the nearer source neighbour: row 4 uses source rows 2 and 1, row 5
  // uses rows 2 and 3. The loop stays within rows 2 to 13, where that neighbour lies inside the
  // block.
  for (int o = 2; o < 14; ++o) {
    int j = o / 2;
    int n = (o & 1) ? j + 1 : j - 1;
    // Vertical weights are 3 to 1. For row 4 the right column gives 3 x 101 + 61 = 364, then 91,
    // and the left gives 3 x 80 + 40 = 280, then 70.
    int32_t c7 = 3 * src[8 * j + 7] + src[8 * n + 7];
    int32_t c0 = 3 * src[8 * j] + src[8 * n];
    EXPECT_EQ(out[o * 16 + 15], c7 >> 2) << o;
    EXPECT_EQ(out[o * 16], (4 * c0 + 8) >> 4) << o;
  }
  EXPECT_EQ(out[0], src[0]);
  EXPECT_EQ(out[15 * 16 + 15], src[63]);
}

TEST(QonBHJCoefWriter, SecondChromaBlockOfTallMcuLiesAtRowEight) {
  // Luminance 2x2, chroma 1x2: chroma hRatio 2, vRatio 1.
  QonBHJImageInfo info;
  info.width = info.height = 16;
  info.componentCount = 2;
  info.components[0].hRatio = info.components[0].vRatio = 1;
  info.components[1].hRatio = 2;
  info.components[1].vRatio = 1;
  QonBHJMcuGeometry g;
  g.maxH = g.maxV = 2;
  g.compH[0] = g.compV[0] = 2;
  g.compBlocks[0] = 4;
  g.compH[1] = 1;
  g.compV[1] = 2;
  g.compBlocks[1] = 2;
  g.blocksPerMcu = 6;
  g.mcusPerRow = g.mcuRows = 1;
  struct Capture : QonBHJImageWriter {
    using QonBHJImageWriter::QonBHJImageWriter;
    // The copy takes w x h samples in one run, so it relies on the plane having a pitch of w.
    void WriteRect(int32_t, int32_t, int32_t w, int32_t h, int32_t* const* planes) override {
      chroma.assign(planes[1], planes[1] + w * h);
    }
    std::vector<int32_t> chroma;
  } sink(&info);
  QonBHJCoefWriteLineBuffer writer(&info, &g, &sink);
  uint16_t table[64];
  // A quantiser of 2 cancels the halving in the transform, so a lone DC coefficient comes out as
  // the sample value itself.
  std::fill_n(table, 64, uint16_t{2});
  writer.SetQuantTable(0, table);
  writer.SetQuantTable(1, table);
  int16_t* blocks[10];
  // PrepareMcu fills in the block pointers, so coefficients can be set only between it and
  // WriteMcu. Blocks 0 to 3 are luminance, 4 and 5 chroma.
  writer.PrepareMcu(g, 0, blocks);
  blocks[4][0] = 10;  // upper chroma block: samples 10
  blocks[5][0] = -20;  // lower: -20
  writer.WriteMcu(g, 0, blocks);
  ASSERT_EQ(sink.chroma.size(), 256u);
  // The checks sit on both sides of the seam: the last sample of row 7 and the first of row 8.
  EXPECT_EQ(sink.chroma[7 * 16 + 15], 10);
  EXPECT_EQ(sink.chroma[8 * 16], -20);
  EXPECT_EQ(sink.chroma[15 * 16 + 15], -20);
}

TEST(QonBHJDIBWriter, PaddedRowsAndClippedWrites) {
  QonBHJImageInfo info;
  info.width = 17;
  info.height = 8;
  info.componentCount = 1;
  info.colourKind = QON_JPEG_COLOUR_GREY;
  info.components[0].hRatio = info.components[0].vRatio = 1;
  QonBHJDIBWriter sink(&info);
  EXPECT_EQ(sink.GetRowStride(), 100);
  // The filler byte shows which bytes TakeLine touches: none while no line is ready, and later
  // only the 17 x 3 = 51 bytes of the pixels.
  std::vector<uint8_t> row(64, 0xAB);
  EXPECT_FALSE(sink.TakeLine(row.data()));
  EXPECT_EQ(row[0], 0xAB);
  // Samples are four times the distance from 128, so 288 stands for level 200.
  std::vector<int32_t> plane(16 * 8, 4 * (200 - 128));
  int32_t* planes[4] = {plane.data(), plane.data(), plane.data(), plane.data()};
  sink.WriteMcuRect(17, 0, 16, 8, planes);  // beyond the width
  EXPECT_FALSE(sink.HasLine());
  // Of this rectangle only column 16 lies inside the picture. It is written before the left one,
  // so the order across a band is shown not to matter.
  sink.WriteMcuRect(16, 0, 16, 8, planes);
  sink.WriteMcuRect(0, 0, 16, 8, planes);
  ASSERT_TRUE(sink.TakeLine(row.data()));
  for (int i = 0; i < 51; ++i) EXPECT_EQ(row[i], 200) << i;
  EXPECT_EQ(row[51], 0xAB);
}

TEST(QonBHJYCbCrWriter, EachRowKeepsItsOwnChroma) {
  QonBHJImageInfo info;
  info.width = 16;
  info.height = 16;
  info.componentCount = 3;
  info.colourKind = QON_JPEG_COLOUR_YCBCR;
  info.components[0].hRatio = info.components[0].vRatio = 1;
  for (int c = 1; c < 3; ++c) info.components[c].hRatio = info.components[c].vRatio = 2;
  QonBHJYCbCrWriter sink(&info);
  ASSERT_EQ(sink.GetRowBytes(), 16 + 8 + 8);
  std::vector<int32_t> y(256), cb(256), cr(256);
  // Luminance and Cr vary by column and Cb by row, so a value taken from the wrong row or column
  // shows up in the checks below.
  for (int i = 0; i < 256; ++i) {
    y[i] = 4 * (i % 16);
    cb[i] = 4 * (i / 16);  // differs by row
    cr[i] = -4 * (i % 16);
  }
  int32_t* planes[4] = {y.data(), cb.data(), cr.data(), y.data()};
  sink.WriteMcuRect(0, 0, 16, 16, planes);
  std::vector<uint8_t> row(32);
  for (int r = 0; r < 16; ++r) {
    ASSERT_TRUE(sink.TakeLine(row.data()));
    EXPECT_EQ(row[3], 131);
    // Cb starts at byte 16 and Cr at byte 24. Cb must follow every single row, although its
    // vertical ratio is 2. Cr entry 2 covers columns 4 and 5 and is expected to equal column 4,
    // 128 - 4.
    EXPECT_EQ(row[16 + 2], 128 + r);
    EXPECT_EQ(row[24 + 2], 128 - 4);
  }
  EXPECT_FALSE(sink.HasLine());
}

}  // namespace
