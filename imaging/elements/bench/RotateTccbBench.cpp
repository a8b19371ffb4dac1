// Turning a 6000 x 4000 32-bit tiled image, and in the same run libvips
// (one thread) turning the same pixels: the quarter turn against vips_rot
// and a 30-degree bilinear turn against vips_similarity with the bilinear
// interpolator. The last benchmark reports the two time ratios (ours over
// libvips) of this run as counters.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "imaging/elements/RotateTccb.h"

#if defined(QON_HAVE_VIPS)
#include <vips/vips.h>
#endif

namespace {

// Times two turns of one generated image, by RotateTccb and, where libvips is built in, by
// libvips. Pixels and TheStore are built on first use and shared, so setup is paid once and both
// sides turn the same pixels. Each run passes its own stopwatch times to Keep, which holds the
// smallest per case in four global slots. The closing benchmark divides these slots, so it has to
// run after the others.
constexpr int32_t kWidth = 6000, kHeight = 4000;

const std::vector<uint32_t>& Pixels() {
  static const std::vector<uint32_t> v = [] {
    std::vector<uint32_t> p(size_t(kWidth) * kHeight);
    // The fixed seed gives the same picture in every run. Red and green are patterns of the
    // position, and blue is noise from 100 to 115.
    std::mt19937 rng(5);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t r = uint32_t((x / 8 + y / 5) % 256), g = uint32_t((x * y / 97) % 256), b = rng() % 16 + 100;
        p[size_t(y) * kWidth + x] = 0xFF000000u | r << 16 | g << 8 | b;
      }
    return p;
  }();
  return v;
}

