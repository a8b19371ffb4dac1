// The thumbnail server and the image cache folder: names against an
// independent python model, the switched-off entry points, stores, lookups,
// trims with their guards, and many threads storing at once.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/tiles/ImageWriterSettings.h"
#include "QonBasicLibs/tiles/QonZImageFileIOWrite.h"
#include "imaging/elements/CacheFileNames.h"
#include "imaging/elements/ImageCacheFolder.h"
#include "imaging/elements/QonXThumbnailServer.h"
#include "imaging/elements/tests/ElementFileFixture.h"
#include "platform/CodePage.h"
#include "platform/tests/RequiredTool.h"

namespace fs = std::filesystem;

namespace {

// Paths in Shift-JIS while it lives.
class ShiftJisPaths {
public:
  // The old page is read in the initializer, before the body switches to 932. The destructor puts
  // it back even when a failed ASSERT leaves the test early. Copies are deleted because each one
  // would restore the page again.
  ShiftJisPaths() : old_(plat::SystemCodePage()) { plat::SetSystemCodePage(932); }
  ~ShiftJisPaths() { plat::SetSystemCodePage(old_); }
  ShiftJisPaths(const ShiftJisPaths&) = delete;
  ShiftJisPaths& operator=(const ShiftJisPaths&) = delete;

private:
  int old_;
};

std::string NamesModel() { return std::string(QON_IMAGING_SOURCE_DIR) + "/elements/tests/cache_names_model.py"; }

// The model's names for the request lines.
std::vector<std::string> ModelNames(const std::string& folder, const std::string& requests) {
  const std::string in = folder + "/requests.txt";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the shell opens it.
  std::ofstream(in, std::ios::binary) << requests;
  std::vector<uint8_t> out;
  EXPECT_TRUE(RunToolOutput({"sh", "-c", QON_TEST_PYTHON " '" + NamesModel() + "' < '" + in + "'"}, &out));
  std::vector<std::string> lines;
  std::string cur;
  // Only text ended by a newline becomes a name. When the tool fails, the list comes out short and
  // the caller's comparison of whole vectors fails too.
  for (uint8_t c : out) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += static_cast<char>(c);
    }
  }
  return lines;
}

// Sorted because a directory iterator gives no fixed order; two listings can then be compared with
// ==. A folder that cannot be opened gives an empty list, as ec takes the error.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void SetTime(const std::string& path, time_t t) {
  // Sets access and write time in whole seconds. A failed ASSERT returns from this helper only;
  // the calling test goes on.
  utimbuf b{t, t};
  ASSERT_EQ(utime(path.c_str(), &b), 0) << path;
}

int64_t WriteTime(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : -1;
}

// Replaces an existing file, so a second call with another n changes both the length and the write
// time of a source.
void WriteBytes(const std::string& path, size_t n) {
  std::ofstream f(path, std::ios::binary);
  std::string bytes(n, 'x');
  f << bytes;
}

// A JPEG writer over libjpeg: 32-bit B G R A lines, quality from setting 2.
class JpegTestWriter : public QonZImageFileIOWrite {
public:
  QonZImageFileIOLayerInfo* NewLayerInfo() override { return new QonZImageFileIOLayerInfo; }
  void DeleteLayerInfo(QonZImageFileIOLayerInfo* i) override { delete i; }
  QonZImageFileIOWrite* Clone() override { return new JpegTestWriter; }
  void Delete(QonZImageFileIOWrite* w) override { delete w; }
  int16_t OpenMemory(const char*) override { return -1; }
  // Only the path is kept here; the file is created in Close, once all lines have been collected.
  int16_t Open(const char* name) override {
    path_ = name;
    return 0;
  }
  int16_t BeginWrite(QonZImageFileIOLayerInfo* info, int32_t bits) override {
    if (bits != 32 || info->GetEntry(&w_, &h_, -1) != 0) return -1;
    // The quality is taken only from a block of exactly 4 bytes; otherwise the 75 set below
    // stands.
    if (info->GetBlockSize(2) == 4) info->GetBlock(2, &quality_);
    return 0;
  }
  int16_t WriteLine(const uint8_t* line) override {
    for (int32_t x = 0; x < w_; ++x) rgb_.insert(rgb_.end(), {line[4 * x + 2], line[4 * x + 1], line[4 * x]});
    return 0;
  }
  void EndWrite() override {}
  // Compresses the collected lines in one go. The order is libjpeg's: error manager before create,
  // size and colour space before the defaults, and finish before fclose, since finishing still
  // writes to the file.
  int16_t Close() override {
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) return -1;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(w_);
    c.image_height = static_cast<JDIMENSION>(h_);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // Must follow jpeg_set_defaults, which sets a quality of its own.
    jpeg_set_quality(&c, quality_, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (int32_t y = 0; y < h_; ++y) {
      JSAMPROW row = &rgb_[size_t(y) * size_t(w_) * 3];
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return 0;
  }
  const uint8_t* GetMemoryData() override { return nullptr; }
  uint32_t GetMemorySize() override { return 0; }
  void FreeMemory() override {}

private:
  std::string path_;
  int32_t w_ = 0, h_ = 0, quality_ = 75;
  std::vector<uint8_t> rgb_;
};

// Shared by the two suites named below. The caches are global objects, so a test switches on the
// one it needs with ThumbnailsOn or CacheOn, and TearDown switches both off and clears folders,
// counters, probe and hook for the next test.
class CacheTest : public ElementFileTest {
protected:
  void SetUp() override {
    ElementFileTest::SetUp();
    QonXTccbHost::SetWriterPrototype(&jpeg);
    // The closing slash matters: the tests append file names directly to these strings.
    thumbs = dir + "/thumbs/";
    cache = dir + "/cache/";
    fs::create_directories(thumbs);
    fs::create_directories(cache);
  }
  void TearDown() override {
    g_ThumbnailEnabled = false;
    g_ThumbnailFolder.clear();
    g_ThumbnailCount = 0;
    g_ImageCacheFolder.m_Enabled = false;
    g_ImageCacheFolder.m_Folder.clear();
    g_ImageCacheFolder.m_Total = 0;
    g_ImageCacheFolder.m_LastStatus = 0;
    g_ImageCacheFolder.SetFreeSpaceProbe(nullptr);
    g_ImageCacheFolder.SetRemoveHook(nullptr);
    ElementFileTest::TearDown();
  }
  void ThumbnailsOn() {
    g_ThumbnailFolder = thumbs;
    g_ThumbnailEnabled = true;
  }
  // Installs a probe that reports 1 TiB free; its comma expression stores the number and returns
  // true. A test with a probe of its own has to set it after this call, or it is replaced.
  void CacheOn() {
    g_ImageCacheFolder.m_Folder = cache;
    g_ImageCacheFolder.m_Enabled = true;
    // Plenty of room unless a test says otherwise.
    g_ImageCacheFolder.SetFreeSpaceProbe([](const char*, uint64_t* b) { return *b = uint64_t(1) << 40, true; });
  }
  std::string Source(const std::string& name, size_t bytes = 100) {
    const std::string p = P(name);
    WriteBytes(p, bytes);
    return p;
  }
  JpegTestWriter jpeg;
  std::string thumbs, cache;
};

using QonXThumbnailServerTest = CacheTest;
using ImageCacheFolderTest = CacheTest;

}  // namespace

