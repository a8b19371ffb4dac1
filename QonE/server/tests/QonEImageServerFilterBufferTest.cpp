// Line window: margins, edge repetition by period two, the fill pixel, the
// raised my, the line-pointer table, and the line FIFO underneath.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "EngineTestSupport.h"
#include "QonE/server/QonEImageServerFilterBuffer.h"
#include "QonE/server/QonZFIFOPixelLine.h"

namespace {

using qontest::PatternSource;
using qontest::WindowNode;

// Keeps a copy of every window it is handed, as a stage would read it.
class WindowProbe : public QonEImageServerFilterBuffer {
public:
  int32_t GetClassId() override { return 9004; }
  int16_t ReadLine(void* line) override {
    int16_t st = QonEImageServerFilterBuffer::ReadLine(nullptr);
    if (st != 0) return st;
    if ((st = LockWindow()) != 0) return st;
    uint8_t** p = GetWindowLines();
    const int32_t bpp = SourceBytesPerPixel();
    const int32_t w = outputRect_.Width() + 2 * mx_;
    std::vector<std::vector<uint8_t>> window;
    for (int32_t k = -my_; k <= my_; ++k) {
      const uint8_t* l = p[k] - int64_t{mx_} * bpp;
      window.emplace_back(l, l + int64_t{w} * bpp);
    }
    nullEnds = nullEnds && p[my_ + 1] == nullptr && p[my_ + 2] == nullptr && p[-my_ - 1] == nullptr &&
               p[-my_ - 2] == nullptr;
    windows.push_back(window);
    UnlockWindow();
    if (line) std::memcpy(line, p[0], static_cast<size_t>(outputRect_.Width()) * bpp);
    return 0;
  }
  std::vector<std::vector<std::vector<uint8_t>>> windows;
  bool nullEnds = true;
};

// The source coordinate a window position repeats: period two beyond each
// edge of [lo, hi).
int32_t Repeat(int32_t v, int32_t lo, int32_t hi) {
  if (v < lo) return lo + ((lo - v) & 1);
  if (v >= hi) return hi - 2 + ((v - hi) & 1);
  return v;
}

struct EdgeCase {
  QonZRect rect;
  int32_t mx, my;
  bool fill;
  int32_t wantMy;
};

TEST(QonEImageServerFilterBuffer, WindowEdgesRepeatByPeriodTwoOrTakeTheFill) {
  const EdgeCase cases[] = {
      {{5, 3, 17, 12}, 2, 2, false, 2},   // the whole image
      {{5, 4, 17, 12}, 2, 2, false, 2},   // one row below the top: row -1 repeats row 1
      {{8, 5, 14, 10}, 2, 2, false, 2},   // inside: no margin made up
      {{5, 3, 17, 17}, 2, 2, false, 5},   // 5 rows past the bottom
      {{5, 0, 17, 8}, 1, 1, false, 3},    // 3 rows above the top
      {{9, 3, 19, 12}, 3, 1, false, 1},   // past the right edge
      {{5, 3, 17, 12}, 2, 2, true, 2},
      {{4, 2, 18, 15}, 2, 1, true, 3},
  };
  const uint8_t fill[6] = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6};
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                      << c.rect.bottom << " m " << c.mx << "," << c.my << " fill " << c.fill);
    auto* s = new PatternSource(12, 9, 48, 5, 3);
    WindowProbe probe;
    QonZObjRef keep(&probe);  // the probe lives on the stack; the holder keeps it counted
    ASSERT_EQ(probe.Connect(QonZObjRef(s)), 0);
    ASSERT_EQ(probe.SetMargins(c.mx, c.my), 0);
    if (c.fill) {
      ASSERT_EQ(probe.SetFillPixel(fill), 0);
    }
    ASSERT_EQ(probe.BeginRect(&c.rect, nullptr), 0);
    EXPECT_EQ(probe.GetMarginY(), c.wantMy);
    const int32_t my = probe.GetMarginY();
    std::vector<uint8_t> line(c.rect.Width() * 6);
    for (int32_t y = c.rect.top; y < c.rect.bottom; ++y) ASSERT_EQ(probe.ReadLine(line.data()), 0) << y;
    EXPECT_EQ(probe.EndRect(), 0);
    EXPECT_TRUE(probe.nullEnds);
    ASSERT_EQ(static_cast<int32_t>(probe.windows.size()), c.rect.Height());
    bool ok = true;
    for (int32_t y = c.rect.top; y < c.rect.bottom && ok; ++y)
      for (int32_t k = -my; k <= my && ok; ++k) {
        const std::vector<uint8_t>& l = probe.windows[y - c.rect.top][k + my];
        for (int32_t x = c.rect.left - c.mx; x < c.rect.right + c.mx && ok; ++x) {
          const int32_t sy = y + k;
          const bool inside = x >= 5 && x < 17 && sy >= 3 && sy < 12;
          std::vector<uint8_t> want =
              c.fill && !inside ? std::vector<uint8_t>(fill, fill + 6) : s->Pixel(Repeat(x, 5, 17), Repeat(sy, 3, 12));
          const uint8_t* got = &l[(x - (c.rect.left - c.mx)) * 6];
          ok = std::memcmp(got, want.data(), 6) == 0;
          EXPECT_TRUE(ok) << "row " << y << " line " << k << " column " << x;
        }
      }
    keep.Detach(nullptr);
  }
}

