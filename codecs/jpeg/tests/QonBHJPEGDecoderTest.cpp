// Header reading over crafted streams: the stream search, the frame, table
// and density parsers, the segment search and the storage binding.
#include <gtest/gtest.h>

#include <cstring>

#include "JpegTestSupport.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "codecs/jpeg/QonBHJSegment.h"
#include "codecs/jpeg/QonBHJpegRead.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"

namespace {

// The frame most tests share: 33 x 17 pixels, the first component sampled 2x2 and the others 1x1.
// The high digit of the factor byte is horizontal, the low one vertical. An MCU covers 16 x 16
// pixels, so the frame needs 3 x 2 of them.
const Bytes kYcc = FramePayload(33, 17, {{1, 0x22, 0}, {2, 0x11, 1}, {3, 0x11, 1}});

// The initial values mean that nothing was found. The results are copied in here because the
// decoder and its storage end with ReadHeaderOf.
struct Header {
  bool found = false;
  QonBHJImageInfo info;
  int32_t state = 0;
};

Header ReadHeaderOf(const Bytes& stream, bool withTables, int32_t mode = 1) {
  QonZStorageMemBrowse storage(stream.data(), static_cast<int32_t>(stream.size()));
  QonBHJpegReadStorage d;
  EXPECT_TRUE(d.Attach(&storage, 1));
  // The mode is set after attaching with 1, since Attach refuses a scaled mode on this class.
  // ReadHeader still derives the output size from this field, so the scaled sizes can be checked
  // without decoding.
  d.mode = mode;
  Header h;
  h.found = d.ReadHeader(&h.info, withTables);
  h.state = d.state;
  return h;
}

// Runs one parser of a decoder over a segment's bytes (without FF and marker).
std::string Parse(QonBHJPEGDecoder& d, void (QonBHJPEGDecoder::*parser)(), const Bytes& payload) {
  Bytes seg = Segment(0, payload);
  // Segment puts FF and the marker in front. With those two bytes gone the data start at the
  // length field, which is where the parsers begin.
  seg.erase(seg.begin(), seg.begin() + 2);
  // The decoder borrows these bytes instead of owning them, so they have to outlive this call. The
  // next call overwrites them, whichever decoder it is for, so a test must finish with one segment
  // before it parses another.
  static Bytes keep;
  keep = seg;
  d.BorrowBuffer(keep.data(), static_cast<int32_t>(keep.size()));
  // The reader is replaced for each segment while the tables and the frame stay in the decoder, so
  // a test can parse a frame and then a scan with the same object.
  d.ReplaceReader(false);
  return ErrorOf([&] { (d.*parser)(); });
}

// An Exif APP1 payload whose IFD0 holds the given rational resolutions
// (big-endian); a zero denominator leaves the tag out.
Bytes ExifPayload(uint32_t xNum, uint32_t xDen, uint32_t yNum, uint32_t yDen, bool little = false) {
  auto w16 = [&](Bytes& b, uint32_t v) {
    if (little) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    else b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
  };
  auto w32 = [&](Bytes& b, uint32_t v) {
    if (little) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    else b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  };
  // The tag count has to be known before anything is written, because it goes into the IFD and
  // fixes where the rationals start.
  int tags = (xDen ? 1 : 0) + (yDen ? 1 : 0);
  Bytes t = little ? Bytes{'I', 'I'} : Bytes{'M', 'M'};
  w16(t, 42);
  // Offsets count from the byte-order mark, not from the "Exif" identifier: the IFD follows the
  // 8-byte TIFF header directly.
  w32(t, 8);
  w16(t, static_cast<uint32_t>(tags));
  // The rationals follow the IFD: 8 header bytes, 2 for the tag count, 12 per entry and 4 for the
  // next-IFD offset. With both tags they start at 38 and the vertical one lies at 46; with one tag
  // its value lies at 26.
  uint32_t values = 8 + 2 + 12 * static_cast<uint32_t>(tags) + 4;
  // Tag 282 is XResolution and 283 YResolution; type 5 is a rational, here with a count of 1. A
  // rational takes 8 bytes, so the offset for the second entry moves on by that much.
  if (xDen) { w16(t, 282); w16(t, 5); w32(t, 1); w32(t, values); values += 8; }
  if (yDen) { w16(t, 283); w16(t, 5); w32(t, 1); w32(t, values); }
  w32(t, 0);
  // The values have to be written in the order in which their offsets were given out above.
  if (xDen) { w32(t, xNum); w32(t, xDen); }
  if (yDen) { w32(t, yNum); w32(t, yDen); }
  return Cat({{'E', 'x', 'i', 'f', 0, 0}, t});
}

}  // namespace

