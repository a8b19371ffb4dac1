// The browser's thumbnail cache server: the switch, which images count as
// scrambled, the kind in a cache name, and the cache files it writes, read
// back by djpeg (plain) and through the scrambled-file transfer.
#include "browser/QonNThumbnailServer2.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/metadata/QonZScrambledFile.h"
#include "QonBasicLibs/tiles/tests/TccbImageFileFixture.h"
#include "codecs/formats/jpeg/tests/JpegTestFiles.h"
#include "codecs/jpeg/JpegReadFacade.h"
#include "platform/tests/RequiredTool.h"

namespace {

namespace fs = std::filesystem;

TEST(QonNThumbnailServer2Names, ScrambledPathsAndKinds) {
  struct Case {
    const char* path;
    bool scrambled;
  };
  for (const Case& c : {Case{"/a/b.jpg.$QONS1", true}, Case{"b.jpg.$qons1", true}, Case{"/a/b.$qons1.jpg", false},
                        Case{"/a.$qons1/b", false}, Case{"b$qons1", false}, Case{"/a/b.jpg", false}}) {
    EXPECT_EQ(QonNThumbnailServer2::IsScrambledImagePath(c.path), c.scrambled) << c.path;
  }
  QonNThumbnailServer2 server;
  struct Kind {
    const char* path;
    int32_t kind;
  };
  for (const Kind& k : {Kind{"/t/abcdefghi", -1}, Kind{"/t/abcdefghi.jpg", -1}, Kind{"/t/abcdefghi3.jpg", 3},
                        Kind{"abcdefghiB", 11}, Kind{"/t/abcdefghi-.jpg", -1}}) {
    EXPECT_EQ(server.GetThumbnailKind(k.path), k.kind) << k.path;
  }
}

class QonNThumbnailServer2 : public TccbImageFileTest {
protected:
  void SetUp() override {
    TccbImageFileTest::SetUp();
    if (!qon_test::HaveJpegTools())
      QON_SKIP_WITHOUT_TOOL("convert, cjpeg, djpeg or jpegtran", "imagemagick libjpeg-turbo-progs");
    thumbs = dir + "/$Thumbnail/";
    fs::create_directories(thumbs);
    g_ThumbnailFolder = thumbs;
    const std::string jpg = dir + "/picture.jpg";
    ASSERT_TRUE(qon_test::Sh("convert -size 64x48 gradient:red-blue " + jpg));
    const std::string bytes = qon_test::ReadFileText(jpg);
    QonZStorageMemBrowse memory(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
    image = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    ASSERT_EQ(ReadJpegToTccb(&memory, image, false), 0);
  }
  void TearDown() override {
    g_ThumbnailEnabled = false;
    g_ThumbnailFolder.clear();
    g_ThumbnailCount = 0;
    if (image) sec->DeleteTccb(image);
    TccbImageFileTest::TearDown();
  }
  std::string Source(const std::string& name) {
    const std::string p = dir + "/" + name;
    EXPECT_TRUE(qon_test::WriteFile(p, std::string("some image bytes")));
    return p;
  }
  std::vector<std::string> CacheFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(thumbs)) names.push_back(e.path().filename().string());
    return names;
  }
  // "width height" of a JPEG as djpeg decodes it, or "".
  std::string DjpegSize(const std::string& path) {
    int w = 0, h = 0;
    const std::string pnm = qon_test::OutputAnyStatus("djpeg -pnm '" + path + "'");
    if (qon_test::PnmSamples(pnm, &w, &h).empty()) return "";
    return std::to_string(w) + " " + std::to_string(h);
  }

  std::string thumbs;
  QonZTccb* image = nullptr;
};

TEST_F(QonNThumbnailServer2, SwitchedOffStoresNothing) {
  const std::string source = Source("a.jpg");
  std::string out = "left over";
  EXPECT_EQ(::QonNThumbnailServer2::StoreThumbnail(&out, source.c_str(), 1, image, false, ""), 2);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(QonNThumbnailServer2, PlainAndScrambledCacheFiles) {
  g_ThumbnailEnabled = true;
  struct Case {
    const char* name;
    const char* key;
    int32_t status;
    bool scrambled;
  };
  for (const Case& c : {Case{"plain.jpg", "", 0, false}, Case{"plain-key.jpg", "k", 0, false},
                        Case{"x.$qons1.jpg", "k", 0, false}, Case{"s.jpg.$QONS1", "secret", 0, true},
                        Case{"t.jpg.$qons1", "", 6, true}}) {
    SCOPED_TRACE(c.name);
    const std::string source = Source(c.name);
    std::string out;
    ASSERT_EQ(::QonNThumbnailServer2::StoreThumbnail(&out, source.c_str(), 2, image, false, c.key), c.status);
    if (c.status != 0) {
      EXPECT_EQ(out, "");
      continue;
    }
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.rfind(thumbs, 0), 0u) << out;
    ::QonNThumbnailServer2 server;
    EXPECT_EQ(server.GetThumbnailKind(out.c_str()), 2);
    if (!c.scrambled) {
      EXPECT_EQ(DjpegSize(out), "64 48");
      continue;
    }
    EXPECT_EQ(DjpegSize(out), "") << "a scrambled cache file is no JPEG";
    QonZScrambleKey key;
    SetHashedName(&key, c.key);
    QonZStorageFile file(out.c_str());
    ASSERT_EQ(file.Open(QON_FILE_READ), 0);
    QonZStorageMemoryWrite plain;
    ASSERT_EQ(ConvertScrambledFile(key, &file, &plain, 0, nullptr, nullptr, 0), 0);
    const std::string restored = dir + "/restored.jpg";
    ASSERT_TRUE(qon_test::WriteFile(
        restored, std::string(reinterpret_cast<const char*>(plain.GetData()), size_t(plain.GetSize()))));
    EXPECT_EQ(DjpegSize(restored), "64 48");
  }
  // Four files written, none for the keyless scrambled image, no temporary
  // file left.
  EXPECT_EQ(CacheFiles().size(), 4u);
  // A kind already stored is not stored again unless forced.
  const std::string source = dir + "/plain.jpg";
  EXPECT_EQ(::QonNThumbnailServer2::StoreThumbnail(nullptr, source.c_str(), 2, image, false, ""), 7);
  EXPECT_EQ(::QonNThumbnailServer2::StoreThumbnail(nullptr, source.c_str(), 2, image, true, ""), 0);
  EXPECT_EQ(CacheFiles().size(), 4u);
}

TEST_F(QonNThumbnailServer2, AWriteFailingPartWayLeavesNoCacheFile) {
  g_ThumbnailEnabled = true;
  const std::string source = Source("big.jpg");
  // Files of this process may grow to 100 bytes only: the write of the
  // cache file fails after its first bytes.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  limited.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &limited);
  std::string out;
  const int32_t status = ::QonNThumbnailServer2::StoreThumbnail(&out, source.c_str(), 1, image, false, "");
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(status, 6);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(CacheFiles().empty());
  // With room again the same store succeeds.
  EXPECT_EQ(::QonNThumbnailServer2::StoreThumbnail(&out, source.c_str(), 1, image, false, ""), 0);
  EXPECT_EQ(DjpegSize(out), "64 48");
}

}  // namespace
