// The stages whose lines split over several threads in blocks (the MV16
// and MV17 pre-passes, the sharpening pair and the chroma passes with their
// work lines per thread) hammered on as many as they take of sixteen, in
// every split mode: short rectangles of odd widths, pulls given up
// half-way and a source that fails at a row. Every line served must be the
// one the stage gives on one thread. Run under ThreadSanitizer by make
// test-tsan; every case must end in time.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "QonE/demosaic/QonEISDevelopDemosaicMV16Preprocess.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV17Preprocess.h"
#include "QonE/develop/QonEDevelopPixels.h"
#include "QonE/develop/QonEISFilterCromaNR.h"
#include "QonE/develop/QonEISFilterSmartSharp2.h"
#include "QonE/server/tests/EngineTestSupport.h"

namespace {

using qontest::PatternSource;
using qontest::WithinSeconds;

// A chain over a pattern source: its last node, the split stages in it and
// the output's bytes a pixel.
struct Chain {
  PatternSource* source = nullptr;
  QonEImageServer* last = nullptr;
  std::vector<QonZObjRef> hold;
  std::vector<QonEThread*> split;
  int32_t bytes = 0;
};

using ChainMaker = std::function<Chain(int32_t w, int32_t h)>;

template <class Stage>
void Link(Chain* c, Stage* stage) {
  QonZObjRef next(stage);
  EXPECT_EQ(stage->Connect(c->hold.back()), 0);
  c->hold.push_back(next);
  c->split.push_back(stage);
  c->last = stage;
  c->bytes = stage->GetBytesPerPixel();
}

// The pattern in pixels of a format the engine's table does not size.
class SizedPatternSource : public PatternSource {
public:
  SizedPatternSource(int32_t w, int32_t h, int32_t format, int32_t bytes) : PatternSource(w, h, format), bytes_(bytes) {}
  int32_t GetBitsPerPixel() override { return 8 * bytes_; }
  int32_t GetBytesPerPixel() override { return bytes_; }

private:
  int32_t bytes_;
};

Chain Source(int32_t w, int32_t h, int32_t format) {
  Chain c;
  c.source = format == kFormatMV1x ? new SizedPatternSource(w, h, format, 14) : new PatternSource(w, h, format);
  c.hold.emplace_back(c.source);
  return c;
}

// Rows top..bottom-1 of rect from a one-thread copy of the chain.
std::vector<std::vector<uint8_t>> Reference(const ChainMaker& make, int32_t w, int32_t h, const QonZRect& rect) {
  Chain c = make(w, h);
  std::vector<std::vector<uint8_t>> rows;
  EXPECT_EQ(c.last->BeginRect(&rect, nullptr), 0);
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    rows.emplace_back(size_t(rect.Width()) * c.bytes);
    EXPECT_EQ(c.last->ReadLine(rows.back().data()), 0) << y;
  }
  c.last->EndRect();
  return rows;
}

void Hammer(const ChainMaker& make) {
  const int32_t w = 43, h = 96;
  for (int32_t mode : {QonEThread::ODD_EVEN, QonEThread::LEFT_RIGHT, QonEThread::MTDA_SIMPLE}) {
    SCOPED_TRACE(::testing::Message() << "mode " << mode);
    Chain c = make(w, h);
    for (QonEThread* t : c.split) {
      ASSERT_EQ(t->SetThreadCount(16, nullptr), 0);
      ASSERT_EQ(t->SetSplitMode(mode), 0);
    }
    WithinSeconds(120, [&] {
      for (int32_t r = 0; r < 40; ++r) {
        const int32_t left = r % 5, right = w - (r * 3) % 7;
        const int32_t top = (r * 37) % (h - 12), bottom = top + 1 + r % 11;
        const QonZRect rect(left, top, right, bottom);
        const std::vector<std::vector<uint8_t>> ref = Reference(make, w, h, rect);
        // Every third pull stops half-way, every third meets a failing row.
        const int32_t fail = r % 3 == 2 ? top + r % (bottom - top) : INT32_MIN;
        const int32_t stop = r % 3 == 1 ? (bottom - top) / 2 : bottom - top;
        c.source->failRow = fail;
        ASSERT_EQ(c.last->BeginRect(&rect, nullptr), 0) << r;
        std::vector<uint8_t> line(size_t(rect.Width()) * c.bytes);
        for (int32_t y = top; y < top + stop; ++y) {
          const int16_t st = c.last->ReadLine(line.data());
          // The windows read ahead: a failing row fails the pull before it.
          if (fail != INT32_MIN && st != 0) break;
          ASSERT_EQ(st, 0) << r << " " << y;
          ASSERT_TRUE(line == ref[size_t(y - top)]) << r << " " << y;
        }
        c.last->EndRect();
        c.source->failRow = INT32_MIN;
      }
    });
  }
}

TEST(QonEThreadStress, DemosaicPrePassesOnSixteenThreads) {
  Hammer([](int32_t w, int32_t h) {
    Chain c = Source(w, h, 17);
    Link(&c, new QonEISDevelopDemosaicMV16Preprocess());
    return c;
  });
  Hammer([](int32_t w, int32_t h) {
    Chain c = Source(w, h, 17);
    Link(&c, new QonEISDevelopDemosaicMV17Preprocess());
    return c;
  });
}

TEST(QonEThreadStress, SharpeningPairWithWorkLinesPerThread) {
  Hammer([](int32_t w, int32_t h) {
    Chain c = Source(w, h, 48);
    Link(&c, new QonEISFilterSmartSharp2Preprocess());
    auto* sharp = new QonEISFilterSmartSharp2();
    sharp->SetParam(600, 40, 900, 64, 200, 300, 500, 96);
    Link(&c, sharp);
    return c;
  });
}

// The chroma noise reduction's passes (and its square-window form) on
// 16-bit colour and on MV1x pixels with their strength byte.
TEST(QonEThreadStress, ChromaStagesWithWorkLinesPerThread) {
  for (int32_t format : {48, int32_t{kFormatMV1x}})
    for (int32_t strength : {90, 256}) {
      SCOPED_TRACE(::testing::Message() << "format " << format << " strength " << strength);
      Hammer([=](int32_t w, int32_t h) {
        Chain c = Source(w, h, format);
        auto* pre = new QonEISFilterCromaNRPreprocess();
        EXPECT_EQ(pre->SetParam(strength, -1, -1), 0);
        Link(&c, pre);
        auto* hs = new QonEISFilterCromaNRH();
        EXPECT_EQ(hs->SetParam(strength, -1, 0), 0);
        Link(&c, hs);
        auto* vs = new QonEISFilterCromaNRV();
        EXPECT_EQ(vs->SetParam(strength, -1, 0), 0);
        Link(&c, vs);
        return c;
      });
    }
  Hammer([](int32_t w, int32_t h) {
    Chain c = Source(w, h, 48);
    auto* pre = new QonEISFilterCromaNRPreprocess();
    EXPECT_EQ(pre->SetParam(200, 2, -1), 0);
    Link(&c, pre);
    auto* square = new QonEISFilterCromaNR();
    EXPECT_EQ(square->SetParam(200, 4, 0), 0);
    Link(&c, square);
    return c;
  });
}

}  // namespace
