// Tests of QonBPcxCodec: what the PCX/DCX reader and writer share.
#include "codecs/formats/pcx/QonBPcxCodec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct EncodeCase {
  std::vector<uint8_t> in;
  std::vector<uint8_t> coded;
};

TEST(QonBPcxCodec, CodesRunsAndHighBytes) {
  const std::vector<EncodeCase> cases = {
      {{0x41}, {0xC1, 0x41}},
      {{0x3F}, {0x3F}},
      {std::vector<uint8_t>(64, 0x80), {0xFF, 0x80, 0xC1, 0x80}},
      {std::vector<uint8_t>(65, 0x20), {0xFF, 0x20, 0xC2, 0x20}},
      {{0x05, 0x05, 0x06}, {0xC2, 0x05, 0x06}},
      {{0xC0}, {0xC1, 0xC0}},
  };
  for (const EncodeCase& c : cases) {
    std::vector<uint8_t> out(2 * c.in.size());
    int32_t n = QonBPcxEncodePlane(c.in.data(), static_cast<int32_t>(c.in.size()), out.data());
    out.resize(static_cast<size_t>(n));
    EXPECT_EQ(out, c.coded) << "input of " << c.in.size() << " bytes, first " << int(c.in[0]);
    // Decoding gives the input back.
    std::vector<uint8_t> back(c.in.size());
    QonBPcxLineDecoder decoder(out.data(), n);
    EXPECT_EQ(decoder.Decode(back.data(), static_cast<int32_t>(back.size())), static_cast<int32_t>(back.size()));
    EXPECT_EQ(back, c.in);
  }
}

TEST(QonBPcxCodec, ARunCrossingAScanLineContinues) {
  const uint8_t data[] = {0xC6, 0x07, 0x01, 0xC3, 0x09};  // six 7s, a 1, three 9s
  QonBPcxLineDecoder decoder(data, sizeof data);
  uint8_t line[4];
  const std::vector<std::vector<uint8_t>> lines = {{7, 7, 7, 7}, {7, 7, 1, 9}};
  for (const auto& expected : lines) {
    ASSERT_EQ(decoder.Decode(line, 4), 4);
    EXPECT_EQ(std::vector<uint8_t>(line, line + 4), expected);
  }
  // Two 9s are left and then the data end: the third line is short.
  EXPECT_EQ(decoder.Decode(line, 4), 2);
}

TEST(QonBPcxCodec, NeverReadsPastTheData) {
  const uint8_t data[] = {0xC5};  // a count with its value missing
  QonBPcxLineDecoder decoder(data, sizeof data);
  uint8_t line[4] = {};
  EXPECT_EQ(decoder.Decode(line, 4), 0);
  EXPECT_EQ(decoder.Position(), 1);
}

}  // namespace
