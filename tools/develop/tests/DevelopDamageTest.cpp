// The develop program on damaged and hostile inputs, run as a child whose
// time, peak memory (wait4) and leftovers are watched:
// - damaged copies of every real raw of the shared corpus that the program
//   develops, made here: cut at ten lengths, and the raw frame's width,
//   height, data offset and data length set to 65535, 0x10000000 and
//   0x7FFFFFFF (found by walking the file's TIFF directories or CIFF heap);
//   each ends in time with a failure that says "damaged", under 400 MiB,
//   with no output and no temporary file;
// - a stop signal during a develop, a FIFO as input, runs killed with
//   SIGKILL followed by a normal run: nothing of the runs is left;
// - the output's extension chooses the writer (a TIFF that tiffinfo reads)
//   and an unknown one is refused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DevelopChildRun.h"
#include "DevelopTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

namespace fs = std::filesystem;
using developtest::HaveTool;
using developtest::kSanitized;
using developtest::Quote;
using developtest::Shell;
using developtest::ChildRun;
using developtest::CiffFields;
using developtest::Develop;
using developtest::Field;
using developtest::ReadBytes;
using developtest::RunOptions;
using developtest::TiffFields;
using developtest::WithField;
using developtest::WriteBytes;

struct Case {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string extension;
};

// The damaged copies of one corpus raw.
std::vector<Case> DamagedCopies(const fs::path& raw) {
  std::vector<Case> cases;
  const std::vector<uint8_t> d = ReadBytes(raw);
  if (d.size() < 64) return cases;
  const std::string ext = raw.extension().string();
  const std::string stem = raw.parent_path().filename().string();
  // Ten cuts: inside the header, the directories and all through the data.
  for (double part : {0.0, 0.002, 0.01, 0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 0.99}) {
    const size_t n = std::max<size_t>(16, size_t(double(d.size()) * part));
    cases.push_back({stem + " cut to " + std::to_string(n), std::vector<uint8_t>(d.begin(), d.begin() + long(n)), ext});
  }
  const bool ciff = d[0] == 'I' && d.size() > 14 && std::string(d.begin() + 6, d.begin() + 14) == "HEAPCCDR";
  const std::vector<Field> fields = ciff ? CiffFields(d) : TiffFields(d);
  EXPECT_GE(fields.size(), 3u) << raw << ": the frame's fields were not found";
  for (const Field& f : fields)
    for (uint32_t v : {0xFFFFu, 0x10000000u, 0x7FFFFFFFu}) {
      if (!f.tiff && f.bytes == 2 && v != 0xFFFF) continue;  // a 16-bit record holds 65535 at most
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%X", v);
      cases.push_back({stem + " " + f.name + " " + hex, WithField(d, f, v), ext});
    }
  return cases;
}

std::vector<fs::path> CorpusRaws() {
  std::vector<fs::path> files;
  for (const char* kind : {"NEF", "CRW", "DNG"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(QON_TEST_CORPUS_DIR) / kind, ec))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class DevelopDamage : public developtest::RunFolderTest {};

TEST_F(DevelopDamage, DamagedCopiesOfEveryCorpusRawEndInTimeAsDamaged) {
  const std::vector<fs::path> raws = CorpusRaws();
  if (raws.empty()) GTEST_SKIP() << "no NEF, CRW or DNG files in " << QON_TEST_CORPUS_DIR;
  std::vector<Case> cases;
  for (const fs::path& raw : raws) {
    std::vector<Case> some = DamagedCopies(raw);
    std::move(some.begin(), some.end(), std::back_inserter(cases));
  }
  const double limit = kSanitized ? 60 : 10;
  // Four at a time, each in its own output folder.
  struct Outcome {
    ChildRun run;
    std::vector<std::string> left;
  };
  std::vector<Outcome> outcomes(cases.size());
  const size_t kParallel = 4;
  for (size_t first = 0; first < cases.size(); first += kParallel) {
    std::vector<std::future<void>> running;
    for (size_t i = first; i < std::min(cases.size(), first + kParallel); ++i) {
      running.push_back(std::async(std::launch::async, [&, i] {
        const std::string folder = root_ + "/out/" + std::to_string(i);
        fs::create_directories(folder);
        const std::string raw = root_ + "/case" + std::to_string(i) + cases[i].extension;
        WriteBytes(raw, cases[i].bytes);
        RunOptions o = Options();
        o.limitSeconds = limit + 5;
        outcomes[i].run = Develop(raw, folder + "/developed.jpg", o);
        outcomes[i].left = Names(folder);
        fs::remove(raw);
      }));
    }
    for (auto& r : running) r.get();
  }
  double slowest = 0;
  long largest = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const ChildRun& r = outcomes[i].run;
    slowest = std::max(slowest, r.seconds);
    largest = std::max(largest, r.peakKiB);
    // A run that hangs is killed at its limit and so fails here; its time is
    // a figure (printed below), not a budget.
    EXPECT_TRUE(r.exited) << "signal " << r.signal << ": " << r.err;
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
    // One line, its status at most once.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.find("(status "), r.err.rfind("(status ")) << r.err;
    if (!kSanitized) {
      EXPECT_LT(r.peakKiB, 400L << 10);
    }
    EXPECT_EQ(outcomes[i].left, std::vector<std::string>()) << "the run wrote into the output folder";
  }
  std::printf("%zu damaged copies: slowest %.2f s, largest peak %ld MiB\n", cases.size(), slowest, largest >> 10);
  EXPECT_EQ(LeftInWorkFolder(), std::vector<std::string>());
}

