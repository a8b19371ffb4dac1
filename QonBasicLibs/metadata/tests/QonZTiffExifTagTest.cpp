// Tag packing in both byte orders, conversions, setters and dump lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A 12-byte entry built by hand in the given order.
Bytes Entry(uint16_t id, uint16_t type, uint32_t count, const Bytes& field, bool big) {
  // The layout is id at byte 0, type at 2, count at 4 and a four-byte field at 8. Starting from
  // zeros means that a field shorter than four bytes leaves zero padding behind it.
  Bytes e(12, 0);
  WriteUInt16(e.data(), id, big);
  WriteUInt16(e.data() + 2, type, big);
  WriteUInt32(e.data() + 4, count, big);
  // Bytes past the fourth are dropped, so a caller may pass a complete value list that would not
  // fit inline. The field then holds the first four value bytes, not a meaningful offset.
  for (size_t i = 0; i < field.size() && i < 4; ++i) e[8 + i] = field[i];
  return e;
}

// The null name table selects the built-in tag names. Dump reports success as 0, and its text is
// returned as a std::string so that a mismatch prints readably.
std::string DumpOf(const QonZTiffExifTag& t) {
  QonZStringEx2 s;
  EXPECT_EQ(0, t.Dump(&s, nullptr));
  return s.GetString();
}

// Builds a tag the way a reader would: first the 12-byte entry, then the values if they lie
// outside it. The same byte list serves both steps, so tests need not care whether a value is
// inline.
QonZTiffExifTag FromFile(uint16_t id, uint16_t type, uint32_t count, const Bytes& values, bool big) {
  QonZTiffExifTag t;
  Bytes e = Entry(id, type, count, values, big);
  EXPECT_EQ(0, t.ReadEntry(e.data(), 100, big));
  // ReadEntry already holds the data when the values fit in four bytes. SetValueBytes refuses a
  // tag that has data, so calling it without this check would fail for small values.
  if (!t.HasData()) {
    EXPECT_EQ(0, t.SetValueBytes(values.data(), big));
  }
  return t;
}

TEST(QonZTiffExifTagTest, TypeSizesAndByteOrderWords) {
  // The index is the TIFF type code. Codes 0 and 14 are outside the known range and give -1.
  // RATIONAL at index 5 is 8 bytes because it is a pair of 32-bit numbers.
  const int32_t sizes[] = {-1, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, -1};
  for (uint32_t type = 0; type < 15; ++type) EXPECT_EQ(sizes[type], GetTiffTypeSize(type)) << type;
  uint8_t b[4];
  WriteUInt32(b, 0x01020304, true);
  EXPECT_EQ(Bytes({1, 2, 3, 4}), Bytes(b, b + 4));
  EXPECT_EQ(0x04030201u, ReadUInt32(b, false));
  // Only the low 16 bits are stored: 0xABCD1234 becomes the bytes 0x34 0x12. Reading them
  // little-endian gives 0x1234, and big-endian gives 0x3412.
  WriteUInt16(b, 0xABCD1234, false);
  EXPECT_EQ(0x1234, ReadUInt16(b, false));
  EXPECT_EQ(0x3412, ReadUInt16(b, true));
}

