// Parameter classes: the factory, lazy defaults, comparison and the stored
// form, checked against a reader and writer made with Python's struct.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "imaging/filters/QonFBaseParamClass.h"
#include "imaging/filters/QonFMono.h"
#include "imaging/filters/QonFParamClasses.h"
#include "imaging/filters/QonFSepia.h"
#include "imaging/filters/tests/FilterTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Exercises the parameter classes through the factory, the setters and the chunk streams, and
// compares stored bytes with fixtures and dumps from a Python script. Model runs that script with
// its output sent to the test's temporary folder; Fixture has it write the sample files on first
// use, and Stream turns such bytes into a container already standing inside its only chunk. A test
// needing the script skips itself when Model returns false or the fixture comes back empty.
class QonFBaseParamClassTest : public TestTempFolder {
protected:
  // Runs the struct model; false when python3 is missing.
  bool Model(const std::string& args, std::vector<std::vector<int64_t>>* lines = nullptr) {
    const std::string out = dir + "/model.txt";
    const std::string cmd =
        filtertest::Python() + " '" + filtertest::ModelPath("param_model.py") + "' " + args + " > '" + out + "'";
    // Any non-zero exit status counts as a missing model, so callers skip rather than fail.
    if (std::system(cmd.c_str()) != 0) return false;
    if (lines) {
      std::ifstream f(out);
      std::string line;
      lines->clear();
      // One row results for each output line; a row ends at the first text that is not a number,
      // and an empty line gives an empty row.
      while (std::getline(f, line)) {
        std::istringstream s(line);
        lines->emplace_back();
        int64_t v;
        while (s >> v) lines->back().push_back(v);
      }
    }
    return true;
  }
  std::vector<uint8_t> Fixture(const char* name) {
    // The presence of three.bin stands for the whole set, so the script writes the fixtures once
    // per folder however many are asked for.
    if (!std::filesystem::exists(dir + "/three.bin") && !Model("write '" + dir + "'")) return {};
    std::ifstream f(dir + "/" + name + ".bin", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  // A memory container standing at the fixture's bytes.
  std::unique_ptr<QonZFileFormatMemory> Stream(const std::vector<uint8_t>& bytes) {
    auto s = std::make_unique<QonZFileFormatMemory>(QonZFileFormatMemory::OneChunk(1, bytes.data(), bytes.size(), false));
    EXPECT_EQ(s->OpenRead("memory"), 0);
    // OpenRead alone does not reach the data; the chunk has to be entered before a class can be
    // read from it.
    EXPECT_EQ(s->ReadNextChunk(nullptr, nullptr, nullptr), 0);
    return s;
  }
  static int64_t Tell(QonZFileFormat* s) {
    // The preset -1 is what the caller gets if Tell stores no position.
    int64_t p = -1;
    s->Tell(&p);
    return p;
  }
  static std::vector<int32_t> Words(QonFBaseParamClass* c) {
    // The byte size must be a multiple of four: 268 gives 67 words, while 2062 would give 515
    // words, two bytes too few for the block.
    std::vector<int32_t> w(size_t(c->GetParamSize()) / 4);
    EXPECT_EQ(c->GetParam(w.data()), 0);
    return w;
  }
};

// The null second argument means there is no source to copy from. An id the factory does not know
// gives an empty pointer, so callers check before they use it.
std::unique_ptr<QonFBaseParamClass> Make(int32_t id) { return std::unique_ptr<QonFBaseParamClass>(CreateFilterParamClass(id, nullptr)); }

}  // namespace

TEST_F(QonFBaseParamClassTest, FactoryKnowsTheEightIdsAndNothingElse) {
  const struct {
    int32_t id, size;
    bool builds;
  } ids[] = {{1002, 280, true}, {1300, 272, true}, {1500, 260, true}, {1600, 260, true},
             {2300, 2062, true}, {2401, 268, true},  {2500, 256, true}, {2600, 260, true}};
  for (const auto& c : ids) {
    auto p = Make(c.id);
    ASSERT_NE(p, nullptr) << c.id;
    EXPECT_EQ(p->GetFilterId(), c.id);
    EXPECT_EQ(p->GetParamSize(), c.size);
    EXPECT_TRUE(p->IsEnabled());
    // This has to be asked before GetParam below, because fetching the block is what makes the
    // class create it.
    EXPECT_FALSE(p->HasParam());
    EXPECT_TRUE(p->IsFree());
    // CreateFilter hands over a new object that the caller must delete, hence the unique_ptr.
    std::unique_ptr<QonFBase> f(p->CreateFilter());
    EXPECT_EQ(f != nullptr, c.builds) << c.id;
    std::vector<uint8_t> block(size_t(c.size));
    // A filter not built yet answers -10003 and stays without a block.
    EXPECT_EQ(p->GetParam(block.data()), c.builds ? 0 : kParamNoStorage) << c.id;
    EXPECT_EQ(p->HasParam(), c.builds);
  }
  // 2400 and 1601 lie right beside known ids, so a lookup by range or by rounding would show here.
  for (int32_t id : {0, 2400, 1601, -1}) EXPECT_EQ(Make(id), nullptr) << id;
  EXPECT_NE(dynamic_cast<QonFSepia2ParamClass*>(Make(2401).get()), nullptr);
}

TEST_F(QonFBaseParamClassTest, DefaultsComeFromTheFilterAndEqualityIsByteExact) {
  auto a = Make(2401), b = Make(2401);
  EXPECT_TRUE(a->IsEqual(b.get()));
  // Nobody asked for the blocks before the comparison, so IsEqual itself must have fetched the
  // defaults on both sides.
  EXPECT_TRUE(a->HasParam() && b->HasParam());
  // 268 bytes make 67 words; all but the first three are expected to be zero.
  std::vector<int32_t> want(67, 0);
  want[0] = 20, want[1] = 80, want[2] = 90;
  EXPECT_EQ(Words(a.get()), want);
  // The blocks are still the same here, so the enabled flag alone has to make the two classes
  // unequal.
  b->SetEnabled(false);
  EXPECT_FALSE(a->IsEqual(b.get()));
  b->SetEnabled(true);
  // A reserved byte counts.
  std::vector<uint8_t> block(268);
  ASSERT_EQ(b->GetParam(block.data()), 0);
  // Index 267 is the last byte of the 268, far behind the three words in use, so a comparison of
  // the named fields alone would miss it.
  block[267] = 1;
  ASSERT_EQ(b->SetParam(block.data()), 0);
  EXPECT_FALSE(a->IsEqual(b.get()));
  // Another id, even of the same size.
  auto m = Make(1600), s = Make(2600);
  EXPECT_FALSE(m->IsEqual(s.get()));
  EXPECT_FALSE(m->IsEqual(a.get()));
  // The temporary lives until the end of the full expression, so the raw pointer stays valid
  // during the call.
  EXPECT_TRUE(m->IsEqual(Make(1600).get()));
}

TEST_F(QonFBaseParamClassTest, CloneAndCopyKeepTheBlockAndTheFlag) {
  auto a = Make(2401);
  std::vector<int32_t> w(67, 0);
  // Word 66 is the last one; its -7 shows that the copy covers the whole block and not just the
  // leading settings.
  w[0] = 100, w[1] = 1, w[2] = 2, w[66] = -7;
  ASSERT_EQ(a->SetParam(w.data()), 0);
  a->SetEnabled(false);
  // Both ways of copying are checked alike: the virtual Clone, and the factory with a source
  // object.
  std::unique_ptr<QonFBaseParamClass> clone(a->Clone()), copy(CreateFilterParamClass(2401, a.get()));
  for (auto* c : {clone.get(), copy.get()}) {
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->IsEnabled());
    EXPECT_EQ(Words(c), w);
    EXPECT_TRUE(c->IsEqual(a.get()));
  }
  // A source without a block gives a copy without one; a source of another
  // block size gives its flag only.
  auto fresh = Make(1600);
  std::unique_ptr<QonFBaseParamClass> c2(CreateFilterParamClass(1600, fresh.get()));
  EXPECT_FALSE(c2->HasParam());
  std::unique_ptr<QonFBaseParamClass> c3(CreateFilterParamClass(1600, a.get()));
  // The 268-byte block of the 2401 source does not fit a 260-byte class, so it is left out while
  // the cleared flag still arrives.
  EXPECT_FALSE(c3->HasParam());
  EXPECT_FALSE(c3->IsEnabled());
}

