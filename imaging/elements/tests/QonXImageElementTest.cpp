// The application element's millisecond tick of new inline bodies, its cache
// search of an inline body without a time stamp against files the image
// cache folder stored, and the fuzz seeds of the folder image-information
// reader, which are files this code saved (walked by imginfo_model.py).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/elements/FolderImageInfo.h"
#include "imaging/elements/ImageCacheFolder.h"
#include "imaging/elements/QonXImageBodyInline.h"
#include "imaging/elements/QonXImageElement.h"
#include "imaging/elements/tests/ElementFileFixture.h"
#include "platform/Clock.h"

namespace fs = std::filesystem;

namespace {

const std::string kModel = std::string(QON_IMAGING_SOURCE_DIR) + "/elements/tests/imginfo_model.py";
const std::string kSeeds = std::string(QON_IMAGING_SOURCE_DIR) + "/elements/fuzz/seeds/FolderImageInfoRead";

// The content is one repeated letter and so no picture; what the callers take from such a file is
// its path and whatever the file system reports about it.
void WriteFile(const std::string& path, size_t bytes) {
  std::ofstream f(path, std::ios::binary);
  f << std::string(bytes, 'q');
}

// An inline body whose data block lies at offset in the container file.
class PlacedInline : public QonXImageBodyInline {
public:
  PlacedInline(const std::string& container, int64_t offset, int64_t length)
      : QonXImageBodyInline(QonZTime(), "z:/QonBasicLibs/ImageBodyInline", 0) {
    m_DataLink.SetPath(container.c_str(), false);
    m_DataOffset = offset;
    m_DataLength = length;
  }
};

class ElementCacheTest : public ElementFileTest {
protected:
  // g_ImageCacheFolder is a global shared by the tests of the process, so the settings made
  // through it are undone here; otherwise the next test would start with a cache that is on and
  // points into this test's folder.
  void TearDown() override {
    g_ImageCacheFolder.m_Enabled = false;
    g_ImageCacheFolder.m_Folder.clear();
    g_ImageCacheFolder.m_Total = 0;
    g_ImageCacheFolder.m_LastStatus = 0;
    g_ImageCacheFolder.SetFreeSpaceProbe(nullptr);
    ElementFileTest::TearDown();
  }
};

class ElementSeedTest : public ElementFileTest {
protected:
  // Runs the python model in its "elements" mode and returns what it prints as one string. A
  // failed run is recorded as a test failure, and the caller then compares whatever output was
  // collected.
  std::string ModelElements(const std::string& path) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(RunToolOutput({QON_TEST_PYTHON, kModel, "elements", path}, &out));
    return std::string(out.begin(), out.end());
  }
  // Saves the seed's elements into folder's "$ImgInfo.qaf" (made first).
  void MakeSeed(const std::string& name, const std::string& folder) {
    // The ASSERT macros below return from this helper alone, so a caller has to look at
    // HasFatalFailure() before it uses the saved file. With the name "empty" both blocks are
    // skipped and an information file with no elements is saved.
    fs::create_directories(folder);
    QonXImageManagerIO* h = OpenFolderImageInfoForWrite(folder.c_str());
    ASSERT_NE(h, nullptr);
    if (name != "empty") {
      fs::create_directories(folder + "/sub");
      for (const char* file : {"IMG_0001.JPG", "sub/IMG_0002.CR2"}) WriteFile(folder + "/" + file, 64);
      QonXImageElement* a = CreateImageElementForFile((folder + "/IMG_0001.JPG").c_str(), nullptr, false);
      ASSERT_NE(a, nullptr);
      a->SetLinkFlag1(1);
      a->SetName("first");
      ASSERT_EQ(h->InsertElement(a, -1), 0);
      // This file lies one folder deeper, so the saved link has to keep "sub/" in front of the
      // name. The link flags 2 and 3 differ from the first element's, which makes a mix-up of the
      // two show in the model's text.
      QonXImageElement* b = CreateImageElementForFile((folder + "/sub/IMG_0002.CR2").c_str(), nullptr, false);
      ASSERT_NE(b, nullptr);
      b->SetLinkFlag1(2);
      b->SetLinkFlag2(3);
      ASSERT_EQ(h->InsertElement(b, -1), 0);
    }
    if (name == "link-inline-rewritten") {
      auto* in = new QonXImageElement();
      in->SetName("inline");
      QonFImageBody* body = in->CreateBody(QonFImageTypes::kBodyInline);
      ASSERT_NE(body, nullptr);
      body->m_MainFlag = 1;
      QonZTccb* t = Pattern(12, 9);
      ASSERT_EQ(body->AttachTccb(t), 0);
      // The test gives up its own hold on the image once the body has it; from here on the pixels
      // are reached through the body.
      t->DeleteSelf();
      ASSERT_EQ(in->InsertBody(body, -1), 0);
      ASSERT_EQ(h->InsertElement(in, -1), 0);
    }
    ASSERT_EQ(CloseFolderImageInfo(h, true, false), 0);
    if (name == "link-inline-rewritten") {
      // Read back and saved again: the inline data is copied from the file.
      h = OpenFolderImageInfoForWrite(folder.c_str());
      ASSERT_NE(h, nullptr);
      // Two links and the inline element. The count is checked before the second save, so that a
      // file read back incompletely is not saved again and taken for the seed.
      ASSERT_EQ(h->GetCount(), 3);
      ASSERT_EQ(CloseFolderImageInfo(h, true, false), 0);
    }
  }
};

