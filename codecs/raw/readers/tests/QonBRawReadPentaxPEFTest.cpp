// The PEF reader's lines against dcraw and LibRaw on written files, its crop
// reads, refusals, and the develop record it fills from the maker note.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/colour/QonZWBCalc.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "QonBasicLibs/metadata/QonZTiffExifPentax.h"
#include "codecs/raw/host/QonBRawReaderFactory.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "codecs/raw/param/QonFDevelopParam.h"
#include "codecs/raw/readers/QonBRawReadPentaxPEF.h"
#include "codecs/raw/readers/tests/PefTestFiles.h"
#include "platform/tests/RequiredTool.h"

using namespace qon_peftest;

namespace {

// Builds the base picture the tests start from, and each test then changes single fields before
// WritePef. The samples are made for w x h here, so a test that changes width or height afterwards
// has to replace values too, or Rows() slices them at the wrong places.
PefFile MakePef(int w, int h, int compression, int rowsPerStrip = 0) {
  PefFile f;
  f.width = w;
  f.height = h;
  f.compression = compression;
  f.rowsPerStrip = rowsPerStrip;
  f.values = Ramp(w, h, 11);
  f.note = Note(NoteValues());
  return f;
}

Lines Rows(const PefFile& f) {
  Lines out;
  // Row y is the slice from y * width to (y + 1) * width. The cast to ptrdiff_t comes before the
  // multiplication, so the product is not formed in int.
  for (int y = 0; y < f.height; ++y)
    out.emplace_back(f.values.begin() + ptrdiff_t(y) * f.width, f.values.begin() + ptrdiff_t(y + 1) * f.width);
  return out;
}

// Rows top .. bottom, columns left .. right of the lines.
Lines Crop(const Lines& in, int left, int top, int right, int bottom) {
  // Right and bottom are exclusive: the area {10, 3, 100, 61} gives 58 lines of 90 samples.
  // Nothing is checked here, so the area has to lie inside the lines.
  Lines out;
  for (int y = top; y < bottom; ++y) out.emplace_back(in[size_t(y)].begin() + left, in[size_t(y)].begin() + right);
  return out;
}

// Equal lines, or where the first difference lies.
::testing::AssertionResult SameLines(const Lines& a, const Lines& b) {
  // The sizes are compared before any element, because the loops index b with the bounds of a.
  // Returning an AssertionResult lets EXPECT_TRUE print the place and both values instead of a
  // bare false.
  if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " lines against " << b.size();
  for (size_t y = 0; y < a.size(); ++y) {
    if (a[y].size() != b[y].size()) return ::testing::AssertionFailure() << "line " << y << " lengths differ";
    for (size_t x = 0; x < a[y].size(); ++x)
      if (a[y][x] != b[y][x])
        return ::testing::AssertionFailure() << "(" << x << ", " << y << "): " << a[y][x] << " against " << b[y][x];
  }
  return ::testing::AssertionSuccess();
}

// A memory storage that records where each read starts and how long it is.
class RecordingStorage : public QonZStorageMemBrowse {
public:
  using QonZStorageMemBrowse::QonZStorageMemBrowse;
  int16_t Read(void* buffer, int32_t* length) override {
    // Position and requested length are noted before the base class reads, since the read moves
    // the position and receives the length through a pointer.
    reads.emplace_back(Tell(), *length);
    return QonZStorageMemBrowse::Read(buffer, length);
  }
  // Pairs of start offset and requested length, in call order. A test clears the list after Open
  // so that just the reads of the lines remain.
  std::vector<std::pair<int32_t, int32_t>> reads;
};

// Opens a reader on the file and fills a record from the parameters.
struct Developed {
  // The start value -2 differs from the 0 and -1 the reader returns, so a step that did not run
  // can be told from one that failed. After a refused Open, prepare and flag keep it.
  int16_t open = -2;
  int16_t prepare = -2;
  int32_t flag = -2;
  std::unique_ptr<QonFDevelopParam> record{new QonFDevelopParam()};
};

// Storage and reader end with this call, and the tests look at the record after both are gone. The
// null area asks for the whole picture.
Developed Develop(const std::vector<uint8_t>& file, const QonBRawReadParam& param) {
  Developed d;
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonBRawReadPentaxPEF r;
  int32_t w = 0, h = 0;
  d.open = r.Open(&storage, &w, &h, nullptr, nullptr, nullptr);
  if (d.open == 0) d.prepare = r.PrepareDevelop(d.record.get(), &param, &d.flag);
  return d;
}

}  // namespace

