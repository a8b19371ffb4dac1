// The MV2 core: loading pattern tables, the judge's masks and the develop
// kernels on hand-made 5 x 5 windows, and the line forms against the
// per-pixel calls.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "codecs/raw/mv2/QonZMV2.h"
#include "platform/tests/RequiredTool.h"

namespace {

// The shipped table in the source tree (the corpus folder's definition
// names the tree's root).
std::string ShippedTablePath() {
  // The definition is expected to end in the tail below, and cutting the tail leaves the tree's
  // root: "/src/tree/../shared/corpus" becomes "/src/tree". With another ending nothing is cut and
  // the table is looked up beneath the corpus folder itself.
  std::string corpus = QON_TEST_CORPUS_DIR;
  const std::string tail = "/../shared/corpus";
  if (corpus.size() > tail.size() && corpus.compare(corpus.size() - tail.size(), tail.size(), tail) == 0)
    corpus.resize(corpus.size() - tail.size());
  return corpus + "/resources/MV2PatternTable.bin";
}

// A file that cannot be opened yields an empty vector rather than an error, so a caller that needs
// the content has to check the size.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Overwrites four bytes in place, lowest byte first, so 255 is written as FF 00 00 00. The vector
// must already reach at + 4; nothing is appended.
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = uint8_t(v >> (8 * i));
}

// A window of five rows of width pixels, each with the three-pixel margin
// on both sides; cells are addressed by pixel x and row offset -2 .. 2.
struct Window {
  // The row pointers in win refer to the vectors' own storage, so the rows must not be resized
  // afterwards, and a copied Window would still point at the rows of its source.
  explicit Window(int width, uint16_t fill = 1000) : w(width) {
    for (auto& r : rows) r.assign(width + 6, fill);
    for (int i = 0; i < 5; ++i) win.row[i] = rows[i].data();
  }
  // The margin makes x from -3 to width + 2 valid. At(2, -1) is rows[1][5], the cell directly
  // above site 2.
  uint16_t& At(int x, int dy) { return rows[dy + 2][x + 3]; }
  int w;
  std::vector<uint16_t> rows[5];
  QonZMV2Rows win;
};

}  // namespace

TEST(QonZMV2, LoadsTheShippedTable) {
  QonZMV2 mv2;
  EXPECT_FALSE(mv2.IsLoaded());
  // Before any load the getter answers with null, so code that indexes a table has to load first.
  EXPECT_EQ(mv2.GetTable(0), nullptr);
  ASSERT_EQ(mv2.LoadTables(ShippedTablePath().c_str()), 0);
  ASSERT_TRUE(mv2.IsLoaded());
  const uint32_t* t0 = mv2.GetTable(0);
  const uint32_t* t1 = mv2.GetTable(1);
  ASSERT_NE(t0, nullptr);
  ASSERT_NE(t1, nullptr);
  // Every entry names kernels the developer has; green masks whose bits 5
  // and 7 differ never occur, so they keep the full averages.
  for (uint32_t m = 0; m < 256; ++m) {
    // An entry is two 16-bit kernel indexes. Non-green sites choose among 15 kernels for either
    // half, so 14 is the highest valid index; green sites choose among 3, so 2 is the highest.
    EXPECT_LT(t0[m] & 0xFFFF, 15u) << m;
    EXPECT_LT(t0[m] >> 16, 15u) << m;
  }
  for (uint32_t m = 0; m < 1024; ++m) {
    EXPECT_LT(t1[m] & 0xFFFF, 3u) << m;
    EXPECT_LT(t1[m] >> 16, 3u) << m;
    // JudgePixel copies one comparison into both bits, which makes a mask with differing bits
    // unreachable. Such slots must hold 0, meaning kernel 0 in both halves.
    if ((m >> 5 & 1) != (m >> 7 & 1)) {
      EXPECT_EQ(t1[m], 0u) << m;
    }
  }
}

