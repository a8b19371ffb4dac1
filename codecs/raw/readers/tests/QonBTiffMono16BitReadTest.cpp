// The storage helpers of the reader base and the mono TIFF reader against
// libtiff's own scan lines of files with and without a "PENTAX" maker note.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "codecs/raw/decompress/tests/RawTestFiles.h"
#include "codecs/raw/decompress/tests/RawToolSupport.h"
#include "codecs/raw/readers/QonBTiffMono16BitRead.h"

namespace {

using namespace qon_rawtest;

// A one-strip grey TIFF of 16 or 12 bits whose Exif IFD holds the maker
// note (none when empty).
std::vector<uint8_t> MonoTiff(int width, int height, int bits, const std::vector<uint8_t>& strip,
                              const std::vector<uint8_t>& note, bool be) {
  std::vector<uint8_t> b = {uint8_t(be ? 'M' : 'I'), uint8_t(be ? 'M' : 'I')};
  Put16(b, 2, 42, be);
  Put32(b, 4, 8, be);
  // Fixed places keep the parts apart: the first IFD needs at most 2 + 10 * 12 + 4 = 126 bytes
  // from offset 8, well short of 512. A note must end before 2048 or the strip would overwrite it.
  const size_t exifAt = 512, stripAt = 2048;
  std::vector<TiffEntry> e = {Shorts(256, {uint32_t(width)}, be), Shorts(257, {uint32_t(height)}, be),
                              Shorts(258, {uint32_t(bits)}, be),  Shorts(259, {1}, be),
                              Shorts(262, {1}, be),               Long(273, uint32_t(stripAt), be),
                              Shorts(277, {1}, be),               Long(278, uint32_t(height), be),
                              Long(279, uint32_t(strip.size()), be)};
  // Appended last because TIFF wants the entries in ascending tag order and 34665 is the highest
  // here.
  if (!note.empty()) e.push_back(Long(34665, uint32_t(exifAt), be));
  WriteIfd(b, 8, e, be);
  if (!note.empty()) WriteIfd(b, exifAt, {Undefined(37500, note)}, be);
  PutBytes(b, stripAt, strip);
  return b;
}

// Six letters, then the version word in the file's byte order at offset 6, then zeros up to 16
// bytes.
std::vector<uint8_t> PentaxNote(uint16_t version, bool be) {
  std::vector<uint8_t> n = {'P', 'E', 'N', 'T', 'A', 'X'};
  Put16(n, 6, version, be);
  n.resize(16, 0);
  return n;
}

// All lines the reader delivers, null ones ending the list.
std::vector<std::vector<uint16_t>> ReadAll(QonBRawReadBase& r, int width, int lines) {
  // The lines are copied, so the result does not depend on the reader's buffer after the next
  // call. A reader that stops early gives a shorter list, which then differs from the expected
  // one.
  std::vector<std::vector<uint16_t>> out;
  for (int y = 0; y < lines; ++y) {
    const uint16_t* l = r.ReadNextLine();
    if (!l) break;
    out.emplace_back(l, l + width);
  }
  return out;
}

// A reader whose only work is the base's storage helpers.
class HelperReader : public QonBRawReadBase {};

}  // namespace

TEST(QonBRawReadBase, SeekDataCountsFromTheStartPosition) {
  std::vector<uint8_t> bytes(1024, 0);
  QonZStorageMemBrowse s(bytes.data(), int32_t(bytes.size()));
  HelperReader r;
  uint8_t b[4];
  // Without a storage attached both helpers return an error instead of using a null pointer.
  EXPECT_EQ(r.SeekData(0, QON_SEEK_BEGIN), QON_STORAGE_ERR_UNEXPECTED);
  EXPECT_EQ(r.ReadData(b, 4, nullptr), QON_STORAGE_ERR_UNEXPECTED);
  // The position must be set before attaching, because the attached reader counts from where the
  // storage then stands.
  s.Seek(512, QON_SEEK_BEGIN);
  r.AttachStorage(&s);
  EXPECT_TRUE(r.IsOpen());
  struct Case {
    // The cases build on one another: 512 + 100 = 612, then 100 further is 712. From the end the
    // offset counts backwards, 1024 - 24 = 1000, and is not shifted by the start position.
    int32_t offset, origin, expected;
  } cases[] = {{100, QON_SEEK_BEGIN, 612}, {100, QON_SEEK_CURRENT, 712}, {24, QON_SEEK_END, 1000}};
  for (const Case& c : cases) {
    EXPECT_EQ(r.SeekData(c.offset, c.origin), 0);
    EXPECT_EQ(s.Tell(), c.expected) << c.offset << " " << c.origin;
  }
  int32_t n = -1;
  EXPECT_EQ(r.ReadData(b, 4, &n), 0);
  EXPECT_EQ(n, 4);
  // The target 512 + 1022 = 1534 is past the 1024 bytes. The seek still reports success; it is the
  // read that fails, with its count set to 0.
  EXPECT_EQ(r.SeekData(1022, QON_SEEK_BEGIN), 0);
  EXPECT_EQ(r.ReadData(b, 4, &n), QON_STORAGE_ERR_END);
  EXPECT_EQ(n, 0);
  r.DetachStorage();
  EXPECT_FALSE(r.IsOpen());
  // Detaching puts the storage back to where it stood when it was attached.
  EXPECT_EQ(s.Tell(), 512);
}

