// IFD layout, sorted tag lists, lookups and hostile input.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonBasicLibs/metadata/QonZTiffIfdChainGuard.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An IFD image built by hand: count, entries as given, next offset.
Bytes RawIfd(const std::vector<Bytes>& entries, uint32_t next, bool big) {
  // The image is 2 bytes of count, 12 per entry and 4 for the next offset, so three entries give 2
  // + 36 + 4 = 42 bytes. Values too long for an entry must be added by the caller.
  Bytes b(2);
  WriteUInt16(b.data(), uint32_t(entries.size()), big);
  for (const Bytes& e : entries) b.insert(b.end(), e.begin(), e.end());
  uint8_t n[4];
  WriteUInt32(n, next, big);
  b.insert(b.end(), n, n + 4);
  return b;
}
// The value field is written as one 32-bit number. An inline SHORT occupies its first two bytes,
// so in big-endian data the value 5 has to be passed as 0x00050000.
Bytes RawEntry(uint16_t id, uint16_t type, uint32_t count, uint32_t field, bool big) {
  Bytes e(12);
  WriteUInt16(e.data(), id, big);
  WriteUInt16(e.data() + 2, type, big);
  WriteUInt32(e.data() + 4, count, big);
  WriteUInt32(e.data() + 8, field, big);
  return e;
}

// Returns the ids in list order, so a comparison checks the sorting as well as the contents.
std::vector<uint16_t> Ids(QonZTiffExifIFD& ifd) {
  std::vector<uint16_t> ids;
  QonZTiffExifTag t;
  for (int32_t i = 0; i < ifd.GetTagCount(); ++i) {
    EXPECT_EQ(0, ifd.GetTagAt(&t, i));
    ids.push_back(t.GetId());
  }
  return ids;
}

QonZTiffExifTag Long(uint16_t id, std::vector<uint32_t> v) {
  QonZTiffExifTag t;
  EXPECT_EQ(0, t.SetLongArray(id, v.data(), int32_t(v.size())));
  return t;
}
QonZTiffExifTag Short(uint16_t id, std::vector<uint16_t> v) {
  QonZTiffExifTag t;
  EXPECT_EQ(0, t.SetShortArray(id, v.data(), int32_t(v.size())));
  return t;
}

// One LONG[3] tag takes 2 + 12 + 4 = 18 bytes of table and 12 bytes of values, 30 in all.
TEST(QonZTiffExifIFDTest, WorkedLayoutIsByteExact) {
  QonZTiffExifIFD ifd;
  ASSERT_EQ(0, ifd.InsertTag(Long(273, {0x11223344, 2, 3}), -2));
  EXPECT_EQ(30, ifd.GetWriteSize());
  for (bool last : {true, false}) {
    QonZBuffer<uint8_t> out;
    // The third argument is the base for value offsets and the last one the base for the next-IFD
    // offset. With 0 and 1000 the values are at 18, while a following IFD is announced at 1000 +
    // 30 = 1030.
    ASSERT_EQ(0, ifd.WriteToBuffer(&out, false, 0, last, 1000));
    const Bytes expect = {1,    0,    0x11, 0x01, 4, 0, 3, 0, 0, 0, 18, 0, 0, 0,
                          0,    0,    0,    0,    // next IFD, patched below
                          0x44, 0x33, 0x22, 0x11, 2, 0, 0, 0, 3,  0, 0, 0};
    Bytes e = expect;
    // The next-IFD field follows the count and the single entry, at 2 + 12 = 14.
    if (!last) WriteUInt32(e.data() + 14, 1030, false);
    ASSERT_EQ(30, out.GetCount());
    EXPECT_EQ(e, Bytes(out.GetData(), out.GetData() + 30));
  }
  QonZTiffExifTag t;
  ASSERT_EQ(0, ifd.GetTagAt(&t, 0));
  EXPECT_EQ(18u, t.GetValueOffset()) << "where the values went";

  QonZTiffExifIFD ascii;
  QonZTiffExifTag a;
  // With its terminator the text has 5 bytes, one too many for the entry's value field. It goes to
  // the value area and is padded to an even length: 18 + 6 = 24.
  a.SetAscii(270, "abcd");
  ascii.InsertTag(a, -1);
  EXPECT_EQ(24, ascii.GetWriteSize());
  QonZTiffExifIFD empty;
  QonZBuffer<uint8_t> out;
  EXPECT_EQ(-1, empty.WriteToBuffer(&out, true, 0, true, 0));
}

