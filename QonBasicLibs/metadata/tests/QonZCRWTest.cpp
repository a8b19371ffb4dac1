// CIFF heap reader and record getters over files the CiffTestWriter makes,
// checked against exiftool and dcraw where they are installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "QonBasicLibs/metadata/QonZCRW.h"
#include "QonBasicLibs/metadata/tests/CiffTestWriter.h"
#include "platform/tests/RequiredTool.h"

namespace {

using ciff::Bytes;
using ciff::Heap;
using ciff::Record;

int16_t Read(QonZCRW& crw, const Bytes& file) {
  QonZStorageMemBrowse s(file.data(), static_cast<int32_t>(file.size()));
  return crw.ReadFrom(&s);
}

int16_t Collect(const char* text, void* context) {
  static_cast<std::string*>(context)->append(text);
  return 0;
}

std::string RunTool(const std::string& cmd) {
  std::string out;
  FILE* p = popen(("(" + cmd + ") 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// The records (word without its storage bits, byte size; heaps size 0) a
// listing names, sorted. exiftool -v3 prints "N)  Name" before each CIFF
// record, then "- Tag 0xWWWW (S bytes"; values it unpacks further follow
// without a number and are skipped. Dump prints "(0xWWWW)...:Value[S]" or
// "SUB-IFD" for a heap.
using RecordList = std::vector<std::pair<unsigned, unsigned>>;

RecordList ExiftoolRecords(const std::string& verbose) {
  RecordList out;
  std::istringstream in(verbose);
  std::string line;
  bool numbered = false;
  const std::regex index(R"(^[ |]*\d+\)  )");
  const std::regex tag(R"(- Tag 0x([0-9a-f]{4}) \((\d+) bytes(.*)$)");
  while (std::getline(in, line)) {
    std::smatch m;
    if (numbered && std::regex_search(line, m, tag)) {
      bool heap = m[3].str() == ")";  // a heap's line ends at its size, a value's goes on
      out.push_back({std::stoul(m[1].str(), nullptr, 16) & 0x3fff, heap ? 0u : static_cast<unsigned>(std::stoul(m[2].str()))});
    }
    numbered = std::regex_search(line, index);
  }
  std::sort(out.begin(), out.end());
  return out;
}

RecordList DumpRecords(const std::string& dump) {
  RecordList out;
  std::istringstream in(dump);
  std::string line;
  const std::regex rec(R"(^\t*\(0x([0-9a-f]{4})\)\[0x[0-9a-f]+\] (SUB-IFD|[^:]*:Value\[(\d+)\]))");
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, rec))
      out.push_back({std::stoul(m[1].str(), nullptr, 16) & 0x3fff,
                     m[3].matched ? static_cast<unsigned>(std::stoul(m[3].str())) : 0u});
  }
  std::sort(out.begin(), out.end());
  return out;
}

const char kMakeModel[] = "Canon\0Canon EOS D30\0";

// A CRW laid out as cameras write it: raw data and JPEGs in the root, the
// properties in sub-heaps. Records of the root are out of word order.
Heap MakeTree(const ciff::Writer& w, uint32_t cameraCode, uint16_t sensorW = 2224, uint16_t sensorH = 1456) {
  auto props = std::make_shared<Heap>();
  auto spec = std::make_shared<Heap>();
  spec->records.push_back({0x080a, Bytes(kMakeModel, kMakeModel + sizeof kMakeModel - 1), nullptr});
  spec->records.push_back({0x5834, w.Longs({cameraCode, 0x12345678}), nullptr});
  spec->records.push_back({0x1031, w.Shorts({34, sensorW, sensorH, 0, 0, 2223, 1455, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), nullptr});
  spec->records.push_back({0x1835, w.Longs({1, 2, 3}), nullptr});
  spec->records.push_back({0x180e, w.Longs({1000000000, 0, 0}), nullptr});
  props->records.push_back({0x3004, {}, spec});
  props->records.push_back({0x0810, ciff::Text("Owner"), nullptr});
  Heap root;
  root.records.push_back({0x300a, {}, props});
  root.records.push_back({0x2007, Bytes(64, 0xAB), nullptr});
  root.records.push_back({0x2005, Bytes(32, 0x11), nullptr});
  return root;
}

class QonZCRWTest : public TestTempFolder {};

TEST_F(QonZCRWTest, ReadsTheTreeAndAnswersTheGetters) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "MM" : "II");
    ciff::Writer w(big);
    Bytes file = w.File(MakeTree(w, 0x1100000));
    QonZCRW crw;
    ASSERT_EQ(Read(crw, file), 0);
    EXPECT_EQ(crw.IsBigEndian(), big ? 1 : 0);
    ASSERT_EQ(crw.GetTagCount(), 3);
    QonZCiffTag t;
    const uint16_t order[] = {0x2005, 0x2007, 0x300a};
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(crw.GetTagAt(&t, i), 0);
      EXPECT_EQ(t.tagWord, order[i]) << "sorted by word";
    }
    EXPECT_EQ(crw.GetTagAt(&t, 3), static_cast<int16_t>(0xFFFF));
    EXPECT_EQ(crw.GetMaker().GetString(), std::string("Canon"));
    EXPECT_EQ(crw.GetModel().GetString(), std::string("Canon EOS D30"));
    EXPECT_EQ(crw.GetSensorWidth(), 2224);
    EXPECT_EQ(crw.GetSensorHeight(), 1456);
    // The raw data lie where the root's record says, in the file.
    int32_t raw = crw.GetRawDataOffset();
    ASSERT_GT(raw, 0);
    EXPECT_EQ(file[raw], 0x11);
    EXPECT_EQ(file[crw.GetScreennailOffset()], 0xAB);
    EXPECT_EQ(crw.GetThumbnailOffset(), -1);
    QonZBuffer<uint8_t> table;
    ASSERT_EQ(crw.GetDecoderTable(&table), 0);
    ASSERT_EQ(table.GetCount(), 12);
    uint32_t v;
    std::memcpy(&v, table.GetData() + 4, 4);
    EXPECT_EQ(v, 2u);
    uint32_t info[2];
    ASSERT_EQ(crw.GetCameraInfo(info), 0);
    EXPECT_EQ(info[0], 0x1100000u);
    uint32_t date = 0;
    EXPECT_EQ(crw.GetDateTime(&date), 0);
    EXPECT_EQ(date, 1000000000u);
    // In-record values take 8 bytes at their own record.
    ASSERT_EQ(crw.FindAnyTag(&t, 0x5834), 0);
    EXPECT_EQ(t.size, 8u);

    // Deep copies answer alike.
    std::unique_ptr<QonZCRW> copy(crw.Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetModel().GetString(), std::string("Canon EOS D30"));
    EXPECT_EQ(copy->GetSensorWidth(), 2224);
  }
}

