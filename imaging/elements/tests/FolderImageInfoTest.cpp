// The image manager (search, index, record), the application's element and
// the folder image-information file with its lock, checked against an
// independent python reader (imginfo_model.py), python3's flock, cmp and a
// second process of this program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/tiles/tests/TccbImageFileFixture.h"
#include "imaging/elements/DriveTable.h"
#include "imaging/elements/FolderImageInfo.h"
#include "imaging/elements/QonFImageBodyInline.h"
#include "imaging/elements/QonFImageBodyLink.h"
#include "imaging/elements/QonFImageLinkDescriptor.h"
#include "imaging/elements/QonFImageManager.h"
#include "imaging/elements/QonXImageBodyLink.h"
#include "imaging/elements/QonXImageElement.h"

namespace fs = std::filesystem;

namespace {

const std::string kModel = std::string(QON_IMAGING_SOURCE_DIR) + "/elements/tests/imginfo_model.py";

// An application element with one main link body for the path.
QonXImageElement* LinkElement(const std::string& path, int32_t flag1 = -1) {
  // A flag of -1 means undetermined and is left unset, so such an element is not worth storing
  // when a save keeps worthwhile elements only. The caller owns the result until a list accepts
  // it.
  QonXImageElement* e = CreateImageElementForFile(path.c_str(), nullptr, false);
  if (e && flag1 != -1) e->SetLinkFlag1(flag1);
  return e;
}

// Gives the position of the element whose main link has this path, or -1. The path goes through a
// link descriptor, as the search compares links and not plain strings.
int32_t Find(QonFImageManager& m, const std::string& path) {
  QonFImageLinkDescriptor d;
  d.SetPath(path.c_str(), false);
  return m.FindElementByLink(&d);
}

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool RunTool(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::vector<uint8_t> bytes;
  // The output is handed over even when the tool fails, so that a failed check can print what the
  // tool said.
  const bool ok = RunToolOutput(args, &bytes);
  if (out) out->assign(bytes.begin(), bytes.end());
  return ok;
}

// Writes a manager into a container (first chunk type 12).
void WriteManager(QonFImageManager& m, const std::string& path, bool worthOnly) {
  // The ASSERT macros return from the function they stand in, which is why this helper gives
  // nothing back. A failure ends the helper alone, and the calling test goes on with the file as
  // it was left.
  QonZFileFormat f;
  ASSERT_EQ(f.CreateFile(path.c_str()), 0);
  ASSERT_EQ(f.BeginChunk(12, 0), 0);
  ASSERT_EQ(m.WriteTo(&f, nullptr, worthOnly), 0);
  ASSERT_EQ(f.EndChunk(), 0);
  ASSERT_EQ(f.Close(), 0);
}

// The codes -1 and -2 tell a container that does not open from one without a chunk; other values
// come from the manager's own read. The first chunk is taken whatever its type.
int16_t ReadManager(QonFImageManager& m, const std::string& path) {
  QonZFileFormat f;
  if (f.OpenRead(path.c_str()) != 0) return -1;
  int32_t type = 0, sub = 0;
  int64_t len = 0;
  if (f.ReadNextChunk(&type, &sub, &len) != 0) return -2;
  const int16_t st = m.ReadFrom(&f, nullptr);
  f.Close();
  return st;
}

// Gives each test a new folder, together with the paths that its information file and lock file
// will have. The aliases below let the tests of three subjects share it under their own names.
class TempFolder : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
    // array.
    char tmpl[] = "/tmp/qon-imginfo-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    info = dir + "/$ImgInfo.qaf";
    lock = dir + "/$ImgInfo.lck";
  }
  void TearDown() override {
    // The save hook is global, so it is taken out here lest it run in the saves of a later test.
    SetFolderImageInfoSaveHook(nullptr);
    std::error_code ec;
    // The form with an error code does not throw when a file cannot be removed.
    fs::remove_all(dir, ec);
  }
  std::string File(const char* name) const { return dir + "/" + name; }
  bool Exists(const std::string& p) const {
    struct stat st;
    // lstat looks at the name itself, so a symbolic link counts as existing even when its target
    // does not.
    return lstat(p.c_str(), &st) == 0;
  }
  std::string ModelRead(const std::string& path) {
    std::string out;
    EXPECT_TRUE(RunTool({QON_TEST_PYTHON, kModel, "read", path}, &out)) << out;
    return out;
  }
  // The model's walk of every element record: one line per element.
  std::string ModelElements(const std::string& path) {
    std::string out;
    EXPECT_TRUE(RunTool({QON_TEST_PYTHON, kModel, "elements", path}, &out)) << out;
    return out;
  }
  // A saved information file holding elements for the names.
  void MakeInfo(const std::vector<std::string>& names) {
    // Opening for writing loads what the file already holds, so repeated calls add up: after calls
    // with b.jpg, c.jpg and d.jpg the file has three elements. The link flag 1 makes each one
    // worth keeping in the save.
    QonXImageManagerIO* h = OpenFolderImageInfoForWrite(dir.c_str());
    ASSERT_NE(h, nullptr);
    // A successful insert hands the element to the list behind the handle, so nothing is deleted
    // here.
    for (const std::string& n : names) ASSERT_EQ(h->InsertElement(LinkElement(File(n.c_str()), 1), -1), 0);
    ASSERT_EQ(CloseFolderImageInfo(h, true, false), 0);
  }
  std::string dir, info, lock;
};

using QonFImageManagerTest = TempFolder;
using QonXImageElementTest = TempFolder;
using FolderImageInfoTest = TempFolder;

}  // namespace