TEST(QonBHJPEGDecoder, FindsTheStreamWithin1024Bytes) {
  // The two bytes of the start marker must both lie within the first 1024: after 1022 junk bytes
  // they are the last two, after 1023 the second one falls outside.
  for (size_t junk : {0, 1, 1022, 1023, 2000}) {
    Bytes s = Cat({Bytes(junk, 0x20), Soi(), Segment(0xC0, kYcc), Eoi()});
    Header h = ReadHeaderOf(s, false);
    EXPECT_EQ(h.found, junk <= 1022) << junk;
    EXPECT_EQ(h.info.width, junk <= 1022 ? 33 : 0);
  }
  // Data that end during the search fail the decoder.
  Header h = ReadHeaderOf(Bytes(10, 0x20), false);
  EXPECT_FALSE(h.found);
  // Running out of data is a failure of the decoder itself, unlike a stream in which the marker
  // simply comes too late.
  EXPECT_EQ(h.state, QON_JPEG_STATE_FAILED);
}

TEST(QonBHJPEGDecoder, FrameHeaders) {
  // The MCU limit is 10 blocks: factors 3x3 and 2x1 give 9 + 2 = 11 and are refused, while 4x2
  // with two 1x1 components gives exactly 10. The ids 82, 71 and 66 are the letters R, G and B.
  struct Case {
    const char* name;
    Bytes payload;
    std::string error;
    int32_t colourKind;
  } cases[] = {
      {"YCbCr ids", kYcc, "none", QON_JPEG_COLOUR_YCBCR},
      {"RGB ids", FramePayload(8, 8, {{82, 0x11, 0}, {71, 0x11, 0}, {66, 0x11, 0}}), "none", QON_JPEG_COLOUR_RGB},
      {"ids 0 1 2", FramePayload(8, 8, {{0, 0x11, 0}, {1, 0x11, 0}, {2, 0x11, 0}}), "none", QON_JPEG_COLOUR_OTHER},
      {"two components", FramePayload(8, 8, {{1, 0x11, 0}, {2, 0x11, 0}}), "none", QON_JPEG_COLOUR_OTHER},
      {"grey", FramePayload(8, 8, {{1, 0x11, 0}}), "none", QON_JPEG_COLOUR_GREY},
      {"four", FramePayload(8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}}), "none",
       QON_JPEG_COLOUR_FOUR},
      {"table index 3", FramePayload(8, 8, {{1, 0x11, 3}}), "none", QON_JPEG_COLOUR_GREY},
      {"table index 4", FramePayload(8, 8, {{1, 0x11, 4}}), Err(QON_JPEG_ERR_FRAME), 0},
      {"no components", FramePayload(8, 8, {}), Err(QON_JPEG_ERR_FRAME), 0},
      {"five components", FramePayload(8, 8, {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}, {5, 0x11, 0}}),
       Err(QON_JPEG_ERR_FRAME), 0},
      {"horizontal factor 0", FramePayload(8, 8, {{1, 0x01, 0}}), Err(QON_JPEG_ERR_FRAME), 0},
      {"vertical factor 0", FramePayload(8, 8, {{1, 0x10, 0}}), Err(QON_JPEG_ERR_FRAME), 0},
      {"factor 5", FramePayload(8, 8, {{1, 0x51, 0}}), Err(QON_JPEG_ERR_FRAME), 0},
      {"11 blocks in an MCU", FramePayload(8, 8, {{1, 0x33, 0}, {2, 0x21, 0}}), Err(QON_JPEG_ERR_FRAME), 0},
      {"10 blocks in an MCU", FramePayload(8, 8, {{1, 0x42, 0}, {2, 0x11, 0}, {3, 0x11, 0}}), "none",
       QON_JPEG_COLOUR_YCBCR},
      {"cut short", Bytes(kYcc.begin(), kYcc.end() - 1), Err(QON_JPEG_ERR_SEGMENT), 0},
  };
  for (const Case& c : cases) {
    QonBHJPEGDecoder d;
    EXPECT_EQ(Parse(d, &QonBHJPEGDecoder::ParseFrameHeader, c.payload), c.error) << c.name;
    // Refused frames carry a 0 as the expected colour kind, and it is not compared.
    if (c.error == "none") {
      EXPECT_EQ(d.info.colourKind, c.colourKind) << c.name;
    }
  }
  // Geometry of 33 x 17 at 2x2, 1x1, 1x1.
  QonBHJPEGDecoder d;
  ASSERT_EQ(Parse(d, &QonBHJPEGDecoder::ParseFrameHeader, kYcc), "none");
  const QonBHJMcuGeometry& g = d.geometry;
  // 2 * 2 + 1 + 1 blocks. The frame size in MCUs rounds up: 33 / 16 gives 3 across and 17 / 16
  // gives 2 down.
  EXPECT_EQ(g.blocksPerMcu, 6);
  EXPECT_EQ(g.mcusPerRow, 3);
  EXPECT_EQ(g.mcuRows, 2);
  // The ratio is the largest factor in the frame over the component's own, so 2 / 1 here and 2 / 2
  // for the first component.
  EXPECT_EQ(d.info.components[1].hRatio, 2);
  EXPECT_EQ(d.info.components[0].vRatio, 1);
}