TEST_F(QonZCRWTest, OffsetGettersLookAtTheRootOnly) {
  ciff::Writer w;
  auto sub = std::make_shared<Heap>();
  sub->records.push_back({0x2005, Bytes(8, 1), nullptr});
  sub->records.push_back({0x1031, w.Shorts({0, 100}), nullptr});  // 4 bytes: too short
  Heap root;
  root.records.push_back({0x300a, {}, sub});
  QonZCRW crw;
  ASSERT_EQ(Read(crw, w.File(root)), 0);
  EXPECT_EQ(crw.GetRawDataOffset(), -1);
  EXPECT_EQ(crw.GetSensorWidth(), -1);
  EXPECT_EQ(crw.GetMaker().GetLength(), 0);
}

// The raw data record runs into another record of the root heap when the
// two share bytes and neither holds the other: its offset moved by one
// byte does, a record laid out after it or held inside it does not.
TEST_F(QonZCRWTest, RawDataRunningIntoAnotherRecordIsTold) {
  ciff::Writer w;
  Heap root;
  root.records.push_back({0x2007, Bytes(16, 2), nullptr});
  root.records.push_back({0x2005, Bytes(16, 1), nullptr});
  root.records.push_back({0x2008, Bytes(16, 3), nullptr});
  QonZCRW crw;
  ASSERT_EQ(Read(crw, w.File(root)), 0);
  QonZCiffTag* raw = nullptr;
  for (int32_t i = 0; i < crw.root.tagCount; ++i)
    if (crw.root.TagAt(i)->tagWord == 0x2005) raw = crw.root.TagAt(i);
  ASSERT_NE(raw, nullptr);
  EXPECT_FALSE(crw.RawDataOverlapsOtherRecords());
  const uint32_t offset = raw->offset, size = raw->size;
  struct Case {
    int32_t shift;
    uint32_t size;
    bool overlaps;
  };
  ASSERT_EQ(offset, 16u);
  for (const Case& c : {Case{1, size, true}, Case{-1, size, true}, Case{-16, 3 * size, false}, Case{1, 0, false}}) {
    SCOPED_TRACE(c.shift);
    raw->offset = uint32_t(int64_t{offset} + c.shift);
    raw->size = c.size;
    EXPECT_EQ(crw.RawDataOverlapsOtherRecords(), c.overlaps);
  }
}