// The shipped table is what its script writes from the training photographs
// of the corpus (skipped without the corpus or numpy).
TEST(QonZMV2, ShippedTableIsWhatTheScriptWrites) {
  const std::string shipped = ShippedTablePath();
  // Cutting the length of the known suffix recovers the root, which works because ShippedTablePath
  // ends its result with exactly that suffix on either path. Changing the file's location means
  // changing both strings.
  const std::string root = shipped.substr(0, shipped.size() - std::string("/resources/MV2PatternTable.bin").size());
  const std::string corpus = QON_TEST_CORPUS_DIR;
  // Opening one training photograph stands for the presence of the whole corpus; without it the
  // script would have nothing to learn from.
  if (!std::ifstream(corpus + "/TIFF/libtiffpic_pc260001.tif")) GTEST_SKIP() << "corpus absent";
  if (std::system(QON_TEST_PYTHON " -c 'import numpy' 2>/dev/null") != 0)
    QON_SKIP_WITHOUT_TOOL("python3 with numpy", "python3-numpy");
  // The process id keeps test processes that run at the same time from writing to the same output
  // file.
  const std::string out = ::testing::TempDir() + "/mv2_table_" + std::to_string(::getpid()) + ".bin";
  const std::string cmd =
      QON_TEST_PYTHON " '" + root + "/codecs/raw/mv2/make_pattern_table.py' --corpus '" + corpus + "' '" + out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::vector<uint8_t> written = ReadBytes(out);
  // The bytes are already in memory, so the temporary file is removed before the comparison and
  // does not remain when the comparison fails.
  std::remove(out.c_str());
  EXPECT_EQ(written, ReadBytes(shipped));
}

TEST(QonZMV2, LoadingRefusesBadTables) {
  const std::vector<uint8_t> good = ReadBytes(ShippedTablePath());
  // The layout is a 4-byte count, 256 entries of 4 bytes, another count and 1024 entries. Table
  // 0's entries therefore start at offset 4, the second count sits at 1028 and table 1's entries
  // start at 1032; the offsets below rely on this. The assertion also catches a table file that
  // could not be read.
  ASSERT_EQ(good.size(), 4u + 1024 + 4 + 4096);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Entries table 0 should hold after the failed load: 256 when the fault lies in table 1, as
    // table 0 has by then been accepted, and 0 when table 0 itself is refused.
    int table0Entries;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> b = good;
    Put32(&b, 0, 255);
    cases.push_back({"first count 255", b, 0});
  }
  cases.push_back({"table 1 cut short", std::vector<uint8_t>(good.begin(), good.end() - 10), 256});
  // The cut falls exactly behind table 0, so the load fails on reading the second count, whereas
  // the case before it fails inside the entries of table 1.
  cases.push_back({"no table 1", std::vector<uint8_t>(good.begin(), good.begin() + 1028), 256});
  cases.push_back({"empty file", {}, 0});
  {
    std::vector<uint8_t> b = good;
    Put32(&b, 1028, 256);
    cases.push_back({"table 1 of 256", b, 256});
  }
  {
    std::vector<uint8_t> b = good;
    Put32(&b, 4 + 4 * 17, 15);  // first kernel beyond the 15 direct kernels
    cases.push_back({"kernel 15 in table 0", b, 0});
  }
  {
    std::vector<uint8_t> b = good;
    // The low half holds 14, which is valid, so this case can be refused only through the high
    // half. Together with the case before it, it shows that both halves are checked.
    Put32(&b, 4 + 4 * 200, 14u | 15u << 16);
    cases.push_back({"second kernel 15 in table 0", b, 0});
  }
  {
    std::vector<uint8_t> b = good;
    Put32(&b, 1032 + 4 * 5, 3u << 16);  // beyond the 3 green-site kernels
    cases.push_back({"kernel 3 in table 1", b, 256});
  }
  for (const Case& c : cases) {
    // A new object for each case keeps the expected counts free of anything an earlier load left.
    // A table 0 of 256 entries alone must not count as loaded.
    QonZMV2 mv2;
    QonZStorageMemBrowse s(c.bytes.data(), int32_t(c.bytes.size()));
    EXPECT_EQ(mv2.LoadTables(&s), -1) << c.what;
    EXPECT_FALSE(mv2.IsLoaded()) << c.what;
    EXPECT_EQ(mv2.patterns.tables[0].GetCount(), c.table0Entries) << c.what;
    EXPECT_EQ(mv2.patterns.tables[1].GetCount(), 0) << c.what;
  }
  // A later good load replaces a failed one and empties the derived buffers.
  QonZMV2 mv2;
  mv2.patterns.derived[0].Alloc(3, true);
  QonZStorageMemBrowse s(good.data(), int32_t(good.size()));
  EXPECT_EQ(mv2.LoadTables(&s), 0);
  EXPECT_TRUE(mv2.IsLoaded());
  EXPECT_EQ(mv2.patterns.derived[0].GetCount(), 0);
  // Failing to open a file after a good load must also drop the loaded state, so a failed call
  // cannot leave the object looking ready.
  EXPECT_EQ(mv2.LoadTables("/nonexistent/MV2PatternTable.bin"), -1);
  EXPECT_FALSE(mv2.IsLoaded());
  // LoadTables takes either a path or a storage pointer, so a bare nullptr would be ambiguous; the
  // cast selects the path form.
  EXPECT_EQ(mv2.LoadTables(static_cast<const char*>(nullptr)), -1);
}

