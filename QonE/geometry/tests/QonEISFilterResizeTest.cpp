// The resize stages: Pyramid's reduction and placement, 2xV's lines in both
// modes from odd and even tops, FZoom over a fake nearest-neighbour zoom
// (rectangles both ways, lines in order, a failing preparation, no zoom).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonE/develop/tests/DevelopTestNodes.h"
#include "QonE/geometry/QonEISFilter2xV.h"
#include "QonE/geometry/QonEISFilterFZoom.h"
#include "QonE/geometry/QonEISFilterPyramid.h"

namespace {

using qontest::ArraySource;
using qontest::PullRect;
using qontest::Words;

// The fixtures are named after the stages and hide them inside this namespace, so the tests write
// the stages with a leading ::.
class QonEISFilterPyramid : public ::testing::Test {};
class QonEISFilter2xV : public ::testing::Test {};
class QonEISFilterFZoom : public ::testing::Test {};

// Word c of pixel (x, y): known everywhere.
uint16_t Known(int32_t x, int32_t y, int c) { return uint16_t(x * 7 + y * 1301 + c * 17); }

// Fills a real array with the formula of Known, so an expected word can be computed from its
// position. The caller takes over the new node.
ArraySource* KnownSource(int32_t w, int32_t h) {
  auto* s = new ArraySource(w, h, 48, 6);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const uint16_t v = Known(x, y, c);
        std::memcpy(s->Pixel(x, y) + 2 * c, &v, 2);
      }
  return s;
}

// Known words computed per line: large bounds without the memory.
class KnownNode : public ArraySource {
public:
  // The base gets a token array of one pixel, as the size is answered from w_ and h_ and the words
  // are computed on reading.
  KnownNode(int32_t w, int32_t h) : ArraySource(1, 1, 48, 6), w_(w), h_(h) {}
  int16_t GetBounds(QonZRect* out) override {
    *out = QonZRect(0, 0, w_, h_);
    return 0;
  }
  int16_t BeginRect(const QonZRect* rect, QonZProgress*) override {
    // Turns the requested rectangle into the one ReadLine works through. The row counter then
    // starts at its top, so lines come in absolute positions.
    ResolveRect(&open_, rect, false);
    row_ = open_.top;
    return 0;
  }
  int16_t ReadLine(void* line) override {
    // A null line means the caller skips it. The row still has to advance, or all later lines
    // would carry the words of the one before.
    if (line) {
      uint16_t* w = static_cast<uint16_t*>(line);
      for (int32_t x = open_.left; x < open_.right; ++x)
        for (int c = 0; c < 3; ++c) *w++ = Known(x, row_, c);
    }
    ++row_;
    return 0;
  }

private:
  int32_t w_, h_;
};

// Holds a source and a new stage of type F for one test. As the stage pointer is read from
// hold.object, hold has to be declared before it.
template <class F>
struct Linked {
  QonZObjRef source;
  QonZObjRef hold;
  F* stage;
  explicit Linked(QonEImageServer* src) : source(src), hold(new F()), stage(static_cast<F*>(hold.object)) {
    EXPECT_EQ(stage->Connect(source), 0);
  }
};

TEST_F(QonEISFilterPyramid, EveryDthPixelOfEveryDthLine) {
  Linked<::QonEISFilterPyramid> l(new KnownNode(3000, 2000));
  // 1 and 17 lie just outside the accepted reductions, and 2 and 16 are used further down.
  EXPECT_EQ(l.stage->SetReduction(1), int16_t(0xFFFF));
  EXPECT_EQ(l.stage->SetReduction(17), int16_t(0xFFFF));
  ASSERT_EQ(l.stage->SetReduction(3), 0);
  QonZRect b;
  l.stage->GetBounds(&b);
  // The size is rounded down: 2000 / 3 gives 666 lines, so a last incomplete group of lines is
  // dropped.
  EXPECT_EQ(b, QonZRect(0, 0, 1000, 666));
  const QonZRect r(5, 8, 14, 12);
  std::vector<uint8_t> out;
  ASSERT_EQ(PullRect(l.stage, &r, &out), 0);
  const std::vector<uint16_t> w = Words(out);
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(w[(size_t(y - r.top) * r.Width() + (x - r.left)) * 3 + c], Known(3 * x, 3 * y, c)) << x << "," << y;
  // Output (10, 10) is source (30, 30).
  EXPECT_EQ(w[(size_t(10 - 8) * r.Width() + 5) * 3], Known(30, 30, 0));

  struct Row {
    int32_t d;
    double scale;
    int32_t offset;
  };
  // The offsets follow 1 - d / 2 in whole numbers: 0 for 2 and 3, -1 for 4, -3 for 8 and -7 for
  // 16.
  for (const Row& row : {Row{2, 2, 0}, Row{3, 3, 0}, Row{4, 4, -1}, Row{8, 8, -3}, Row{16, 16, -7}}) {
    ASSERT_EQ(l.stage->SetReduction(row.d), 0);
    QonZScaleOffset info;
    ASSERT_EQ(l.stage->GetInfo(&info), 0);
    EXPECT_EQ(info.GetScale(), row.scale);
    QonZScaleOffset expected(row.scale, QonZPoint(row.offset, row.offset));
    // Compares the objects byte by byte, so the offset is checked along with the scale.
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0) << row.d;
  }
  ArraySource raw(4, 4, 17, 2);
  ::QonEISFilterPyramid other;
  EXPECT_EQ(other.SetSource(&raw), -1);
}