// A name is ten characters long: six digits from the path, three from the key and one for the
// class. Each row is named here and by the model, and the two lists are compared whole.
TEST_F(QonXThumbnailServerTest, NamesEqualThePythonModel) {
  ShiftJisPaths sjis;
  struct Row {
    const char* path;
    uint32_t length;
    uint64_t time;
    int32_t cls;
    bool key;
  };
  // The rows cover drive prefixes, letter case, a second colon, the greatest length and time, and
  // an empty path. In the Shift-JIS row the last trail byte, 0x61, is also the ASCII letter a, so
  // folding case byte by byte would give another name than folding by character.
  const Row rows[] = {
      {"C:/Photos/a.jpg", 100, 133000000000000000ull, 0, true},
      {"D:/Photos/a.jpg", 100, 133000000000000000ull, 0, true},
      {"/photos/A.JPG", 100, 133000000000000000ull, 9, true},
      {"x:y:/two/colons", 0xFFFFFFFFu, 0xFFFFFFFFFFFFFFFFull, 10, true},
      {"/p/\x82\xa0\x82\x61.jpg", 7, 1, 35, true},
      {"/p/b.jpg", 101, 133000000000000000ull, -1, true},
      {"/p/b.jpg", 0, 0, 0, false},
      {"", 1, 2, 3, true},
  };
  std::string requests;
  std::vector<std::string> ours;
  for (const Row& r : rows) {
    cachenames::SourceKey k{r.length, r.time};
    ours.push_back(QonXThumbnailServer::MakeName("", r.path, r.key ? &k : nullptr, r.cls));
    // A "-" in the time column tells the model that there is no key, which differs from a key of
    // zeros.
    requests += std::string("thumb\t") + r.path + "\t" + std::to_string(r.length) + "\t" +
                (r.key ? std::to_string(r.time) : std::string("-")) + "\t" + std::to_string(r.cls) + "\n";
  }
  EXPECT_EQ(ours, ModelNames(dir, requests));
  // Behind two drive prefixes the path digits agree; the key digits follow L.
  EXPECT_EQ(ours[0], ours[1]);
  // The drive is dropped and case ignored, so "C:/Photos/a.jpg" and "/photos/A.JPG" share their
  // path digits.
  EXPECT_EQ(ours[0].substr(0, 6), ours[2].substr(0, 6));
  EXPECT_NE(ours[5].substr(6, 3), QonXThumbnailServer::MakeName("", "/p/b.jpg", nullptr, 0).substr(6, 3));
  // Class -1 is written as "?", and a name without a key ends in "*" whatever its class.
  EXPECT_EQ(ours[5].back(), '?');
  EXPECT_EQ(ours[6].back(), '*');
  // The class is read from the tenth character, so nine zeros stand in front of it for each of the
  // classes 0 to 35.
  for (int32_t k = 0; k < 36; ++k) EXPECT_EQ(cachenames::ClassOfName(("000000000" + cachenames::ClassChar(k)).c_str()), k);
}

// Runs the entry points in two states, first with a folder but the switch off, then switched on
// with an empty folder name. Both must answer 2 and leave the planted thumbnails alone.
TEST_F(QonXThumbnailServerTest, SwitchedOffOrWithoutFolderTouchesNothing) {
  const std::string src = Source("a.jpg");
  QonZTccb* image = Pattern(8, 8);
  cachenames::SourceKey key;
  ASSERT_EQ(cachenames::ReadFileKey(src.c_str(), &key), 0);
  // A thumbnail of the source both in the folder and where an empty folder
  // would point (the working folder).
  const std::string name = QonXThumbnailServer::MakeName("", src.c_str(), &key, 3) + ".jpg";
  WriteBytes(thumbs + name, 10);
  const std::string work = dir + "/work";
  fs::create_directories(work);
  WriteBytes(work + "/" + name, 10);
  const std::string old = fs::current_path().string();
  // The working folder belongs to the whole process and is put back at the end. Up to there the
  // checks are EXPECTs, since a failed ASSERT would return with the process still in the work
  // folder.
  fs::current_path(work);

  g_ThumbnailFolder = thumbs;  // switch off
  const auto before = Listing(thumbs);
  std::string out;
  EXPECT_EQ(GetThumbnail(&out, src.c_str(), -1, true, true), 2);
  EXPECT_EQ(CreateThumbnail(&out, src.c_str(), 5, image, true), 2);
  EXPECT_EQ(MoveThumbnail(src.c_str(), nullptr), 2);
  EXPECT_EQ(Listing(thumbs), before);

  g_ThumbnailFolder.clear();  // switched on, no folder
  g_ThumbnailEnabled = true;
  const auto workBefore = Listing(work);
  EXPECT_EQ(GetThumbnail(&out, src.c_str(), -1, true, false), 2);
  EXPECT_EQ(CreateThumbnail(&out, src.c_str(), 5, image, true), 2);
  EXPECT_EQ(CopyThumbnail(src.c_str(), (work + "/" + name).c_str()), 2);
  EXPECT_EQ(MoveThumbnail(src.c_str(), nullptr), 2);
  // Far above the count at which a trim starts, so a trim that ignored the empty folder would show
  // up in the listing.
  g_ThumbnailCount = 5000;
  TrimThumbnailCache(0);
  EXPECT_EQ(Listing(work), workBefore);
  fs::current_path(old);
  Drop(image);
}