TEST_F(QonZCRWTest, DamagedFilesGiveAStatus) {
  ciff::Writer w;
  Bytes good = w.File(MakeTree(w, 0x1100000));
  auto makeFile = [&](auto edit) {
    Heap root = MakeTree(w, 0x1100000);
    edit(root);
    return w.File(root);
  };
  Bytes badOrder = good;
  badOrder[0] = 'X';
  Bytes badSig = good;
  badSig[6] = 'h';
  Bytes tooMany = makeFile([](Heap& r) { r.forceCount = 101; });
  Heap many;
  for (int i = 0; i < 101; ++i) many.records.push_back({0x0810, ciff::Text("x"), nullptr});
  Bytes past = makeFile([](Heap& r) { r.records[1].forceOffset = 1 << 20; });
  Bytes pastSize = makeFile([](Heap& r) { r.records[2].forceSize = 0xFFFFFFF0u; });
  // A sub-heap record that spans its own parent: the tree would never end.
  Bytes self = makeFile([](Heap& r) {
    r.records[0].sub->records[0].forceOffset = 0;
    r.records[0].sub->records[0].forceSize = 0;
  });
  Heap loop;
  loop.records.push_back({0x300a, Bytes(8, 0), nullptr});
  Bytes selfRoot = w.File(loop);
  {
    // The root's single record names the whole root heap as its sub-heap.
    uint32_t heapLength = static_cast<uint32_t>(selfRoot.size() - 26);
    size_t rec = selfRoot.size() - 4 - 10;
    selfRoot[rec + 2] = static_cast<uint8_t>(heapLength);
    selfRoot[rec + 3] = static_cast<uint8_t>(heapLength >> 8);
    selfRoot[rec + 6] = selfRoot[rec + 7] = selfRoot[rec + 8] = selfRoot[rec + 9] = 0;
  }
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"byte order", badOrder}, {"signature", badSig},           {"count 101", tooMany},
      {"101 records", w.File(many)}, {"record past its heap", past}, {"size past its heap", pastSize},
      {"self sub-heap", self},  {"self root", selfRoot},
  };
  for (const auto& c : cases) {
    QonZCRW crw;
    EXPECT_NE(Read(crw, c.file), 0) << c.name;
  }
  // Every cut of a good file gives a status, never a crash (a cut that ends
  // where a sub-heap ends is itself a well-formed file). The header alone
  // and anything shorter fail.
  for (size_t n = 0; n < good.size(); ++n) {
    QonZCRW crw;
    Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
    int16_t st = Read(crw, cut);
    if (n <= 30) {
      EXPECT_NE(st, 0) << "cut at " << n;
    }
  }
  // An empty heap reads as no records.
  Heap empty;
  QonZCRW crw;
  EXPECT_EQ(Read(crw, w.File(empty)), 0);
  EXPECT_EQ(crw.GetTagCount(), 0);
}

