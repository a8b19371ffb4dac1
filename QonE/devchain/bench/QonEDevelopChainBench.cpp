// A synthetic 24-megapixel DNG (noise rows repeating every 64 lines,
// 16-bit strips) developed through the manager (as-shot white
// balance, MV16 with zipper correction, chroma noise reduction,
// SmartSharp2; 8-bit lines into a one-line sink; the multi-thread
// defaults; caches off), against dcraw_emu -w -o 1 -q 3 -T of the same file
// run as a child process in the same run. The peak resident size of each
// side is taken in a child process that only develops (getrusage / wait4).
// The develop row also runs the peer once and prints xP (our wall time over
// the peer's) and where the time went: the MV16 stage's parts and hand-over
// waits, and the waits of the consumers of the three pipelining nodes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonE/devchain/QonEDevelopChainStages.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/server/QonEImageServer.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

constexpr int32_t kWidth = 6000, kHeight = 4000;

struct File {
  std::string dir, path;
  bool ok = false;
  File() {
    dir = (std::filesystem::temp_directory_path() / "qondevelopbenchXXXXXX").string();
    if (!mkdtemp(dir.data())) return;
    path = dir + "/scene.dng";
    const std::string script = std::string(QON_SOURCE_DIR) + "/QonE/bayer/tests/dng_write.py";
    const std::string cmd = "python3 '" + script + "' '" + path + "' --width " + std::to_string(kWidth) +
                            " --height " + std::to_string(kHeight) +
                            " --repeat 64 --rps 256 --white 4095 --neutral 0.5,1,0.7"
                            " --cm1 3.2406,-1.5372,-0.4986,-0.9689,1.8758,0.0415,0.0557,-0.2040,1.0570 --illum1 21";
    ok = std::system(cmd.c_str()) == 0;
    ok = ok && QonXTccbHost::Init(64 * QonXTccbHost::kMB, 32 * QonXTccbHost::kMB, dir.c_str(), false, true,
                                  256 * QonXTccbHost::kMB, 65536) == 0;
    SetDefaultStageTable(MakeDevelopStageTable());
    SetRawKindSwitches(true, false, false);
  }
  ~File() {
    QonXTccbHost::Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const File& TheFile() {
  static const File f;
  return f;
}

QonBRawReadParam BenchBlock() {
  QonBRawReadParam p;
  p.SetWBParam(1, nullptr, nullptr, nullptr, nullptr);
  p.SetBrightnessParam(0, nullptr);
  const int32_t precision = 100, threshold = 150;
  const uint8_t flag = 0;
  p.SetDAParam(203, &precision, &flag, &threshold, 0, 8);  // MV16 with chroma NR 8
  p.dcMode = 1;
  return p;  // sharpening: SmartSharp2 by default
}

// Where the time of one develop went: the MV16 stage's two parts and their
// hand-over waits, and how long each pipelining node's consumer waited for
// lines (milliseconds).
struct Breakdown {
  double mv16Part[2] = {0, 0};
  double mv16Wait = 0;
  double pointWait[3] = {0, 0, 0};  // after the MV16 pre-pass, MV16, CNRH
};

// One develop of the file into a one-line sink; the lines pulled, or -1.
int64_t DevelopOnce(const std::string& path, Breakdown* breakdown = nullptr) {
  QonZObjRef ref(new QonEDevelopISManager());
  auto* m = static_cast<QonEDevelopISManager*>(ref.object);
  m->SetCacheModes(0, 0, 0);
  const QonBRawReadParam block = BenchBlock();
  m->SetDevelopParam(&block, 32, true, 1);
  QonYPathSpecA spec;
  spec.SetPath(path.c_str());
  if (m->OpenSource(spec, nullptr, 0) != 0) return -1;
  QonZObjRef end;
  if (m->GetDevelopedImageServer(&end, true) != 0) return -1;
  auto* node = static_cast<QonEImageServer*>(end.object);
  QonZRect r;
  if (node->GetRect(&r) != 0 || node->BeginRect(&r, nullptr) != 0) return -1;
  std::vector<uint8_t> line(size_t(r.Width()) * node->GetBytesPerPixel());
  int64_t n = 0;
  for (int32_t y = r.top; y < r.bottom; ++y, ++n)
    if (node->ReadLine(line.data()) != 0) break;
  node->EndRect();
  if (breakdown) {
    QonEThread::Statistics t;
    if (m->GetTimedStageStats(kTimedMV16, &t) == 0) {
      for (int p = 0; p < 2; ++p) breakdown->mv16Part[p] = t.jobTime[p] / 1000.0;
      breakdown->mv16Wait = (t.startDelay[1] + t.endWait[0]) / 1000.0;
    }
    const int32_t points[3] = {kAfterDemosaicPreprocess, kAfterDemosaic, kAfterCnrH};
    for (int i = 0; i < 3; ++i) {
      QonEISThread::Statistics q;
      if (m->GetStagePointStats(points[i], &q) == 0) breakdown->pointWait[i] = q.consumerWaitTime / 1000.0;
    }
  }
  return n;
}

// Peak resident size in MiB of a child that runs f; -1 on failure.
template <class F>
double PeakMiBOfChild(F f) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) _exit(f() ? 0 : 1);
  int status = 0;
  rusage use{};
  if (wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return use.ru_maxrss / 1024.0;
}

bool RunPeer(const std::string& path) {
  const std::string cmd = "dcraw_emu -w -o 1 -q 3 -T '" + path + "' > /dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

void BM_DevelopDng24MP(benchmark::State& state) {
  const File& f = TheFile();
  if (!f.ok) {
    state.SkipWithError("no benchmark file");
    return;
  }
  Breakdown b;
  double ours = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int64_t lines = DevelopOnce(f.path, &b);
    ours += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (lines != kHeight) {
      state.SkipWithError("develop failed");
      return;
    }
  }
  state.counters["peak_rss_MiB"] = PeakMiBOfChild([&] { return DevelopOnce(f.path) == kHeight; });
  // The peer once in the same run: xP is our mean wall time over its.
  const auto p0 = std::chrono::steady_clock::now();
  const bool peer = RunPeer(f.path);
  const double peerMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - p0).count();
  if (peer && state.iterations() > 0) state.counters["xP"] = ours / double(state.iterations()) / peerMs;
  state.counters["mv16_part0_ms"] = b.mv16Part[0];
  state.counters["mv16_part1_ms"] = b.mv16Part[1];
  state.counters["mv16_handover_ms"] = b.mv16Wait;
  state.counters["wait_mv16pre_ms"] = b.pointWait[0];
  state.counters["wait_mv16_ms"] = b.pointWait[1];
  state.counters["wait_cnrh_ms"] = b.pointWait[2];
}

void BM_DevelopDng24MPPeerDcrawEmu(benchmark::State& state) {
  const File& f = TheFile();
  if (!f.ok) {
    state.SkipWithError("no benchmark file");
    return;
  }
  for (auto _ : state) {
    if (!RunPeer(f.path)) {
      state.SkipWithError("dcraw_emu failed");
      return;
    }
  }
  state.counters["peak_rss_MiB"] = PeakMiBOfChild([&] {
    execlp("dcraw_emu", "dcraw_emu", "-w", "-o", "1", "-q", "3", "-T", f.path.c_str(), static_cast<char*>(nullptr));
    return false;
  });
}

BENCHMARK(BM_DevelopDng24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DevelopDng24MPPeerDcrawEmu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
