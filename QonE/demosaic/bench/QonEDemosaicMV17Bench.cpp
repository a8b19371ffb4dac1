// Speed of the MV17 pair on the 24-megapixel mosaic against the peer P in
// the same run (LibRaw's dcraw_process() of the mosaic as a DNG, AHD, its
// default OpenMP threads). The preprocess runs on one thread over the whole
// mosaic; the interpolation reads the preprocess's pixels of a 400-line
// band (the scene's height, so the band repeats the tiled scene), on one
// and on two threads, with the chain's default thresholds.
#include <benchmark/benchmark.h>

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

void BM_DemosaicMV17(benchmark::State& state) {
  auto* stage = new QonEISDevelopDemosaicMV17();
  QonZObjRef hold(stage);
  stage->Connect(QonZObjRef(new BandSource(Mv16pBand().data(), 400, kFormatMV16P, 12)));
  stage->SetThresholds(199, 99);
  stage->SetThreadCount(int32_t(state.range(0)), nullptr);
  stage->SetSplitMode(int32_t(state.range(1)));
  stage->ResetStatistics();
  MeasureAgainstPeer(state, stage);
  // Each part's time in its jobs, and how long part 0 waited for part 1,
  // per image: on a loaded machine the wait shows the worker short of a core.
  QonEThread::Statistics st;
  stage->GetStatistics(&st);
  const double images = state.iterations() > 0 ? double(state.iterations()) : 1;
  state.counters["part0 ms"] = double(st.jobTime[0]) / 1000 / images;
  state.counters["part1 ms"] = double(st.jobTime[1]) / 1000 / images;
  state.counters["wait ms"] = double(st.endWait[0]) / 1000 / images;
}
BENCHMARK(BM_DemosaicMV17)
    ->Args({1, QonEThread::ODD_EVEN})
    ->Args({2, QonEThread::ODD_EVEN})
    ->Args({2, QonEThread::LEFT_RIGHT})
    ->Args({2, QonEThread::MTDA_SIMPLE})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
