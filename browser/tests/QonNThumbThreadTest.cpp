// The file dialog's preview worker: progress always reported, the 1/1024
// nearest-neighbour steps against a python3 model, and where a built
// thumbnail is stored by the cache option (never for a scrambled record).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "browser/QonNFltSources.h"
#include "browser/QonNThumbThread.h"
#include "browser/tests/BrowserTestWorkers.h"
#include "browser/tests/SideFileTestTools.h"
#include "browser/tests/ThumbChainTestFiles.h"
#include "imaging/elements/QonXThumbnailServer.h"
#include "platform/tests/RequiredTool.h"

namespace {

namespace fs = std::filesystem;

// The worker with its reduction open to the test.
class Preview : public ::QonNThumbThread {
public:
  ~Preview() override { EndThread(); }
  QonZTccb* Zoom(QonNGIOR* source, int32_t w, int32_t h, int32_t kind) { return ZoomToThumbnail(source, w, h, kind); }
};

std::unique_ptr<QonNFileData> Request(const std::string& path, int32_t kind, int32_t index) {
  auto r = std::make_unique<QonNFileData>();
  r->path = path;
  r->name = fs::path(path).filename().string();
  r->requestedKind = kind;
  r->priority = 2;
  r->listIndex = index;
  r->state = kQonNStatePending;
  return r;
}

TEST(QonNThumbThread, ProgressIsAlwaysReportedOnMultiplesOfFive) {
  qon_test::FakeOwnerWindow owner;
  Preview w;
  w.SetOwner(owner.Handle());
  for (int32_t line = 0; line <= 40; ++line) w.ReportProgress(line, 40);  // 0 2 5 7 10 ...
  w.ReportProgress(40, 40);                                               // unchanged
  for (int32_t line = 0; line <= 3; ++line) w.ReportProgress(line, 3);    // 0 33 66 100
  owner.Pump();
  std::vector<plat::LParam> got;
  for (const auto& [code, l] : owner.got) {
    EXPECT_EQ(code, kQonNNotifyProgress);
    got.push_back(l);
  }
  std::vector<plat::LParam> want;
  for (int p = 5; p <= 100; p += 5) want.push_back(p);
  want.push_back(0);
  want.push_back(100);
  EXPECT_EQ(got, want);
}

// While a loop runs, each worker kind counts it in its own count only.
template <class Worker>
class LoopCounting : public Worker {
public:
  ~LoopCounting() override { this->EndThread(); }
  std::atomic<int32_t> browser{-1}, preview{-1};

protected:
  void OnRequestTaken(QonNFileData* /*record*/) override {
    browser = ::QonNThumbThread4::RunningLoops();
    preview = ::QonNThumbThread::RunningPreviewLoops();
  }
};

template <class Worker>
void ExpectLoopCounts(int32_t browser, int32_t preview) {
  qon_test::FakeOwnerWindow owner;
  LoopCounting<Worker> w;
  w.SetOwner(owner.Handle());
  auto r = Request(::testing::TempDir() + "/no such file.jpg", 1, 0);
  w.InsertRequest(r.get());
  w.WakeUp();
  ASSERT_TRUE(owner.Wait(2, 5000));  // the record's end and the loop's end
  w.EndThread();
  EXPECT_EQ(w.browser.load(), browser);
  EXPECT_EQ(w.preview.load(), preview);
  EXPECT_EQ(::QonNThumbThread4::RunningLoops(), 0);
  EXPECT_EQ(::QonNThumbThread::RunningPreviewLoops(), 0);
}

TEST(QonNThumbThread, LoopsAreCountedApartFromTheBrowserWorkers) {
  ExpectLoopCounts<::QonNThumbThread>(0, 1);
  ExpectLoopCounts<::QonNThumbThread4>(1, 0);
}

// The kept source positions against an independent model: for target
// position j the first source position i with floor(i * step / 1024) >= j,
// step = ceil((target - 1) * 1024 / (source - 1)).
TEST(QonNThumbThread, StepPositionsFollowThePythonModel) {
  const std::vector<std::pair<int, int>> sizes = {{300, 140}, {1000, 7},  {9, 8},   {2, 2},  {640, 1},
                                                  {1, 5},     {1, 1},     {5, 9},   {4000, 200}, {3, 2}};
  std::ostringstream pairs;
  for (const auto& [s, t] : sizes) pairs << s << " " << t << " ";
  const std::string script =
      "import sys\n"
      "v=list(map(int,sys.argv[1:]))\n"
      "for s,t in zip(v[0::2],v[1::2]):\n"
      "  if s==1 or t==1: print(' '.join(['0']*t)); continue\n"
      "  step=-(-(t-1)*1024//(s-1))\n"
      "  out=[]\n"
      "  for j in range(t):\n"
      "    i=next((i for i in range(s) if (i*step)//1024>=j), s-1)\n"
      "    out.append(str(i))\n"
      "  print(' '.join(out))\n";
  const std::string file = ::testing::TempDir() + "/steps_model_" + std::to_string(::getpid()) + ".py";
  qon_test::WriteBytes(file, script);
  std::string out;
  if (qon_test::RunCommand(qon_test::Python() + " " + file + " " + pairs.str(), &out) != 0)
    QON_SKIP_WITHOUT_TOOL("python3", "python3");
  std::istringstream lines(out);
  for (const auto& [s, t] : sizes) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << s << "x" << t;
    std::istringstream fields(line);
    std::vector<int32_t> model;
    for (int32_t v; fields >> v;) model.push_back(v);
    EXPECT_EQ(::QonNThumbThread::StepPositions(s, t), model) << s << " -> " << t;
  }
}

