// Bit reader: byte stuffing, markers inside entropy data, negative counts.
#include <gtest/gtest.h>

#include "JpegTestSupport.h"
#include "codecs/jpeg/QonBHJReadBitBuffer.h"
#include "codecs/jpeg/QonBHJReadSimpleBuffer.h"
#include "codecs/jpeg/QonBHJSegment.h"

namespace {

struct Bits {
  explicit Bits(Bytes d) : data(std::move(d)), bytes(data.data(), static_cast<int32_t>(data.size()), false), bits(&bytes) {}
  Bytes data;
  QonBHJReadSimpleBuffer bytes;
  QonBHJReadBitBuffer bits;
};

}  // namespace

TEST(QonBHJReadBitBuffer, StuffingAndMarkers) {
  struct Case {
    const char* name;
    Bytes data;
    std::vector<int> widths;     // GetBits calls
    std::vector<uint32_t> values;
    uint8_t pending;             // marker pending afterwards
  } cases[] = {
      {"plain word", {0x12, 0x34}, {4, 12}, {0x1, 0x234}, 0},
      {"stuffed FF ends the data", {0xAB, 0xFF, 0x00}, {8, 8}, {0xAB, 0xFF}, 0},
      {"stuffed FF first", {0xFF, 0x00, 0x5A, 0x00}, {8, 8}, {0xFF, 0x5A}, 0},
      {"stuffed pair then stuffed pair", {0xFF, 0x00, 0xFF, 0x00, 0x11, 0x22}, {8, 8, 8}, {0xFF, 0xFF, 0x11}, 0},
      {"stuffed pair before a marker", {0xFF, 0x00, 0xFF, 0xD9}, {8}, {0xFF}, 0xD9},
      {"byte before a marker", {0x77, 0xFF, 0xD0}, {8}, {0x77}, 0xD0},
      {"byte before fill and marker", {0x77, 0xFF, 0xFF, 0xD1}, {8}, {0x77}, 0xD1},
  };
  for (const Case& c : cases) {
    Bits b(c.data);
    for (size_t i = 0; i < c.widths.size(); ++i) EXPECT_EQ(b.bits.GetBits(c.widths[i]), c.values[i]) << c.name << i;
    // Nothing is added while a marker is pending: it stays pushed back.
    int32_t before = b.bits.bitCount;
    if (c.pending) b.bits.Fill();
    EXPECT_EQ(b.bits.bitCount, before) << c.name;
    EXPECT_EQ(b.bits.pendingMarker, c.pending) << c.name;
    EXPECT_EQ(b.bytes.pushedMarker, c.pending) << c.name;
  }
}

TEST(QonBHJReadBitBuffer, BitsPastTheDataAreOverrun) {
  struct Case {
    Bytes data;
    std::string error;
  } cases[] = {
      {{0xFF, 0xD0}, Marker(0xD0)},                   // restart
      {{0xFF, 0xC4}, Marker(0xC4)},                   // DHT
      {{0xFF, 0x12}, Marker(0x12)},                   // a stray marker
      {{}, Problem(QON_JPEG_PROBLEM_END)},            // no marker: end of data
      {{0x80, 0xFF, 0xD9}, "none"},
  };
  for (const Case& c : cases) {
    Bits b(c.data);
    EXPECT_EQ(ErrorOf([&] {
                b.bits.GetBits(1);
                b.bits.CheckOverrun();
              }),
              c.error);
  }
  // Bits asked beyond a pending restart marker read as zeros; the marker
  // stays pushed back for the marker search.
  Bits b({0x12, 0xFF, 0xD0});
  EXPECT_EQ(b.bits.GetBits(8), 0x12u);
  EXPECT_FALSE(b.bits.Overrun());
  EXPECT_EQ(b.bits.GetBits(3), 0u);
  EXPECT_TRUE(b.bits.Overrun());
  EXPECT_EQ(ErrorOf([&] { b.bits.CheckOverrun(); }), Marker(0xD0));
  EXPECT_EQ(NextMarker(&b.bytes), 0xD0u);
}

TEST(QonBHJReadBitBuffer, FillingAheadStopsAtTheMarker) {
  // However far ahead the reader fills, it never passes a marker: after a
  // reset at the restart the next interval's bytes are read.
  Bits b({0xF0, 0x0F, 0xFF, 0xD2, 0x12, 0x34});
  b.bits.Fill();
  EXPECT_EQ(b.bits.bitCount, 16);
  EXPECT_EQ(b.bits.Peek(), 0xF00F0000u);
  b.bits.Consume(20);  // missing bits read as zeros
  EXPECT_EQ(b.bits.bitCount, -4);
  EXPECT_EQ(b.bits.Peek(), 0u);
  b.bits.Reset();
  EXPECT_EQ(b.bits.bitCount, 0);
  EXPECT_EQ(b.bits.pendingMarker, 0);
  EXPECT_EQ(NextMarker(&b.bytes), 0xD2u);
  EXPECT_EQ(b.bits.GetBits(16), 0x1234u);
}
