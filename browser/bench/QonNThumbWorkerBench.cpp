// The thumbnail worker against ImageMagick: 200 x 140 thumbnails of
// test-made 4000 x 3000 JPEGs through one worker, and the same files made
// into thumbnails by one mogrify process limited to one thread (with the
// JPEG size hint that lets it decode at a reduced scale), timed in the same
// run; the counter "ratio" is the worker's time over mogrify's. A folder of
// synthetic DNGs without a preview or companion, developed through the
// develop library (started over the shipped resources), gives the times to
// the first and to the last thumbnail.
// QON_THUMB_BENCH_FILES sets the number of files (200 unless given).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonG/QonGLibraryStart.h"
#include "browser/QonNImageFunctions.h"
#include "browser/QonNThumbThread4.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool Sh(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int32_t FileCount() {
  const char* n = std::getenv("QON_THUMB_BENCH_FILES");
  const int32_t v = n ? std::atoi(n) : 200;
  return v > 0 ? v : 200;
}

// The tile store over a private folder, the choosers and the engine's
// objects, for the whole run.
struct Setup {
  Setup() {
    dir = (fs::temp_directory_path() / "qonthumbbenchXXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    ok = QonXTccbHost::Init(256 * QonXTccbHost::kMB, 64 * QonXTccbHost::kMB, dir.c_str(), false, true,
                            1024 * QonXTccbHost::kMB, 65536) == 0;
    QonNSetReaderChooser(&readers);
    QonNSetDeviceChooser(&devices);
    SetImageInfoPrototype(new QonEImageInfo());
    SetTiffExifPrototype(new QonZTiffExif());
  }
  ~Setup() {
    SetImageInfoPrototype(nullptr);
    SetTiffExifPrototype(nullptr);
    QonNSetReaderChooser(nullptr);
    QonNSetDeviceChooser(nullptr);
    QonXTccbHost::Term();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string dir;
  bool ok = false;
  QonBGIORAccessAllNoExifDLL readers;
  QonBMDeviceAccess devices;
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

// The develop library started over the tree's resources for one benchmark.
// Its exit ends the engine's objects and the tile store as the program's
// exit does; the store and the prototypes are put back for the rest.
class DevelopLibrary {
public:
  explicit DevelopLibrary(Setup& setup) : setup_(setup) {
    const std::string resources = (fs::path(__FILE__).parent_path() / ".." / ".." / "resources").string();
    QonYPathSpecDirA install, user;
    fs::create_directories(setup.dir + "/user");
    if (install.SetFolderText(resources.c_str()) != 0 || user.SetFolderText((setup.dir + "/user").c_str()) != 0)
      return;
    started_ = true;
    ok_ = InitQonGLibrary(install, user, "bench", 10, nullptr) == 0;
  }
  ~DevelopLibrary() {
    if (!started_) return;
    ExitQonGLibrary();
    setup_.ok = QonXTccbHost::Init(256 * QonXTccbHost::kMB, 64 * QonXTccbHost::kMB, setup_.dir.c_str(), false, true,
                                   1024 * QonXTccbHost::kMB, 65536) == 0;
    SetImageInfoPrototype(new QonEImageInfo());
    SetTiffExifPrototype(new QonZTiffExif());
  }
  bool Ok() const { return ok_; }

private:
  Setup& setup_;
  bool started_ = false;
  bool ok_ = false;
};

class Worker : public QonNThumbThread4 {
public:
  ~Worker() override { EndThread(); }
  using QonNThumbThread4::WorkerLock;
};

// Runs every file through one worker; seconds to the first and to the
// last ending, and the number built.
struct Pass {
  double first = 0, all = 0;
  int32_t built = 0;
};

Pass RunWorker(const std::vector<std::string>& files, const std::vector<std::string>& extensions) {
  Worker worker;
  worker.SetExtensions(extensions);
  std::vector<std::unique_ptr<QonNFileData>> records;
  for (size_t i = 0; i < files.size(); ++i) {
    auto r = std::make_unique<QonNFileData>();
    r->path = files[i];
    r->name = fs::path(files[i]).filename().string();
    r->requestedKind = 1;
    r->priority = 2;
    r->listIndex = int32_t(i);
    r->state = kQonNStatePending;
    records.push_back(std::move(r));
  }
  const auto start = Clock::now();
  for (auto& r : records) worker.InsertRequest(r.get());
  worker.WakeUp();
  Pass pass;
  for (;;) {
    size_t ended = 0;
    int32_t built = 0;
    {
      QonZSpinLockGuard w(worker.WorkerLock());
      for (auto& r : records) {
        const int32_t s = r->state;
        if (s == kQonNStateDone || s == kQonNStateFailed || s == kQonNStateBrokenOff) ++ended;
        if (s == kQonNStateDone) ++built;
      }
    }
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    if (ended > 0 && pass.first == 0) pass.first = t;
    if (ended == records.size() || t > 600) {
      pass.all = t;
      pass.built = built;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  worker.EndThread();
  return pass;
}

// A folder of n copies of one picture made by the command (with %s the
// output path); the paths.
std::vector<std::string> MakeFolder(const std::string& folder, const std::string& ext, int32_t n,
                                    const std::string& command) {
  fs::create_directories(folder);
  const std::string first = folder + "/p0000." + ext;
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, command.c_str(), first.c_str());
  if (!Sh(buffer)) return {};
  std::vector<std::string> files{first};
  for (int32_t i = 1; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/p%04d.", i);
    const std::string p = folder + name + ext;
    std::error_code ec;
    fs::copy_file(first, p, fs::copy_options::overwrite_existing, ec);
    if (ec) return {};
    files.push_back(p);
  }
  return files;
}

void BM_ThumbnailsAgainstMogrify(benchmark::State& state) {
  Setup& setup = Shared();
  if (!setup.ok || !Sh("command -v mogrify >/dev/null && command -v convert >/dev/null")) {
    state.SkipWithError("tile store or ImageMagick missing");
    return;
  }
  const int32_t n = FileCount();
  const std::string folder = setup.dir + "/jpegs";
  const std::vector<std::string> files = MakeFolder(
      folder, "jpg", n,
      "convert -seed 7 -size 400x300 plasma:fractal -blur 0x2 -resize 4000x3000! -quality 90 %s");
  if (int32_t(files.size()) != n) {
    state.SkipWithError("could not make the JPEGs");
    return;
  }
  const std::string out = setup.dir + "/mogrified";
  for (auto _ : state) {
    const Pass ours = RunWorker(files, {});
    fs::remove_all(out);
    fs::create_directories(out);
    const auto start = Clock::now();
    const bool magickOk = Sh("MAGICK_THREAD_LIMIT=1 mogrify -path '" + out +
                             "' -define jpeg:size=400x280 -thumbnail 200x140 '" + folder + "'/*.jpg");
    const double magick = std::chrono::duration<double>(Clock::now() - start).count();
    if (!magickOk || ours.built != n) {
      state.SkipWithError("a side did not make every thumbnail");
      return;
    }
    state.SetIterationTime(ours.all);
    state.counters["worker_s"] = ours.all;
    state.counters["mogrify_s"] = magick;
    state.counters["ratio"] = ours.all / magick;
    state.counters["files"] = n;
  }
}
BENCHMARK(BM_ThumbnailsAgainstMogrify)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SyntheticDngFolder(benchmark::State& state) {
  Setup& setup = Shared();
  // The engine tests' DNG writer, beside this source in the tree.
  const std::string script =
      (fs::path(__FILE__).parent_path() / ".." / ".." / "QonE" / "bayer" / "tests" / "dng_write.py").string();
  if (!setup.ok || !fs::exists(script)) {
    state.SkipWithError("tile store or DNG writer missing");
    return;
  }
  DevelopLibrary library(setup);
  if (!library.Ok()) {
    state.SkipWithError("the develop library does not start");
    return;
  }
  const int32_t n = FileCount();
  const std::vector<std::string> files = MakeFolder(
      setup.dir + "/dngs", "dng", n, QON_TEST_PYTHON " '" + script + "' %s --width 1200 --height 800 --in-ifd0");
  if (int32_t(files.size()) != n) {
    state.SkipWithError("could not make the DNGs");
    return;
  }
  for (auto _ : state) {
    const Pass ours = RunWorker(files, {"dng"});
    state.SetIterationTime(ours.all);
    state.counters["first_s"] = ours.first;
    state.counters["all_s"] = ours.all;
    state.counters["built"] = ours.built;
    state.counters["files"] = n;
  }
}
BENCHMARK(BM_SyntheticDngFolder)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
