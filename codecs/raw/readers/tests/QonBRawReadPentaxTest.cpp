// The single-channel Pentax TIFF reader against libtiff's scan lines, and
// the 3072 x 2020 sensor-dump reader.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "codecs/raw/param/QonFDevelopParam.h"
#include "codecs/raw/readers/QonBRawReadPentax.h"
#include "codecs/raw/readers/QonBRawReadPentax1.h"
#include "codecs/raw/readers/tests/ReaderTestFiles.h"

using namespace qon_readertest;

namespace {

// A little-endian grey TIFF of one strip with a "PENTAX" version-1 note.
std::vector<uint8_t> PentaxMonoTiff(int width, int height, int bits, const std::vector<uint8_t>& strip) {
  // The header says "II", so every multi-byte value has to be written little-endian.
  const bool be = false;
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  std::vector<uint8_t> note = {'P', 'E', 'N', 'T', 'A', 'X', 1, 0};
  note.resize(16, 0);
  // Fixed places with room between them: the first directory has 10 entries and ends at 8 + 2 + 10
  // * 12 + 4 = 134, well before 512. The strip follows at 2048.
  const size_t exifAt = 512, stripAt = 2048;
  WriteIfd(b, 8,
           {Shorts(256, {uint32_t(width)}, be), Shorts(257, {uint32_t(height)}, be), Shorts(258, {uint32_t(bits)}, be),
            Shorts(259, {1}, be), Shorts(262, {1}, be), Long(273, uint32_t(stripAt), be), Shorts(277, {1}, be),
            Long(278, uint32_t(height), be), Long(279, uint32_t(strip.size()), be), Long(34665, uint32_t(exifAt), be)},
           be);
  // The maker note is tag 37500 inside the Exif directory, which the first directory points to
  // through tag 34665.
  WriteIfd(b, exifAt, {Undefined(37500, note)}, be);
  PutBytes(b, stripAt, strip);
  return b;
}

Lines ReadFile(const std::string& path, int16_t* status) {
  QonZStorageFile storage(path.c_str());
  QonBRawReadPentax r;
  int32_t w = 0, h = 0;
  *status = r.Open(&storage, &w, &h, nullptr, nullptr, nullptr);
  Lines out;
  // The status is tested first, so a refused Open gives no lines. A null line ends the loop early,
  // and the caller then sees too few lines.
  for (int32_t y = 0; *status == 0 && y < h; ++y) {
    const uint16_t* l = r.ReadNextLine();
    if (!l) break;
    out.emplace_back(l, l + w);
  }
  return out;
}

}  // namespace

TEST(QonBRawReadPentax, LinesAreLibtiffScanlinesTimesSixteen) {
  qon_test::TempFolder dir;
  const int w = 9, h = 6;
  std::vector<uint8_t> strip;
  // The mask keeps the values within 12 bits although they are stored as 16-bit words. It wraps
  // from i = 16 on, where 4215 becomes 119.
  for (int i = 0; i < w * h; ++i) Put16(strip, strip.size(), uint32_t(i * 263 + 7) & 0xFFF, false);
  const std::string path = dir.File("mono.tif");
  WriteAllBytes(path, PentaxMonoTiff(w, h, 16, strip));

  Lines expected;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(t, nullptr);
  // libtiff gives the line size in bytes, 18 here, which is 9 samples.
  std::vector<uint16_t> row(size_t(TIFFScanlineSize(t)) / 2);
  for (int y = 0; y < h; ++y) {
    ASSERT_EQ(TIFFReadScanline(t, row.data(), uint32_t(y), 0), 1);
    // Times 16 moves a 12-bit value to the top of 16 bits. The largest, 4095, becomes 65520 and
    // still fits.
    for (uint16_t& v : row) v = uint16_t(v * 16);
    expected.push_back(row);
  }
  TIFFClose(t);
  int16_t st = -2;
  EXPECT_EQ(ReadFile(path, &st), expected);
  EXPECT_EQ(st, 0);
}

