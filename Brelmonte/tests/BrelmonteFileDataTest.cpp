// The controller's records: copies for workers, the selected count, the
// automatic-parameter state, the path list and the file array.
#include "Brelmonte/BrelmonteFileData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "QonE/server/tests/EngineTestSupport.h"
#include "QonG/QonGDevelopParam.h"

namespace brelfiledata {

// The suite is named after the records, so the record class is spelt
// Record here.
using Record = ::BrelmonteFileData;

// Runs records and their array against real files in a temporary folder. Path, selection and
// sorting tests use names of files that need not exist, while those that load or write develop
// parameters first make a JPEG. The selected count is shared by the whole process, so tests that
// touch it compare with the value they found and bring it back there.
class BrelmonteFileData : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = qontest::MakeTempFolder();
    // A failed assertion here skips the test body. With an empty folder name PathOf("a.jpg") would
    // give "/a.jpg", in the root.
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  QonYPathSpecA PathOf(const std::string& name) const {
    QonYPathSpecA p;
    p.SetPath((dir_ + "/" + name).c_str());
    return p;
  }
  // A small JPEG made by ImageMagick.
  bool MakeJpeg(const std::string& name, int w, int h) {
    return qontest::RunTool({"convert", "-size", std::to_string(w) + "x" + std::to_string(h), "gradient:red-blue",
                             dir_ + "/" + name});
  }
  std::string dir_;
};


TEST_F(BrelmonteFileData, NewRecordsTakeIdsAndSerialsAndKeepTheirPaths) {
  QonYPathSpecA paths[2] = {PathOf("a.cr2"), PathOf("a.jpg")};
  Record a(paths, 2, 0);
  Record b(paths, 1, 4);
  // The +1 holds only because nothing creates a record between these two.
  EXPECT_EQ(b.RecordId, a.RecordId + 1);
  EXPECT_EQ(b.GetSerial(), a.GetSerial() + 1);
  EXPECT_EQ(a.fileIndex, -1);
  EXPECT_EQ(a.GetRenderState(), 0);
  EXPECT_EQ(a.autoState, -1);
  // -1 is a flag never set, distinct from the 0 of one that was selected and then cleared.
  EXPECT_EQ(a.GetSelected(), -1);
  EXPECT_EQ(a.folderWritable, -1);
  EXPECT_EQ(a.dialogFlag, -1);
  EXPECT_EQ(b.appendGeneration, 4);
  ASSERT_EQ(a.GetPathList().size(), 2u);
  QonYPathSpecA first;
  a.GetFirstPath(&first);
  EXPECT_TRUE(first.IsEqual(paths[0]));
  Record none(nullptr, 0, 0);
  // first still holds a.cr2 from above, so a record without paths has to overwrite it with an
  // invalid path, not leave it alone.
  none.GetFirstPath(&first);
  EXPECT_FALSE(first.IsValid());

  // A frame with files never sorts as equal to one without, either way round.
  EXPECT_NE(Record::ComparePath(&a, &none), 0);
  // Which side sorts first is left open; only the opposite signs are required, since a sort needs
  // a consistent order.
  EXPECT_EQ(Record::ComparePath(&a, &none) > 0, Record::ComparePath(&none, &a) < 0);
  QonYPathSpecA other = PathOf("b.cr2");
  Record c(&other, 1, 0);
  EXPECT_LT(Record::ComparePath(&a, &c), 0);
  EXPECT_GT(Record::ComparePath(&c, &a), 0);
  // a lists a.cr2 and a.jpg, b only a.cr2: the extra path, the id and the serial do not count in
  // the comparison.
  EXPECT_EQ(Record::ComparePath(&a, &b), 0);
}