TEST(QonBHJPEGDecoder, TableAndScanSegments) {
  // The high digit of the first byte is the precision, the low one the table index, so 0x03 is an
  // 8-bit table 3. The values run from 1 to 64 so that each shows where it was stored.
  Bytes dqt8 = {0x03};
  for (int i = 0; i < 64; ++i) dqt8.push_back(static_cast<uint8_t>(i + 1));
  // 0x10 marks 16-bit values for table 0. The high byte is 1 throughout, so reading single bytes
  // or swapping them would give other numbers.
  Bytes dqt16 = {0x10};
  for (int i = 0; i < 64; ++i) dqt16.insert(dqt16.end(), {0x01, static_cast<uint8_t>(i)});
  // 0x01 is class 0 (DC) with index 1. The 16 counts add up to 12, matching the 12 symbols, and
  // the longest code has 9 bits.
  Bytes dht = Cat({{0x01}, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}});
  // Three codes of length 1 cannot exist, as one bit has two values.
  Bytes overfull = Cat({{0x10}, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 3}});
  // 200 codes of 10 bits and 57 of 11 bits would fit the code space, but they make 257 symbols,
  // one more than a byte can number.
  Bytes tooMany = Cat({{0x10}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 57, 0, 0, 0, 0, 0}, Bytes(257, 1)});
  using P = void (QonBHJPEGDecoder::*)();
  struct Case {
    const char* name;
    P parser;
    Bytes payload;
    std::string error;
  } cases[] = {
      {"DQT 8-bit index 3", &QonBHJPEGDecoder::ParseQuantTables, dqt8, "none"},
      {"DQT 16-bit", &QonBHJPEGDecoder::ParseQuantTables, dqt16, "none"},
      {"DQT index 4", &QonBHJPEGDecoder::ParseQuantTables, {0x04, 1}, Err(QON_JPEG_ERR_TABLE_INDEX)},
      {"DQT precision 2", &QonBHJPEGDecoder::ParseQuantTables, {0x20, 1}, Err(QON_JPEG_ERR_TABLE)},
      {"DQT cut short", &QonBHJPEGDecoder::ParseQuantTables, {0x00, 1, 2}, Err(QON_JPEG_ERR_SEGMENT)},
      {"DHT", &QonBHJPEGDecoder::ParseHuffmanTables, dht, "none"},
      {"DHT class 2", &QonBHJPEGDecoder::ParseHuffmanTables, {0x20}, Err(QON_JPEG_ERR_TABLE)},
      {"DHT index 4", &QonBHJPEGDecoder::ParseHuffmanTables, {0x04}, Err(QON_JPEG_ERR_TABLE_INDEX)},
      {"DHT over-subscribed", &QonBHJPEGDecoder::ParseHuffmanTables, overfull, Err(QON_JPEG_ERR_TABLE)},
      {"DHT more than 256 symbols", &QonBHJPEGDecoder::ParseHuffmanTables, tooMany, Err(QON_JPEG_ERR_TABLE)},
      {"DHT symbols cut short", &QonBHJPEGDecoder::ParseHuffmanTables, Bytes(dht.begin(), dht.end() - 1),
       Err(QON_JPEG_ERR_SEGMENT)},
      {"DRI", &QonBHJPEGDecoder::ParseRestartInterval, {0x01, 0x02}, "none"},
      {"DRI of one byte", &QonBHJPEGDecoder::ParseRestartInterval, {0x01}, Err(QON_JPEG_ERR_SEGMENT)},
  };
  for (const Case& c : cases) {
    // A new decoder for each case keeps the tables of an accepted segment from affecting the next
    // one.
    QonBHJPEGDecoder d;
    EXPECT_EQ(Parse(d, c.parser, c.payload), c.error) << c.name;
  }
  QonBHJPEGDecoder d;
  ASSERT_EQ(Parse(d, &QonBHJPEGDecoder::ParseQuantTables, dqt8), "none");
  // Zig-zag order into natural positions: the 3rd value goes to row 1, column 0.
  EXPECT_EQ(d.quantTables[3][0], 1);
  EXPECT_EQ(d.quantTables[3][1], 2);
  EXPECT_EQ(d.quantTables[3][8], 3);
  EXPECT_EQ(d.quantTables[3][63], 64);
  ASSERT_EQ(Parse(d, &QonBHJPEGDecoder::ParseQuantTables, dqt16), "none");
  // The third value sent has i = 2, so it is 0x0102, and in zig-zag order it belongs at position
  // 8.
  EXPECT_EQ(d.quantTables[0][8], 0x0102);
  ASSERT_EQ(Parse(d, &QonBHJPEGDecoder::ParseHuffmanTables, dht), "none");
  // Table 1 is the only one defined, yet the count is 2: it is the highest index plus one, not the
  // number of tables received.
  EXPECT_EQ(d.dcTableCount, 2);
  EXPECT_EQ(d.dcTables[1].maxLength, 9);
  ASSERT_EQ(Parse(d, &QonBHJPEGDecoder::ParseRestartInterval, {0x01, 0x02}), "none");
  EXPECT_EQ(d.restartInterval, 0x0102);
}