// Stored form, read by the python model.
TEST_F(QonFImageManagerTest, RecordsReadByAnIndependentReader) {
  // The count and offset texts are searched for in the model's printed output, so they have to
  // match its spelling and spacing exactly.
  struct Case {
    const char* name;
    std::vector<int32_t> flags;  // one element per entry, its first link flag
    bool worthOnly;
    const char* count;
    const char* offset;
  } cases[] = {
      {"empty", {}, false, "\"count\": 0", "\"offset\": 0"},
      {"none-worth", {-1, -1, -1}, true, "\"count\": 3", "\"offset\": 0"},
      {"two-written", {-1, 5, 7}, true, "\"count\": 2", "\"offset\": 268"},
  };
  // In "none-worth" the stored count is 3 although no element is written, and the offset of 0 is
  // what tells a reader so. In "two-written" the flags -1, 5 and 7 leave two elements, which start
  // at offset 268.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QonFImageManager m;
    for (size_t i = 0; i < c.flags.size(); ++i)
      ASSERT_EQ(m.InsertElement(LinkElement(File(("IMG_" + std::to_string(i) + ".JPG").c_str()), c.flags[i]), -1), 0);
    const std::string path = File(c.name);
    WriteManager(m, path, c.worthOnly);
    const std::string out = ModelRead(path);
    EXPECT_NE(out.find(c.count), std::string::npos) << out;
    EXPECT_NE(out.find(c.offset), std::string::npos) << out;
    EXPECT_NE(out.find("\"version\": 1"), std::string::npos) << out;
    EXPECT_NE(out.find("\"reserved_zero\": true"), std::string::npos) << out;
    // Every element record walked, in order, ending at the chunk's end.
    std::string lines;
    // The names keep their place in the full list, so for the flags -1, 5 and 7 the expected lines
    // are those of IMG_1 and IMG_2, with IMG_0 left out.
    for (size_t i = 0; i < c.flags.size(); ++i)
      if (!c.worthOnly || c.flags[i] != -1)
        lines += "None|0|00|1:1:" + std::to_string(c.flags[i]) + ",-1:IMG_" + std::to_string(i) + ".JPG\n";
    EXPECT_EQ(ModelElements(path), lines + "walk ok\n");
    if (c.flags.empty()) {
      // With no elements the file is 76 + 20 + 268 = 364 bytes long.
      EXPECT_EQ(fs::file_size(path), 76u + 20u + 268u);  // container, chunk and the bare record
    }
    // Reading back appends exactly what was written.
    QonXImageManager back;
    ASSERT_EQ(back.InsertElement(LinkElement(File("present.JPG")), -1), 0);
    ASSERT_EQ(ReadManager(back, path), 0);
    // The number of elements to expect comes from the offset and not from the count, because the
    // count also covers elements that were not written.
    const int32_t stored = std::string(c.offset).find("268") != std::string::npos ? 2 : 0;
    EXPECT_EQ(back.GetCount(), 1 + stored);
    EXPECT_EQ(Find(back, File("present.JPG")), 0);  // kept in front
    if (stored) {
      // The element already present holds position 0, IMG_1 follows at 1 and IMG_2 at 2.
      EXPECT_EQ(Find(back, File("IMG_2.JPG")), 2);
    }
  }
}

// Elements of every stored shape, walked record by record by the model.
TEST_F(QonFImageManagerTest, EveryElementRecordIsWalkedByTheReader) {
  QonFImageManager m;
  QonXImageElement* first = LinkElement(File("a.jpg"), 1);
  first->SetLinkFlag2(2);
  first->SetName("first");
  first->SetAngle(90);
  first->SetMirrorHorizontal(true);
  auto* extra = dynamic_cast<QonFImageBodyLink*>(first->CreateBody(QonFImageTypes::kBodyLink));
  ASSERT_NE(extra, nullptr);
  QonFImageLinkDescriptor d;
  d.SetPath(File("a-alt.jpg").c_str(), false);
  // This second link body is not the main one, so the model prints it with a main mark of 0 and
  // with both link flags at -1.
  extra->SetLink(&d, true, true);
  ASSERT_EQ(first->InsertBody(extra, -1), 0);
  ASSERT_EQ(m.InsertElement(first, -1), 0);
  auto* bare = new QonXImageElement();
  bare->SetName("name only");
  ASSERT_EQ(m.InsertElement(bare, -1), 0);
  fs::create_directory(File("sub"));
  ASSERT_EQ(m.InsertElement(LinkElement(File("sub/c.jpg"), 3), -1), 0);
  ASSERT_EQ(m.InsertElement(LinkElement("/elsewhere/d.jpg", 4), -1), 0);
  const std::string path = File("shapes");
  WriteManager(m, path, false);
  // A line reads name, angle, the two mirror marks, and then the bodies with their flags and path.
  // Paths below the container's folder are stored relative to it, as in "sub/c.jpg", while a path
  // elsewhere stays absolute.
  EXPECT_EQ(ModelElements(path),
            "first|90|10|1:1:1,2:a.jpg 1:0:-1,-1:a-alt.jpg\n"
            "name only|0|00|\n"
            "None|0|00|1:1:3,-1:sub/c.jpg\n"
            "None|0|00|1:1:4,-1:/elsewhere/d.jpg\n"
            "walk ok\n");
  // A record cut short or lengthened is noticed by the walk.
  const std::string bytes = Slurp(path);
  // One byte less and four zero bytes more stand for the two ways in which the records can fail to
  // end where the chunk ends.
  for (const int delta : {-1, +4}) {
    SCOPED_TRACE(delta);
    std::string changed = bytes;
    if (delta < 0) {
      changed.erase(changed.size() - 1);
    } else {
      changed.append(static_cast<size_t>(delta), '\0');
    }
    // The chunk's size field follows the change, so only the walk can tell.
    const uint32_t size = static_cast<uint32_t>(changed.size() - 76);
    // The chunk starts at byte 76 and its size field comes first. The size covers everything from
    // there to the end of the file, the chunk's own header included.
    std::memcpy(&changed[76], &size, 4);
    { std::ofstream(File("changed"), std::ios::binary) << changed; }
    // The stream above lives in a block of its own, so the file is written out and closed before
    // the model opens it.
    EXPECT_NE(ModelElements(File("changed")).find("walk failed"), std::string::npos);
  }
}

