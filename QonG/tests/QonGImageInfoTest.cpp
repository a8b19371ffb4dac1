// The parameter library's image information: developed JPEG files checked
// with exiftool and a Python walk of the maker note, the Make edits, the
// one-segment limit of a JPEG block, and the attached set shared by clones.
#include "QonG/QonGImageInfo.h"

#include <gtest/gtest.h>

#include <thread>

#include "QonBasicLibs/metadata/QonZTiffExifQON.h"
#include "QonG/QonGMakerNoteParam.h"
#include "QonG/tests/QonGDevelopedOutput.h"
#include "QonG/tests/QonGFrontLibrary.h"
#include "platform/tests/RequiredTool.h"

using outtest::Exec;
using qon_test::Definition;
using qon_test::EditedSet;
using qon_test::FrontLibrary;
using qon_test::PathOf;

namespace {

// Walks APP1 to the Exif IFD's tag 37500 and prints what the note holds:
// its signature, byte-order mark and 0x1234, tag 1's text and whether tag
// 256 is there.
constexpr const char* kMakerNoteWalk = R"(import struct, sys
d = open(sys.argv[1], 'rb').read()
i = 2
while d[i] == 0xFF and d[i + 1] != 0xE1:
    i += 2 + struct.unpack('>H', d[i + 2:i + 4])[0]
t = d[i + 10:]
e = '<' if t[:2] == b'II' else '>'
def entries(off):
    n = struct.unpack(e + 'H', t[off:off + 2])[0]
    return [struct.unpack(e + 'HHII', t[off + 2 + 12 * k:off + 14 + 12 * k]) for k in range(n)]
ifd0 = struct.unpack(e + 'I', t[4:8])[0]
exif = [v for (tag, typ, cnt, v) in entries(ifd0) if tag == 0x8769][0]
note = [(cnt, v) for (tag, typ, cnt, v) in entries(exif) if tag == 37500][0]
m = t[note[1]:note[1] + note[0]]
ne = '<' if m[16:18] == b'II' else '>'
mark = struct.unpack(ne + 'H', m[18:20])[0]
first = struct.unpack(ne + 'I', m[20:24])[0] + 16
n = struct.unpack(ne + 'H', m[first:first + 2])[0]
tags = {}
for k in range(n):
    tag, typ, cnt = struct.unpack(ne + 'HHI', m[first + 2 + 12 * k:first + 10 + 12 * k])
    raw = m[first + 10 + 12 * k:first + 14 + 12 * k]
    tags[tag] = raw if cnt <= 4 else m[16 + struct.unpack(ne + 'I', raw)[0]:][:cnt]
print(m[:16] == b'QONMAKERNOTE000\0', m[16:18] in (b'II', b'MM'), hex(mark), tags[1].decode(), 256 in tags)
)";

// The empty derived class gives these tests a suite name of their own. The plain TESTs below use
// QonGImageInfo, because gtest does not let TEST and TEST_F share a suite.
class QonGImageInfoTest : public qon_test::DevelopedOutputTest {};

}  // namespace

TEST_F(QonGImageInfoTest, DevelopedJpegCarriesItsParametersAndEditedExif) {
  FrontLibrary lib({Definition("", 1)});
  const std::string path = Path("developed.jpg");
  const QonGDevelopParam set = EditedSet();
  ASSERT_EQ(0, WriteJpeg(path, camera_.get(), true, &set));

  std::string out;
  ASSERT_EQ(0, Exec({"exiftool", "-a", "-G1", "-s", path}, &out));
  EXPECT_NE(std::string::npos, out.find("[ExifIFD]       CustomRendered                  : Custom")) << out;
  // The blank at the end of each name makes the match stop at the whole tag name: "Sharpness "
  // would not match a longer name that only begins with it. exiftool pads names to a column, so a
  // blank does follow.
  for (const char* removed : {"WhiteBalance ", "GainControl ", "Contrast ", "Saturation ", "Sharpness "})
    EXPECT_EQ(std::string::npos, out.find(removed)) << removed;
  // exiftool trims trailing blanks when it converts a value; its verbose
  // listing shows the stored text, the camera's own.
  ASSERT_EQ(0, Exec({"exiftool", "-v2", path}, &out));
  EXPECT_NE(std::string::npos, out.find("Make = QonTestCam\n")) << out;
  ASSERT_EQ(0, Exec({"exiftool", "-validate", "-warning", "-a", "-s", "-s", "-s", path}, &out));
  // With three -s options exiftool prints values only, so a file without validation warnings gives
  // the single word OK.
  EXPECT_EQ("OK\n", out);

  const std::string script = Path("walk.py");
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python opens it.
  std::ofstream(script) << kMakerNoteWalk;
  if (!outtest::HaveTool("python3")) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  ASSERT_EQ(0, Exec({QON_TEST_PYTHON, script, path}, &out));
  // The last True says that tag 256 is in the note because a set was passed. The next test writes
  // without a set and gets False there.
  EXPECT_EQ("True True 0x1234 0001 True\n", out);

  QonGDevelopParam back;
  ASSERT_EQ(0, ImportParamFromMakerNote(&back, PathOf(path)));
  // Compare returns difference bits, so 0 means that the whole set came back from the file
  // unchanged.
  EXPECT_EQ(0u, back.Compare(set));
}

