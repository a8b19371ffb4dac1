// Synthetic 24-megapixel DNGs (16-bit strips) developed through the manager
// (as-shot white balance, MV16 with zipper correction, chroma noise
// reduction, SmartSharp2; 8-bit lines into a one-line sink; the multi-thread
// defaults; caches off), each against dcraw_emu -w -o 1 -q 3 -T of the same
// file run as a child process in the same run:
// - BM_DevelopDng24MP: noise rows repeating every 64 lines, the worst case of
//   an adaptive demosaic (almost no flat pixels);
// - BM_DevelopDng24MPPhoto: a photo-like scene (smooth gradients, large
//   patches, hard and soft edges at every angle, fine texture, mild
//   signal-dependent noise), made deterministically by this program;
// - BM_DevelopSampleCrw: the bundled camera sample through the same road,
//   skipped when the sample is absent.
// The peak resident size of each side is taken in a child process that only
// develops (the children's peak, as a small python3 parent reports it). The
// develop rows also run the peer once and
// print xP (our wall time over the peer's), cpu_ms (all our threads'
// processor time per develop) and where the time went: the MV16
// stage's parts and hand-over waits, and the waits of the consumers of the
// three pipelining nodes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
// The colour tags both synthetic files carry.
constexpr char kDngTags[] =
    " --rps 256 --white 4095 --neutral 0.5,1,0.7"
    " --cm1 3.2406,-1.5372,-0.4986,-0.9689,1.8758,0.0415,0.0557,-0.2040,1.0570 --illum1 21";

