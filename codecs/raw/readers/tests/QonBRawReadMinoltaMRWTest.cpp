// The MRW reader against dcraw and LibRaw on written files, its
// colour-filter shifts and its refusals.
#include <gtest/gtest.h>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TempFolder.h"
#include "codecs/raw/readers/QonBRawReadMinoltaMRW.h"
#include "codecs/raw/readers/tests/ReaderTestFiles.h"
#include "platform/tests/RequiredTool.h"

using namespace qon_readertest;

namespace {

// Builds the description that WriteMrw turns into bytes. The samples come from a ramp, so the
// tests can work out the expected lines from f.values without reading the file back.
MrwFile MakeMrw(int w, int h, int phase = -1) {
  MrwFile f;
  f.width = w;
  f.height = h;
  f.values = Ramp(w, h, 7);
  f.cfaPhase = phase;
  return f;
}

// The file's rows with the last sample of each set to 0.
Lines Expected(const MrwFile& f) {
  // The reader gives 0 for the last sample of a line whatever the file holds there, so the
  // expectation has to drop it too.
  Lines out;
  for (int y = 0; y < f.height; ++y) {
    std::vector<uint16_t> l(f.values.begin() + y * f.width, f.values.begin() + (y + 1) * f.width);
    l.back() = 0;
    out.push_back(l);
  }
  return out;
}

}  // namespace

TEST(QonBRawReadMinoltaMRW, LinesEqualTheToolsButForTheLastColumn) {
  qon_test::TempFolder dir;
  MrwFile f = MakeMrw(64, 24);
  std::vector<uint8_t> file = WriteMrw(f);
  int16_t st = -2;
  Lines ours = ReadLines<QonBRawReadMinoltaMRW>(file, &st);
  ASSERT_EQ(st, 0);
  // Checked before the tools are looked for, so this part also runs on machines without them.
  EXPECT_EQ(ours, Expected(f));
  if (!HaveTool("dcraw") || !HaveTool("unprocessed_raw"))
    QON_SKIP_WITHOUT_TOOL("unprocessed_raw or dcraw", "libraw-bin dcraw");
  std::string path = dir.File("a.mrw");
  WriteAllBytes(path, file);
  for (const Pnm& p : {RunDcraw(path), RunUnprocessedRaw(path)}) {
    ASSERT_EQ(p.width, f.width);
    ASSERT_EQ(p.height, f.height);
    Lines tool = ToLines(p);
    // The tools deliver the real last sample, so it is zeroed on their side before comparing.
    for (auto& l : tool) l.back() = 0;
    EXPECT_EQ(ours, tool);
  }
}

TEST(QonBRawReadMinoltaMRW, PhasesShiftTheRows) {
  for (int phase = 0; phase < 4; ++phase) {
    MrwFile f = MakeMrw(10, 6, phase);
    Lines ours = ReadLines<QonBRawReadMinoltaMRW>(WriteMrw(f));
    // The shift drops the file's last column (and row) off the lines.
    Lines plain;
    for (int y = 0; y < f.height; ++y)
      plain.emplace_back(f.values.begin() + y * f.width, f.values.begin() + (y + 1) * f.width);
    // Shift first, then zero: the 0 belongs to the last column of the delivered line, not to the
    // last column stored in the file.
    Lines expected = Shifted(plain, phase);
    for (auto& l : expected) l.back() = 0;
    EXPECT_EQ(ours, expected) << phase;
  }
}

TEST(QonBRawReadMinoltaMRW, OpenRefuses) {
  MrwFile ok = MakeMrw(8, 4);
  std::vector<uint8_t> zeroOffset = WriteMrw(ok);
  Put32(zeroOffset, 4, 0, true);
  MrwFile packed = ok;
  packed.storage = 0x59;
  // The full rows take 8 * 4 * 2 = 64 bytes; cutting 16 leaves 48, which is 12 bytes for each row
  // of 8 samples.
  packed.rowBytesCut = 8 * 4 * 2 / 4;  // 12-bit packed rows take 3/4 of the bytes
  std::vector<uint8_t> noMrm = WriteMrw(ok);
  noMrm[1] = 'X';
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {{"data offset 0", zeroOffset},
               {"rows cut short", WriteMrw(packed)},
               {"width 0", WriteMrw(MakeMrw(0, 4))},
               {"no MRW", noMrm},
               {"empty", {}}};
  for (const Case& c : cases) {
    QonZStorageMemBrowse s(c.file.data(), int32_t(c.file.size()));
    QonBRawReadMinoltaMRW r;
    EXPECT_NE(r.Open(&s, nullptr, nullptr, nullptr, nullptr, nullptr), 0) << c.name;
    EXPECT_FALSE(r.IsOpen()) << c.name;
    // A reader whose Open failed must still answer this call, with null.
    EXPECT_EQ(r.ReadNextLine(), nullptr) << c.name;
  }
  std::vector<uint8_t> file = WriteMrw(ok);
  QonZStorageMemBrowse s(file.data(), int32_t(file.size()));
  QonBRawReadMinoltaMRW r;
  // The area fits the 8 x 4 picture, yet any crop makes Open fail and leaves the reader closed.
  const int32_t area[4] = {0, 0, 4, 4};
  EXPECT_EQ(r.Open(&s, nullptr, nullptr, area, nullptr, nullptr), -1);
  EXPECT_FALSE(r.IsOpen());
}

TEST(QonBRawReadMinoltaMRW, CloseRestoresThePositionAndReopens) {
  MrwFile f = MakeMrw(8, 4);
  // The MRW data start at byte 100, so the reader has to work from the storage's position at Open
  // and not from byte 0.
  std::vector<uint8_t> file(100, 0xEE);
  std::vector<uint8_t> mrw = WriteMrw(f);
  file.insert(file.end(), mrw.begin(), mrw.end());
  // Declared before the reader, so it outlives the reader, which is still open when the test ends.
  QonZStorageMemBrowse s(file.data(), int32_t(file.size()));
  s.Seek(100, QON_SEEK_BEGIN);
  QonBRawReadMinoltaMRW r;
  int32_t w = 0, h = 0;
  ASSERT_EQ(r.Open(&s, &w, &h, nullptr, nullptr, nullptr), 0);
  // Counted from the start of the MRW data: their size less the 64 sample bytes, without the 100
  // bytes in front.
  EXPECT_EQ(r.GetDataOffset(), int32_t(mrw.size() - f.values.size() * 2));
  // Each pass reads one line and closes; the next pass must get row 0 again, not row 1.
  for (int pass = 0; pass < 2; ++pass) {
    const uint16_t* l = r.ReadNextLine();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l[0], f.values[0]);
    EXPECT_EQ(r.Close(), 0);
    EXPECT_EQ(s.Tell(), 100);
    EXPECT_EQ(r.GetSize(&w, &h), -1);
    EXPECT_EQ(r.Close(), 0);  // nothing open: still 0
    ASSERT_EQ(r.Open(&s, &w, &h, nullptr, nullptr, nullptr), 0);
  }
  EXPECT_EQ(r.GetRawKind(), 210);
}