TEST_F(QonXThumbnailServerTest, ClassesDecideReplacementAndLookupsTouch) {
  ThumbnailsOn();
  const std::string a = Source("a.jpg"), b = Source("b.jpg");
  QonZTccb* image = Pattern(16, 12);
  std::string out;
  ASSERT_EQ(CreateThumbnail(&out, a.c_str(), 2, image, false), 0);
  EXPECT_EQ(g_ThumbnailCount.load(), 1);
  const auto listed = Listing(thumbs);
  // A thumbnail of class 2 is already there, so class 1 is refused with 7 and the folder stays as
  // it was.
  EXPECT_EQ(CreateThumbnail(&out, a.c_str(), 1, image, false), 7);
  EXPECT_EQ(Listing(thumbs), listed);

  ASSERT_EQ(CreateThumbnail(&out, b.c_str(), 1, image, false), 0);
  const std::string classOne = out;
  // The higher class takes the place of the lower: one file is added and one removed, so the count
  // stays at 2 for the two sources.
  ASSERT_EQ(CreateThumbnail(&out, b.c_str(), 2, image, false), 0);
  EXPECT_EQ(g_ThumbnailCount.load(), 2);
  EXPECT_FALSE(fs::exists(classOne));
  EXPECT_EQ(Listing(thumbs).size(), 2u);
  QonXThumbnailServer server;
  EXPECT_EQ(server.GetThumbnailClass(out.c_str()), 2);

  // A found thumbnail becomes the most recently written.
  SetTime(out, 1000000000);
  // The write time was just set back to 2001, so the check below can only pass when the lookup
  // itself renews it. Five seconds are allowed for a slow run.
  std::string found;
  ASSERT_EQ(GetThumbnail(&found, b.c_str(), -1, false, false), 0);
  EXPECT_EQ(found, out);
  EXPECT_GE(WriteTime(found), static_cast<int64_t>(time(nullptr)) - 5);
  // A changed source misses its old thumbnail unless any version will do.
  WriteBytes(b, 321);
  // The length went from 100 to 321, so the key no longer matches and the answer is 1. With the
  // fourth argument true, the old thumbnail is accepted.
  EXPECT_EQ(GetThumbnail(&found, b.c_str(), -1, false, false), 1);
  EXPECT_EQ(GetThumbnail(&found, b.c_str(), -1, true, false), 0);
  // The answers tell the causes apart: 3 for a source that does not exist, 5 for class -1, and 7
  // for a folder given as source.
  EXPECT_EQ(GetThumbnail(&found, P("missing.jpg").c_str(), -1, false, false), 3);
  EXPECT_EQ(CreateThumbnail(&out, a.c_str(), -1, image, true), 5);
  EXPECT_EQ(CreateThumbnail(&out, thumbs.c_str(), 3, image, true), 7);
  Drop(image);
}

TEST_F(QonXThumbnailServerTest, WrittenThumbnailsAreJpegsOfTheirClassQuality) {
  if (!HaveTool("djpeg") || !HaveTool("identify"))
    QON_SKIP_WITHOUT_TOOL("djpeg or identify", "libjpeg-turbo-progs imagemagick");
  ThumbnailsOn();
  QonZTccb* image = Pattern(24, 16);
  const struct {
    int32_t cls;
    const char* quality;
  } rows[] = {{0, "90"}, {1, "90"}, {2, "80"}, {12, "80"}};
  for (const auto& r : rows) {
    // Each class gets a source of its own, so that no thumbnail stored in an earlier round can
    // affect the next.
    const std::string src = Source("s" + std::to_string(r.cls) + ".jpg");
    std::string out;
    ASSERT_EQ(CreateThumbnail(&out, src.c_str(), r.cls, image, false), 0);
    EXPECT_EQ(out.substr(out.size() - 4), ".jpg");
    std::vector<uint8_t> ppm, q;
    EXPECT_TRUE(RunToolOutput({"djpeg", out}, &ppm)) << out;
    // The decoded picture has 24 * 16 * 3 = 1152 bytes of pixels, and the PPM header makes the
    // output longer than that.
    EXPECT_GT(ppm.size(), 24u * 16u * 3u);
    ASSERT_TRUE(RunToolOutput({"identify", "-format", "%Q", out}, &q));
    EXPECT_EQ(std::string(q.begin(), q.end()), r.quality) << r.cls;
  }
  // The factory is global, so it is saved and put back after the check that writing without one
  // fails with -1.
  QonXImageWriterSettingsFactory* factory = g_ImageWriterSettingsFactory;
  g_ImageWriterSettingsFactory = nullptr;
  QonXThumbnailServer server;
  EXPECT_EQ(server.WriteImage(P("x.jpg").c_str(), image, 80), -1);
  g_ImageWriterSettingsFactory = factory;
  Drop(image);
}

