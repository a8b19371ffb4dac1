// The analysis scan of a 6000 x 4000 48-bit image (Scan, then GetResult
// on the 160 grid) beside pulling the same source bare in the same run.
// The source serves a prepared image (a smooth gradient with a fine texture
// of about half a luminance bin, as a photograph has), so the bare pull is
// one line copy per row, the cheapest a source can be. A second kind of
// source computes its samples (a gradient with the same texture, as a
// generated image does) so that the bare pull does some work per pixel.
// The ratio benchmarks time both on each iteration and report scan / bare
// (scan_over_bare by elapsed time, cpu_ratio by the thread's processor time);
// BM_ScanToBareRatio/computed:1 carries the figure the scan is held to.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <vector>

#include "QonE/engine/QonEISScan.h"
#include "QonE/engine/QonEISScanAuto.h"
#include "QonE/server/QonEImageServer.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

const std::vector<uint16_t>& Image() {
  static const std::vector<uint16_t> image = [] {
    std::vector<uint16_t> v(static_cast<size_t>(kWidth) * kHeight * 3);
    size_t i = 0;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        for (int32_t c = 0; c < 3; ++c)
          v[i++] = static_cast<uint16_t>((x * 9 + y * 5 + c * 3000 + ((x * 31 + y * 17) & 63) * 8) & 0xFFFF);
    return v;
  }();
  return image;
}

class ImageSource : public QonEImageServer {
public:
  explicit ImageSource(bool computed = false) : computed_(computed) {}
  int32_t GetClassId() override { return 9102; }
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
    y_ = open_.top;
    return 0;
  }
  int16_t ReadLine(void* line) override {
    if (y_ >= open_.bottom) return kFail;
    if (line && computed_) {
      auto* out = static_cast<uint16_t*>(line);
      for (int32_t x = open_.left; x < open_.right; ++x)
        for (int32_t c = 0; c < 3; ++c)
          *out++ = static_cast<uint16_t>((x * 9 + y_ * 5 + c * 3000 + ((x * 31 + y_ * 17) & 63) * 8) & 0xFFFF);
    } else if (line) {
      std::memcpy(line, Image().data() + (static_cast<size_t>(y_) * kWidth + open_.left) * 3,
                  static_cast<size_t>(open_.Width()) * 6);
    }
    ++y_;
    return 0;
  }
  int16_t EndRect() override { return 0; }

private:
  bool computed_;
  QonZRect open_;
  int32_t y_ = 0;
};

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool PullBare(QonEImageServer* source, std::vector<uint8_t>& line) {
  if (source->BeginRect(nullptr, nullptr) != 0) return false;
  for (int32_t y = 0; y < kHeight; ++y)
    if (source->ReadLine(line.data()) != 0) return false;
  source->EndRect();
  benchmark::DoNotOptimize(line.data());
  return true;
}

bool ScanWithResult(const QonZObjRef& source) {
  QonZObjRef node(new QonEISScanAuto());
  auto* scan = static_cast<QonEISScanAuto*>(node.object);
  scan->Connect(source);
  if (scan->Scan(nullptr, nullptr) != 0) return false;
  QonZObjRef result;
  if (scan->GetResult(&result, 8, 160) != 0) return false;
  benchmark::DoNotOptimize(result.object);
  return true;
}

bool ScanHistogram(const QonZObjRef& source) {
  QonZObjRef node(new QonEISScanHist());
  auto* scan = static_cast<QonEISScanHist*>(node.object);
  scan->Connect(source);
  if (scan->Scan(nullptr, nullptr) != 0) return false;
  QonZObjRef result;
  if (scan->GetResult(&result) != 0) return false;
  benchmark::DoNotOptimize(result.object);
  return true;
}

void BM_BarePull(benchmark::State& state) {
  Image();
  QonZObjRef source(new ImageSource());
  std::vector<uint8_t> line(static_cast<size_t>(kWidth) * 6);
  for (auto _ : state)
    if (!PullBare(static_cast<QonEImageServer*>(source.object), line)) state.SkipWithError("pull failed");
}
BENCHMARK(BM_BarePull)->Unit(benchmark::kMillisecond);

void BM_ScanAutoWithResult(benchmark::State& state) {
  Image();
  QonZObjRef source(new ImageSource());
  for (auto _ : state)
    if (!ScanWithResult(source)) state.SkipWithError("scan failed");
}
BENCHMARK(BM_ScanAutoWithResult)->Unit(benchmark::kMillisecond);

// Times a bare pull and then a scan of the same source on each iteration
// and reports scan / bare.
void ScanToBareRatio(benchmark::State& state, bool (*scan)(const QonZObjRef&)) {
  Image();
  QonZObjRef source(new ImageSource(state.range(0) != 0));
  std::vector<uint8_t> line(static_cast<size_t>(kWidth) * 6);
  double bare = 0, scanned = 0, bareCpu = 0, scannedCpu = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ThreadCpuSeconds();
    if (!PullBare(static_cast<QonEImageServer*>(source.object), line)) state.SkipWithError("pull failed");
    const auto t1 = std::chrono::steady_clock::now();
    const double c1 = ThreadCpuSeconds();
    if (!scan(source)) state.SkipWithError("scan failed");
    const auto t2 = std::chrono::steady_clock::now();
    const double c2 = ThreadCpuSeconds();
    bare += std::chrono::duration<double>(t1 - t0).count();
    scanned += std::chrono::duration<double>(t2 - t1).count();
    bareCpu += c1 - c0;
    scannedCpu += c2 - c1;
  }
  // By elapsed time, and by the thread's processor time (steadier on a
  // loaded machine).
  state.counters["scan_over_bare"] = bare > 0 ? scanned / bare : 0;
  state.counters["cpu_ratio"] = bareCpu > 0 ? scannedCpu / bareCpu : 0;
}

void BM_ScanToBareRatio(benchmark::State& state) { ScanToBareRatio(state, ScanWithResult); }
BENCHMARK(BM_ScanToBareRatio)->ArgName("computed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The histogram scan (256 bins) of the same source, timed the same way.
void BM_ScanHistToBareRatio(benchmark::State& state) { ScanToBareRatio(state, ScanHistogram); }
BENCHMARK(BM_ScanHistToBareRatio)->ArgName("computed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
