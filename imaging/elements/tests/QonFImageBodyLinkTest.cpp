// Tests of QonFImageBodyLink: the image body whose picture lives in an image
// file that a link descriptor names (type 1).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QonBasicLibs/drawing/QonZTccbElement.h"
#include "QonBasicLibs/tiles/tests/TccbTestFixture.h"
#include "imaging/elements/QonFImageBodyLink.h"
#include "imaging/elements/tests/BodyTestOwner.h"
#include "imaging/elements/tests/ElementsTestSupport.h"

using namespace elementstest;

namespace {

// A link body whose file access is counted: the picture is a 20 x 10 image
// of the test section, the rectangle and size are fixed, the time is the
// file's.
class CountingLinkBody : public QonFImageBodyLink {
public:
  explicit CountingLinkBody(QonZTccbSection* section) : section_(section) {}
  // Of the overrides, this one and GetLinkFileTime look at the disk. Picture, size and rectangle
  // are made up, so a link to a file that was never created can still be loaded and measured.
  bool IsLinkAccessible(const QonFImageLinkDescriptor& link) override {
    return link.HasPath() && std::filesystem::exists(link.GetPath(1));
  }
  // Succeeds only for a file that exists, because the stamp is its real modification time. A test
  // that expects a valid stamp has to Touch its file first. A link without a path gives -1.
  int16_t GetLinkFileTime(QonZTime* out, const QonFImageLinkDescriptor& link) override {
    ++times;
    return link.HasPath() ? out->SetFromFileModified(link.GetPath(1)) : int16_t{-1};
  }
  int32_t GetLinkFileSize(const QonFImageLinkDescriptor&) override {
    ++sizes;
    return 1234;
  }
  // Returns a new picture on each call and keeps no hold on it. The load counter therefore shows
  // whether the body kept its source or fetched it again.
  QonZTccb* LoadLinkTccb(const QonFImageLinkDescriptor&, QonZProgress*) override {
    ++loads;
    QonZTccb* t = section_->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    // One value for each of the 20 x 10 = 200 pixels. The top byte 0xFF makes them opaque.
    std::vector<uint32_t> px(200, 0xFF102030u);
    t->CopyBlocksFrom(QonZRect(0, 0, 20, 10), QonZRect(0, 0, 20, 10), px.data(), 20, 10);
    return t;
  }
  int16_t GetLinkImageSize(QonZRect* out, const QonFImageLinkDescriptor&) override {
    ++rects;
    *out = QonZRect(0, 0, 20, 10);
    return 0;
  }
  // Stores the path instead of writing, so no file on disk changes even when WriteBack succeeds.
  int16_t WriteLinkTccb(QonZTccb*, const QonFImageLinkDescriptor& link) override {
    ++writes;
    written = link.GetPath(1);
    return 0;
  }
  // Sums the calls that would touch the file's content or data. IsLinkAccessible is not counted,
  // so a mere check for existence does not show up here.
  int Opens() const { return times + sizes + loads + rects + writes; }
  int times = 0, sizes = 0, loads = 0, rects = 0, writes = 0;
  std::string written;

private:
  QonZTccbSection* section_;
};

class QonFImageBodyLinkTest : public TccbTest {
protected:
  void SetUp() override {
    TccbTest::SetUp();
    Start(65536, 128);
  }
  // Creates missing parent folders, so the name may contain one, as in "img/a.jpg". An existing
  // file is replaced by the new text.
  std::string Touch(const std::string& name, const char* text = "x") {
    const std::string p = dir + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p) << text;
    return p;
  }
  static QonFImageLinkDescriptor Link(const std::string& path) {
    QonFImageLinkDescriptor d;
    d.SetPath(path.c_str(), false);
    return d;
  }
  // As a fixture member it is destroyed after the bodies, which are locals of the tests, so a
  // body's owner pointer stays valid for the body's whole life.
  BodyTestOwner owner;
};

}  // namespace