TEST(QonBTiffMono16BitRead, ParsePentaxMakerNoteTable) {
  // The version must be 1 when read in the given order: the bytes 1, 0 are 1 in "II" order
  // (0x4949), while 0, 1 would be 256 there and are refused. An order that is neither "II" nor
  // "MM" is refused as well.
  struct Case {
    std::vector<uint8_t> bytes;
    uint16_t order;
    int16_t expected;
  } cases[] = {
      {{'P', 'E', 'N', 'T', 'A', 'X', 1, 0}, 0x4949, 0},
      {{'P', 'E', 'N', 'T', 'A', 'X', 0, 1}, 0x4D4D, 0},
      {{'P', 'E', 'N', 'T', 'A', 'X', 0, 1}, 0x4949, -1},
      {{'P', 'E', 'N', 'T', 'A', 'X', 2, 0}, 0x4949, -1},
      {{'P', 'E', 'N', 'T', 'A', 'X', 1, 0}, 0x1234, -1},
      {{'P', 'E', 'N', 'T', 'A', 'Y', 1, 0}, 0x4949, -1},
      {{'P', 'E', 'N', 'T', 'A', 'X', 1}, 0x4949, -1},  // 7 bytes: no version word
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParsePentaxMakerNote(c.bytes.data(), int32_t(c.bytes.size()), c.order), c.expected);
}

TEST(QonBTiffMono16BitRead, SixteenBitLinesEqualLibtiffScanlines) {
  qon_test::TempFolder dir;
  ASSERT_TRUE(dir.Ok());
  for (bool be : {false, true}) {
    const int w = 7, h = 5;
    std::vector<uint8_t> strip;
    // The largest value is 34 * 977 + 13 = 33231, so nothing is cut off. The two bytes of a sample
    // mostly differ, so a missing byte swap changes the lines.
    for (int i = 0; i < w * h; ++i) Put16(strip, strip.size(), uint32_t(i * 977 + 13) & 0xFFFF, be);
    std::string path = dir.File(be ? "mm.tif" : "ii.tif");
    WriteAllBytes(path, MonoTiff(w, h, 16, strip, PentaxNote(1, be), be));

    std::vector<std::vector<uint16_t>> expected;
    // libtiff hands out 16-bit samples in the host's byte order, so both files must give the same
    // numbers although their bytes are swapped.
    TIFF* t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    std::vector<uint16_t> row(size_t(TIFFScanlineSize(t)) / 2);
    for (int y = 0; y < h; ++y) {
      ASSERT_EQ(TIFFReadScanline(t, row.data(), uint32_t(y), 0), 1);
      expected.push_back(row);
    }
    TIFFClose(t);

    QonZStorageFile storage(path.c_str());
    ASSERT_EQ(storage.Open(QON_FILE_READ), 0);
    QonBTiffMono16BitRead r;
    int32_t rw = 0, rh = 0, left = -1, top = -1;
    ASSERT_EQ(r.Open(&storage, &rw, &rh, nullptr, &left, &top), 0);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(ReadAll(r, w, h), expected);
    // Asked twice, since the end must hold on repeated calls and not start over.
    EXPECT_EQ(r.ReadNextLine(), nullptr);
    EXPECT_EQ(r.ReadNextLine(), nullptr);
    EXPECT_EQ(r.Close(), 0);
    EXPECT_EQ(r.Close(), -1);
    EXPECT_EQ(r.ReadNextLine(), nullptr);
  }
}