TEST(QonBHJPEGDecoder, ScanHeaders) {
  struct Case {
    const char* name;
    // The bytes are the component count, an id and a table byte for each component, then the first
    // and last coefficient and the approximation byte. The table byte holds the DC index in its
    // high digit and the AC index in its low one.
    Bytes payload;
    std::string error;
  } cases[] = {
      {"all three", {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0x00}, "none"},
      {"progressive band", {1, 2, 0x01, 1, 5, 0x21}, "none"},
      {"unknown id", {1, 9, 0x00, 0, 63, 0}, Problem(QON_JPEG_PROBLEM_SCAN_ID)},
      {"no components", {0, 0, 63, 0}, Problem(QON_JPEG_PROBLEM_SCAN_COMPS)},
      {"five components", {5, 1, 0, 2, 0, 3, 0, 1, 0, 2, 0, 0, 63, 0}, Problem(QON_JPEG_PROBLEM_SCAN_COMPS)},
      {"DC table 4", {1, 1, 0x40, 0, 63, 0}, Err(QON_JPEG_ERR_TABLE_INDEX)},
      {"AC table 15", {1, 1, 0x0F, 0, 63, 0}, Err(QON_JPEG_ERR_TABLE_INDEX)},
      {"table not defined", {1, 1, 0x20, 0, 63, 0}, Problem(QON_JPEG_PROBLEM_SCAN_TABLE)},
      {"band past 63", {1, 1, 0x00, 1, 64, 0}, Problem(QON_JPEG_PROBLEM_AC_RUN)},
      {"band reversed", {1, 1, 0x00, 9, 5, 0}, Problem(QON_JPEG_PROBLEM_AC_RUN)},
  };
  for (const Case& c : cases) {
    QonBHJPEGDecoder d;
    // The frame has to come first, as the ids in a scan are looked up among the frame's
    // components.
    ASSERT_EQ(Parse(d, &QonBHJPEGDecoder::ParseFrameHeader, kYcc), "none");
    // The counts are set by hand in place of real tables, making 0 and 1 count as defined. So DC
    // table 2 is a valid index without a table and gives a problem code, while 4 and 15 are out of
    // range and give an error.
    d.dcTableCount = 2;
    d.acTableCount = 2;
    EXPECT_EQ(Parse(d, &QonBHJPEGDecoder::ParseScanHeader, c.payload), c.error) << c.name;
  }
  QonBHJPEGDecoder d;
  ASSERT_EQ(Parse(d, &QonBHJPEGDecoder::ParseFrameHeader, kYcc), "none");
  ASSERT_EQ(Parse(d, &QonBHJPEGDecoder::ParseScanHeader, {1, 2, 0x10, 1, 5, 0x21}), "none");
  // Id 2 is the second component, so its bit is 1 << 1.
  EXPECT_EQ(d.scan.componentMask, 2);
  EXPECT_EQ(d.info.components[1].dcTable, 1);
  EXPECT_EQ(d.scan.spectralStart, 1);
  EXPECT_EQ(d.scan.spectralEnd, 5);
  // 0x21 splits into a high digit of 2 and a low digit of 1.
  EXPECT_EQ(d.scan.approxHigh, 2);
  EXPECT_EQ(d.scan.approxLow, 1);
}