TEST_F(QonFImageManagerTest, SearchFindsOtherCaseAndKeepsTheIndexInStep) {
  QonFImageManager m;
  // Sixty-five elements are enough for a search to build the index; the one-element list at the
  // end of this test is searched without one.
  for (int i = 0; i < 65; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.CR2", i + 1);
    ASSERT_EQ(m.InsertElement(LinkElement(File(name)), -1), 0);
  }
  EXPECT_FALSE(m.HasLinkIndex());
  // The names count from 1 and the positions from 0, so number 10 stands at 9. The lower-case
  // spelling has to find the upper-case name.
  EXPECT_EQ(Find(m, File("img_0010.cr2")), 9);
  EXPECT_TRUE(m.HasLinkIndex());
  EXPECT_EQ(Find(m, File("nothing.cr2")), -1);
  EXPECT_EQ(m.FindElementByLink(nullptr), -1);
  // An insert in front drops the index; the next search has new positions.
  ASSERT_EQ(m.InsertElement(LinkElement(File("front.jpg")), 0), 0);
  EXPECT_FALSE(m.HasLinkIndex());
  // The element put in front moved all the others up by one, so number 10 is now at 10. An index
  // kept from before would still say 9.
  EXPECT_EQ(Find(m, File("IMG_0010.CR2")), 10);
  EXPECT_EQ(Find(m, File("FRONT.JPG")), 0);
  // Appends and removals at the end keep it.
  ASSERT_EQ(m.InsertElement(LinkElement(File("tail.jpg")), -1), 0);
  EXPECT_TRUE(m.HasLinkIndex());
  // One element in front and 65 numbered ones fill the positions 0 to 65, so the appended one is
  // at 66.
  EXPECT_EQ(Find(m, File("tail.jpg")), 66);
  // Position -1 means the last element here, just as it means the end for an insert.
  ASSERT_EQ(m.RemoveElement(-1), 0);
  EXPECT_TRUE(m.HasLinkIndex());
  EXPECT_EQ(Find(m, File("tail.jpg")), -1);
  // An inline main body has no key: refused while the index exists.
  auto* in = new QonXImageElement();
  QonFImageBody* body = in->CreateBody(QonFImageTypes::kBodyInline);
  ASSERT_NE(body, nullptr);
  // The mark makes this the main body. An element is found by the link of its main body, and an
  // inline body has none.
  body->m_MainFlag = 1;
  ASSERT_EQ(in->InsertBody(body, -1), 0);
  EXPECT_EQ(m.InsertElement(in, -1), QonFImageTypes::kFailure);
  delete in;
  // A refused element stays the caller's.
  QonXImageElement* beyond = LinkElement(File("x.jpg"));
  // The list has 66 elements again, so 70 lies past its end and gets a status of its own, distinct
  // from the general failure.
  EXPECT_EQ(m.InsertElement(beyond, 70), QonFImageManager::kBeyondList);
  delete beyond;
  // The mixed hash spreads one camera's numbered names. (A fixed folder: the
  // temporary folder's random name would move the names between buckets.)
  QonFImageManager camera;
  for (int i = 0; i < 200; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/pictures/DCIM/100CANON/IMG_%04d.CR2", i + 1);
    ASSERT_EQ(camera.InsertElement(LinkElement(name), -1), 0);
  }
  // Built by a direct call, as no search has been made on this list that would build it.
  camera.BuildLinkIndex();
  // Two hundred names that differ only in their number may put at most three into one bucket. A
  // hash that hardly mixes the digits would pile them up and turn a lookup into a walk.
  EXPECT_LE(camera.GetLargestBucket(), 3);
  // Short lists walk and drop the index.
  QonFImageManager small;
  ASSERT_EQ(small.InsertElement(LinkElement(File("a.jpg")), -1), 0);
  EXPECT_EQ(Find(small, File("A.JPG")), 0);
  EXPECT_FALSE(small.HasLinkIndex());
}

TEST_F(QonFImageManagerTest, ReplaceKeepsTheListWholeWhenTheOldKeyIsMissing) {
  QonFImageManager m;
  for (int i = 0; i < 66; ++i)
    ASSERT_EQ(m.InsertElement(LinkElement(File(("n" + std::to_string(i)).c_str())), -1), 0);
  // This search is made for its side effect: it builds the index that the rest of the test needs.
  ASSERT_EQ(Find(m, File("n3")), 3);
  ASSERT_TRUE(m.HasLinkIndex());
  // The old element's key leaves the index unseen: its link is reset.
  QonFImageLinkDescriptor other;
  other.SetPath(File("changed").c_str(), false);
  auto* link = dynamic_cast<QonFImageBodyLink*>(m.GetElementAt(5)->GetMainBody());
  ASSERT_NE(link, nullptr);
  // The link is changed behind the manager's back. The index still lists the element under n5,
  // while the element now answers to "changed", so its key can no longer be found there.
  link->SetLink(&other, false, false);
  // The swap has to succeed all the same: the count stays at 66, the new element is found at 5,
  // and its neighbour n6 is still at 6.
  EXPECT_EQ(m.ReplaceElement(LinkElement(File("new5")), 5), 0);
  EXPECT_EQ(m.GetCount(), 66);
  EXPECT_EQ(Find(m, File("new5")), 5);
  EXPECT_EQ(Find(m, File("n6")), 6);
  // With 66 elements the last position is 65, so replacing or removing at 66 fails.
  EXPECT_EQ(m.ReplaceElement(LinkElement(File("x")), 66), QonFImageTypes::kFailure);
  EXPECT_EQ(m.RemoveElement(66), QonFImageTypes::kFailure);
}

