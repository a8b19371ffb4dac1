// Building one thumbnail through the worker's loop: the reduced JPEG decode
// and the full path, the fit into the box, files that give nothing, the
// open test against a lock the test holds, the cache kinds, the turn by the
// angle, the Exif thumbnail with its letterbox bands, the ".thm" companion,
// raw frames through the engine, and the pixels against ImageMagick.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>
#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGLibraryStart.h"
#include "browser/QonNThumbnailServer2.h"
#include "platform/DriveType.h"
#include "browser/tests/ThumbFakeReaders.h"
#include "browser/tests/ThumbTestFiles.h"
#include "imaging/elements/QonXThumbnailServer.h"
#include "platform/tests/RequiredTool.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using thumb_test::Request;
using thumb_test::ThumbBuildTest;

class QonNThumbBuild : public ThumbBuildTest {
protected:
  void SetUp() override {
    ThumbBuildTest::SetUp();
    if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("convert, cjpeg, djpeg or jpegtran", "imagemagick libjpeg-turbo-progs");
  }
  // A smooth JPEG of the size: plasma made small and resized, so that large
  // sizes are made quickly.
  std::string Smooth(const std::string& name, int32_t w, int32_t h, const std::string& extra = "") {
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(qon_test::Sh("convert -seed 3 -size 160x120 plasma:fractal -blur 0x4 -resize " + std::to_string(w) +
                             "x" + std::to_string(h) + "! " + extra + " -quality 92 " + path));
    return path;
  }
  static bool HaveExiftool() { return qon_test::Sh("command -v exiftool"); }
};

TEST_F(QonNThumbBuild, ReducedDecodeFullPathAndOwnSize) {
  struct Case {
    const char* name;
    int32_t w, h;
    int32_t zoomedFromWidth;  // 0: no zoom
    int32_t thumbWidth, thumbHeight;
  };
  // 2000 x 1500 decodes at an eighth to 250 x 188, within 1.5 times the fit
  // width of 186: that decode is the thumbnail as it is.
  for (const Case& c : {Case{"big.jpg", 4000, 3000, 500, 186, 140}, Case{"edge.jpg", 1279, 959, 1279, 186, 140},
                        Case{"eighth.jpg", 2000, 1500, 0, 250, 188}, Case{"small.jpg", 120, 90, 120, 120, 90}}) {
    SCOPED_TRACE(c.name);
    const std::string path = Smooth(c.name, c.w, c.h);
    worker->ClearZooms();
    auto r = Request(path, 1);
    ASSERT_EQ(Run(r.get()), kQonNNotifyDone);
    EXPECT_EQ(r->state, kQonNStateDone);
    EXPECT_EQ(r->resultKind, 1);
    const QonZRect got = Rect(r->thumbnail);
    EXPECT_EQ(got.Width(), c.thumbWidth);
    EXPECT_EQ(got.Height(), c.thumbHeight);
    EXPECT_EQ(r->thumbnailRect.Width(), c.thumbWidth);
    const auto zooms = worker->Zooms();
    if (c.zoomedFromWidth == 0) {
      EXPECT_TRUE(zooms.empty());
    } else {
      ASSERT_EQ(zooms.size(), 1u);
      EXPECT_EQ(zooms[0].sourceWidth, c.zoomedFromWidth) << "500: the decode at an eighth; else the full decode";
    }
    // Against ImageMagick's thumbnail of the same file and size.
    const std::vector<uint8_t> magick = thumb_test::MagickBgr(
        path, "-thumbnail " + std::to_string(c.thumbWidth) + "x" + std::to_string(c.thumbHeight) + "!");
    const double d = MeanDifference(r->thumbnail, magick);
    EXPECT_GE(d, 0);
    EXPECT_LE(d, 6.0);
    RecordProperty(std::string(c.name) + "_mean_difference", std::to_string(d));
  }
}

TEST_F(QonNThumbBuild, NothingToBuildEndsAtOnceWithCodeTwo) {
  const std::string jpg = Smooth("real.jpg", 64, 48);
  fs::create_directory(dir + "/folder.jpg");
  fs::create_symlink(jpg, dir + "/link.jpg");
  ASSERT_TRUE(qon_test::WriteFile(dir + "/notes.txt", "text"));
  for (const char* name : {"folder.jpg", "link.jpg", "missing.jpg", "notes.txt"}) {
    SCOPED_TRACE(name);
    auto r = Request(dir + "/" + name, 1);
    const auto start = Clock::now();
    ASSERT_EQ(Run(r.get()), kQonNNotifyNoThumbnail);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(150)) << "no open attempts";
    EXPECT_EQ(r->state, kQonNStateFailed);
    EXPECT_EQ(r->thumbnail, nullptr);
  }
}