TEST(QonBHJPEGDecoder, ReadHeaderMarkersAndDensities) {
  const Bytes sof = Segment(0xC0, kYcc);
  // Densities stay at 72 when no usable source precedes the frame. An Exif value of 7201/10 is
  // truncated to 720. An IFD offset of 0x900 lies past its segment, so that segment is passed over
  // and the next Exif one supplies 150. The lossless frame is found by its marker alone, with the
  // width left at 0.
  struct Case {
    const char* name;
    Bytes stream;
    // With tables wanted, reading goes on past the frame header. A bad table there must not take
    // back the frame already found.
    bool withTables;
    bool found;
    int32_t frameMarker, width, xDensity, yDensity;
  } cases[] = {
      {"JFIF dots per cm", Cat({Soi(), Segment(0xE0, JfifPayload(2, 28, 11)), Segment(0xC0, kYcc)}), false, true,
       0xC0, 33, 71, 71},
      {"JFIF dots per inch", Cat({Soi(), Segment(0xE0, JfifPayload(1, 300, 200)), Segment(0xC2, kYcc)}), false, true,
       0xC2, 33, 300, 200},
      {"JFIF aspect only", Cat({Soi(), Segment(0xE0, JfifPayload(0, 1, 2)), Segment(0xC1, kYcc)}), false, true, 0xC1,
       33, 1, 2},
      {"first JFIF counts", Cat({Soi(), Segment(0xE0, JfifPayload(1, 10, 20)), Segment(0xE0, JfifPayload(1, 5, 5)),
                                 Segment(0xC0, kYcc)}),
       false, true, 0xC0, 33, 10, 20},
      {"short APP0 ignored", Cat({Soi(), Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1}), Segment(0xC0, kYcc)}), false,
       true, 0xC0, 33, 72, 72},
      {"densities after the frame unseen", Cat({Soi(), Segment(0xC0, kYcc), Segment(0xE0, JfifPayload(1, 9, 9))}),
       false, true, 0xC0, 33, 72, 72},
      {"Exif resolutions truncated", Cat({Soi(), Segment(0xE1, ExifPayload(7201, 10, 300, 1)), Segment(0xC0, kYcc)}),
       false, true, 0xC0, 33, 720, 300},
      {"Exif little-endian", Cat({Soi(), Segment(0xE1, ExifPayload(96, 1, 97, 1, true)), Segment(0xC0, kYcc)}), false,
       true, 0xC0, 33, 96, 97},
      {"Exif without resolutions", Cat({Soi(), Segment(0xE1, ExifPayload(0, 0, 0, 0)), Segment(0xC0, kYcc)}), false,
       true, 0xC0, 33, 72, 72},
      {"Exif with only a vertical resolution", Cat({Soi(), Segment(0xE1, ExifPayload(5, 0, 200, 1)), Segment(0xC0, kYcc)}), false,
       true, 0xC0, 33, 72, 200},
      {"Exif IFD past the data", Cat({Soi(), Segment(0xE1, {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 9, 0}),
                                      Segment(0xE1, ExifPayload(150, 1, 150, 1)), Segment(0xC0, kYcc)}),
       false, true, 0xC0, 33, 150, 150},
      {"lossless frame", Cat({Soi(), Segment(0xC3, kYcc), Eoi()}), false, true, 0xC3, 0, 72, 72},
      {"SOS before a frame", Cat({Soi(), Segment(0xDA, {1}), Segment(0xC0, kYcc)}), false, false, 0, 0, 72, 72},
      {"EOI before a frame", Cat({Soi(), Eoi(), Segment(0xC0, kYcc)}), false, false, 0, 0, 72, 72},
      {"standalone markers are not segments", Cat({Soi(), {0xFF, 0xD0}, {0xFF, 0x01}, Segment(0xC0, kYcc)}), false,
       true, 0xC0, 33, 72, 72},
      {"bad table after the frame keeps found", Cat({Soi(), Segment(0xC0, kYcc), Segment(0xDB, {0x05})}), true, true,
       0xC0, 33, 72, 72},
      {"truncated frame", Cat({Soi(), Bytes(sof.begin(), sof.begin() + 9)}), false,
       false, 0, 0, 72, 72},
  };
  // The fields are compared for refused streams too, so a failed read has to leave the width at 0
  // and the densities at 72.
  for (const Case& c : cases) {
    Header h = ReadHeaderOf(c.stream, c.withTables);
    EXPECT_EQ(h.found, c.found) << c.name;
    EXPECT_EQ(h.info.frameMarker, c.frameMarker) << c.name;
    EXPECT_EQ(h.info.width, c.width) << c.name;
    EXPECT_EQ(h.info.xDensity, c.xDensity) << c.name;
    EXPECT_EQ(h.info.yDensity, c.yDensity) << c.name;
  }
  // Output sizes: the divisor, and whole MCUs for the one-eighth mode.
  Bytes s = Cat({Soi(), Segment(0xC0, kYcc)});
  Header one = ReadHeaderOf(s, false, 1);
  EXPECT_EQ(one.info.outputWidth, 33);
  EXPECT_EQ(one.info.outputHeight, 17);
  Header eighth = ReadHeaderOf(s, false, 8);
  // At one eighth an MCU of 16 x 16 pixels gives 2 x 2, so 3 x 2 MCUs give 6 x 4. Dividing 33 by 8
  // would give about 4 columns instead.
  EXPECT_EQ(eighth.info.outputWidth, 6);
  EXPECT_EQ(eighth.info.outputHeight, 4);
  // Mode 0 gives the same width as full size, so an unset mode does not divide by zero.
  Header zero = ReadHeaderOf(s, false, 0);
  EXPECT_EQ(zero.info.outputWidth, 33);
}