TEST_F(QonXImageElementTest, BodiesByKindCacheNamesAndSwitchedOffLookups) {
  QonXImageElement e;
  struct Kind {
    int32_t kind;
    int32_t type;  // -1: null
  } kinds[] = {{5, -1}, {-1, -1}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  // Kinds 0 to 4 each give a body that reports the same number as its type, while 5 and -1 give
  // null. Deleting null does nothing, so each case can share the same lines.
  for (const Kind& k : kinds) {
    QonFImageBody* b = e.CreateBody(k.kind);
    EXPECT_EQ(b ? b->GetBodyType() : -1, k.type) << k.kind;
    delete b;
  }
  struct Name {
    const char* path;
    int32_t w, h, quality, kind;
  } names[] = {
      {"/c/ABCDEFGHI201_640x480.qif", 640, 480, 0x80, 0x40},
      {"/c/ABCDEFGHIA01_640x480.qif", 640, 480, 0x10, 0x40},
      {"/c/ABCDEFGHI2", -1, -1, 0x80, 0x10},
      {"/c/ABCDEFGHI201", -1, -1, 0x80, 0x40},
      {"/c/ABCDEFGHI202_6x", -1, -1, 0x80, 0x80},
      {"/c/short", -1, -1, 0x10, 0x10},
  };
  // In "ABCDEFGHI201_640x480" the 2 after nine letters gives quality 0x80, the 01 gives kind 0x40,
  // and the size follows the underscore. A letter in the digit's place or a missing number falls
  // back to 0x10, and an incomplete size such as "6x" gives -1 for both sides.
  for (const Name& n : names) {
    // Starting from 0 shows that -1 is really written when there is no size, and not just left
    // over.
    int32_t w = 0, h = 0;
    ParseCacheImageSize(n.path, &w, &h);
    EXPECT_EQ(w, n.w) << n.path;
    EXPECT_EQ(h, n.h) << n.path;
    EXPECT_EQ(QonXImageElement::MapCode(ParseCacheQualityDigit(n.path)), n.quality) << n.path;
    EXPECT_EQ(QonXImageElement::MapCode(ParseCacheKindNumber(n.path)), n.kind) << n.path;
  }
  QonXImageElement* le = LinkElement(File("pic.jpg"));
  // The list starts with one record, so finding it empty afterwards shows that a failed search
  // clears it.
  std::vector<CacheImageRecord> records(1);
  // Reset first, so that the 2 checked below can only come from this search.
  g_ImageCacheFolder.m_LastStatus = 0;
  EXPECT_EQ(le->SearchCache(le->GetMainBody(), &records), QonFImageTypes::kFailure);
  EXPECT_EQ(g_ImageCacheFolder.m_LastStatus, 2);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(le->SearchCache(nullptr, &records), QonFImageTypes::kFailure);
  std::string thumb;
  // The null quality pointer is part of the check: a caller may leave it out.
  EXPECT_EQ(le->SearchThumbnail(File("pic.jpg").c_str(), &thumb, nullptr), QonFImageTypes::kFailure);
  QonFImageElement* clone = le->Clone();
  EXPECT_NE(dynamic_cast<QonXImageElement*>(clone), nullptr);
  delete clone;
  delete le;
  QonXImageManager m;
  QonFImageElement* made = m.CreateElement();
  EXPECT_NE(dynamic_cast<QonXImageElement*>(made), nullptr);
  delete made;
}

TEST_F(FolderImageInfoTest, OpenWithoutFileCloseWithoutSaveAndSavedContainer) {
  // A read open needs an existing file, and when it fails it takes its lock file away again. The
  // write open that follows needs none and starts with an empty list.
  EXPECT_EQ(OpenFolderImageInfoForRead(dir.c_str()), nullptr);
  EXPECT_FALSE(Exists(lock));
  QonXImageManagerIO* h = OpenFolderImageInfoForWrite(dir.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetCount(), 0);
  EXPECT_TRUE(Exists(lock));
  // Saving an empty list still writes a whole container with its chunk of type 12, so from now on
  // the folder has an information file.
  ASSERT_EQ(CloseFolderImageInfo(h, true, true), 0);
  EXPECT_FALSE(Exists(lock));
  std::string out = ModelRead(info);
  EXPECT_NE(out.find("\"magic\": \"QON \""), std::string::npos) << out;
  EXPECT_NE(out.find("\"type\": 12, \"subtype\": 0"), std::string::npos) << out;
  EXPECT_NE(out.find("\"count\": 0"), std::string::npos) << out;

  MakeInfo({"IMG_0001.JPG", "IMG_0002.JPG"});
  out = ModelRead(info);
  EXPECT_NE(out.find("\"count\": 2, \"offset\": 268"), std::string::npos) << out;
  EXPECT_EQ(ModelElements(info), "None|0|00|1:1:1,-1:IMG_0001.JPG\nNone|0|00|1:1:1,-1:IMG_0002.JPG\nwalk ok\n");
  EXPECT_NE(out.find("IMG_0002.JPG"), std::string::npos) << out;
  EXPECT_FALSE(Exists(info + ".tmp"));
  // A write handle changed but closed without saving leaves the file alone.
  const std::string copy = File("copy");
  fs::copy_file(info, copy);
  // The trailing slash must lead to the same file; the count of 2 shows that the saved elements
  // were found through it.
  h = OpenFolderImageInfoForWrite((dir + "/").c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetCount(), 2);
  ASSERT_EQ(h->RemoveElement(0), 0);
  EXPECT_EQ(CloseFolderImageInfo(h, false, true), 0);
  EXPECT_TRUE(RunTool({"cmp", info, copy}));
  EXPECT_FALSE(Exists(lock));
  // A read handle never writes.
  h = OpenFolderImageInfoForRead(dir.c_str());
  ASSERT_NE(h, nullptr);
  // The list behind a read handle can be changed in memory. The close is then asked to save, and
  // the comparison shows that the request is ignored.
  h->RemoveElement(0);
  EXPECT_EQ(CloseFolderImageInfo(h, true, true), 0);
  EXPECT_TRUE(RunTool({"cmp", info, copy}));
  // Closing a null handle is a success, so callers can close whatever an open gave them without
  // testing it.
  EXPECT_EQ(CloseFolderImageInfo(nullptr, true, true), 0);
}

TEST_F(FolderImageInfoTest, UnreadableFileIsNeverSavedOver) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not a container", std::string("garbage that is no container at all, long enough to be read") +
                              std::string(100, 'x')},
      {"no chunk 12", ""},
  };
  {
    // A container with only a chunk of another type.
    QonZFileFormat f;
    ASSERT_EQ(f.CreateFile(File("other").c_str()), 0);
    ASSERT_EQ(f.BeginChunk(3, 0), 0);
    ASSERT_EQ(f.WriteData("abcd", 4), 0);
    ASSERT_EQ(f.EndChunk(), 0);
    ASSERT_EQ(f.Close(), 0);
    // The bytes are read after Close, when the container is complete. It is a valid one, so this
    // case fails for want of a type 12 chunk and not because it cannot be opened.
    cases[1].bytes = Slurp(File("other"));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(info, std::ios::binary) << c.bytes; }
    // A write open has to fail here instead of starting with an empty list, since saving that list
    // would replace content nobody could read.
    EXPECT_EQ(OpenFolderImageInfoForWrite(dir.c_str()), nullptr);
    EXPECT_EQ(OpenFolderImageInfoForRead(dir.c_str()), nullptr);
    std::unique_ptr<QonXImageElement> e(LinkElement(File("a.jpg"), 1));
    // The per-file calls open the folder themselves and must pass this failure on, leaving both
    // the bytes and the absence of a lock file as they were.
    EXPECT_EQ(StoreFileInFolderImageInfo(File("a.jpg").c_str(), e.get(), nullptr), QonFImageTypes::kFailure);
    EXPECT_EQ(RemoveFileFromFolderImageInfo(File("a.jpg").c_str(), nullptr), QonFImageTypes::kFailure);
    EXPECT_EQ(Slurp(info), c.bytes);
    EXPECT_FALSE(Exists(lock));
  }
}

// A second process of this program holds a handle while QON_IMGINFO_HOLD
// names the folder ("r" or "w" in QON_IMGINFO_MODE), until its standard
// input closes.
TEST(FolderImageInfoHelper, HoldHandle) {
  // In a normal run the variable is not set and the test skips itself; otherwise it would wait for
  // input that never ends.
  const char* folder = std::getenv("QON_IMGINFO_HOLD");
  if (!folder) GTEST_SKIP() << "runs as the second process of the locking test only";
  const bool write = std::getenv("QON_IMGINFO_MODE") && std::getenv("QON_IMGINFO_MODE")[0] == 'w';
  QonXImageManagerIO* h = OpenFolderImageInfo(folder, write);
  std::printf("%s\n", h ? "held" : "refused");
  // Standard output is a pipe here and so is buffered in blocks. Without the flush the parent
  // would wait for a line that is still in this process.
  std::fflush(stdout);
  char c;
  // The read returns 0 once the parent closes its end of the pipe, and that is the signal to let
  // go of the handle.
  while (read(0, &c, 1) > 0) {
  }
  // After a refusal the handle is null, which the close accepts.
  CloseFolderImageInfo(h, false, false);
}