TEST_F(QonFImageBodyLinkTest, LoadsItsFileOnDemandAndStaysClean) {
  CountingLinkBody body(sec);
  body.SetOwner(&owner);
  const std::string file = Touch("img/a.jpg");
  const QonFImageLinkDescriptor link = Link(file);
  // With both refresh flags false the link is only taken over. Nothing is measured until somebody
  // asks.
  ASSERT_EQ(body.SetLink(&link, false, false), 0);
  EXPECT_TRUE(body.IsImageReady(1, false, false, 0));
  QonZTccb* t = body.MakeUpTccb(false, false, 0, true, nullptr);
  ASSERT_NE(t, nullptr);
  // MakeUpTccb hands out a picture that the caller must release. The body keeps its own source
  // apart from it.
  t->DeleteSelf();
  EXPECT_EQ(body.loads, 1);
  // A picture loaded from the link's file is no change to it, so the body stays clean. AttachTccb,
  // by contrast, marks the body dirty.
  EXPECT_FALSE(body.IsDirty());
  EXPECT_EQ(body.GetSource()->GetSourceName(), file);
  QonZTime stamp;
  EXPECT_NE(body.GetTimeStamp(&stamp)->GetValue(), QonZTime::kInvalid);
  t = body.MakeUpTccb(false, false, 0, true, nullptr);
  t->DeleteSelf();
  EXPECT_EQ(body.loads, 1);  // the source is kept
  EXPECT_EQ(body.ReleaseImages(), 0);
  EXPECT_EQ(body.GetSource(), nullptr);  // a clean source can be loaded again
  EXPECT_EQ(body.GetBodyType(), 1);
  EXPECT_TRUE(body.IsLinkBody());
  EXPECT_FALSE(body.IsLinkOnDisc());
  // Without a link and without the overrides of the counting class there is no source to load, and
  // the result is null.
  QonFImageBodyLink plain;
  EXPECT_EQ(plain.MakeUpTccb(false, false, 0, true, nullptr), nullptr);
}

TEST_F(QonFImageBodyLinkTest, SetLinkToTheSameFileInOtherCaseOnlyClearsWhatItKnew) {
  CountingLinkBody body(sec);
  body.SetOwner(&owner);
  // A turn that is not zero makes the request below a real one, so that a turned image is kept and
  // its removal can be seen.
  owner.m_Angle = 20;
  // Neither spelling exists on disk. The two paths are compared as text, without regard to upper
  // and lower case.
  QonFImageLinkDescriptor first = Link(dir + "/Img/A.jpg");
  body.SetLink(&first, false, false);
  const QonZRect r(0, 0, 8, 8);
  body.SetImageRect(&r);
  QonZTime t;
  // A stamp set by hand, so that the later kInvalid can only come from SetLink clearing it.
  t.SetValue(77);
  body.SetTimeStamp(&t);
  QonZTccb* made = body.MakeUpTccb(false, true, 1, true, nullptr);
  ASSERT_NE(made, nullptr);
  made->DeleteSelf();
  ASSERT_TRUE(body.HasTransformedTccb());
  // Taken after the load, so that the comparison below counts only what the second SetLink and the
  // questions after it open.
  const int opens = body.Opens();

  QonFImageLinkDescriptor same = Link(dir + "/img/a.JPG");
  // Both refresh flags are set, yet for the same file they have no effect. Rectangle, time and
  // turned image are forgotten, and the first spelling of the path stays.
  ASSERT_EQ(body.SetLink(&same, true, true), 0);
  EXPECT_EQ(std::string(body.GetLink().GetPath(0)), dir + "/Img/A.jpg");
  EXPECT_EQ(body.m_ImageRectValid, 0);
  EXPECT_EQ(body.GetTimeStamp(&t)->GetValue(), QonZTime::kInvalid);
  EXPECT_FALSE(body.HasTransformedTccb());
  // Stands after GetTimeStamp, so it also shows that asking for a cleared stamp does not open the
  // file.
  EXPECT_EQ(body.Opens(), opens);

  // Another file with both refresh flags measures it.
  QonFImageLinkDescriptor other = Link(Touch("b.jpg"));
  // The rectangle counter goes from 0 to 1 here, which shows that none of the earlier steps
  // measured. The size 1234 is the override's, although the file holds one byte.
  ASSERT_EQ(body.SetLink(&other, true, true), 0);
  EXPECT_EQ(body.rects, 1);
  EXPECT_EQ(body.GetFileSize(), 1234);
  EXPECT_NE(body.GetTimeStamp(&t)->GetValue(), QonZTime::kInvalid);
  // A null descriptor is a valid argument: it empties the link and returns 0.
  ASSERT_EQ(body.SetLink(nullptr, false, false), 0);
  EXPECT_FALSE(body.GetLink().HasPath());
}

TEST_F(QonFImageBodyLinkTest, UpdateImageInfoWithKnownRectangleAndSizeOpensNoFile) {
  CountingLinkBody body(sec);
  QonFImageLinkDescriptor link = Link(dir + "/a.jpg");
  body.SetLink(&link, false, false);
  QonZRect r;
  // One question for the rectangle fetches the size as well, so each counter goes to 1.
  ASSERT_EQ(body.GetImageRect(&r, false, 0), 0);  // measures once
  EXPECT_EQ(r, QonZRect(0, 0, 20, 10));
  EXPECT_EQ(body.rects, 1);
  EXPECT_EQ(body.sizes, 1);
  // Without force, known values stay as they are: the sum remains 1 + 1 = 2 even after another
  // GetImageRect.
  EXPECT_EQ(body.UpdateImageInfo(false), 0);
  ASSERT_EQ(body.GetImageRect(&r, false, 0), 0);
  EXPECT_EQ(body.rects + body.sizes, 2);
  // With force both values are fetched again, which takes the sum from 2 to 4.
  EXPECT_EQ(body.UpdateImageInfo(true), 0);
  EXPECT_EQ(body.rects + body.sizes, 4);
  // Without file access a failure comes back.
  QonFImageBodyLink plain;
  EXPECT_EQ(plain.UpdateImageInfo(true), static_cast<int16_t>(0xFFFF));
}

