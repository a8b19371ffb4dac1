// The corpus camera raws through the raw-read host at full size: the whole
// read (open, decode, develop, every line through ReadLine64) with the
// host's default block, and with every colour-line stage switched on as
// well (a pipeline whose Build adds the separable low-pass, the weighted
// noise cut, chroma smoothing, luminance sharpening and the local
// luminance pair to the host's record). The frame size is the camera's;
// without the corpus the benchmarks report an error and are skipped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/raw/host/QonBRawReadHost.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "imaging/QonFDevelop.h"
#include "imaging/QonFDevelopInstall.h"

namespace {

namespace fs = std::filesystem;

// The classic pipeline with every colour-line stage on.
class EveryStageDevelop : public QonFDevelop {
public:
  int16_t Build(const QonBRawRunGeometry* desc, QonBRawRunGeometry* outDesc, QonBRawLineSource source,
                const QonFDevelopParam* param, DefectMapSwitches* defectMap,
                const DefectShotRecord* defectRecord) override {
    if (!param) return QonFDevelop::Build(desc, outDesc, source, param, defectMap, defectRecord);
    QonFDevelopParam p = *param;
    p.olNoiseCutOn = 1;
    p.noiseCutStrength = 160;
    p.noiseCutParam[2] = 3;
    p.ccOn = 1;
    p.sharpOutStrength = 200;
    p.sharpOutMode = 24;
    p.lumaSharpenOn = 1;
    p.dgcOn = 1;
    p.dgcParam = 200;
    return QonFDevelop::Build(desc, outDesc, source, &p, defectMap, defectRecord);
  }
};
QonBRawDevelopPipeline* MakeEveryStage() { return new EveryStageDevelop; }

std::vector<fs::path> CorpusRaws() {
  // The shared corpus beside the source tree.
  const fs::path corpus = fs::path(__FILE__).parent_path() / "../../../shared/corpus";
  std::vector<fs::path> files;
  for (const char* kind : {"CRW", "NEF"}) {
    std::error_code ec;
    if (!fs::is_directory(corpus / kind, ec)) continue;
    for (const auto& e : fs::directory_iterator(corpus / kind, ec))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  return files;
}

// Arg 0: the corpus file; arg 1: 0 the default block, 1 every stage.
void BM_HostReadsACorpusRaw(benchmark::State& state) {
  const std::vector<fs::path> files = CorpusRaws();
  if (size_t(state.range(0)) >= files.size()) {
    state.SkipWithError("corpus raw not found");
    return;
  }
  const fs::path& file = files[size_t(state.range(0))];
  const QonBRawDevelopPipelineFactory previous =
      state.range(1) ? QonBRawInstallDevelopPipelineFactory(MakeEveryStage) : QonFDevelopInstallPipelineFactory();
  int32_t w = 0, h = 0;
  for (auto _ : state) {
    QonBRawReadParam param;
    QonBRawReadHost host;
    if (host.ReadRawFile(file.c_str(), &param, -1, &w, &h, nullptr, 0, 0, nullptr, nullptr) != 0) {
      state.SkipWithError("the host refused the file");
      break;
    }
    for (int32_t y = 0; y < h; ++y) benchmark::DoNotOptimize(host.ReadLine64());
    host.Release();
  }
  QonBRawInstallDevelopPipelineFactory(previous);
  state.SetLabel(file.filename().string() + " " + std::to_string(w) + "x" + std::to_string(h));
  state.counters["Mpx/s"] = benchmark::Counter(double(w) * h, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HostReadsACorpusRaw)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"file", "everyStage"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
