// Tests of QonFImageLinkDescriptor: the file in which the data of an image
// body lives, kept in the form that is stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QonBasicLibs/core/tests/TestTempFolder.h"
#include "imaging/elements/QonFImageLinkDescriptor.h"
#include "imaging/elements/tests/ElementsTestSupport.h"

using namespace elementstest;

namespace {

// Turns a null answer into a visible text, because building a std::string from a null pointer is
// undefined. A getter that returns null then fails its comparison with "(null)" in the message
// instead of ending the test run.
std::string S(const char* p) { return p ? p : "(null)"; }

// One row of the path table. base may be null, which S makes printable for the trace. keepFlag is
// what IsKeepAbsolute must answer afterwards and need not equal keep: /z/a.jpg against /x/y/ goes
// in with false and comes out with true.
struct PathCase {
  const char* base;
  const char* path;
  bool keep;
  const char* stored;
  const char* resolved;
  bool keepFlag;
};

}  // namespace

TEST(QonFImageLinkDescriptor, StoresPathsRelativeToTheBaseFolderWhereTheyShareAFolder) {
  // The relative form climbs from the base to the last shared folder and then descends. /m/x/y/
  // and /m/z/a.jpg share /m/, so x and y cost two steps up: ../../z/a.jpg. Folders are compared by
  // whole name, so /a/b/ and /a/bc/ share only /a/. Steps up beyond the root stop there, as
  // ../../../x.jpg from /a/ gives /x.jpg.
  const PathCase cases[] = {
      {"/img/", "/img/sub/a.jpg", false, "sub/a.jpg", "/img/sub/a.jpg", false},
      {"\\img", "\\img\\sub\\a.jpg", false, "sub/a.jpg", "/img/sub/a.jpg", false},
      {"/m/x/y/", "/m/z/a.jpg", false, "../../z/a.jpg", "/m/z/a.jpg", false},
      {"/a/b/", "/a/bc/x.jpg", false, "../bc/x.jpg", "/a/bc/x.jpg", false},
      // Only the root in common: another "drive".
      {"/x/y/", "/z/a.jpg", false, "/z/a.jpg", "/z/a.jpg", true},
      // Names differ by case here: no common folder.
      {"/Img/", "/img/a.jpg", false, "/img/a.jpg", "/img/a.jpg", true},
      {"/img/", "/img/a.jpg", true, "/img/a.jpg", "/img/a.jpg", true},
      {"/img/", "rel/a.jpg", false, "rel/a.jpg", "/img/rel/a.jpg", false},
      {"/a/", "../../../x.jpg", false, "../../../x.jpg", "/x.jpg", false},
      {nullptr, "/img/a.jpg", false, "/img/a.jpg", "/img/a.jpg", false},
      {nullptr, "D:\\img\\a.jpg", false, "D:/img/a.jpg", "D:/img/a.jpg", false},
      // A base folder that is not absolute is dropped.
      {"img/", "sub/a.jpg", false, "sub/a.jpg", "sub/a.jpg", false},
      {"D:\\img\\", "D:\\img\\a.jpg", false, "D:/img/a.jpg", "D:/img/a.jpg", false},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(S(c.base) + " + " + c.path);
    QonFImageLinkDescriptor d;
    // The base goes in before the path, since SetPath works out the stored text against it; with
    // no base the whole path is stored. A null or relative base still returns 0.
    EXPECT_EQ(d.SetBaseFolder(c.base), 0);
    EXPECT_EQ(d.SetPath(c.path, c.keep), 0);
    // Both argument values must give the same text, with forward slashes even where the input had
    // backslashes.
    EXPECT_EQ(S(d.GetStoredPath(0)), c.stored);
    EXPECT_EQ(S(d.GetStoredPath(1)), c.stored);
    EXPECT_EQ(S(d.GetPath(0)), c.resolved);
    EXPECT_EQ(S(d.GetPath(1)), c.resolved);
    EXPECT_EQ(d.IsKeepAbsolute(), c.keepFlag);
  }
}