TEST(QonZMV2RawJudge, MasksOfHandMadeWindows) {
  struct Cell {
    // Offsets from the judged site, which is x = 2 in a window of width 5 filled with 1000. Cells
    // not listed keep that level.
    int dx, dy;
    uint16_t v;
  };
  struct Case {
    const char* what;
    int phase;
    int threshold;
    std::vector<Cell> cells;
    // Start from 0xFF or 0x3FF and clear the failing tests. A green site whose pixel two to the
    // left is 0 fails bit 8 (against V) and bit 0 (against the right one), so 0x3FF - 0x101 =
    // 0x2FE.
    uint32_t mask;
  };
  const Case cases[] = {
      {"flat, non-green", 0, 81, {}, 0xFF},
      {"flat, green", 1, 81, {}, 0x3FF},
      {"row y-2 off by 82", 3, 81, {{0, -2, 1082}}, 0xFE},
      {"row y-2 off by 81", 3, 81, {{0, -2, 919}}, 0xFF},
      {"left two off", 0, 81, {{-2, 0, 1200}}, 0xFD},
      {"right two off", 0, 81, {{2, 0, 800}}, 0xFB},
      {"row y+2 off", 0, 81, {{0, 2, 800}}, 0xF7},
      {"U and D apart, both far from V", 0, 81, {{0, -1, 500}, {0, 1, 582}}, 0xEF},
      {"U and D close, both far from V", 0, 81, {{0, -1, 500}, {0, 1, 581}}, 0xFF},
      {"L and R apart", 3, 81, {{-1, 0, 0}, {1, 0, 100}}, 0xDF},
      {"UL and DR apart", 0, 81, {{-1, -1, 0}}, 0xBF},
      {"UR and DL apart", 0, 81, {{1, -1, 2000}}, 0x7F},
      {"threshold 0: one step off", 0, 0, {{0, -2, 1001}}, 0xFE},
      {"threshold 0: flat", 3, 0, {}, 0xFF},
      {"green: row y+2 off clears 5, 7 and 9", 2, 81, {{0, 2, 2000}}, 0x15F},
      {"green: row y-2 off clears 9 only", 1, 81, {{0, -2, 2000}}, 0x1FF},
      {"green: left two off", 1, 81, {{-2, 0, 0}}, 0x2FE},
      {"green: right two off", 2, 81, {{2, 0, 0}}, 0x3BE},
      {"green: diagonals", 1, 81, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, 0x3E1},
      {"green: UR only", 1, 81, {{1, -1, 1082}}, 0x3FB},
      {"green: threshold 0", 2, 0, {{1, 1, 999}}, 0x3F7},
  };
  for (const Case& c : cases) {
    Window w(5);
    for (const Cell& cell : c.cells) w.At(2 + cell.dx, cell.dy) = cell.v;
    QonZMV2RawJudge judge;
    ASSERT_EQ(judge.SetThreshold(c.threshold), 0);
    uint32_t mask = 0;
    judge.JudgePixel(&mask, w.win, c.phase, 2);
    EXPECT_EQ(mask, c.mask) << c.what << std::hex << " got " << mask;
  }
  QonZMV2RawJudge judge;
  EXPECT_EQ(judge.GetThreshold(), 81);
  // A refused threshold must leave the one in force untouched, which the next line checks.
  EXPECT_EQ(judge.SetThreshold(-1), -1);
  EXPECT_EQ(judge.GetThreshold(), 81);
  EXPECT_EQ(judge.GetTableSize(0), 256);
  EXPECT_EQ(judge.GetTableSize(3), 256);
  EXPECT_EQ(judge.GetTableSize(1), 1024);
  EXPECT_EQ(judge.GetTableSize(2), 1024);
  EXPECT_EQ(judge.Reserved(1, 2), -1);
}

