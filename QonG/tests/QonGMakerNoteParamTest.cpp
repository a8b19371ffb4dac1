// Parameters taken back from the own maker note of JPEG files the engine's
// writer made: both coded variants and plain text, a camera's own file, a
// note without parameters, an oversized block, and the front's load.
#include "QonG/QonGMakerNoteParam.h"

#include <gtest/gtest.h>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZTiffExifQON.h"
#include "QonG/QonGLibraryFront.h"
#include "QonG/tests/QonGDevelopedOutput.h"
#include "QonG/tests/QonGFrontLibrary.h"

using qon_test::Definition;
using qon_test::EditedSet;
using qon_test::FrontLibrary;
using qon_test::ParamFileEnvironment;
using qon_test::PathOf;

namespace {

class QonGMakerNoteParamTest : public qon_test::DevelopedOutputTest {
protected:
  // A camera-made JPEG whose metadata carry the own note with the block.
  std::string WriteNote(const std::string& name, const uint8_t* block, int32_t length) {
    QonZTiffExifQON own(*camera_);
    EXPECT_EQ(0, own.SetVersion(1));
    if (block) {
      EXPECT_EQ(0, own.SetDevelopParamData(block, length));
    }
    const std::string path = Path(name);
    EXPECT_EQ(0, WriteJpeg(path, &own, false, nullptr));
    return path;
  }
};

}  // namespace

TEST_F(QonGMakerNoteParamTest, BothCodedVariantsAndPlainTextRoundTrip) {
  struct Case {
    const char* name;
    int32_t writerEngine;  // 15 codes variant 1, 10 variant 0
    bool compress;
  };
  const Case cases[] = {{"variant 1", 15, true}, {"variant 0", 10, true}, {"plain text", 15, false}};
  const QonGDevelopParam set = EditedSet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonZBuffer<uint8_t> block;
    {
      ParamFileEnvironment writer(c.writerEngine, "test");
      ASSERT_EQ(0, set.WriteMemory(&block, c.compress));
    }
    const std::string path = WriteNote("note.jpg", block.GetData(), block.GetCount());
    ParamFileEnvironment reader(15, "test");
    QonGDevelopParam back;
    ASSERT_EQ(0, ImportParamFromMakerNote(&back, PathOf(path)));
    EXPECT_EQ(0u, back.Compare(set));
  }
}

TEST_F(QonGMakerNoteParamTest, FilesWithoutAParameterBlockLeaveTheSet) {
  FrontLibrary lib({Definition("", 1)});
  // A camera's own file with another maker's note.
  QonZTiffExif foreign(*camera_);
  const uint8_t nikon[] = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
  QonZTiffExifTag note;
  ASSERT_EQ(0, note.SetUndefined(37500, nikon, int32_t(sizeof nikon)));
  ASSERT_EQ(0, foreign.SetExifTag(note, 0));
  const std::string camera = Path("camera.jpg");
  ASSERT_EQ(0, WriteJpeg(camera, &foreign, false, nullptr));
  // A developed file written without parameters: the version tag only.
  const std::string versionOnly = Path("version.jpg");
  ASSERT_EQ(0, WriteJpeg(versionOnly, camera_.get(), true, nullptr));

  for (const std::string& path : {camera, versionOnly, Path("missing.jpg")}) {
    SCOPED_TRACE(path);
    QonGDevelopParam set = EditedSet();
    set.userOrientation = 8;
    EXPECT_NE(0, ImportParamFromMakerNote(&set, PathOf(path)));
    EXPECT_EQ(8, set.userOrientation);
    EXPECT_EQ(0u, set.Compare([] {
      QonGDevelopParam e = EditedSet();
      e.userOrientation = 8;
      return e;
    }()));
  }
  QonGDevelopParam set;
  EXPECT_EQ(-1, ImportParamFromMakerNote(&set, PathOf(versionOnly)));
}

TEST_F(QonGMakerNoteParamTest, OversizedOrUnreadableBlocksAreRefused) {
  // The block of a TIFF-structured note is bounded before it is decoded.
  QonZTiffExifQON own(*camera_);
  own.SetVersion(1);
  std::vector<uint8_t> big(size_t(kQonGMaxMakerNoteParamBlock) + 1, ' ');
  ASSERT_EQ(0, own.SetDevelopParamData(big.data(), int32_t(big.size())));
  QonZBuffer<uint8_t> tiff;
  ASSERT_EQ(0, own.WriteToMemory(&tiff));
  QonZStorageMemBrowse storage(tiff.GetData(), tiff.GetCount());
  QonGDevelopParam set = EditedSet();
  EXPECT_EQ(-1, ImportParamFromMakerNoteStorage(&set, &storage));
  EXPECT_EQ(0u, set.Compare(EditedSet()));

  // Text that is no parameter set: the reader's failure, the set unchanged.
  const char junk[] = "[NOT_COMMON]\r\nRAW=1\r\n";
  const std::string path = WriteNote("junk.jpg", reinterpret_cast<const uint8_t*>(junk), int32_t(sizeof junk - 1));
  EXPECT_NE(0, ImportParamFromMakerNote(&set, PathOf(path)));
  EXPECT_EQ(0u, set.Compare(EditedSet()));
}

TEST_F(QonGMakerNoteParamTest, FrontLoadsTheSetWithTheDefaultsPresets) {
  FrontLibrary lib({Definition("", 1), Definition("ABC-100", 2)});
  const QonGDevelopParam set = EditedSet();  // its appendix names "ABC-100"
  const std::string path = Path("developed.jpg");
  ASSERT_EQ(0, WriteJpeg(path, camera_.get(), true, &set));
  QonZObjRef holder;
  EXPECT_EQ(0, LoadDevelopParamFromMakerNote(&holder, PathOf(path)));
  auto* read = static_cast<QonGDevelopParam*>(holder.object);
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(0u, read->Compare(set) & QON_DP_DIFF_GROUPS);

  // Without shot data the holder still gets the set, and the result is -1.
  QonGDevelopParam bare = EditedSet();
  bare.appendix.Clear();
  ASSERT_EQ(0, WriteJpeg(path, camera_.get(), true, &bare));
  QonZObjRef second;
  EXPECT_EQ(-1, LoadDevelopParamFromMakerNote(&second, PathOf(path)));
  EXPECT_NE(nullptr, second.object);
  // A file without the note leaves the holder as it was.
  EXPECT_NE(0, LoadDevelopParamFromMakerNote(&holder, PathOf(Path("missing.jpg"))));
  EXPECT_EQ(read, holder.object);
  EXPECT_EQ(-1, LoadDevelopParamFromMakerNote(nullptr, PathOf(path)));
}