using QonXImageElementTickTest = ::testing::Test;
using QonXImageElementCacheTest = ElementCacheTest;
using FolderImageInfoSeedTest = ElementSeedTest;

}  // namespace

TEST(QonXImageElementTickTest, CounterPastTheProductsRangeGivesItsMilliseconds) {
  // Expected values: python3, (c * 1000 // f) & 0xFFFFFFFF read as signed.
  struct Row {
    // The tick is counter * 1000 / frequency, rounded down and cut to 32 bits. For
    // 10000000000000000 at 1000000000 that is 10000000000, less 2 * 4294967296, which leaves
    // 1410065408. A frequency of 0 must answer 0 instead of dividing.
    int64_t counter, frequency;
    int32_t tick;
  } rows[] = {
      {0, 1000000000, 0},
      {1999999, 1000000000, 1},
      {123456789012345, 1000000000, 123456789},
      // 106.7 days of nanoseconds: counter * 1000 no longer fits 64 bits.
      {9223372036854776, 1000000000, 633437444},
      {10000000000000000, 1000000000, 1410065408},
      {INT64_MAX, 1000000000, 2077252342},
      {INT64_MAX, 3579545, 68464241},
      {INT64_MAX, INT64_MAX, 1000},
      {INT64_MAX - 1, INT64_MAX, 999},
      {5, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.counter);
    EXPECT_EQ(MillisecondTick(r.counter, r.frequency), r.tick);
  }
  // A new inline body holds the monotonic clock's milliseconds.
  QonXImageElement e;
  // The clock is read on both sides of the creation, because the exact millisecond at which the
  // body is made cannot be known.
  const uint32_t before = plat::TickCountMs();
  std::unique_ptr<QonFImageBody> body(e.CreateBody(QonFImageTypes::kBodyInline));
  const uint32_t after = plat::TickCountMs();
  auto* in = dynamic_cast<QonFImageBodyInline*>(body.get());
  ASSERT_NE(in, nullptr);
  // Both differences are taken in unsigned arithmetic, so the check holds even when the counter
  // wraps between the readings: before 0xFFFFFFFE, body 1 and after 2 give 3 <= 4.
  EXPECT_LE(static_cast<uint32_t>(in->GetSourceSize()) - before, after - before);
}