TEST(QonZMV2RawDevelop, KernelsOfHandMadeWindows) {
  // Distinct neighbour values; V = 1000.
  Window w(5);
  const int x = 2;
  // The values are uneven so that averages have remainders and rounding shows: L, R, U and D add
  // up to 1034, and 1034 >> 2 is 258, not 259.
  const uint16_t U = 100, D = 203, L = 310, R = 421, UL = 530, UR = 647, DL = 760, DR = 877;
  w.At(x, -1) = U;
  w.At(x, 1) = D;
  w.At(x - 1, 0) = L;
  w.At(x + 1, 0) = R;
  w.At(x - 1, -1) = UL;
  w.At(x + 1, -1) = UR;
  w.At(x - 1, 1) = DL;
  w.At(x + 1, 1) = DR;
  // The kernel tables' neighbour sets, and the values they give.
  auto avg = [](std::initializer_list<uint32_t> v) {
    uint32_t s = 0;
    for (uint32_t e : v) s += e;
    // Expected values round down like the kernels: two and four values are shifted, three are
    // divided by 3, and a single value passes unchanged.
    return v.size() == 3 ? s / 3 : v.size() == 4 ? s >> 2 : v.size() == 2 ? s >> 1 : s;
  };
  // The position in these arrays is the kernel index stored in the pattern tables. Reordering
  // kernels would keep every table loadable but change what its entries mean.
  const uint32_t direct[15] = {avg({L, R, U, D}), U, R, D, L, avg({R, U}), avg({U, D}), avg({L, U}), avg({R, D}),
                               avg({L, R}), avg({L, D}), avg({R, L, U}), avg({R, D, U}), avg({R, L, D}),
                               avg({L, D, U})};
  const uint32_t diagonal[15] = {avg({UL, DL, UR, DR}), UL, UR, DR, DL, avg({UL, UR}), avg({DR, UL}),
                                 avg({DL, UL}), avg({DR, UR}), avg({DL, UR}), avg({DL, DR}), avg({UR, DL, UL}),
                                 avg({UL, DR, UR}), avg({DL, UR, DR}), avg({DR, UL, DL})};
  const uint32_t horizontal[3] = {avg({L, R}), L, R}, vertical[3] = {avg({U, D}), U, D};
  for (int k = 0; k < 15; ++k) {
    EXPECT_EQ(MV2KernelsDirect[k](w.win, x), direct[k]) << "direct " << k;
    EXPECT_EQ(MV2KernelsDiagonal[k](w.win, x), diagonal[k]) << "diagonal " << k;
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(MV2KernelsHorizontal[k](w.win, x), horizontal[k]) << "horizontal " << k;
    EXPECT_EQ(MV2KernelsVertical[k](w.win, x), vertical[k]) << "vertical " << k;
  }

  // Channels per phase; the fourth word is left alone.
  struct Case {
    int phase;
    uint32_t entry;
    uint16_t c0, c1, c2;
  };
  // In the first case the low half 7 picks the direct average of L and U, (310 + 100) >> 1 = 205,
  // for channel 1. The high half 6 picks the diagonal average of DR and UL, 1407 >> 1 = 703, for
  // channel 0.
  const Case cases[] = {
      {0, 7 | 6u << 16, uint16_t(diagonal[6]), uint16_t(direct[7]), 1000},
      {5, 7 | 6u << 16, uint16_t(diagonal[6]), uint16_t(direct[7]), 1000},
      {3, 11 | 13u << 16, 1000, uint16_t(direct[11]), uint16_t(diagonal[13])},
      {1, 1 | 2u << 16, D, 1000, L},
      {2, 0, uint16_t(horizontal[0]), 1000, uint16_t(vertical[0])},
      // Kernel indexes without a kernel take kernel 0.
      {1, 7 | 9u << 16, uint16_t(vertical[0]), 1000, uint16_t(horizontal[0])},
  };
  QonZMV2RawDevelop dev;
  for (const Case& c : cases) {
    uint16_t out[4] = {1, 2, 3, 0xBEEF};
    dev.DevelopPixel(out, w.win, c.phase, c.entry, x);
    EXPECT_EQ(out[0], c.c0) << "phase " << c.phase;
    EXPECT_EQ(out[1], c.c1) << "phase " << c.phase;
    EXPECT_EQ(out[2], c.c2) << "phase " << c.phase;
    EXPECT_EQ(out[3], 0xBEEF);
  }
  // Sums beyond 16 bits are taken whole before the shift.
  Window big(5, 65535);
  // Four times 65535 is 262140, and a shift by 2 gives 65535 again. Summed in 16 bits it would be
  // 65532 and come out as 16383.
  EXPECT_EQ(MV2KernelsDirect[0](big.win, 2), 65535);
  EXPECT_EQ(MV2KernelsDiagonal[11](big.win, 2), 65535);

  const int sources[4][2] = {{1, 3}, {0, 3}, {3, 0}, {2, 0}};
  for (int p = 0; p < 4; ++p)
    for (int which = 0; which < 2; ++which) EXPECT_EQ(dev.SourcePhase(p, which), sources[p][which]);
  EXPECT_EQ(dev.SourcePhase(7, 1), 3);
  uint16_t counts[2];
  for (int p = 0; p < 5; ++p) {
    dev.GetKernelCounts(p, counts);
    const uint16_t n = (p == 1 || p == 2) ? 3 : 15;
    EXPECT_EQ(counts[0], n);
    EXPECT_EQ(counts[1], n);
  }
  // Starting from 7 proves that the call writes the zero.
  uint32_t record = 7;
  dev.GetOffset(&record);
  EXPECT_EQ(record, 0u);
  EXPECT_STREQ(dev.GetName(0, nullptr, nullptr), "UNKNOWN");
  EXPECT_EQ(dev.Query(1, nullptr, nullptr), 0);
}