TEST(QonBTiffMono16BitRead, TwelveBitPairsUnpack) {
  qon_test::TempFolder dir;
  std::string path = dir.File("p12.tif");
  // A row takes 4 * 12 / 8 = 6 bytes, and three bytes give two samples: 12 34 56 becomes 0x123 and
  // 0x456. The second row, with FF F0 01 giving 0xFFF and 0x001, would show nibbles leaking
  // between neighbours.
  std::vector<uint8_t> strip = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xF0, 0x01, 0x00, 0x10, 0x20};
  WriteAllBytes(path, MonoTiff(4, 2, 12, strip, PentaxNote(1, false), false));
  QonZStorageFile storage(path.c_str());
  QonBTiffMono16BitRead r;
  int32_t w = 0, h = 0;
  // The storage has not been opened here, unlike in the test before, and the reader's Open
  // succeeds all the same.
  ASSERT_EQ(r.Open(&storage, &w, &h, nullptr, nullptr, nullptr), 0);
  std::vector<std::vector<uint16_t>> expected = {{0x123, 0x456, 0x789, 0xABC}, {0xFFF, 0x001, 0x001, 0x020}};
  EXPECT_EQ(ReadAll(r, 4, 2), expected);
}

TEST(QonBTiffMono16BitRead, OpenRefuses) {
  qon_test::TempFolder dir;
  std::vector<uint8_t> strip(4 * 2 * 2, 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  // The TIFF cases depart from the file accepted at the end of this test in the note or the bit
  // depth, so the refusal can be traced to that one difference.
  std::vector<Case> cases = {
      {"no note", MonoTiff(4, 2, 16, strip, {}, false)},
      {"version 2", MonoTiff(4, 2, 16, strip, PentaxNote(2, false), false)},
      {"other maker", MonoTiff(4, 2, 16, strip, {'N', 'i', 'k', 'o', 'n', 0, 1, 0}, false)},
      {"8 bits", MonoTiff(4, 2, 8, strip, PentaxNote(1, false), false)},
      {"no TIFF", std::vector<uint8_t>(64, 'x')},
  };
  // A maker note whose count is larger than the file.
  std::vector<uint8_t> huge = MonoTiff(4, 2, 16, strip, PentaxNote(1, false), false);
  // The Exif IFD starts at 512; 2 bytes of entry count and 4 of tag and type lead to the count of
  // its first entry, the maker note.
  Put32(huge, 512 + 2 + 4, 0x7FFFFFF0u, false);
  cases.push_back({"note count past the file", huge});
  for (const Case& c : cases) {
    std::string path = dir.File("f.tif");
    WriteAllBytes(path, c.file);
    QonZStorageFile storage(path.c_str());
    QonBTiffMono16BitRead r;
    int32_t w = 0, h = 0;
    EXPECT_EQ(r.Open(&storage, &w, &h, nullptr, nullptr, nullptr), -1) << c.name;
    EXPECT_EQ(r.ReadNextLine(), nullptr) << c.name;
    EXPECT_EQ(r.GetSize(&w, &h), -1) << c.name;
  }
  // A crop area, and a storage without a path.
  std::string path = dir.File("ok.tif");
  WriteAllBytes(path, MonoTiff(4, 2, 16, strip, PentaxNote(1, false), false));
  QonZStorageFile storage(path.c_str());
  QonBTiffMono16BitRead r;
  // The area lies inside the 4 x 2 picture, so it is refused for being given at all, not for its
  // size.
  const int32_t area[4] = {0, 0, 2, 2};
  EXPECT_EQ(r.Open(&storage, nullptr, nullptr, area, nullptr, nullptr), -1);
  QonZStorageMemBrowse mem(strip.data(), int32_t(strip.size()));
  EXPECT_EQ(r.Open(&mem, nullptr, nullptr, nullptr, nullptr, nullptr), QON_STORAGE_FAIL);
  // The same reader opens the file after two refusals, so a failed Open must not leave it half
  // open.
  ASSERT_EQ(r.Open(&storage, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(r.Open(&storage, nullptr, nullptr, nullptr, nullptr, nullptr), -1);  // already open
}