TEST_F(QonEISFilter2xV, ModesAndTheSmoothColumnMean) {
  ::QonEISFilter2xV s;
  // A value that is no mode, so the 0 read back must have been written by GetMode.
  int32_t mode = -5;
  EXPECT_EQ(s.GetMode(nullptr), -1);
  ASSERT_EQ(s.GetMode(&mode), 0);
  EXPECT_EQ(mode, 0);
  // A refused mode must leave the current one unchanged, which the next two lines check.
  EXPECT_EQ(s.SetMode(2), -1);
  s.GetMode(&mode);
  EXPECT_EQ(mode, 0);
  ASSERT_EQ(s.SetMode(1), 0);

  CubicSegment cubic;
  struct Row {
    // Six samples in a column. The result belongs halfway between the third and the fourth: 30 and
    // 41 have the mean 35.5, which is cut to 35.
    int32_t s[6];
    int32_t mode;
    uint16_t expected;
    // Only the step needs a margin, since its middle, 32767.5, is no whole number and the cubic is
    // rounded along the way.
    int32_t tolerance;
  };
  const Row rows[] = {
      {{0, 100, 200, 300, 400, 500}, 1, 250, 0},        // differences beyond 32: the cubic, here the midpoint
      {{0, 100, 200, 300, 400, 500}, 0, 250, 0},        // the mean
      {{10, 20, 30, 41, 50, 60}, 1, 35, 0},             // smooth: the truncated mean
      {{0, 0, 0, 65535, 65535, 65535}, 1, 32768, 40},   // a step: near its middle
      {{0, 65535, 0, 0, 65535, 0}, 1, 0, 0},            // dips below zero: 0
      {{65535, 0, 65535, 65535, 0, 65535}, 1, 65535, 0},  // rises above the word: held
  };
  for (const Row& r : rows)
    EXPECT_NEAR(::QonEISFilter2xV::Interpolate(r.s, r.mode, &cubic), r.expected, r.tolerance) << r.s[1];
}

TEST_F(QonEISFilter2xV, OddAndEvenTopsGiveTheLinesOfTheWholePull) {
  for (int32_t mode : {0, 1}) {
    auto* src = new ArraySource(9, 20, 48, 6);
    std::mt19937 rng{uint32_t(mode)};
    for (uint8_t& b : src->data_) b = uint8_t(rng());
    Linked<::QonEISFilter2xV> l(src);
    ASSERT_EQ(l.stage->SetMode(mode), 0);
    QonZRect b;
    l.stage->GetBounds(&b);
    // Twice the 20 source lines.
    EXPECT_EQ(b, QonZRect(0, 0, 9, 40));
    std::vector<uint8_t> whole;
    ASSERT_EQ(PullRect(l.stage, nullptr, &whole), 0);
    const size_t line = 9 * 6;
    // Even lines copy source lines; line 5 in mode 0 is the mean of 2 and 3.
    for (int32_t y = 0; y < 40; y += 2)
      EXPECT_EQ(std::memcmp(whole.data() + y * line, src->Pixel(0, y / 2), line), 0) << y;
    if (mode == 0) {
      const std::vector<uint16_t> w = Words(whole);
      for (int32_t i = 0; i < 27; ++i) {
        uint16_t a, c;
        std::memcpy(&a, src->Pixel(0, 2) + 2 * i, 2);
        std::memcpy(&c, src->Pixel(0, 3) + 2 * i, 2);
        EXPECT_EQ(w[5 * 27 + i], (a + c) / 2);
      }
    }
    for (int32_t top : {0, 1, 2, 3, 5, 13})
      for (int32_t bottom : {top + 1, top + 2, top + 7, 40}) {
        if (bottom > 40 || bottom <= top) continue;
        SCOPED_TRACE(testing::Message() << "mode " << mode << " lines " << top << ".." << bottom);
        // Columns 2 to 6, five pixels of six bytes. In the whole picture they start 12 bytes into
        // each line.
        const QonZRect r(2, top, 7, bottom);
        std::vector<uint8_t> part;
        ASSERT_EQ(PullRect(l.stage, &r, &part), 0);
        for (int32_t y = top; y < bottom; ++y)
          ASSERT_EQ(std::memcmp(part.data() + (y - top) * 5 * 6, whole.data() + y * line + 2 * 6, 5 * 6), 0) << y;
      }
  }
}

