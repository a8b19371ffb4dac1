// Nodes and timing of the develop-stage benchmarks: rows of a 24 MP image
// served from a band of rows, the scene as a band of format 4010, and the
// pull that gives a stage's rate and its share of the peer's time.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "DevelopBenchPeer.h"
#include "QonE/develop/QonEDevelopPixels.h"
#include "QonE/server/QonEImageServer.h"
#include "QonE/server/QonEThread.h"

namespace qonbench {

// 400 lines of format 4010 from the scene, the back end's input.
inline const std::vector<uint8_t>& Mv1xBand() {
  static const std::vector<uint8_t> band = [] {
    const qontest::Scene& base = qonbench::TheMosaic().base;
    std::vector<uint8_t> b(size_t(kWidth) * 400 * 14);
    for (int32_t y = 0; y < 400; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        _QONEMV1xPIXEL p{};
        p.blue = base.At(x % 600, y, 2);
        p.green = base.At(x % 600, y, 1);
        p.red = base.At(x % 600, y, 0);
        p.hvWeight = p.diagWeight = 128;
        std::memcpy(b.data() + (size_t(y) * kWidth + x) * 14, &p, 14);
      }
    return b;
  }();
  return band;
}

// Rows y of a 24 MP image served from a band of rows (y modulo its height).
class BandSource : public QonEImageServer {
public:
  BandSource(const uint8_t* band, int32_t rows, int32_t format, int32_t bpp, int32_t pattern = 0)
      : band_(band), rows_(rows), format_(format), bpp_(bpp), pattern_(pattern) {}
  int32_t GetClassId() override { return 9301; }
  int16_t GetBounds(QonZRect* out) override {
    *out = QonZRect(0, 0, kWidth, kHeight);
    return 0;
  }
  int32_t GetPixelFormat() override { return format_; }
  int32_t GetBitsPerPixel() override { return 8 * bpp_; }
  int32_t GetBytesPerPixel() override { return bpp_; }
  int16_t GetMinPixel(uint16_t out[4]) override {
    std::memset(out, 0, 8);
    return 0;
  }
  int16_t GetMaxPixel(uint16_t out[4]) override {
    out[0] = out[1] = out[2] = 4095;
    out[3] = 65535;
    return 0;
  }
  int32_t GetBayerPattern() override { return pattern_; }
  int16_t BeginRect(const QonZRect* rect, QonZProgress*) override {
    ResolveRect(&open_, rect, false);
    row_ = open_.top;
    return 0;
  }
  int16_t ReadLine(void* line) override {
    if (line)
      std::memcpy(line, band_ + (size_t(row_ % rows_) * kWidth + open_.left) * bpp_, size_t(open_.Width()) * bpp_);
    ++row_;
    return 0;
  }
  int16_t EndRect() override { return 0; }

private:
  const uint8_t* band_;
  int32_t rows_, format_, bpp_, pattern_;
  QonZRect open_;
  int32_t row_ = 0;
};

// Pulls the whole image of node once.
inline void PullAll(QonEImageServer* node, std::vector<uint8_t>* line) {
  QonZRect r;
  node->GetRect(&r);
  line->resize(size_t(r.Width()) * node->GetBytesPerPixel());
  if (node->BeginRect(nullptr, nullptr) != 0) return;
  for (int32_t y = r.top; y < r.bottom; ++y)
    if (node->ReadLine(line->data()) != 0) break;
  node->EndRect();
}

// Runs the pulls of node, then sets the rate and the share of P's time.
inline void Measure(benchmark::State& state, QonEImageServer* node) {
  std::vector<uint8_t> line;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) PullAll(node, &line);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["MP/s"] = benchmark::Counter(kPixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  if (PeerSeconds() > 0 && state.iterations() > 0)
    state.counters["xP"] = seconds / state.iterations() / PeerSeconds();
}

// Each part's time in its jobs and how long part 0 waited for part 1, per
// image: on a loaded machine the wait shows the worker short of a core.
inline void ReportParts(benchmark::State& state, const QonEThread& stage) {
  QonEThread::Statistics st;
  stage.GetStatistics(&st);
  const double images = state.iterations() > 0 ? double(state.iterations()) : 1;
  state.counters["part0 ms"] = double(st.jobTime[0]) / 1000 / images;
  state.counters["part1 ms"] = double(st.jobTime[1]) / 1000 / images;
  state.counters["wait ms"] = double(st.endWait[0]) / 1000 / images;
}

}  // namespace qonbench