TEST_F(QonNThumbBuild, LockedFileIsRetriedThenBuiltOrFailedAfterTheCap) {
  EXPECT_EQ(worker->openAttempts.load(), 50) << "ten seconds at 200 ms";
  const std::string path = Smooth("busy.jpg", 64, 48);
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // Released after about 700 ms: built at the fifth attempt or so.
  std::thread release([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ::flock(fd, LOCK_UN);
  });
  auto r = Request(path, 1);
  auto start = Clock::now();
  ASSERT_EQ(Run(r.get()), kQonNNotifyDone);
  const auto waited = Clock::now() - start;
  release.join();
  EXPECT_GE(waited, std::chrono::milliseconds(700));
  EXPECT_LT(waited, std::chrono::milliseconds(2500));
  EXPECT_NE(r->thumbnail, nullptr);
  // Held for good: failed after the cap (here 4 attempts, 3 pauses).
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  worker->openAttempts = 4;
  auto again = Request(path, 1, 1);
  start = Clock::now();
  ASSERT_EQ(Run(again.get()), kQonNNotifyNoThumbnail);
  const auto failedAfter = Clock::now() - start;
  EXPECT_GE(failedAfter, std::chrono::milliseconds(550));
  EXPECT_LT(failedAfter, std::chrono::milliseconds(2000));
  EXPECT_EQ(again->state, kQonNStateFailed);
  // A reader's shared lock does not hold the build up.
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  auto shared = Request(path, 1, 2);
  ASSERT_EQ(Run(shared.get()), kQonNNotifyDone);
  ::close(fd);
}

TEST_F(QonNThumbBuild, CacheKindsAndTheStoreOption) {
  const std::string thumbs = dir + "/$Thumbnail/";
  fs::create_directories(thumbs);
  g_ThumbnailFolder = thumbs;
  g_ThumbnailEnabled = true;
  struct Off {
    ~Off() {
      g_ThumbnailEnabled = false;
      g_ThumbnailFolder.clear();
    }
  } off;
  const std::string path = Smooth("cached.jpg", 320, 240);
  // A green kind-0 entry for the file.
  QonZTccb* green = New();
  std::vector<uint32_t> px(40 * 30, 0xFF00FF00u);
  ASSERT_EQ(green->CopyBlocksFrom(QonZRect(0, 0, 40, 30), QonZRect(0, 0, 40, 30), px.data(), 40, 30), 0);
  ASSERT_EQ(QonNThumbnailServer2::StoreThumbnail(nullptr, path.c_str(), 0, green, false, ""), 0);
  sec->DeleteTccb(green);
  auto isGreen = [&](QonZTccb* t) {
    const QonZRect r = Rect(t);
    const std::vector<uint8_t> p = Pixels(t, r);
    return r.Width() == 40 && p.size() > 3 && p[0] < 20 && p[1] > 235 && p[2] < 20;
  };
  auto kind0 = Request(path, 0);
  ASSERT_EQ(Run(kind0.get()), kQonNNotifyDone);
  EXPECT_TRUE(isGreen(kind0->thumbnail)) << "kind 0 served from the cache";
  EXPECT_EQ(kind0->imageRect, QonZRect(0, 0, 320, 240)) << "size measured for a cached thumbnail";
  auto kind1 = Request(path, 1, 1);
  ASSERT_EQ(Run(kind1.get()), kQonNNotifyDone);
  EXPECT_FALSE(isGreen(kind1->thumbnail)) << "a kind-0 entry does not serve kind 1";
  EXPECT_EQ(Rect(kind1->thumbnail).Width(), 186);
  // With the store option the built kind-1 thumbnail goes into the cache
  // and serves the next kind-1 request (no zoom then).
  worker->storeToCache = 1;
  auto store = Request(path, 1, 2);
  ASSERT_EQ(Run(store.get()), kQonNNotifyDone);
  std::string found;
  ASSERT_EQ(GetThumbnail(&found, path.c_str(), 1, false, false), 0);
  worker->ClearZooms();
  auto served = Request(path, 2, 3);
  ASSERT_EQ(Run(served.get()), kQonNNotifyDone);
  EXPECT_EQ(worker->Zooms().size(), 1u) << "a kind-1 entry does not serve kind 2";
  worker->ClearZooms();
  auto fromCache = Request(path, 1, 4);
  ASSERT_EQ(Run(fromCache.get()), kQonNNotifyDone);
  EXPECT_TRUE(worker->Zooms().empty());
  EXPECT_EQ(Rect(fromCache->thumbnail).Width(), 186);
}