TEST(QonBRawReadPentax, TwelveBitSamplesBecomeSixteenBit) {
  qon_test::TempFolder dir;
  const std::string path = dir.File("p12.tif");
  // 0xABC, 0x001, 0xFFF, 0x800 as big-endian 12-bit pairs.
  WriteAllBytes(path, PentaxMonoTiff(4, 1, 12, {0xAB, 0xC0, 0x01, 0xFF, 0xF8, 0x00}));
  int16_t st = -2;
  const Lines lines = ReadFile(path, &st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(lines.size(), 1u);
  // Each sample moves up by four bits: 0xABC becomes 0xABC0.
  EXPECT_EQ(lines[0], (std::vector<uint16_t>{0xABC0, 0x0010, 0xFFF0, 0x8000}));

  // A reader that was not opened delivers no line, and there is no develop record for this format.
  QonBRawReadPentax r;
  QonFDevelopParam record;
  int32_t flag = 0;
  EXPECT_EQ(r.GetRawKind(), -1);
  EXPECT_EQ(r.PrepareDevelop(&record, nullptr, &flag), -1);
  EXPECT_EQ(r.ReadNextLine(), nullptr);
}

namespace {

// Rows of 3072 little-endian samples.
std::vector<uint8_t> Dump(const std::vector<std::vector<uint16_t>>& rows) {
  std::vector<uint8_t> b;
  // The rows are written without header or padding, so the file is exactly the samples.
  for (const auto& r : rows)
    for (uint16_t v : r) Put16(b, b.size(), v, false);
  return b;
}

}  // namespace

TEST(QonBRawReadPentax1, SubtractsTheBlackAndRepeatsTheEdgeColumns) {
  std::vector<uint16_t> row(3072);
  for (size_t i = 0; i < row.size(); ++i) row[i] = uint16_t(1000 + i);
  // Columns 0 and 1 get values of their own to prove they are not used: 0x1000 less the black of
  // 130 would be 3966, but 0x1F7E is expected, which comes from column 2.
  row[0] = 0x1000;
  row[1] = 0x0082;
  row[2] = 0x2000;
  row[3] = 5;
  row[4] = 130;
  row[5] = 65535;
  row[3069] = 3000;
  row[3071] = 7;
  std::vector<uint16_t> second(3072, 131);
  const std::vector<uint8_t> file = Dump({row, second});
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonBRawReadPentax1 r;
  int32_t w = 0, h = 0, left = -1, top = -1;
  EXPECT_EQ(r.GetSize(&w, &h), -1);
  ASSERT_EQ(r.Open(&storage, &w, &h, nullptr, &left, &top), 0);
  EXPECT_EQ(w, 3072);
  // The height is fixed by the format; the two rows in this dump do not change it.
  EXPECT_EQ(h, 2020);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(top, 0);
  const uint16_t* l = r.ReadNextLine();
  ASSERT_NE(l, nullptr);
  // Column 0 repeats column 2 and column 1 repeats column 3, where 5 is below the black and ends
  // at 0. At 65535 the difference 65405 is kept whole. The last column repeats 3069, giving 2870
  // instead of a value from its own 7.
  struct Case {
    int x;
    uint16_t v;
  } cases[] = {{0, 0x1F7E}, {1, 0}, {2, 0x1F7E}, {3, 0}, {4, 0}, {5, 65405}, {6, 1006 - 130}, {3071, 3000 - 130}};
  for (const Case& c : cases) EXPECT_EQ(l[c.x], c.v) << c.x;
  l = r.ReadNextLine();
  ASSERT_NE(l, nullptr);
  // 131 - 130 = 1 in each column, edges included, so nothing of the first row is left over.
  for (int x = 0; x < 3072; ++x) ASSERT_EQ(l[x], 1) << x;
  // The data end before the 2020 rows do.
  EXPECT_EQ(r.ReadNextLine(), nullptr);
  // Running out of data does not close the reader.
  EXPECT_EQ(r.GetSize(&w, &h), 0);
  QonFDevelopParam record;
  EXPECT_EQ(r.GetRawKind(), -1);
  EXPECT_EQ(r.PrepareDevelop(&record, nullptr, nullptr), -1);

  // A crop area is refused and leaves the open reader as it was.
  const int32_t area[4] = {0, 0, 10, 10};
  EXPECT_EQ(r.Open(&storage, &w, &h, area, nullptr, nullptr), -1);
  EXPECT_TRUE(r.IsOpen());
  EXPECT_EQ(r.Close(), 0);
  EXPECT_EQ(r.GetSize(&w, &h), -1);
  EXPECT_EQ(r.Open(nullptr, &w, &h, nullptr, nullptr, nullptr), -1);
}
