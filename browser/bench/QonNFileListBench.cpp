// The file list on a folder of 5,000 test-made JPEGs (cjpeg, tagged once
// by exiftool and copied), on the headless back end, in details view:
// the listing up to notification 4 with the first screen painted (the Exif
// reads of that screen are counted), a full rescan after one file changed,
// scrolling 10,000 items page by page with every page painted, and the
// floor: `ls -l` of the same folder as a child process. The counter
// "ratio" of the last entry is the listing's time over ls's, measured in the
// same run; figures are reported, not asserted.
// QON_FILELIST_BENCH_FILES sets the number of files (5,000 unless given).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "browser/QonNFileList3.h"
#include "browser/tests/FileListTestScene.h"
#include "ui/Font.h"
// The benchmark has no resource folder of its own: the font configuration
// is found from this source file's place below (see Scope).
#ifndef QON_RESOURCES_DIR
#define QON_RESOURCES_DIR ""
#endif
#include "ui/tests/DialogTestUtil.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int32_t FileCount() {
  const char* n = std::getenv("QON_FILELIST_BENCH_FILES");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 5000;
}

// A folder of count copies of one tagged JPEG, made once per process.
class BenchFolder {
public:
  BenchFolder(const std::string& name, int32_t count) {
    path_ = (fs::temp_directory_path() / ("qon-filelist-bench-" + std::to_string(getpid()) + "-" + name)).string();
    fs::create_directories(path_);
    const std::string seed = path_ + "/seed.jpg";
    ok_ = qon_test::MakeJpeg(seed, 320, 240);
    if (ok_ && qon_test::HaveTool("exiftool"))
      qon_test::Tag(seed, "-Model='Bench Camera' -FNumber=5.6 -ExposureTime=1/125 -ISO=400 -FocalLength=50 "
                          "-DateTimeOriginal='2024:01:02 03:04:05'");
    for (int32_t i = 0; ok_ && i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "IMG_%05d.jpg", i);
      std::error_code ec;
      fs::copy_file(seed, path_ + "/" + name, ec);
      ok_ = !ec;
    }
    fs::remove(seed);
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  bool Ok() const { return ok_; }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
  bool ok_ = false;
};

BenchFolder& Folder5000() {
  static BenchFolder folder("list", FileCount());
  return folder;
}
BenchFolder& Folder10000() {
  static BenchFolder folder("scroll", FileCount() * 2);
  return folder;
}

struct Scope {
  Scope() {
    const fs::path source(__FILE__);
    plat::SetFontConfigFile((source.parent_path().parent_path().parent_path() / "resources" / "fonts.conf").string());
  }
  plat_test::LayerScope layer;
};

struct ListScene {
  Scope scope;
  qon_test::ListParent parent;
  QonNFileList3 list;
  ListScene() {
    list.desktopFolder = "/nonexistent-desktop";
    list.SetViewMode(5);
    parent.Create(0, "bench", plat::kWsPopup | plat::kWsVisible, plat::Rect{0, 0, 1280, 800}, {});
    list.Create(plat::Rect{0, 0, 1280, 800}, parent.Handle());
    plat_test::Pump();
  }
  void Open(const std::string& folder) {
    QonNMFolderUpdate d;
    d.SetFromPath(folder);
    list.ChangeFolder(d);
  }
};

double gListingSeconds = 0;
double gLsSeconds = 0;

void BM_ListingAndFirstScreen(benchmark::State& state) {
  if (!Folder5000().Ok()) return state.SkipWithError("cjpeg is needed for the test folder");
  int64_t exif = 0, visibleRows = 0;
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    ListScene s;
    const auto t0 = Clock::now();
    s.Open(Folder5000().Path());  // up to notification 4
    if (s.parent.counts.empty()) return state.SkipWithError("no notification 4");
    plat_test::Picture(s.parent);  // the first screen painted
    total += std::chrono::duration<double>(Clock::now() - t0).count();
    ++runs;
    exif = s.list.ExifReads();
    visibleRows = s.list.List().GetCountPerPage();
    state.PauseTiming();
    s.list.List().DeleteAllItems();
    state.ResumeTiming();
  }
  gListingSeconds = runs ? total / double(runs) : 0;
  state.counters["files"] = double(FileCount());
  state.counters["exif_reads_first_screen"] = double(exif);
  state.counters["rows_per_page"] = double(visibleRows);
}
BENCHMARK(BM_ListingAndFirstScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RescanAfterOneFileChanged(benchmark::State& state) {
  if (!Folder5000().Ok()) return state.SkipWithError("cjpeg is needed for the test folder");
  ListScene s;
  s.Open(Folder5000().Path());
  plat_test::Picture(s.parent);
  const std::string changed = Folder5000().Path() + "/IMG_00003.jpg";
  int64_t statusReads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    { std::ofstream(changed, std::ios::app | std::ios::binary) << 'x'; }
    const int64_t before = s.list.StatusReads();
    state.ResumeTiming();
    s.list.Rescan(false);
    statusReads = s.list.StatusReads() - before;
  }
  state.counters["status_reads"] = double(statusReads);
}
BENCHMARK(BM_RescanAfterOneFileChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrollPageByPage(benchmark::State& state) {
  if (!Folder10000().Ok()) return state.SkipWithError("cjpeg is needed for the test folder");
  ListScene s;
  s.Open(Folder10000().Path());
  plat_test::Picture(s.parent);
  plat::ListView& v = s.list.List();
  int64_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    v.EnsureVisible(0, false);
    plat_test::Picture(s.parent);
    state.ResumeTiming();
    pages = 0;
    const int32_t page = v.GetCountPerPage() * v.RowHeight();
    while (v.GetTopIndex() + v.GetCountPerPage() < v.GetItemCount()) {
      v.Scroll(0, page);
      plat_test::Picture(s.parent);
      ++pages;
    }
  }
  state.counters["items"] = double(v.GetItemCount());
  state.counters["pages"] = double(pages);
  state.counters["exif_reads"] = double(s.list.ExifReads());
}
BENCHMARK(BM_ScrollPageByPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LsMinusL(benchmark::State& state) {
  if (!Folder5000().Ok()) return state.SkipWithError("cjpeg is needed for the test folder");
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string folder = Folder5000().Path();
    char* argv[] = {const_cast<char*>("ls"), const_cast<char*>("-l"), folder.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return state.SkipWithError("ls did not start");
    }
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    total += std::chrono::duration<double>(Clock::now() - t0).count();
    ++runs;
  }
  gLsSeconds = runs ? total / double(runs) : 0;
  if (gLsSeconds > 0 && gListingSeconds > 0) state.counters["ratio"] = gListingSeconds / gLsSeconds;
}
BENCHMARK(BM_LsMinusL)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
