// The record as a type: the main-file decision, the file list and caches,
// and copies that share what they hold.
#include <string>
#include <vector>

#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/tests/FileDataTestSupport.h"

namespace {

class QonGFileDataRecord : public qontest::FileDataTest {};

// Each case opens a fresh record, so nothing decided for one list carries into the next. Most
// pairs appear in both orders, which shows that the kind of file decides and not its place in the
// list: CRW goes before CR2, CR2 before dng, and tif before jpg.
TEST_F(QonGFileDataRecord, MainFileDecision) {
  struct Case {
    std::vector<std::string> files;
    uint8_t acceptAnyKind;
    const char* main;  // "" for none
    // Compared with GetKindFlag. It is not tied to raw extensions alone: a.psd gives 1 once any
    // kind is accepted, while a.tif gives 0.
    uint8_t isRaw;
  };
  const Case cases[] = {
      {{"a.CR2", "a.JPG"}, 0, "a.CR2", 1},
      {{"a.JPG", "a.CR2"}, 0, "a.CR2", 1},
      {{"a.dng", "a.cr2"}, 0, "a.cr2", 1},
      {{"a.cr2", "a.dng"}, 0, "a.cr2", 1},
      {{"a.CRW", "a.CR2"}, 0, "a.CRW", 1},
      {{"a.CR2", "a.CRW"}, 0, "a.CRW", 1},
      {{"a.CR2", "b.cr2"}, 0, "b.cr2", 1},  // equal extensions: the later one
      {{"a.tif", "a.jpg"}, 0, "a.tif", 0},
      {{"a.jpg", "a.tif"}, 0, "a.tif", 0},
      {{"a.psd"}, 0, "", 0},
      {{"a.psd"}, 1, "a.psd", 1},
      {{"a.cr2", "a.psd"}, 1, "a.cr2", 1},  // a later file of another kind does not displace the raw file
      {{"a.psd", "a.cr2"}, 1, "a.cr2", 1},
      {{"a.raf", "a.jpg"}, 0, "a.jpg", 0},  // a switched-off raw kind is any other kind
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files[0] + (c.files.size() > 1 ? "+" + c.files[1] : "") + " any=" + std::to_string(c.acceptAnyKind));
    QonGFileData record;
    Open(record, c.files, c.acceptAnyKind);
    QonYPathSpecA main;
    record.GetMainPathA(&main);
    // An invalid path becomes an empty string, so the cases without a main file never ask it for a
    // name.
    EXPECT_EQ(main.IsValid() ? std::string(main.GetFileName().GetString()) : std::string(), c.main);
    EXPECT_EQ(record.GetKindFlag(), c.isRaw);
  }
}

TEST_F(QonGFileDataRecord, DecisionIsKeptUntilTheFilesChange) {
  QonGFileData record;
  Open(record, {"a.jpg"});
  EXPECT_EQ(record.GetMainFileKind(), 101);
  EXPECT_FALSE(record.IsLinearDng());
  QonYPathSpecA param, thumb;
  record.GetDevelopParamPath(&param);
  record.GetDevelopedThumbnailPath(&thumb);
  // The parameter file's extension follows the main file: a.jpg gives a.mvj, while b.nef below
  // gives b.mvd.
  EXPECT_STREQ(param.GetFileName().GetString(), "a.mvj");
  EXPECT_STREQ(thumb.GetFileName().GetString(), "a.mvi");
  Open(record, {"b.nef", "b.jpg"});
  // Has to come before the next path request, which already works from the new decision.
  EXPECT_FALSE(record.IsMainPathValid());
  record.GetDevelopParamPath(&param);
  EXPECT_STREQ(param.GetFileName().GetString(), "b.mvd");
  EXPECT_EQ(record.GetKindFlag(), 1);
}

TEST_F(QonGFileDataRecord, FileListAndCaches) {
  QonGFileData record;
  Open(record, {"a.jpg", "a.tif"});
  QonZBuffer<QonYPathSpecA> paths;
  EXPECT_EQ(record.GetPaths(&paths), 0);
  ASSERT_EQ(paths.GetCount(), 2);
  EXPECT_STREQ(paths.At(1)->GetFileName().GetString(), "a.tif");

  // Three results: 1 when the cache held nothing, 0 when something was released, -1 for an index
  // out of range.
  EXPECT_EQ(record.ReleaseImageCache(2), 1);
  EXPECT_EQ(record.ReleaseImageCache(5), -1);
  EXPECT_FALSE(record.IsImageCacheValid(7));
  record.ImageCache2Extra.SetLocked(new QonGDevelopParam());
  EXPECT_FALSE(record.IsImageCacheValid(2));  // the extra alone is not the cache
  // Returns 0 although the cache did not count as valid, because the extra was still there to
  // drop.
  EXPECT_EQ(record.ReleaseImageCache(2), 0);
  record.ImageCache0.SetLocked(new QonGDevelopParam());
  EXPECT_TRUE(record.IsImageCacheValid(0));

  // A negative count is refused, yet the image cache that was valid just before is gone all the
  // same.
  EXPECT_EQ(record.ClearCaches(record.Paths.GetData(), -1, 0), QON_FD_FAIL);
  EXPECT_FALSE(record.IsImageCacheValid(0));
  // Null with a count of 0 is accepted and leaves an empty list, so there is no main file and the
  // kind flag falls to 0.
  EXPECT_EQ(record.ClearCaches(nullptr, 0, 0), 0);
  EXPECT_EQ(record.Paths.GetCount(), 0);
  QonYPathSpecA main;
  record.GetMainPathA(&main);
  EXPECT_FALSE(main.IsValid());
  EXPECT_EQ(record.GetKindFlag(), 0);
}

TEST_F(QonGFileDataRecord, CopiesShareTheHeldObjects) {
  QonGFileData record;
  Open(record, {"a.jpg"});
  record.RecordId = 9;
  auto* set = new QonGDevelopParam();
  // The record keeps the set alive to the end of the test, so the plain pointer stays usable for
  // the counts below: 2 with the copy, 3 with the marked one, 1 after both are destroyed.
  record.DevelopParam.SetLocked(set);
  record.ParamModified = 1;
  {
    QonGFileData copy(record);
    EXPECT_EQ(copy.DevelopParam.object, set);
    EXPECT_EQ(set->Count(), 2);
    EXPECT_EQ(copy.RecordId, 9);
    QonGFileData marked;
    EXPECT_EQ(marked.CopyFromMarked(record), 0);
    EXPECT_EQ(marked.NoWrite, 1);
    // The pending state stays behind with the source, whose ParamModified is 1.
    EXPECT_EQ(marked.ParamModified, 0);
    EXPECT_EQ(set->Count(), 3);
    // A marked copy never writes, whatever is pending.
    marked.ParamModified = 1;
    EXPECT_EQ(marked.WriteDevelopParam(), 1);
    EXPECT_FALSE(Exists("a.mvj"));
    marked = marked;  // self-assignment keeps the list
    EXPECT_EQ(marked.Paths.GetCount(), 1);
  }
  EXPECT_EQ(set->Count(), 1);
}

}  // namespace
