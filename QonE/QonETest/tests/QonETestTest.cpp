// The develop self-tests: the generator and its seed, random pieces, image
// comparison with its dumps (read back by the tile-file loader), the
// tile-image test on two threads, and the reliability and image-server
// tests over a manager whose chain is a small generated chart, with the
// log they write.
#include "QonE/QonETest/QonETest.h"
#include "QonBasicLibs/core/QonZProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZDebugTextFile.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbImageFiles.h"
#include "QonE/bayer/QonEISInputBayerChart.h"
#include "QonE/front/tests/FrontTestSupport.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonE/server/QonEConvertLine.h"
#include "QonE/server/QonEEngineObjects.h"
#include <cstring>
#include "QonE/server/QonEImageServerFilter.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

// Develops made by the fake managers so far, and the one (1-based) whose
// image gets one pixel changed; -1 for none.
std::atomic<int32_t> gDevelops{0};
std::atomic<int32_t> gDifferAt{-1};

// The chart's 16-bit lines (level 4095) as 8-bit blue, green, red, alpha;
// a spoiled node changes the pixel at (5, 5).
class To32 : public QonEImageServerFilter {
public:
  // The choice is fixed when the node is built, so whole and piecewise reads of one server agree
  // on whether the pixel is changed.
  explicit To32(bool spoil) : spoil_(spoil) {}
  int32_t GetClassId() override { return 9100; }
  int32_t GetPixelFormat() override { return 32; }
  int32_t GetBitsPerPixel() override { return 32; }
  int32_t GetBytesPerPixel() override { return 4; }
  int16_t GetMinPixel(uint16_t out[4]) override {
    for (int i = 0; i < 4; ++i) out[i] = 0;
    return 0;
  }
  int16_t GetMaxPixel(uint16_t out[4]) override {
    for (int i = 0; i < 4; ++i) out[i] = 255;
    return 0;
  }
  // The base call comes first because the buffer is sized from requestedRect_: three 16-bit
  // samples for each pixel of the width. When the base fails, its status is passed on and the
  // buffer keeps its former size.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override {
    const int16_t st = QonEImageServerFilter::BeginRect(rect, progress);
    if (st == 0) buffer_.assign(size_t(requestedRect_.Width()) * 3, 0);
    return st;
  }
  // A null line skips the conversion but still pulls a line from the source, so the source and
  // this node stay in step. A source failure returns before the line count moves.
  int16_t ReadLine(void* line) override {
    const int16_t st = source_->ReadLine(buffer_.data());
    if (st != 0) return st;
    if (line) {
      auto* out = static_cast<uint8_t*>(line);
      for (int32_t x = 0; x < requestedRect_.Width(); ++x) {
        // Scales 0..4095 to 0..255, rounding down: 4095 gives 255 and 2048 gives 127. The product
        // is computed as int, at most 4095 * 255 = 1044225, so the 16-bit sample cannot overflow.
        for (int k = 0; k < 3; ++k) out[4 * x + k] = uint8_t(buffer_[3 * size_t(x) + k] * 255 / 4095);
        out[4 * x + 3] = 255;
        // Adding requestedRect_.left turns the position within the piece into an image position: a
        // piece starting at 3 has the pixel at x = 2. Flipping the bit 0x10 of the blue byte moves
        // its value by exactly 16, up or down, which is the error the tests expect.
        if (spoil_ && currentLine_ == 5 && requestedRect_.left + x == 5) out[4 * x] ^= 0x10;
      }
    }
    // This override replaces the base's ReadLine without calling it, so the count that the changed
    // pixel depends on must be advanced here, for skipped lines too.
    ++currentLine_;
    return 0;
  }

private:
  bool spoil_;
  std::vector<uint16_t> buffer_;
};

