// Opening a folder of 10,000 empty files named like camera frames (a raw
// file and a JPEG per shot), and scrolling the thumbnail list of the open
// folder by a page that keeps the cells of its last row.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Brelmonte/tests/BrelmonteFakeOps.h"
#include "Brelmonte/tests/BrelmonteMainHeadless.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kShots = 5000;  // 10,000 files

// The folder, made once for the run and removed at exit.
struct Folder {
  std::string path;
  Folder() {
    const char* root = std::getenv("QON_TEST_TMP");
    std::string base = root && *root ? root : "/tmp";
    fs::create_directories(base);
    std::string templ = base + "/qonBenchXXXXXX";
    if (mkdtemp(templ.data()) == nullptr) return;
    path = templ;
    for (int32_t i = 0; i < kShots; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/IMG_%04d.CR2", i);
      std::ofstream(path + name).put('\0');
      std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i);
      std::ofstream(path + name).put('\0');
    }
  }
  ~Folder() {
    if (!path.empty()) fs::remove_all(path);
  }
};

Folder& TheFolder() {
  static Folder f;
  return f;
}

QonYPathSpecDirA FolderSpec() {
  QonYPathSpecDirA d;
  d.SetFolderText(TheFolder().path.c_str());
  return d;
}

void BM_OpenFolderOf10000Files(benchmark::State& state) {
  if (TheFolder().path.empty()) {
    state.SkipWithError("no folder");
    return;
  }
  brelfake::Scope fakes;
  BrelmonteMainHeadless m;
  int32_t frames = 0;
  for (auto _ : state) {
    m.SelectNewFolder(FolderSpec(), 0);
    frames = m.GetFileCount();
  }
  state.counters["files"] = 2.0 * kShots;
  state.counters["frames"] = frames;
}
BENCHMARK(BM_OpenFolderOf10000Files)->Unit(benchmark::kMillisecond);

void BM_ScrollThumbnailListByAPage(benchmark::State& state) {
  if (TheFolder().path.empty()) {
    state.SkipWithError("no folder");
    return;
  }
  brelfake::Scope fakes;
  BrelmonteMainHeadless m;
  m.SetPreviewRect(0, 0, 1200, 900, 0);  // cells 200 x 245: four rows, 24 cells
  m.SelectNewFolder(FolderSpec(), 0);
  m.SetDisplayType(1000, true, false);
  m.SetStartListIndex(0, 1000, false);
  const int32_t page = m.GetVisibleKomaCount(1000) - m.GetKomaColumns(1000);
  int64_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int32_t k = 0; k < m.GetCellCount(); ++k)
      if (m.GetCellLayer(k) == nullptr) m.SetCellLayer(k, new QonGLayer);
    if (!m.CanScrollForward()) m.SetStartListIndex(0, 1000, false);
    state.ResumeTiming();
    m.UpdateStartListIndex(page);
    for (int32_t k = 0; k < m.GetCellCount(); ++k) kept += m.GetCellLayer(k) != nullptr;
  }
  state.counters["cells"] = m.GetCellCount();
  state.counters["cells_kept_per_scroll"] = double(kept) / double(state.iterations());
}
BENCHMARK(BM_ScrollThumbnailListByAPage)->Unit(benchmark::kMicrosecond);

}  // namespace