TEST(QonEImageServerFilterBuffer, WindowNodeServesTheCentreLines) {
  auto* s = new PatternSource(12, 9, 32);
  QonZObjRef node(new WindowNode());
  auto* w = static_cast<WindowNode*>(node.object);
  ASSERT_EQ(w->Connect(QonZObjRef(s)), 0);
  ASSERT_EQ(w->SetMargins(2, 2), 0);
  const QonZRect r(-1, -1, 13, 11);  // one pixel beyond every edge
  ASSERT_EQ(w->BeginRect(&r, nullptr), 0);
  std::vector<uint8_t> line(r.Width() * 4);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    if (y == 4) {
      ASSERT_EQ(w->ReadLine(nullptr), 0);
      continue;
    }
    ASSERT_EQ(w->ReadLine(line.data()), 0);
    for (int32_t x = r.left; x < r.right; ++x)
      ASSERT_EQ(std::vector<uint8_t>(&line[(x - r.left) * 4], &line[(x - r.left) * 4] + 4),
                s->Pixel(Repeat(x, 0, 12), Repeat(y, 0, 9)))
          << x << "," << y;
  }
  // The source was only asked for its own rows, each once.
  EXPECT_EQ(s->begins, 1);
  EXPECT_EQ(s->row_, 9);
  EXPECT_EQ(w->EndRect(), 0);
  EXPECT_EQ(s->ends, 1);
}

TEST(QonEImageServerFilterBuffer, MarginsAndWindowCalls) {
  WindowNode w;
  QonZObjRef keep(&w);
  EXPECT_EQ(w.SetMargins(0, 0), 0);
  EXPECT_EQ(w.GetMarginX(), 1);
  EXPECT_EQ(w.GetMarginY(), 1);
  EXPECT_EQ(w.SetMargins(3, 2), 0);
  EXPECT_EQ(w.SetMargins(-1, 2), QonEImageServer::kFail);
  EXPECT_EQ(w.GetMarginX(), 3);
  EXPECT_EQ(w.GetMarginY(), 2);
  EXPECT_EQ(w.GetWindowLines(), nullptr);
  EXPECT_EQ(w.UnlockWindow(), QonEImageServer::kFail);
  EXPECT_EQ(w.LockWindow(), QonEImageServer::kFail);
  EXPECT_EQ(w.SetFillPixel("abcd"), QonEImageServer::kFail);  // no source, no pixel size

  ASSERT_EQ(w.Connect(QonZObjRef(new PatternSource(10, 1, 24))), 0);
  EXPECT_EQ(w.BeginRect(nullptr, nullptr), QonEImageServer::kFail);  // one line high
  ASSERT_EQ(w.Connect(QonZObjRef(new PatternSource(10, 10, 24))), 0);
  ASSERT_EQ(w.BeginRect(nullptr, nullptr), 0);
  EXPECT_EQ(w.LockWindow(), 1);  // not filled before the first line
  uint8_t line[30];
  ASSERT_EQ(w.ReadLine(line), 0);
  ASSERT_EQ(w.LockWindow(), 0);
  ASSERT_NE(w.GetWindowLines(), nullptr);
  EXPECT_EQ(w.GetWindowLines(), w.linePointers_.GetData() + 4);
  EXPECT_EQ(w.UnlockWindow(), 0);
  EXPECT_EQ(w.GetWindowLines(), nullptr);
  EXPECT_EQ(w.UnlockWindow(), 0);
  EXPECT_EQ(w.EndRect(), 0);
  EXPECT_EQ(w.UnlockWindow(), QonEImageServer::kFail);
  keep.Detach(nullptr);
}