TEST(QonZTiffExifIFDTest, ReadSortsAndRoundTripsBothOrders) {
  for (bool big : {true, false}) {
    SCOPED_TRACE(big);
    // Entries 272, 271, 256 at position 8 of a buffer whose header is at 0;
    // 271 has 6 ASCII bytes at offset 100.
    Bytes file(120, 0);
    // The entries are in descending id order on purpose, so the ascending list further down proves
    // that reading sorts. The zero fields of 272 and 256 are filled in afterwards.
    Bytes ifd = RawIfd({RawEntry(272, 2, 3, 0, big), RawEntry(271, 2, 6, 100, big), RawEntry(256, 3, 1, 0, big)}, 0, big);
    std::memcpy(file.data() + 8, ifd.data(), ifd.size());
    std::memcpy(file.data() + 8 + 2 + 8, "ab", 3);  // inline value of 272
    // Third entry: 8 for the IFD's position, 2 for the count, 24 for two entries, then 8 to the
    // value field.
    WriteUInt16(file.data() + 8 + 2 + 24 + 8, 640, big);
    std::memcpy(file.data() + 100, "Maker", 6);
    QonZStorageMemBrowse s(file.data(), int32_t(file.size()));
    s.Seek(8, QON_SEEK_BEGIN);
    QonZTiffExifIFD in;
    ASSERT_EQ(0, in.ReadFrom(&s, big, 0, false));
    EXPECT_EQ(8 + 2 + 36, s.Tell()) << "left at the next-IFD offset";
    EXPECT_EQ(8u, in.GetIfdOffset());
    EXPECT_EQ((std::vector<uint16_t>{256, 271, 272}), Ids(in));
    EXPECT_EQ(640, in.GetImageWidth());
    QonZTiffExifTag t;
    ASSERT_EQ(0, in.FindTag(&t, 272, nullptr));
    EXPECT_EQ(8u + 2 + 8, t.GetValueOffset()) << "entry position + 8";

    // Written and read back: the same tags in id order with the same bytes.
    QonZStorageMemoryWrite w;
    w.Seek(8, QON_SEEK_BEGIN);
    // The storage position, here 8, decides where the IFD goes, and value offsets count from base
    // 0. The read below must use the same base to find the values again.
    ASSERT_EQ(0, in.WriteTo(&w, big, 0, true, 0));
    EXPECT_EQ(8 + in.GetWriteSize(), w.GetSize());
    w.Seek(8, QON_SEEK_BEGIN);
    QonZTiffExifIFD again;
    ASSERT_EQ(0, again.ReadFrom(&w, big, 0, false));
    ASSERT_EQ(3, again.GetTagCount());
    for (int32_t i = 0; i < 3; ++i) {
      QonZTiffExifTag x, y;
      in.GetTagAt(&x, i);
      again.GetTagAt(&y, i);
      EXPECT_EQ(x.GetId(), y.GetId());
      ASSERT_EQ(x.GetDataSize(), y.GetDataSize());
      EXPECT_EQ(0, std::memcmp(x.GetData(), y.GetData(), size_t(x.GetDataSize())));
    }
  }
}