// Each layout is first compared with the written samples, whole and cropped, and then with the
// tools marked as able to read it. The first two checks need no tool.
TEST(QonBRawReadPentaxPEF, LinesEqualTheToolThatReadsEachLayout) {
  qon_test::TempFolder dir;
  // Both tools have to be present. With one of them missing the loop still runs the comparisons
  // with the written samples.
  const bool tools = HaveTool("dcraw") && HaveTool("unprocessed_raw");
  // dcraw reads 16-bit words for the *ist D whatever BitsPerSample says and
  // packed pairs for the later models; LibRaw takes the words only with
  // BitsPerSample 16 and reads packed files as words.
  struct Case {
    const char* model;
    int compression, bits, rowsPerStrip;
    bool dcraw, libraw;
  } cases[] = {
      {"PENTAX *ist D", 1, 12, 0, true, false},
      {"PENTAX *ist D", 1, 16, 7, true, true},
      {"PENTAX K10D", 1, 16, 0, false, true},
      {"PENTAX K10D", 32773, 12, 0, true, false},
      {"PENTAX K100D", 32773, 12, 5, true, false},
      {"PENTAX K20D", 32773, 12, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.compression) + " " + std::to_string(c.rowsPerStrip));
    PefFile f = MakePef(128, 96, c.compression, c.rowsPerStrip);
    f.model = c.model;
    f.bits = c.bits;
    f.stripGap = 0;  // the tools read the strips as one run
    const std::vector<uint8_t> file = WritePef(f);
    int16_t st = -2;
    Lines ours = ReadLines<QonBRawReadPentaxPEF>(file, &st);
    ASSERT_EQ(st, 0);
    EXPECT_TRUE(SameLines(ours, Rows(f)));
    // The area starts and ends inside strips: with 5 or 7 rows per strip, rows 3 to 60 cross many
    // strip borders. Its left edge is even, so it also suits packed rows, where sample 10 starts
    // at byte 15.
    int32_t area[4] = {10, 3, 100, 61}, left = -1, top = -1;
    Lines cropped = ReadLines<QonBRawReadPentaxPEF>(file, &st, area, &left, &top);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(left, 10);
    EXPECT_EQ(top, 3);
    EXPECT_TRUE(SameLines(cropped, Crop(ours, 10, 3, 100, 61)));
    if (!tools) continue;
    const std::string path = dir.File("a.pef");
    WriteAllBytes(path, file);
    std::vector<Pnm> peers;
    // A case can ask for both tools, as the second one does, and then our lines have to equal each
    // result.
    if (c.dcraw) peers.push_back(RunDcraw(path));
    if (c.libraw) peers.push_back(RunUnprocessedRaw(path));
    for (const Pnm& p : peers) {
      ASSERT_EQ(p.width, f.width);
      ASSERT_EQ(p.height, f.height);
      EXPECT_TRUE(SameLines(ours, ToLines(p)));
    }
    // The same path serves each case, so the picture left beside it is removed before the next
    // case could pick it up.
    std::remove((path + ".pgm").c_str());
  }
  // The skip is reported after the loop, not before it, so that the comparisons with the written
  // samples have already been made.
  if (!tools) QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
}

TEST(QonBRawReadPentaxPEF, CropLineReadsItsBytesFromTheRowsStrip) {
  // With 16 rows per strip, 850 rows need 54 strips: 53 full ones hold 848 rows and the last holds
  // 2. A packed row takes 3008 * 12 / 8 = 4512 bytes.
  PefFile f = MakePef(3008, 850, 32773, 16);
  const std::vector<uint8_t> file = WritePef(f);
  RecordingStorage storage(file.data(), int32_t(file.size()));
  QonZTiffExifPentax exif;
  // The strip offsets are taken from the written file's own tags, so the expected read position
  // below does not depend on how WritePef lays out its data.
  ASSERT_EQ(exif.ReadFrom(&storage), 0);
  QonZBuffer<uint32_t> offsets;
  ASSERT_EQ(exif.GetStripOffsets(&offsets, 0), 0);
  // Reading the tags moved the position, so the storage goes back to the start before the reader
  // opens it.
  storage.Seek(0, QON_SEEK_BEGIN);

  QonBRawReadPentaxPEF r;
  // Columns 100 to 1099 and rows 50 to 849, hence the 1000 x 800 that Open has to report.
  const int32_t area[4] = {100, 50, 1100, 850};
  int32_t w = 0, h = 0, left = -1, top = -1;
  ASSERT_EQ(r.Open(&storage, &w, &h, area, &left, &top), 0);
  EXPECT_EQ(left, 100);
  EXPECT_EQ(top, 50);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 800);
  int32_t fw = 0, fh = 0;
  // The full size stays that of the picture, although Open reported the size of the crop.
  ASSERT_EQ(r.GetFullSize(&fw, &fh), 0);
  EXPECT_EQ(fw, 3008);
  EXPECT_EQ(fh, 850);
  // Drops the reads Open made for the tags, so the list then shows what a single line costs.
  storage.reads.clear();
  const uint16_t* line = r.ReadNextLine();
  ASSERT_NE(line, nullptr);
  // One read per line: the reader goes straight to the crop's bytes. The expected start is (2 *
  // 3008 + 100) * 12 / 8 = 9174 bytes into the strip.
  ASSERT_EQ(storage.reads.size(), 1u);
  // Row 50 is row 2 of strip 3.
  EXPECT_EQ(storage.reads[0].first, int32_t(*offsets.At(3)) + (2 * 3008 + 100) * 12 / 8);
  // 1000 packed samples of 12 bits are 1500 bytes, so nothing left or right of the crop is read.
  EXPECT_EQ(storage.reads[0].second, 1500);
  EXPECT_EQ(std::vector<uint16_t>(line, line + w), Crop(Rows(f), 100, 50, 1100, 51)[0]);
  // The last line, then none.
  ASSERT_EQ(r.SkipLines(798), 0);
  line = r.ReadNextLine();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::vector<uint16_t>(line, line + w), Crop(Rows(f), 100, 849, 1100, 850)[0]);
  // The crop's bottom is also the picture's, and past it the reader returns null instead of
  // another row.
  EXPECT_EQ(r.ReadNextLine(), nullptr);
}