TEST(QonEImageServerFilterBuffer, SourceFailureStopsTheWindow) {
  auto* s = new PatternSource(10, 10, 32);
  s->failRow = 5;
  WindowNode w;
  QonZObjRef keep(&w);
  ASSERT_EQ(w.Connect(QonZObjRef(s)), 0);
  ASSERT_EQ(w.SetMargins(1, 1), 0);
  ASSERT_EQ(w.BeginRect(nullptr, nullptr), 0);
  uint8_t line[40];
  for (int i = 0; i < 4; ++i) ASSERT_EQ(w.ReadLine(line), 0);
  EXPECT_EQ(w.ReadLine(line), QonEImageServer::kFail);
  EXPECT_EQ(w.ReadLine(line), QonZFIFOPixelLine::kStopped);
  EXPECT_EQ(w.EndRect(), 0);
  keep.Detach(nullptr);
}

TEST(QonZFIFOPixelLine, AConsumerThatKeepsUpReusesTheSameFewBuffers) {
  // A queue of 16 buffers of which at most two hold lines at a time: the
  // buffers handed out are the ones released last, so the others are never
  // written (their pages never brought in).
  QonZFIFOPixelLine f;
  ASSERT_EQ(f.Allocate(16, 64), 0);
  std::set<uint8_t*> used;
  for (int32_t line = 0; line < 200; ++line) {
    uint8_t* b = nullptr;
    ASSERT_EQ(f.GetFree(&b), 0);
    used.insert(b);
    ASSERT_EQ(f.Put(b), 0);
    if (f.GetFilledCount() == 2) {
      ASSERT_EQ(f.Release(line % 3 == 0 ? 2 : 1), 0);
    }
  }
  EXPECT_LE(used.size(), 3u);
  // A producer running ahead still gets every free buffer, each once.
  const int32_t before = f.GetFilledCount();
  std::set<uint8_t*> ahead;
  for (uint8_t* b = nullptr; f.GetFree(&b) == 0; f.Put(b)) EXPECT_TRUE(ahead.insert(b).second);
  EXPECT_EQ(static_cast<int32_t>(ahead.size()) + before, 16);
  EXPECT_EQ(f.GetFilledCount(), 16);
}

TEST(QonZFIFOPixelLine, ListsAndStatus) {
  QonZFIFOPixelLine f;
  ASSERT_EQ(f.Allocate(3, 16), 0);
  uint8_t* a = nullptr;
  uint8_t* b = nullptr;
  uint8_t* c = nullptr;
  uint8_t* d = nullptr;
  ASSERT_EQ(f.GetFree(&a), 0);
  ASSERT_EQ(f.GetFree(&b), 0);
  ASSERT_EQ(f.GetFree(&c), 0);
  EXPECT_EQ(f.GetFree(&d), 1);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(f.Check(1), 1);
  EXPECT_EQ(f.Put(b), 0);
  EXPECT_EQ(f.Put(a), 0);
  EXPECT_EQ(f.Put(b), QonEImageServer::kFail);  // not in use any more
  EXPECT_EQ(f.Check(2), 0);
  EXPECT_EQ(f.Check(3), 1);
  EXPECT_EQ(f.GetLine(0), b);
  EXPECT_EQ(f.GetLine(1), a);
  EXPECT_EQ(f.GetLine(-1), a);
  EXPECT_EQ(f.GetLine(-2), b);
  EXPECT_EQ(f.GetLine(2), nullptr);
  EXPECT_EQ(f.GetLine(-3), nullptr);
  EXPECT_EQ(f.Release(3), QonEImageServer::kFail);
  EXPECT_EQ(f.GetFilledCount(), 2);
  EXPECT_EQ(f.Release(0), 0);
  EXPECT_EQ(f.Release(1), 0);
  EXPECT_EQ(f.GetLine(0), a);
  ASSERT_EQ(f.GetFree(&d), 0);
  EXPECT_EQ(d, b);  // released lines are reused
  EXPECT_EQ(f.Release(-1), 0);
  EXPECT_EQ(f.Check(1), QonZFIFOPixelLine::kStopped);
  EXPECT_EQ(f.GetFree(&d), QonZFIFOPixelLine::kStopped);
  ASSERT_EQ(f.Allocate(2, 8), 0);  // running again
  EXPECT_EQ(f.GetFree(&d), 0);
  EXPECT_EQ(f.Put(nullptr), 0);
  EXPECT_EQ(f.GetStatus(), QonZFIFOPixelLine::kStopped);
}

}  // namespace