// Position -2 inserts by id, behind tags with an equal id, and -1 appends. A position from 0 up to
// the tag count is taken literally.
TEST(QonZTiffExifIFDTest, InsertOrderPositionsAndCap) {
  QonZTiffExifIFD ifd;
  ASSERT_EQ(0, ifd.InsertTag(Long(273, {1}), -2));
  ASSERT_EQ(0, ifd.InsertTag(Long(256, {5}), -2));
  ASSERT_EQ(0, ifd.InsertTag(Long(273, {2}), -2));
  ASSERT_EQ(0, ifd.InsertTag(Long(274, {1}), -2));
  EXPECT_EQ((std::vector<uint16_t>{256, 273, 273, 274}), Ids(ifd));
  QonZBuffer<uint32_t> strips;
  ASSERT_EQ(0, ifd.GetStripOffsets(&strips));
  EXPECT_EQ(1u, *strips.At(0)) << "the first of two equal ids";
  // The list holds four tags, so 4 is the last valid position and 5 is refused.
  EXPECT_EQ(-1, ifd.InsertTag(Long(1, {1}), 5));
  EXPECT_EQ(-1, ifd.InsertTag(Long(1, {1}), -3));
  // An explicit position overrides the sorting: id 1 ends up behind 274.
  ASSERT_EQ(0, ifd.InsertTag(Long(1, {1}), 4));
  EXPECT_EQ(-1, ifd.DeleteTagAt(5));
  // SetTag replaces a tag whose id is present and otherwise inserts by id. 256 changes in place,
  // while 257 lands between 256 and 273 even though the list now ends with the unsorted id 1.
  ASSERT_EQ(0, ifd.SetTag(Long(256, {9})));
  EXPECT_EQ(9, ifd.GetImageWidth());
  ASSERT_EQ(0, ifd.SetTag(Long(257, {4})));
  EXPECT_EQ((std::vector<uint16_t>{256, 257, 273, 273, 274, 1}), Ids(ifd));
  QonZTiffExifIFD copy(ifd);
  ASSERT_EQ(0, ifd.DeleteTagAt(0));
  EXPECT_EQ(9, copy.GetImageWidth()) << "copies are deep";
  // A missing width is reported as INT32_MIN, a missing compression as -1.
  EXPECT_EQ(INT32_MIN, ifd.GetImageWidth());
  EXPECT_EQ(-1, ifd.GetCompression());

  // The count is 16 bits wide: the 65536th tag is refused, count and list
  // stay in step.
  QonZTiffExifIFD full;
  QonZTiffExifTag t = Short(7, {1});
  for (int32_t i = 0; i < QonZTiffExifIFD::kMaxTags; ++i) ASSERT_EQ(0, full.InsertTag(t, -1));
  EXPECT_EQ(-1, full.InsertTag(t, -2));
  EXPECT_EQ(65535, full.GetTagCount());
  EXPECT_EQ(0, full.GetTagAt(&t, 65534));
  EXPECT_EQ(-1, full.GetTagAt(&t, 65535));
}

