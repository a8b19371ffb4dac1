// Speed of the MV17 pair on the 24-megapixel mosaic against the peer P in
// the same run (LibRaw's dcraw_process() of the mosaic as a DNG, AHD, its
// default OpenMP threads). The preprocess runs on one thread over the whole
// mosaic; the interpolation reads the preprocess's pixels of a 400-line
// band (the scene's height, so the band repeats the tiled scene), on one
// and on two threads, with the chain's default thresholds.
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <vector>

#include "QonE/demosaic/QonEISDevelopDemosaicMV17.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV17Preprocess.h"
#include "QonE/develop/bench/DevelopBenchNodes.h"
#include "QonE/develop/tests/DevelopTestNodes.h"

namespace {

using qonbench::BandSource;

void MeasureAgainstPeer(benchmark::State& state, QonEImageServer* node) {
  if (qonbench::PeerSeconds() <= 0) {
    const double t = qonbench::RunPeerOnce(qonbench::TheMosaic().dng);
    if (t > 0) qonbench::PeerSeconds() = t;
  }
  qonbench::Measure(state, node);
}

QonEISDevelopDemosaicMV17Preprocess* NewPreprocess(QonZObjRef* hold) {
  auto* pre = new QonEISDevelopDemosaicMV17Preprocess();
  *hold = QonZObjRef(pre);
  pre->Connect(QonZObjRef(new BandSource(reinterpret_cast<const uint8_t*>(qonbench::TheMosaic().samples.data()),
                                         qonbench::kHeight, 17, 2)));
  pre->SetNoiseLevel(149);  // precision 800
  return pre;
}

void BM_DemosaicMV17Preprocess(benchmark::State& state) {
  QonZObjRef hold;
  MeasureAgainstPeer(state, NewPreprocess(&hold));
}
BENCHMARK(BM_DemosaicMV17Preprocess)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::vector<uint8_t>& Mv16pBand() {
  static const std::vector<uint8_t> band = [] {
    QonZObjRef hold;
    QonEISDevelopDemosaicMV17Preprocess* pre = NewPreprocess(&hold);
    const QonZRect r(0, 0, qonbench::kWidth, 400);
    std::vector<uint8_t> b;
    qontest::PullRect(pre, &r, &b);
    return b;
  }();
  return band;
}

int64_t ThreadCpuMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The stage with each part's CPU time and the pulling thread's time after
// the join: unlike the wall-clock job times they hold on a loaded machine.
class TimedMV17 : public QonEISDevelopDemosaicMV17 {
public:
  ~TimedMV17() override { QuitWorker(); }
  int16_t DevelopLine(_QONEMV1xPIXEL* output, const _QONEMV16PPIXEL* const* table, int32_t width, int32_t phase,
                      uint32_t* keep, int32_t part, int32_t threadCount) override {
    const int64_t t0 = ThreadCpuMicroseconds();
    const int16_t st = QonEISDevelopDemosaicMV17::DevelopLine(output, table, width, phase, keep, part, threadCount);
    cpu[part & 1].fetch_add(ThreadCpuMicroseconds() - t0, std::memory_order_relaxed);
    return st;
  }
  int16_t CompleteLine(_QONEMV1xPIXEL* output, int32_t width, uint32_t* keep) override {
    const int64_t t0 = ThreadCpuMicroseconds();
    const int16_t st = QonEISDevelopDemosaicMV17::CompleteLine(output, width, keep);
    complete.fetch_add(ThreadCpuMicroseconds() - t0, std::memory_order_relaxed);
    return st;
  }
  std::atomic<int64_t> cpu[2] = {0, 0};
  std::atomic<int64_t> complete{0};
};

void BM_DemosaicMV17(benchmark::State& state) {
  auto* stage = new TimedMV17();
  QonZObjRef hold(stage);
  stage->Connect(QonZObjRef(new BandSource(Mv16pBand().data(), 400, kFormatMV16P, 12)));
  stage->SetThresholds(199, 99);
  stage->SetThreadCount(int32_t(state.range(0)), nullptr);
  stage->SetSplitMode(int32_t(state.range(1)));
  stage->ResetStatistics();
  MeasureAgainstPeer(state, stage);
  qonbench::ReportParts(state, *stage);
  const double images = state.iterations() > 0 ? double(state.iterations()) : 1;
  state.counters["cpu0 ms"] = double(stage->cpu[0].load()) / 1000 / images;
  state.counters["cpu1 ms"] = double(stage->cpu[1].load()) / 1000 / images;
  state.counters["join ms"] = double(stage->complete.load()) / 1000 / images;
}
BENCHMARK(BM_DemosaicMV17)
    ->Args({1, QonEThread::ODD_EVEN})
    ->Args({2, QonEThread::ODD_EVEN})
    ->Args({2, QonEThread::LEFT_RIGHT})
    ->Args({2, QonEThread::MTDA_SIMPLE})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