TEST_F(QonXThumbnailServerTest, TheStoreAboveTheThresholdTrimsTheOldestCacheFiles) {
  ThumbnailsOn();
  // 2200 thumbnails of earlier runs, written one second apart, and one
  // foreign file older than all of them.
  for (int i = 0; i < 2200; ++i) {
    // Six digits of i and "0001" make the ten characters of a thumbnail name: the last "1" is the
    // class, the rest path and key digits.
    const std::string name = thumbs + cachenames::Base32(uint32_t(i), 6) + "0001.jpg";
    WriteBytes(name, 1);
    SetTime(name, 1000000000 + i);
  }
  WriteBytes(thumbs + "notes.txt", 1);
  SetTime(thumbs + "notes.txt", 1000);
  // The files were written past the server, so its count has to be set by hand.
  g_ThumbnailCount = 2200;
  QonZTccb* image = Pattern(4, 4);
  std::string out;
  ASSERT_EQ(CreateThumbnail(&out, Source("a.jpg").c_str(), 0, image, false), 0);
  // The store brings the count to 2201, one above the threshold, and the trim goes down to 2000.
  // The 201 oldest, numbers 0 to 200, are deleted, and number 201 is the first to stay.
  EXPECT_EQ(g_ThumbnailCount.load(), 2000);
  const auto names = Listing(thumbs);
  // 2000 thumbnails and notes.txt are left. The text file is the oldest of all but has no cache
  // name, so it is neither counted nor deleted.
  EXPECT_EQ(names.size(), 2200u + 2u - 201u);
  EXPECT_TRUE(fs::exists(thumbs + "notes.txt"));
  EXPECT_TRUE(fs::exists(out));
  EXPECT_FALSE(fs::exists(thumbs + cachenames::Base32(200, 6) + "0001.jpg"));
  EXPECT_TRUE(fs::exists(thumbs + cachenames::Base32(201, 6) + "0001.jpg"));
  Drop(image);
}

TEST_F(QonXThumbnailServerTest, CopyKeepsTheGreatestMatchAndMoveWithoutDestinationDeletes) {
  ThumbnailsOn();
  fs::create_directories(P("copy"));
  const std::string src = Source("a.jpg"), dst = Source("copy/a.jpg", 100);
  cachenames::SourceKey sk, dk;
  ASSERT_EQ(cachenames::ReadFileKey(src.c_str(), &sk), 0);
  ASSERT_EQ(cachenames::ReadFileKey(dst.c_str(), &dk), 0);
  const std::string low = QonXThumbnailServer::MakeName(thumbs, src.c_str(), &sk, 1) + ".jpg";
  const std::string high = QonXThumbnailServer::MakeName(thumbs, src.c_str(), &sk, 3) + ".jpg";
  std::ofstream(low) << "low";
  std::ofstream(high) << "high";
  // Of the two thumbnails of the source, class 3 is copied and class 1 is deleted. The copy is
  // named with the path and key of the destination, and its text shows which file it came from.
  EXPECT_EQ(CopyThumbnail(src.c_str(), dst.c_str()), 0);
  EXPECT_FALSE(fs::exists(low));
  EXPECT_TRUE(fs::exists(high));
  const std::string copied = QonXThumbnailServer::MakeName(thumbs, dst.c_str(), &dk, 3) + ".jpg";
  std::ifstream in(copied);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "high");
  EXPECT_EQ(CopyThumbnail(P("missing").c_str(), dst.c_str()), 3);

  // The file moves: its thumbnail takes the new name.
  const std::string moved = P("moved.jpg");
  fs::rename(src, moved);
  // At this call the source is already gone from its old path. A rename keeps length and write
  // time, so the old key sk also names the thumbnail at the new path.
  EXPECT_EQ(MoveThumbnail(src.c_str(), moved.c_str()), 0);
  EXPECT_FALSE(fs::exists(high));
  EXPECT_TRUE(fs::exists(QonXThumbnailServer::MakeName(thumbs, moved.c_str(), &sk, 3) + ".jpg"));
  EXPECT_EQ(MoveThumbnail(dst.c_str(), nullptr), 0);
  EXPECT_FALSE(fs::exists(copied));
  EXPECT_EQ(MoveThumbnail(P("none").c_str(), nullptr), 3);
}

TEST_F(QonXThumbnailServerTest, OnlyNamesOfTheCacheGrammarAreTaken) {
  // In both result columns 0 means that the name is accepted. A thumbnail name has nine digits
  // from 0-9 and A-V, then a class character, so W, small letters, and nine or eleven characters
  // are refused. A cache image adds two hexadecimal quality digits and "_<width>x<height>", where
  // a suffix may follow. With "A" as class 10, "w" is 10 + 119 - 65 = 64 and byte 0xB7 is 10 + 183
  // - 65 = 128.
  const struct {
    const char* name;
    int16_t thumb, cacheImage;
  } rows[] = {
      {"0123456789.jpg", 0, 1}, {"ABCDEFGHIZ", 0, 1}, {"VVVVVVVVVZ50_160x120.qif", 1, 0},
      {"000000000050_-1x2suffix.jpg", 1, 0}, {"WWWWWWWWW0.jpg", 1, 1}, {"abcdefghi0.jpg", 1, 1},
      {"012345678.jpg", 1, 1}, {"0123456789x.jpg", 1, 1}, {"0123456789G0_1x1.qif", 1, 1},
      {"01234567895_1x1", 1, 1}, {"012345678950_x1", 1, 1}, {"012345678950_1x", 1, 1},
      {"", 1, 1}, {"notes.txt", 1, 1},
      // Cache files of the size classes 64 and 128; "@" lies below "A".
      {"VVVVVVVVVw5A_187x2.qif", 1, 0}, {"VVVVVVVVV\xB7" "65_375x5.qif", 1, 0}, {"VVVVVVVVV@5A_1x1.qif", 1, 1},
  };
  for (const auto& r : rows) {
    const size_t n = std::strlen(r.name);
    EXPECT_EQ(cachenames::ParseThumbnailName(r.name, n), r.thumb) << r.name;
    EXPECT_EQ(cachenames::ParseCacheImageName(r.name, n), r.cacheImage) << r.name;
  }
  // Matching ignores case and is tied to the start of the name. A "?" needs exactly one character,
  // while ".*" also accepts a name without any dot.
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } patterns[] = {
      {"ABC*.*", "abcdef.jpg", true}, {"ABC*.*", "abcdef", true}, {"AB?D.*", "abxd.jpg", true},
      {"AB?D.*", "abd.jpg", false}, {"AB?D.*", "ABXD", true}, {"ABC*.*", "xabc.jpg", false},
  };
  for (const auto& p : patterns) EXPECT_EQ(cachenames::MatchPattern(p.pattern, p.name), p.match) << p.pattern;
}

