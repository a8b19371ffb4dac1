// Block decoding over crafted bits: end-of-band runs of progressive scans
// and AC runs past the block. Real files are compared with the independent
// library in the tool corpus test.
#include <gtest/gtest.h>

#include "JpegTestSupport.h"
#include "codecs/jpeg/QonBHJHuffmanDecoder.h"
#include "codecs/jpeg/QonBHJReadSimpleBuffer.h"

namespace {

// Codes 00 -> 0x00, 01 -> 0x10, 10 -> 0x01 (one value bit), 110 -> 0xF0.
QonBHJHuffmanSpec AcSpec() {
  QonBHJHuffmanSpec s;
  s.counts[1] = 3;
  s.counts[2] = 1;
  s.values[0] = 0x00;
  s.values[1] = 0x10;
  s.values[2] = 0x01;
  s.values[3] = 0xF0;
  return s;
}

struct Rig {
  Rig(Bytes d, QonBHJScanInfo s) : data(std::move(d)), bytes(data.data(), static_cast<int32_t>(data.size()), false),
                                   bits(&bytes), scan(s) {
    EXPECT_TRUE(ac.Build(AcSpec()));
    decoder.Setup(&bits, &scan, nullptr, &ac, false);
  }
  Bytes data;
  QonBHJReadSimpleBuffer bytes;
  QonBHJReadBitBuffer bits;
  QonBHJScanInfo scan;
  QonBHJHuffmanTable ac;
  QonBHJHuffmanDecoder decoder;
};

}  // namespace

TEST(QonBHJHuffmanDecoder, ProgressiveEndOfBandRuns) {
  QonBHJScanInfo first{1, 63, 0, 0, 1};
  // 10 1 (value +1 at position 1), 00 (end of this block only), then
  // 01 1 (end-of-band run of 2 more blocks), then 10 0 (value -1).
  Rig r({0b10100011, 0b10000000, 0, 0}, first);
  EXPECT_EQ(r.decoder.decodeBlock, &QonBHJHuffmanDecoder::DecodeAcFirst);
  int16_t blocks[5][64] = {};
  for (auto& b : blocks) r.decoder.DecodeBlock(b);
  EXPECT_EQ(blocks[0][1], 1);
  EXPECT_EQ(r.decoder.eobRun, 0);
  // Block 1 read 01 1: it and the next two are done.
  for (int i = 1; i <= 3; ++i)
    for (int k = 0; k < 64; ++k) EXPECT_EQ(blocks[i][k], 0) << i;
  EXPECT_EQ(blocks[4][1], -1);
}

TEST(QonBHJHuffmanDecoder, SequentialRunPastTheBlockIsRefused) {
  QonBHJHuffmanTable dc;
  QonBHJHuffmanSpec dcSpec;
  dcSpec.counts[0] = 1;  // code 0 -> difference size 0
  ASSERT_TRUE(dc.Build(dcSpec));
  QonBHJScanInfo seq{0, 63, 0, 0, 1};
  // DC 0, then four 0xF0 (110): positions 1, 17, 33, 49 skip to 65.
  Rig r({0b01101101, 0b10110000, 0, 0}, seq);
  r.decoder.Setup(&r.bits, &r.scan, &dc, &r.ac, false);
  int16_t block[64] = {};
  EXPECT_EQ(ErrorOf([&] { r.decoder.DecodeBlock(block); }), Problem(QON_JPEG_PROBLEM_AC_RUN));
  // A scan without its tables cannot decode.
  r.decoder.Setup(&r.bits, &r.scan, nullptr, &r.ac, false);
  EXPECT_EQ(ErrorOf([&] { r.decoder.DecodeBlock(block); }), Problem(QON_JPEG_PROBLEM_SCAN_TABLE));
}
