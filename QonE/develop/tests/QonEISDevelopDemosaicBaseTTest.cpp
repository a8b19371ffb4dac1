// The develop-stage template through probe kernels: what the kernel is
// handed (table, column, line, phase, part), format refusal, keep output;
// and byte-identical output with one and two threads in every split mode,
// with pipelining nodes before and after the stage.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "DevelopTestNodes.h"
#include "QonE/server/QonEISThread.h"
#include "QonE/server/tests/EngineTestSupport.h"
#include "QonE/server/tests/StageTestSupport.h"

namespace {

using qontest::ArraySource;
using qontest::Node;
using qontest::ProbePixel;
using qontest::ProbeStage;
using qontest::PullRect;

class QonEISDevelopDemosaicBaseT : public qontest::EngineTest {};
class QonEISDevelopDemosaicBaseTThread : public qontest::EngineTest {};
// Without a tile store.
class QonEISDevelopDemosaicBaseTNoStore : public ::testing::Test {};

QonZObjRef RawSource(int32_t w, int32_t h, int32_t pattern, uint32_t seed = 7) {
  auto* s = new ArraySource(w, h, 17, 2, pattern);
  std::mt19937 rng(seed);
  for (auto& b : s->data_) b = static_cast<uint8_t>(rng());
  return QonZObjRef(s);
}

struct Stage {
  QonZObjRef end;
  ProbeStage* stage;
};

Stage Make(QonZObjRef src, int32_t margin, bool probe, int32_t threads = 1, int32_t mode = 0, bool before = false,
           bool after = false) {
  QonZObjRef tail = src;
  auto link = [&](QonEImageServerFilter* f) {
    QonZObjRef next(f);
    EXPECT_EQ(f->Connect(tail), 0);
    tail = next;
  };
  if (before) link(new QonEISThread());
  Stage s{QonZObjRef(), new ProbeStage(margin, probe, threads, mode)};
  link(s.stage);
  if (after) link(new QonEISThread());
  s.end = tail;
  return s;
}

const ProbePixel* Px(const std::vector<uint8_t>& bytes) { return reinterpret_cast<const ProbePixel*>(bytes.data()); }

// The sample at (x, y) as the window serves it: edges repeated with period two.
int32_t Edge(int32_t i, int32_t lo, int32_t hi) {
  if (i < lo) return lo + ((lo - i) & 1);
  if (i >= hi) return hi - 1 - ((i - hi + 1) & 1);
  return i;
}

TEST_F(QonEISDevelopDemosaicBaseT, KernelSeesTableColumnLineAndPhase) {
  // Margin 0: one own input line and a one-entry table; margin 2: the
  // window with the edges repeated by period two.
  for (int32_t margin : {0, 2}) {
    SCOPED_TRACE(margin);
    QonZObjRef src = RawSource(20, 9, 1);
    auto* a = static_cast<ArraySource*>(src.object);
    Stage s = Make(src, margin, false);
    const QonZRect r(3, 2, 17, 8);
    std::vector<uint8_t> out;
    ASSERT_EQ(PullRect(Node(s.end), &r, &out), 0);
    const ProbePixel* p = Px(out);
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        const ProbePixel& q = p[(y - r.top) * r.Width() + (x - r.left)];
        ASSERT_EQ(q.v[0], x);
        ASSERT_EQ(q.v[1], y);
        ASSERT_EQ(q.v[2], QonEDevelopPhase(1, x, y));
        uint32_t sum = 0;
        for (int32_t dy = -margin; dy <= margin; ++dy)
          for (int32_t dx = -margin; dx <= margin; ++dx) {
            uint16_t v;
            std::memcpy(&v, a->Pixel(Edge(x + dx, 0, 20), Edge(y + dy, 0, 9)), 2);
            sum = sum * 31 + v * uint32_t(3 + dx + 2 * dy);
          }
        ASSERT_EQ(q.v[3], static_cast<uint16_t>(sum ^ (sum >> 16))) << x << "," << y;
      }
    if (margin == 0) {
      // The table's entry is the stage's own copy of the line, not the window.
      EXPECT_EQ(s.stage->GetHorizontalMargin(), 0);
      EXPECT_EQ(s.stage->GetVerticalMargin(), 0);
    }
    EXPECT_EQ(s.stage->ends, 1);
    EXPECT_EQ(s.stage->calls[1].load(), 0);
  }
}