TEST_F(DevelopDamage, AStopSignalDuringADevelopEndsItLeavingNothing) {
  std::vector<std::string> raws;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(QON_TEST_CORPUS_DIR) / "NEF", ec))
    if (e.is_regular_file()) raws.push_back(e.path().string());
  if (raws.empty()) GTEST_SKIP() << "no NEF files in " << QON_TEST_CORPUS_DIR;
  std::sort(raws.begin(), raws.end());
  // The frame as the camera wrote it, and the same claiming 65535 x 65535.
  const std::vector<uint8_t> d = ReadBytes(raws[0]);
  std::vector<uint8_t> bomb = d;
  for (const Field& f : TiffFields(d))
    if (f.name == "width" || f.name == "height") bomb = WithField(bomb, f, 0xFFFF);
  const std::string bombPath = root_ + "/bomb.nef";
  WriteBytes(bombPath, bomb);
  for (const std::string& raw : {raws[0], bombPath}) {
    for (int signal : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(raw + " signal " + std::to_string(signal));
      RunOptions o = Options();
      o.signalAfterMs = 500;
      o.signal = signal;
      const std::string out = root_ + "/out/stopped.jpg";
      const ChildRun r = Develop(raw, out, o);
      if (r.afterSignal < 0) {
        // It ended before the signal: a refusal, or a develop quicker than
        // half a second; either way it leaves nothing but its output.
        EXPECT_TRUE(r.exit == 0 || r.err.find("damaged") != std::string::npos) << r.err;
        fs::remove(out);
      } else {
        // A stop that never comes is killed at the run's limit: its signal is
        // then not the one sent, which fails below.
        // The signal may also come while a refusal of a damaged file is
        // on its way out (a slow instrumented start-up): that refusal stands.
        EXPECT_TRUE(r.signal == signal || r.exit == 0 || r.err.find("damaged") != std::string::npos) << r.err;
        // A run ended by its signal leaves no output.
        EXPECT_FALSE(r.signal == signal && fs::exists(out)) << r.err;
        if (r.exit == 0 && fs::exists(out)) {
          // The output was put in place before the signal came: then it is
          // the whole picture, never a part of one under the final name.
          const std::vector<uint8_t> jpeg = ReadBytes(out);
          ASSERT_GE(jpeg.size(), 4u);
          EXPECT_TRUE(jpeg[0] == 0xFF && jpeg[1] == 0xD8 && jpeg[jpeg.size() - 2] == 0xFF && jpeg.back() == 0xD9)
              << "a stopped develop left a cut JPEG under the output's name";
        }
        fs::remove(out);
        std::printf("%s: gone %.3f s after signal %d\n", fs::path(raw).filename().c_str(), r.afterSignal, signal);
      }
      EXPECT_EQ(Names(root_ + "/out"), std::vector<std::string>());
      EXPECT_EQ(LeftInWorkFolder(), std::vector<std::string>());
    }
  }
}