TEST(QonBHJPEGDecoder, TruncatedAtEveryLength) {
  Bytes dqt = {0x00};
  dqt.insert(dqt.end(), 64, 1);
  Bytes full = Cat({Soi(), Segment(0xE0, JfifPayload(1, 300, 300)), Segment(0xDB, dqt), Segment(0xC0, kYcc),
                    Segment(0xDA, {3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0}), Eoi()});
  // The loop includes the full length, so the last pass reads the whole stream.
  for (size_t n = 0; n <= full.size(); ++n) {
    Bytes cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(n));
    Header h = ReadHeaderOf(cut, true);
    // The scan segment has 2 marker bytes and 12 more, namely the length field and 10 of payload,
    // and the end marker has 2. A cut inside those 16 bytes comes after the frame, so the header
    // still counts as found.
    size_t frameEnd = full.size() - 2 - 12 - 2;  // SOS segment and EOI follow the frame
    EXPECT_EQ(h.found, n >= frameEnd) << n;
    if (n == full.size()) {
      EXPECT_EQ(h.info.quantTables[0][5], 1);
    }
  }
}

TEST(QonBHJPEGDecoder, ReadAppSegment) {
  Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M'};
  Bytes notExif = {'E', 'x', 'i', 'f', 'X', 0};
  // The first segment continues with X where the identifier's closing zero should be, and the
  // second stops before that zero. Both must be passed over in favour of the third.
  Bytes s = Cat({Soi(), Segment(0xE1, notExif), Segment(0xE1, {'E', 'x', 'i', 'f'}), Segment(0xE1, exif),
                 Segment(0xC0, kYcc), Eoi()});
  QonZStorageMemBrowse storage(s.data(), static_cast<int32_t>(s.size()));
  QonBHJpegReadStorage d;
  ASSERT_TRUE(d.Attach(&storage, 1));
  QonZBuffer<uint8_t> out;
  ASSERT_TRUE(d.ReadAppSegment(0xE1, &out, "Exif"));
  // The identifier is part of what is returned: all 8 payload bytes, not just those after it.
  ASSERT_EQ(out.GetCount(), static_cast<int32_t>(exif.size()));
  EXPECT_EQ(std::memcmp(out.GetData(), exif.data(), exif.size()), 0);
  // The search leaves the position behind the segment it found. Without the rewind, the next call
  // could not return the first one.
  d.RewindStorage();
  ASSERT_TRUE(d.ReadAppSegment(0xE1, &out, nullptr));
  EXPECT_EQ(out.GetCount(), static_cast<int32_t>(notExif.size()));
  d.RewindStorage();
  EXPECT_FALSE(d.ReadAppSegment(0xE2, &out, nullptr));
  // An SOS ends the search.
  Bytes late = Cat({Soi(), Segment(0xDA, {1}), Segment(0xE1, exif)});
  QonZStorageMemBrowse lateStorage(late.data(), static_cast<int32_t>(late.size()));
  QonBHJpegReadStorage d2;
  ASSERT_TRUE(d2.Attach(&lateStorage, 1));
  // The wanted segment is present, but coded data begin after the scan header, so the search must
  // not go on into them.
  EXPECT_FALSE(d2.ReadAppSegment(0xE1, &out, "Exif"));
}

