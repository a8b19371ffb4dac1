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

#include "QonE/bayer/QonEISInputBayerNEF.h"
#include "QonE/bayer/QonEISInputBayerORF.h"
#include "QonE/bayer/bench/BayerInputBench.h"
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


using qon_bayerbench::PullInput;
using qon_bayerbench::UnpackPeer;

void BM_NefGroups(benchmark::State& state) {
  PullInput<QonEISInputBayerNEF>(state, TheFiles().ok, TheFiles().nef, kWidth, kHeight);
}
void BM_NefGroupsPeerLibRawUnpack(benchmark::State& state) {
  UnpackPeer(state, TheFiles().ok, TheFiles().nef, kWidth, kHeight);
}
void BM_OrfGroups(benchmark::State& state) {
  PullInput<QonEISInputBayerORF>(state, TheFiles().ok, TheFiles().orf, kWidth, kHeight);
}
void BM_OrfGroupsPeerLibRawUnpack(benchmark::State& state) {
  UnpackPeer(state, TheFiles().ok, TheFiles().orf, kWidth, kHeight);
}

BENCHMARK(BM_NefGroups)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NefGroupsPeerLibRawUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrfGroups)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrfGroupsPeerLibRawUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