// Nearest neighbour over the record's steps, counting what the stage asks.
class FakeZoom : public QonEZoomPort {
public:
  // The stage makes the zoom through the registered maker and the test never holds that object.
  // The counters are therefore shared by the class, and Reset must run before they are used.
  static inline int32_t starts = 0, ends = 0, frees = 0, lines = 0;
  static inline bool failStart = false;
  static inline std::vector<int32_t> sourceLinesRead;

  void FreeBuffers() override {
    ++frees;
    line_.clear();
  }
  int16_t Start(const QonEZoomPortParam& p, QonEZoomPortLineReader reader, void* context) override {
    ++starts;
    // The start is counted even when it fails, and nothing is set up in that case.
    if (failStart) return -1;
    param_ = p;
    reader_ = reader;
    context_ = context;
    bytes_ = p.bitsPerPixel / 8;
    line_.assign(size_t(p.sourceRect.Width()) * bytes_, 0);
    // Index of the source line held in line_, counted from the top of the source rectangle; -1
    // means none has been read.
    have_ = -1;
    out_ = 0;
    return 0;
  }
  int16_t NextLine(void* line) override {
    if (out_ >= param_.outputHeight) return -1;
    // With step 2, output top 3 and source top 6, the first line wants 3 * 2 - 6 = 0 and the
    // second 4 * 2 - 6 = 2.
    const int32_t want = int32_t((param_.outputRect.top + out_) * param_.stepY) - param_.sourceRect.top;
    // Lines can only be read forward, so the ones in between are fetched and overwritten. A wanted
    // line that is already held is used again without reading.
    while (have_ < want) {
      if (reader_(context_, line_.data()) != 0) return -1;
      ++have_;
      sourceLinesRead.push_back(param_.sourceRect.top + have_);
    }
    uint8_t* dst = static_cast<uint8_t*>(line);
    for (int32_t x = 0; x < param_.outputWidth; ++x) {
      // The same nearest-neighbour rule across: column left + x times the step, relative to the
      // left edge of the source rectangle.
      const int32_t sx = int32_t((param_.outputRect.left + x) * param_.stepX) - param_.sourceRect.left;
      std::memcpy(dst + size_t(x) * bytes_, line_.data() + size_t(sx) * bytes_, size_t(bytes_));
    }
    ++out_;
    ++lines;
    return 0;
  }
  void End() override { ++ends; }

  static void Reset() {
    starts = ends = frees = lines = 0;
    failStart = false;
    sourceLinesRead.clear();
  }

private:
  QonEZoomPortParam param_;
  QonEZoomPortLineReader reader_ = nullptr;
  void* context_ = nullptr;
  int32_t bytes_ = 0;
  std::vector<uint8_t> line_;
  int32_t have_ = -1;
  int32_t out_ = 0;
};

QonEZoomPort* MakeFake() { return new FakeZoom(); }

// Counts its pulls.
class CountingSource : public ArraySource {
public:
  CountingSource(int32_t w, int32_t h) : ArraySource(w, h, 48, 6) {}
  // Counts how often the stage closes its source, which the failure case below compares.
  int16_t EndRect() override {
    ++endRects;
    return 0;
  }
  int32_t endRects = 0;
};