// The line forms against the per-pixel calls on a random mosaic: step 1 for
// odd and even counts, and steps 2 and 3 with the phase of each x.
TEST(QonZMV2, LinesEqualPixels) {
  QonZMV2 mv2;
  ASSERT_EQ(mv2.LoadTables(ShippedTablePath().c_str()), 0);
  const QonZMV2RawJudge& judge = mv2.GetJudge();
  const QonZMV2RawDevelop& dev = mv2.GetDevelop();
  // The fixed seed repeats the same mosaic on each run. The window is 124 pixels wide because the
  // largest x used is 39 * 3 = 117.
  std::mt19937 rng(5);
  // Noise around a level, so that masks vary.
  Window w(3 * 40 + 4);
  // Values span 2000 to 2199, so differences reach 199 and fall on both sides of the default
  // threshold 81.
  for (auto& r : w.rows)
    for (auto& v : r) v = uint16_t(2000 + rng() % 200);
  for (int step : {1, 2, 3}) {
    // Count 1 runs just the single-pixel tail of JudgeLine, even counts just the paired loop, and
    // 7 and 13 run both.
    for (int count : {1, 2, 7, 8, 13, 40}) {
      // Phases beyond 3 belong here as well: the line forms must agree with the per-pixel calls on
      // whatever MV2PhaseAt makes of them.
      for (int phase : {0, 1, 2, 3, 4, 9, 12}) {
        std::vector<uint32_t> masks(count + 1, 0xDEADBEEF), entries(count);
        judge.JudgeLine(masks.data(), w.win, phase, count, step);
        EXPECT_EQ(masks[count], 0xDEADBEEF);  // nothing past the count
        for (int i = 0; i < count; ++i) {
          const int x = i * step, p = MV2PhaseAt(phase, x);
          uint32_t want;
          judge.JudgePixel(&want, w.win, p, x);
          ASSERT_EQ(masks[i], want) << "step " << step << " count " << count << " phase " << phase << " i " << i;
          const bool green = p == 1 || p == 2;
          // The table must match the mask's width: a green mask reaches 1023 and would run past
          // the 256 entries of table 0.
          entries[i] = mv2.GetTable(green ? 1 : 0)[masks[i]];
        }
        std::vector<uint16_t> line(4 * count + 4, 0x5555);
        dev.DevelopLine(line.data(), w.win, phase, entries.data(), count, step);
        for (int i = 0; i < count; ++i) {
          // Prefilled like the line buffer, so the fourth word, which the develop calls leave
          // alone, compares equal, and a stray write to it in either form would show.
          uint16_t want[4] = {0x5555, 0x5555, 0x5555, 0x5555};
          dev.DevelopPixel(want, w.win, MV2PhaseAt(phase, i * step), entries[i], i * step);
          for (int c = 0; c < 4; ++c) ASSERT_EQ(line[4 * i + c], want[c]) << "step " << step << " i " << i;
        }
        EXPECT_EQ(line[4 * count], 0x5555);
      }
    }
  }
  // The phase rule: even steps keep the phase of pixel 0.
  EXPECT_EQ(MV2PhaseAt(1, 4), 1);
  // An odd x flips the lowest bit of the phase: 2 becomes 3, 6 becomes 7 and 9 becomes 8. Phase 12
  // gives -1 even at x = 0, and the judge treats that as non-green.
  EXPECT_EQ(MV2PhaseAt(2, 3), 3);
  EXPECT_EQ(MV2PhaseAt(6, 1), 7);
  EXPECT_EQ(MV2PhaseAt(9, 3), 8);
  EXPECT_EQ(MV2PhaseAt(12, 0), -1);
  // A green site's mask always has bits 5 and 7 equal.
  for (int i = 0; i < 40; ++i) {
    uint32_t m;
    judge.JudgePixel(&m, w.win, 1, i);
    EXPECT_EQ((m >> 5) & 1, (m >> 7) & 1);
  }
}