class QonNThumbThreadBuild : public thumb_test::ChainTest {
protected:
  void SetUp() override {
    thumb_test::ChainTest::SetUp();
    if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("convert, cjpeg, djpeg or jpegtran", "imagemagick libjpeg-turbo-progs");
    SetImageInfoPrototype(new QonEImageInfo());
    SetTiffExifPrototype(new QonZTiffExif());
    worker = std::make_unique<Preview>();
    worker->SetOwner(owner.Handle());
  }
  void TearDown() override {
    worker.reset();
    SetImageInfoPrototype(nullptr);
    SetTiffExifPrototype(nullptr);
    thumb_test::ChainTest::TearDown();
  }
  uint32_t Run(QonNFileData* record) {
    owner.got.clear();
    worker->InsertRequest(record);
    worker->WakeUp();
    // Progress notes come first; the record's end note and the loop's end
    // follow.
    for (size_t n = 1; owner.Wait(n, 20000); ++n) {
      const auto& [code, l] = owner.got[n - 1];
      if ((code == kQonNNotifyDone || code == kQonNNotifyNoThumbnail) && reinterpret_cast<QonNFileData*>(l) == record)
        return code;
    }
    return 0;
  }
  // An image whose pixel (x, y) holds x in blue, y low and high in green
  // and red.
  QonZTccb* Numbered(int32_t w, int32_t h) {
    QonZTccb* t = New();
    std::vector<uint32_t> px(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) px[size_t(y) * w + x] = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x & 0xFF);
    EXPECT_EQ(t->CopyBlocksFrom(QonZRect(0, 0, w, h), QonZRect(0, 0, w, h), px.data(), w, h), 0);
    return t;
  }
  qon_test::FakeOwnerWindow owner;
  std::unique_ptr<Preview> worker;
};

// A source larger than the target keeps the lines and columns the steps
// name; a source one pixel wide or high repeats its only column or line.
TEST_F(QonNThumbThreadBuild, NearestNeighbourKeepsTheSteppedLinesAndColumns) {
  const struct {
    int32_t sw, sh, tw, th;
  } cases[] = {{9, 300, 4, 140}, {1, 40, 3, 10}, {40, 1, 10, 3}, {200, 150, 200, 150}};
  // Until its thread starts a worker's break stands; its first pass ends at
  // once with the empty queue.
  worker->yieldTime = 0;
  worker->WakeUp();
  ASSERT_TRUE(owner.Wait(1, 5000));
  for (const auto& c : cases) {
    QonZTccb* source = Numbered(c.sw, c.sh);
    QonNFltTccb node;
    ASSERT_EQ(node.Open(source, nullptr), 0);
    QonZTccb* out = worker->Zoom(&node, c.tw, c.th, 1);
    node.Release();
    ASSERT_TRUE(out) << c.sw << "x" << c.sh;
    const std::vector<int32_t> cols = ::QonNThumbThread::StepPositions(c.sw, c.tw);
    const std::vector<int32_t> rows = ::QonNThumbThread::StepPositions(c.sh, c.th);
    const std::vector<uint8_t> px = Pixels(out, QonZRect(0, 0, c.tw, c.th));
    ASSERT_EQ(px.size(), size_t(c.tw) * c.th * 4);
    for (int32_t y = 0; y < c.th; ++y)
      for (int32_t x = 0; x < c.tw; ++x) {
        const uint8_t* p = &px[(size_t(y) * c.tw + x) * 4];
        ASSERT_EQ(p[0], uint8_t(cols[size_t(x)] & 0xFF)) << c.sw << "x" << c.sh << " at " << x << "," << y;
        ASSERT_EQ(p[1] | p[2] << 8, rows[size_t(y)]) << c.sw << "x" << c.sh << " at " << x << "," << y;
      }
    sec->DeleteTccb(out);
    sec->DeleteTccb(source);
  }
}

// Cache option 0 (the mirror, off) stores a built thumbnail nowhere, cache
// option 1 in the thumbnail cache, and a scrambled record's never.
TEST_F(QonNThumbThreadBuild, BuiltThumbnailIsStoredByTheCacheOptionAndNeverWhenScrambled) {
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
  auto entries = [&]() { return std::distance(fs::directory_iterator(thumbs), fs::directory_iterator()); };
  const std::string plain = Make("p.jpg", "-seed 3 -size 320x240 plasma:fractal -quality 92");
  const std::string scrambled = dir + "/s.jpg.$qons1";
  ASSERT_TRUE(qon_test::ScrambleFile(plain, scrambled, "secret"));
  worker->storeToCache = 1;
  worker->keyText = "secret";
  worker->SetExtensions({"$qons1"});

  worker->cacheOption = 0;
  auto a = Request(plain, 1, 0);
  ASSERT_EQ(Run(a.get()), kQonNNotifyDone);
  EXPECT_EQ(entries(), 0) << "the mirror keeps nothing";
  std::string found;
  EXPECT_NE(GetThumbnail(&found, plain.c_str(), 1, false, false), 0);

  worker->cacheOption = 1;
  auto s = Request(scrambled, 1, 1);
  s->scrambled = 1;
  ASSERT_EQ(Run(s.get()), kQonNNotifyDone);
  EXPECT_EQ(entries(), 0) << "a scrambled record's thumbnail is not stored";
  EXPECT_EQ(worker->storeToCache.load(), 1);

  auto b = Request(plain, 1, 2);
  ASSERT_EQ(Run(b.get()), kQonNNotifyDone);
  EXPECT_EQ(GetThumbnail(&found, plain.c_str(), 1, false, false), 0);
  EXPECT_EQ(entries(), 1);
}

}  // namespace