TEST_F(ImageCacheFolderTest, NamesEqualThePythonModelAndTheCallersKeyNeedsNoFile) {
  ShiftJisPaths sjis;
  CacheOn();
  // This one file supplies the bytes for every store; the paths in the rows only go into the
  // names.
  const std::string file = Source("picture.jpg", 10);
  const struct {
    const char* path;
    uint32_t p;
    int64_t seconds;
    uint32_t length;
    int32_t cls;
    int32_t quality;
    int32_t w, h;
  } rows[] = {
      {"C:/Photos/a.jpg", 0, 1700000000, 100, 1, -1, 160, 120},
      {"E:/Photos/a.jpg", 0, 1700000000, 100, 1, 101, 160, 120},
      {"C:/Photos/a.jpg", 1, 1700000000, 100, 1, 90, 160, 120},
      {"/x/\x82\xa0.tif", 0x40000000u, 1, 0xFFFFFFFFu, 35, 60, 1, 7000},
      {"/x/b.tif", 0xFFFFFFFFu, 946684800, 3, 10, 0, 0, 0},
  };
  std::string requests;
  std::vector<std::string> ours;
  for (const auto& r : rows) {
    std::string out;
    // The sources do not exist: the caller's time and length stand.
    ASSERT_EQ(g_ImageCacheFolder.StoreFile(&out, file.c_str(), r.w, r.h, r.path, r.cls, r.quality, nullptr, true, r.p,
                                           &r.seconds, r.length),
              0);
    ASSERT_EQ(out.substr(0, cache.size()), cache);
    ASSERT_EQ(out.substr(out.size() - 4), ".jpg");
    // Cuts off the folder and the four characters of ".jpg", leaving what the model computes.
    ours.push_back(out.substr(cache.size(), out.size() - cache.size() - 4));
    requests += std::string("cache\t") + r.path + "\t" + std::to_string(r.p) + "\t" + std::to_string(r.seconds) +
                "\t" + std::to_string(r.length) + "\t" + std::to_string(r.cls) + "\t" + std::to_string(r.quality) +
                "\t" + std::to_string(r.w) + "\t" + std::to_string(r.h) + "\n";
  }
  EXPECT_EQ(ours, ModelNames(dir, requests));
  // Quality stands in hexadecimal behind the ten leading characters: -1 is stored as 0x50 = 80,
  // and 101 as 0x65.
  EXPECT_EQ(ours[0].substr(10, 2), "50");
  EXPECT_EQ(ours[1].substr(10, 2), "65");
  EXPECT_EQ(ours[0].substr(0, 6), ours[1].substr(0, 6));
  // The two rows differ in p and in quality. The value p goes into the first six digits, so one
  // path can have several groups of cache images.
  EXPECT_NE(ours[0].substr(0, 6), ours[2].substr(0, 6));
  // The search finds them by the source's prefix.
  const int64_t t = 1700000000;
  // Rows 0 and 1 differ only in drive and quality and are both found, even from drive D. Row 2 has
  // p = 1 and is left out.
  auto found = g_ImageCacheFolder.Search("D:/Photos/a.jpg", 0, 0, &t, 100);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), 2u);
}

TEST_F(ImageCacheFolderTest, QualityOneHundredAndOneSavesInStorageModeOne) {
  CacheOn();
  QonZTccb* image = Pattern(20, 10);
  const int64_t t = 1700000000;
  std::string a, b;
  ASSERT_EQ(g_ImageCacheFolder.StoreImage(&a, image, "/p/a", 2, 101, nullptr, false, 0, &t, 5), 0);
  ASSERT_EQ(g_ImageCacheFolder.StoreImage(&b, image, "/p/b", 2, -1, "s", false, 0, &t, 5), 0);
  EXPECT_NE(a.find("65_20x10.qif"), std::string::npos);
  EXPECT_NE(b.find("50_20x10s.qif"), std::string::npos);
  // The same picture saved directly in the two modes.
  const std::string m1 = P("m1.qif"), m2 = P("m2.qif");
  ASSERT_EQ(SaveTccbImageFile(image, m1.c_str(), nullptr, 1, nullptr), 0);
  EXPECT_EQ(fs::file_size(a), fs::file_size(m1));
  QonZRect r;
  EXPECT_EQ(GetImageFileRect(&r, a.c_str()), 0);
  EXPECT_EQ(r.Width(), 20);
  // Both stores are counted by their size on disc. The comparison stands before the repeated
  // stores, so it covers exactly these two files.
  EXPECT_EQ(g_ImageCacheFolder.m_Total.load(), fs::file_size(a) + fs::file_size(b));
  // Without overwriting, a second store keeps the first file.
  SetTime(a, 1000000);
  std::string again;
  // The answer 7 means that the file was already there; the write time set back above proves that
  // it was not rewritten. With the overwrite flag true, the next store replaces it and answers 0.
  EXPECT_EQ(g_ImageCacheFolder.StoreImage(&again, image, "/p/a", 2, 101, nullptr, false, 0, &t, 5), 7);
  EXPECT_EQ(WriteTime(a), 1000000);
  EXPECT_EQ(g_ImageCacheFolder.StoreImage(&again, image, "/p/a", 2, 101, nullptr, true, 0, &t, 5), 0);
  EXPECT_NE(WriteTime(a), 1000000);
  Drop(image);
}