TEST_F(QonZCRWTest, WhiteBalanceGettersSwapAndUnmaskPerCameraGroup) {
  ciff::Writer w;
  auto withWb = [&](uint32_t code, int wbSize, int g2Size) {
    Heap root = MakeTree(w, code);
    Bytes wb;
    for (int i = 0; i < wbSize / 2; ++i) w.Put16(wb, static_cast<uint32_t>(i));
    if (wbSize % 2) wb.push_back(0);
    root.records.push_back({0x0032, wb, nullptr});
    if (g2Size > 0) {
      Bytes g2;
      for (int i = 0; i < g2Size / 2; ++i) w.Put16(g2, static_cast<uint32_t>(1000 + i));
      root.records.push_back({0x102c, g2, nullptr});
    }
    return w.File(root);
  };
  const struct {
    uint32_t code;
    int size;
    int g2;
    int16_t status;
    int records;
    int firstWord;  // 16-bit index of the first value read
    bool masked;
  } cases[] = {
      {0x1310000, 143, 0, -1, 0, 0, false},
      {0x1310000, 144, 0, 0, 8, 40, false},
      {0x1190000, 160, 0, 0, 8, 40, false},
      {0x1390000, 168, 0, 0, 9, 48, true},
      {0x1100000, 192, 108, 0, 9, 33, false},
      {0x1100000, 192, 107, -1, 9, 33, false},  // a short 0x102c counts as missing
      {0x1110000, 192, 0, -1, 9, 33, false},
      {0x1668000, 200, 0, -1, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << std::dec << " size " << c.size << " g2 " << c.g2);
    QonZCRW crw;
    ASSERT_EQ(Read(crw, withWb(c.code, c.size, c.g2)), 0);
    QonZBuffer<QonZCiffWBRecord> out;
    EXPECT_EQ(crw.GetWBLevels(&out), c.status);
    if (c.records == 0) continue;
    ASSERT_EQ(out.GetCount(), c.records);
    const uint16_t mask[4] = {0x0410, 0x45F3, 0x0410, 0x45F3};
    for (int r = 0; r < c.records; ++r) {
      uint16_t raw[4];
      for (int k = 0; k < 4; ++k) {
        raw[k] = static_cast<uint16_t>(c.firstWord + 4 * r + k);
        if (r == 8 && c.g2 >= 108) raw[k] = static_cast<uint16_t>(1000 + 50 + k);
        if (c.masked) raw[k] ^= mask[k];
      }
      EXPECT_EQ(out.At(r)->v[0], raw[1]) << "record " << r;
      EXPECT_EQ(out.At(r)->v[1], raw[0]) << "record " << r;
      EXPECT_EQ(out.At(r)->v[2], raw[3]) << "record " << r;
      EXPECT_EQ(out.At(r)->v[3], raw[2]) << "record " << r;
    }
  }

  // The D30 table: 39 values from out[1] with pairs swapped up to out[25].
  QonZCRW crw;
  ASSERT_EQ(Read(crw, withWb(0x1100000, 80, 0)), 0);
  uint16_t d30[40];
  d30[0] = 777;
  ASSERT_EQ(crw.GetWBD30Table(d30), 0);
  EXPECT_EQ(d30[0], 777);
  EXPECT_EQ(d30[1], 0);
  EXPECT_EQ(d30[2], 2);
  EXPECT_EQ(d30[3], 1);
  EXPECT_EQ(d30[25], 23);
  EXPECT_EQ(d30[26], 25);
  EXPECT_EQ(d30[36], 36);
  EXPECT_EQ(d30[37], 35);
  QonZCRW other;
  ASSERT_EQ(Read(other, withWb(0x1370000, 80, 0)), 0);
  ASSERT_EQ(other.GetWBD30Table(d30), 0);
  EXPECT_EQ(d30[0], 0);
  EXPECT_EQ(d30[39], 39);

  // Gain base: missing tag gives 1024 for one camera only.
  uint16_t gain = 0;
  QonZCRW g1;
  ASSERT_EQ(Read(g1, withWb(0x1668000, 80, 0)), 0);
  EXPECT_EQ(g1.GetGainBase(&gain), 0);
  EXPECT_EQ(gain, 1024);
  EXPECT_NE(other.GetGainBase(&gain), 0);

  // White-balance table: 65 bytes are 7 records and fail; 66 are 8.
  for (int size : {65, 66}) {
    Heap root = MakeTree(w, 0x1100000);
    root.records.push_back({0x10a9, Bytes(static_cast<size_t>(size), 1), nullptr});
    QonZCRW t;
    ASSERT_EQ(Read(t, w.File(root)), 0);
    QonZBuffer<QonZCiffWBRecord> out;
    EXPECT_EQ(t.GetWhiteBalanceTable(&out), size == 66 ? 0 : -1);
    EXPECT_EQ(out.GetCount(), size == 66 ? 8 : 0);
  }
}

