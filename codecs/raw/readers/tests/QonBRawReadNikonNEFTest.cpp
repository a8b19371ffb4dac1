// The NEF reader against dcraw and LibRaw on written files (packed, padded
// and lossy layouts, raw image as IFD1 or SubIFD), its mode choice, its
// colour-filter shifts and its refusals.
#include <gtest/gtest.h>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "codecs/raw/readers/QonBRawReadNikonNEF.h"
#include "codecs/raw/readers/tests/ReaderTestFiles.h"
#include "platform/tests/RequiredTool.h"

using namespace qon_readertest;

namespace {

// The tools take no image under 22 rows.
NefLayout MakeNef(int compression, bool padded, int w = 640, int h = 64) {
  NefLayout f;
  f.width = w;
  f.height = h;
  f.compression = compression;
  f.paddedRows = padded;
  f.values = Ramp(w, h, 5);
  // Compression 34713 without padding is the lossy layout, the only one given a curve here.
  if (compression == 34713 && !padded) {
    // Values end at 599 and the curve has 683 entries, so the lookup in Picture stays inside it.
    for (uint16_t& v : f.values) v %= 600;
    // Strictly rising, from 0 to 682 * 3 + 664 = 2710, so different values never give the same
    // sample and a wrong index shows up.
    for (int i = 0; i < 683; ++i) f.curve.push_back(uint16_t(i * 3 + i * i / 700));
    const int32_t seeds[4] = {100, 2000, 300, 1400};
    std::copy(seeds, seeds + 4, f.seeds);
  }
  return f;
}

// The picture the file holds: values, or curve[value] for lossy data.
Lines Picture(const NefLayout& f) {
  Lines out;
  for (int y = 0; y < f.height; ++y) {
    std::vector<uint16_t> l;
    for (int x = 0; x < f.width; ++x) {
      uint16_t v = f.values[size_t(y) * size_t(f.width) + size_t(x)];
      // There is no range check: a file whose curve is shorter than its values must not be passed
      // to Picture.
      l.push_back(f.curve.empty() ? v : f.curve[v]);
    }
    out.push_back(l);
  }
  return out;
}

// One row of the table below: compression, padded and subIfd shape the file, and mode is what the
// reader must then report.
struct Layout {
  const char* name;
  int compression;
  bool padded;
  bool subIfd;
  int32_t mode;
};
// 34713 stands for both padded and lossy rows, so the reader cannot pick the mode from the
// compression tag alone.
const Layout kLayouts[] = {
    {"packed", 1, false, false, QonBRawReadNikonNEF::kModePacked},
    {"padded", 34713, true, false, QonBRawReadNikonNEF::kModePadded},
    {"lossy", 34713, false, false, QonBRawReadNikonNEF::kModeCompressed},
    {"packed in SubIFD", 1, false, true, QonBRawReadNikonNEF::kModePacked},
    {"lossy in SubIFD", 34713, false, true, QonBRawReadNikonNEF::kModeCompressed},
};

}  // namespace