TEST_F(DevelopDamage, AFifoAsInputIsRefusedAtOnce) {
  const std::string fifo = root_ + "/input.nef";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  RunOptions o = Options();
  o.limitSeconds = 10;
  const ChildRun r = Develop(fifo, root_ + "/out/fifo.jpg", o);
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
  EXPECT_EQ(Names(root_ + "/out"), std::vector<std::string>());
}

TEST_F(DevelopDamage, RunsKilledAtRandomMomentsLeaveNothingOnceAnotherRunHasWritten) {
  const std::string raw = QON_SAMPLE_RAW;
  if (!fs::exists(raw)) GTEST_SKIP() << "the bundled sample is missing: " << raw;
  const std::string out = root_ + "/out/developed.jpg";
  const ChildRun whole = Develop(raw, out, Options());
  ASSERT_EQ(whole.exit, 0) << whole.err;
  fs::remove(out);
  std::mt19937 random(205);
  const int wholeMs = int(whole.seconds * 1000);
  for (int i = 0; i < 10; ++i) {
    RunOptions o = Options();
    o.signal = SIGKILL;
    o.signalAfterMs = int(random() % unsigned(wholeMs + 1));
    Develop(raw, out, o);
  }
  fs::remove(out);
  const ChildRun last = Develop(raw, out, Options());
  ASSERT_EQ(last.exit, 0) << last.err;
  EXPECT_EQ(Names(root_ + "/out"), std::vector<std::string>{"developed.jpg"});
  EXPECT_EQ(LeftInWorkFolder(), std::vector<std::string>());
}

TEST_F(DevelopDamage, TheOutputsExtensionChoosesTheWriter) {
  const std::string raw = QON_SAMPLE_RAW;
  if (!fs::exists(raw)) GTEST_SKIP() << "the bundled sample is missing: " << raw;
  if (!HaveTool("tiffinfo")) QON_SKIP_WITHOUT_TOOL("tiffinfo", "libtiff-tools");
  const std::string tif = root_ + "/out/developed.TIF";
  const ChildRun r = Develop(raw, tif, Options());
  ASSERT_EQ(r.exit, 0) << r.err;
  const auto info = Shell("tiffinfo " + Quote(tif) + " 2>&1");
  EXPECT_EQ(info.exit, 0) << info.out;
  EXPECT_NE(info.out.find("Image Width: 2272 Image Length: 1704"), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find("rror"), std::string::npos) << info.out;
  fs::remove(tif);
  for (const char* name : {"developed.png", "developed", "developed.jpg.part"}) {
    SCOPED_TRACE(name);
    const ChildRun refused = Develop(raw, root_ + "/out/" + name, Options());
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find(".jpg"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(".tif"), std::string::npos) << refused.err;
    EXPECT_EQ(Names(root_ + "/out"), std::vector<std::string>());
  }
}

TEST_F(DevelopDamage, AnOutputNameAsLongAsTheFileSystemTakesIsWritten) {
  const std::string raw = QON_SAMPLE_RAW;
  if (!fs::exists(raw)) GTEST_SKIP() << "the bundled sample is missing: " << raw;
  const std::string name = std::string(250, 'n') + ".jpg";
  const ChildRun r = Develop(raw, root_ + "/out/" + name, Options());
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(Names(root_ + "/out"), std::vector<std::string>{name});
}

}  // namespace

namespace {

TEST_F(DevelopDamage, AFallbackWorkFolderIsReusedByTheNextRun) {
  // The usual work folder's name is taken by a file: each run falls back
  // to a folder of its own making, the same one every time.
  const std::string usual = root_ + "/tmp/qon-" + std::to_string(::geteuid());
  { std::ofstream(usual) << "not a folder"; }
  const std::string raw = QON_SAMPLE_RAW;
  if (!fs::exists(raw)) GTEST_SKIP() << "the bundled sample is missing: " << raw;
  for (int run = 0; run < 2; ++run) {
    const ChildRun r = Develop(raw, root_ + "/out/x.jpg", Options());
    EXPECT_EQ(r.exit, 0) << r.err;
  }
  std::vector<std::string> fallbacks;
  for (const std::string& name : Names(root_ + "/tmp"))
    if (name.rfind("qon-" + std::to_string(::geteuid()) + "-", 0) == 0) fallbacks.push_back(name);
  EXPECT_EQ(fallbacks.size(), 1u);
  EXPECT_EQ(LeftInWorkFolder(), std::vector<std::string>());
}

}  // namespace
