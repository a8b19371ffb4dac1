// Speed of the demosaics on the 24-megapixel mosaic (the test scene tiled
// to 6000 x 4000, noise of deviation 8, fixed seed) against the peer P in
// the same run: LibRaw's dcraw_process() of the same mosaic as a DNG, AHD,
// default OpenMP threads. Each row reports MP/s and xP, its time as a share
// of P's. The MV15 demosaic reads a 400-line band of the preprocess's
// output, repeated; MV20 runs with the shipped pattern table.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonE/demosaic/QonEISDevelopDemosaicBL.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV15.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV15Preprocess.h"
#include "QonE/demosaic/QonEISDevelopDemosaicMV20.h"
#include "QonE/develop/bench/DevelopBenchNodes.h"
#include "QonE/develop/tests/DevelopTestNodes.h"

namespace {

using qonbench::BandSource;
using qonbench::kHeight;
using qonbench::kWidth;

// P once, when no earlier benchmark of the run measured it.
void EnsurePeer() {
  if (qonbench::PeerSeconds() > 0) return;
  const double t = qonbench::RunPeerOnce(qonbench::TheMosaic().dng);
  if (t > 0) qonbench::PeerSeconds() = t;
}

QonZObjRef Mosaic() {
  return QonZObjRef(
      new BandSource(reinterpret_cast<const uint8_t*>(qonbench::TheMosaic().samples.data()), kHeight, 17, 2));
}

void Run(benchmark::State& state, QonEImageServer* node) {
  EnsurePeer();
  qonbench::Measure(state, node);
}

void BM_DemosaicBL(benchmark::State& state) {
  auto* stage = new QonEISDevelopDemosaicBL();
  QonZObjRef hold(stage);
  stage->Connect(Mosaic());
  Run(state, stage);
}
BENCHMARK(BM_DemosaicBL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DemosaicMV15Preprocess(benchmark::State& state) {
  auto* stage = new QonEISDevelopDemosaicMV15Preprocess();
  QonZObjRef hold(stage);
  stage->Connect(Mosaic());
  stage->SetFlatTolerance(149);
  Run(state, stage);
}
BENCHMARK(BM_DemosaicMV15Preprocess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The preprocess's pixels of the mosaic's first 400 lines.
const std::vector<uint8_t>& Mv15pBand() {
  static const std::vector<uint8_t> band = [] {
    auto* pre = new QonEISDevelopDemosaicMV15Preprocess();
    QonZObjRef hold(pre);
    pre->Connect(Mosaic());
    pre->SetFlatTolerance(149);
    const QonZRect r(0, 0, kWidth, 400);
    std::vector<uint8_t> b;
    qontest::PullRect(pre, &r, &b);
    return b;
  }();
  return band;
}

// Main MV15 stage with the builder's default values (precision 800), on one
// thread or on two in each split mode, with each part's time.
void BM_DemosaicMV15(benchmark::State& state) {
  auto* stage = new QonEISDevelopDemosaicMV15();
  QonZObjRef hold(stage);
  stage->Connect(QonZObjRef(new BandSource(Mv15pBand().data(), 400, kFormatMV15P, 10)));
  stage->SetParams(199, 256, 0);
  stage->SetThreadCount(int32_t(state.range(0)), nullptr);
  stage->SetSplitMode(int32_t(state.range(1)));
  stage->ResetStatistics();
  Run(state, stage);
  qonbench::ReportParts(state, *stage);
}
BENCHMARK(BM_DemosaicMV15)
    ->Args({1, QonEThread::LEFT_RIGHT})
    ->Args({2, QonEThread::ODD_EVEN})
    ->Args({2, QonEThread::LEFT_RIGHT})
    ->Args({2, QonEThread::MTDA_SIMPLE})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The shipped pattern table of the source tree (whatever the working
// folder of the run).
std::vector<uint8_t> ShippedTables() {
  std::ifstream in(std::string(QON_SOURCE_DIR) + "/resources/MV2PatternTable.bin", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void BM_DemosaicMV20(benchmark::State& state) {
  auto* engine = new QonZMV2();
  QonZObjRef core(engine);
  const std::vector<uint8_t> tables = ShippedTables();
  QonZStorageMemBrowse s(tables.data(), int32_t(tables.size()));
  if (engine->LoadTables(&s) != 0) {
    state.SkipWithError("shipped table missing or refused");
    return;
  }
  auto* stage = new QonEISDevelopDemosaicMV20();
  QonZObjRef hold(stage);
  stage->SetEngine(core);
  stage->Connect(Mosaic());
  Run(state, stage);
}
BENCHMARK(BM_DemosaicMV20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