TEST(QonBRawReadNikonNEF, LayoutsEqualTheTools) {
  qon_test::TempFolder dir;
  const bool tools = HaveTool("dcraw") && HaveTool("unprocessed_raw");
  for (const Layout& c : kLayouts) {
    NefLayout f = MakeNef(c.compression, c.padded);
    f.rawInSubIfd = c.subIfd;
    std::vector<uint8_t> file = WriteNefLayout(f);
    QonZStorageMemBrowse s(file.data(), int32_t(file.size()));
    // Opened by hand instead of through ReadLines, because the mode and the place of the raw image
    // are asked of the open reader.
    QonBRawReadNikonNEF r;
    int32_t w = 0, h = 0;
    ASSERT_EQ(r.Open(&s, &w, &h, nullptr, nullptr, nullptr), 0) << c.name;
    EXPECT_EQ(r.GetStorageMode(), c.mode) << c.name;
    EXPECT_EQ(r.RawImageIsIfd1(), !c.subIfd) << c.name;
    Lines ours;
    for (int y = 0; y < h; ++y) {
      const uint16_t* l = r.ReadNextLine();
      ASSERT_NE(l, nullptr) << c.name << " line " << y;
      ours.emplace_back(l, l + w);
    }
    EXPECT_EQ(ours, Picture(f)) << c.name;
    // Goes on with the next layout instead of skipping, so all five are checked against Picture;
    // the skip is reported after the loop.
    if (!tools) continue;
    // The index comes from the address of c, which works only while c is a reference into
    // kLayouts.
    std::string path = dir.File(std::string("f") + std::to_string(&c - kLayouts) + ".nef");
    WriteAllBytes(path, file);
    // dcraw crops this model to 636 columns from column 1; LibRaw gives all.
    Pnm d = RunDcraw(path), l = RunUnprocessedRaw(path);
    ASSERT_EQ(d.width, 636) << c.name;
    ASSERT_EQ(d.height, f.height) << c.name;
    // Columns 1 to 636 of our 640; column 0 and the last three have no counterpart in dcraw's
    // picture.
    EXPECT_EQ(Columns(ours, 1, 636), ToLines(d)) << c.name;
    ASSERT_EQ(l.width, f.width) << c.name;
    EXPECT_EQ(ours, ToLines(l)) << c.name;
  }
  if (!tools) QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
}

// Every phase, at an even and an odd width: the last column of a packed row
// is read too, whether it is the lone sample of an odd-width row or the one
// behind a zero column.
TEST(QonBRawReadNikonNEF, PhasesShiftTheRows) {
  // At 12 bits, 23 samples take 34.5 bytes, so an odd row ends in the middle of a byte.
  for (int width : {24, 23}) {
    for (int phase = 0; phase < 4; ++phase) {
      for (int compression : {1, 34713}) {
        NefLayout f = MakeNef(compression, false, width, 6);
        f.cfaPhase = phase;
        // The curve is applied before the shift, so the zeros that the shift brings in stay 0 and
        // are not looked up.
        EXPECT_EQ(ReadLines<QonBRawReadNikonNEF>(WriteNefLayout(f)), Shifted(Picture(f), phase))
            << width << " " << phase << " " << compression;
      }
    }
  }
}

TEST(QonBRawReadNikonNEF, PaddingBytesAreNeverUsed) {
  // Pad bytes 0xAA in one file, 0x55 in the other: the same lines.
  NefLayout f = MakeNef(34713, true, 40, 4);
  std::vector<uint8_t> a = WriteNefLayout(f), b = a;
  const size_t record = PaddedRecord(f.width);
  size_t first = 0;
  // Looks for the first pad byte, the 16th of its group, and steps back 15 to the start of the
  // data. This relies on the data starting at a multiple of 16 in the file.
  for (size_t i = 0; i + 1 < a.size(); ++i)
    if (a[i] == 0xAA && i % 16 == 15) {
      first = i - 15;
      break;
    }
  // Steps from pad to pad through all the rows; it stays on the pads because a row's record is
  // made of whole 16-byte groups.
  for (size_t k = first + 15; k < first + record * size_t(f.height); k += 16) b[k] = 0x55;
  EXPECT_EQ(ReadLines<QonBRawReadNikonNEF>(a), Picture(f));
  EXPECT_EQ(ReadLines<QonBRawReadNikonNEF>(b), Picture(f));
}