TEST_F(QonEISFilterFZoom, RectanglesLinesAndFailures) {
  // With no maker registered, the stage has no zoom and must refuse to open a rectangle.
  RegisterFZoomMaker(nullptr);
  {
    Linked<::QonEISFilterFZoom> none(KnownSource(20, 10));
    EXPECT_EQ(none.stage->GetZoom(), nullptr);
    EXPECT_NE(none.stage->BeginRect(nullptr, nullptr), 0);
  }
  // The maker must be registered before the stage is created below, which is then expected to have
  // a zoom.
  RegisterFZoomMaker(&MakeFake);
  FakeZoom::Reset();
  auto* src = new CountingSource(40, 30);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x)
      for (int c = 0; c < 3; ++c) {
        const uint16_t v = Known(x, y, c);
        std::memcpy(src->Pixel(x, y) + 2 * c, &v, 2);
      }
  Linked<::QonEISFilterFZoom> l(src);
  ASSERT_NE(l.stage->GetZoom(), nullptr);
  EXPECT_EQ(l.stage->SetScale(0), -1);
  ASSERT_EQ(l.stage->SetScale(0.5), 0);
  QonZRect b, m;
  l.stage->GetBounds(&b);
  EXPECT_EQ(b, QonZRect(0, 0, 20, 15));
  l.stage->MapToSource(&m, QonZRect(3, 4, 9, 11), b);
  // At scale 0.5 each edge doubles on the way to the source.
  EXPECT_EQ(m, QonZRect(6, 8, 18, 22));
  l.stage->MapFromSource(&m, QonZRect(7, 9, 19, 23), b);
  // On the way back halves are rounded down on all four sides: 7, 9, 19 and 23 become 3, 4, 9 and
  // 11.
  EXPECT_EQ(m, QonZRect(3, 4, 9, 11));

  const QonZRect r(2, 3, 12, 13);
  std::vector<uint8_t> out;
  ASSERT_EQ(PullRect(l.stage, &r, &out), 0);
  const std::vector<uint16_t> w = Words(out);
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      ASSERT_EQ(w[(size_t(y - r.top) * r.Width() + (x - r.left)) * 3 + 1], Known(2 * x, 2 * y, 1));
  // The step is the reciprocal of the scale, 1 / 0.5.
  EXPECT_EQ(l.stage->GetZoomParam().stepX, 2.0);
  EXPECT_EQ(l.stage->GetZoomParam().bitsPerPixel, 48);
  // The parameters name the stage itself as the source and not the node behind it.
  EXPECT_EQ(l.stage->GetZoomParam().source, l.stage);
  // Source lines arrive once each, in order, from the top of the mapped rectangle.
  ASSERT_FALSE(FakeZoom::sourceLinesRead.empty());
  for (size_t i = 0; i < FakeZoom::sourceLinesRead.size(); ++i) EXPECT_EQ(FakeZoom::sourceLinesRead[i], 6 + int32_t(i));
  EXPECT_EQ(FakeZoom::lines, 10);
  EXPECT_EQ(FakeZoom::ends, 1);

  // A failing preparation ends and frees the zoom and closes the source.
  FakeZoom::failStart = true;
  // Remembers the counters, because the successful pull above has already raised them.
  const int32_t ends = FakeZoom::ends, frees = FakeZoom::frees, closed = src->endRects;
  EXPECT_NE(l.stage->BeginRect(&r, nullptr), 0);
  EXPECT_EQ(FakeZoom::ends, ends + 1);
  // At least two more calls to free the buffers are expected around a failed start. A higher
  // number is accepted.
  EXPECT_GE(FakeZoom::frees, frees + 2);
  EXPECT_EQ(src->endRects, closed + 1);
  // Room for one line of the rectangle, 10 pixels of 6 bytes, although the failed opening means
  // that reading must return -1.
  std::vector<uint8_t> line(60);
  EXPECT_EQ(l.stage->ReadLine(line.data()), -1);

  // Depths the zoom does not take.
  ArraySource raw(4, 4, 17, 2);
  ::QonEISFilterFZoom other;
  // The result is a signed 16-bit value and would compare as -30001, so it is taken as unsigned
  // first.
  EXPECT_EQ(uint16_t(other.SetSource(&raw)), 35535);
  // Registration and counters outlive the test, so both are put back for whatever runs next.
  RegisterFZoomMaker(nullptr);
  FakeZoom::Reset();
}

}  // namespace