TEST_F(QonGImageInfoTest, WithoutASetTheNoteHoldsItsVersionOnly) {
  FrontLibrary lib({Definition("", 1)});
  const std::string path = Path("plain.jpg");
  ASSERT_EQ(0, WriteJpeg(path, camera_.get(), true, nullptr));
  const std::string script = Path("walk.py");
  std::ofstream(script) << kMakerNoteWalk;
  std::string out;
  if (!outtest::HaveTool("python3")) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  ASSERT_EQ(0, Exec({QON_TEST_PYTHON, script, path}, &out));
  EXPECT_EQ("True True 0x1234 0001 False\n", out);

  QonGImageInfo info;
  QonZObjRef holder;
  // 0xFFFF as a signed 16-bit value is -1. No record was given through SetTiffExif, so nothing can
  // be made and the holder stays empty.
  EXPECT_EQ(int16_t(0xFFFF), info.MakeOutputTiffExif(holder));  // no metadata
  EXPECT_EQ(nullptr, holder.object);
}

TEST_F(QonGImageInfoTest, MakeTextByTheStripSetting) {
  struct Case {
    bool strip;
    const char* make;  // null: no Make tag
    const char* expected;
  };
  // Stripping puts a single blank in place of the text and adds that blank even where the record
  // had no Make. Without stripping the tag stays as it was, present or absent.
  const Case cases[] = {{true, "Canon", " "}, {false, "Canon", "Canon"}, {false, nullptr, nullptr},
                        {true, nullptr, " "}};
  FrontLibrary lib({Definition("", 1)});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.strip << " " << (c.make ? c.make : "none"));
    // One library serves all the cases; the flag is changed on its global data before each record
    // is made.
    lib.Global()->environment.StripMakeTag = c.strip;
    // A copy for each case keeps the Make edits out of camera_, so no case starts from the changes
    // of the one before.
    QonZTiffExif meta(*camera_);
    if (c.make)
      meta.SetMake(c.make, 0);
    else
      meta.DeleteIfdTag(0, 271);
    QonGImageInfo info;
    info.SetTiffExif(&meta);
    QonZObjRef holder;
    ASSERT_EQ(0, info.MakeOutputTiffExif(holder));
    auto* out = static_cast<QonZTiffExif*>(holder.object);
    ASSERT_NE(nullptr, out);
    // The maker code is the same in all four cases: replacing or deleting the Make text does not
    // change it.
    EXPECT_EQ(300, out->GetMakerCode());
    QonZStringEx2 make;
    if (c.expected) {
      ASSERT_EQ(0, out->GetMakeText(&make, 0));
      EXPECT_STREQ(c.expected, make.GetString());
    } else {
      // A missing tag is reported by the status, so it can be told from a Make that holds only a
      // blank.
      EXPECT_NE(0, out->GetMakeText(&make, 0));
    }
    QonZStringEx2 model;
    ASSERT_EQ(0, out->GetModelText(&model, 0));
    EXPECT_STREQ("Model T1", model.GetString());
  }
}

