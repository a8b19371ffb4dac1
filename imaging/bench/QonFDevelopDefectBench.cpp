// The defect-map stage alone on a 3000 x 2000 mosaic (the test scene tiled,
// Gaussian noise of deviation 8) with flat-field gains and a dark frame:
// with 27000 listed defects and, in the same run, with none.
#include <memory>
#include <random>

#include "imaging/QonFDevelopDefect.h"
#include "imaging/bench/QonFDevelopBenchSupport.h"

namespace {

// TheMap fills one map with gains and dark levels and keeps it for the whole process, and
// BM_DefectStage rewrites only its defect list for each argument. Each iteration then connects a
// new stage to that map and a new Source, pulls every row and ends the run. The map must outlive
// the stages that are given it. If Allocate fails, the null result is kept too, and the benchmark
// reports an error on every call.
DefectMap* TheMap() {
  static std::unique_ptr<DefectMap> map = [] {
    auto m = std::make_unique<DefectMap>();
    if (m->Allocate() != 0) return std::unique_ptr<DefectMap>();
    m->flatValid = 1;
    m->darkValid = m->darkOn = 1;
    m->darkFrame[0].time = 8, m->darkFrame[1].time = 32;
    std::mt19937 rng(3);
    for (int32_t y = 0; y < developbench::kH; ++y)
      for (int32_t x = 0; x < developbench::kW; ++x) {
        uint16_t* p = m->Pixel(y, x);
        p[0] = uint16_t(4000 + rng() % 200);
        p[1] = uint16_t(rng() % 40), p[2] = uint16_t(rng() % 80);
      }
    return m;
  }();
  return map.get();
}

void BM_DefectStage(benchmark::State& state) {
  DefectMap* map = TheMap();
  if (!map) {
    state.SkipWithError("no memory for the map");
    return;
  }
  const int32_t n = int32_t(state.range(0));
  // Evenly spread defects of every mark, sorted by row.
  map->defectCount = 0;
  // With n = 27000 the defects lie about 222 pixels apart: i = 1 gives k = 222 (row 0, column
  // 222), i = 14 gives k = 3111 (row 1, column 111). k grows with i, which keeps the list sorted
  // and free of duplicates. The product reaches about 1.6e11, hence 64 bits. With n = 0 the body,
  // and so the division, never runs.
  for (int32_t i = 0; i < n; ++i) {
    const int64_t k = int64_t(i) * developbench::kW * developbench::kH / n;
    map->defects[i] = {int32_t(k % developbench::kW), int32_t(k / developbench::kW), int32_t(40 + i % 140)};
    map->defectCount = i + 1;
  }
  const developbench::Frame& frame = developbench::TheFrame();
  FilterRunDescription run;
  run.Init();
  run.width = run.imageWidth = developbench::kW;
  run.height = run.imageHeight = developbench::kH;
  run.bitsPerPixel = 48;
  DefectShotRecord shot;
  const double t = 16;
  // Copied as bytes, so the record needs no alignment for a double. The value 16 lies between the
  // two darkFrame times, 8 and 32.
  std::memcpy(shot.bytes + 64, &t, 8);
  std::vector<uint16_t> line(size_t(developbench::kW) * 3);
  struct Source {
    const uint16_t* m;
    int32_t next = 0;
    static int16_t Read(void* c, void* out) {
      auto* s = static_cast<Source*>(c);
      const uint16_t* row = s->m + size_t(s->next++) * developbench::kW;
      auto* o = static_cast<uint16_t*>(out);
      // The run is declared as 48 bits per pixel, so the single mosaic sample fills all three
      // places.
      for (int32_t x = 0; x < developbench::kW; ++x) o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = row[x];
      return 0;
    }
  };
  for (auto _ : state) {
    QonFDevelopDefect stage;
    Source src{frame.mosaic.data()};
    stage.Init(nullptr);
    if (stage.ExecuteWithMap(&run, nullptr, Source::Read, map, &shot) != 0) {
      state.SkipWithError("connection failed");
      return;
    }
    for (int32_t y = 0; y < developbench::kH; ++y) stage.ProcessNextLine(&src, line.data());
    stage.EndRun();
    benchmark::DoNotOptimize(line.data());
  }
  state.counters["Mpx/s"] = benchmark::Counter(double(developbench::kW) * developbench::kH,
                                               benchmark::Counter::kIsIterationInvariantRate);
}
// Arg: the number of listed defects.
BENCHMARK(BM_DefectStage)->Arg(27000)->Arg(0)->ArgName("defects")->Unit(benchmark::kMillisecond);

}  // namespace