TEST_F(BrelmonteFileData, CopyOfASelectedRecordIsNotCountedAndKeepsTheId) {
  QonYPathSpecA p = PathOf("s.jpg");
  Record r(&p, 1, 2);
  r.fileIndex = 7;
  r.renderState = 3;
  r.renderLevel = 3;
  r.autoState = 4;
  r.error = 1;
  const int32_t before = BrelmonteSelectedCount.load();
  SetItemSelected(&r, true);
  EXPECT_EQ(BrelmonteSelectedCount.load(), before + 1);
  {
    Record copy(r);
    // The flag falls back to -1 in the copy. Were the 1 copied without being counted, deleting the
    // copy would lower the count for a record that is still selected.
    EXPECT_EQ(copy.GetSelected(), -1);
    EXPECT_EQ(copy.RecordId, r.RecordId);
    // The serial belongs to the object and the id to the frame, so a copy shares only the id.
    EXPECT_NE(copy.GetSerial(), r.GetSerial());
    EXPECT_EQ(copy.fileIndex, 7);
    EXPECT_EQ(copy.renderState, 3);
    EXPECT_EQ(copy.renderLevel, 3);
    EXPECT_EQ(copy.autoState, 4);
    EXPECT_EQ(copy.error, 1);
    EXPECT_EQ(copy.appendGeneration, 2);
    EXPECT_EQ(copy.GetPathList().size(), 1u);
  }
  EXPECT_EQ(BrelmonteSelectedCount.load(), before + 1);  // deleting the copy changed nothing
  SetItemSelected(&r, false);
  EXPECT_EQ(BrelmonteSelectedCount.load(), before);
}

TEST_F(BrelmonteFileData, SelectedCountMovesOnlyOnRealChanges) {
  QonYPathSpecA p = PathOf("t.jpg");
  const int32_t base = BrelmonteSelectedCount.load();
  struct Step {
    const char* what;
    int op;  // 0 set false, 1 set true, 2 toggle
    int32_t flag;
    int32_t count;
  };
  // The steps run in order on one record, each starting from the flag the last one left. The count
  // moves only when the flag enters or leaves 1, and clearing a never-set flag leaves it at -1,
  // not 0.
  const Step steps[] = {
      {"clear a never-set flag", 0, -1, 0}, {"select", 1, 1, 1},     {"select again", 1, 1, 1},
      {"toggle off", 2, 0, 0},              {"toggle on", 2, 1, 1},  {"clear", 0, 0, 0},
      {"clear again", 0, 0, 0},
  };
  Record r(&p, 1, 0);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.op == 0) SetItemSelected(&r, false);
    if (s.op == 1) SetItemSelected(&r, true);
    if (s.op == 2) ToggleItemSelected(&r);
    EXPECT_EQ(r.GetSelected(), s.flag);
    EXPECT_EQ(BrelmonteSelectedCount.load() - base, s.count);
  }
  {
    Record fresh(&p, 1, 0);
    ToggleItemSelected(&fresh);  // -1 becomes selected
    EXPECT_EQ(fresh.GetSelected(), 1);
    EXPECT_EQ(BrelmonteSelectedCount.load(), base + 1);
  }
  // r ended the table at 0, so the drop comes from fresh alone, deleted while still selected.
  EXPECT_EQ(BrelmonteSelectedCount.load(), base);  // a selected record deleted
}

TEST_F(BrelmonteFileData, AutoStateWithoutAutomaticPresetsIsResolvedAndStays) {
  ASSERT_TRUE(MakeJpeg("plain.jpg", 32, 24));
  QonYPathSpecA p = PathOf("plain.jpg");
  Record r(&p, 1, 0);
  QonGDevelopParam* set = r.GetDevelopParam();
  ASSERT_NE(set, nullptr);
  {
    Record copy(r);  // the defaults still ask for their scans
    ASSERT_TRUE(set->IsAutoPresetUnresolved());
    // Asking the copy leaves r.autoState at -1, so the 3 below is worked out from r's own presets.
    EXPECT_EQ(copy.GetAutoState(), 0);
  }
  // The entry is edited in a local copy, so it takes effect only through SetAt. Both this one and
  // the white balance must be valid before the set counts as resolved.
  auto brightness = *set->brightness.GetAt(1);
  brightness.valid = 1;
  set->brightness.SetAt(1, &brightness);
  auto wb = *set->wb.GetAt(QonGDPSetWB::kAuto);
  wb.valid = 1;
  set->wb.SetAt(QonGDPSetWB::kAuto, &wb);
  ASSERT_FALSE(set->IsAutoPresetUnresolved());
  EXPECT_EQ(r.GetAutoState(), 3);
  // The second call finds the 3 already stored and must return the same.
  EXPECT_EQ(r.GetAutoState(), 3);
  EXPECT_EQ(r.autoState, 3);
  r.autoState = 4;  // a decided state is kept as it is
  EXPECT_EQ(r.GetAutoState(), 4);
  // A reset discards even the decided 4, so the next query starts over.
  ASSERT_GE(r.ResetDevelopParam(nullptr), 0);
  EXPECT_EQ(r.autoState, -1);
}