TEST_F(QonNThumbBuild, AngleTurnsTheThumbnailUnlessRotateIsOff) {
  const std::string path = Smooth("turn.jpg", 160, 100);
  auto plain = Request(path, 1);
  worker->rotate = 0;
  plain->angle = 90;
  ASSERT_EQ(Run(plain.get()), kQonNNotifyDone);
  const QonZRect pr = Rect(plain->thumbnail);
  ASSERT_EQ(pr, QonZRect(0, 0, 160, 100));
  worker->rotate = 1;
  auto turned = Request(path, 1, 1);
  turned->angle = 90;
  ASSERT_EQ(Run(turned.get()), kQonNNotifyDone);
  const QonZRect tr = Rect(turned->thumbnail);
  ASSERT_EQ(tr, QonZRect(0, 0, 100, 160));
  // Clockwise: turned (x, y) is plain (y, h - 1 - x).
  const std::vector<uint8_t> a = Pixels(plain->thumbnail, pr), b = Pixels(turned->thumbnail, tr);
  int32_t wrong = 0;
  for (int32_t y = 0; y < 160; ++y)
    for (int32_t x = 0; x < 100; ++x)
      for (int32_t c = 0; c < 3; ++c)
        wrong += b[size_t((y * 100 + x) * 4 + c)] != a[size_t(((99 - x) * 160 + y) * 4 + c)];
  EXPECT_EQ(wrong, 0);
  // The Exif orientation 6 that exiftool writes gives the angle through the
  // record's probe.
  if (!HaveExiftool()) return;
  ASSERT_TRUE(qon_test::Sh("exiftool -q -overwrite_original -Orientation#=6 " + path));
  auto probed = Request(path, 1, 2);
  ASSERT_EQ(Run(probed.get()), kQonNNotifyDone);
  EXPECT_EQ(probed->angle, 90);
  EXPECT_NE(probed->flags & kQonNFileProbed, 0u);
  EXPECT_EQ(Rect(probed->thumbnail), QonZRect(0, 0, 100, 160));
}

TEST_F(QonNThumbBuild, ExifThumbnailWithLetterboxBandsServesKindZero) {
  if (!HaveExiftool()) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  // A red 640 x 360 picture whose 160 x 120 Exif thumbnail holds a blue
  // 160 x 90 picture between black bands.
  const std::string main = Smooth("wide.jpg", 640, 360, "-fill red -colorize 100");
  const std::string thumb = dir + "/thumb.jpg";
  ASSERT_TRUE(qon_test::Sh("convert -size 160x90 xc:'#2040E0' -background black -gravity center -extent 160x120 "
                           "-quality 95 " + thumb));
  ASSERT_TRUE(qon_test::Sh("exiftool -q -overwrite_original '-ThumbnailImage<=" + thumb + "' " + main));
  auto r = Request(main, 0);
  ASSERT_EQ(Run(r.get()), kQonNNotifyDone);
  const QonZRect got = Rect(r->thumbnail);
  EXPECT_EQ(got.Width(), 160);
  EXPECT_NEAR(got.Height(), 90, 2) << "the letterbox bands cut";
  const std::vector<uint8_t> p = Pixels(r->thumbnail, got);
  ASSERT_FALSE(p.empty());
  const size_t centre = (size_t(got.Height() / 2) * size_t(got.Width()) + 80) * 4;
  EXPECT_GT(p[centre], 180) << "blue: the Exif thumbnail, not the red picture";
  EXPECT_LT(p[centre + 2], 80);
  EXPECT_TRUE(worker->Zooms().empty());
  EXPECT_EQ(r->imageRect, QonZRect(0, 0, 640, 360));
  // Kind 1 decodes the picture itself.
  auto scaled = Request(main, 1, 1);
  ASSERT_EQ(Run(scaled.get()), kQonNNotifyDone);
  const std::vector<uint8_t> q = Pixels(scaled->thumbnail, Rect(scaled->thumbnail));
  ASSERT_FALSE(q.empty());
  EXPECT_GT(q[2], 180) << "red";
}