TEST_F(QonEISDevelopDemosaicBaseT, NullLinesKeepThePhaseOfLaterLines) {
  QonZObjRef src = RawSource(10, 12, 2);
  Stage s = Make(src, 1, true);
  const QonZRect r(1, 1, 9, 11);
  const std::vector<bool> skip = {true, false, true, true, false, false, true, false, true, false};
  std::vector<uint8_t> out;
  ASSERT_EQ(PullRect(Node(s.end), &r, &out, &skip), 0);
  const ProbePixel* p = Px(out);
  int32_t computed = 0;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    if (skip[y - r.top]) continue;
    ++computed;
    for (int32_t x = r.left; x < r.right; ++x) {
      const ProbePixel& q = p[(y - r.top) * r.Width() + (x - r.left)];
      EXPECT_EQ(q.v[1], y);
      EXPECT_EQ(q.v[2], QonEDevelopPhase(2, x, y));
    }
  }
  EXPECT_EQ(s.stage->calls[0].load(), computed);
}

TEST_F(QonEISDevelopDemosaicBaseT, LayoutCodesGivePhases) {
  struct Case {
    int32_t code;
    int32_t phases[4];  // at (0,0), (1,0), (0,1), (1,1)
  };
  const Case cases[] = {{0, {0, 1, 2, 3}},   {3, {3, 2, 1, 0}},   {4, {4, 5, 6, 7}},   {6, {6, 7, 4, 5}},
                        {7, {7, 6, 5, 4}},   {8, {8, 9, 10, 11}}, {11, {11, 10, 9, 8}}, {12, {-1, -1, -1, -1}},
                        {-1, {-1, -1, -1, -1}}, {100, {-1, -1, -1, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    QonZObjRef src = RawSource(6, 6, c.code);
    Stage s = Make(src, 1, true);
    const QonZRect r(2, 2, 4, 4);
    std::vector<uint8_t> out;
    ASSERT_EQ(PullRect(Node(s.end), &r, &out), 0);
    const ProbePixel* p = Px(out);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(static_cast<int16_t>(p[i].v[2]), c.phases[i]) << i;
  }
}

TEST_F(QonEISDevelopDemosaicBaseT, RefusesSourcesOfAnotherFormatTwice) {
  ProbeStage* stage = new ProbeStage(1, true);
  QonZObjRef hold(stage);
  QonZObjRef wrong(new ArraySource(8, 8, 48, 6));
  EXPECT_EQ(stage->Connect(wrong), -1);
  EXPECT_EQ(stage->GetSource(), nullptr);
  // A source that turns to 48 after linking, and one of the right format
  // but the wrong pixel size, are refused at BeginRect.
  QonZObjRef src = RawSource(8, 8, 0);
  ASSERT_EQ(stage->Connect(src), 0);
  auto* a = static_cast<ArraySource*>(src.object);
  a->format_ = 48;
  EXPECT_EQ(stage->BeginRect(nullptr, nullptr), -1);
  a->format_ = 17;
  a->bpp_ = 4;
  EXPECT_EQ(stage->BeginRect(nullptr, nullptr), -1);
  EXPECT_EQ(stage->margins, 0);
  EXPECT_EQ(a->begins, 0);
  a->bpp_ = 2;
  std::vector<uint8_t> out;
  EXPECT_EQ(PullRect(stage, nullptr, &out), 0);
  // GetMargins' status passes through.
  stage->marginStatus = 0x2345;
  EXPECT_EQ(stage->BeginRect(nullptr, nullptr), 0x2345);
}

TEST_F(QonEISDevelopDemosaicBaseT, KeptImageHoldsTheKeepLines) {
  QonZObjRef src = RawSource(40, 30, 0);
  Stage s = Make(src, 1, false);
  s.stage->SetDiagnosticImageMode(true);
  const QonZRect r(5, 4, 33, 26);
  std::vector<uint8_t> out;
  ASSERT_EQ(PullRect(Node(s.end), &r, &out), 0);
  QonZObjRef kept;
  ASSERT_EQ(s.stage->GetDiagnosticImage(&kept), 0);
  std::vector<uint8_t> image = qontest::TccbBytes(static_cast<QonZTccb*>(kept.object), r);
  ASSERT_EQ(image.size(), size_t(r.Width()) * r.Height() * 4);
  const ProbePixel* p = Px(out);
  for (size_t i = 0; i < size_t(r.Width()) * r.Height(); ++i) {
    uint32_t k;
    std::memcpy(&k, image.data() + 4 * i, 4);
    ASSERT_EQ(k, (p[i].v[0] & 0xFFu) | (p[i].v[1] & 0xFFu) << 8 | (p[i].v[3] & 0xFFu) << 16 | 0xFF000000u) << i;
  }
}

TEST_F(QonEISDevelopDemosaicBaseTNoStore, KeepOutputWithoutMemoryStillServesLines) {
  QonZObjRef src = RawSource(16, 8, 0);
  Stage plain = Make(src, 1, false);
  Stage keeping = Make(src, 1, false);
  keeping.stage->SetDiagnosticImageMode(true);
  std::vector<uint8_t> a, b;
  ASSERT_EQ(PullRect(Node(plain.end), nullptr, &a), 0);
  ASSERT_EQ(PullRect(Node(keeping.end), nullptr, &b), 0);
  EXPECT_EQ(a, b);
  QonZObjRef kept;
  EXPECT_NE(keeping.stage->GetDiagnosticImage(&kept), 0);
}

// One and two threads give the same bytes in every split mode, with
// pipelining before and after on and off, at widths 1, 7 and 6001.
TEST_F(QonEISDevelopDemosaicBaseTThread, TwoThreadsGiveTheBytesOfOne) {
  for (int32_t width : {1, 7, 6001}) {
    const int32_t height = width > 100 ? 10 : 24;
    // A one-pixel rectangle inside a wider source (the window needs two
    // source columns).
    QonZObjRef src = RawSource(width == 1 ? 5 : width, height, 3);
    const QonZRect r = width == 1 ? QonZRect(2, 0, 3, height) : QonZRect(0, 0, width, height);
    std::vector<uint8_t> reference;
    {
      Stage s = Make(src, 2, false, 1);
      ASSERT_EQ(PullRect(Node(s.end), &r, &reference), 0);
    }
    for (int32_t mode : {0, 1, 2}) {
      for (int32_t pipe = 0; pipe < 4; ++pipe) {  // NOLINT
        SCOPED_TRACE(testing::Message() << "width " << width << " mode " << mode << " pipe " << pipe);
        Stage s = Make(src, 2, false, 2, mode, pipe & 1, pipe & 2);
        ASSERT_EQ(s.stage->GetThreadCount(), 2);
        std::vector<uint8_t> out;
        ASSERT_EQ(PullRect(Node(s.end), &r, &out), 0);
        EXPECT_EQ(out, reference);
        if (width > 1) {
          EXPECT_GT(s.stage->calls[1].load(), 0);
        }
      }
    }
  }
}

// A window-sum kernel that reads nothing but its arguments, computing
// blocks of `lines` lines on up to eight threads; a line whose centre
// sample at column 0 is kFailSample fails with 0x1234.
constexpr uint16_t kFailSample = 0xFA11;
class BlockSumStage : public qontest::ProbeStage {
public:
  BlockSumStage(int32_t margin, int32_t threads, int32_t lines, int32_t mode)
      : ProbeStage(margin, false, 1, mode), lines_(lines) {
    SetThreadCount(threads, nullptr);
  }
  int32_t GetMaxThreadCount() override { return 8; }
  int32_t GetLinesPerJob(int32_t) override { return lines_; }
  int16_t DevelopLine(ProbePixel* out, const uint16_t* const* t, int32_t, int32_t phase, uint32_t*, int32_t part,
                      int32_t threadCount) override {
    if (t[0][0] == kFailSample) return 0x1234;
    ++calls[part == 0 ? 0 : 1];
    ForEachPixel(part, threadCount, [&](int32_t x) {
      uint32_t sum = 0;
      for (int32_t dy = -margin_; dy <= margin_; ++dy)
        for (int32_t dx = -margin_; dx <= margin_; ++dx) sum = sum * 31 + t[dy][x + dx] * uint32_t(3 + dx + 2 * dy);
      out[x] = {{uint16_t(x), t[0][x], uint16_t(QonEDevelopPhaseAt(phase, x)), uint16_t(sum ^ (sum >> 16))}};
    });
    return 0;
  }
  int32_t lines_;
};

// Blocks of lines computed ahead on the workers give every served line the
// pixels the window model gives, whatever the block size, thread count and
// split mode, in a rectangle inside the source or reaching its edges, with
// skipped lines, and when a rectangle is left before its end.
TEST_F(QonEISDevelopDemosaicBaseTThread, BlocksComputedAheadGiveTheWindowsPixels) {
  struct Case {
    int32_t margin, lines, threads, mode;
    QonZRect rect;
    bool skips;
    int32_t stopAfter;  // lines read before the rectangle is left, 0: all
  };
  const Case cases[] = {
      {2, 4, 3, 1, QonZRect(0, 0, 40, 37), false, 0},   // last block partial
      {3, 6, 8, 0, QonZRect(5, 3, 33, 30), false, 0},   // inside the source
      {1, 32, 8, 2, QonZRect(0, 0, 40, 37), false, 0},  // block taller than the rectangle
      {2, 5, 4, 1, QonZRect(0, 2, 40, 35), true, 0},    // skipped lines drop the block ahead
      {2, 4, 8, 0, QonZRect(0, 0, 40, 37), false, 9},   // left with a block being computed
      {2, 7, 2, 1, QonZRect(1, 1, 39, 36), false, 0},
  };
  const int32_t w = 40, h = 37;
  QonZObjRef src = RawSource(w, h, 2, 11);
  auto* a = static_cast<ArraySource*>(src.object);
  const auto sample = [&](int32_t x, int32_t y) {
    uint16_t v;
    std::memcpy(&v, a->Pixel(Edge(x, 0, w), Edge(y, 0, h)), 2);
    return v;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lines " << c.lines << " threads " << c.threads << " mode " << c.mode
                                    << " top " << c.rect.top << " stop " << c.stopAfter);
    for (int32_t round = 0; round < 2; ++round) {
      QonZObjRef node(new BlockSumStage(c.margin, c.threads, c.lines, c.mode));
      auto* stage = static_cast<BlockSumStage*>(node.object);
      ASSERT_EQ(stage->Connect(src), 0);
      const QonZRect& r = c.rect;
      // A rectangle left early, then the whole one on the same stage.
      if (c.stopAfter > 0 && round == 0) {
        ASSERT_EQ(stage->BeginRect(&r, nullptr), 0);
        std::vector<ProbePixel> line(size_t(r.Width()));
        for (int32_t y = 0; y < c.stopAfter; ++y) ASSERT_EQ(stage->ReadLine(line.data()), 0);
        ASSERT_EQ(stage->EndRect(), 0);
      }
      std::vector<bool> skip(size_t(r.Height()));
      for (size_t i = 0; i < skip.size(); ++i) skip[i] = c.skips && (i % 7 == 2 || i % 7 == 3);
      std::vector<uint8_t> out;
      ASSERT_EQ(qontest::PullRect(stage, &r, &out, &skip), 0);
      const ProbePixel* p = Px(out);
      for (int32_t y = r.top; y < r.bottom; ++y) {
        if (skip[size_t(y - r.top)]) continue;
        for (int32_t x = r.left; x < r.right; ++x) {
          uint32_t sum = 0;
          for (int32_t dy = -c.margin; dy <= c.margin; ++dy)
            for (int32_t dx = -c.margin; dx <= c.margin; ++dx)
              sum = sum * 31 + sample(x + dx, y + dy) * uint32_t(3 + dx + 2 * dy);
          const ProbePixel& q = p[(y - r.top) * r.Width() + (x - r.left)];
          ASSERT_EQ(q.v[1], sample(x, y)) << x << "," << y;
          ASSERT_EQ(q.v[2], QonEDevelopPhase(2, x, y)) << x << "," << y;
          ASSERT_EQ(q.v[3], static_cast<uint16_t>(sum ^ (sum >> 16))) << x << "," << y;
        }
      }
    }
  }
}

// A failing line of a block computed ahead fails the read at that line;
// the lines before it are served.
TEST_F(QonEISDevelopDemosaicBaseTThread, FailingLineOfABlockAheadFailsAtItsRow) {
  const int32_t w = 24, h = 30;
  for (int32_t bad : {3, 9, 29}) {
    SCOPED_TRACE(bad);
    QonZObjRef src = RawSource(w, h, 0, 5);
    auto* a = static_cast<ArraySource*>(src.object);
    for (int32_t y = 0; y < h; ++y) {
      const uint16_t v = y == bad ? kFailSample : uint16_t(y);
      std::memcpy(a->Pixel(0, y), &v, 2);
    }
    QonZObjRef node(new BlockSumStage(1, 4, 4, 1));
    auto* stage = static_cast<BlockSumStage*>(node.object);
    ASSERT_EQ(stage->Connect(src), 0);
    ASSERT_EQ(stage->BeginRect(nullptr, nullptr), 0);
    std::vector<ProbePixel> line(static_cast<size_t>(w));
    for (int32_t y = 0; y < bad; ++y) {
      ASSERT_EQ(stage->ReadLine(line.data()), 0) << y;
      ASSERT_EQ(line[0].v[1], y);
    }
    EXPECT_EQ(stage->ReadLine(line.data()), 0x1234);
    stage->EndRect();
  }
}

// The parts are disjoint and cover the line under each split mode.
TEST_F(QonEISDevelopDemosaicBaseTThread, PartsSplitTheLineByMode) {
  const int32_t w = 301;
  QonZObjRef src = RawSource(w, 6, 0);
  for (int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    Stage s = Make(src, 1, true, 2, mode);
    std::vector<uint8_t> out;
    ASSERT_EQ(PullRect(Node(s.end), nullptr, &out), 0);
    const ProbePixel* p = Px(out);
    for (int32_t y = 0; y < 6; ++y) {
      int32_t ones = 0;
      for (int32_t x = 0; x < w; ++x) {
        const int32_t part = p[y * w + x].v[3];
        ASSERT_TRUE(part == 0 || part == 1);
        ones += part;
        if (mode == 0) {
          ASSERT_EQ(part, x & 1);
        }
        if (mode == 2) {
          ASSERT_EQ(part, x >= w / 2 ? 1 : 0);
        }
      }
      // LEFT_RIGHT: part 0 from the left, part 1 from the right.
      if (mode == 1) {
        for (int32_t x = 0; x < w; ++x) ASSERT_EQ(p[y * w + x].v[3], x >= w - ones ? 1 : 0);
      }
    }
  }
}

}  // namespace