TEST(QonBHJpegReadStorage, AttachBorrowsOrCopies) {
  Bytes s = Cat({Bytes{1, 2, 3}, Soi(), Segment(0xC0, kYcc), Eoi()});
  // A storage offering its data in memory is read in place, from its position.
  QonZStorageMemBrowse browse(s.data(), static_cast<int32_t>(s.size()));
  // The position is moved past the three leading bytes, so the tests below can tell an attach at
  // the current position from one at the start.
  browse.Seek(3, QON_SEEK_BEGIN);
  QonBHJpegReadStorage d;
  EXPECT_FALSE(d.Attach(nullptr, 1));
  ASSERT_TRUE(d.Attach(&browse, 1));
  EXPECT_TRUE(d.IsBorrowed());
  // The same address, not merely equal bytes, shows that nothing was copied.
  EXPECT_EQ(d.cursor, s.data() + 3);
  EXPECT_FALSE(d.Attach(&browse, 1));
  QonBHJImageInfo info;
  EXPECT_TRUE(d.ReadHeader(&info, false));
  d.RewindStorage();
  // Rewinding returns to where the storage stood at attach, which is 3 and not 0.
  EXPECT_EQ(QonZStorageTell(&browse), 3);
  // Detach succeeds once per binding. The storage stays at 3, so the attach below starts at the
  // same byte again.
  EXPECT_TRUE(d.Detach());
  EXPECT_FALSE(d.IsBorrowed());
  EXPECT_FALSE(d.Detach());
  // A copying reader over the rest of the storage.
  ASSERT_TRUE(d.Attach(&browse, 1));
  QonBHJReadBuffer* r = d.CreateReader();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->ReadWord(), 0xFFD8u);
  // 3 bytes lie before the attach position and 2 were just read, so all but 5 of the storage
  // remain buffered.
  EXPECT_EQ(r->Buffered(), static_cast<int32_t>(s.size()) - 5);
  // The caller owns the reader and releases it before the decoder lets go of the storage.
  delete r;
  d.Detach();
  // The scaled modes need the line path.
  QonBHJpegReadStorage scaled;
  EXPECT_FALSE(scaled.Attach(&browse, 4));
}

TEST(QonBHJpegRead, OpensMappedFiles) {
  Bytes s = Cat({Soi(), Segment(0xE0, JfifPayload(1, 150, 150)), Segment(0xC0, kYcc), Eoi()});
  const char* root = std::getenv("QON_TEST_TMP");
  // An empty variable is treated like a missing one.
  std::string dir = std::string(root && *root ? root : "/tmp");
  std::filesystem::create_directories(dir);
  // The process id keeps test runs that share the folder from overwriting each other's file.
  std::string path = dir + "/qonjpegread-" + std::to_string(getpid()) + ".jpg";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is opened for reading.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
  QonBHJpegRead d;
  EXPECT_FALSE(d.Close());
  // A failed open has to leave the object closed, as the next call opens the real file with it.
  EXPECT_FALSE(d.Open((path + ".missing").c_str()));
  ASSERT_TRUE(d.Open(path.c_str()));
  EXPECT_FALSE(d.Open(path.c_str()));
  QonBHJImageInfo info;
  EXPECT_TRUE(d.ReadHeader(&info, false));
  EXPECT_EQ(info.xDensity, 150);
  EXPECT_EQ(info.height, 17);
  EXPECT_TRUE(d.Close());
  std::filesystem::remove(path);
}