TEST_F(ImageCacheFolderTest, SwitchedOffAnswersTwoAndWritesNothing) {
  const std::string src = Source("a.jpg");
  QonZTccb* image = Pattern(4, 4);
  std::string out;
  const int64_t t = 1700000000;
  // Round 0 has a folder but is switched off; round 1 is switched on with an empty folder name.
  for (int enabled = 0; enabled < 2; ++enabled) {
    g_ImageCacheFolder.m_Enabled = enabled != 0;
    g_ImageCacheFolder.m_Folder = enabled ? "" : cache;
    // Cleared in each round so that the 2 read below comes from this search. A search returns
    // nothing on failure and leaves the reason in this field.
    g_ImageCacheFolder.m_LastStatus = 0;
    EXPECT_FALSE(SearchCacheImages(src.c_str(), 0, 0, nullptr, 0));
    EXPECT_EQ(g_ImageCacheFolder.m_LastStatus.load(), 2);
    EXPECT_EQ(StoreCacheImage(&out, image, src.c_str(), 1, 90, nullptr, true, 0, &t, 5), 2);
    EXPECT_EQ(StoreCacheFile(&out, src.c_str(), 4, 4, src.c_str(), 1, 90, nullptr, true, 0, &t, 5), 2);
    // 1 GiB is far beyond the budget, so a trim that overlooked the switch would go to work.
    g_ImageCacheFolder.m_Total = 1u << 30;
    g_ImageCacheFolder.Trim(0);
  }
  EXPECT_TRUE(Listing(cache).empty());
  CacheOn();
  EXPECT_FALSE(SearchCacheImages(cache.c_str(), 0, 0, nullptr, 0));
  EXPECT_EQ(g_ImageCacheFolder.m_LastStatus.load(), 7);
  EXPECT_FALSE(SearchCacheImages(P("missing").c_str(), 0, 0, nullptr, 0));
  EXPECT_EQ(g_ImageCacheFolder.m_LastStatus.load(), 3);
  Drop(image);
}

namespace {
// n cache files of size bytes of earlier runs, written one second apart
// from start on; their names.
std::vector<std::string> OldCacheFiles(const std::string& cache, int n, size_t size, time_t start) {
  // The number i gives each file its own path digits, and its time follows the same order, so
  // names[0] is the oldest. The folder's running total is not touched; a test that needs these
  // bytes counted sets m_Total itself.
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    const std::string name = cachenames::Base32(uint32_t(i), 6) + "0001" + "50_10x10.qif";
    WriteBytes(cache + name, size);
    SetTime(cache + name, start + i);
    names.push_back(name);
  }
  return names;
}

// Adds up only files whose names follow the cache grammar, so foreign files never enter the
// comparison with m_Total.
uint64_t CacheBytes(const std::string& cache) {
  uint64_t sum = 0;
  for (const std::string& n : Listing(cache))
    if (cachenames::ParseCacheImageName(n.c_str(), n.size()) == 0) sum += fs::file_size(cache + n);
  return sum;
}
}  // namespace

// The running total starts at 0 and knows nothing of the 20 old files until a trim lists the
// folder. That is why 4,300,000 bytes can lie there before the 24th store sets off the trim.
TEST_F(ImageCacheFolderTest, StoresPastTheBudgetDeleteTheOldestFiles) {
  CacheOn();
  const auto old = OldCacheFiles(cache, 20, 100000, 1000000000);
  WriteBytes(cache + "foreign.bin", 100000);
  SetTime(cache + "foreign.bin", 1000);
  const std::string file = Source("big.jpg", 100000);
  std::string out;
  for (uint32_t i = 0; i < 23; ++i) {
    const int64_t t = 1700000000;
    // The counter i is passed as p, which changes the path digits, so each store makes a new file
    // instead of meeting the one before.
    ASSERT_EQ(StoreCacheFile(&out, file.c_str(), 10, 10, "/p/s", 1, 90, nullptr, false, i, &t, 7), 0);
  }
  // 2,300,000 stored bytes: not yet past 2,306,867.
  EXPECT_EQ(CacheBytes(cache), 4300000u);
  const int64_t t = 1700000000;
  ASSERT_EQ(StoreCacheFile(&out, file.c_str(), 10, 10, "/p/s", 1, 90, nullptr, false, 23, &t, 7), 0);
  const uint64_t left = CacheBytes(cache);
  // The trim counts the whole folder, 4,400,000 bytes, and deletes oldest first until at most
  // 2,097,151 are left. In steps of 100,000 that is 2,000,000: the 20 old files and four of the
  // new ones go.
  EXPECT_LE(left, 2097151u);
  EXPECT_GT(left, 2097151u - 100000u);
  EXPECT_EQ(g_ImageCacheFolder.m_Total.load(), left);
  for (const std::string& n : old) EXPECT_FALSE(fs::exists(cache + n)) << n;
  EXPECT_TRUE(fs::exists(cache + "foreign.bin"));
}

TEST_F(ImageCacheFolderTest, TheFreeSpaceFloorCountsInSixtyFourBits) {
  // The floor is 20,971,520 bytes, which is 20 MiB. The last row is one byte short of it in its
  // low 32 bits, so a probe result cut to 32 bits would wrongly trim there.
  const struct {
    uint64_t free;
    bool trims;
  } rows[] = {
      {20971520u - 300000u, true},
      {20971520u, false},
      {(uint64_t(1) << 32) + 1000u, false},   // 4 GiB and a little: 32 bits would read 1000
      {(uint64_t(3) << 40), false},           // above 2 TiB
      {(uint64_t(1) << 41) + 20971520u - 1u, false},
  };
  for (const auto& r : rows) {
    fs::remove_all(cache);
    fs::create_directories(cache);
    // Called before the probe is set, because it installs its own. The folder was emptied first,
    // so each row starts with the same ten files.
    CacheOn();
    const uint64_t freeBytes = r.free;
    g_ImageCacheFolder.SetFreeSpaceProbe([freeBytes](const char*, uint64_t* b) { return *b = freeBytes, true; });
    OldCacheFiles(cache, 10, 100000, 1000000000);
    // One million bytes is well inside the normal budget, so only a lack of free space can cause a
    // deletion.
    g_ImageCacheFolder.m_Total = 1000000;
    g_ImageCacheFolder.Trim(0);
    const uint64_t left = CacheBytes(cache);
    // With 300,000 bytes lacking, the limit falls to 700,000 and the target to 700,000 * 10 / 11 =
    // 636,363, which leaves room for six files at most.
    if (r.trims) {
      // Limit 700,000 less the shortfall... the budget target of it.
      EXPECT_LE(left, (1000000u - 300000u) * 10 / 11) << r.free;
      EXPECT_EQ(g_ImageCacheFolder.m_Total.load(), left);
    } else {
      EXPECT_EQ(left, 1000000u) << r.free;
      EXPECT_EQ(g_ImageCacheFolder.m_Total.load(), 1000000u);
    }
  }
}