TEST(QonBRawReadPentaxPEF, OpenRefusesWhatItCannotReadSafely) {
  // Each case makes one change to a plain 64 x 48 file of 16-bit rows, or asks for a special area,
  // so the status can be put down to that one property.
  struct Case {
    const char* name;
    // Runs on the description before WritePef turns it into bytes. A change of the maker note has
    // to rebuild f.note, since the note is stored there ready made.
    std::function<void(PefFile&)> change;
    const int32_t* area;
    int16_t status;
  };
  // The left edge 200 lies beyond the 64 columns of the picture.
  static const int32_t kOutside[4] = {200, 0, 300, 10};
  // In packed rows sample 3 would start at byte 3 * 12 / 8 = 4.5, in the middle of a byte, while
  // in 16-bit rows it starts at byte 6. The area is therefore refused for the first and accepted
  // for the second.
  static const int32_t kOddLeft[4] = {3, 0, 40, 10};
  // Some numbers behind the rows: 300 rows of one row per strip make 300 strips, over the 256
  // allowed. 48 rows at 10 per strip need 5 strips, and with one dropped just 40 rows are covered.
  // A packed row of 63 samples would take 94.5 bytes.
  const Case cases[] = {
      {"crop outside", [](PefFile&) {}, kOutside, -1},
      {"more than 256 strips", [](PefFile& f) { f.height = 300; f.values = Ramp(64, 300, 1); f.rowsPerStrip = 1; },
       nullptr, -1},
      {"rows per strip 0", [](PefFile& f) { f.rowsPerStripValue = 0; }, nullptr, -1},
      {"three samples", [](PefFile& f) { f.samplesPerPixel = 3; }, nullptr, -1},
      {"strips short of the height", [](PefFile& f) { f.rowsPerStrip = 10; f.dropStrips = 1; }, nullptr, -1},
      {"byte count short", [](PefFile& f) { f.countShort = 1; }, nullptr, -1},
      {"compressed data", [](PefFile& f) { f.compression = 65535; }, nullptr, -1},
      {"odd left edge of packed rows", [](PefFile& f) { f.compression = 32773; }, kOddLeft, -1},
      {"odd width of packed rows",
       [](PefFile& f) { f.compression = 32773; f.width = 63; f.values = Ramp(63, f.height, 1); }, nullptr, -1},
      {"no defect tables", [](PefFile& f) { NoteValues v; v.defects = false; f.note = Note(v); }, nullptr, -1},
      {"no picture-mode bytes", [](PefFile& f) { NoteValues v; v.pictureBytes.clear(); f.note = Note(v); }, nullptr,
       -1},
      // Accepted: an odd left edge of 16-bit rows, no RowsPerStrip (one strip).
      {"odd left edge of 16-bit rows", [](PefFile&) {}, kOddLeft, 0},
      {"no rows-per-strip tag", [](PefFile& f) { f.rowsPerStripTag = false; }, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PefFile f = MakePef(64, 48, 1);
    c.change(f);
    const std::vector<uint8_t> file = WritePef(f);
    QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
    QonBRawReadPentaxPEF r;
    int32_t w = 0, h = 0;
    EXPECT_EQ(r.Open(&storage, &w, &h, c.area, nullptr, nullptr), c.status);
    // A refused Open has to leave the reader closed, not half set up.
    EXPECT_EQ(r.IsOpen(), c.status == 0);
    if (c.status == 0) {
      const Lines all = Rows(f);
      // The accepted cases are also read through, so an odd left edge has to give the right
      // samples and not merely a status of 0.
      const Lines want = c.area ? Crop(all, c.area[0], c.area[1], c.area[2], c.area[3]) : all;
      EXPECT_TRUE(SameLines(ReadLines<QonBRawReadPentaxPEF>(file, nullptr, c.area), want));
    } else {
      // After a refusal the other calls fail in an orderly way: no line and no size.
      EXPECT_EQ(r.ReadNextLine(), nullptr);
      EXPECT_EQ(r.GetSize(&w, &h), -1);
    }
  }
}

TEST(QonBRawReadPentaxPEF, AFailedReadKeepsTheRow) {
  PefFile f = MakePef(64, 8, 1);
  std::vector<uint8_t> file = WritePef(f);
  // A row is 64 * 2 = 128 bytes.
  file.resize(file.size() - 64);  // half of the last row
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonBRawReadPentaxPEF r;
  int32_t w = 0, h = 0;
  // Open succeeds although the data end early; the shortage shows when the last row is read.
  ASSERT_EQ(r.Open(&storage, &w, &h, nullptr, nullptr, nullptr), 0);
  // Seven of the eight rows are passed over, which leaves the cut one next.
  ASSERT_EQ(r.SkipLines(7), 0);
  EXPECT_EQ(r.ReadNextLine(), nullptr);
  // Asking again gives null again, and the reader is still open afterwards: a failed read does not
  // close it.
  EXPECT_EQ(r.ReadNextLine(), nullptr);
  EXPECT_TRUE(r.IsOpen());
}

namespace {

// Gives a note whose current picture mode is the one with id 2. A test then adds pictureModes
// entries, and the entry that starts with 2 is the one that takes effect.
NoteValues NewModel() {
  NoteValues v;
  v.modelId = 76450;  // class 2: picture modes
  v.pictureTone = 1;
  v.pictureBytes = {0, 5, 0};  // picture mode id 2
  return v;
}

// A small 32 x 16 picture for the tests that look at the record and not at the lines. The ISO
// speed matters to the filter levels.
std::vector<uint8_t> PefWith(const NoteValues& v, int iso = 200) {
  PefFile f = MakePef(32, 16, 1);
  f.note = Note(v);
  f.iso = iso;
  return WritePef(f);
}

// Preset i (0-based) of Note(): gains and green level.
void PresetGains(int i, double s, double* r, double* b, double* g) {
  // Red and blue are given relative to green, and s scales the green level alone. For i = 2 green
  // is 8320 / 8192 = 1.015625, red 9800 / 8320, about 1.178, and blue 14000 / 8320, about 1.683.
  const double green = (8192.0 + 64 * i) / 8192.0;
  *r = (9000.0 + 400 * i) / 8192.0 / green;
  *b = (15000.0 - 500 * i) / 8192.0 / green;
  *g = green * s;
}

// The saturation level the record's matrix says (the matrix of level L has
// off-diagonal elements (100 - L) / 300).
int SaturationOf(const QonFDevelopParam& r) { return int(std::lround(100 - 300 * r.colourMatrix[0].m[1])); }

}  // namespace

TEST(QonBRawReadPentaxPEF, WhiteBalanceModes) {
  NoteValues v;
  v.developGain = 16384;  // the green levels double
  const std::vector<uint8_t> file = PefWith(v);
  // The as-shot red and blue against 8192 for 1.0, about 1.465 and 1.221. The green level is 1.0
  // times the develop gain of 16384 / 8192 = 2.
  const double asR = 12000.0 / 8192, asB = 10000.0 / 8192, asG = 2.0;
  // Manual gains, unequal so that swapped channels would show.
  const double g1 = 1.5, g2 = 0.5;
  double p3[3], p8[3];
  // Modes 12 and 13 are expected to use the third preset, mode 24 the eighth.
  PresetGains(2, 2.0, &p3[0], &p3[1], &p3[2]);
  PresetGains(7, 2.0, &p8[0], &p8[1], &p8[2]);
  // Modes 2 and 3 differ in the base the manual gains work on: mode 2 takes them alone, mode 3
  // multiplies them with the as-shot gains, giving 1.5 * 1.465 for red. Mode 13 does the same to
  // the preset of mode 12. Mode 0 leaves red and blue at 1.0 yet keeps the green level.
  struct Case {
    int32_t mode;
    double red, blue, green;
  } cases[] = {
      {0, 1.0, 1.0, asG},          {1, asR, asB, asG},
      {4, asR, asB, asG},          {2, g1, g2, asG},
      {3, g1 * asR, g2 * asB, asG}, {12, p3[0], p3[1], p3[2]},
      {13, g1 * p3[0], g2 * p3[1], p3[2]}, {24, p8[0], p8[1], p8[2]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    QonBRawReadParam p;
    // The manual gains go in for each mode, so the modes that do not use them are shown to ignore
    // them.
    p.SetWBParam(c.mode, &g1, &g2, nullptr, nullptr);
    Developed d = Develop(file, p);
    ASSERT_EQ(d.open, 0);
    ASSERT_EQ(d.prepare, 0);
    EXPECT_NEAR(d.record->gainRed, c.red, 1e-12);
    EXPECT_NEAR(d.record->gainBlue, c.blue, 1e-12);
    // Gain mode 1 takes the green level.
    EXPECT_NEAR(d.record->gainAll, c.green, 1e-12);
  }
  // A colour temperature goes through the camera's calculator.
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  QonZTiffExifPentax exif;
  ASSERT_EQ(exif.ReadFrom(&storage), 0);
  QonZWBCalc calc;
  // The expected gains come from a calculator set up from the same file. This checks that the
  // record takes that road, not the calculator's own numbers.
  ASSERT_EQ(exif.SetupWBCalc(&calc), 0);
  for (double kelvin : {3200.0, 5000.0, 7000.0}) {
    double r = 0, b = 0;
    ASSERT_EQ(calc.KelvinToGains(&r, &b, kelvin, 0.0), 0) << kelvin;
    QonBRawReadParam p;
    const double dev = 0.0;
    p.SetWBParam(6, nullptr, nullptr, &kelvin, &dev);
    Developed d = Develop(file, p);
    ASSERT_EQ(d.prepare, 0);
    EXPECT_NEAR(d.record->gainRed, r, 1e-12) << kelvin;
    EXPECT_NEAR(d.record->gainBlue, b, 1e-12) << kelvin;
  }
}

TEST(QonBRawReadPentaxPEF, SaturationStepsWithPictureModeAdjustments) {
  // A step is worth 9 levels, and the picture mode's adjustment is added to the step: step 2 gives
  // 100 + 18 = 118, with +2 it is 100 + 4 * 9 = 136, with -1 it is 109. An index that yields no
  // usable adjustment leaves 118.
  struct Case {
    const char* name;
    int step;
    int16_t index;  // the picture mode's saturation step index; -100: no entry
    int level;
  } cases[] = {
      {"no entry", 0, -100, 100},        {"step 2", 2, -100, 118},
      {"adjustment +2", 2, 2, 136},      {"adjustment -1", 2, 3, 109},
      {"index outside the table", 2, 7, 118}, {"adjustment -3 not taken", 2, 5, 118},
      {"index -1", 2, -1, 118},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoteValues v = NewModel();
    // The entry for mode 1 comes first and does not match the note's mode 2, so the reader has to
    // look up the id and not take the first entry.
    if (c.index != -100) v.pictureModes = {{1, 0, 0, 0, -1, -1}, {2, c.index, 0, 0, -1, -1}};
    QonBRawReadParam p;
    p.SetSatParam(40, 0, nullptr, c.step);
    // Matrix mode 0 leaves the saturation as the sole content of the record's matrix, which
    // SaturationOf() depends on. Level 118 appears there as -18 / 300 = -0.06.
    p.SetCMParam(0, nullptr, nullptr, nullptr);
    Developed d = Develop(PefWith(v), p);
    ASSERT_EQ(d.open, 0);
    ASSERT_EQ(d.prepare, 0);
    EXPECT_EQ(SaturationOf(*d.record), c.level);
  }
  // The file's own level by setting: 0 -> 50, 1 -> 100, 2 -> 256, other -> 100.
  for (std::pair<int, int> s : {std::pair<int, int>{0, 50}, {1, 100}, {2, 256}, {3, 100}}) {
    NoteValues v;
    v.saturation = s.first;
    QonBRawReadParam p;
    // Mode 1 takes the level from the file, unlike mode 40 above, which takes it from the step.
    p.SetSatParam(1, 0, nullptr, 0);
    p.SetCMParam(0, nullptr, nullptr, nullptr);
    Developed d = Develop(PefWith(v), p);
    EXPECT_EQ(SaturationOf(*d.record), s.second) << s.first;
  }
}

TEST(QonBRawReadPentaxPEF, IsoFilterLevels) {
  // As the speed grows the second value climbs from 25 to 128 and the third falls from 181 to 101.
  // Both stand still at the ends: 100 and 300 give the same pair, and so do 3200 and 5000.
  struct Case {
    int32_t iso, q1, level, second, third;
  } cases[] = {
      {2400, 0, 127, 112, 125}, {3200, 0, 130, 128, 101}, {5000, 900, 40, 128, 101}, {100, 0, 40, 25, 181},
      {600, 200, 65, 44, 181},  {1000, 900, 40, 72, 150}, {300, 0, 45, 25, 181},
  };
  for (const Case& c : cases) {
    int32_t l = 0, s = 0, t = 0;
    PentaxIsoFilterLevels(c.iso, c.q1, &l, &s, &t);
    EXPECT_EQ(l, c.level) << c.iso << " " << c.q1;
    EXPECT_EQ(s, c.second) << c.iso << " " << c.q1;
    EXPECT_EQ(t, c.third) << c.iso << " " << c.q1;
  }
  // Through the record: the filter group's Q1 .. Q9 become the sharpening
  // fields (Q1 strength, Q3 mode, Q4 .. Q7, Q8, Q9).
  struct Road {
    const char* name;
    // In mode 11 the strength is given as q1; in mode 20 it follows from the step. Steps of 20 and
    // -20 lie outside the rows and end at strengths 896 and 8.
    int32_t mode, step, q1, iso, gainMode;
    // With gain mode 3 the gain counts into the speed: ISO 1200 times 2.0 gives the levels of ISO
    // 2400.
    double gain;
    // Gain mode 1 uses the green level as gain, so a level of 0 would make the speed 0. The
    // expected levels are still those of 2400.
    uint32_t asShotGreen;
    int32_t strength, level, second, third, q4;
  } roads[] = {
      {"mode 11", 11, 0, 0, 2400, 1, 1.0, 8192, 0, 127, 112, 125, 2 * (112 - 32)},
      {"gain doubles the speed", 11, 0, 0, 1200, 3, 2.0, 8192, 0, 127, 112, 125, 2 * (112 - 32)},
      {"green level 0", 11, 0, 0, 2400, 1, 1.0, 0, 0, 127, 112, 125, 2 * (112 - 32)},
      {"step 0", 20, 0, 0, 2400, 1, 1.0, 8192, 320, 97, 112, 125, 160},
      {"step beyond the rows", 20, 20, 0, 2400, 1, 1.0, 8192, 896, 40, 112, 125, 160},
      {"step below the rows", 20, -20, 0, 2400, 1, 1.0, 8192, 8, 127, 112, 125, 160},
  };
  for (const Road& c : roads) {
    SCOPED_TRACE(c.name);
    NoteValues v;
    v.asShot[1] = c.asShotGreen;
    QonBRawReadParam p;
    int32_t q1 = c.q1;
    uint8_t off = 0;
    if (c.mode == 20)
      p.SetSharpParam(20, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      &c.step);
    else
      p.SetSharpParam(c.mode, &q1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &off, nullptr, nullptr,
                      nullptr);
    p.SetBrightnessParam(c.gainMode, &c.gain);
    Developed d = Develop(PefWith(v, c.iso), p);
    ASSERT_EQ(d.prepare, 0);
    const QonFDevelopParam& r = *d.record;
    EXPECT_EQ(r.sharpOutStrength, c.strength);
    // At speed 2400 the level falls as the strength grows: 127 at 0 and 8, 97 at 320, 40 at 896.
    // The second and third values stay 112 and 125.
    EXPECT_EQ(r.sharpOutMode, c.level);
    EXPECT_EQ(r.smartSharpParam[0], c.q4);
    EXPECT_EQ(r.smartSharpParam[1], c.second);
    EXPECT_EQ(r.smartSharpParam[3], c.third);
    EXPECT_EQ(r.smartSharpParam[4], -1);
    EXPECT_EQ(r.smartSharpParam[5], 128);
  }
}

TEST(QonBRawReadPentaxPEF, ContrastTablesRiseToTheTop) {
  std::vector<uint16_t> t(QonFDevelopParam::kToneEntries);
  // Factor 1.0 has to give the identity, entry for entry.
  ASSERT_EQ(MakePentaxContrastTable(1.0, t.data()), 0);
  for (int i = 0; i < QonFDevelopParam::kToneEntries; ++i) ASSERT_EQ(t[size_t(i)], i) << i;
  for (int k = 0; k <= 10; ++k) {
    const double c = PentaxContrastFactor(k);
    // The middle position has no contrast change and returns 0.0, which means no factor, so no
    // table is built from it.
    if (k == 5) {
      EXPECT_EQ(c, 0.0);
      continue;
    }
    SCOPED_TRACE(c);
    ASSERT_EQ(MakePentaxContrastTable(c, t.data()), 0);
    EXPECT_EQ(t.front(), 0);
    // 4087 is the index of the last of the 4088 entries, so the curve keeps both ends in place
    // whatever the factor.
    EXPECT_EQ(t.back(), 4087);
    for (size_t i = 1; i < t.size(); ++i) ASSERT_GE(t[i], t[i - 1]) << i;
    // Below 1 the curve lifts the shadows, above it lowers them.
    EXPECT_EQ(t[1000] > 1000, c < 1.0);
  }
  // Positions outside 0 to 10 give the same 0.0 as the middle one.
  EXPECT_EQ(PentaxContrastFactor(-1), 0.0);
  EXPECT_EQ(PentaxContrastFactor(11), 0.0);

  // Through the record: step 0 (no factor) leaves the tone tables as
  // without contrast, step 1 changes them.
  const std::vector<uint8_t> file = PefWith(NoteValues());
  Developed plain = Develop(file, QonBRawReadParam());
  for (int32_t step : {0, 1}) {
    QonBRawReadParam p;
    p.SetContrastParam(10, nullptr, nullptr, nullptr, &step);
    Developed d = Develop(file, p);
    ASSERT_EQ(d.prepare, 0);
    // The three channel tables lie one after the other, so a single comparison over 3 * 4088
    // entries covers them all.
    const bool same = std::equal(&d.record->outCurveTable[0][0], &d.record->outCurveTable[0][0] + 3 * 4088,
                                 &plain.record->outCurveTable[0][0]);
    EXPECT_EQ(same, step == 0) << step;
  }
}

TEST(QonBRawReadPentaxPEF, RecordToneCurveBlackLevelsAndDefects) {
  Developed d = Develop(PefWith(NoteValues()), QonBRawReadParam());
  ASSERT_EQ(d.prepare, 0);
  const QonFDevelopParam& r = *d.record;
  // The file's tone table, sampled on 0 .. 4087.
  ASSERT_EQ(r.outCurveOn, 1);
  EXPECT_EQ(r.outCurveTable[0][0], 0);
  EXPECT_EQ(r.outCurveTable[0][4087], 4087);
  // The tolerance 4087 / 255, about 16, is one step of a byte on this scale.
  for (int i = 0; i < 4088; ++i) {
    const double want = 4087.0 * std::pow(i / 4087.0, 0.8);
    ASSERT_NEAR(r.outCurveTable[0][i], want, 4087.0 / 255) << i;
    ASSERT_EQ(r.outCurveTable[2][i], r.outCurveTable[0][i]);
  }
  // Black-level curves: channel 0 takes the fourth level, then the second,
  // then the first.
  const uint16_t black[3] = {134, 130, 128};
  for (int c = 0; c < 3; ++c) {
    // Each curve is flat at 0 up to the black level and then rises straight to 4095. For channel 0
    // the bend is at 134.
    const QonZVector2 pts[3] = {{0, 0}, {double(black[c]), 0}, {4095, 4095}};
    QonZSplineCurveSet3 set;
    // Scale and range have to match the record's, because the whole curves are compared. All three
    // channels get the same points, so looking at the first is enough.
    set.scale = 100.0;
    set.range = 4095.0;
    SetCurveSetPoints(set, pts, 3, pts, 3, pts, 3);
    EXPECT_TRUE(r.toneCurve[c].IsEqual(set.curves[0])) << c;
  }
  EXPECT_EQ(r.saturation[0], 4095);
  EXPECT_EQ(r.outGammaValue[0], 1.0);
  // The defect list: single (3, 2), a run of three along row 5 from x 10,
  // a run of two down column 7 from row 9.
  const PixelPointList& points = r.pixelPoints;
  ASSERT_TRUE(points.HasRowIndex());
  // One single point, three along the row and two down the column make 6. The run down column 7
  // appears as one x in each of rows 9 and 10.
  EXPECT_EQ(points.GetCount(), 6);
  EXPECT_EQ(r.hotPixels.count, 6);
  struct Row {
    int32_t y;
    std::vector<int32_t> xs;
  } rows[] = {{2, {3}}, {5, {10, 11, 12}}, {9, {7}}, {10, {7}}, {0, {}}, {15, {}}};
  for (const Row& row : rows) {
    int32_t xs[16];
    // The call is given no buffer size, so the array must hold the fullest row, here three points.
    // Rows 0 and 15 have none and have to return 0.
    const int32_t n = points.GetRowXs(row.y, xs);
    ASSERT_EQ(n, int32_t(row.xs.size())) << row.y;
    EXPECT_EQ(std::vector<int32_t>(xs, xs + n), row.xs) << row.y;
  }

  // Without a tone table the curve is a straight line; a picture mode's
  // own curve takes its place, except a curve of one byte.
  NoteValues none;
  none.toneTable = false;
  Developed straight = Develop(PefWith(none), QonBRawReadParam());
  for (int i = 0; i < 4088; ++i) ASSERT_EQ(straight.record->outCurveTable[1][i], i) << i;
  // A falling curve cannot be mistaken for the file's rising tone table or for the straight line.
  std::vector<uint8_t> falling(256);
  for (int i = 0; i < 256; ++i) falling[size_t(i)] = uint8_t(255 - i);
  for (size_t length : {size_t(256), size_t(1)}) {
    NoteValues v = NewModel();
    // The fifth field -1 means no matrix, and the last field 0 picks the first picture curve.
    v.pictureModes = {{2, 0, 0, 0, -1, 0}};
    v.pictureCurves = {std::vector<uint8_t>(falling.begin(), falling.begin() + ptrdiff_t(length))};
    Developed c = Develop(PefWith(v), QonBRawReadParam());
    ASSERT_EQ(c.prepare, 0);
    // The full curve puts 4087 at entry 0 and 0 at the end. With a single byte the result has to
    // equal the table of the default note, built at the top of this test.
    if (length == 256) {
      EXPECT_EQ(c.record->outCurveTable[0][0], 4087);
      EXPECT_EQ(c.record->outCurveTable[0][4087], 0);
    } else {
      EXPECT_TRUE(std::equal(&c.record->outCurveTable[0][0], &c.record->outCurveTable[0][0] + 4088,
                             &r.outCurveTable[0][0]));
    }
  }
}

TEST(QonBRawReadPentaxPEF, ColourMatricesAndTheirIndices) {
  auto close = [](const QonZMatrix3& a, const double* b) {
    // The elements have passed through the maker note, so a difference of up to 1 / 8192 is let
    // through.
    for (int i = 0; i < 9; ++i)
      if (std::fabs(a.m[i] - b[i]) > 1.0 / 8192) return false;
    return true;
  };
  // Each row adds up to 1, as in 2.0 - 0.5 - 0.5, so equal channels stay equal.
  static const double kPicture[9] = {2.0, -0.5, -0.5, -0.25, 1.5, -0.25, -0.5, -0.5, 2.0};
  // Mode 1 follows the file's colour space, while modes 10 and 11 fix the first or second matrix;
  // their rows set the opposite colour space to show it. A picture-mode matrix replaces either
  // one, but the flag still follows the mode. Index 1 in a list of one falls back to the camera's
  // matrix.
  struct Case {
    const char* name;
    int32_t cmMode;
    int colourSpace;
    bool picture;
    int16_t matrixIndex;
    const double* want;
    int32_t flag;
  } cases[] = {
      {"camera default, sRGB", 1, 0, false, -1, TestMatrix(0), 0},
      {"camera default, Adobe RGB", 1, 1, false, -1, TestMatrix(1), 1},
      {"mode 10", 10, 1, false, -1, TestMatrix(0), 0},
      {"mode 11", 11, 0, false, -1, TestMatrix(1), 1},
      {"picture-mode matrix", 10, 0, true, 0, kPicture, 0},
      {"picture-mode matrix through the secondary", 11, 0, true, 0, kPicture, 1},
      {"index past the list", 10, 0, true, 1, TestMatrix(0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoteValues v = c.picture ? NewModel() : NoteValues();
    v.colourSpace = c.colourSpace;
    if (c.picture) {
      // The first field matches the picture mode of NewModel(), and the fifth is the index into
      // pictureMatrices.
      v.pictureModes = {{2, 0, 0, 0, c.matrixIndex, -1}};
      v.pictureMatrices = {std::vector<double>(kPicture, kPicture + 9)};
    }
    QonBRawReadParam p;
    p.SetCMParam(c.cmMode, nullptr, nullptr, nullptr);
    Developed d = Develop(PefWith(v), p);
    ASSERT_EQ(d.prepare, 0);
    EXPECT_EQ(d.flag, c.flag);
    EXPECT_TRUE(close(d.record->colourMatrix[0], c.want));
  }
}

TEST(QonBRawReadPentaxPEF, ExiftoolListsTheMakerNoteAsWritten) {
  if (!HaveTool("exiftool")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  qon_test::TempFolder dir;
  NoteValues v = NewModel();
  v.pictureModes = {{2, 1, 2, 3, 0, 0}};
  v.pictureMatrices = {std::vector<double>(TestMatrix(0), TestMatrix(0) + 9)};
  v.pictureCurves = {std::vector<uint8_t>(16, 7)};
  PefFile f = MakePef(32, 16, 1);
  f.note = Note(v);
  const std::string path = dir.File("n.pef");
  WriteAllBytes(path, WritePef(f));
  // The error stream is joined to the output, so a complaint from the tool shows up in the failure
  // message. The deleter closes the pipe with pclose, as popen requires.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("exiftool -v3 '" + path + "' 2>&1").c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
  // The tool has to find as many entries as were written; a broken directory would show another
  // count or no such line.
  const size_t at = out.find("MakerNotes directory with " + std::to_string(f.note.size()) + " entries");
  ASSERT_NE(at, std::string::npos) << out.substr(0, 2000);
  for (const TiffEntry& e : f.note) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "Tag 0x%04x", e.tag);
    // The search starts at the maker note's heading, so a tag of the same number listed earlier
    // does not count.
    EXPECT_NE(out.find(tag, at), std::string::npos) << tag;
  }
  // The model id as written.
  EXPECT_NE(out.find("PentaxModelID = 76450", at), std::string::npos);
}

TEST(QonBRawReadPentaxPEF, FactoryRowsCreateThePentaxReaders) {
  PefFile f = MakePef(64, 48, 32773, 8);
  const std::vector<uint8_t> file = WritePef(f);
  QonZStorageMemBrowse storage(file.data(), int32_t(file.size()));
  // The reader is used through the base class from here on, which shows that the overrides are
  // reached. Eight rows per strip make 6 strips.
  std::unique_ptr<QonBRawReadBase> r(QonBRawReaderFactory::Create(42));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetRawKind(), 42);
  int32_t w = 0, h = 0;
  ASSERT_EQ(r->Open(&storage, &w, &h, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  std::unique_ptr<QonFDevelopParam> record(new QonFDevelopParam());
  QonBRawReadParam p;
  int32_t flag = -2;
  EXPECT_EQ(r->PrepareDevelop(record.get(), &p, &flag), 0);
  EXPECT_EQ(flag, 0);
  // For these kinds it is checked only that the factory creates a reader; nothing is opened.
  for (int32_t kind : {40, 41, 1000}) {
    std::unique_ptr<QonBRawReadBase> other(QonBRawReaderFactory::Create(kind));
    EXPECT_NE(other, nullptr) << kind;
  }
}