TEST(QonFImageLinkDescriptor, ARelativeLinkFollowsANewBaseFolderAndAnAbsoluteOneStays) {
  QonFImageLinkDescriptor rel;
  rel.SetBaseFolder("/m/x/y/");
  rel.SetPath("/m/z/a.jpg", false);
  rel.SetBaseFolder("/n/p/q");
  // Changing the base leaves the stored text alone and only changes what it resolves to: two steps
  // up from /n/p/q/ is /n/, and z/a.jpg below it gives /n/z/a.jpg.
  EXPECT_EQ(S(rel.GetStoredPath(0)), "../../z/a.jpg");
  EXPECT_EQ(S(rel.GetPath(0)), "/n/z/a.jpg");
  // The base was set without a closing slash; the descriptor adds it.
  EXPECT_EQ(S(rel.GetBaseFolder(0)), "/n/p/q/");

  QonFImageLinkDescriptor abs;
  abs.SetBaseFolder("/x/y/");
  // Only the root is shared with /x/y/, so the path is stored whole and the later base has no part
  // in resolving it.
  abs.SetPath("/z/a.jpg", false);
  abs.SetBaseFolder("/n/p/");
  EXPECT_EQ(S(abs.GetPath(0)), "/z/a.jpg");

  // Copies resolve the same file; an empty descriptor answers null.
  QonFImageLinkDescriptor copy(rel);
  EXPECT_EQ(S(copy.GetPath(0)), "/n/z/a.jpg");
  EXPECT_TRUE(copy.IsSamePath(rel));
  QonFImageLinkDescriptor empty;
  EXPECT_EQ(empty.GetPath(0), nullptr);
  EXPECT_EQ(empty.GetStoredPath(1), nullptr);
  EXPECT_FALSE(empty.IsSamePath(rel));
  // Two descriptors without a path count as the same path, while one with and one without do not.
  EXPECT_TRUE(empty.IsSamePath(QonFImageLinkDescriptor()));
  EXPECT_FALSE(empty.IsSameDrive(rel));
  // Two rooted paths without a disc name are on the same drive, although they share no folder.
  EXPECT_TRUE(rel.IsSameDrive(abs));
  // A null path clears the link. GetPath then answers null even though a base folder is still set.
  rel.SetPath(nullptr, false);
  EXPECT_EQ(rel.GetPath(0), nullptr);
}

TEST(QonFImageLinkDescriptor, PathsOfAnyLengthResolve) {
  std::string base = "/";
  // Each round adds eight characters, so the base has 1 + 400 * 8 = 3201, far beyond a usual fixed
  // path buffer.
  for (int i = 0; i < 400; ++i) base += "folder" + std::to_string(i % 10) + "/";
  ASSERT_GT(base.size(), 2999u);
  QonFImageLinkDescriptor d;
  d.SetBaseFolder(base.c_str());
  // Cutting eight characters removes the last folder with its slash, which makes the new folder a
  // sibling of the base: one step up in the stored text.
  const std::string sibling = base.substr(0, base.size() - 8) + "other/a.jpg";
  d.SetPath(sibling.c_str(), false);
  EXPECT_EQ(S(d.GetStoredPath(0)), "../other/a.jpg");
  EXPECT_EQ(S(d.GetPath(0)), sibling);
  // Two steps up remove two folders of eight characters, hence the 16 below.
  d.SetPath("../../b.jpg", false);
  EXPECT_EQ(S(d.GetPath(0)), base.substr(0, base.size() - 16) + "b.jpg");
}

TEST(QonFImageLinkDescriptor, DiscPathTests) {
  // Expected answers of the static path tests, which look at the text alone. A disc path needs a
  // known three-letter prefix in either case, twelve digits, a colon and a separator after it:
  // PCD12:/a has too few digits, and PCD123456789012: ends too early. With a backslash after the
  // colon it is still a disc path but not an absolute one.
  struct Case {
    const char* text;
    bool absolute, disc, photo, flashpix, fuji;
  };
  const Case cases[] = {
      {"PCD123456789012:/DCIM/a.jpg", true, true, true, false, false},
      {"PCD123456789012:\\DCIM\\a.jpg", false, true, true, false, false},
      {"pcd123456789012:/a", true, true, true, false, false},
      {"FPX123456789012:/a", true, true, false, true, false},
      {"fcd123456789012:/a", true, true, false, false, true},
      {"PCD12:/a", false, false, false, false, false},
      {"PCD123456789012:", false, false, false, false, false},
      {"XYZ123456789012:/a", false, false, false, false, false},
      {"/a", true, false, false, false, false},
      {"//server/share/a", true, false, false, false, false},
      {"D:/a.jpg", false, false, false, false, false},
      {"", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QonFImageLinkDescriptor::IsAbsolutePath(c.text), c.absolute);
    EXPECT_EQ(QonFImageLinkDescriptor::IsDiscPath(c.text), c.disc);
    EXPECT_EQ(QonFImageLinkDescriptor::IsPhotoCDPath(c.text), c.photo);
    EXPECT_EQ(QonFImageLinkDescriptor::IsFlashPixCDPath(c.text), c.flashpix);
    EXPECT_EQ(QonFImageLinkDescriptor::IsFujiColorCDPath(c.text), c.fuji);
  }
  // The disc name decides the drive and its case does not matter; the file names differ on
  // purpose. A path without a disc name is on another drive, whichever side asks.
  QonFImageLinkDescriptor a, b, c;
  a.SetPath("PCD123456789012:/x.jpg", false);
  b.SetPath("pcd123456789012:/y.jpg", false);
  c.SetPath("/x.jpg", false);
  EXPECT_TRUE(a.IsSameDrive(b));
  EXPECT_FALSE(a.IsSameDrive(c));
  EXPECT_FALSE(c.IsSameDrive(a));
}

class QonFImageLinkDescriptorRecord : public TestTempFolder {};

