// A synthetic develop chain pulled over 6000-pixel lines: source, a 3 x 3
// stage of fixed cost per pixel, optionally a pipelining node, a second
// stage of the same cost. Lines per second with one and two threads per
// stage, pipelining off and on, in one run, so the two-thread rows read
// directly against the one-thread rows; the FIFO's waits are reported per
// pull (consumer waits for a line, producer stalls on a full FIFO).
#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#include "QonE/server/QonEISFilterNxNBase.h"
#include "QonE/server/QonEISThread.h"
#include "QonE/server/QonEImageServer.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
constexpr int32_t kRows = 160;

class RowSource : public QonEImageServer {
public:
  RowSource() : row_(static_cast<size_t>(kWidth) * 6) {
    for (size_t i = 0; i < row_.size(); ++i) row_[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  }
  int32_t GetClassId() override { return 9300; }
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
    return 0;
  }
  int16_t ReadLine(void* line) override {
    if (line) std::memcpy(line, row_.data() + size_t(open_.left) * 6, size_t(open_.Width()) * 6);
    return 0;
  }
  int16_t EndRect() override { return 0; }

private:
  std::vector<uint8_t> row_;
  QonZRect open_;
};

// One output pixel: a 3 x 3 weighted sum per channel, refined by a fixed
// number of dependent steps.
inline void CostPixel(const uint8_t* const* lines, uint16_t* out, int32_t x) {
  for (int c = 0; c < 3; ++c) {
    uint32_t sum = 0;
    for (int dy = -1; dy <= 1; ++dy) {
      const auto* l = reinterpret_cast<const uint16_t*>(lines[dy]);
      for (int dx = -1; dx <= 1; ++dx) sum += uint32_t(2 - dx * dx - dy * dy + 2) * l[3 * (x + dx) + c];
    }
    for (int k = 0; k < 24; ++k) sum = sum * 1103515245u + 12345u + (sum >> 7);
    out[3 * x + c] = static_cast<uint16_t>(sum ^ (sum >> 16));
  }
}

// A 3 x 3 weighted sum per channel, refined by a fixed number of dependent
// steps per pixel so that a pixel costs about the same everywhere.
class CostStage : public QonEISFilterNxNBase {
public:
  explicit CostStage(int32_t threads) {
    SetThreadCount(threads, nullptr);
    SetSplitMode(LEFT_RIGHT);
  }
  ~CostStage() override { QuitWorker(); }
  int32_t GetClassId() override { return 9301; }
  int32_t GetMaxThreadCount() override { return 2; }
  int16_t GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t) override {
    *nx = *ny = 1;
    return 0;
  }
  int16_t ComputeLine(void* output, const void* input, int32_t, uint32_t*, int32_t part, int32_t threads) override {
    auto* const* lines = static_cast<uint8_t* const*>(input);
    auto* out = static_cast<uint16_t*>(output);
    ForEachPixel(part, threads, [&](int32_t x) { CostPixel(lines, out, x); });
    return 0;
  }
  int16_t OnEndRect() override { return 0; }
};

void BM_Chain(benchmark::State& state) {
  const int32_t threads = static_cast<int32_t>(state.range(0));
  const bool pipelined = state.range(1) != 0;
  QonZObjRef source(new RowSource());
  auto* first = new CostStage(threads);
  QonZObjRef tail(first);
  first->Connect(source);
  QonEISThread* pipe = nullptr;
  if (pipelined) {
    pipe = new QonEISThread();
    QonZObjRef next(pipe);
    pipe->Connect(tail);
    tail = next;
  }
  auto* second = new CostStage(threads);
  QonZObjRef end(second);
  second->Connect(tail);

  std::vector<uint8_t> line(size_t(kWidth) * 6);
  int64_t lines = 0, pulls = 0;
  int32_t y = 0;
  for (auto _ : state) {
    const QonZRect r(0, y, kWidth, y + kRows);
    y = (y + kRows) % (kHeight - kRows);
    if (second->BeginRect(&r, nullptr) != 0) {
      state.SkipWithError("BeginRect");
      break;
    }
    for (int32_t i = 0; i < kRows; ++i)
      if (second->ReadLine(line.data()) != 0) {
        state.SkipWithError("ReadLine");
        break;
      }
    second->EndRect();
    benchmark::DoNotOptimize(line.data());
    lines += kRows;
    ++pulls;
  }
  state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
  state.counters["threads"] = first->GetThreadCount();
  if (pipe) {
    QonEISThread::Statistics s;
    pipe->GetStatistics(&s);
    const double n = pulls > 0 ? double(pulls) : 1.0;
    state.counters["fifo_waits/pull"] = s.consumerWaits / n;
    state.counters["fifo_wait_us/pull"] = double(s.consumerWaitTime) / n;
    state.counters["fifo_stalls/pull"] = s.producerStalls / n;
    state.counters["fifo_stall_us/pull"] = double(s.producerStallTime) / n;
  }
}
BENCHMARK(BM_Chain)->ArgNames({"threads", "pipe"})->Args({1, 0})->Args({2, 0})->Args({1, 1})->Args({2, 1})->UseRealTime()->Unit(benchmark::kMillisecond);

// The peer: the same two kernels over the same lines, the rows of a pull
// shared between plain threads that never meet per line. It shows what the
// machine gives two threads at the moment of the run, against which the
// chain's two-thread rows are read.
void BM_BareThreads(benchmark::State& state) {
  const int32_t threads = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> src(size_t(kWidth + 2) * 6 * 3);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  auto rows = [&](int32_t from, int32_t to) {
    std::vector<uint16_t> mid(size_t(kWidth + 2) * 3 * 3), out(size_t(kWidth) * 3);
    const uint8_t* in[3];
    for (int k = 0; k < 3; ++k) in[k] = src.data() + size_t(kWidth + 2) * 6 * k + 6;
    const uint8_t* const* lines = in + 1;
    uint8_t* m[3];
    for (int k = 0; k < 3; ++k) m[k] = reinterpret_cast<uint8_t*>(mid.data()) + size_t(kWidth + 2) * 6 * k + 6;
    for (int32_t y = from; y < to; ++y) {
      // One line of the first stage and one of the second per row, as the
      // chain computes them (the neighbour lines are the earlier rows').
      for (int32_t x = 0; x < kWidth; ++x) CostPixel(lines, reinterpret_cast<uint16_t*>(m[1]), x);
      const uint8_t* const* mids = const_cast<const uint8_t* const*>(m) + 1;
      for (int32_t x = 0; x < kWidth; ++x) CostPixel(mids, out.data(), x);
      benchmark::DoNotOptimize(out.data());
    }
  };
  int64_t lines = 0;
  for (auto _ : state) {
    if (threads == 1) {
      rows(0, kRows);
    } else {
      std::thread helper(rows, kRows / 2, kRows);
      rows(0, kRows / 2);
      helper.join();
    }
    lines += kRows;
  }
  state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareThreads)->ArgName("threads")->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