TEST(QonZMV2, ConstructionOfTheSets) {
  QonZMV2 mv2;
  // The pointers must lead to the members of the same object, as code going through a pointer and
  // code using the member are meant to reach one instance.
  EXPECT_EQ(mv2.patterns.developPointer, &mv2.patterns.develop);
  EXPECT_EQ(mv2.patterns.judgePointer, &mv2.patterns.judge);
  EXPECT_EQ(mv2.GetJudge().GetThreshold(), 81);
  EXPECT_EQ(mv2.second.developPointer, &mv2.second.rawDevelop);
  EXPECT_EQ(mv2.second.judgePointer, &mv2.second.rawJudge);
  EXPECT_EQ(mv2.second.firstNumber, 34);
  EXPECT_EQ(mv2.second.secondNumber, 819);
  // Pins the record's size, so adding or widening a field fails here first.
  EXPECT_EQ(sizeof(QonZMV2ContextRecord), 32u);
  for (const auto& b : mv2.second.buffers) EXPECT_EQ(b.GetCount(), 0);
  // Records free their own data with the buffer.
  QonZMV2ContextRecord* r = mv2.second.buffers[0].Alloc(2, true);
  ASSERT_NE(r, nullptr);
  // The nested buffer is not released by hand; it has to go when the outer buffer is destroyed
  // with mv2 at the end of the test.
  r[1].data.Alloc(100, true);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mv2.flags[i], 0);
}
