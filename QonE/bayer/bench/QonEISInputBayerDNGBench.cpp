// The DNG Bayer input pulling 24-megapixel DNGs line by line (16-bit
// strips, and lossless JPEG tiles of 256 x 256 that all hold one stream),
// against LibRaw's open and unpack() of the same files in the same run.
// The files are written once per run by dng_write.py into a folder of
// their own, removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "QonE/bayer/QonEISInputBayerDNG.h"
#include "QonE/bayer/bench/BayerInputBench.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

struct Files {
  std::string dir, strips, tiles;
  bool ok = false;
  Files() {
    dir = (std::filesystem::temp_directory_path() / "qondngbenchXXXXXX").string();
    if (!mkdtemp(dir.data())) return;
    const std::string script = std::string(QON_SOURCE_DIR) + "/QonE/bayer/tests/dng_write.py";
    strips = dir + "/strips.dng";
    tiles = dir + "/tiles.dng";
    const std::string size = " --width " + std::to_string(kWidth) + " --height " + std::to_string(kHeight);
    const std::string cmd = QON_TEST_PYTHON " '" + script + "' '" + strips + "'" + size +
                            " --repeat 64 --rps 256 --white 65535 && " + QON_TEST_PYTHON " '" + script + "' '" + tiles +
                            "'" + size + " --repeat 64 --tile 256,256 --same-tiles --white 65535";
    ok = std::system(cmd.c_str()) == 0;
  }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const Files& TheFiles() {
  static const Files f;
  return f;
}


using qon_bayerbench::PullInput;
using qon_bayerbench::UnpackPeer;

void BM_DngStrips(benchmark::State& state) {
  PullInput<QonEISInputBayerDNG>(state, TheFiles().ok, TheFiles().strips, kWidth, kHeight);
}
void BM_DngStripsPeerLibRawUnpack(benchmark::State& state) {
  UnpackPeer(state, TheFiles().ok, TheFiles().strips, kWidth, kHeight);
}
void BM_DngTiles(benchmark::State& state) {
  PullInput<QonEISInputBayerDNG>(state, TheFiles().ok, TheFiles().tiles, kWidth, kHeight);
}
void BM_DngTilesPeerLibRawUnpack(benchmark::State& state) {
  UnpackPeer(state, TheFiles().ok, TheFiles().tiles, kWidth, kHeight);
}

BENCHMARK(BM_DngStrips)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DngStripsPeerLibRawUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DngTiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DngTilesPeerLibRawUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