// A manager whose developed image is a 48 x 30 chart of six patches.
class FakeManager : public QonETestManager {
public:
  int16_t SetCacheModes(int32_t, int32_t, int32_t) override { return 0; }
  void SetThreads(bool) override {}
  // Nothing is read from disk: a path with "missing" anywhere in its full text fails, folders
  // included, and any other path opens. The tests look for this -7 to come back unchanged from the
  // functions they call.
  int16_t OpenSource(QonYPathSpecA& path) override {
    opened_ = std::string(path.GetFullPathText()).find("missing") == std::string::npos;
    return opened_ ? 0 : int16_t(-7);
  }
  // The block is ignored, which is why tests can pass null for it. Before a successful OpenSource
  // the call fails.
  int16_t SetDevelopParam(const QonBRawReadParam*, int32_t, bool, int32_t) override { return opened_ ? 0 : -1; }
  // A develop is counted when its server is handed out, not when it is read, so several reads of
  // one server count once. A manager without an opened source fails before the count.
  int16_t GetDevelopedImageServer(QonZObjRef* out) override {
    if (!opened_) return -1;
    const int32_t n = ++gDevelops;
    QonZObjRef chartRef(new QonEISGenerateColorBar());
    auto* chart = static_cast<QonEISGenerateColorBar*>(chartRef.object);
    chart->SetPatchColours(nullptr, 6);
    // The numbers add up to the 48 x 30 image: across, margins of 4 + 4, three patches of 12 and
    // two gaps of 2; down, margins of 4 + 4, two rows of 10 and one gap of 2.
    chart->SetLayout(4, 4, 4, 4, 2, 12, 10, 3);
    // The comparison uses this call's own number n; rereading gDevelops could pick up a develop
    // that another thread has counted meanwhile.
    QonZObjRef node(new To32(n == gDifferAt.load()));
    if (static_cast<To32*>(node.object)->Connect(chartRef) != 0) return -1;
    *out = node;
    return 0;
  }
  // The copy carries opened_ along, so a clone of an opened manager can develop without an
  // OpenSource of its own. The develop count is global and goes on across clones.
  QonETestManager* Clone() override { return new FakeManager(*this); }

private:
  bool opened_ = false;
};

QonETestManager* MakeFake() { return new FakeManager(); }

// The preview of a ".qif" file is JPEG data; the program installs its
// encoder at start-up, the tests the engine's own here.
int16_t EncodePreview(QonZTccb* t, uint8_t** data, int64_t* length, int32_t quality) {
  QonZRect r;
  t->GetRect(&r);
  const QonZPoint box(r.Width(), r.Height());
  QonZBuffer<uint8_t> jpeg;
  // The box is the image's own size, so the preview is not asked to shrink. A quality of 0 or less
  // becomes 90. An empty result counts as a failure, and on failure neither output is written.
  if (EncodeTccbToJpegBuffer(t, &jpeg, &box, 0, quality > 0 ? quality : 90) != 0 || jpeg.GetCount() <= 0) return -1;
  *data = new uint8_t[size_t(jpeg.GetCount())];
  // The bytes are copied because the jpeg buffer ends with this function; the new[] array goes to
  // the caller together with its length.
  std::memcpy(*data, jpeg.GetData(), size_t(jpeg.GetCount()));
  *length = jpeg.GetCount();
  return 0;
}

// Replaces process-wide state for the length of one test: the debug log's folder, the manager
// maker, the tile section's encode hook and the develop counters. Whatever SetUp installs,
// TearDown must take back, or later tests in the same process would run with it.
class QonETest : public qontest::FrontTest {
protected:
  void SetUp() override {
    FrontTest::SetUp();
    QonZDebugSetFolder(dir_.c_str());
    SetTestManagerMaker(MakeFake);
    QonYTccbSection* section = QonXTccbHost::GetDefaultSection();
    // The present encoder is kept before it is replaced, so that TearDown can put it back.
    encoder_ = section->GetEncodeHook();
    // Both hooks are set in one call, so the present decode hook is passed in again to keep it.
    section->SetCodecHooks(section->GetDecodeHook(), EncodePreview);
    // The tests compare with absolute develop numbers, such as 3, 7 or 12, so the count has to
    // start from 0 in each of them.
    gDevelops = 0;
    gDifferAt = -1;
  }
  void TearDown() override {
    // Null brings back the engine's own manager.
    SetTestManagerMaker(nullptr);
    QonYTccbSection* section = QonXTccbHost::GetDefaultSection();
    section->SetCodecHooks(section->GetDecodeHook(), encoder_);
    QonZDebugSetFolder(nullptr);
    FrontTest::TearDown();
  }
  // The log's lines after its opening banner.
  std::vector<std::string> LogLines() {
    // The log is read through a second, separate stream, so pending output has to be flushed to
    // the file first.
    QonZDebugFlush();
    std::ifstream f(Path("QonZDebugLog.txt"));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(f, line))
      if (line.rfind("--- Open Debug File", 0) != 0) out.push_back(line);
    return out;
  }
  // Reads the log from its start at each call, so within a test the text grows: a later search can
  // also match lines written by earlier steps.
  std::string Log() {
    std::string all;
    for (const std::string& l : LogLines()) all += l + "\n";
    return all;
  }
  QonZTccbJpegEncodeHook encoder_ = nullptr;
  // Numbers (with the spaces that pad them) become '#'.
  static std::string Normal(const std::string& s) { return std::regex_replace(s, std::regex(" *[0-9]+"), "#"); }
};