TEST_F(QonNThumbBuild, ThmCompanionServesARawFrame) {
  // The frame's bytes are no image at all; only the companion can serve.
  ASSERT_TRUE(qon_test::WriteFile(dir + "/frame.dng", std::string(4096, '\x11')));
  const std::string thm = dir + "/frame.thm";
  ASSERT_TRUE(qon_test::Sh("convert -size 160x120 xc:'#20C020' -quality 92 jpg:" + thm));
  worker->SetExtensions({"DNG"});
  auto r = Request(dir + "/frame.dng", 0);
  ASSERT_EQ(Run(r.get()), kQonNNotifyDone);
  EXPECT_EQ(Rect(r->thumbnail), QonZRect(0, 0, 160, 120));
  const std::vector<uint8_t> p = Pixels(r->thumbnail, Rect(r->thumbnail));
  EXPECT_GT(p[1], 150) << "green";
  EXPECT_NE(r->flags & kQonNFileCompanionExif, 0u);
  // Without the companion the frame gives nothing.
  fs::remove(thm);
  auto none = Request(dir + "/frame.dng", 0, 1);
  EXPECT_EQ(Run(none.get()), kQonNNotifyNoThumbnail);
}

// One frame of every camera kind in the corpus.
constexpr const char* kCorpusRaws[] = {"DNG/twelvemonkeys_test_BMPCC.dng", "NEF/immich-edit_Nikon_D2H_lossy.nef",
                                       "CRW/digicam_corpus_G2_CRW_0313.CRW", "KDC/digicam_corpus_P003908.KDC",
                                       "RW2/immich-edit_Panasonic_DMC-LX7.rw2"};

TEST_F(QonNThumbBuild, RealRawFramesThroughTheEngine) {
  int32_t present = 0, built = 0;
  worker->SetExtensions({"dng", "nef", "crw", "kdc", "rw2"});
  for (const char* raw : kCorpusRaws) {
    const std::string path = thumb_test::CorpusFile(raw);
    if (path.empty()) continue;
    ++present;
    SCOPED_TRACE(path);
    auto r = Request(path, 1, present);
    const std::string key = fs::path(path).extension().string().substr(1);
    if (Run(r.get(), 60000) != kQonNNotifyDone) {
      RecordProperty(key, "none");
      continue;
    }
    const QonZRect got = Rect(r->thumbnail);
    RecordProperty(key, std::to_string(got.Width()) + "x" + std::to_string(got.Height()));
    EXPECT_GT(got.Width(), 0);
    EXPECT_LE(got.Width(), 200);
    EXPECT_LE(got.Height(), 140);
    EXPECT_TRUE(got.Width() == 200 || got.Height() == 140 || got.Width() < 200) << got.Width() << "x" << got.Height();
    ++built;
  }
  if (present == 0) GTEST_SKIP() << "no corpus raws";
  EXPECT_GE(built, 1);
  RecordProperty("raws_built", built);
}

// With the develop library started over the shipped resources, as the
// program starts it (its global data, the engine's chain stages and zoom).
class QonNThumbBuildDevelop : public QonNThumbBuild {
protected:
  void SetUp() override {
    QonNThumbBuild::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    QonYPathSpecDirA install, user;
    fs::create_directories(dir + "/user");
    fs::create_directories(dir + "/frames");
    ASSERT_EQ(install.SetFolderText((std::string(QON_RESOURCES_DIR)).c_str()), 0);
    ASSERT_EQ(user.SetFolderText((dir + "/user").c_str()), 0);
    started_ = true;
    ASSERT_EQ(InitQonGLibrary(install, user, "test", 10, nullptr), 0);
  }
  void TearDown() override {
    worker.reset();
    if (started_) ExitQonGLibrary();
    QonNThumbBuild::TearDown();
  }
  // A DNG of flat vertical bands (raw values R:G:B each) with no preview
  // and no other picture: the raw image is its only IFD.
  std::string Dng(const std::string& name, int32_t w, int32_t h, const std::string& patches) {
    const std::string path = dir + "/frames/" + name;
    EXPECT_TRUE(qon_test::Sh(QON_TEST_PYTHON " " + std::string(QON_BROWSER_SOURCE_DIR) +
                             "/../QonE/bayer/tests/dng_write.py " + path + " --width " + std::to_string(w) +
                             " --height " + std::to_string(h) + " --in-ifd0 --patches " + patches));
    return path;
  }
  bool started_ = false;
};