TEST_F(ImageCacheFolderTest, AFileThatCannotBeDeletedStaysCounted) {
  CacheOn();
  const auto old = OldCacheFiles(cache, 30, 100000, 1000000000);
  const std::string stuck = cache + old[0];
  // Answers false for the oldest file without touching it and really deletes the others.
  g_ImageCacheFolder.SetRemoveHook([stuck](const char* p) { return stuck != p && ::unlink(p) == 0; });
  g_ImageCacheFolder.m_Total = 3000000;
  g_ImageCacheFolder.Trim(0);
  EXPECT_TRUE(fs::exists(stuck));
  const uint64_t left = CacheBytes(cache);
  // To get from 3,000,000 to at most 2,097,151 bytes, ten files have to go. The refused one does
  // not count towards them and stays in the total, so the deletions reach one file further.
  EXPECT_EQ(g_ImageCacheFolder.m_Total.load(), left);
  EXPECT_LE(left, 2097151u);
  // The oldest deletable files went in its place.
  EXPECT_FALSE(fs::exists(cache + old[1]));
  EXPECT_TRUE(fs::exists(cache + old[29]));
}

TEST_F(ImageCacheFolderTest, AStoreFinishingAsATrimBeginsIsCountedOnce) {
  CacheOn();
  OldCacheFiles(cache, 30, 100000, 1000000000);
  const std::string file = Source("new.jpg", 5000);
  // The store lands while the trim asks for the free space, before it
  // lists the folder.
  bool stored = false;
  g_ImageCacheFolder.SetFreeSpaceProbe([&](const char*, uint64_t* b) {
    if (!stored) {
      // Set before the store, so that a free-space question asked by the store itself does not
      // start another one. The store runs on the trimming thread, inside the probe.
      stored = true;
      const int64_t t = 1700000000;
      std::string out;
      EXPECT_EQ(StoreCacheFile(&out, file.c_str(), 10, 10, "/p/new", 1, 90, nullptr, false, 0, &t, 7), 0);
    }
    return *b = uint64_t(1) << 40, true;
  });
  g_ImageCacheFolder.m_Total = 3000000;
  g_ImageCacheFolder.Trim(0);
  ASSERT_TRUE(stored);
  const uint64_t left = CacheBytes(cache);
  EXPECT_LE(left, 2097151u);
  // The new file has raised the total and is also found when the folder is listed. Its 5000 bytes
  // must appear once in the result, neither lost nor doubled.
  EXPECT_EQ(g_ImageCacheFolder.m_Total.load(), left);
}

namespace {
// A store by copying under the server's lock, as the browser's own entry
// point does.
int16_t StoreThumbnailFileForTest(const char* source) {
  QonZSpinLockGuard hold(&g_ThumbnailLock);
  QonXThumbnailServer server;
  std::string out;
  // The source serves both as the file to copy and as the path that names the thumbnail, so its
  // bytes need not be a picture.
  return server.StoreFile(&out, source, 2, source, false);
}
}  // namespace