TEST_F(QonETest, GeneratorAndSeed) {
  SeedTestRandom(1);
  // The first value by hand: 1 x 214013 + 2531011 = 2745024, and its bits from 16 up give 41.
  const int32_t first[4] = {41, 18467, 6334, 26500};
  for (int32_t v : first) EXPECT_EQ(NextTestRandom(), v);
  std::vector<int32_t> a, b;
  // Seeding again must discard the former state completely: both runs of 50 values start from 4242
  // and have to be identical.
  for (std::vector<int32_t>* run : {&a, &b}) {
    SeedTestRandom(4242);
    for (int i = 0; i < 50; ++i) run->push_back(NextTestRandom());
  }
  EXPECT_EQ(a, b);
  EXPECT_EQ(TestSeedOf(7, 7, 12, 34, 56), 7 + 12 * (7 + 31 * (12 + 24 * (34 + 60 * 56))));
}

TEST_F(QonETest, RandomRectanglesStayInside) {
  SeedTestRandom(9);
  // The first rectangle is not empty, but a single pixel leaves one possible result. The others
  // are empty: no width, bottom above top, and the default rectangle.
  const QonZRect unchanged[] = {QonZRect(0, 0, 1, 1), QonZRect(5, 5, 5, 9), QonZRect(3, 8, 9, 2), QonZRect()};
  for (const QonZRect& r : unchanged) EXPECT_EQ(RandomRectInside(r), r);
  // The second area has negative coordinates and a single row, so top and bottom can only be 7 and
  // 8. The third is wider and taller than 32767, the largest value one draw gives.
  const QonZRect areas[] = {QonZRect(0, 0, 48, 30), QonZRect(-10, 7, 2, 8), QonZRect(0, 0, 200000, 100000)};
  for (const QonZRect& area : areas) {
    for (int i = 0; i < 200; ++i) {
      const QonZRect r = RandomRectInside(area);
      ASSERT_FALSE(r.IsEmpty());
      // Intersecting with the area leaves r unchanged exactly when r lies inside it; the check
      // above has already ruled out an empty r.
      ASSERT_EQ(r & area, r) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
  }
}

TEST_F(QonETest, ComparisonLogsAndDumpsWhatDiffers) {
  // Two develops of the chart's corner; the second has its pixel (5, 5) changed.
  const QonZRect r(0, 0, 20, 10);
  QonYPathSpecA path = PathSpec("chart.dng");
  QonZObjRef a, b, c;
  ASSERT_EQ(DevelopTestImage(&a, path, nullptr, true, 1, false, false, false, nullptr, nullptr, 0, 1, &r), 0);
  ASSERT_EQ(DevelopTestImage(&c, path, nullptr, true, 1, false, false, false, nullptr, nullptr, 0, 1, &r), 0);
  // The two develops above were numbers 1 and 2, so the next one is number 3 and gets the changed
  // pixel.
  gDifferAt = 3;
  ASSERT_EQ(DevelopTestImage(&b, path, nullptr, true, 1, false, false, false, nullptr, nullptr, 0, 1, &r), 0);
  auto* ta = static_cast<QonZTccb*>(a.object);
  auto* tb = static_cast<QonZTccb*>(b.object);
  int32_t differing = -1, error = -1;
  double rms = -1.0;
  EXPECT_EQ(CompareTestImages(ta, static_cast<QonZTccb*>(c.object), &differing, &error, &rms, "a.qif", "b.qif"), 0);
  EXPECT_EQ(differing, 0);
  // The exact match also shows that equal images are not dumped, although both names were given.
  EXPECT_EQ(Log(), "一致しました。\n");
  EXPECT_EQ(CompareTestImages(ta, tb, &differing, &error, &rms, "a.qif", "b.qif"), -1);
  EXPECT_EQ(differing, 1);
  EXPECT_EQ(error, 16);
  const std::string log = Log();
  EXPECT_NE(log.find("結果が食い違っています。\n\t全ピクセル数:200\n\t食い違ったピクセル数:1\n"), std::string::npos) << log;
  // Right and bottom are exclusive, so the single pixel (5, 5) is reported as (5, 5)-(6, 6).
  EXPECT_NE(log.find("\t食い違ったピクセル群を囲む最小 RECT: (   5,   5)-(   6,   6) [   1,   1]\n"), std::string::npos);
  EXPECT_NE(log.find("\t\t現像結果0：" + Path("a.qif") + " に保存しました。\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\t\t現像結果1：" + Path("b.qif") + " に保存しました。\n"), std::string::npos);
  // The dumps read back as the images compared.
  QonZTccb* images[2] = {ta, tb};
  const char* names[2] = {"a.qif", "b.qif"};
  for (int k = 0; k < 2; ++k) {
    QonZObjRef back(LoadImageFileAsTccb(Path(names[k]).c_str(), 0, 0, 4, nullptr, 0, 0, nullptr, 0, 0, nullptr));
    ASSERT_NE(back.object, nullptr) << names[k];
    int64_t n = 0, equal = 0;
    ASSERT_EQ(TccbCompare(images[k], static_cast<QonZTccb*>(back.object), &n, &equal, nullptr, nullptr, nullptr,
                          nullptr, nullptr),
              0);
    // Both counts must be the full 20 x 10 = 200: the first shows that the whole image was
    // compared, the second that no pixel changed on its way through the file.
    EXPECT_EQ(n, 200);
    EXPECT_EQ(equal, 200);
  }
  // A name already taken by a link is not written through.
  std::filesystem::create_symlink(Path("elsewhere"), Path("link.qif"));
  std::string full;
  // The link's target does not exist, so a save that followed the link would create it; the next
  // check would then find the file.
  EXPECT_NE(SaveTestDump(ta, "link.qif", &full), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("elsewhere")));
  // A name that leads out of the log's folder is refused as well.
  EXPECT_NE(SaveTestDump(ta, "../up.qif", &full), 0);
  // Different sizes.
  const QonZRect taller(0, 0, 20, 11);
  // This is develop number 4, so its pixels are unchanged and the -1 below comes from the height,
  // 11 against 10, alone.
  ASSERT_EQ(DevelopTestImage(&c, path, nullptr, true, 1, false, false, false, nullptr, nullptr, 0, 1, &taller), 0);
  EXPECT_EQ(CompareTestImages(ta, static_cast<QonZTccb*>(c.object), nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_NE(Log().find("サイズが一致していません。\n"), std::string::npos);
}

TEST_F(QonETest, PiecesCoverTheAreaAsOneDevelopDoes) {
  QonZObjRef manager(MakeTestManager());
  auto* m = static_cast<QonETestManager*>(manager.object);
  QonYPathSpecA path = PathSpec("chart.dng");
  ASSERT_EQ(m->OpenSource(path), 0);
  QonZObjRef server;
  ASSERT_EQ(m->GetDevelopedImageServer(&server), 0);
  auto* s = static_cast<QonEImageServer*>(server.object);
  const QonZRect area(0, 0, 48, 30);
  QonZObjRef whole, pieces, one;
  int32_t t = -1, phase = -1;
  ASSERT_EQ(DevelopIntoTccb(&whole, area, s, &t, nullptr, 0), 0);
  EXPECT_GE(t, 0);
  // A fixed seed makes the ten pieces the same in each run.
  SeedTestRandom(77);
  ASSERT_EQ(DevelopIntoTccb(&pieces, area, s, &t, &phase, 10), 0);
  // The variables start at -1, so a value of 0 or more shows that the time was really written,
  // even when it rounds to 0 ms.
  EXPECT_GE(phase, 0);
  EXPECT_EQ(CompareTestImages(static_cast<QonZTccb*>(whole.object), static_cast<QonZTccb*>(pieces.object), nullptr,
                              nullptr, nullptr, nullptr, nullptr),
            0);
  // A one-pixel area is covered by the first random piece: no other piece.
  const QonZRect dot(3, 4, 4, 5);
  ASSERT_EQ(DevelopIntoTccb(&one, dot, s, nullptr, &phase, 10), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("(   3,   4)-(   4,   5) [   1,   1] Developing (0)...Done !\n"), std::string::npos) << log;
  // The log still holds the ten pieces from before, so the search includes the size 1 x 1 rather
  // than looking for the piece number alone.
  EXPECT_EQ(log.find("[   1,   1] Developing (1)"), std::string::npos);
  // A failing source: the develop's failure, with the line's ERROR.
  QonYPathSpecA missing = PathSpec("missing.dng");
  QonZObjRef none;
  EXPECT_EQ(DevelopTestImage(&none, missing, nullptr, true, 1, false, false, false, nullptr, nullptr, 0, 1, nullptr),
            -7);
  EXPECT_NE(Log().find("現像チェイン IS 生成失敗(Cache=0 / MultiThread=0) (-7)\n"), std::string::npos);
}

// The lines of one reliability iteration's develops and report; times
// and counts are numbers, which the comparison ignores.
std::vector<std::string> IterationHead() {
  return {"1 / 2 回目のテスト : RandomSeed = 1 (2026/01/01 00:00:00)",
          "\t一括現像(Cache Off / MultiThread Off)",
          "\t一括現像(Cache Off / MultiThread On )",
          "\t分割現像(Cache Off / MultiThread Off)",
          "\t分割現像(Cache On  / MultiThread Off)",
          "\t分割現像(Cache Off / MultiThread On )",
          "\t分割現像(Cache On  / MultiThread On )",
          "\t現像結果レポート：",
          "\t\t一括現像(Cache Off / MultiThread Off) :     0 ms",
          "\t\t一括現像(Cache Off / MultiThread On ) :     0 ms",
          "\t\t分割現像(Cache Off / MultiThread Off) :     0 ms (    0 ms)",
          "\t\t分割現像(Cache On  / MultiThread Off) :     0 ms (    0 ms)",
          "\t\t分割現像(Cache Off / MultiThread On ) :     0 ms (    0 ms)",
          "\t\t分割現像(Cache On  / MultiThread On ) :     0 ms (    0 ms)",
          "\t\tマルチスレッドによる効果(一括): 0 % (0.0000 倍)",
          "\t\tマルチスレッドによる効果(分割): 0 % (0.0000 倍)",
          "\t\tキャッシュによる効果: 0 % (0.0000 倍)",
          "\t\tキャッシュ & マルチスレッドによる効果: 0 % (0.0000 倍)"};
}
// An empty firstCompare leaves that line out: the first iteration has no earlier result to be
// compared with.
std::vector<std::string> IterationTail(const std::string& firstCompare, int32_t total, int32_t differing) {
  std::vector<std::string> out;
  if (!firstCompare.empty()) out.push_back(firstCompare);
  for (const char* c : {"\t映像比較中(分割、一括)...一致しました。",
                        "\t映像比較中(Cache Off MT Off、Chache On  MT Off)...一致しました。",
                        "\t映像比較中(Cache Off MT Off、Chache Off MT On )...一致しました。",
                        "\t映像比較中(Cache Off MT Off、Chache On  MT On )...一致しました。"})
    out.push_back(c);
  // The literals are wrapped in std::string because the list needs one element type, and the lines
  // built with to_string already are strings.
  for (const std::string& l :
       {std::string("\tテスト経過レポート："), "\t\tトータルテスト回数:" + std::to_string(total),
        "\t\t異なる結果を示した回数:" + std::to_string(differing), std::string("\t\tB,G,R,Aの誤差の最大:0"),
        std::string("\t\tRMS誤差の最大:  0.0000"), std::string("\t\t異なるピクセル数の最大:0")})
    out.push_back(l);
  return out;
}

TEST_F(QonETest, ReliabilityTestLogsEveryStepInOrder) {
  QonYPathSpecA path = PathSpec("chart.dng");
  ASSERT_EQ(RunDevelopReliabilityTest(path, nullptr, true, 1, false, 2), 0);
  // Two iterations of six develops: two whole ones and four in pieces.
  EXPECT_EQ(gDevelops.load(), 12);
  std::vector<std::string> want = {"現像信頼性テスト開始(総テスト回数=2)", "ランダムRect生成数=10",
                                   "テストRAWファイル:" + Path("chart.dng"),
                                   "テスト領域:RAWファイル全域(トリミングしない)"};
  for (int32_t i = 1; i <= 2; ++i) {
    for (const std::string& l : IterationHead()) want.push_back(l);
    for (const std::string& l : IterationTail(i == 1 ? "" : "\t映像比較中(初回、今回)...一致しました。", i, 0))
      want.push_back(l);
  }
  std::vector<std::string> got;
  // The lines for the pieces are dropped because their number depends on how many parts the random
  // rectangles leave missing.
  for (const std::string& l : LogLines())
    if (l.find("Developing") == std::string::npos) got.push_back(Normal(l));
  // The expected lines go through the same replacement as the log, so "1 / 2" becomes "# /#" on
  // both sides, and digits in the folder's path are treated alike too.
  for (std::string& l : want) l = Normal(l);
  EXPECT_EQ(got, want);
}

// A progress moves with every develop, six a round, and is asked for a
// Cancel within each develop (the reads' own counting never reaches it); a
// Cancel that comes during the eighth develop (the second round's second)
// stops the test in that develop with the cancel status.
TEST_F(QonETest, ReliabilityTestCountsItsRoundsAndStopsOnCancel) {
  struct Counting : QonZProgress {
    std::vector<int32_t> seen;
    int32_t asked = 0, cancelAt = 0;
    void OnProgress(int32_t percent) override { seen.push_back(percent); }
    // Cancelling depends on the develops begun, not on how often it is asked. A develop is counted
    // before its lines are read, so the first question after the eighth has begun answers yes;
    // cancelAt 0 never cancels.
    bool IsCancelled() override {
      ++asked;
      return cancelAt > 0 && gDevelops.load() >= cancelAt;
    }
  };
  QonYPathSpecA path = PathSpec("chart.dng");
  Counting whole;
  ASSERT_EQ(RunDevelopReliabilityTest(path, nullptr, true, 1, false, 4, &whole), 0);
  EXPECT_EQ(gDevelops.load(), 24);
  // At least one question for each of the 4 rounds and one for each of the 24 develops.
  EXPECT_GE(whole.asked, 4 + 24);
  // 0, one step for each of the 24 develops (the last shown as 99), 100.
  ASSERT_EQ(whole.seen.size(), 26u);
  EXPECT_EQ(whole.seen.front(), 0);
  // One of 24 develops is 4.17 percent, shown as 4; six are 25 and twelve are 50.
  EXPECT_EQ(whole.seen[1], 4);
  EXPECT_EQ(whole.seen[6], 25);
  EXPECT_EQ(whole.seen[12], 50);
  EXPECT_EQ(whole.seen[24], 99);
  EXPECT_EQ(whole.seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(whole.seen.begin(), whole.seen.end()));
  // cancelAt is compared with the total count, so the 24 develops from above would cancel the
  // second run at its first question.
  gDevelops = 0;
  Counting stopped;
  stopped.cancelAt = 8;
  EXPECT_EQ(RunDevelopReliabilityTest(path, nullptr, true, 1, false, 10000, &stopped), kQonETestCancelled);
  // Exactly 8: the cancelled develop had begun and no ninth followed.
  EXPECT_EQ(gDevelops.load(), 8);
  // The progress is brought to 100 on a cancel too.
  EXPECT_EQ(stopped.seen.back(), 100);
}

TEST_F(QonETest, ReliabilityTestRedevelopsWhenAResultDiffers) {
  gDifferAt = 7;  // the second iteration's first whole develop
  QonYPathSpecA path = PathSpec("chart.dng");
  // The status is 0 although a result differed: the difference is reported in the log, not by the
  // return value.
  ASSERT_EQ(RunDevelopReliabilityTest(path, nullptr, true, 1, true, 2), 0);
  EXPECT_EQ(gDevelops.load(), 13);  // one develop more: the repeat
  const std::string log = Log();
  EXPECT_NE(log.find("テスト領域:現像有効領域のみ(トリミングあり)\n"), std::string::npos);
  const std::vector<std::string> steps = {
      "\t映像比較中(初回、今回)...結果が食い違っています。\n\t全ピクセル数:1440\n\t食い違ったピクセル数:1\n",
      "\t誤差の最大値: B=16 G=0 R=0 A=0\n",
      "\t\t現像結果0：" + Path("000001初回.qif") + " に保存しました。\n",
      "\t\t現像結果1：" + Path("000001今回.qif") + " に保存しました。\n",
      "\t再一括現像(Cache Off / MultiThread Off)\n",
      "\t再現像したら、初回結果と一致しました。\n",
      "\t映像比較中(分割、一括)...結果が食い違っています。\n",
      // The changed image is compared twice: with the first and with the pieces.
      "\t\t異なる結果を示した回数:2\n\t\tB,G,R,Aの誤差の最大:16\n", "\t\t異なるピクセル数の最大:1\n"};
  // Each search starts behind the previous match, so the steps must appear in this order and no
  // text can serve for two of them.
  size_t at = 0;
  for (const std::string& s : steps) {
    const size_t found = log.find(s, at);
    ASSERT_NE(found, std::string::npos) << s << "\n--- log ---\n" << log;
    at = found + s.size();
  }
  EXPECT_TRUE(std::filesystem::exists(Path("000001初回.qif")));
}

TEST_F(QonETest, TileImageTestWithoutIterationsReportsNoImages) {
  // With no iterations neither image is ever made, which counts as a failure and not as an empty
  // success.
  EXPECT_EQ(RunTccbMultiThreadTest(0), -1);
  EXPECT_EQ(Log(), "\t\t結果0は生成されていませんでした。\n\t\t結果1は生成されていませんでした。\n");
}

TEST_F(QonETest, StressTileImagesOnTwoThreads) {
  ASSERT_EQ(RunTccbMultiThreadTest(3), 0) << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("２つのスレッドで同一 TCCB をアクセスするテスト (2 回目)\n"), std::string::npos);
  EXPECT_NE(log.find("TCCB0(0,0,10240,256)\nTCCB1(0,0,10240,256)\n一致しました。\n正常です。\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("テストはすべて正常に終了しました。\n"), std::string::npos);
  // The pattern as the test writes it: pixel i of line c is (i, c >> 8, c & 255, 255).
  QonZObjRef t(CreateEngineTccb(4));
  ASSERT_EQ(WriteTccbTestPattern(static_cast<QonZTccb*>(t.object), false), 0);
  uint8_t px[4];
  ASSERT_EQ(static_cast<QonZTccb*>(t.object)->GetPixel(300, 255 - 17, px), 0);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{17, 300 >> 8, 300 & 255, 255}));
}

TEST_F(QonETest, StressImageServersOnTwoThreads) {
  QonYPathSpecA path = PathSpec("chart.dng");
  QonBRawReadParam block;
  // Unlike the reliability test, this one does not accept a null block; zero iterations are
  // refused in the next line.
  EXPECT_EQ(RunISMultiThreadTest(path, nullptr, 3), -1);
  EXPECT_EQ(RunISMultiThreadTest(path, &block, 0), -1);
  ASSERT_EQ(RunISMultiThreadTest(path, &block, 3), 0) << Log();
  const std::string log = Log();
  EXPECT_NE(log.find("２つのスレッドで同時に同一の IS から現像結果を取得するテスト (2 / 3 回目)\n"
                     "テストステータス: Main=0 Sub=0\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("テストはすべて正常に終了しました。\n"), std::string::npos);
  QonYPathSpecA missing = PathSpec("missing.dng");
  // The status from opening the source comes back unchanged, distinct from the -1 for bad
  // arguments.
  EXPECT_EQ(RunISMultiThreadTest(missing, &block, 1), -7);
}

}  // namespace
