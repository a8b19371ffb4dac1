// The NEF (groups of ten, served as compression 34714) and ORF (groups of
// ten little-endian values) inputs pulling 24-megapixel files line by
// line, against LibRaw's open and unpack() of the same files in the same
// run. The files come from the line readers' test writers, written once
// per run into a folder of their own, removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#if __has_include(<libraw/libraw.h>)
#include <libraw/libraw.h>
#define QON_HAVE_LIBRAW 1
#endif

#include "QonE/bayer/QonEISInputBayerNEF.h"
#include "QonE/bayer/QonEISInputBayerORF.h"
#include "QonE/bayer/tests/QonEISInputBayerPackedTestFiles.h"

namespace {

using namespace qon_makertest;

constexpr int32_t kWidth = 6000, kHeight = 4000;

struct Files {
  std::string dir, nef, orf;
  bool ok = false;
  Files() {
    dir = (std::filesystem::temp_directory_path() / "qonpackedbenchXXXXXX").string();
    if (!mkdtemp(dir.data())) return;
    nef = dir + "/groups.nef";
    orf = dir + "/groups.orf";
    const std::vector<uint16_t> values = Ramp(kWidth, kHeight, 17);
    {
      NefLayout f;
      f.width = kWidth;
      f.height = kHeight;
      f.compression = 34713;
      f.paddedRows = true;
      f.values = values;
      WriteAllBytes(nef, WriteNefLayout(f));
    }
    {
      OrfFile f;
      f.width = kWidth;
      f.height = kHeight;
      f.bits = 16;
      f.groupsOfTen = true;
      f.extraBytes = 0;
      f.values = values;
      std::vector<uint8_t> b = WriteOrf(f);
      ReplaceOrfNote(b, {Ascii(519, "D4041")});
      WriteAllBytes(orf, b);
    }
    ok = true;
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

template <class Input>
void PullOurs(benchmark::State& state, const std::string& path) {
  if (!TheFiles().ok) {
    state.SkipWithError("no benchmark files");
    return;
  }
  std::vector<uint16_t> line(kWidth);
  for (auto _ : state) {
    Input input;
    if (input.Open(path.c_str(), -2, 0) != 0 || input.BeginRect(nullptr, nullptr) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    for (int32_t y = 0; y < kHeight; ++y)
      if (input.ReadLine(line.data()) != 0) {
        state.SkipWithError("read failed");
        return;
      }
    input.EndRect();
    benchmark::DoNotOptimize(line.data());
  }
  state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void UnpackPeer(benchmark::State& state, const std::string& path) {
#ifdef QON_HAVE_LIBRAW
  if (!TheFiles().ok) {
    state.SkipWithError("no benchmark files");
    return;
  }
  for (auto _ : state) {
    LibRaw raw;
    if (raw.open_file(path.c_str()) != LIBRAW_SUCCESS || raw.unpack() != LIBRAW_SUCCESS) {
      state.SkipWithError("LibRaw refused the file");
      return;
    }
    benchmark::DoNotOptimize(raw.imgdata.rawdata.raw_image);
  }
  state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
#else
  (void)path;
  state.SkipWithError("LibRaw is not installed");
#endif
}

void BM_NefGroups(benchmark::State& state) { PullOurs<QonEISInputBayerNEF>(state, TheFiles().nef); }
void BM_NefGroupsPeerLibRawUnpack(benchmark::State& state) { UnpackPeer(state, TheFiles().nef); }
void BM_OrfGroups(benchmark::State& state) { PullOurs<QonEISInputBayerORF>(state, TheFiles().orf); }
void BM_OrfGroupsPeerLibRawUnpack(benchmark::State& state) { UnpackPeer(state, TheFiles().orf); }

BENCHMARK(BM_NefGroups)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NefGroupsPeerLibRawUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrfGroups)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrfGroupsPeerLibRawUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