// Every type through entry reading, value fetch, host values and writing
// back in both orders: the file bytes must come back unchanged.
TEST(QonZTiffExifTagTest, ValueBytesRoundTripEveryTypeBothOrders) {
  // One row holds the same values in both byte orders. Index 1 is the one checked, so that a
  // getter which ignores its index or uses a wrong element size is noticed.
  struct Case {
    uint16_t type;
    uint32_t count;
    Bytes big;      // file bytes, big-endian
    Bytes little;   // the same values little-endian
    double value1;  // GetDoubleAt(1), or NaN where refused
  };
  // Preset into the result before GetDoubleAt is called. A refused call leaves it untouched, so
  // one comparison covers both accepted and refused rows. The DOUBLE row is refused because its
  // count is 1 and index 1 lies past it; the IFD row because of its type.
  const double kRefused = -12345;
  const std::vector<Case> cases = {
      {1, 3, {1, 2, 0xFF}, {1, 2, 0xFF}, 2},
      {2, 5, {'a', 'b', 'c', 'd', 0}, {'a', 'b', 'c', 'd', 0}, 'b'},
      {3, 2, {0x12, 0x34, 0xFF, 0xFE}, {0x34, 0x12, 0xFE, 0xFF}, 0xFFFE},
      {4, 2, {0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF}, {0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
      {5, 2, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 2}, {1, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0}, 3.5},
      {6, 2, {0x80, 0xFF}, {0x80, 0xFF}, -1},
      {7, 2, {9, 8}, {9, 8}, 8},
      {8, 2, {0x80, 0x00, 0xFF, 0xFE}, {0x00, 0x80, 0xFE, 0xFF}, -2},
      {9, 2, {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE}, {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}, -2},
      {10,
       2,
       {0, 0, 0, 1, 0, 0, 0, 2, 0xFF, 0xFF, 0xFF, 0xF9, 0, 0, 0, 2},
       {1, 0, 0, 0, 2, 0, 0, 0, 0xF9, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0},
       -3.5},
      {11, 2, {0x3F, 0x80, 0, 0, 0xC0, 0x20, 0, 0}, {0, 0, 0x80, 0x3F, 0, 0, 0x20, 0xC0}, -2.5},
      {12, 1, {0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}, {0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0x09, 0x40}, kRefused},
      {13, 2, {0, 0, 0, 8, 0, 0, 1, 0}, {8, 0, 0, 0, 0, 1, 0, 0}, kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    QonZTiffExifTag fromBig = FromFile(300, c.type, c.count, c.big, true);
    QonZTiffExifTag fromLittle = FromFile(300, c.type, c.count, c.little, false);
    // This stops the test before the memcmp below could run past a shorter buffer.
    ASSERT_EQ(fromBig.GetDataSize(), int32_t(c.big.size()));
    // Data are kept in host order, so the two sources must agree in memory whatever order they
    // were read in.
    EXPECT_EQ(0, std::memcmp(fromBig.GetData(), fromLittle.GetData(), c.big.size())) << "host values differ";
    for (bool big : {true, false}) {
      uint32_t padded = 0;
      // The spare byte starts as 0xEE, so the zero expected there for odd sizes can only come from
      // WriteValueBytes itself.
      Bytes out(c.big.size() + 1, 0xEE);
      ASSERT_EQ(0, fromBig.WriteValueBytes(out.data(), &padded, big));
      // Value areas are padded to an even length: 3 bytes report 4, 5 report 6, and 4 stay 4.
      EXPECT_EQ(c.big.size() + (c.big.size() & 1), padded);
      EXPECT_EQ(big ? c.big : c.little, Bytes(out.begin(), out.begin() + c.big.size()));
      if (c.big.size() & 1) {
        EXPECT_EQ(0, out[c.big.size()]);
      }
    }
    double d = kRefused;
    fromBig.GetDoubleAt(&d, 1);
    EXPECT_DOUBLE_EQ(c.value1, d);
  }
}

TEST(QonZTiffExifTagTest, EntryInlineValuesAndValueArea) {
  // Two SHORTs inside a big-endian entry; written back little-endian.
  QonZTiffExifTag t;
  // Read big-endian, the field holds the shorts 8 and 256. Together they take exactly four bytes,
  // the largest size that still stays inside the entry.
  Bytes e = Entry(258, 3, 2, {0x00, 0x08, 0x01, 0x00}, true);
  ASSERT_EQ(0, t.ReadEntry(e.data(), 10, true));
  // The field begins 8 bytes into the entry, so an entry at position 10 has its inline value at
  // 18.
  EXPECT_EQ(18u, t.GetValueOffset());
  uint8_t w[12];
  // The value area offset 999 is ignored because the values are inline. Id 258 is 0x0102 and comes
  // out as 02 01, and the shorts 8 and 256 come out as 8 0 and 0 1.
  ASSERT_EQ(0, t.WriteEntry(w, 999, false));
  EXPECT_EQ(Bytes({0x02, 0x01, 3, 0, 2, 0, 0, 0, 8, 0, 0, 1}), Bytes(w, w + 12));

  // LONG count 0: accepted without data, refused on writing.
  e = Entry(273, 4, 0, {}, false);
  ASSERT_EQ(0, t.ReadEntry(e.data(), 0, false));
  EXPECT_FALSE(t.HasData());
  EXPECT_EQ(-1, t.WriteEntry(w, 0, false));

  // Type 14 refused unless its count is 0; a byte size beyond 31 bits too.
  e = Entry(1, 14, 1, {}, false);
  EXPECT_EQ(-1, t.ReadEntry(e.data(), 0, false));
  e = Entry(1, 14, 0, {}, false);
  EXPECT_EQ(0, t.ReadEntry(e.data(), 0, false));
  // 0x20000000 DOUBLEs need 2^32 bytes, a product that wraps to 0 in 32-bit arithmetic. The size
  // check therefore has to hold for the full product, not for its low half.
  e = Entry(1, 12, 0x20000000, {}, false);
  EXPECT_EQ(-1, t.ReadEntry(e.data(), 0, false));
  e = Entry(1, 5, 0xFFFFFFFF, {}, true);
  EXPECT_EQ(-1, t.ReadEntry(e.data(), 0, true));

  // An entry with values outside keeps the offset; ASCII 3 inline, 5 padded.
  ASSERT_EQ(0, t.SetAscii(270, "ab"));
  // "ab" and its terminator make 3 bytes. They sit at the left of the field with a zero after
  // them, and the offset 77 is not used.
  ASSERT_EQ(0, t.WriteEntry(w, 77, true));
  EXPECT_EQ(Bytes({'a', 'b', 0, 0}), Bytes(w + 8, w + 12));
  ASSERT_EQ(0, t.SetAscii(270, "abcd"));
  uint32_t padded = 0;
  // "abcd" and its terminator make 5 bytes, too many for the field, and the value area has to
  // reserve 6. The entry written next then carries the offset 77 instead of the text.
  EXPECT_TRUE(t.NeedsValueArea(&padded));
  EXPECT_EQ(6u, padded);
  ASSERT_EQ(0, t.WriteEntry(w, 77, true));
  EXPECT_EQ(77u, ReadUInt32(w + 8, true));

  // Data present: new file bytes are refused and the old data stay.
  uint8_t raw[5] = {'x', 'x', 'x', 'x', 0};
  EXPECT_EQ(-1, t.SetValueBytes(raw, false));
  EXPECT_EQ('a', t.GetData()[0]);
}

TEST(QonZTiffExifTagTest, IptcBytesNeverReordered) {
  const Bytes file = {1, 2, 3, 4, 5, 6, 7, 8};
  for (bool big : {true, false}) {
    // The tag is declared as two LONGs, which would normally be swapped as 32-bit words. This id
    // is treated as a plain byte stream, so the bytes keep their file order in memory too.
    QonZTiffExifTag t = FromFile(QON_TIFF_TAG_IPTC, 4, 2, file, big);
    EXPECT_EQ(file, Bytes(t.GetData(), t.GetData() + 8));
    Bytes out(8);
    uint32_t padded = 0;
    // Writing in the order opposite to the one read would expose a swap made on only one of the
    // two ways.
    ASSERT_EQ(0, t.WriteValueBytes(out.data(), &padded, !big));
    EXPECT_EQ(file, out);
  }
}

TEST(QonZTiffExifTagTest, SingleValueConversions) {
  // The two getters differ on purpose in this table. Integers are refused when the quotient has no
  // int32 value, while doubles from rationals are limited to 1e9 in size and a zero denominator
  // gives -1e10 with status 0.
  struct Case {
    const char* what;
    QonZTiffExifTag tag;
    int16_t intStatus;
    int32_t intValue;
    double doubleValue;
  };
  // Runs one setter on a fresh tag and returns the tag, so that each row can be written as a
  // single expression.
  auto tag = [](auto set) {
    QonZTiffExifTag t;
    set(t);
    return t;
  };
  // For example 3000000000/2 is 1500000000, which fits an int32 but is cut to 1e9 as a double.
  // INT32_MIN/-1 would be 2147483648, one too many for an int32. A LONG is not limited: 0xFFFFFFFF
  // gives 4294967295 as a double and -1 as an integer with the same bits.
  const std::vector<Case> cases = {
      {"rational 1/0", tag([](QonZTiffExifTag& t) { t.SetRational(1, 1, 0); }), -1, 0, -1e10},
      {"rational big", tag([](QonZTiffExifTag& t) { t.SetRational(1, 3000000000u, 2); }), 0, 1500000000, 1e9},
      {"srational -5/0", tag([](QonZTiffExifTag& t) { t.SetSRational(1, -5, 0); }), -1, 0, -1e10},
      {"srational low", tag([](QonZTiffExifTag& t) { t.SetSRational(1, -2000000000, 1); }), 0, -2000000000, -1e9},
      {"srational 7/2", tag([](QonZTiffExifTag& t) { t.SetSRational(1, 7, 2); }), 0, 3, 3.5},
      {"srational -7/2", tag([](QonZTiffExifTag& t) { t.SetSRational(1, -7, 2); }), 0, -3, -3.5},
      {"srational min/-1", tag([](QonZTiffExifTag& t) { t.SetSRational(1, INT32_MIN, -1); }), -1, 0, 1e9},
      {"long", tag([](QonZTiffExifTag& t) { t.SetLong(1, 0xFFFFFFFF); }), 0, -1, 4294967295.0},
      {"short", tag([](QonZTiffExifTag& t) { t.SetShort(1, 65535); }), 0, 65535, 65535},
      {"ascii", tag([](QonZTiffExifTag& t) { t.SetAscii(1, "\xC8"); }), 0, 0xC8, 0xC8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t i = 12345;
    EXPECT_EQ(c.intStatus, c.tag.GetIntegerAt(&i, 0));
    // A refused call must leave the caller's variable alone, hence the preset 12345.
    EXPECT_EQ(c.intStatus == 0 ? c.intValue : 12345, i);
    double d = 0;
    EXPECT_EQ(0, c.tag.GetDoubleAt(&d, 0));
    EXPECT_DOUBLE_EQ(c.doubleValue, d);
    EXPECT_EQ(-1, c.tag.GetIntegerAt(&i, c.tag.GetCount())) << "index past the count";
  }
  // FLOAT and DOUBLE truncate toward zero; NaN and huge values have no integer.
  const struct {
    Bytes bytes;
    uint16_t type;
    int16_t status;
    int32_t value;
  } reals[] = {{{0xC0, 0x60, 0, 0}, 11, 0, -3},
               {{0x7F, 0xC0, 0, 0}, 11, -1, 0},
               {{0x41, 0xF0, 0, 0, 0, 0, 0, 0}, 12, -1, 0},
               {{0x41, 0xEF, 0xFF, 0xFF, 0xFF, 0xE0, 0, 0}, 12, 0, -1}};
  for (const auto& r : reals) {
    QonZTiffExifTag t = FromFile(1, r.type, 1, r.bytes, true);
    int32_t v = 0;
    EXPECT_EQ(r.status, t.GetIntegerAt(&v, 0));
    if (r.status == 0) {
      EXPECT_EQ(r.value, v);
    }
  }
  // IFD values are refused by both single-value getters.
  QonZTiffExifTag ifd = FromFile(1, 13, 1, {0, 0, 0, 8}, true);
  int32_t v = 0;
  double d = 0;
  EXPECT_EQ(-1, ifd.GetIntegerAt(&v, 0));
  EXPECT_EQ(-1, ifd.GetDoubleAt(&d, 0));
}

TEST(QonZTiffExifTagTest, TypedArraysAcceptOnlyTheirTypes) {
  QonZTiffExifTag s;
  const uint16_t shorts[] = {1, 2, 65535};
  ASSERT_EQ(0, s.SetShortArray(258, shorts, 3));
  QonZBuffer<uint16_t> u16;
  ASSERT_EQ(0, s.GetShortArray(&u16));
  ASSERT_EQ(3, u16.GetCount());
  EXPECT_EQ(65535, *u16.At(2));
  QonZBuffer<uint32_t> u32;
  ASSERT_EQ(0, s.GetIntegerArray(&u32));
  EXPECT_EQ(65535u, *u32.At(2));
  // GetIntegerArray widens SHORTs, but GetLongArray insists on the LONG type. The buffer filled
  // just above must keep its three values after the refusal.
  EXPECT_EQ(-1, s.GetLongArray(&u32)) << "SHORT is no LONG";
  EXPECT_EQ(3, u32.GetCount()) << "a refused getter leaves the buffer alone";
  QonZBuffer<double> dbl;
  ASSERT_EQ(0, s.GetDoubleArray(&dbl));
  EXPECT_EQ(65535.0, *dbl.At(2));
  QonZStringEx2 text("kept");
  EXPECT_EQ(-1, s.GetAscii(&text));
  EXPECT_STREQ("kept", text.GetString());

  QonZTiffExifTag r;
  QonZBuffer<QonZTiffSRational> pairs(2, true);
  *pairs.At(0) = {-1, 4};
  *pairs.At(1) = {3, 0};
  ASSERT_EQ(0, r.SetSRationalArray(50721, pairs));
  EXPECT_EQ(QON_TIFF_SRATIONAL, r.GetType());
  EXPECT_EQ(2u, r.GetCount());
  // The array getter also accepts a list with a zero denominator in it. -1/4 gives -0.25, and the
  // other element is only checked as a raw pair below.
  ASSERT_EQ(0, r.GetDoubleArray(&dbl));
  EXPECT_EQ(-0.25, *dbl.At(0));
  QonZBuffer<QonZTiffRational> upairs;
  EXPECT_EQ(-1, r.GetRationalArray(&upairs));
  QonZBuffer<QonZTiffSRational> spairs;
  ASSERT_EQ(0, r.GetSRationalArray(&spairs));
  EXPECT_EQ(3, spairs.At(1)->numerator);

  // Empty sources are refused and leave the tag as it was.
  QonZBuffer<uint32_t> empty;
  // The type is compared after both refusals, because a setter that clears the tag before checking
  // its source would lose the SRATIONAL data.
  EXPECT_EQ(-1, r.SetLongArray(1, empty));
  EXPECT_EQ(-1, r.SetByteArray(1, nullptr, 3));
  EXPECT_EQ(QON_TIFF_SRATIONAL, r.GetType());

  // Copies share nothing.
  QonZTiffExifTag copy(r);
  EXPECT_NE(copy.GetData(), r.GetData());
  EXPECT_EQ(0, std::memcmp(copy.GetData(), r.GetData(), 16));
}

TEST(QonZTiffExifTagTest, DateTimeNowIsATwentyByteText) {
  QonZTiffExifTag t;
  ASSERT_EQ(0, t.SetDateTimeNow(306));
  EXPECT_EQ(QON_TIFF_ASCII, t.GetType());
  // "YYYY:MM:DD HH:MM:SS" has 19 characters and the count includes the terminator. The test stops
  // here if the size differs, since the terminator is read at index 19 below.
  ASSERT_EQ(20u, t.GetCount());
  const char* s = reinterpret_cast<const char*>(t.GetData());
  int y, mo, d, h, mi, se;
  EXPECT_EQ(6, std::sscanf(s, "%4d:%2d:%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &se));
  EXPECT_EQ('\0', s[19]);
}

TEST(QonZTiffExifTagTest, DumpLinesForEveryType) {
  struct Case {
    uint16_t id;
    uint16_t type;
    uint32_t count;
    Bytes big;
    const char* line;
  };
  // The rows fix the odd parts of the format: 12 BYTEs print only ten, 72/0 prints 0.0000, and a
  // negative SBYTE or SSHORT is sign-extended to eight hex digits while a positive 5 stays 0x05.
  // An unprintable UNDEFINED byte gets a substitute character, and FLOAT and DOUBLE print UNKNOWN
  // with no values.
  const std::vector<Case> cases = {
      {258, 3, 1, {0, 8}, "(  258)[0x00000064] BitsPerSample:SHORT[1] =  0x0008(    8)\n"},
      {1, 1, 12, Bytes(12, 0xAB),
       "(    1)[0x00000064] InteroperabilityIndex:BYTE[12] =  0xab(171) 0xab(171) 0xab(171) 0xab(171) 0xab(171)"
       " 0xab(171) 0xab(171) 0xab(171) 0xab(171) 0xab(171)\n"},
      {271, 2, 4, {'Q', 'o', 'n', 0}, "(  271)[0x00000064] Make:ASCII[4] = \"Qon\"\n"},
      {256, 4, 1, {0, 1, 0, 0}, "(  256)[0x00000064] ImageWidth:LONG[1] =  0x00010000(     65536)\n"},
      {282, 5, 1, {0, 0, 0, 72, 0, 0, 0, 1}, "(  282)[0x00000064] XResolution:RATIONAL[1] = 72/1(   72.0000)\n"},
      {282, 5, 1, {0, 0, 0, 72, 0, 0, 0, 0}, "(  282)[0x00000064] XResolution:RATIONAL[1] = 72/0(    0.0000)\n"},
      {9, 6, 2, {0xFF, 5}, "(    9)[0x00000064] UNKNOWN:SBYTE[2] =  0xffffffff(  -1) 0x05(   5)\n"},
      {37500, 7, 2, {0x0A, 'A'}, "(37500)[0x00000064] MakerNote:UNDEFINED[2] =  0x0a'\xA5' 0x41'A'\n"},
      {9, 8, 1, {0xFF, 0xFE}, "(    9)[0x00000064] UNKNOWN:SSHORT[1] =  0xfffffffe(    -2)\n"},
      {9, 9, 1, {0xFF, 0xFF, 0xFF, 0xFD}, "(    9)[0x00000064] UNKNOWN:SLONG[1] =  0xfffffffd(         -3)\n"},
      {37380, 10, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 3},
       "(37380)[0x00000064] ExposureBiasValue:SRATIONAL[1] = -1/3(   -0.3333)\n"},
      {9, 11, 1, {0, 0, 0, 0}, "(    9)[0x00000064] UNKNOWN:UNKNOWN\n"},
      {9, 12, 1, Bytes(8, 0), "(    9)[0x00000064] UNKNOWN:UNKNOWN\n"},
      {34665, 13, 1, {0, 0, 0, 8}, "(34665)[0x00000064] ExifIFDPointer:IFD[1] =  0x00000008(         8)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    QonZTiffExifTag t = FromFile(c.id, c.type, c.count, c.big, true);
    // Inline values would report 108, and longer ones the first four value bytes taken as an
    // offset. Setting 100 gives each row the same 0x00000064.
    t.SetValueOffset(100);
    EXPECT_EQ(c.line, DumpOf(t));
  }
  // A tag whose values were never fetched, a custom table, an unknown type.
  QonZTiffExifTag t;
  // Three LONGs take 12 bytes, so the field is an offset: 50, printed as 0x32. Nothing fetches the
  // values, which is what yields "No Data".
  Bytes e = Entry(273, 4, 3, {0, 0, 0, 50}, true);
  ASSERT_EQ(0, t.ReadEntry(e.data(), 0, true));
  EXPECT_EQ("(  273)[0x00000032] StripOffsets:LONG[3] = No Data\n", DumpOf(t));
  const QonZTiffExifTagName mine[] = {{273, "Mine"}, {0, "End"}};
  QonZStringEx2 s;
  t.Dump(&s, mine);
  EXPECT_EQ(std::string("(  273)[0x00000032] Mine:LONG[3] = No Data\n"), s.GetString());
  // A default tag has id 0 and so takes the name of the id 0 row. The exact match on the reused
  // string also shows that Dump replaces earlier text instead of appending to it.
  QonZTiffExifTag zero;
  zero.Dump(&s, mine);
  EXPECT_EQ(std::string("(    0)[0x00000000] End:UNKNOWN\n"), s.GetString());
}

}  // namespace