// One tile store for the run, with the source image in it.
struct Store {
  QonZTccbManager manager;
  QonZTccbSection* section = nullptr;
  QonZTccb* source = nullptr;
  std::string folder;
  Store() {
    char t[] = "/tmp/qon-rotate-bench-XXXXXX";
    // On any failure in this constructor source ends up null, and RunOurs then reports an error
    // instead of timing.
    if (!mkdtemp(t)) return;
    folder = t;
    const int64_t block = 65536;
    if (manager.InitRealMemory(int64_t{768} << 20, nullptr, 0, int32_t(block)) != 0) return;
    section = manager.CreateSection(int64_t{768} << 20, "bench", folder.c_str(), nullptr, int64_t{4} << 30);
    if (!section) return;
    source = section->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    const QonZRect r(0, 0, kWidth, kHeight);
    // A copy that returns nonzero counts as no source, so a partly filled image is never timed.
    if (source && source->CopyBlocksFrom(r, r, Pixels().data(), kWidth, kHeight) != 0) source = nullptr;
    // One turn first, so that the timed ones do not pay for the pool's
    // first touch of its pages.
    if (source) {
      QonZTccb* warm = section->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
      RotateTccb(source, nullptr, 0, 0, warm, nullptr, 0, 0, 30.0, 0, nullptr, nullptr, nullptr);
      warm->GetLock()->Lock();
      section->DeleteTccb(warm);
    }
  }
  ~Store() {
    // The manager is shut down before the folder handed to its section is removed.
    manager.Term();
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
};

Store& TheStore() {
  static Store s;
  return s;
}

// Best time per iteration of each benchmark in this run, in seconds.
std::atomic<double> g_ours90{0}, g_vips90{0}, g_ours30{0}, g_vips30{0};

// Zero stands for "no time yet". The library may call a benchmark several times while it settles
// the iteration count; the minimum runs across all those calls.
void Keep(std::atomic<double>& slot, double seconds) {
  const double old = slot.load();
  if (old == 0 || seconds < old) slot.store(seconds);
}

void RunOurs(benchmark::State& state, double angle, int32_t mode, std::atomic<double>& slot) {
  Store& s = TheStore();
  if (!s.source) {
    state.SkipWithError("no tile store");
    return;
  }
  for (auto _ : state) {
    QonZTccb* dest = s.section->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = RotateTccb(s.source, nullptr, 0, 0, dest, nullptr, 0, 0, angle, mode, nullptr, nullptr, nullptr);
    // Only the turn lies between the two clock readings; creating the destination stays out of the
    // slot, though it does count in the library's own time.
    Keep(slot, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!ok) state.SkipWithError("RotateTccb failed");
    // Deleting the tiles is kept out of the reported time. The image's lock is taken first, as for
    // the warm-up image in Store.
    state.PauseTiming();
    dest->GetLock()->Lock();
    s.section->DeleteTccb(dest);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_RotateTccb_QuarterTurn6000x4000(benchmark::State& state) { RunOurs(state, 90.0, 3, g_ours90); }
void BM_RotateTccb_Bilinear30Degrees6000x4000(benchmark::State& state) { RunOurs(state, 30.0, 1, g_ours30); }
// UseRealTime makes the library report and pace by wall time, the same kind of time the slots
// hold.
BENCHMARK(BM_RotateTccb_QuarterTurn6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotateTccb_Bilinear30Degrees6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();

#if defined(QON_HAVE_VIPS)
void RunVips(benchmark::State& state, bool quarter, std::atomic<double>& slot) {
  static const bool started = [] {
    if (VIPS_INIT("bench") != 0) return false;
    vips_concurrency_set(1);
    // With the operation cache at zero, a repeated identical call is computed again rather than
    // answered from an earlier result.
    vips_cache_set_max(0);
    return true;
  }();
  if (!started) {
    state.SkipWithError("libvips did not start");
    return;
  }
  const std::vector<uint32_t>& px = Pixels();
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    // libvips uses this memory in place without copying it, so the pixels must outlive the image;
    // the static vector behind Pixels does.
    VipsImage* in = vips_image_new_from_memory(px.data(), px.size() * 4, kWidth, kHeight, 4, VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    // The calls end in a null because they take optional name and value pairs. The bilinear
    // interpolator is a shared one and is not unreferenced here.
    int rc = quarter ? vips_rot(in, &out, VIPS_ANGLE_D90, nullptr)
                     : vips_similarity(in, &out, "angle", 30.0, "interpolate", vips_interpolate_bilinear_static(),
                                       nullptr);
    size_t bytes = 0;
    // libvips works on demand: the calls above mostly set up the operation, and the pixels are
    // computed here. Stopping the clock earlier would miss the real work.
    void* mem = rc == 0 ? vips_image_write_to_memory(out, &bytes) : nullptr;
    Keep(slot, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    if (!mem) state.SkipWithError("libvips failed");
    benchmark::DoNotOptimize(mem);
    // The buffer belongs to the caller; g_free accepts null, so the failure path needs no test.
    g_free(mem);
    if (out) g_object_unref(out);
    g_object_unref(in);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
void BM_VipsRot_QuarterTurn6000x4000(benchmark::State& state) { RunVips(state, true, g_vips90); }
void BM_VipsSimilarity_Bilinear30Degrees6000x4000(benchmark::State& state) { RunVips(state, false, g_vips30); }
BENCHMARK(BM_VipsRot_QuarterTurn6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsSimilarity_Bilinear30Degrees6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// The ratios of the best times above (ours / libvips; 0 when a side did not run).
void BM_RotateTccb_RatiosToLibvips(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_ours90.load());
  // Below 1 means RotateTccb was faster: 0.05 s against 0.10 s gives 0.5. The test also prevents a
  // division by zero.
  auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
  state.counters["quarter_vs_vips_rot"] = ratio(g_ours90.load(), g_vips90.load());
  state.counters["bilinear30_vs_vips_similarity"] = ratio(g_ours30.load(), g_vips30.load());
}
// Registered last because benchmarks run in order of registration by default, so the slots are
// filled by then. One iteration is enough, as nothing is measured here.
BENCHMARK(BM_RotateTccb_RatiosToLibvips)->Iterations(1);

}  // namespace
