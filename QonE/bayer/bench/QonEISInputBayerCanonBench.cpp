// The CR2 input of the model 0x80000188 (5108 x 3349 in three slices):
// BeginRect decoding the whole frame, and serving every line after it,
// against LibRaw's open and unpack() of the same file in the same run; and
// a rebuilt chain's input that takes the frame over instead of decoding.
// The file is written once per run by canon_write.py into a folder of its
// own, removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonE/bayer/QonEISInputBayerCanon.h"
#include "QonE/bayer/bench/BayerInputBench.h"

namespace {

constexpr int32_t kWidth = 5108, kHeight = 3349;

struct Files {
  std::string dir, cr2;
  bool ok = false;
  bool ownStore = false;
  Files() {
    dir = (std::filesystem::temp_directory_path() / "qoncanonbenchXXXXXX").string();
    if (!mkdtemp(dir.data())) return;
    // Another benchmark of the program may have started the tile store.
    if (QonXTccbHost::GetDefaultSection() == nullptr) {
      if (QonXTccbHost::Init(256 * QonXTccbHost::kMB, 64 * QonXTccbHost::kMB, dir.c_str(), false, true,
                             1024 * QonXTccbHost::kMB, 65536) != 0)
        return;
      ownStore = true;
    }
    const std::string script = std::string(QON_SOURCE_DIR) + "/QonE/bayer/tests/canon_write.py";
    cr2 = dir + "/1ds.cr2";
    const std::string cmd =
        QON_TEST_PYTHON " '" + script + "' '" + cr2 + "' '" + cr2 + ".u16' --model 0x80000188 --rows 64";
    ok = std::system(cmd.c_str()) == 0;
  }
  ~Files() {
    if (ownStore) QonXTccbHost::Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const Files& TheFiles() {
  static const Files f;
  return f;
}

void Counters(benchmark::State& state) { qon_bayerbench::CountPixels(state, kWidth, kHeight); }

// Each iteration a fresh input: open, BeginRect (the whole decode), and
// with lines every line of the frame.
void Decode(benchmark::State& state, bool lines) {
  if (!TheFiles().ok) {
    state.SkipWithError("no benchmark file");
    return;
  }
  std::vector<uint16_t> line(kWidth);
  for (auto _ : state) {
    QonEISInputBayerCR2 input;
    if (input.Open(TheFiles().cr2.c_str(), -2, 0) != 0 || input.BeginRect(nullptr, nullptr) != 0) {
      state.SkipWithError("open or BeginRect failed");
      return;
    }
    for (int32_t y = 0; lines && y < kHeight; ++y)
      if (input.ReadLine(line.data()) != 0) {
        state.SkipWithError("read failed");
        return;
      }
    input.EndRect();
    benchmark::DoNotOptimize(line.data());
  }
  Counters(state);
}

void BM_Cr2SlicedBeginRect(benchmark::State& state) { Decode(state, false); }
void BM_Cr2SlicedAllLines(benchmark::State& state) { Decode(state, true); }

void BM_Cr2SlicedPeerLibRawUnpack(benchmark::State& state) {
  qon_bayerbench::UnpackPeer(state, TheFiles().ok, TheFiles().cr2, kWidth, kHeight);
}

// The old chain's input holds the decoded frame; each iteration a new input
// takes it over and begins a rectangle: no decode.
void BM_Cr2SlicedTakeOverBeginRect(benchmark::State& state) {
  if (!TheFiles().ok) {
    state.SkipWithError("no benchmark file");
    return;
  }
  QonEISInputBayerCR2 old;
  if (old.Open(TheFiles().cr2.c_str(), -2, 0) != 0 || old.BeginRect(nullptr, nullptr) != 0) {
    state.SkipWithError("open or BeginRect failed");
    return;
  }
  old.EndRect();
  for (auto _ : state) {
    QonEISInputBayerCR2 input;
    if (input.Open(TheFiles().cr2.c_str(), -2, 0) != 0 || input.TakeOverFrom(&old, 1) != 0 ||
        input.BeginRect(nullptr, nullptr) != 0) {
      state.SkipWithError("take-over failed");
      return;
    }
    input.EndRect();
  }
}

BENCHMARK(BM_Cr2SlicedBeginRect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cr2SlicedAllLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cr2SlicedPeerLibRawUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cr2SlicedTakeOverBeginRect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