TEST_F(QonFImageLinkDescriptorRecord, WritesTheStoredBytes) {
  const std::string file = dir + "/d.qaf";
  QonFImageLinkDescriptor empty;
  ASSERT_EQ(WriteRecord(file, [&](QonZFileFormat* f) { return empty.WriteTo(f, nullptr); }), 0);
  // An empty link is the bare 28-byte head: version 1, offset 0, length 0 and sixteen zero bytes.
  // The numbers are little-endian.
  EXPECT_EQ(Hex(ChunkData(file)), "01000000" "00000000" "00000000" + std::string(32, '0'));

  QonFImageLinkDescriptor d;
  d.SetBaseFolder("/t/f/");
  d.SetPath("/t/f/a.jpg", false);
  ASSERT_EQ(WriteRecord(file, [&](QonZFileFormat* f) { return d.WriteTo(f, nullptr); }), 0);
  // The text follows the head, so its offset is 0x1c = 28. The length 6 counts the five characters
  // of a.jpg and the closing zero. The base folder /t/f/ is not in the record.
  EXPECT_EQ(Hex(ChunkData(file)), "01000000" "1c000000" "06000000" + std::string(32, '0') + "612e6a706700");
  auto m = ModelRead(file, "descriptor");
  EXPECT_EQ(m["version"], "1");
  EXPECT_EQ(m["offset"], "28");
  EXPECT_EQ(m["length"], "6");
  EXPECT_EQ(m["text"], "\"a.jpg\"");
  EXPECT_EQ(m["zero"], "true");
  // 28 bytes of head and 6 of text.
  EXPECT_EQ(m["data_size"], "34");
}

TEST_F(QonFImageLinkDescriptorRecord, ReadsRecordsOfTheModelAgainstTheBaseFolderSetBefore) {
  const std::string file = dir + "/m.qaf";
  ASSERT_TRUE(ModelWrite("write-descriptor " + Quote(file) + " ../img/a.jpg"));
  QonFImageLinkDescriptor d;
  // The record carries only the relative text, so the folder must come from the reader: one step
  // up from /t/g/sub/ gives /t/g/, then img/a.jpg.
  d.SetBaseFolder("/t/g/sub/");
  ASSERT_EQ(ReadRecord(file, [&](QonZFileFormat* f) { return d.ReadFrom(f, nullptr); }), 0);
  EXPECT_EQ(S(d.GetPath(0)), "/t/g/img/a.jpg");

  // An empty record reads back as no change.
  ASSERT_TRUE(ModelWrite("write-descriptor " + Quote(file) + " ''"));
  ASSERT_EQ(ReadRecord(file, [&](QonZFileFormat* f) { return d.ReadFrom(f, nullptr); }), 0);
  EXPECT_EQ(S(d.GetPath(0)), "/t/g/img/a.jpg");
}

TEST_F(QonFImageLinkDescriptorRecord, RefusesOtherVersionsAndTextsOutsideTheRecord) {
  const std::string file = dir + "/bad.qaf";
  const std::string zeros(32, '0');
  struct Case {
    std::string hex;
    int16_t status;
  };
  // Full rows hold 28 + 2 = 30 bytes. Offset 28 with length 3 would end at 31, one too far. Offset
  // 0x7fffffff plus length 2 does not fit in a signed 32-bit sum, so the range check must not
  // wrap. Length ffffffff is -1 when read as signed. Zero length is accepted only together with
  // offset zero. The last row has 8 bytes of the head.
  const Case cases[] = {
      {"02000000" "1c000000" "02000000" + zeros + "6100", -10708},
      {"01000000" "1c000000" "03000000" + zeros + "6100", -10707},    // length past the data
      {"01000000" "ffffff7f" "02000000" + zeros + "6100", -10707},    // offset past the data
      {"01000000" "1c000000" "ffffffff" + zeros + "6100", -10707},
      {"01000000" "1c000000" "00000000" + zeros + "6100", -10707},    // no text at an offset
      {"01000000" "1c000000", -10707},                                  // cut head
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    WriteRawContainer(file, FromHex(c.hex));
    QonFImageLinkDescriptor d;
    // A path set beforehand shows that a refused record changes nothing: the old link must survive
    // each error status.
    d.SetPath("/keep.jpg", false);
    EXPECT_EQ(ReadRecord(file, [&](QonZFileFormat* f) { return d.ReadFrom(f, nullptr); }), c.status);
    EXPECT_EQ(S(d.GetPath(0)), "/keep.jpg");
  }
  // A text without its zero within the length is cut at the length.
  WriteRawContainer(file, FromHex("01000000" "1c000000" "02000000" + zeros + "6162"));
  QonFImageLinkDescriptor d;
  ASSERT_EQ(ReadRecord(file, [&](QonZFileFormat* f) { return d.ReadFrom(f, nullptr); }), 0);
  // The text ends with the last byte of the record, so the reader has to close it itself. With no
  // base folder the relative text is returned as it is.
  EXPECT_EQ(S(d.GetPath(0)), "ab");
}
