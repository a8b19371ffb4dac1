// The sensor-dump readers on files of their exact sizes, the Cheez and
// Nikon D1 dumps against dcraw and LibRaw, and the Kyocera header record.
#include <gtest/gtest.h>

#include <memory>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "codecs/raw/readers/QonBRawReadFixedLayout.h"
#include "codecs/raw/readers/tests/ReaderTestFiles.h"
#include "platform/tests/RequiredTool.h"

using namespace qon_readertest;

namespace {

using Creator = QonBRawReadBase* (*)();

// Bytes of LE (or BE) 16-bit words.
std::vector<uint8_t> Words(const std::vector<uint16_t>& v, bool be = false) {
  std::vector<uint8_t> out;
  for (uint16_t w : v) Put16(out, out.size(), w, be);
  return out;
}

// One dump layout with the expected start of its first line. The record must fit between
// firstRecordAt and fileSize, because MakeFile copies it without a check.
struct DumpCase {
  const char* name;
  Creator create;
  size_t fileSize;
  // For the Cheez dumps this is the last record of the file, 483 * 644 or 241 * 324, as their
  // lines are stored bottom-up.
  size_t firstRecordAt;  // where the bytes of the first line start
  int32_t width, height;
  std::vector<uint8_t> record;                      // written at firstRecordAt
  std::vector<std::pair<int32_t, uint16_t>> samples;  // of the first line
};

// The file sizes follow from the layouts. Kyocera is 6656 + 2046 * 4608 = 9434624 bytes, and Nikon
// D1 is 62660 + 1322 * 3018 = 4052456. A changed width, height or start must keep such a sum true.
std::vector<DumpCase> Cases() {
  // Neighbouring samples differ (5, 42, 79 and so on), so a shift by one column is visible. The
  // 3070 stored samples land in columns 1 to 3070 of 3072. Column 0 repeats column 2 and column
  // 3071 repeats column 3069, which is why ky[1] and ky[3068] are expected at the edges.
  std::vector<uint16_t> ky(3070);
  for (size_t i = 0; i < ky.size(); ++i) ky[i] = uint16_t((i * 37 + 5) & 0xFFF);
  // The same edge rule as for Kyocera holds here, with 2010 samples in a line of 2012 and each
  // value times 8. The largest, 4095, becomes 32760 and still fits 16 bits.
  std::vector<uint16_t> d1(2010);
  for (size_t i = 0; i < d1.size(); ++i) d1[i] = uint16_t((i * 53 + 11) & 0xFFF);
  // The first word is passed over. The next, 0x07C0, lies below 2048 and gives 0. 0xFFFF without
  // its low six bits is 65472; less 2048 and halved, that is 31712. 0x0840 is 2112 and gives 64 /
  // 2 = 32.
  std::vector<uint8_t> chinon = {0xAA, 0xBB, 0xC0, 0x07, 0xFF, 0xFF, 0x00, 0x08, 0x40, 0x08};
  // The leading 9 belongs to a column that is not delivered, so the line starts with 1 * 128. The
  // brightest byte gives 255 * 128 = 32640.
  std::vector<uint8_t> cheez = {9, 1, 2, 255};
  // The expected values include black subtraction that stops at 0. Sanyo takes off 128: 129 gives
  // 1 and 4000 gives 3872. Olympus takes off 2048 and divides by 4: 0x0840 gives 16. Mamiya takes
  // off 102 and stops at 2047: 105 gives 3, while 2149 and 2200 both give 2047, each then times
  // 16. Fuji takes off 27 in even and 24 in odd columns of this line: 28 gives 1 and 30 gives 6,
  // each then times 64.
  return {
      {"Kyocera", CreateQonBRawReadKyocera, 9434624, 6656, 3072, 2046, Pack12(ky),
       {{0, ky[1]}, {1, ky[0]}, {2, ky[1]}, {3070, ky[3069]}, {3071, ky[3068]}}},
      {"Kyocera16", CreateQonBRawReadKyocera16, 8063880, 4920, 2460, 1638, Words({7, 8, 9}),
       {{0, 8}, {1, 7}, {2, 8}, {3, 9}}},
      {"Chinon", CreateQonBRawReadChinon, 4316480, 3680, 1798, 1198, chinon,
       {{0, 0}, {1, 31712}, {2, 0}, {3, 32}}},
      {"Panasonic0", CreateQonBRawReadPanasonic0, 4007424, 12288, 1632, 1224, Words({0x1234, 0xFFFF}),
       {{0, 0x1234}, {1, 0xFFFF}}},
      {"CheezLarge", CreateQonBRawReadCheez, 311696, 483 * 644, 640, 484, cheez, {{0, 128}, {1, 256}, {2, 255 * 128}}},
      {"CheezSmall", CreateQonBRawReadCheez, 78408, 241 * 324, 320, 242, cheez, {{0, 128}, {2, 255 * 128}}},
      {"CheezJustSmall", CreateQonBRawReadCheez, 309759, 241 * 324, 320, 242, cheez, {{0, 128}}},
      {"Sanyo", CreateQonBRawReadSanyo, 2647236, 2724, 1352, 978, Words({128, 129, 0, 4000}),
       {{0, 0}, {1, 1}, {2, 0}, {3, 3872}}},
      {"Olympus", CreateQonBRawReadOlympus, 7598208, 0, 2256, 1684, Words({0xFFFF, 0x0800, 0x0100, 0x0840}, true),
       {{0, 15856}, {1, 0}, {2, 0}, {3, 16}}},
      {"Mamiya", CreateQonBRawReadMamiya, 12589570, 6658, 3072, 2048, Words({100, 101, 105, 2200, 50, 2149}, true),
       {{0, 0}, {1, 0}, {2, 3 * 16}, {3, 2047 * 16}, {4, 0}, {5, 2047 * 16}}},
      {"Fuji", CreateQonBRawReadFuji, 2786688, 0, 1312, 1062, Words({27, 24, 28, 30}),
       {{0, 0}, {1, 0}, {2, 64}, {3, 6 * 64}}},
      {"NikonD1", CreateQonBRawReadNikonD1, 4052456, 62660, 2012, 1322, Pack12(d1),
       {{0, uint16_t(d1[1] * 8)}, {1, uint16_t(d1[0] * 8)}, {2010, uint16_t(d1[2009] * 8)},
        {2011, uint16_t(d1[2008] * 8)}}},
  };
}

// Everything outside the record stays zero, and the file has its full size, so every line of the
// dump can be read.
std::vector<uint8_t> MakeFile(const DumpCase& c) {
  std::vector<uint8_t> file(c.fileSize, 0);
  std::copy(c.record.begin(), c.record.end(), file.begin() + ptrdiff_t(c.firstRecordAt));
  return file;
}

}  // namespace