namespace {

// A process that holds the folder's lock until Stop.
class Holder {
public:
  // Starts a program with one pipe to its input and one from its output. The program tells through
  // its output when it has the lock, and keeps it for as long as its input stays open.
  explicit Holder(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // Were the child to keep the writing end of its own input, it would never see that input
      // end, and Stop would wait for ever.
      close(in[1]);
      close(out[0]);
      // putenv keeps the pointer and makes no copy, so the strings have to stay alive until exec
      // has taken them over; the caller's vector sees to that.
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      // Reached only when exec fails. _exit ends the child at once, so that it does not go on
      // running the parent's tests, and Line then gives an empty string.
      _exit(127);
    }
    close(in[0]);
    // The parent gives up its copy of the writing end, so that reading ends when the child does.
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
  }
  // The first line the child prints.
  // The first line the child prints that is "held" or "refused".
  std::string Line() {
    // A child that is this test program prints lines of the test framework first, and they are
    // skipped here. A blank line still counts as something read; only the end of the output, with
    // no character at all, gives the empty string.
    for (;;) {
      std::string s;
      char c;
      bool any = false;
      while (read(fromChild_, &c, 1) == 1) {
        any = true;
        if (c == '\n') break;
        s += c;
      }
      if (s == "held" || s == "refused" || !any) return s;
    }
  }
  // The input is closed before the wait, because the child runs until its input ends. The fields
  // go back to -1, so the destructor can call this again after an explicit Stop without harm.
  void Stop() {
    if (toChild_ >= 0) close(toChild_);
    toChild_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
    if (fromChild_ >= 0) close(fromChild_);
    fromChild_ = -1;
  }
  void Kill() {
    // The signal goes out before the input is closed, so the child has no chance to close its
    // handle and remove the lock file.
    if (pid_ > 0) kill(pid_, SIGKILL);
    Stop();
  }
  ~Holder() { Stop(); }

private:
  pid_t pid_ = -1;
  int toChild_ = -1, fromChild_ = -1;
};

// On Linux this link names the running program, so the child is the same build wherever the tests
// were started.
std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

}  // namespace

TEST_F(FolderImageInfoTest, ReadersShareWritersExcludeInAndAcrossProcesses) {
  MakeInfo({"a.jpg"});
  const std::string a = File("a.jpg");
  std::unique_ptr<QonXImageElement> e(LinkElement(a, 3));
  // Inside one process.
  QonXImageManagerIO* r1 = OpenFolderImageInfoForRead(dir.c_str());
  QonXImageManagerIO* r2 = OpenFolderImageInfoForRead(dir.c_str());
  ASSERT_NE(r1, nullptr);
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(OpenFolderImageInfoForWrite(dir.c_str()), nullptr);
  // Storing and removing need a writer's lock, so an open reader in the same process is enough to
  // refuse them.
  EXPECT_EQ(StoreFileInFolderImageInfo(a.c_str(), e.get(), nullptr), QonFImageTypes::kFailure);
  EXPECT_EQ(RemoveFileFromFolderImageInfo(a.c_str(), nullptr), QonFImageTypes::kFailure);
  CloseFolderImageInfo(r1, true, true);
  EXPECT_TRUE(Exists(lock));  // r2 still holds it
  EXPECT_EQ(OpenFolderImageInfoForWrite(dir.c_str()), nullptr);
  CloseFolderImageInfo(r2, true, true);
  EXPECT_FALSE(Exists(lock));
  QonXImageManagerIO* w = OpenFolderImageInfoForWrite(dir.c_str());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(OpenFolderImageInfoForRead(dir.c_str()), nullptr);
  EXPECT_EQ(LoadFileFromFolderImageInfo(a.c_str(), nullptr), nullptr);
  // While the folder is locked the count is -1, which keeps a refusal apart from a folder with 0
  // linked files.
  EXPECT_EQ(CountLinkedFilesInFolderImageInfo(a.c_str(), nullptr), -1);
  CloseFolderImageInfo(w, false, false);

  // python3 holding flock on the lock file.
  const std::string py =
      "import fcntl,os,sys\n"
      "fd=os.open(sys.argv[1],os.O_RDWR|os.O_CREAT,0o600)\n"
      "fcntl.flock(fd,fcntl.LOCK_SH if sys.argv[2]=='r' else fcntl.LOCK_EX)\n"
      "print('held',flush=True)\nsys.stdin.read()\n";
  for (const char* mode : {"r", "w"}) {
    SCOPED_TRACE(mode);
    // The script takes a plain flock on the same lock file, shared for "r" and exclusive for "w".
    // It shows that the handles respect a lock from a program that knows nothing of this code.
    Holder p({QON_TEST_PYTHON, "-c", py, lock, mode});
    ASSERT_EQ(p.Line(), "held");
    EXPECT_EQ(OpenFolderImageInfoForWrite(dir.c_str()), nullptr);
    QonXImageManagerIO* r = OpenFolderImageInfoForRead(dir.c_str());
    // A reader gets in beside the shared lock but not beside the exclusive one; a writer was
    // refused beside both.
    EXPECT_EQ(r != nullptr, mode[0] == 'r');
    CloseFolderImageInfo(r, false, false);
    EXPECT_TRUE(Exists(lock));  // the other holder keeps it
    p.Stop();
  }
  // A second process of this program with a handle.
  for (const char* mode : {"r", "w"}) {
    SCOPED_TRACE(mode);
    // The filter makes the child run the helper test alone, and the environment tells it which
    // folder to hold and how.
    Holder p({SelfPath(), "--gtest_filter=FolderImageInfoHelper.HoldHandle"},
             {"QON_IMGINFO_HOLD=" + dir, std::string("QON_IMGINFO_MODE=") + mode});
    ASSERT_EQ(p.Line(), "held");
    EXPECT_EQ(OpenFolderImageInfoForWrite(dir.c_str()), nullptr);
    EXPECT_EQ(StoreFileInFolderImageInfo(a.c_str(), e.get(), nullptr), QonFImageTypes::kFailure);
    // Loading takes a reader's lock for itself, so it works beside a reader in the other process
    // and gives null beside a writer.
    std::unique_ptr<QonXImageElement> got(LoadFileFromFolderImageInfo(a.c_str(), nullptr));
    EXPECT_EQ(got != nullptr, mode[0] == 'r');
    p.Stop();
    // Stop waits for the child to exit, so its close has already run when this looks for the file.
    EXPECT_FALSE(Exists(lock));  // the last handle removed it
  }
  // And the other way round: while we write, the second process is refused.
  w = OpenFolderImageInfoForWrite(dir.c_str());
  ASSERT_NE(w, nullptr);
  {
    Holder p({SelfPath(), "--gtest_filter=FolderImageInfoHelper.HoldHandle"},
             {"QON_IMGINFO_HOLD=" + dir, "QON_IMGINFO_MODE=r"});
    // The inner block ends the child before the writer is closed, so the refusal can only come
    // from the writer of this process.
    EXPECT_EQ(p.Line(), "refused");
  }
  CloseFolderImageInfo(w, false, false);
  // A killed holder leaves its lock file behind, which blocks nothing.
  {
    Holder p({SelfPath(), "--gtest_filter=FolderImageInfoHelper.HoldHandle"},
             {"QON_IMGINFO_HOLD=" + dir, "QON_IMGINFO_MODE=w"});
    ASSERT_EQ(p.Line(), "held");
    p.Kill();
  }
  EXPECT_TRUE(Exists(lock));
  // The system drops a flock when the process holding it dies. What is left is a file with no lock
  // on it, so the open succeeds, and its close removes the file.
  w = OpenFolderImageInfoForWrite(dir.c_str());
  EXPECT_NE(w, nullptr);
  CloseFolderImageInfo(w, false, false);
  EXPECT_FALSE(Exists(lock));
}