TEST_F(QonXImageElementCacheTest, AnInlineBodyWithoutTimeIsSearchedAtItsDataOffset) {
  const std::string cache = P("cache") + "/", container = P("box.qaf"), copy = P("cached.jpg");
  fs::create_directories(cache);
  WriteFile(container, 500);
  WriteFile(copy, 40);
  g_ImageCacheFolder.m_Folder = cache;
  g_ImageCacheFolder.m_Enabled = true;
  // The probe reports 2^40 free bytes and success, which keeps the test independent of the space
  // left on the real disk. The comma operator does the assignment first and then returns true.
  g_ImageCacheFolder.SetFreeSpaceProbe([](const char*, uint64_t* b) { return *b = uint64_t(1) << 40, true; });
  // One copy keyed by the block at 123 (time and size read from the
  // container), one by the container's start with a given time and length.
  const int64_t given = 1600000000;
  std::string atBlock, atStart;
  ASSERT_EQ(g_ImageCacheFolder.StoreFile(&atBlock, copy.c_str(), 64, 48, container.c_str(), 2, 1, nullptr, true, 123,
                                         nullptr, 0),
            0);
  ASSERT_EQ(g_ImageCacheFolder.StoreFile(&atStart, copy.c_str(), 32, 24, container.c_str(), 2, 1, nullptr, true, 0,
                                         &given, 77),
            0);
  // Different keys have to give different files; with one shared path the cases below could not
  // tell which copy the search found.
  ASSERT_NE(atBlock, atStart);
  // Both cases use length 77 and a body at offset 123, so the time alone decides. Without a time
  // the copy stored for offset 123 is wanted; with the given time it is the one stored for offset
  // 0.
  struct Case {
    int64_t time, length;
    const std::string* want;
    int32_t width;
  } cases[] = {
      {-1, 77, &atBlock, 64},
      {given, 77, &atStart, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    PlacedInline body(container, 123, c.length);
    QonZTime t;
    t.SetValue(c.time);
    body.SetTimeStamp(&t);
    QonXImageElement e;
    std::vector<CacheImageRecord> records;
    ASSERT_EQ(e.SearchCache(&body, &records), 0);
    // Exactly one record, so the copy stored under the other key must not turn up as well.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(records[0].path.GetString(), c.want->c_str());
    EXPECT_EQ(records[0].rect.right, c.width);
    // StoreFile was called with 2 and 1, while the record found by the search carries the codes
    // 0x40 and 0x80.
    EXPECT_EQ(records[0].kindCode, 0x40);
    EXPECT_EQ(records[0].qualityCode, 0x80);
  }
}

TEST_F(FolderImageInfoSeedTest, TheFuzzSeedsAreFilesThisCodeSaved) {
  // QON_WRITE_FUZZ_SEEDS=<folder> writes the seeds there.
  const char* out = std::getenv("QON_WRITE_FUZZ_SEEDS");
  // The model's lines for the two links, shared by two seeds. The first link keeps its name
  // "first"; the second was never given one and is printed as None.
  const std::string links = "first|0|00|1:1:1,-1:IMG_0001.JPG\nNone|0|00|1:1:2,3:sub/IMG_0002.CR2\n";
  struct Seed {
    const char* name;
    int32_t count;
    std::string walk;
  } seeds[] = {
      {"empty", 0, "walk ok\n"},
      {"links", 2, links + "walk ok\n"},
      {"link-inline-rewritten", 3, links + "inline|0|00|2:1:0,0:z:/QonBasicLibs/ImageBodyInline\nwalk ok\n"},
  };
  for (const Seed& s : seeds) {
    SCOPED_TRACE(s.name);
    const std::string made = P(std::string("made-") + s.name);
    MakeSeed(s.name, made);
    // An ASSERT that fails inside MakeSeed ends only MakeSeed; without this line the loop would go
    // on and copy a file that may not exist.
    if (HasFatalFailure()) return;
    // The seeds are built on every run but copied out only when the variable names a folder, so an
    // ordinary run leaves the source tree alone.
    if (out && *out)
      fs::copy_file(made + "/$ImgInfo.qaf", std::string(out) + "/" + s.name, fs::copy_options::overwrite_existing);
  }
  for (const Seed& s : seeds) {
    SCOPED_TRACE(s.name);
    // The checked-in seed opens, holds the elements and walks whole.
    const std::string seed = kSeeds + "/" + s.name, folder = P(std::string("seed-") + s.name);
    ASSERT_TRUE(fs::exists(seed));
    fs::create_directories(folder);
    // The reader is given a folder, not a file, so the seed is put into a folder of its own under
    // the name MakeSeed's files have. The model below walks the seed itself.
    fs::copy_file(seed, folder + "/$ImgInfo.qaf");
    QonXImageManagerIO* h = OpenFolderImageInfoForRead(folder.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetCount(), s.count);
    CloseFolderImageInfo(h, false, false);
    EXPECT_EQ(ModelElements(seed), s.walk);
  }
}
