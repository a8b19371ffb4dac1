// The figure-line list's stream form against python3's struct packing, the
// refusal of counts the chunk cannot hold, the list operations, and the
// outline settings in the font record.
#include "QonBasicLibs/QonY/text/QonYTextFigureLineList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYTextOutlineInfo.h"
#include "QonBasicLibs/QonY/text/tests/QonYBSTextTestSupport.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "platform/tests/RequiredTool.h"

using namespace qon_text_test;

namespace {

using Pairs = std::vector<QonYTextFigureLine>;

// The fixture bears the name of the class under test, so inside it the plain name means the
// fixture. The alias List, with its leading ::, is how the tests reach the real list.
class QonYTextFigureLineList : public TestTempFolder {
protected:
  using List = ::QonYTextFigureLineList;
  static Pairs Of(List& l) {
    Pairs p;
    for (int32_t i = 0; i < l.GetCount(); ++i) p.push_back(*l.GetAt(i));
    return p;
  }
  // Fill appends and then writes from index 0, so the list must be empty on entry; otherwise its
  // old entries would be overwritten and unset ones left at the end.
  static void Fill(List* l, const Pairs& p) {
    l->AppendEmpty(int32_t(p.size()));
    for (size_t i = 0; i < p.size(); ++i) *l->GetAt(int32_t(i)) = p[i];
  }
  // Writes the list as the single chunk of a file and returns the bytes from offset 96 to the end.
  // The file is closed before it is read back, so that all output has reached it. Nothing may
  // follow the list's data: an empty list has to come out as exactly four bytes.
  std::vector<uint8_t> Written(const List& l) {
    const std::string path = dir + "/lines.qon";
    QonZFileFormat f;
    EXPECT_EQ(f.CreateFile(path.c_str()), 0);
    EXPECT_EQ(f.BeginChunk(5, 0), 0);
    EXPECT_EQ(l.WriteTo(&f), 0);
    EXPECT_EQ(f.EndChunk(), 0);
    EXPECT_EQ(f.Close(), 0);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::vector<uint8_t>(all.begin() + 96, all.end());
  }
  // Offers the bytes as one chunk in memory, so malformed data can be tried too. The chunk has to
  // be entered with ReadNextChunk before ReadFrom runs, and the status returned is that of
  // ReadFrom.
  static int16_t Read(List* l, const std::vector<uint8_t>& data) {
    QonZFileFormatMemory f(QonZFileFormatMemory::OneChunk(5, data.data(), data.size(), false));
    EXPECT_EQ(f.OpenRead("memory"), 0);
    EXPECT_EQ(f.ReadNextChunk(nullptr, nullptr, nullptr), 0);
    return l->ReadFrom(&f);
  }
};

TEST_F(QonYTextFigureLineList, StreamFormAgreesWithPythonBothWays) {
  if (!HavePython()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  // No entries, one unset pair, and a mix in which -1 and 2147483647 check that both fields are
  // packed as signed 32-bit numbers.
  const std::vector<Pairs> lists = {{}, {{-1, -1}}, {{0, 3}, {4, 4}, {-1, -1}, {5, 2147483647}}};
  std::vector<ToolJob> jobs;
  for (const Pairs& p : lists) {
    std::string json = "[";
    for (size_t i = 0; i < p.size(); ++i)
      json += (i ? ", [" : "[") + std::to_string(p[i].first) + ", " + std::to_string(p[i].last) + "]";
    jobs.push_back({"lines", json + "]", {}});
  }
  const std::vector<std::string> out = Tool(dir, jobs);
  // One run of the tool packs every list and out[k] belongs to lists[k], so the sizes must agree
  // before the loop indexes both.
  ASSERT_EQ(out.size(), lists.size()) << QON_TEST_PYTHON " packed the lists";
  for (size_t k = 0; k < lists.size(); ++k) {
    SCOPED_TRACE(k);
    List l;
    Fill(&l, lists[k]);
    const std::vector<uint8_t> bytes = Written(l);
    EXPECT_EQ(bytes, FromHex(out[k]));
    // Read back onto a list that already holds one entry: appended after it.
    List r;
    r.AppendEmpty(1);
    ASSERT_EQ(Read(&r, FromHex(out[k])), 0);
    Pairs want = {{-1, -1}};
    want.insert(want.end(), lists[k].begin(), lists[k].end());
    EXPECT_EQ(Of(r), want);
  }
  EXPECT_EQ(Written(List()), std::vector<uint8_t>(4, 0)) << "an empty list is a zero count";
}

TEST_F(QonYTextFigureLineList, CountsTheChunkCannotHoldAreRefused) {
  // A 4-byte count followed by 8 bytes per pair. The count n is independent of the pairs really
  // present: bytes(3, 2) announces 28 bytes but holds 20.
  auto bytes = [](int32_t n, size_t pairs) {
    std::vector<uint8_t> d(4 + pairs * 8, 0x11);
    std::memcpy(d.data(), &n, 4);
    return d;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int16_t status;
    int32_t appended;
  } cases[] = {
      {"negative count", bytes(-1, 2), -10707, 0},
      {"smallest count", bytes(INT32_MIN, 0), -10707, 0},
      {"count beyond the chunk", bytes(3, 2), -10707, 0},
      {"count far beyond the chunk", bytes(0x7FFFFFFF, 1), -10707, 0},
      {"no count", {1, 0}, -10707, 0},
      {"count within the chunk", bytes(2, 3), 0, 2},
  };
  // The count has to be checked without 32-bit overflow: 0x7FFFFFFF * 8 cut to 32 bits is -8,
  // which would pass a signed comparison with the chunk's size. A refusal appends nothing, while a
  // spare third pair after a count of 2 is no error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    List l;
    EXPECT_EQ(Read(&l, c.data), c.status);
    EXPECT_EQ(l.GetCount(), c.appended);
  }
}

TEST_F(QonYTextFigureLineList, ListOperations) {
  List l;
  l.AppendEmpty(0);
  l.AppendEmpty(-3);
  EXPECT_EQ(l.GetCount(), 0);
  l.AppendEmpty(2);
  EXPECT_EQ(Of(l), (Pairs{{-1, -1}, {-1, -1}}));
  EXPECT_EQ(l.GetAt(2), nullptr);
  EXPECT_EQ(l.GetAt(-1), nullptr);
  l.GetAt(1)->first = 7;
  List m;
  Fill(&m, {{1, 2}});
  // CopyFrom appends and does not replace: the pair {1, 2} stays in front of the two copied ones.
  m.CopyFrom(l);
  EXPECT_EQ(Of(m), (Pairs{{1, 2}, {-1, -1}, {7, -1}}));
  l.RemoveAll();
  EXPECT_EQ(l.GetCount(), 0);
  EXPECT_EQ(m.GetCount(), 3) << "copies are the list's own";
}

TEST_F(QonYTextFigureLineList, OutlineSettingsInTheFontRecord) {
  QonYTextOutlineInfo a;
  EXPECT_EQ(a.outlineValue, 0);
  EXPECT_EQ(a.outlineFactor, 0.002);
  const uint8_t defaults[4] = {128, 128, 128, 0};
  EXPECT_EQ(std::memcmp(a.outlineColour, defaults, 4), 0);
  a.outlineColour[0] = 1, a.outlineColour[1] = 2, a.outlineColour[2] = 3, a.outlineColour[3] = 4;
  a.outlineValue = -12;
  a.outlineFactor = 0.125;
  TextFontBlock r;
  // The filler makes stray writes visible: byte 83 lies just before the colour, and byte 92 in the
  // gap between the value (88 to 91) and the factor (96 to 103).
  std::memset(r.bytes, 0xEE, sizeof r.bytes);
  a.SaveToRecord(&r);
  const uint8_t colour[4] = {3, 2, 1, 4};  // c2, c1, c0, c3
  EXPECT_EQ(std::memcmp(r.bytes + 84, colour, 4), 0);
  int32_t v;
  double f;
  std::memcpy(&v, r.bytes + 88, 4);
  std::memcpy(&f, r.bytes + 96, 8);
  EXPECT_EQ(v, -12);
  EXPECT_EQ(f, 0.125);
  EXPECT_EQ(r.bytes[83], 0xEE);
  EXPECT_EQ(r.bytes[92], 0xEE) << "the record's other bytes stay";

  QonYTextOutlineInfo b;
  // The record holds a different colour, so the 9 survives only if LoadFromRecord leaves the
  // colour alone. The copy constructor, in contrast, carries it.
  b.outlineColour[0] = 9;
  b.LoadFromRecord(r);
  EXPECT_EQ(b.outlineValue, -12);
  EXPECT_EQ(b.outlineFactor, 0.125);
  EXPECT_EQ(b.outlineColour[0], 9) << "the colour is not read";
  QonYTextOutlineInfo c(a);
  EXPECT_EQ(std::memcmp(c.outlineColour, a.outlineColour, 4), 0);
  EXPECT_EQ(c.outlineValue, -12);
}

}  // namespace