TEST_F(QonNThumbBuildDevelop, DngWithoutCompanionOrPictureDevelops) {
  worker->SetExtensions({"dng"});
  const std::string dng = Dng("IMG_0001.dng", 960, 640, "3000:600:300,600:3000:600,300:600:3000");
  auto r = Request(dng, 1);
  ASSERT_EQ(Run(r.get(), 60000), kQonNNotifyDone);
  const QonZRect got = Rect(r->thumbnail);
  RecordProperty("developed", std::to_string(got.Width()) + "x" + std::to_string(got.Height()));
  EXPECT_EQ(got, QonZRect(0, 0, 200, 133)) << "the frame's 3:2 fitted into the box";
  const std::vector<uint8_t> p = Pixels(r->thumbnail, got);
  const auto at = [&](int32_t x, int32_t c) { return int(p[size_t(((got.Height() / 2) * got.Width() + x) * 4 + c)]); };
  // B G R order: the left band red, the middle green, the right blue.
  const int32_t left = got.Width() / 6, middle = got.Width() / 2, right = got.Width() * 5 / 6;
  EXPECT_GT(at(left, 2), at(left, 1) + 20);
  EXPECT_GT(at(middle, 1), at(middle, 2) + 20);
  EXPECT_GT(at(right, 0), at(right, 1) + 20);
  // The temporary record writes nothing beside the frame.
  for (const auto& e : fs::directory_iterator(dir + "/frames")) EXPECT_EQ(e.path().string(), dng);
}

// The corpus frames with the develop library started: each frame of a raw
// kind the library develops gives a thumbnail that fits the box, and
// nothing is written beside any of them.
TEST_F(QonNThumbBuildDevelop, CorpusRawsThroughTheDevelopRecord) {
  worker->SetExtensions({"dng", "nef", "crw", "kdc", "rw2"});
  int32_t present = 0, built = 0;
  for (const char* raw : kCorpusRaws) {
    const std::string path = thumb_test::CorpusFile(raw);
    if (path.empty()) continue;
    ++present;
    SCOPED_TRACE(path);
    const fs::path folder = fs::path(path).parent_path();
    const auto before = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    auto r = Request(path, 1, present);
    const std::string key = fs::path(path).extension().string().substr(1);
    const uint32_t code = Run(r.get(), 120000);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), before);
    if (code != kQonNNotifyDone) {
      RecordProperty(key, "none");
      // Kinds the develop library does not take as raw (here KDC and RW2)
      // have nothing else that opens them either.
      QonGFileData record;
      QonYPathSpecA spec;
      ASSERT_EQ(spec.SetPath(path.c_str()), 0);
      record.NoWrite = 1;
      EXPECT_FALSE(record.SelectFile(spec) == 0 && record.GetKindFlag()) << "a raw kind without thumbnail";
      continue;
    }
    const QonZRect got = Rect(r->thumbnail);
    RecordProperty(key, std::to_string(got.Width()) + "x" + std::to_string(got.Height()));
    EXPECT_GT(got.Width(), 0);
    EXPECT_LE(got.Width(), 200);
    EXPECT_LE(got.Height(), 140);
    ++built;
  }
  if (present == 0) GTEST_SKIP() << "no corpus raws";
  RecordProperty("raws_built", built);
}

// A worker whose develop-record source gives nothing, so that frames go
// to the engine's image server.
class ServerOnlyWorker : public thumb_test::SpyWorker {
protected:
  QonZTccb* BuildFromDevelopRecord(const std::string&, int32_t) override { return nullptr; }
};