// The tile store and the kind switches, once for every row.
struct Engine {
  std::string dir;
  bool ok = false;
  Engine() {
    dir = (std::filesystem::temp_directory_path() / "qondevelopbenchXXXXXX").string();
    if (!mkdtemp(dir.data())) return;
    ok = QonXTccbHost::Init(64 * QonXTccbHost::kMB, 32 * QonXTccbHost::kMB, dir.c_str(), false, true,
                            256 * QonXTccbHost::kMB, 65536) == 0;
    SetDefaultStageTable(MakeDevelopStageTable());
    SetRawKindSwitches(true, false, false);
  }
  ~Engine() {
    QonXTccbHost::Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const Engine& TheEngine() {
  static const Engine e;
  return e;
}

std::string WriterCommand(const std::string& out, const std::string& options) {
  const std::string script = std::string(QON_SOURCE_DIR) + "/QonE/bayer/tests/dng_write.py";
  return QON_TEST_PYTHON " '" + script + "' '" + out + "' --width " + std::to_string(kWidth) + " --height " +
         std::to_string(kHeight) + " " + options + kDngTags;
}

// --- the photo-like scene ----------------------------------------------------

struct Rgb {
  double r, g, b;
};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
double Smooth(double t) {
  t = Clamp01(t);
  return t * t * (3 - 2 * t);
}
// Coverage of a shape at signed distance d (negative inside): a one-pixel
// anti-aliased hard edge when soft is 0, else a ramp soft pixels wide.
double Cover(double d, double soft) { return soft <= 0 ? Clamp01(0.5 - d) : Smooth(0.5 - d / soft); }

uint64_t Mix64(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
double Unit(uint64_t h) { return double(h >> 11) * (1.0 / 9007199254740992.0); }

// Value noise on cells of the given size: smooth within a cell.
double ValueNoise(double x, double y, double cell, uint64_t seed) {
  const double fx = x / cell, fy = y / cell;
  const int64_t ix = int64_t(std::floor(fx)), iy = int64_t(std::floor(fy));
  const double tx = Smooth(fx - ix), ty = Smooth(fy - iy);
  auto at = [&](int64_t cx, int64_t cy) { return Unit(Mix64(seed ^ (uint64_t(cx) * 0x9E3779B97F4A7C15ull) ^
                                                             (uint64_t(cy) * 0xC2B2AE3D27D4EB4Full))); };
  const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
  const double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
  return top + (bottom - top) * ty;
}

struct Disc {
  double cx, cy, radius, soft;
  Rgb colour;
};

// Linear scene colour (0..1) at a pixel centre.
Rgb Scene(double x, double y) {
  const double W = kWidth, H = kHeight;
  // Sky: a vertical gradient with a soft glow, above a slanted horizon with
  // a soft edge; the ground carries fine texture.
  const double horizon = H * 0.55 + (x - W / 2) * 0.05;
  Rgb sky = Mix({0.10, 0.22, 0.55}, {0.55, 0.65, 0.80}, Clamp01(y / horizon));
  const double glow = std::hypot(x - W * 0.8, y - H * 0.15) / (W * 0.25);
  sky = Mix(sky, {0.95, 0.92, 0.80}, 0.8 * Smooth(1 - glow));
  const double texture = 0.7 + 0.3 * ValueNoise(x, y, 2.5, 11) + 0.2 * ValueNoise(x, y, 17, 12);
  Rgb ground = Mix({0.12, 0.18, 0.06}, {0.30, 0.24, 0.14}, Clamp01((y - horizon) / (H - horizon)));
  ground = {ground.r * texture, ground.g * texture, ground.b * texture};
  Rgb c = Mix(sky, ground, Cover(horizon - y, 8));

  // A building turned by 12 degrees with a grid of windows: hard edges at
  // an angle.
  {
    const double a = 12 * M_PI / 180, ca = std::cos(a), sa = std::sin(a);
    const double dx = x - W * 0.45, dy = y - H * 0.35;
    const double u = dx * ca + dy * sa, v = -dx * sa + dy * ca;
    const double d = std::max(std::abs(u) - 450, std::abs(v) - 700);
    const double k = Cover(d, 0);
    if (k > 0) {
      Rgb wall = {0.45, 0.40, 0.36};
      const double wu = std::fmod(u + 4500, 90) - 45, wv = std::fmod(v + 7000, 120) - 60;
      const double wd = std::max(std::abs(wu) - 22, std::abs(wv) - 35);
      wall = Mix(wall, {0.05, 0.06, 0.08}, Cover(wd, 0));
      c = Mix(c, wall, k);
    }
  }
  // Flat colour patches with dark gaps, axis-aligned hard edges.
  {
    static const Rgb kPatch[24] = {
        {0.17, 0.08, 0.05}, {0.55, 0.30, 0.22}, {0.12, 0.19, 0.34}, {0.10, 0.15, 0.06}, {0.24, 0.21, 0.44},
        {0.13, 0.52, 0.41}, {0.68, 0.20, 0.03}, {0.07, 0.10, 0.38}, {0.53, 0.08, 0.11}, {0.10, 0.04, 0.14},
        {0.33, 0.51, 0.05}, {0.74, 0.36, 0.02}, {0.03, 0.05, 0.28}, {0.06, 0.29, 0.07}, {0.43, 0.03, 0.04},
        {0.82, 0.58, 0.01}, {0.50, 0.08, 0.29}, {0.00, 0.23, 0.38}, {0.88, 0.88, 0.86}, {0.58, 0.59, 0.59},
        {0.36, 0.36, 0.36}, {0.19, 0.19, 0.19}, {0.09, 0.09, 0.09}, {0.03, 0.03, 0.03}};
    const double x0 = 300, y0 = 2500, pw = 360, ph = 300, gap = 24;
    if (x >= x0 - gap && x < x0 + 6 * pw + gap && y >= y0 - gap && y < y0 + 4 * ph + gap) {
      const int col = int(std::floor((x - x0) / pw)), row = int(std::floor((y - y0) / ph));
      Rgb p = {0.02, 0.02, 0.02};
      if (col >= 0 && col < 6 && row >= 0 && row < 4) {
        const double lx = x - x0 - col * pw, ly = y - y0 - row * ph;
        const double d = std::max(std::abs(lx - pw / 2) - (pw / 2 - gap / 2), std::abs(ly - ph / 2) - (ph / 2 - gap / 2));
        p = Mix(p, kPatch[row * 6 + col], Cover(d, 0));
      }
      c = p;
    }
  }
  // Discs with hard and soft edges: edges at every angle.
  static const Disc kDiscs[] = {{1200, 900, 380, 0, {0.80, 0.12, 0.08}},  {2300, 1300, 260, 40, {0.90, 0.75, 0.10}},
                                {4300, 700, 200, 0, {0.15, 0.55, 0.20}},  {3600, 2300, 420, 120, {0.10, 0.20, 0.70}},
                                {5400, 3500, 300, 0, {0.85, 0.85, 0.82}}, {2900, 3300, 150, 12, {0.60, 0.10, 0.50}}};
  for (const Disc& d : kDiscs) {
    const double dist = std::hypot(x - d.cx, y - d.cy) - d.radius;
    if (dist < d.soft + 1) c = Mix(c, d.colour, Cover(dist, d.soft));
  }
  // A star of 36 black and white sectors: hard edges at every angle and
  // detail down to the pixel at its centre.
  {
    const double dx = x - 4700, dy = y - 2900, r = std::hypot(dx, dy);
    if (r < 600) {
      const double s = std::sin(18 * std::atan2(dy, dx));
      // Distance to the nearest sector edge, in pixels, for anti-aliasing.
      const double edge = std::abs(s) / 18 * r;
      const double k = s > 0 ? Clamp01(0.5 + edge) : Clamp01(0.5 - edge);
      const double v = 0.03 + 0.85 * k;
      c = Mix({v, v, v}, c, Clamp01(r - 599.5));
    }
  }
  // Woven cloth: a fine periodic texture near the sampling limit.
  if (x >= 3000 && x < 4000 && y >= 3100 && y < 3900) {
    const double w = 0.5 + 0.25 * std::sin(2 * M_PI * x / 3.1) * std::sin(2 * M_PI * y / 3.4);
    c = {0.70 * w, 0.45 * w, 0.30 * w};
  }
  // Two thin dark wires across the sky at shallow and steep angles.
  {
    const double d1 = std::abs((y - 800) - (x * 500.0 / W)) / std::hypot(1.0, 500.0 / W) - 1.0;
    const double d2 = std::abs((x - 5200) + (y * 0.84)) / std::hypot(1.0, 0.84) - 1.5;
    const double k = std::max(Cover(d1, 0), y < horizon ? Cover(d2, 0) : 0.0);
    if (k > 0) c = Mix(c, {0.02, 0.02, 0.02}, k);
  }
  return c;
}

// The scene's mosaic (R G / G B) as 12-bit codes: the camera's channel
// sensitivities follow the file's as-shot neutral, and the noise has a
// sensor-like sigma (read noise 2.5 codes plus shot noise, about 4.5 codes
// at the top). The same every run.
bool WritePhotoMosaic(const std::string& path) {
  const double neutral[3] = {0.5, 1.0, 0.7};
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<uint16_t> row(kWidth);
  bool ok = true;
  for (int32_t y = 0; y < kHeight && ok; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const Rgb c = Scene(x + 0.5, y + 0.5);
      const int phase = ((y & 1) << 1) | (x & 1);
      const int ch = phase == 0 ? 0 : phase == 3 ? 2 : 1;
      const double v = (ch == 0 ? c.r : ch == 1 ? c.g : c.b) * neutral[ch] * 3900;
      const uint64_t h = Mix64(uint64_t(y) * kWidth + x + 0x5EED);
      const double u1 = Unit(h) + 1e-12, u2 = Unit(Mix64(h));
      const double gauss = std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
      const double code = v + gauss * std::sqrt(6.25 + 0.004 * v);
      row[x] = uint16_t(std::lround(std::clamp(code, 0.0, 4095.0)));
    }
    ok = std::fwrite(row.data(), sizeof(uint16_t), row.size(), f) == row.size();
  }
  return std::fclose(f) == 0 && ok;
}

// --- the files ---------------------------------------------------------------

struct File {
  std::string path;
  int32_t lines = 0;  // rows of the developed image
  bool ok = false;
  std::string why;  // when not ok
};

const File& NoiseFile() {
  static const File f = [] {
    File r;
    r.lines = kHeight;
    if (!TheEngine().ok) return r;
    r.path = TheEngine().dir + "/scene.dng";
    r.ok = std::system(WriterCommand(r.path, "--repeat 64").c_str()) == 0;
    return r;
  }();
  return f;
}

const File& PhotoFile() {
  static const File f = [] {
    File r;
    r.lines = kHeight;
    if (!TheEngine().ok) return r;
    r.path = TheEngine().dir + "/photo.dng";
    const std::string samples = TheEngine().dir + "/photo.u16";
    r.ok = WritePhotoMosaic(samples) &&
           std::system(WriterCommand(r.path, "--samples '" + samples + "'").c_str()) == 0;
    std::remove(samples.c_str());
    return r;
  }();
  return f;
}

// The bundled camera sample, in the tree or beside it, copied into the
// scratch folder: the peer writes its output beside its input.
const File& SampleFile() {
  static const File f = [] {
    File r;
    r.lines = 0;  // from the developed image
    r.why = "the bundled sample is absent";
    const char* name = "canon_powershot_g2_CRW_0304.CRW";
    const std::string places[] = {std::string(QON_SOURCE_DIR) + "/resources/sample/" + name,
                                  std::string(QON_SOURCE_DIR) + "/../shared/samples/" + name};
    for (const std::string& p : places) {
      std::error_code ec;
      if (TheEngine().ok && std::filesystem::is_regular_file(p, ec)) {
        r.path = TheEngine().dir + "/" + name;
        r.ok = std::filesystem::copy_file(p, r.path, std::filesystem::copy_options::overwrite_existing, ec) && !ec;
        if (!r.ok) r.why = "cannot copy the bundled sample";
        break;
      }
    }
    return r;
  }();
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

// One develop of the file into a one-line sink; the lines pulled when every
// line of the image came, else -1.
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
  return n == r.Height() ? n : -1;
}

// Peak resident size in MiB of a command (argument list, no shell), run by
// a small python3 process that reports its children's peak; -1 on failure.
// A child forked from this process would start with every page this process
// holds from earlier rows, and the peak survives exec.
double PeakMiBOfCommand(const std::vector<std::string>& args) {
  std::string cmd = QON_TEST_PYTHON
      " -c 'import resource, subprocess, sys\n"
      "r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode\n"
      "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss if r == 0 else -1)'";
  for (const std::string& a : args) {
    std::string q = "'";
    for (char c : a) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    cmd += " " + q + "'";
  }
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  long kib = -1;
  if (std::fscanf(p, "%ld", &kib) != 1) kib = -1;
  if (pclose(p) != 0 || kib < 0) return -1;
  return double(kib) / 1024.0;
}

// Peak resident size in MiB of a fresh run of this program that only
// develops the file (the row below); -1 on failure.
constexpr char kRssChildVariable[] = "QON_DEVELOP_BENCH_RSS_FILE";

double PeakMiBOfFreshDevelop(const std::string& path) {
  std::error_code ec;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return -1;
  setenv(kRssChildVariable, path.c_str(), 1);
  const double mib = PeakMiBOfCommand({self, "--benchmark_filter=^BM_DevelopOnlyForRss"});
  unsetenv(kRssChildVariable);
  return mib;
}

// Registered only in that fresh run: one develop, then the exit status.
void BM_DevelopOnlyForRss(benchmark::State& state) {
  const char* path = std::getenv(kRssChildVariable);
  const bool ok = path != nullptr && TheEngine().ok && DevelopOnce(path) >= 0;
  for (auto _ : state) {
  }
  QonXTccbHost::Term();
  std::error_code ec;
  std::filesystem::remove_all(TheEngine().dir, ec);
  std::fflush(nullptr);
  _exit(ok ? 0 : 1);
}

[[maybe_unused]] const bool kRssChildRow =
    std::getenv(kRssChildVariable) != nullptr &&
    benchmark::RegisterBenchmark("BM_DevelopOnlyForRss", BM_DevelopOnlyForRss)->Iterations(1) != nullptr;

// User and system time of this process's threads so far, milliseconds.
double ProcessCpuMs() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
}

bool RunPeer(const std::string& path) {
  const std::string cmd = "dcraw_emu -w -o 1 -q 3 -T '" + path + "' > /dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Develops the file each iteration; counters as the file comment says.
void DevelopRow(benchmark::State& state, const File& f) {
  if (!f.ok) {
    state.SkipWithError(f.why.empty() ? "no benchmark file" : f.why.c_str());
    return;
  }
  Breakdown b;
  double ours = 0;
  const double cpu0 = ProcessCpuMs();
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int64_t lines = DevelopOnce(f.path, &b);
    ours += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (lines < 0 || (f.lines > 0 && lines != f.lines)) {
      state.SkipWithError("develop failed");
      return;
    }
  }
  // All threads' processor time per develop: on a loaded machine a steadier
  // figure than the wall time.
  if (state.iterations() > 0) state.counters["cpu_ms"] = (ProcessCpuMs() - cpu0) / double(state.iterations());
  state.counters["peak_rss_MiB"] = PeakMiBOfFreshDevelop(f.path);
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

void PeerRow(benchmark::State& state, const File& f) {
  if (!f.ok) {
    state.SkipWithError(f.why.empty() ? "no benchmark file" : f.why.c_str());
    return;
  }
  for (auto _ : state) {
    if (!RunPeer(f.path)) {
      state.SkipWithError("dcraw_emu failed");
      return;
    }
  }
  state.counters["peak_rss_MiB"] = PeakMiBOfCommand({"dcraw_emu", "-w", "-o", "1", "-q", "3", "-T", f.path});
}

void BM_DevelopDng24MP(benchmark::State& state) { DevelopRow(state, NoiseFile()); }
void BM_DevelopDng24MPPeerDcrawEmu(benchmark::State& state) { PeerRow(state, NoiseFile()); }
void BM_DevelopDng24MPPhoto(benchmark::State& state) { DevelopRow(state, PhotoFile()); }
void BM_DevelopDng24MPPhotoPeerDcrawEmu(benchmark::State& state) { PeerRow(state, PhotoFile()); }
void BM_DevelopSampleCrw(benchmark::State& state) { DevelopRow(state, SampleFile()); }
void BM_DevelopSampleCrwPeerDcrawEmu(benchmark::State& state) { PeerRow(state, SampleFile()); }

BENCHMARK(BM_DevelopDng24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DevelopDng24MPPeerDcrawEmu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DevelopDng24MPPhoto)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DevelopDng24MPPhotoPeerDcrawEmu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DevelopSampleCrw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_DevelopSampleCrwPeerDcrawEmu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