// Both caches in folders of a temporary folder, with room to spare on the
// disc; the globals are put back afterwards.
class CacheStoreThreadStress : public ::testing::Test {
protected:
  void SetUp() override {
    char templ[] = "/tmp/qon-cache-stress-XXXXXX";
    // mkdtemp writes the final name into the array, so it cannot be a constant string. When it
    // fails, dir_ stays empty, and TearDown then removes nothing.
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
    thumbs_ = dir_ + "/t/";
    cache_ = dir_ + "/c/";
    fs::create_directories(thumbs_);
    fs::create_directories(cache_);
    savedLimit_ = g_ImageCacheFolder.m_Limit1;
  }
  void TearDown() override {
    g_ThumbnailEnabled = false;
    g_ThumbnailFolder.clear();
    g_ThumbnailCount = 0;
    g_ImageCacheFolder.m_Limit1 = savedLimit_;
    g_ImageCacheFolder.m_Enabled = false;
    g_ImageCacheFolder.m_Folder.clear();
    g_ImageCacheFolder.m_Total = 0;
    g_ImageCacheFolder.SetFreeSpaceProbe(nullptr);
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Turns both caches on; the thumbnail folder counts `thumbnails` files.
  void Enable(int thumbnails) {
    // These globals are set without a lock, so this has to run before any thread is started.
    g_ThumbnailFolder = thumbs_;
    g_ThumbnailEnabled = true;
    g_ThumbnailCount = thumbnails;
    g_ImageCacheFolder.m_Folder = cache_;
    g_ImageCacheFolder.m_Enabled = true;
    g_ImageCacheFolder.m_Total = 0;
    g_ImageCacheFolder.SetFreeSpaceProbe([](const char*, uint64_t* b) { return *b = uint64_t(1) << 40, true; });
  }
  // n source files of 50, 51, ... bytes.
  std::vector<std::string> Sources(int n) const {
    std::vector<std::string> sources;
    for (int i = 0; i < n; ++i) {
      sources.push_back(dir_ + "/s" + std::to_string(i) + ".jpg");
      // Every source has another size, so a file lost or counted twice changes the byte total by
      // an amount of its own.
      WriteBytes(sources.back(), 50 + size_t(i));
    }
    return sources;
  }
  // Starts `threads` threads, thread t storing sources t * each to
  // t * each + each - 1 in both caches and finding each one's thumbnail
  // again (and, with `search`, its cache image).
  static std::vector<std::thread> StoreFromThreads(const std::vector<std::string>& sources, int threads, int each,
                                                   bool search) {
    // The threads hold a reference to sources, so the caller must keep the vector alive and
    // unchanged until all are joined.
    std::vector<std::thread> started;
    for (int t = 0; t < threads; ++t)
      started.emplace_back([&sources, t, each, search] {
        for (int i = 0; i < each; ++i) {
          // The ranges do not overlap: with 40 each, thread 2 stores sources 80 to 119. No two
          // threads compete for the same name, and every store can be expected to answer 0.
          const std::string& src = sources[size_t(t * each + i)];
          std::string out;
          EXPECT_EQ(StoreCacheFile(&out, src.c_str(), 1, 1, src.c_str(), 1, 90, nullptr, false, 0, nullptr, 0), 0);
          EXPECT_EQ(StoreThumbnailFileForTest(src.c_str()), 0);
          // With trims, only the older thumbnails of earlier runs go.
          EXPECT_EQ(GetThumbnail(&out, src.c_str(), -1, false, false), 0);
          // Asked for only in a run without trims, since a trim by another thread may already have
          // deleted the image.
          if (search) {
            EXPECT_TRUE(SearchCacheImages(src.c_str(), 0, 0, nullptr, 0));
          }
        }
      });
    return started;
  }

  std::string dir_, thumbs_, cache_;
  uint64_t savedLimit_ = 0;
};

TEST_F(CacheStoreThreadStress, ThreadsStoreThumbnailsAndCacheImagesAtOnce) {
  // Built without the tile store: thumbnails are stored by copying.
  Enable(0);
  constexpr int kThreads = 4, kEach = 40;
  const std::vector<std::string> sources = Sources(kThreads * kEach);
  for (auto& th : StoreFromThreads(sources, kThreads, kEach, true)) th.join();
  // 4 * 40 = 160 stores must give a count of 160; an increment lost between threads would leave it
  // lower than the number of files.
  EXPECT_EQ(g_ThumbnailCount.load(), kThreads * kEach);
  EXPECT_EQ(Listing(thumbs_).size(), size_t(kThreads * kEach));
  uint64_t bytes = 0;
  for (const auto& n : Listing(cache_)) bytes += fs::file_size(cache_ + n);
  EXPECT_EQ(g_ImageCacheFolder.m_Total.load(), bytes);
}

TEST_F(CacheStoreThreadStress, TrimsRunWhileThreadsStore) {
  // Small budgets: the image cache keeps about 2,000 bytes and the
  // thumbnail cache starts a few stores below its threshold, so both trims
  // run again and again between the threads' stores.
  constexpr int kOld = 2195;
  for (int i = 0; i < kOld; ++i) {
    const std::string name = thumbs_ + cachenames::Base32(uint32_t(i), 6) + "0001.jpg";
    WriteBytes(name, 1);
    SetTime(name, 1000000000 + i);
  }
  Enable(kOld);
  // The base class of this change is the saved limit, which TearDown restores. All 240 sources
  // together hold 40,680 bytes, about twenty times this limit, so the image cache has to trim.
  g_ImageCacheFolder.m_Limit1 = 2000;
  constexpr int kThreads = 4, kEach = 60;
  const std::vector<std::string> sources = Sources(kThreads * kEach);
  std::atomic<bool> storing{true};
  std::vector<std::thread> threads = StoreFromThreads(sources, kThreads, kEach, false);
  // A reader that lists the cache while it is trimmed.
  std::thread reader([&] {
    while (storing.load()) (void)SearchCacheImages(sources[0].c_str(), 0, 0, nullptr, 0);
  });
  for (auto& th : threads) th.join();
  // Cleared after the storing threads are joined, so the reader keeps listing during all stores
  // and trims, and then ends its loop.
  storing = false;
  reader.join();

  auto cacheFiles = [&] {
    uint64_t bytes = 0;
    size_t n = 0;
    for (const auto& name : Listing(cache_)) {
      bytes += fs::file_size(cache_ + name);
      ++n;
    }
    return std::make_pair(n, bytes);
  };
  // Taken after all threads have ended, so that the files and m_Total stand still while they are
  // compared.
  const auto [files, bytes] = cacheFiles();
  EXPECT_EQ(g_ImageCacheFolder.m_Total.load(), bytes) << "every stored and trimmed byte counted once";
  EXPECT_LT(files, size_t(kThreads * kEach)) << "trims ran";
  g_ImageCacheFolder.Trim(0);
  const auto [filesAfter, bytesAfter] = cacheFiles();
  // The limit with a tenth on top, 2000 + 200, is the most that may remain after a trim with no
  // other thread at work.
  EXPECT_LE(bytesAfter, 2200u);
  EXPECT_GT(filesAfter, 0u);
  EXPECT_EQ(g_ImageCacheFolder.m_Total.load(), bytesAfter);

  // Two thumbnail trims of 201 files each, all of earlier runs.
  const int want = kOld + kThreads * kEach - 2 * 201;
  // The sixth store reaches 2201 and trims to 2000, 201 more stores do so again, and the last 33
  // end at 2033. This equals 2195 + 240 - 402.
  EXPECT_EQ(g_ThumbnailCount.load(), want);
  EXPECT_EQ(Listing(thumbs_).size(), size_t(want));
  // The files of earlier runs carry times from 2001, so the 402 deletions fall on them and every
  // thumbnail stored here must still be found.
  for (const std::string& src : sources) {
    std::string out;
    EXPECT_EQ(GetThumbnail(&out, src.c_str(), -1, false, false), 0) << src;
  }
}