// The corpus NEF's image-server picture is its 160 x 120 IFD0 thumbnail
// with black bands (rows ImageMagick finds black); the frame's own size
// from the develop record's input cuts them.
TEST_F(QonNThumbBuildDevelop, LetterboxBandsCutAfterTheImageServer) {
  const std::string nef = thumb_test::CorpusFile("NEF/immich-edit_Nikon_D2H_lossy.nef");
  if (nef.empty()) GTEST_SKIP() << "no corpus NEF";
  if (!qon_test::Sh("command -v exiftool >/dev/null")) QON_SKIP_WITHOUT_TOOL("exiftool", "libimage-exiftool-perl");
  const std::string thumb = dir + "/ifd0.tif";
  ASSERT_TRUE(qon_test::Sh("exiftool -b -ThumbnailTIFF '" + nef + "' > " + thumb));
  const std::vector<uint8_t> ref = thumb_test::MagickBgr(thumb, "");
  ASSERT_EQ(ref.size(), size_t(160 * 120 * 3));
  int32_t picture = 0;  // rows that are not black
  for (int32_t y = 0; y < 120; ++y) {
    int32_t sum = 0;
    for (int32_t i = 0; i < 160 * 3; ++i) sum += ref[size_t(y * 160 * 3 + i)];
    picture += sum > 160 * 3 * 8 ? 1 : 0;
  }
  ASSERT_LT(picture, 115) << "the thumbnail has bands";
  worker = std::make_unique<ServerOnlyWorker>();
  worker->SetOwner(owner.Handle());
  worker->SetExtensions({"nef"});
  auto r = Request(nef, 1);
  ASSERT_EQ(Run(r.get(), 60000), kQonNNotifyDone);
  const QonZRect got = Rect(r->thumbnail);
  EXPECT_EQ(got.Width(), 160);
  EXPECT_NEAR(got.Height(), picture, 3) << "ImageMagick's picture rows " << picture;
  const std::vector<uint8_t> p = Pixels(r->thumbnail, got);
  int32_t top = 0;
  for (int32_t x = 0; x < 160; ++x) top += p[size_t(x * 4 + 1)];
  EXPECT_GT(top, 160 * 8) << "the top row is picture, not band";
}

TEST_F(QonNThumbBuild, ScrambledJpegThroughTheKey) {
  const std::string plain = Smooth("hidden.jpg", 2000, 1500);
  const std::string scrambled = dir + "/hidden.jpg.$qons1";
  ASSERT_TRUE(qon_test::ScrambleFile(plain, scrambled, "secret"));
  worker->SetExtensions({"$qons1"});
  worker->keyText = "secret";
  auto r = Request(scrambled, 1);
  r->scrambled = 1;
  ASSERT_EQ(Run(r.get()), kQonNNotifyDone);
  EXPECT_EQ(Rect(r->thumbnail), QonZRect(0, 0, 250, 188)) << "the decode at an eighth";
  const double d = MeanDifference(r->thumbnail, thumb_test::MagickBgr(plain, "-thumbnail 250x188!"));
  EXPECT_LE(d, 6.0);
  worker->keyText = "";
  auto keyless = Request(scrambled, 1, 1);
  keyless->scrambled = 1;
  EXPECT_EQ(Run(keyless.get()), kQonNNotifyNoThumbnail);
}

TEST_F(QonNThumbBuild, PackedReaderThumbnailUprightAndSizeChecked) {
  // A thumbnail dark at the top and bright at the bottom (green rises
  // downwards whatever the channel order of the document's JPEG).
  const std::string thumb = dir + "/t.jpg";
  ASSERT_TRUE(qon_test::Sh("convert -size 32x24 gradient:black-white -quality 95 " + thumb));
  const std::string doc = dir + "/doc.psd";
  ASSERT_TRUE(qon_test::WriteFile(doc, thumb_test::PsdWithThumbnail(qon_test::ReadFileText(thumb), 32, 24)));
  auto r = Request(doc, 0);
  ASSERT_EQ(Run(r.get()), kQonNNotifyDone);
  const QonZRect got = Rect(r->thumbnail);
  ASSERT_EQ(got, QonZRect(0, 0, 32, 24)) << "the document's thumbnail, not its 1 x 1 image";
  const std::vector<uint8_t> p = Pixels(r->thumbnail, got);
  const std::vector<uint8_t> ref = thumb_test::MagickBgr(thumb, "");
  ASSERT_EQ(ref.size(), size_t(32 * 24 * 3));
  EXPECT_LT(p[1], 40) << "top row dark";
  EXPECT_GT(p[size_t(23 * 32 * 4 + 1)], 215) << "bottom row bright";
  for (int32_t y : {0, 11, 23}) EXPECT_NEAR(p[size_t(y * 32 * 4 + 1)], ref[size_t(y * 32 * 3 + 1)], 6) << y;
  // A thumbnail wider than 1024 is refused: the image itself serves.
  const std::string wide = dir + "/w.jpg";
  ASSERT_TRUE(qon_test::Sh("convert -size 1100x8 gradient:black-white -quality 80 " + wide));
  const std::string doc2 = dir + "/wide.psd";
  ASSERT_TRUE(qon_test::WriteFile(doc2, thumb_test::PsdWithThumbnail(qon_test::ReadFileText(wide), 1100, 8)));
  auto w = Request(doc2, 0, 1);
  const uint32_t code = Run(w.get());
  if (code == kQonNNotifyDone) {
    EXPECT_LE(Rect(w->thumbnail).Width(), 200);
  }
  EXPECT_NE(Rect(w->thumbnail).Width(), 1100);
}