TEST_F(FolderImageInfoTest, LinkedLockFileIsRefusedAndLeftAlone) {
  const std::string victim = File("victim");
  { std::ofstream(victim) << "precious"; }
  // The lock file's name is a link to a file that matters. Both opens have to refuse it and
  // neither may write to the target.
  ASSERT_EQ(symlink(victim.c_str(), lock.c_str()), 0);
  EXPECT_EQ(OpenFolderImageInfoForWrite(dir.c_str()), nullptr);
  EXPECT_EQ(OpenFolderImageInfoForRead(dir.c_str()), nullptr);
  EXPECT_EQ(Slurp(victim), "precious");
  // A dangling link creates nothing at its target either.
  ASSERT_EQ(unlink(lock.c_str()), 0);
  ASSERT_EQ(symlink(File("made").c_str(), lock.c_str()), 0);
  EXPECT_EQ(OpenFolderImageInfoForWrite(dir.c_str()), nullptr);
  EXPECT_FALSE(Exists(File("made")));
  // An existing lock file is not truncated.
  ASSERT_EQ(unlink(lock.c_str()), 0);
  { std::ofstream(lock) << "x"; }
  QonXImageManagerIO* h = OpenFolderImageInfoForRead(dir.c_str());
  EXPECT_EQ(h, nullptr);  // no information file
  EXPECT_FALSE(Exists(lock));  // released by the last holder
}

// What stands at "$ImgInfo.qaf" instead of a file: opens never wait on it
// (each runs in a child that an alarm would kill), never read through a link
// another user planted, and leave it as it was unless a save replaces it.
TEST_F(FolderImageInfoTest, NoFileStandInIsWaitedOnOrReadThrough) {
  const std::string outside = File("outside.qaf");
  // The information file with one element is moved out of the folder. Read through a planted link
  // it would show a count of 1, so the count of 0 expected below shows that it was not read.
  MakeInfo({"secret.jpg"});
  ASSERT_EQ(rename(info.c_str(), outside.c_str()), 0);
  const std::string kept = Slurp(outside);
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<void()> plant;
    int writeCount;  // -1: the write open fails; else the empty handle's count
  } cases[] = {
      {"fifo", false, [&] { ASSERT_EQ(mkfifo(info.c_str(), 0600), 0); }, -1},
      {"folder", false, [&] { ASSERT_TRUE(fs::create_directory(info)); }, -1},
      {"link of another user", true,
       [&] {
         ASSERT_EQ(symlink(outside.c_str(), info.c_str()), 0);
         // lchown gives the link itself to another user, where chown would change its target. It
         // takes root, which is why this case is skipped for others.
         ASSERT_EQ(lchown(info.c_str(), 65534, 65534), 0);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && geteuid() != 0) continue;
    // Clears away what the case before left, be it a pipe, a folder or nothing at all. A link is
    // removed without touching its target.
    fs::remove_all(info);
    c.plant();
    // Empties the output buffers, so that the child does not start with a copy of text still
    // waiting to be written.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      // Opening a named pipe for reading can wait for a writer that never comes. The alarm then
      // ends the child, and the parent reports the signal instead of hanging.
      alarm(10);
      // Each step leaves with a number of its own, so the exit status tells which one failed: 3
      // for the read open, 4 for the count, 5 for the save and 6 for a lock file left behind.
      if (OpenFolderImageInfoForRead(dir.c_str())) _exit(3);
      QonXImageManagerIO* h = OpenFolderImageInfoForWrite(dir.c_str());
      // A failed open is turned into -1 so that it can be compared with the table. The pipe and
      // the folder expect -1, the link an empty list.
      if ((h ? h->GetCount() : -1) != c.writeCount) _exit(4);
      if (h && CloseFolderImageInfo(h, true, true) != 0) _exit(5);
      _exit(Exists(lock) ? 6 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Holds for all three cases, and above all for the link: the save must not have gone through
    // it into this file.
    EXPECT_EQ(Slurp(outside), kept);
    struct stat st;
    ASSERT_EQ(lstat(info.c_str(), &st), 0);
    if (c.writeCount < 0) {
      EXPECT_FALSE(S_ISREG(st.st_mode));  // left as it was
    } else {
      // The saving close replaced the link by a file of its own.
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(ModelElements(info), "walk ok\n");
    }
  }
}

namespace {

// A CD-ROM drive "Q:" holding a recognised picture disc.
class PictureDisc : public DiscIdentifier {
public:
  // Accepts any root, because the probe below already limits the disc to drive Q:.
  int16_t Open(const char*) override { return 0; }
  int32_t GetKind() override { return 1; }
  std::string GetId(int32_t) override { return "123456789012"; }
};
int32_t DiscInQ(const char* root) { return root[0] == 'Q' ? DriveTable::kCdRom : 0; }

}  // namespace

// A file on a disc is kept under its disc-relative name: loading, storing
// and removing all find the one entry.
TEST_F(FolderImageInfoTest, LoadStoreAndRemoveShareTheDiscRelativeKey) {
  PictureDisc disc;
  g_DriveTable.SetProbe(&DiscInQ);
  g_DriveTable.SetDiscIdentifier(&disc);
  const fs::path cwd = fs::current_path();
  // Here "Q:/photos" is an ordinary relative path, so with this working directory the drive
  // becomes a folder named "Q:" inside the test's own folder.
  fs::current_path(dir);
  fs::create_directories("Q:/photos");
  const std::string path = "Q:/photos/a.jpg", key = "PCD123456789012:/photos/a.jpg";
  const std::string stored = dir + "/Q:/photos/$ImgInfo.qaf";
  std::unique_ptr<QonXImageElement> e(LinkElement(path, 1));
  EXPECT_EQ(StoreFileInFolderImageInfo(path.c_str(), e.get(), nullptr), 0);
  std::unique_ptr<QonXImageElement> got(LoadFileFromFolderImageInfo(path.c_str(), nullptr));
  EXPECT_NE(got, nullptr);
  e->SetLinkFlag1(2);
  EXPECT_EQ(StoreFileInFolderImageInfo(path.c_str(), e.get(), nullptr), 0);  // replaces, adds none
  // One line with flag 2 shows that the second store replaced the first. Had the two used
  // different keys, there would be two lines.
  EXPECT_EQ(ModelElements(stored), "None|0|00|1:1:2,-1:" + key + "\nwalk ok\n");
  got.reset(LoadFileFromFolderImageInfo(path.c_str(), nullptr));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->GetLinkFlag1(), 2);
  EXPECT_EQ(RemoveFileFromFolderImageInfo(path.c_str(), nullptr), 0);
  EXPECT_EQ(ModelElements(stored), "walk ok\n");
  // The entry is gone but the file is still there and readable, so this gives 1 for nothing to
  // remove and not the failure status.
  EXPECT_EQ(RemoveFileFromFolderImageInfo(path.c_str(), nullptr), 1);
  // The working directory and the drive table belong to the whole process. They are put back here,
  // and the table lets go of the disc before it is destroyed.
  fs::current_path(cwd);
  g_DriveTable.SetDiscIdentifier(nullptr);
  g_DriveTable.SetProbe(nullptr);
}