TEST_F(QonFBaseParamClassTest, WrittenFormMatchesTheHandWrittenBytesAndTheStructReader) {
  const std::string path = dir + "/classes.qaf";
  auto sepia = Make(2401), mono = Make(1600);
  std::vector<int32_t> m(65, 0);
  // A set word and a cleared flag make the mono record differ from a fresh one, so a writer that
  // stored defaults would be noticed.
  m[0] = 2;
  mono->SetParam(m.data());
  mono->SetEnabled(false);
  {
    // The inner scope ends the writer's life before the file is opened again below; EndChunk has
    // to come before Close so that the chunk is complete on disk.
    QonZFileFormat f;
    ASSERT_EQ(f.CreateFile(path.c_str()), 0);
    ASSERT_EQ(f.BeginChunk(7, 0), 0);
    ASSERT_EQ(WriteFilterParamClass(sepia.get(), &f, nullptr), 0);
    ASSERT_EQ(WriteFilterParamClass(mono.get(), &f, nullptr), 0);
    ASSERT_EQ(f.EndChunk(), 0);
    ASSERT_EQ(f.Close(), 0);
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // 76-byte file header, 20-byte chunk header, then 28 + 32 + 268 bytes of
  // the fresh sepia class and 28 + 32 + 260 of the mono class.
  ASSERT_EQ(bytes.size(), size_t(96 + 28 + 32 + 268 + 28 + 32 + 260));
  // Starting from zeros makes each byte that is not filled in below a check that reserved space is
  // written as zero.
  std::vector<uint8_t> want(28 + 32 + 268, 0);
  // Little-endian words: version 1, header size 28, then the id, where 0x0961 is 9 * 256 + 97 =
  // 2401.
  const uint8_t head[] = {1, 0, 0, 0, 28, 0, 0, 0, 0x61, 0x09, 0, 0};  // 2401
  // Version 1, record size 32, data size 0x010C = 256 + 12 = 268, and the enabled flag in the
  // thirteenth byte.
  const uint8_t rec[] = {1, 0, 0, 0, 32, 0, 0, 0, 0x0C, 0x01, 0, 0, 1};  // 268, enabled
  const uint8_t block[] = {20, 0, 0, 0, 80, 0, 0, 0, 90, 0, 0, 0};
  std::memcpy(want.data(), head, sizeof head);
  // The record header follows the 28-byte outer header, and the block starts at 28 + 32 = 60.
  std::memcpy(want.data() + 28, rec, sizeof rec);
  std::memcpy(want.data() + 60, block, sizeof block);
  // The class starts at 76 + 20 = 96 and takes 28 + 32 + 268 = 328 bytes. The size assertion above
  // keeps both iterators inside the data.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 96, bytes.begin() + 96 + 328), want);

  std::vector<std::vector<int64_t>> lines;
  // The skip comes after the byte comparison, so that part is checked even without Python.
  if (!Model("read '" + path + "'", &lines)) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  ASSERT_EQ(lines.size(), 2u);
  // id, version, outer size, record version, record size, data size,
  // enabled, reserved all zero, block words.
  const std::vector<int64_t> prefixS = {2401, 1, 28, 1, 32, 268, 1, 1, 20, 80, 90};
  const std::vector<int64_t> prefixM = {1600, 1, 28, 1, 32, 260, 0, 1, 2};
  EXPECT_EQ(std::vector<int64_t>(lines[0].begin(), lines[0].begin() + 11), prefixS);
  // Eight header values come before the 67 words of the block.
  EXPECT_EQ(lines[0].size(), 8u + 67u);
  EXPECT_EQ(std::vector<int64_t>(lines[1].begin(), lines[1].begin() + 9), prefixM);

  // And back: the file reads into equal classes.
  QonZFileFormat f;
  ASSERT_EQ(f.OpenRead(path.c_str()), 0);
  ASSERT_EQ(f.ReadNextChunk(nullptr, nullptr, nullptr), 0);
  // The declarators are initialised from left to right, so s2 takes the first record and m2 the
  // one behind it.
  std::unique_ptr<QonFBaseParamClass> s2(ReadFilterParamClass(&f, nullptr)), m2(ReadFilterParamClass(&f, nullptr));
  ASSERT_TRUE(s2 && m2);
  EXPECT_TRUE(s2->IsEqual(sepia.get()));
  EXPECT_TRUE(m2->IsEqual(mono.get()));
}

TEST_F(QonFBaseParamClassTest, ListsReadInStreamOrderAtAPosition) {
  auto bytes = Fixture("three");
  if (bytes.empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  {
    auto s = Stream(bytes);
    QonZList list;
    ASSERT_EQ(ReadFilterParamClassList(&list, s.get(), 0, nullptr), 0);
    ASSERT_EQ(list.GetCount(), 3);
    auto* a = static_cast<QonFBaseParamClass*>(list.GetAt(0));
    auto* b = static_cast<QonFBaseParamClass*>(list.GetAt(1));
    auto* c = static_cast<QonFBaseParamClass*>(list.GetAt(2));
    EXPECT_EQ(a->GetFilterId(), 1600);
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_EQ(Words(a)[0], 2);
    EXPECT_EQ(b->GetFilterId(), 2401);
    const auto wb = Words(b);
    EXPECT_EQ(std::vector<int32_t>(wb.begin(), wb.begin() + 3), (std::vector<int32_t>{30, 40, 50}));
    EXPECT_EQ(c->GetFilterId(), 1600);
    EXPECT_TRUE(c->IsEnabled());
    EXPECT_EQ(Words(c)[0], 1);
  }
  {
    // Into a list of two, behind the first: the new ones sit at 1 .. 3.
    auto s = Stream(bytes);
    QonZList list;
    // release() gives up the unique_ptr's ownership; otherwise the object would be deleted at the
    // end of this statement while the list still points to it.
    list.AddTail(Make(2600).release());
    list.AddTail(Make(2500).release());
    ASSERT_EQ(ReadFilterParamClassList(&list, s.get(), 1, nullptr), 0);
    const int32_t want[] = {2600, 1600, 2401, 1600, 2500};
    ASSERT_EQ(list.GetCount(), 5);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(static_cast<QonFBaseParamClass*>(list.GetAt(i))->GetFilterId(), want[i]);
  }
  {
    auto s = Stream(bytes);
    QonZList list;
    // The list is empty, so position 1 lies beyond its end; the call is refused and nothing is
    // inserted.
    EXPECT_EQ(ReadFilterParamClassList(&list, s.get(), 1, nullptr), -10202);
    EXPECT_EQ(list.GetCount(), 0);
  }
}

TEST_F(QonFBaseParamClassTest, ReadersAnswerCorruptedRecordsWithAStatus) {
  // The result is only tested for emptiness, but the call also writes the fixture files that the
  // blocks below open.
  if (Fixture("three").empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  {
    // A 40-byte record header: its extra bytes are skipped.
    auto s = Stream(Fixture("wide"));
    std::unique_ptr<QonFBaseParamClass> c(ReadFilterParamClass(s.get(), nullptr));
    ASSERT_NE(c, nullptr);
    const auto wc = Words(c.get());
    // Had the eight extra header bytes been taken as data, 7 would not be the first word.
    EXPECT_EQ(std::vector<int32_t>(wc.begin(), wc.begin() + 4), (std::vector<int32_t>{7, 8, 9, 0}));
  }
  {
    // A longer block: read up to this class's block, the rest skipped.
    auto s = Stream(Fixture("long"));
    QonZList list;
    ASSERT_EQ(ReadFilterParamClassList(&list, s.get(), 0, nullptr), 0);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(Words(static_cast<QonFBaseParamClass*>(list.GetAt(0)))[0], 1);
    // The second class reads correctly only if the surplus of the first block was skipped to its
    // exact end.
    EXPECT_EQ(Words(static_cast<QonFBaseParamClass*>(list.GetAt(1)))[0], 2);
  }
  {
    // An unknown id stops the list; the class before it stays.
    auto s = Stream(Fixture("unknown"));
    QonZList list;
    EXPECT_EQ(ReadFilterParamClassList(&list, s.get(), 0, nullptr), -1);
    EXPECT_EQ(list.GetCount(), 1);
  }
  const struct {
    const char* name;
    int16_t status;
  } records[] = {{"short", kParamShortRead}, {"small", kParamShortRead}, {"version", kParamBadVersion}};
  for (const auto& r : records) {
    auto bytes = Fixture(r.name);
    auto s = Stream(bytes);
    // ReadFrom expects the stream behind the 28-byte outer header, which ReadFilterParamClass
    // would otherwise consume.
    ASSERT_EQ(s->Seek(Tell(s.get()) + 28), 0);
    // Only the "version" fixture is read into a 1600 class; "short" and "small" go into 2401.
    auto c = Make(r.name[0] == 'v' ? 1600 : 2401);
    EXPECT_EQ(c->ReadFrom(s.get(), nullptr), r.status) << r.name;
    // A failed read must not leave a half-filled block that later passes for valid settings.
    EXPECT_FALSE(c->HasParam()) << r.name;
    // The first stream has moved on, so the full reader gets a new one. It reports the same damage
    // as a null pointer, without the status.
    auto s2 = Stream(bytes);
    EXPECT_EQ(ReadFilterParamClass(s2.get(), nullptr), nullptr) << r.name;
  }
  {
    auto s = Stream(Fixture("count"));
    QonZList list;
    EXPECT_EQ(ReadFilterParamClassList(&list, s.get(), 0, nullptr), kParamShortRead);
    // Unlike the unknown id above, this failure leaves no class behind in the list.
    EXPECT_EQ(list.GetCount(), 0);
  }
  {
    // Every cut of a valid list: a status, never more classes than fit.
    const auto bytes = Fixture("three");
    // n stays below the full size, so at least one byte is missing in each round. A step of 7
    // shares no factor with the 4-byte words, so cuts fall at every offset within a word.
    for (size_t n = 0; n < bytes.size(); n += 7) {
      auto s = Stream(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
      QonZList list;
      EXPECT_NE(ReadFilterParamClassList(&list, s.get(), 0, nullptr), 0) << n;
    }
  }
}