TEST_F(QonNThumbBuild, SlowDrivesReadTheFileThroughAStorageNode) {
  const std::string bmp = dir + "/slow.bmp";
  ASSERT_TRUE(qon_test::Sh("convert -seed 5 -size 400x300 plasma:fractal -blur 0x3 bmp3:" + bmp));
  struct Case {
    int32_t drive;
    bool storage;
  };
  for (const Case& c : {Case{plat::kDriveFixed, false}, Case{plat::kDriveUnknown, false},
                        Case{plat::kDriveRemovable, true}, Case{plat::kDriveRemote, true},
                        Case{plat::kDriveCdRom, true}}) {
    SCOPED_TRACE(c.drive);
    worker->driveType = c.drive;
    worker->ClearZooms();
    auto r = Request(bmp, 1, c.drive);
    ASSERT_EQ(Run(r.get()), kQonNNotifyDone);
    EXPECT_EQ(Rect(r->thumbnail), QonZRect(0, 0, 186, 140));
    const auto zooms = worker->Zooms();
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_EQ(zooms[0].fromStorageNode, c.storage);
    EXPECT_EQ(zooms[0].sourceWidth, 400);
    EXPECT_LE(MeanDifference(r->thumbnail, thumb_test::MagickBgr(bmp, "-thumbnail 186x140!")), 6.0);
  }
  worker->driveType = -1;
}

TEST_F(QonNThumbBuild, PackedThumbnailWhoseRowsRunPastItsBufferIsRefused) {
  const std::string bmp = dir + "/p.bmp";
  ASSERT_TRUE(qon_test::Sh("convert -size 64x48 xc:blue bmp3:" + bmp));
  using R = thumb_test::ThumbnailBmpReader;
  for (const int32_t reported : {R::kFullSize, R::kFullSize - 1, 56}) {
    SCOPED_TRACE(reported);
    thumb_test::ThumbnailBmpChooser readers(reported);
    worker->readerChooser = &readers;
    auto r = Request(bmp, 0, reported);
    const uint32_t code = Run(r.get());
    worker->readerChooser = nullptr;
    if (reported == R::kFullSize) {
      ASSERT_EQ(code, kQonNNotifyDone);
      EXPECT_EQ(Rect(r->thumbnail), QonZRect(0, 0, 16, 16)) << "the reader's thumbnail";
    } else if (code == kQonNNotifyDone) {
      EXPECT_NE(Rect(r->thumbnail), QonZRect(0, 0, 16, 16)) << "a short buffer is not read past its end";
    }
  }
}

// A withdrawal right after the loop took its head finds the record current:
// it is marked, not removed, and ends withdrawn with code 1 unbuilt.
class WithdrawOnTake : public thumb_test::SpyWorker {
protected:
  void OnRequestTaken(QonNFileData* record) override { answered = WithdrawRequest(record) ? 1 : 0; }

public:
  std::atomic<int32_t> answered{-1};
};

TEST(QonNThumbBuildRace, WithdrawBetweenTakeAndBuild) {
  qon_test::FakeOwnerWindow owner;
  WithdrawOnTake w;
  w.SetOwner(owner.Handle());
  auto r = Request("/nonexistent/x.jpg", 1);
  w.InsertRequest(r.get());
  w.WakeUp();
  ASSERT_TRUE(owner.Wait(2, 5000));
  EXPECT_EQ(w.answered.load(), 0) << "the current record is only marked";
  EXPECT_EQ(r->state, kQonNStateWithdrawn);
  ASSERT_FALSE(owner.got.empty());
  EXPECT_EQ(owner.got[0].first, kQonNNotifyDone);
  EXPECT_TRUE(w.QueuedRequests().empty());
}

}  // namespace