// A camera block that leaves no room in one APP1 segment for the parameter
// text: the text is left out and the file is written, where keeping it
// made the encoder refuse the whole file.
TEST_F(QonGImageInfoTest, ParametersThatDoNotFitOneSegmentAreLeftOut) {
  FrontLibrary lib({Definition("", 1)});
  const QonGDevelopParam set = EditedSet();
  QonZBuffer<uint8_t> text;
  // Written to memory only to learn how long the parameter text is, for the size check below.
  ASSERT_EQ(0, set.WriteMemory(&text, true));

  QonZTiffExif big(*camera_);
  QonZTiffExifTag comment;
  // Fills the record up to about 62000 bytes: a block of 2000 would get 60000 bytes of filler. The
  // camera's own block must be smaller than 62000, since the difference is turned into an unsigned
  // size.
  const std::vector<uint8_t> filler(size_t(62000 - camera_->PrepareIFDs()), 'x');
  ASSERT_EQ(0, comment.SetUndefined(0x9286, filler.data(), int32_t(filler.size())));
  ASSERT_EQ(0, big.SetExifTag(comment, 0));
  // Checks the test's own setup: block and text together must come near the limit, or the test
  // would pass without reaching it. A JPEG segment stores its length in 16 bits, so a block cannot
  // grow past that.
  ASSERT_GT(big.PrepareIFDs() + text.GetCount() + 8, QonGImageInfo::kMaxApp1Block - 3000);

  const std::string path = Path("big.jpg");
  ASSERT_EQ(0, WriteJpeg(path, &big, true, &set));
  QonGDevelopParam back = EditedSet();
  // The value 3 is a marker: an import that finds no parameters must return -1 and leave the
  // caller's set as it was.
  back.userOrientation = 3;
  EXPECT_EQ(-1, ImportParamFromMakerNote(&back, PathOf(path)));
  EXPECT_EQ(3, back.userOrientation);
  std::string out;
  ASSERT_EQ(0, Exec({"exiftool", "-s", "-s", "-s", "-CustomRendered", path}, &out));
  // Leaving out the text does not stop the other Exif edits; CustomRendered is still written.
  EXPECT_EQ("Custom\n", out);

  // The same record written to TIFF keeps its parameters.
  QonGImageInfo tiff;
  tiff.SetTiffExif(&big);
  // The output format decides here: the one-segment limit belongs to JPEG, so the same oversized
  // record keeps its text for TIFF.
  tiff.SetOutputFormat(kOutputFormatTiffRgb8);
  ASSERT_EQ(0, tiff.SetDevelopParam(&set));
  QonZObjRef holder;
  ASSERT_EQ(0, tiff.MakeOutputTiffExif(holder));
  // Only the status matters here, so no target is passed; 0 says that the record carries parameter
  // data.
  EXPECT_EQ(0, static_cast<QonZTiffExifQON*>(holder.object)->GetDevelopParamData(nullptr));
}

TEST(QonGImageInfo, ClonesShareTheSetAndAssignTakesTheOthers) {
  QonGImageInfo a, b;
  QonGDevelopParam one = EditedSet(), two = EditedSet();
  two.userOrientation = 8;
  ASSERT_EQ(0, a.SetDevelopParam(&one));
  ASSERT_EQ(0, b.SetDevelopParam(&two));
  EXPECT_EQ(QonGImageInfo::kKind, a.GetKind());

  std::unique_ptr<QonEImageInfo> clone(a.Clone());
  ASSERT_EQ(QonGImageInfo::kKind, clone->GetKind());
  auto* c = static_cast<QonGImageInfo*>(clone.get());
  // Equal pointers show that Clone takes a reference to the set and does not copy it. The count of
  // 2 stands for a and the clone.
  EXPECT_EQ(a.AttachedParam.object, c->AttachedParam.object);
  EXPECT_EQ(2, a.AttachedParam.object->Count());

  c->Assign(b);
  EXPECT_EQ(b.AttachedParam.object, c->AttachedParam.object);
  // Assign let go of the set shared with a, so a is its only holder again.
  EXPECT_EQ(1, a.AttachedParam.object->Count());
  // A plain base object carries no set, so assigning it must clear the one held and not keep the
  // old one.
  c->Assign(QonEImageInfo());
  EXPECT_EQ(nullptr, c->AttachedParam.object);
  ASSERT_EQ(0, a.SetDevelopParam(nullptr));
  EXPECT_EQ(nullptr, a.AttachedParam.object);
}

TEST(QonGImageInfo, StressCloneWhileAnotherThreadAttaches) {
  QonGImageInfo info;
  const QonGDevelopParam set = EditedSet();
  // Odd rounds attach the set and even rounds remove it, while the main thread clones the same
  // object. A clone may rightly hold a set or none, so only its kind is counted.
  std::thread attach([&] {
    for (int i = 0; i < 200; ++i) info.SetDevelopParam(i % 2 ? &set : nullptr);
  });
  int kinds = 0;
  for (int i = 0; i < 200; ++i) {
    std::unique_ptr<QonEImageInfo> clone(info.Clone());
    // Declared after the clone, so this reference is released before the clone is destroyed.
    QonZObjRef held;
    static_cast<QonGImageInfo*>(clone.get())->GetDevelopParam(&held);
    kinds += clone->GetKind() == QonGImageInfo::kKind;
  }
  // The thread uses info and set by reference, so it must end before they go out of scope.
  attach.join();
  EXPECT_EQ(200, kinds);
}