TEST(QonBRawReadFixedLayout, FirstLinesOfTheDumps) {
  for (const DumpCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = MakeFile(c);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    std::unique_ptr<QonBRawReadBase> r(c.create());
    // The offsets start at -1 so that the zeros expected below must have been written by Open.
    int32_t w = 0, h = 0, left = -1, top = -1;
    ASSERT_EQ(r->Open(&storage, &w, &h, nullptr, &left, &top), 0);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    const uint16_t* l = r->ReadNextLine();
    ASSERT_NE(l, nullptr);
    for (auto [x, v] : c.samples) EXPECT_EQ(l[x], v) << x;
    // Every line is there, and no more.
    int32_t n = 1;
    while (r->ReadNextLine()) ++n;
    EXPECT_EQ(n, c.height);
  }
}

TEST(QonBRawReadFixedLayout, CutFilesEndWithNull) {
  for (const DumpCase& c : Cases()) {
    if (std::string(c.name).rfind("Cheez", 0) == 0) continue;  // read bottom-up: the first line is gone
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = MakeFile(c);
    // Some records plus ten bytes make one whole line. Kyocera's 3070 packed samples are 4605
    // bytes, so 4615 remain where a line takes 4608. Panasonic0 keeps only 14 bytes of a line of
    // 3264.
    file.resize(c.firstRecordAt + c.record.size() + 10);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    std::unique_ptr<QonBRawReadBase> r(c.create());
    int32_t w = 0, h = 0;
    if (r->Open(&storage, &w, &h, nullptr, nullptr, nullptr) != 0) continue;  // cut inside the header
    int32_t n = 0;
    while (r->ReadNextLine()) ++n;
    // Hence one line or none is right, depending on the layout.
    EXPECT_LE(n, 1);
    // The end must last: another call after the null gives null again.
    EXPECT_EQ(r->ReadNextLine(), nullptr);
  }
  // A Kyocera file shorter than its header does not open.
  std::vector<uint8_t> tiny(2047, 0);
  QonZStorageMemBrowse storage(tiny.data(), int32_t(tiny.size()));
  QonBRawReadKyocera r;
  EXPECT_EQ(r.Open(&storage, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_FALSE(r.IsOpen());
}

TEST(QonBRawReadFixedLayout, CropFailsAndTheOpenReaderStaysOpen) {
  std::vector<uint8_t> file(78408, 0);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonBRawReadCheez r;
  ASSERT_EQ(r.Open(&storage, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  const int32_t area[4] = {0, 0, 10, 10};
  // The crop must be refused before the reader touches its state, because the lines of the first
  // Open have to go on afterwards.
  EXPECT_EQ(r.Open(&storage, nullptr, nullptr, area, nullptr, nullptr), -1);
  EXPECT_TRUE(r.IsOpen());
  EXPECT_NE(r.ReadNextLine(), nullptr);
  int32_t w = 0;
  r.Close();
  EXPECT_EQ(r.GetSize(&w, nullptr), -1);
  EXPECT_EQ(r.GetRawKind(), -1);
}

TEST(QonBRawReadFixedLayout, FujiBlackFollowsTheRows) {
  // Rows 2, 3, 0, 1 of the black table for the first four lines.
  std::vector<uint8_t> file(2786688, 0);
  // Each line is 1312 words of two bytes, and only its first two samples are set.
  for (int y = 0; y < 4; ++y) PutBytes(file, size_t(y) * 1312 * 2, Words({100, 100}));
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonBRawReadFuji r;
  ASSERT_EQ(r.Open(&storage, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // These are 100 less the black values 27 and 24, then 24 and 20, then 26 and 24, then 24 and 20.
  // The second and fourth lines are alike, so only the 73 and 74 in the first column show at which
  // row the table starts.
  const uint16_t expect[4][2] = {{73, 76}, {76, 80}, {74, 76}, {76, 80}};
  for (auto& e : expect) {
    const uint16_t* l = r.ReadNextLine();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l[0], e[0] * 64);
    EXPECT_EQ(l[1], e[1] * 64);
  }
}

TEST(QonBRawReadCheez, SizeFromTheStorageSize) {
  // 309760 bytes choose the large sensor, whose records (644 bytes) need
  // more: the bottom line is not there.
  std::vector<uint8_t> file(309760, 0);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonBRawReadCheez r;
  int32_t w = 0, h = 0;
  ASSERT_EQ(r.Open(&storage, &w, &h, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 484);
  EXPECT_EQ(r.ReadNextLine(), nullptr);
}

TEST(QonBRawReadCheez, LinesEqualTheToolsRowsTimes128) {
  if (!HaveTool("dcraw")) QON_SKIP_WITHOUT_TOOL("dcraw", "dcraw");
  std::vector<uint8_t> file(311696);
  // Each record starts 169 higher than the one before, modulo 256 (644 * 7 + 13 = 4521), so
  // neighbouring rows differ and a wrong row order cannot match.
  for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t((i * 7 + i / 644 * 13) & 255);
  qon_test::TempFolder dir;
  std::string path = dir.File("a.raw");
  WriteAllBytes(path, file);
  Pnm p = RunDcraw(path);
  ASSERT_EQ(p.width, 644);
  ASSERT_EQ(p.height, 484);
  // A record of 644 bytes holds one column in front of the 640 delivered and three behind them.
  Lines tool = Columns(ToLines(p), 1, 640);
  for (auto& l : tool)
    for (auto& v : l) v = uint16_t(v * 128);
  Lines ours = ReadLines<QonBRawReadCheez>(file);
  EXPECT_EQ(ours, tool);
  // LibRaw keeps the stored order: our line n is its row 483 - n.
  if (!HaveTool("unprocessed_raw")) QON_SKIP_WITHOUT_TOOL("unprocessed_raw", "libraw-bin");
  Pnm u = RunUnprocessedRaw(path);
  ASSERT_EQ(u.width, 644);
  ASSERT_EQ(u.height, 484);
  Lines libraw = Columns(ToLines(u), 1, 640);
  std::reverse(libraw.begin(), libraw.end());
  for (auto& l : libraw)
    for (auto& v : l) v = uint16_t(v * 128);
  EXPECT_EQ(ours, libraw);
}

TEST(QonBRawReadNikonD1, SamplesEqualTheToolsTimes8) {
  // An "MM" TIFF naming the camera, with the packed strip at 62660.
  const int w = 2012, h = 1322;
  std::vector<uint8_t> file(4052456, 0);
  PutBytes(file, 0, {'M', 'M', 0, 42, 0, 0, 0, 8});
  WriteIfd(file, 8,
           {Long(254, 0, true), Shorts(256, {uint32_t(w)}, true), Shorts(257, {uint32_t(h)}, true),
            Shorts(258, {12}, true), Shorts(259, {1}, true), Shorts(262, {32803}, true),
            Ascii(271, "NIKON CORPORATION"), Ascii(272, "NIKON D1"), Long(273, 62660, true),
            Shorts(277, {1}, true), Long(278, uint32_t(h), true), Long(279, uint32_t(w * h * 3 / 2), true)},
           true);
  // Fixes the length again after the directory is written: the strip is 1322 rows of 3018 bytes
  // from 62660 on.
  file.resize(4052456);
  // A fixed seed and wrapping 32-bit arithmetic give the same bytes on every run. The byte is
  // taken from bits 16 to 23, as the lowest bits of such a generator repeat after short periods.
  uint32_t s = 7;
  for (size_t i = 62660; i < file.size(); ++i) {
    s = s * 1103515245u + 12345u;
    file[i] = uint8_t(s >> 16);
  }
  Lines ours = ReadLines<QonBRawReadNikonD1>(file);
  ASSERT_EQ(ours.size(), size_t(h));
  if (!HaveTool("dcraw") || !HaveTool("unprocessed_raw"))
    QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
  qon_test::TempFolder dir;
  std::string path = dir.File("a.nef");
  WriteAllBytes(path, file);
  for (const Pnm& p : {RunDcraw(path), RunUnprocessedRaw(path)}) {
    ASSERT_EQ(p.width, w);
    ASSERT_EQ(p.height, h);
    Lines tool = ToLines(p);
    Lines expected;
    for (const auto& t : tool) {
      std::vector<uint16_t> l(static_cast<size_t>(w), 0);
      // The tools' column 0 is our column 1, so their last two columns, 2010 and 2011, are not
      // used.
      for (int i = 1; i <= 2010; ++i) l[size_t(i)] = uint16_t(t[size_t(i - 1)] * 8);
      // The edges are copied after the loop because they need columns 2 and 2009. Two columns away
      // the filter colour is the same, so the mosaic stays intact.
      l[0] = l[2];
      l[2011] = l[2009];
      expected.push_back(l);
    }
    EXPECT_EQ(ours, expected);
  }
}

TEST(QonBRawReadKyocera, HeaderInfo) {
  std::vector<uint8_t> file(9434624, 0);
  const char* t = "ABCDEFGHIJ";
  // The letters are stored forwards and expected backwards: the reader turns the text round, as it
  // does with the digits at 135.
  for (int i = 0; i < 10; ++i) file[size_t(i)] = uint8_t(t[i]);
  file[55] = 3;
  file[59] = 16;
  Put16(file, 62, 128, true);  // red 2.0
  Put16(file, 66, 64, true);   // green 1.0
  Put16(file, 74, 96, true);   // blue 1.5
  file[79] = 4;
  file[83] = 5;
  file[87] = 6;
  Put32(file, 88, 10, true);
  Put32(file, 92, 4, true);
  // The word after this one is zero, and a zero divisor must give a ratio of 0.0. The pair before
  // it gives 10 / 4 = 2.5.
  Put32(file, 96, 7, true);  // over 0
  PutBytes(file, 135, {'1', '2', '3', '4', '5', '6'});
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonBRawReadKyocera r;
  KyoceraHeaderInfo info{};
  // Before Open there is no header to report, so the call must fail.
  EXPECT_EQ(r.GetHeaderInfo(&info), -1);
  ASSERT_EQ(r.Open(&storage, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(r.GetRawKind(), 70);
  ASSERT_EQ(r.GetHeaderInfo(&info), 0);
  EXPECT_STREQ(info.text1, "JIHGFEDCBA");
  EXPECT_STREQ(info.text5, "654321");
  EXPECT_EQ(info.byte55, 3);
  EXPECT_DOUBLE_EQ(info.exposure, 4.0 / 16384.0);
  EXPECT_DOUBLE_EQ(info.gainRed, 2.0);
  EXPECT_DOUBLE_EQ(info.gainBlue, 1.5);
  EXPECT_DOUBLE_EQ(info.gainGreen, 1.0);
  EXPECT_EQ(info.modes[0], 4);
  EXPECT_EQ(info.modes[2], 6);
  EXPECT_DOUBLE_EQ(info.ratios[0], 2.5);
  EXPECT_DOUBLE_EQ(info.ratios[1], 0.0);
  EXPECT_DOUBLE_EQ(info.ratios[2], 0.0);

  // No green gain: all three gains 1.0.
  Put16(file, 66, 0, true);
  ASSERT_EQ(r.Open(&storage, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(r.GetHeaderInfo(&info), 0);
  EXPECT_DOUBLE_EQ(info.gainRed, 1.0);
  EXPECT_DOUBLE_EQ(info.gainBlue, 1.0);
  EXPECT_DOUBLE_EQ(info.gainGreen, 1.0);
}

TEST(QonBRawReadKyocera, SkipLinesSeeksWholeRecords) {
  std::vector<uint8_t> file(9434624, 0);
  // This is the record of the sixth line, at 6656 + 5 * 4608 = 29696; a record is 3072 * 3 / 2 =
  // 4608 bytes.
  PutBytes(file, 6656 + 5 * 4608, Pack12({0x123, 0x456, 0x789}));
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonBRawReadKyocera r;
  ASSERT_EQ(r.Open(&storage, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(r.SkipLines(5), 0);
  const uint16_t* l = r.ReadNextLine();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l[1], 0x123);
  EXPECT_EQ(l[2], 0x456);
  // The edge column repeats column 2, not its direct neighbour.
  EXPECT_EQ(l[0], 0x456);
  // Five lines skipped, one read and 2039 skipped make 2045, so exactly one of the 2046 lines is
  // left and the read after it must give null.
  EXPECT_EQ(r.SkipLines(2039), 0);
  EXPECT_NE(r.ReadNextLine(), nullptr);
  EXPECT_EQ(r.ReadNextLine(), nullptr);
  EXPECT_EQ(r.SkipLines(-1), -1);
}