TEST(QonBRawReadNikonNEF, ModeChoiceByVersionAndByteCount) {
  // A padded-size strip is read as padded rows from version 0200 on; with
  // version 0100 it goes to the decompressor.
  struct Case {
    std::string version;
    int32_t mode;
    int32_t record;
  } cases[] = {{"0200", QonBRawReadNikonNEF::kModePadded, int32_t(PaddedRecord(40))},
               {"0210", QonBRawReadNikonNEF::kModePadded, int32_t(PaddedRecord(40))},
               {"0100", QonBRawReadNikonNEF::kModeCompressed, 60}};
  for (const Case& c : cases) {
    NefLayout f = MakeNef(34713, true, 40, 4);
    f.version = c.version;
    // MakeNef gives padded files no curve, and Open refuses the decompressor mode without one. No
    // lines are read here, so three entries will do.
    f.curve = {1, 2, 3};
    std::vector<uint8_t> file = WriteNefLayout(f);
    QonZStorageMemBrowse s(file.data(), int32_t(file.size()));
    QonBRawReadNikonNEF r;
    ASSERT_EQ(r.Open(&s, nullptr, nullptr, nullptr, nullptr, nullptr), 0) << c.version;
    EXPECT_EQ(r.GetStorageMode(), c.mode) << c.version;
    // For version 0100 the record is the plain 12-bit row: 40 * 12 / 8 = 60 bytes.
    EXPECT_EQ(r.GetRecordLength(), c.record) << c.version;
  }
}

TEST(QonBRawReadNikonNEF, StripsAndOpenRefusals) {
  // One row per strip, so the height is also the strip count: 256 is the most that is accepted and
  // 257 is refused.
  NefLayout strips = MakeNef(1, false, 8, 256);
  strips.rowsPerStrip = 1;
  NefLayout tooMany = MakeNef(1, false, 8, 257);
  tooMany.rowsPerStrip = 1;
  // 40 rows need four strips of 10; with one dropped only 30 rows are covered.
  NefLayout shortStrips = MakeNef(1, false, 8, 40);
  shortStrips.rowsPerStrip = 10;
  shortStrips.dropStrips = 1;
  NefLayout fourteen = MakeNef(1, false, 8, 4);
  fourteen.bits = 14;
  NefLayout noCurve = MakeNef(34713, false, 8, 4);
  noCurve.linearization = false;
  NefLayout jpeg = MakeNef(1, false, 8, 4);
  jpeg.compression = 7;
  NefLayout zero = MakeNef(1, false, 0, 4);
  struct Case {
    const char* name;
    NefLayout f;
    int16_t status;
  } cases[] = {{"256 strips", strips, 0},      {"257 strips", tooMany, -1},  {"strips short of the height", shortStrips, -1},
               {"14 bits", fourteen, -1},      {"lossy without curve", noCurve, -1},
               {"compression 7", jpeg, -1},    {"width 0", zero, -1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> file = WriteNefLayout(c.f);
    int16_t st = -2;
    Lines ours = ReadLines<QonBRawReadNikonNEF>(file, &st);
    EXPECT_EQ(st, c.status) << c.name;
    if (st == 0) {
      EXPECT_EQ(ours, Picture(c.f)) << c.name;
    }
  }
  std::vector<uint8_t> file = WriteNefLayout(MakeNef(1, false, 8, 4));
  QonZStorageMemBrowse s(file.data(), int32_t(file.size()));
  QonBRawReadNikonNEF r;
  const int32_t area[4] = {0, 0, 4, 4};
  EXPECT_EQ(r.Open(&s, nullptr, nullptr, area, nullptr, nullptr), -1);
  EXPECT_FALSE(r.IsOpen());
  EXPECT_EQ(r.GetRawKind(), 22);
}

TEST(QonBRawReadNikonNEF, TruncatedDataEndTheLines) {
  for (int compression : {1, 34713}) {
    NefLayout f = MakeNef(compression, false, 64, 32);
    std::vector<uint8_t> file = WriteNefLayout(f);
    // A packed row of 64 samples takes 96 bytes, so the cut is a little longer than two rows.
    file.resize(file.size() - 200);
    int16_t st = -2;
    Lines ours = ReadLines<QonBRawReadNikonNEF>(file, &st);
    // Open does not fail on missing data; the shortage shows only when ReadNextLine returns null.
    ASSERT_EQ(st, 0) << compression;
    EXPECT_LT(ours.size(), size_t(f.height)) << compression;
    // The rows in front of the cut must still be delivered.
    EXPECT_GT(ours.size(), size_t(0)) << compression;
  }
}
