// The MAG decoder on pictures made from the layout: the unit and nibble
// order of both colour depths, every copy code, flag bytes that carry
// down the picture, seeking, and headers that must be refused.
#include "codecs/formats/legacy/QonBGDmag.h"

#include <gtest/gtest.h>

#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/legacy/tests/LegacyTestFiles.h"

namespace {

using qon_test::ByteVector;
using qon_test::MagPicture;

// Both statuses start at -1, so a step that was never reached can't pass for a success.
struct Decoded {
  int32_t open = -1, begin = -1;
  int32_t width = 0, height = 0, rowBytes = 0, bits = 0, fifth = 0;
  std::vector<ByteVector> lines;
  int32_t afterLast = 0;
};

// Runs a whole picture through Open, GetImageInfo, BeginDecode and one ReadLine per line, and
// stops at the first failing status. The read after the last line is kept in afterLast for the
// tests to check.
Decoded Decode(const ByteVector& file) {
  Decoded out;
  QonBGFioMem stream(file.data(), static_cast<int32_t>(file.size()));
  QonBGDmag d(&stream);
  out.open = d.Open();
  if (out.open != 0) return out;
  d.GetImageInfo(&out.width, &out.height, &out.rowBytes, &out.bits, &out.fifth, 0, -1);
  out.begin = d.BeginDecode(0, -1);
  if (out.begin != 0) return out;
  for (int32_t y = 0; y < out.height; ++y) {
    ByteVector line(static_cast<size_t>(out.rowBytes), 0);
    // EXPECT rather than ASSERT, since a fatal gtest assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(d.ReadLine(line.data()), 0) << y;
    out.lines.push_back(line);
  }
  // The extra byte keeps the buffer from being empty even if a row has no bytes.
  ByteVector spare(static_cast<size_t>(out.rowBytes) + 1);
  out.afterLast = d.ReadLine(spare.data());
  return out;
}

// A picture of literal units only: unit n of the whole picture holds the
// bytes n + 1 and n / 256 + 100.
MagPicture Literal(bool colours256, int16_t x0, int16_t x1, int32_t lines) {
  MagPicture p;
  p.colours256 = colours256;
  p.x0 = x0;
  p.x1 = x1;
  p.y1 = static_cast<int16_t>(lines - 1);
  // FlagCount reads colours256, x0 and x1, so these must be set before this line. With all flags
  // zero, no byte differs from the row above and flag section B stays empty.
  p.flagRows.assign(static_cast<size_t>(lines), ByteVector(static_cast<size_t>(p.FlagCount()), 0));
  // One flag byte covers two units, the high nibble for the first and the low nibble for the
  // second.
  const int32_t units = 2 * p.FlagCount() * lines;
  for (int32_t n = 0; n < units; ++n) {
    p.units.push_back(static_cast<uint8_t>(n + 1));
    // The first byte wraps after 256 units; the second tells the rounds apart. Unit 0 is 1, 100
    // and unit 256 is 1, 101.
    p.units.push_back(static_cast<uint8_t>(n / 256 + 100));
  }
  return p;
}

// The two bytes of unit u of line y in a literal picture.
ByteVector Unit(const MagPicture& p, int32_t y, int32_t u) {
  const size_t at = (static_cast<size_t>(y) * 2 * p.FlagCount() + u) * 2;
  return {p.units[at], p.units[at + 1]};
}

TEST(QonBGDmag, SixteenColourLinesAreTheUnitsInFileOrder) {
  const MagPicture p = Literal(false, 0, 639, 3);
  // (632 - 0 + 15) / 8 gives 80 flag bytes, hence 160 units or 320 bytes a line, two pixels to the
  // byte.
  ASSERT_EQ(p.FlagCount(), 80);
  const Decoded d = Decode(p.Build());
  ASSERT_EQ(d.begin, 0);
  EXPECT_EQ(d.width, 640);
  EXPECT_EQ(d.rowBytes, 320);
  EXPECT_EQ(d.bits, 4);
  EXPECT_EQ(d.fifth, -1);
  for (int32_t y = 0; y < 3; ++y) {
    EXPECT_EQ(d.lines[y], ByteVector(p.units.begin() + y * 320, p.units.begin() + (y + 1) * 320)) << y;
  }
  EXPECT_EQ(d.afterLast, QON_BG_PAST_END);
}

TEST(QonBGDmag, TheLeftEdgeInsideTheFirstUnit) {
  {
    // 256 colours from x0 = 1: the first unit starts at pixel 0.
    const MagPicture p = Literal(true, 1, 6, 2);
    const Decoded d = Decode(p.Build());
    ASSERT_EQ(d.begin, 0);
    EXPECT_EQ(d.width, 6);
    EXPECT_EQ(d.bits, 8);
    EXPECT_EQ(d.fifth, 1);
    const ByteVector u0 = Unit(p, 1, 0), u1 = Unit(p, 1, 1);
    EXPECT_EQ(d.lines[1][0], u0[1]);
    EXPECT_EQ(d.lines[1][1], u1[0]);
    EXPECT_EQ(d.lines[1][2], u1[1]);
  }
  for (int16_t x0 : {8, 11}) {
    // 16 colours: x0 = 8 starts with the first nibble of unit 0, x0 = 11
    // with its fourth.
    SCOPED_TRACE(x0);
    const MagPicture p = Literal(false, x0, 20, 1);
    const Decoded d = Decode(p.Build());
    ASSERT_EQ(d.begin, 0);
    EXPECT_EQ(d.width, 21 - x0);
    const ByteVector u0 = Unit(p, 0, 0), u1 = Unit(p, 0, 1);
    if (x0 == 8) {
      EXPECT_EQ(d.lines[0][0], u0[0]);
      EXPECT_EQ(d.lines[0][1], u0[1]);
    } else {
      // The output is shifted by one nibble: the low nibble of unit 0's second byte joins the high
      // nibble of unit 1's first. With the bytes 100 and 2 this gives 0x40.
      EXPECT_EQ(d.lines[0][0], (u0[1] & 15) << 4 | u1[0] >> 4);
    }
  }
}

TEST(QonBGDmag, EveryCopyCode) {
  // 256 colours, 16 units a line; on line 20 unit 8 takes copy code k and
  // every other unit is literal.
  const int32_t dx[16] = {0, -1, -2, -4, 0, -1, 0, -1, -2, 0, -1, -2, 0, -1, -2, 0};
  const int32_t dy[16] = {0, 0, 0, 0, -1, -1, -2, -2, -2, -4, -4, -4, -8, -8, -8, -16};
  for (int32_t k = 1; k < 16; ++k) {
    SCOPED_TRACE(k);
    MagPicture p = Literal(true, 0, 31, 22);
    ASSERT_EQ(p.FlagCount(), 8);
    p.flagRows[20][4] = static_cast<uint8_t>(k << 4);
    p.units.erase(p.units.end() - 2, p.units.end());  // one literal unit fewer
    const Decoded d = Decode(p.Build());
    ASSERT_EQ(d.begin, 0);
    const int32_t fromLine = 20 + dy[k], fromUnit = 8 + dx[k];
    // The copied line is literal; line 20 is literal up to unit 8.
    const ByteVector expected(d.lines[fromLine].begin() + 2 * fromUnit, d.lines[fromLine].begin() + 2 * fromUnit + 2);
    EXPECT_EQ(ByteVector(d.lines[20].begin() + 16, d.lines[20].begin() + 18), expected);
    // The copy used up no literal, so unit 9 takes the one that unit 8 would have had.
    EXPECT_EQ(ByteVector(d.lines[20].begin() + 18, d.lines[20].begin() + 20), Unit(p, 20, 8));
  }
}

TEST(QonBGDmag, AFlagByteNotSelectedAgainCarriesDown) {
  MagPicture p = Literal(true, 0, 31, 6);
  for (int32_t y = 1; y < 6; ++y) p.flagRows[y][1] = 0x11;  // units 2 and 3 copy their left neighbour
  ASSERT_EQ(p.FlagB().size(), 1u);                            // only line 1 changes the flag row
  const Decoded d = Decode(p.Build());
  ASSERT_EQ(d.begin, 0);
  for (int32_t y = 1; y < 6; ++y) {
    EXPECT_EQ(ByteVector(d.lines[y].begin() + 4, d.lines[y].begin() + 6), ByteVector(d.lines[y].begin() + 2, d.lines[y].begin() + 4));
    // Unit 3 copies unit 2, itself a copy of unit 1, so the copy has to read what was just written
    // on the same line.
    EXPECT_EQ(ByteVector(d.lines[y].begin() + 6, d.lines[y].begin() + 8), ByteVector(d.lines[y].begin() + 2, d.lines[y].begin() + 4));
  }
}

TEST(QonBGDmag, CopiesLeftOfTheLineStart) {
  // Unit 0 copying its left neighbour: on line 0 nothing is there (zero),
  // on line 1 the ring gives the last unit of line 0.
  MagPicture p = Literal(true, 0, 31, 2);
  p.flagRows[0][0] = 0x10;
  p.flagRows[1][0] = 0x10;
  const Decoded d = Decode(p.Build());
  ASSERT_EQ(d.begin, 0);
  EXPECT_EQ(d.lines[0][0], 0);
  EXPECT_EQ(d.lines[0][1], 0);
  EXPECT_EQ(ByteVector(d.lines[1].begin(), d.lines[1].begin() + 2), ByteVector(d.lines[0].begin() + 30, d.lines[0].begin() + 32));
}

TEST(QonBGDmag, PalettesAreStoredGreenRedBlue) {
  for (bool colours256 : {false, true}) {
    SCOPED_TRACE(colours256);
    MagPicture p = Literal(colours256, 0, 7, 1);
    p.palette = {1, 2, 3, 4, 5, 6};
    const ByteVector file = p.Build();
    QonBGFioMem stream(file.data(), static_cast<int32_t>(file.size()));
    QonBGDmag d(&stream);
    ASSERT_EQ(d.Open(), 0);
    const int32_t count = colours256 ? 256 : 16;
    EXPECT_EQ(d.GetPaletteCount(0, -1), count);
    EXPECT_EQ(d.GetPaletteCount(1, -1), -1);
    // 256 entries of 4 bytes plus one guard byte. The 0xAB filling shows where the decoder stopped
    // writing.
    ByteVector out(1025, 0xAB);
    ASSERT_EQ(d.GetPalette(out.data(), 0, -1), 0);
    // The stored triple 1, 2, 3 is green, red, blue and comes out as blue 3, green 1, red 2 and a
    // zero.
    EXPECT_EQ(ByteVector(out.begin(), out.begin() + 8), ByteVector({3, 1, 2, 0, 6, 4, 5, 0}));
    EXPECT_EQ(out[static_cast<size_t>(count) * 4 - 1], 0);
    EXPECT_EQ(out[static_cast<size_t>(count) * 4], 0xAB);
    EXPECT_TRUE(d.HasPalette(0, -1));
    // The bitmap header: plain rows, the palette after it.
    ASSERT_EQ(d.GetBitmapInfoSize(0, -1), 40u + 4 * count);
    ByteVector info(40 + 4 * count);
    auto* header = reinterpret_cast<plat::BitmapInfoHeader*>(info.data());
    ASSERT_EQ(d.GetBitmapInfo(header, 0, -1), 0);
    EXPECT_EQ(header->compression, 0u);
    EXPECT_EQ(header->bitCount, colours256 ? 8 : 4);
    EXPECT_EQ(header->width, 8);
    // A negative height marks a bitmap whose rows run from the top down.
    EXPECT_EQ(header->height, -1);
    EXPECT_EQ(ByteVector(info.begin() + 40, info.begin() + 44), ByteVector({3, 1, 2, 0}));
  }
}

TEST(QonBGDmag, SetLinePositionDecodesForward) {
  MagPicture p = Literal(false, 0, 63, 12);
  for (int32_t y = 2; y < 12; ++y) p.flagRows[y][3] = static_cast<uint8_t>((y % 15 + 1) << 4 | 4);
  const ByteVector file = p.Build();
  const Decoded all = Decode(file);
  ASSERT_EQ(all.begin, 0);
  QonBGFioMem stream(file.data(), static_cast<int32_t>(file.size()));
  QonBGDmag d(&stream);
  ASSERT_EQ(d.Open(), 0);
  ASSERT_EQ(d.BeginDecode(0, -1), 0);
  ByteVector line(static_cast<size_t>(all.rowBytes));
  // Covers jumps forward, a jump back, a repeat of the line just read, the first line and the last
  // one.
  for (int32_t target : {5, 9, 2, 2, 0, 11}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(d.SetLinePosition(target), 0);
    EXPECT_EQ(d.GetLinePosition(), target);
    ASSERT_EQ(d.ReadLine(line.data()), 0);
    EXPECT_EQ(line, all.lines[target]);
  }
  // The line count itself is a valid position, the end; only one beyond it is refused.
  EXPECT_EQ(d.SetLinePosition(12), 0);
  EXPECT_EQ(d.ReadLine(line.data()), QON_BG_PAST_END);
  EXPECT_EQ(d.SetLinePosition(13), QON_BG_BAD_ARGUMENT);
  EXPECT_EQ(d.SetLinePosition(-1), QON_BG_BAD_ARGUMENT);
}

// Overwrites four bytes in place, lowest byte first; at + 3 must lie inside the file.
void PatchLe32(ByteVector* f, size_t at, int64_t v) {
  for (int32_t i = 0; i < 4; ++i) (*f)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(QonBGDmag, HeadersThatAreRefused) {
  const MagPicture base = Literal(false, 0, 15, 2);
  const size_t h = 12 + base.comment.size() + 1;  // the header offset
  // Changes a copy and builds it anew, so the section offsets stay consistent and only the corner
  // is wrong. With x0 = -8, x1 is still the larger signed value, but read as unsigned the count is
  // (8 - 65528 + 15) / 8, below zero.
  auto with = [&](auto change) {
    MagPicture p = base;
    change(&p);
    return p.Build();
  };
  ByteVector badSignature = base.Build();
  // Byte 6 is the first space after MAKI02, so the spaces are part of the signature.
  badSignature[6] = '3';
  ByteVector noEnd = base.Build();
  noEnd.resize(12);
  noEnd.insert(noEnd.end(), 200, 'x');
  ByteVector backwards = base.Build();
  // Flag A starts at 32 + 48 = 80 from the header start, so 10 lies before it.
  PatchLe32(&backwards, h + 16, 10);  // flag B before flag A
  ByteVector pixelsBehind = base.Build();
  PatchLe32(&pixelsBehind, h + 24, 70);  // pixel data before flag B
  ByteVector pastEnd = base.Build();
  PatchLe32(&pastEnd, h + 24, 1 << 20);
  ByteVector shortPalette = base.Build();
  // Leaves 20 of the 48 palette bytes.
  shortPalette.resize(h + 32 + 20);
  struct Case {
    const char* name;
    ByteVector file;
    int32_t open;
  } cases[] = {
      {"signature", badSignature, QON_BG_UNSUPPORTED},
      {"no end of the comment", noEnd, QON_BG_STREAM_FAILED},
      {"x1 < x0", with([](MagPicture* p) { p->x0 = 20; }), QON_BG_UNSUPPORTED},
      {"y1 < y0", with([](MagPicture* p) { p->y0 = 5; }), QON_BG_UNSUPPORTED},
      {"no flags per line", with([](MagPicture* p) { p->x0 = -8; }), QON_BG_UNSUPPORTED},
      {"flag B before flag A", backwards, QON_BG_UNSUPPORTED},
      {"pixels before flag B", pixelsBehind, QON_BG_UNSUPPORTED},
      {"sections past the file", pastEnd, QON_BG_UNSUPPORTED},
      {"short palette", shortPalette, QON_BG_STREAM_FAILED},
      {"short signature", ByteVector({'M', 'A', 'K'}), QON_BG_STREAM_FAILED},
      {"the picture itself", base.Build(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.file).open, c.open);
  }
}

TEST(QonBGDmag, PixelDataRunningOut) {
  MagPicture p = Literal(true, 0, 7, 4);
  p.units.resize(p.units.size() - 3);  // the last line lacks half of its last unit
  const ByteVector file = p.Build();
  QonBGFioMem stream(file.data(), static_cast<int32_t>(file.size()));
  QonBGDmag d(&stream);
  ASSERT_EQ(d.Open(), 0);
  ASSERT_EQ(d.BeginDecode(0, -1), 0);
  uint8_t line[8];
  for (int32_t y = 0; y < 3; ++y) ASSERT_EQ(d.ReadLine(line), 0);
  EXPECT_EQ(d.ReadLine(line), QON_BG_STREAM_FAILED);
  EXPECT_EQ(d.ReadLine(line), QON_BG_STREAM_FAILED);
  // The failure sticks: even a seek back to a line that was read well is refused until decoding
  // begins again.
  EXPECT_EQ(d.SetLinePosition(1), QON_BG_STREAM_FAILED);
  ASSERT_EQ(d.EndDecode(), 0);
  ASSERT_EQ(d.BeginDecode(0, -1), 0);
  ASSERT_EQ(d.ReadLine(line), 0);
  EXPECT_EQ(line[0], p.units[0]);
  EXPECT_EQ(d.Close(), 0);
  EXPECT_EQ(d.ReadLine(line), QON_BG_NOT_OPEN);
}

}  // namespace