TEST_F(QonFImageBodyLinkTest, WriteBackWritesOnlyOverAnExistingImageFile) {
  CountingLinkBody body(sec);
  // The status 1 means that there was nothing to write. The end of the test gets it again for a
  // body that has a picture but is clean.
  EXPECT_EQ(body.WriteBack(), 1);  // nothing attached
  QonZTccb* t = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  std::vector<uint32_t> px(16, 0xFF000000u);
  t->CopyBlocksFrom(QonZRect(0, 0, 4, 4), QonZRect(0, 0, 4, 4), px.data(), 4, 4);
  ASSERT_EQ(body.AttachTccb(t), 0);
  // A changed picture without a link has nowhere to go. The body stays dirty, so the picture is
  // not taken for saved.
  EXPECT_EQ(body.WriteBack(), -31000);
  EXPECT_TRUE(body.IsDirty());

  const std::string txt = Touch("note.txt", "keep me");
  // The ending is in capitals on purpose: an image ending is accepted in either case.
  const std::string jpg = Touch("pic.JPG", "old");
  const std::string qif = Touch("pic.qif", "old");
  // A folder with an image ending. The name alone must not be enough, since the target has to be a
  // file.
  std::filesystem::create_directories(dir + "/folder.jpg");
  // The alias leads to an existing image file and is accepted like the file itself.
  ASSERT_EQ(symlink(jpg.c_str(), (dir + "/alias.jpg").c_str()), 0);
  struct Case {
    std::string path;
    int16_t status;
  };
  const Case cases[] = {
      {txt, QonFImageBodyLink::kRefusedTarget},
      {dir + "/missing.jpg", QonFImageBodyLink::kRefusedTarget},
      {dir + "/folder.jpg", QonFImageBodyLink::kRefusedTarget},
      {dir + "/pic.jpg.lnk", QonFImageBodyLink::kRefusedTarget},
      {jpg, 0},
      {qif, 0},
      {dir + "/alias.jpg", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const QonFImageLinkDescriptor link = Link(c.path);
    // SetLink lets the old picture go; a changed one is attached again.
    body.SetLink(&link, false, false);
    // Proves that the link change dropped the source. Without the new AttachTccb below, WriteBack
    // would answer 1 and never look at the target.
    EXPECT_EQ(body.GetSource(), nullptr);
    ASSERT_EQ(body.AttachTccb(t), 0);
    const int writes = body.writes;
    EXPECT_EQ(body.WriteBack(), c.status);
    // A refused target must not even reach WriteLinkTccb, so the counter moves only with status 0.
    EXPECT_EQ(body.writes, writes + (c.status == 0 ? 1 : 0));
    // Only a successful write cleans the body. After a refusal the picture still counts as
    // unsaved.
    EXPECT_EQ(body.IsDirty(), c.status != 0);
  }
  // Looks at the disk itself: examining the refused target must not have emptied or altered it.
  std::ifstream in(txt);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
  body.SetDirty(false);
  EXPECT_EQ(body.WriteBack(), 1);
  t->DeleteSelf();
}

class QonFImageBodyLinkRecord : public TestTempFolder {};

TEST_F(QonFImageBodyLinkRecord, StoresTheLinkRelativeToTheContainerFolderAndFollowsAMove) {
  const std::string f = dir + "/t/f";
  std::filesystem::create_directories(f + "/img");
  QonFImageBodyLink body;
  QonFImageLinkDescriptor link;
  link.SetPath((f + "/img/a.jpg").c_str(), false);
  body.SetLink(&link, false, false);
  body.SetLinkFlag1(1);
  body.SetLinkFlag2(0);
  // The container's own path decides how the link is stored: seen from the folder of c.qaf, the
  // image is "img/a.jpg".
  ASSERT_EQ(WriteRecord(f + "/c.qaf", [&](QonZFileFormat* s) { return body.WriteTo(s, nullptr, 0, 0, 0, 0, 0); }), 0);
  auto m = ModelRead(f + "/c.qaf", "link");
  EXPECT_EQ(m["version"], "1");
  EXPECT_EQ(m["base_offset"], "36");
  // The descriptor follows the base record: 36 + 52 = 88. The base record has its short form of 52
  // bytes because no time is set.
  EXPECT_EQ(m["descriptor_offset"], "88");
  EXPECT_EQ(m["flag1"], "1");
  EXPECT_EQ(m["flag2"], "0");
  EXPECT_EQ(m["zero"], "true");
  EXPECT_EQ(m["base.time_offset"], "0");
  EXPECT_EQ(m["descriptor.text"], "\"img/a.jpg\"");
  // 126 bytes: head 36, base record 52, fixed part of the descriptor 28, and 10 for the text, one
  // more than its nine characters.
  EXPECT_EQ(m["total"], std::to_string(36 + 52 + 28 + 10));

  // Container and image folder move together. The relative text is resolved against the folder
  // where the container is read, not where it was written.
  std::filesystem::rename(dir + "/t/f", dir + "/t/g");
  QonFImageBodyLink back;
  ASSERT_EQ(ReadRecord(dir + "/t/g/c.qaf", [&](QonZFileFormat* s) { return back.ReadFrom(s, nullptr, 0); }), 0);
  EXPECT_EQ(std::string(back.GetLink().GetPath(0)), dir + "/t/g/img/a.jpg");
  EXPECT_EQ(back.GetLinkFlag1(), 1);
  EXPECT_EQ(back.GetLinkFlag2(), 0);

  // A file that shares only the root with the container stays absolute.
  link.SetPath("/elsewhere/b.jpg", false);
  body.SetLink(&link, false, false);
  ASSERT_EQ(WriteRecord(dir + "/t/g/d.qaf", [&](QonZFileFormat* s) { return body.WriteTo(s, nullptr, 0, 0, 0, 0, 0); }),
            0);
  EXPECT_EQ(ModelRead(dir + "/t/g/d.qaf", "link")["descriptor.text"], "\"/elsewhere/b.jpg\"");
}

TEST_F(QonFImageBodyLinkRecord, ReadsTheModelsRecordAndRefusesOffsetsOutsideIt) {
  const std::string file = dir + "/m.qaf";
  // The values after the path are flag 1, flag 2, file size and time, in the order in which they
  // are checked below.
  ASSERT_TRUE(ModelWrite("write-link " + Quote(file) + " sub/p.jpg -1 1 4096 1700000000"));
  QonFImageBodyLink body;
  ASSERT_EQ(ReadRecord(file, [&](QonZFileFormat* s) { return body.ReadFrom(s, nullptr, 0); }), 0);
  EXPECT_EQ(std::string(body.GetLink().GetPath(0)), dir + "/sub/p.jpg");
  EXPECT_EQ(body.GetLinkFlag1(), -1);
  EXPECT_EQ(body.GetLinkFlag2(), 1);
  EXPECT_EQ(body.GetFileSize(), 4096);
  QonZTime t;
  EXPECT_EQ(body.GetTimeStamp(&t)->GetValue(), 1700000000);

  std::vector<uint8_t> good = ChunkData(file);
  struct Case {
    size_t at;
    uint32_t value;
    int16_t status;
  };
  // Byte 0 holds the version, bytes 4 and 8 the offsets of the inner records. 0xFFFFFFFF would
  // wrap round to a small number if a length were added to it in 32 bits. The last case points
  // inside the data but leaves only 20 bytes, too few for an inner record.
  for (const Case& c : {Case{0, 2, -10708}, Case{4, 0x7FFFFFF0, -10707}, Case{8, 0xFFFFFFFF, -10707},
                        Case{8, static_cast<uint32_t>(good.size() - 20), -10707}}) {
    SCOPED_TRACE(c.at);
    std::vector<uint8_t> bad = good;
    QonZFileFormat::PutUInt32(bad.data() + c.at, c.value);
    WriteRawContainer(file, bad);
    QonFImageBodyLink other;
    EXPECT_EQ(ReadRecord(file, [&](QonZFileFormat* s) { return other.ReadFrom(s, nullptr, 0); }), c.status);
    // A refused read leaves the body as it was constructed: no path, size 0 and first flag -1.
    EXPECT_FALSE(other.GetLink().HasPath());
    EXPECT_EQ(other.GetFileSize(), 0);
    EXPECT_EQ(other.GetLinkFlag1(), -1);
  }
  // 30 bytes are fewer than the 36 of the record's head, so not even the offsets may be relied on.
  WriteRawContainer(file, std::vector<uint8_t>(good.begin(), good.begin() + 30));
  QonFImageBodyLink cut;
  EXPECT_EQ(ReadRecord(file, [&](QonZFileFormat* s) { return cut.ReadFrom(s, nullptr, 0); }), -10707);
}
