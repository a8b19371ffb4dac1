// Pulling a 6000 x 4000 48-bit image through a line window with margins 2
// and 2, beside pulling the bare source in the same run; both in lines per
// second. Two sources: one that computes its samples (a gradient, as a
// generated test image does), and one that only copies a prepared row, the
// cheapest source there can be, against which the window's own line copy
// weighs most.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "QonE/server/QonEImageServer.h"
#include "QonE/server/QonEImageServerFilterBuffer.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// Rows computed sample by sample (computed = true) or copied from one
// prepared row.
class SyntheticSource : public QonEImageServer {
public:
  explicit SyntheticSource(bool computed) : computed_(computed), row_(static_cast<size_t>(kWidth) * 6) {
    for (size_t i = 0; i < row_.size(); ++i) row_[i] = static_cast<uint8_t>(i * 7);
  }
  int32_t GetClassId() override { return 9100; }
  int16_t GetBounds(QonZRect* out) override {
    *out = QonZRect(0, 0, kWidth, kHeight);
    return 0;
  }
  int32_t GetPixelFormat() override { return kFormatRGB48; }
  int32_t GetBitsPerPixel() override { return 48; }
  int32_t GetBytesPerPixel() override { return 6; }
  int16_t GetMinPixel(uint16_t out[4]) override {
    for (int i = 0; i < 4; ++i) out[i] = 0;
    return 0;
  }
  int16_t GetMaxPixel(uint16_t out[4]) override {
    for (int i = 0; i < 4; ++i) out[i] = 65535;
    return 0;
  }
  int16_t BeginRect(const QonZRect* rect, QonZProgress*) override {
    ResolveRect(&open_, rect, false);
    row_y_ = open_.top;
    return 0;
  }
  int16_t ReadLine(void* line) override {
    if (line == nullptr) {
    } else if (computed_) {
      uint16_t* out = static_cast<uint16_t*>(line);
      const uint16_t y = static_cast<uint16_t>(row_y_ * 16);
      for (int32_t x = open_.left; x < open_.right; ++x, out += 3) {
        out[0] = static_cast<uint16_t>(x * 10);
        out[1] = static_cast<uint16_t>(x * 5 + y);
        out[2] = y;
      }
    } else {
      std::memcpy(line, row_.data() + int64_t{open_.left} * 6, static_cast<size_t>(open_.Width()) * 6);
    }
    ++row_y_;
    return 0;
  }
  int16_t EndRect() override { return 0; }

private:
  bool computed_;
  std::vector<uint8_t> row_;
  QonZRect open_;
  int32_t row_y_ = 0;
};

class Window : public QonEImageServerFilterBuffer {
public:
  int32_t GetClassId() override { return 9101; }
};

void Pull(benchmark::State& state, QonEImageServer* node) {
  std::vector<uint8_t> line(static_cast<size_t>(kWidth) * 6);
  int64_t lines = 0;
  for (auto _ : state) {
    if (node->BeginRect(nullptr, nullptr) != 0) {
      state.SkipWithError("BeginRect failed");
      return;
    }
    for (int32_t y = 0; y < kHeight; ++y)
      if (node->ReadLine(line.data()) != 0) {
        state.SkipWithError("ReadLine failed");
        return;
      }
    node->EndRect();
    benchmark::DoNotOptimize(line.data());
    lines += kHeight;
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}

void BM_BareSource(benchmark::State& state) {
  QonZObjRef source(new SyntheticSource(state.range(0) != 0));
  Pull(state, static_cast<QonEImageServer*>(source.object));
}
BENCHMARK(BM_BareSource)->ArgName("computed")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_WindowMargins2(benchmark::State& state) {
  auto* w = new Window();
  QonZObjRef node(w);
  w->Connect(QonZObjRef(new SyntheticSource(state.range(0) != 0)));
  w->SetMargins(2, 2);
  Pull(state, w);
}
BENCHMARK(BM_WindowMargins2)->ArgName("computed")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