TEST_F(QonZCRWTest, MissingCameraInfoFailsTheCameraGetters) {
  ciff::Writer w;
  Heap root;
  root.records.push_back({0x0032, Bytes(200, 0), nullptr});
  QonZCRW crw;
  ASSERT_EQ(Read(crw, w.File(root)), 0);
  QonZBuffer<QonZCiffWBRecord> out;
  uint16_t d30[40];
  EXPECT_NE(crw.GetWBLevels(&out), 0);
  EXPECT_NE(crw.GetWBD30Table(d30), 0);
  EXPECT_EQ(crw.cameraCode, 0u);
}

TEST_F(QonZCRWTest, DumpListsEveryRecord) {
  ciff::Writer w;
  Heap root = MakeTree(w, 0x1100000);
  root.records.push_back({0x0816, ciff::Text("NONUL"), nullptr});  // text without its end
  QonZCRW crw;
  ASSERT_EQ(Read(crw, w.File(root)), 0);
  std::string text;
  ASSERT_EQ(crw.Dump(Collect, &text), 0);
  EXPECT_EQ(text.rfind("Indean = Little\nIFD (Tag Count = 4)\n", 0), 0u) << text;
  EXPECT_NE(text.find("(0x0816)"), std::string::npos);
  EXPECT_NE(text.find("RawFileName:Value[5] =  \"NONUL\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("SUB-IFD: ImageProperties\n"), std::string::npos);
  EXPECT_NE(text.find("\t\t(0x5834)"), std::string::npos);
  EXPECT_NE(text.find("CameraInfo:Value[8] =  01100000 12345678\n"), std::string::npos) << text;
  EXPECT_NE(text.find("RawData:Value[32] = No Data\n"), std::string::npos);
}

// exiftool and dcraw read the same synthetic file to the same values.
TEST_F(QonZCRWTest, AgreesWithExiftoolAndDcraw) {
  ciff::Writer w;
  Bytes file = w.File(MakeTree(w, 0x1100000, 2224, 1456));
  std::string path = dir + "/t.crw";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  QonZCRW crw;
  ASSERT_EQ(crw.ReadFromFile(path.c_str()), 0);
  if (qon_test_tools::ToolPresent(Have("exiftool"), "exiftool", "libimage-exiftool-perl")) {
    std::string out = RunTool("exiftool -a -G1 -s -Make -Model -SensorWidth -SensorHeight -CanonModelID '" + path + "'");
    EXPECT_NE(out.find("Make                            : " + std::string(crw.GetMaker().GetString())),
              std::string::npos) << out;
    EXPECT_NE(out.find("Model                           : " + std::string(crw.GetModel().GetString())),
              std::string::npos) << out;
    EXPECT_NE(out.find("SensorWidth                     : " + std::to_string(crw.GetSensorWidth())),
              std::string::npos) << out;
    EXPECT_NE(out.find("SensorHeight                    : " + std::to_string(crw.GetSensorHeight())),
              std::string::npos) << out;
    uint32_t info[2] = {};
    ASSERT_EQ(crw.GetCameraInfo(info), 0);
    std::string id = RunTool("exiftool -n -s3 -CanonModelID '" + path + "'");
    EXPECT_EQ(id, std::to_string(info[0]) + "\n");
    // Every record exiftool walks, with its size, is one Dump lists.
    std::string dump;
    ASSERT_EQ(crw.Dump(Collect, &dump), 0);
    std::string verbose = RunTool("exiftool -v3 '" + path + "'");
    RecordList theirs = ExiftoolRecords(verbose), ours = DumpRecords(dump);
    EXPECT_EQ(theirs.size(), 10u) << verbose;
    EXPECT_EQ(theirs, ours) << verbose << dump;
  }
  if (qon_test_tools::ToolPresent(Have("dcraw"), "dcraw", "dcraw")) {
    std::string out = RunTool("dcraw -i -v '" + path + "'");
    EXPECT_NE(out.find("Camera: " + std::string(crw.GetModel().GetString())), std::string::npos) << out;
    EXPECT_NE(out.find("Full size:   " + std::to_string(crw.GetSensorWidth()) + " x " +
                       std::to_string(crw.GetSensorHeight())),
              std::string::npos)
        << out;
  }
}

}  // namespace