TEST(QonZTiffExifIFDTest, LookupsOfImageAndDngTags) {
  QonZTiffExifIFD ifd;
  // The pattern code needs a 2 x 2 repeat size. The bytes 1, 0, 2, 1 then give code 1, and the
  // same bytes with a size of 2 x 3 give -1.
  ifd.SetTag(Short(33421, {2, 2}));
  QonZTiffExifTag cfa;
  const uint8_t pattern[] = {1, 0, 2, 1};
  cfa.SetByteArray(33422, pattern, 4);
  ifd.SetTag(cfa);
  EXPECT_EQ(1, ifd.GetCFAPatternCode());
  ifd.SetTag(Short(33421, {2, 3}));
  int32_t a = 0, b = 0;
  ASSERT_EQ(0, ifd.GetCFARepeatPatternDim(&a, &b));
  EXPECT_EQ(3, a) << "the first output gets the second value";
  EXPECT_EQ(-1, ifd.GetCFAPatternCode());
  // The repeat size must have exactly two values; three are refused.
  ifd.SetTag(Short(33421, {2, 2, 2}));
  EXPECT_EQ(-1, ifd.GetCFARepeatPatternDim(&a, &b));

  QonZBuffer<QonZTiffSRational> m9(9, true);
  // The values 1 to 9 fill the matrix column by column: value number 3 * c + r, counted from 0,
  // goes to m[r][c]. The second value, 2, therefore lands in m[1][0].
  for (int32_t i = 0; i < 9; ++i) *m9.At(i) = {i + 1, 1};
  QonZTiffExifTag cm;
  cm.SetSRationalArray(50721, m9);
  ifd.SetTag(cm);
  double m[3][3] = {};
  ASSERT_EQ(0, ifd.GetColorMatrix1(m));
  const double rows[3][3] = {{1, 4, 7}, {2, 5, 8}, {3, 6, 9}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(rows[r][c], m[r][c]);
  EXPECT_EQ(-1, ifd.GetColorMatrix2(m));

  ifd.SetTag(Long(254, {1}));
  EXPECT_EQ(1, ifd.IsReducedImage());
  ifd.SetTag(Long(254, {0}));
  EXPECT_EQ(0, ifd.IsReducedImage());
  // A missing tag gives -1, which keeps it apart from a tag that says 0.
  EXPECT_EQ(-1, QonZTiffExifIFD().IsReducedImage());

  ifd.SetTag(Short(50713, {2, 4}));
  // An output that isn't wanted may be null. Here the second output gets the second value, unlike
  // the CFA repeat size above.
  ASSERT_EQ(0, ifd.GetBlackLevelRepeatDim(nullptr, &b));
  EXPECT_EQ(4, b);
  QonZTiffExifTag scale;
  scale.SetRational(50718, 3, 2);
  ifd.SetTag(scale);
  double h = 0, v = 0;
  EXPECT_EQ(-1, ifd.GetDefaultScale(&h, &v)) << "needs two values";
  ifd.SetTag(Short(50720, {4000, 3000}));
  ASSERT_EQ(0, ifd.GetDefaultCropSize(&a, &b));
  EXPECT_EQ(3000, b);
  ifd.SetTag(Short(279, {10, 20}));
  QonZBuffer<uint32_t> counts;
  ASSERT_EQ(0, ifd.GetStripByteCounts(&counts));
  EXPECT_EQ(20u, *counts.At(1));
  EXPECT_EQ(-1, ifd.GetReferenceBlackWhite(&counts)) << "SHORT is refused";
  QonZBuffer<double> black;
  ifd.SetTag(Short(50714, {256, 257}));
  ASSERT_EQ(0, ifd.GetBlackLevel(&black));
  EXPECT_EQ(257.0, *black.At(1));
}

// Entries a read does not keep are remembered by id, so that a reader can
// tell a damaged tag from an absent one: no values, a type no reader knows,
// a count whose values no tag can hold. A copy keeps what its source read
// lacked; the next read forgets the last one's.
TEST(QonZTiffExifIFDTest, EntriesNotKeptAreRememberedById) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "MM" : "II");
    // The large counts also catch 32-bit size arithmetic: 0x80000000 SHORT values need 2^32 bytes,
    // which would wrap to 0 and look like an empty value.
    Bytes file = RawIfd({RawEntry(256, 3, 1, big ? 0x00050000 : 5, big), RawEntry(33421, 3, 0, 0, big),
                         RawEntry(33422, 14, 4, 0, big), RawEntry(50712, 3, 0x80000000u, 8, big),
                         RawEntry(50721, 10, 0xFFFFFFFFu, 8, big)},
                        0, big);
    QonZStorageMemBrowse s(file.data(), int32_t(file.size()));
    QonZTiffExifIFD ifd;
    // With true as the last argument the read passes over entries it can't keep and still
    // succeeds; with false it stops at the first one, as the next test shows.
    ASSERT_EQ(0, ifd.ReadFrom(&s, big, 0, true));
    EXPECT_EQ((std::vector<uint16_t>{256}), Ids(ifd));
    for (uint16_t id : {33421, 33422, 50712, 50721}) EXPECT_TRUE(ifd.HadUnkeptEntry(id)) << id;
    for (uint16_t id : {256, 257}) EXPECT_FALSE(ifd.HadUnkeptEntry(id)) << id;
    const QonZTiffExifIFD copy(ifd);
    EXPECT_TRUE(copy.HadUnkeptEntry(50712));

    Bytes sound = RawIfd({RawEntry(256, 3, 1, big ? 0x00050000 : 5, big)}, 0, big);
    QonZStorageMemBrowse t(sound.data(), int32_t(sound.size()));
    // The same object is read again, since it is the second read that has to clear the remembered
    // ids.
    ASSERT_EQ(0, ifd.ReadFrom(&t, big, 0, true));
    EXPECT_FALSE(ifd.HadUnkeptEntry(50712));
  }
}