// Folders far longer than any fixed buffer: a path of over 700 bytes.
TEST_F(FolderImageInfoTest, FoldersOfAnyLengthWork) {
  std::string deep = dir;
  // Seven names of 100 characters with their slashes add 707 bytes. Each single name stays below
  // the usual limit of 255 for a file system.
  for (int i = 0; i < 7; ++i) deep += "/" + std::string(100, static_cast<char>('a' + i));
  ASSERT_TRUE(fs::create_directories(deep));
  ASSERT_GT(deep.size(), 700u);
  const std::string file = deep + "/IMG_0001.JPG";
  QonXImageManagerIO* h = OpenFolderImageInfoForWrite(deep.c_str());
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->InsertElement(LinkElement(file, 5), -1), 0);
  ASSERT_EQ(CloseFolderImageInfo(h, true, true), 0);
  EXPECT_EQ(ModelElements(deep + "/$ImgInfo.qaf"), "None|0|00|1:1:5,-1:IMG_0001.JPG\nwalk ok\n");
  std::unique_ptr<QonXImageElement> e(LinkElement(deep + "/IMG_0002.JPG", 6));
  EXPECT_EQ(StoreFileInFolderImageInfo((deep + "/IMG_0002.JPG").c_str(), e.get(), nullptr), 0);
  std::unique_ptr<QonXImageElement> got(LoadFileFromFolderImageInfo(file.c_str(), nullptr));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->GetLinkFlag1(), 5);
  QonFImageLinkDescriptor link;
  ASSERT_EQ(got->GetMainBody()->GetSourceDescriptor(&link), 0);
  EXPECT_EQ(std::string(link.GetPath(1)), file);  // resolved against the long folder
  // The first entry was written through a handle and the second by a per-file store; both are in
  // the same file now.
  EXPECT_EQ(CountLinkedFilesInFolderImageInfo(file.c_str(), nullptr), 2);
  EXPECT_FALSE(Exists(deep + "/$ImgInfo.lck"));
}