TEST_F(BrelmonteFileData, SetPathListWithAnotherCountChangesNothing) {
  QonYPathSpecA two[2] = {PathOf("x.cr2"), PathOf("x.jpg")};
  QonYPathSpecA three[3] = {PathOf("y.cr2"), PathOf("y.jpg"), PathOf("y.tif")};
  Record r(two, 2, 0);
  // Both a longer list (3 for 2) and a shorter one (1 for 2) are refused, with the old paths
  // intact.
  EXPECT_EQ(r.SetPathList(three, 3), -1);
  EXPECT_EQ(r.SetPathList(three, 1), -1);
  ASSERT_EQ(r.GetPathList().size(), 2u);
  EXPECT_TRUE(r.GetPathList()[0].IsEqual(two[0]));
  EXPECT_TRUE(r.GetPathList()[1].IsEqual(two[1]));
  EXPECT_TRUE(r.Paths.GetCount() == 2);
  // Starting at three + 1 passes y.jpg and y.tif, a matching count of two.
  EXPECT_EQ(r.SetPathList(three + 1, 2), 0);
  EXPECT_TRUE(r.GetPathList()[0].IsEqual(three[1]));
  EXPECT_TRUE(r.GetPathList()[1].IsEqual(three[2]));
}

TEST_F(BrelmonteFileData, WorkerCopyNeverWritesAParameterFile) {
  ASSERT_TRUE(MakeJpeg("w.jpg", 32, 24));
  QonYPathSpecA p = PathOf("w.jpg");
  Record r(&p, 1, 0);
  ASSERT_NE(r.GetDevelopParam(), nullptr);
  QonYPathSpecA mvd;
  r.GetDevelopParamPath(&mvd);
  // The parameter file of the frame (".mvj" beside a JPEG, ".mvd" beside a raw file).
  const std::string name = mvd.GetFileName().GetString();
  // rfind with position 0 matches only at the start, so this accepts w.mvj or w.mvd.
  ASSERT_EQ(name.rfind("w.mv", 0), 0u) << name;
  const std::string file = dir_ + "/" + name;
  {
    Record copy(r);
    // ParamModified marks a change as pending, so only NoWrite holds the file back.
    copy.NoWrite = 1;  // as a job thread or the render queue makes it
    copy.ParamModified = 1;
    copy.WriteDevelopParam();
  }
  // Checked once the copy is destroyed, so a write from its destructor would show as well.
  EXPECT_FALSE(std::filesystem::exists(file));
  // The record itself does write (so the check above can see a file).
  r.ParamModified = 1;
  EXPECT_EQ(r.WriteDevelopParam(), 0);
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(BrelmonteFileData, FileArrayDeletesAndWritesItsRecords) {
  ASSERT_TRUE(MakeJpeg("f.jpg", 16, 16));
  QonYPathSpecA p = PathOf("f.jpg");
  const int32_t base = BrelmonteSelectedCount.load();
  std::string file;
  {
    BrelmonteFileArray array;
    // The array takes over the records: DeleteAll frees them, and r must not be used afterwards.
    auto* r = new Record(&p, 1, 0);
    array.Add(r);
    array.Add(new Record(&p, 1, 0));
    // Add numbers records by position, so the second gets 1.
    EXPECT_EQ(array.GetAt(1)->fileIndex, 1);
    EXPECT_EQ(array.GetAt(2), nullptr);
    EXPECT_EQ(array.GetAt(-1), nullptr);
    SetItemSelected(r, true);
    ASSERT_NE(r->GetDevelopParam(), nullptr);
    r->ParamModified = 1;
    QonYPathSpecA mvd;
    r->GetDevelopParamPath(&mvd);
    // The file name is taken now because the record is gone after DeleteAll.
    file = dir_ + "/" + mvd.GetFileName().GetString();
    array.DeleteAll();
    EXPECT_EQ(array.GetCount(), 0);
  }
  // Nothing here calls WriteDevelopParam; the pending change is written as the array lets its
  // records go.
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(BrelmonteSelectedCount.load(), base);
}

}  // namespace brelfiledata