TEST(QonZTiffExifIFDTest, BadEntriesAndValueAreasOutsideTheData) {
  const bool big = true;
  // 256 SHORT inline, 300 of type 14, 273 LONG[4] whose values lie past the end.
  Bytes file = RawIfd({RawEntry(256, 3, 1, 0x00050000, big), RawEntry(300, 14, 1, 0, big),
                       RawEntry(273, 4, 4, 1000, big)},
                      0, big);
  QonZStorageMemBrowse s(file.data(), int32_t(file.size()));
  QonZTiffExifIFD ifd;
  EXPECT_EQ(-1, ifd.ReadFrom(&s, big, 0, false));
  EXPECT_EQ((std::vector<uint16_t>{256}), Ids(ifd)) << "tags before the bad entry stay";
  // The failed read moved the storage position, so the second attempt has to start from the
  // beginning again.
  s.Seek(0, QON_SEEK_BEGIN);
  EXPECT_EQ(-1, ifd.ReadFrom(&s, big, 0, true)) << "the value area lies past the end";
  EXPECT_EQ((std::vector<uint16_t>{256, 273}), Ids(ifd));
  // Even on this failure the storage is left at the next-IFD field, so a caller could still follow
  // the chain.
  EXPECT_EQ(2 + 36, s.Tell());
  QonZTiffExifTag t;
  ifd.GetTagAt(&t, 1);
  // Tag 273 stays in the list with its id, type and count but without values, so callers must
  // check HasData before using them.
  EXPECT_FALSE(t.HasData());
  QonZBuffer<uint8_t> none;
  EXPECT_EQ(-1, ifd.WriteToBuffer(&none, big, 0, true, 0)) << "values never read cannot be written";
  EXPECT_EQ(0, none.GetCount());

  // An entry table that cannot fit in the data is refused up front.
  Bytes claim = {0xFF, 0xFF, 0, 0, 0, 0};
  // The count claims 65535 entries of 12 bytes, 786420 bytes in all, while the data has 6.
  QonZStorageMemBrowse c(claim.data(), int32_t(claim.size()));
  EXPECT_EQ(-1, ifd.ReadFrom(&c, big, 0, false));

  // Offsets that wrap 32 bits from the header position are refused too.
  Bytes wrap(8, 0);
  // With the header at 8, the offset 0xFFFFFFF8 adds up to 2^32. Cut to 32 bits that is 0, where
  // the 8 bytes of this LONG[2] would be readable, so a wrapped sum would go unnoticed.
  Bytes wrapIfd = RawIfd({RawEntry(273, 4, 2, 0xFFFFFFF8, big)}, 0, big);
  wrap.insert(wrap.end(), wrapIfd.begin(), wrapIfd.end());
  wrap.resize(64, 0);
  QonZStorageMemBrowse w(wrap.data(), int32_t(wrap.size()));
  w.Seek(8, QON_SEEK_BEGIN);
  QonZTiffExifIFD shifted;
  EXPECT_EQ(-1, shifted.ReadFrom(&w, big, 8, false));

  // Every truncation of a valid IFD gives a status, never a crash.
  QonZTiffExifIFD good;
  good.SetTag(Long(273, {1, 2, 3}));
  good.SetTag(Short(258, {8, 8, 8}));
  QonZBuffer<uint8_t> bytes;
  // The full image has 48 bytes: a table of 2 + 24 + 4, then 6 bytes of SHORT and 12 of LONG
  // values. The longest cut, 47 bytes, lacks just the last value byte.
  ASSERT_EQ(0, good.WriteToBuffer(&bytes, big, 0, true, 0));
  for (int32_t n = 0; n < bytes.GetCount(); ++n) {
    QonZStorageMemBrowse cut(bytes.GetData(), n);
    QonZTiffExifIFD r;
    EXPECT_NE(0, r.ReadFrom(&cut, big, 0, false)) << n;
  }
}

TEST(QonZTiffExifIFDTest, ChainGuardRefusesLoopsAndOffsetsOutside) {
  // In 100 bytes of data an IFD at 98 still has room for its 2-byte count, ending exactly at 100.
  QonZTiffIfdChainGuard guard(int64_t{100}, 0);
  EXPECT_EQ(0, guard.Admit(8));
  EXPECT_EQ(-1, guard.Admit(8)) << "an IFD met again is a loop";
  EXPECT_EQ(0, guard.Admit(98));
  EXPECT_EQ(-1, guard.Admit(99)) << "the entry count would pass the end";
  EXPECT_EQ(-1, guard.Admit(0xFFFFFFFF));
  // A length of -1 means unknown, so there is no end to check against. With the header at 16,
  // 0x7FFFFFF0 reaches 0x80000000, one more than a signed 32-bit position can hold.
  QonZTiffIfdChainGuard unknown(int64_t{-1}, 16);
  EXPECT_EQ(-1, unknown.Admit(0x7FFFFFF0));
  // The even offsets are all different, and the refused one above took no place. Offset 1 is new
  // as well, so its refusal comes from the cap and not from the loop check.
  for (int32_t i = 0; i < QonZTiffIfdChainGuard::kMaxIfds; ++i) ASSERT_EQ(0, unknown.Admit(uint32_t(2 * i)));
  EXPECT_EQ(-1, unknown.Admit(1));
}

}  // namespace