TEST_F(FolderImageInfoTest, EverySaveMovesTheTimeAndLinksAreSavedIntoTheirTarget) {
  // Gives whole seconds, so two saves within the same second can only differ if the save itself
  // moves the time on.
  auto mtime = [&](const std::string& p) {
    struct stat st;
    EXPECT_EQ(stat(p.c_str(), &st), 0);
    return static_cast<long long>(st.st_mtim.tv_sec);
  };
  MakeInfo({"a.jpg"});
  long long second = 0;
  // The comparison needs both saves to fall within one second of the clock. When the second turns
  // in between, the round says nothing and is repeated, up to five times.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const auto secs = [] {
      return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
    // Without an earlier file the first save has no older time to stay ahead of and gets the
    // current second.
    std::remove(info.c_str());
    const auto before = secs();
    MakeInfo({"b.jpg"});
    const long long first = mtime(info);
    MakeInfo({"c.jpg"});
    second = mtime(info);
    if (before != secs()) continue;  // crossed a second: again
    EXPECT_EQ(first, before);
    // Both saves ran in the same second S, so the first file has the time S and the second S + 2.
    // A program that compares whole seconds therefore sees the change.
    EXPECT_EQ(second, first + 2);
    break;
  }
  std::string out;
  EXPECT_TRUE(RunTool({QON_TEST_PYTHON, "-c", "import os,sys;print(int(os.stat(sys.argv[1]).st_mtime))", info}, &out));
  EXPECT_EQ(std::atoll(out.c_str()), second);
  // A linked information file, kept in another folder: the link stays, its
  // target is rewritten, and the stored names stay relative to the folder
  // of the pictures, where they are read back.
  ASSERT_TRUE(fs::create_directory(File("kept")));
  const std::string real = File("kept/real.qaf");
  ASSERT_EQ(rename(info.c_str(), real.c_str()), 0);
  // This link belongs to the user who runs the test, unlike the planted one in the test above, so
  // it is followed for reading and saving.
  ASSERT_EQ(symlink(real.c_str(), info.c_str()), 0);
  MakeInfo({"d.jpg"});
  struct stat st;
  ASSERT_EQ(lstat(info.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The entry of a.jpg went away when the loop removed the file. b.jpg and c.jpg came from its
  // last round, and d.jpg was added through the link.
  EXPECT_EQ(ModelElements(real),
            "None|0|00|1:1:1,-1:b.jpg\nNone|0|00|1:1:1,-1:c.jpg\nNone|0|00|1:1:1,-1:d.jpg\nwalk ok\n");
  std::unique_ptr<QonXImageElement> got(LoadFileFromFolderImageInfo(File("d.jpg").c_str(), nullptr));
  EXPECT_NE(got, nullptr);
}

TEST_F(FolderImageInfoTest, SaveKilledBeforeTheRenameKeepsTheOldFile) {
  MakeInfo({"a.jpg"});
  const std::string old = Slurp(info);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // SIGKILL cannot be caught, so no clean-up code of the child runs. The temporary file stays
    // behind, just as after a real crash at this point of the save.
    SetFolderImageInfoSaveHook([](const char*) { raise(SIGKILL); });
    QonXImageManagerIO* h = OpenFolderImageInfoForWrite(dir.c_str());
    if (h) h->InsertElement(LinkElement(File("b.jpg"), 1), -1);
    CloseFolderImageInfo(h, true, false);
    // If the hook were never called, the child would end here in the normal way and the parent's
    // check for a signal would fail.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Slurp(info), old);
  EXPECT_TRUE(Exists(info + ".tmp"));
  // The next write reads the old file whole and replaces the stale temporary.
  QonXImageManagerIO* h = OpenFolderImageInfoForWrite(dir.c_str());
  ASSERT_NE(h, nullptr);
  // The one element is a.jpg; b.jpg had got no further than the temporary file.
  EXPECT_EQ(h->GetCount(), 1);
  EXPECT_EQ(CloseFolderImageInfo(h, true, false), 0);
  EXPECT_FALSE(Exists(info + ".tmp"));
  // A save that cannot create its temporary file is reported, the old file kept.
  ASSERT_TRUE(fs::create_directory(info + ".tmp"));
  { std::ofstream(info + ".tmp/x") << "x"; }
  std::unique_ptr<QonXImageElement> e(LinkElement(File("c.jpg"), 1));
  // The folder put in the temporary file's place has a file in it, so it cannot simply be deleted
  // to make room. The store has to report this and still release its lock.
  EXPECT_EQ(StoreFileInFolderImageInfo(File("c.jpg").c_str(), e.get(), nullptr), QonFImageTypes::kFailure);
  EXPECT_EQ(Slurp(info), old);
  EXPECT_FALSE(Exists(lock));
}

TEST_F(FolderImageInfoTest, PerFileOperationsWithoutAHandle) {
  const std::string a = File("a.jpg"), b = File("b.jpg");
  std::unique_ptr<QonXImageElement> ea(LinkElement(a, 1)), eb(LinkElement(b, -1));
  // Storing leaves the element with the caller, so the same object can be changed and stored again
  // further down.
  EXPECT_EQ(StoreFileInFolderImageInfo(a.c_str(), ea.get(), nullptr), 0);
  // Stored with undetermined flags only: dropped when rewritten.
  EXPECT_EQ(StoreFileInFolderImageInfo(b.c_str(), eb.get(), nullptr), 0);
  // Only a.jpg is left of the two: b.jpg has both flags at -1 and is not worth keeping.
  EXPECT_EQ(CountLinkedFilesInFolderImageInfo(a.c_str(), nullptr), 1);
  std::unique_ptr<QonXImageElement> got(LoadFileFromFolderImageInfo(a.c_str(), nullptr));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->GetLinkFlag1(), 1);
  // Store replaces the entry found under the same key.
  ea->SetLinkFlag1(9);
  EXPECT_EQ(StoreFileInFolderImageInfo(a.c_str(), ea.get(), nullptr), 0);
  got.reset(LoadFileFromFolderImageInfo(a.c_str(), nullptr));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->GetLinkFlag1(), 9);
  EXPECT_EQ(CountLinkedFilesInFolderImageInfo(a.c_str(), nullptr), 1);
  // Removing a file without an entry gives 1 and still rewrites.
  const auto before = Slurp(info);
  struct stat s1, s2;
  ASSERT_EQ(stat(info.c_str(), &s1), 0);
  EXPECT_EQ(RemoveFileFromFolderImageInfo(b.c_str(), nullptr), 1);
  ASSERT_EQ(stat(info.c_str(), &s2), 0);
  // A new inode number shows that the file was replaced by another one, even though there was
  // nothing to remove.
  EXPECT_NE(s1.st_ino, s2.st_ino);
  EXPECT_EQ(RemoveFileFromFolderImageInfo(a.c_str(), nullptr), 0);
  EXPECT_EQ(CountLinkedFilesInFolderImageInfo(a.c_str(), nullptr), 0);
  // A path without a separator touches nothing.
  const std::string now = Slurp(info);
  // The folder is taken from the part before the last separator. Without one there is no folder to
  // open, so each call fails in its own way.
  EXPECT_EQ(StoreFileInFolderImageInfo("a.jpg", ea.get(), nullptr), QonFImageTypes::kFailure);
  EXPECT_EQ(RemoveFileFromFolderImageInfo("a.jpg", nullptr), QonFImageTypes::kFailure);
  EXPECT_EQ(LoadFileFromFolderImageInfo("a.jpg", nullptr), nullptr);
  EXPECT_EQ(CountLinkedFilesInFolderImageInfo("a.jpg", nullptr), -1);
  EXPECT_EQ(Slurp(info), now);
  // Elements without a main body, or with an inline one, are not counted.
  QonXImageManagerIO* h = OpenFolderImageInfoForWrite(dir.c_str());
  ASSERT_NE(h, nullptr);
  auto* bare = new QonXImageElement();
  bare->SetName("kept by its name");
  ASSERT_EQ(h->InsertElement(bare, -1), 0);
  ASSERT_EQ(h->InsertElement(LinkElement(a, 2), -1), 0);
  auto* in = new QonXImageElement();
  QonFImageBody* body = in->CreateBody(QonFImageTypes::kBodyInline);
  body->m_MainFlag = 1;
  in->InsertBody(body, -1);
  // Put in front, this moves the others up: the list is now the inline element, the one with just
  // a name, and the link to a.jpg at position 2.
  ASSERT_EQ(h->InsertElement(in, 0), 0);
  // With a handle passed in, the calls look at its unsaved list. Opening the folder anew would be
  // refused while this writer is open.
  EXPECT_EQ(CountLinkedFilesInFolderImageInfo(a.c_str(), h), 1);
  // The index counts linked files and not list positions, so 0 gives the element at position 2.
  // The result is the caller's to delete.
  got.reset(GetLinkedFileFromFolderImageInfo(0, a.c_str(), h));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->GetLinkFlag1(), 2);
  EXPECT_EQ(GetLinkedFileFromFolderImageInfo(1, a.c_str(), h), nullptr);
  EXPECT_EQ(CloseFolderImageInfo(h, false, false), 0);
}

TEST(FolderImageInfoThreadStress, NeverTwoWritersOrAWriterBesideAReader) {
  char tmpl[] = "/tmp/qon-imginfo-stress-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  std::atomic<int> readers{0}, writers{0}, faults{0}, opened{0}, refused{0};
  std::atomic<bool> stop{false};
  // Each thread opens the folder again and again as reader or writer, and uses the shared counters
  // to check who else is inside. The seed gives each thread its own sequence of choices; the
  // unsigned arithmetic wraps by design.
  auto work = [&](int seed) {
    unsigned r = static_cast<unsigned>(seed) * 2654435761u;
    while (!stop) {
      r = r * 1103515245u + 12345u;
      // About one open in three is for writing, so readers often overlap and writers still get
      // their turns.
      const bool write = (r >> 16) % 3 == 0;
      QonXImageManagerIO* h = OpenFolderImageInfo(dir.c_str(), write);
      if (!h) {
        ++refused;
        continue;
      }
      ++opened;
      if (write) {
        // fetch_add gives the value from before, so anything but 0 means that another writer is
        // inside already.
        if (writers.fetch_add(1) != 0 || readers.load() != 0) ++faults;
        h->InsertElement(LinkElement(dir + "/f" + std::to_string(r % 50), 1), -1);
        // Lets other threads run while the handle is held, which makes an overlap more likely to
        // show.
        std::this_thread::yield();
        // The counter goes down before the handle is closed. Done afterwards, a thread that had
        // rightly got in meanwhile would be counted as a fault.
        writers.fetch_sub(1);
      } else {
        readers.fetch_add(1);
        if (writers.load() != 0) ++faults;
        std::this_thread::yield();
        readers.fetch_sub(1);
      }
      // A writer saves only when the random number is odd, so closes with and without a save are
      // mixed. Readers never ask for one.
      CloseFolderImageInfo(h, write && (r & 1), true);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(work, i + 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(faults.load(), 0);
  // Guards against an empty success: if nearly every open were refused, there would be no faults
  // either.
  EXPECT_GT(opened.load(), 10);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
