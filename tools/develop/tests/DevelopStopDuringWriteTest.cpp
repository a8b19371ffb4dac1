// A stop signal that comes while the develop program writes its output:
// once the temporary output file holds bytes, SIGTERM or SIGINT ends the
// run by that signal with no file of the run left (the writers look at the
// stop between their rows and before the rename), or, when the rename came
// first, with exit 0 and the whole file, which libtiff (tiffinfo) or
// libjpeg (djpeg) reads without a complaint. Never both: a signal exit
// with a file, or a file cut short.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "DevelopChildRun.h"
#include "DevelopTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

namespace fs = std::filesystem;
using developtest::ChildRun;
using developtest::Develop;
using developtest::HaveTool;
using developtest::kSanitized;
using developtest::Quote;
using developtest::RunOptions;
using developtest::Shell;

class DevelopStopDuringWrite : public developtest::RunFolderTest {};

// What a reader says of a complete output: "" when it reads it whole
// without a complaint.
std::string ReaderComplaint(const std::string& path) {
  const bool tiff = fs::path(path).extension() == ".tif";
  const auto r = tiff ? Shell("tiffinfo -D " + Quote(path) + " 2>&1 >/dev/null")
                      : Shell("djpeg -outfile /dev/null " + Quote(path) + " 2>&1");
  if (r.exit != 0) return "exit " + std::to_string(r.exit) + ": " + r.out;
  return r.out;
}

TEST_F(DevelopStopDuringWrite, ASignalOnceTheOutputHasBytesLeavesNoFileOrTheWholeFile) {
  if (!HaveTool("tiffinfo")) QON_SKIP_WITHOUT_TOOL("tiffinfo", "libtiff-tools");
  if (!HaveTool("djpeg")) QON_SKIP_WITHOUT_TOOL("djpeg", "libjpeg-turbo-progs");
  // 8.6 MP of noise: a 26 MB TIFF, a JPEG of about 5 MB (its coded scan
  // passes through the scratch file); each write lasts 50-250 ms.
  const std::string raw = root_ + "/noise.dng";
  const auto made = Shell(std::string(QON_TEST_PYTHON) + " " + Quote(QON_SOURCE_DIR "/QonE/bayer/tests/dng_write.py") +
                          " " + Quote(raw) + " --width 3600 --height 2400 --white 4095 --repeat 64 --seed 3 2>&1");
  ASSERT_EQ(made.exit, 0) << made.out;
  struct Case {
    const char* name;
    int signal;
  };
  const Case cases[] = {{"stopped.tif", SIGTERM}, {"stopped.tif", SIGINT}, {"stopped.jpg", SIGTERM},
                        {"stopped.jpg", SIGINT}};
  for (const Case& c : cases) {
    const std::string out = root_ + "/out/" + c.name;
    SCOPED_TRACE(std::string(c.name) + " signal " + std::to_string(c.signal));
    // The poll may miss the write on a loaded machine: a few tries until
    // the signal goes while the temporary file holds bytes.
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
      RunOptions o = Options();
      o.signalOnTempIn = root_ + "/out";
      // The output folder's probe before the develop holds one byte.
      o.signalAtTempBytes = 2;
      o.signal = c.signal;
      o.limitSeconds = kSanitized ? 300 : 60;
      const ChildRun r = Develop(raw, out, o);
      caught = r.tempBytes >= 2;
      if (!caught) {
        // Done before the poll saw the write: a whole file.
        ASSERT_EQ(r.exit, 0) << r.err;
      } else if (r.exited) {
        // The rename came before the stop: the run is complete.
        EXPECT_EQ(r.exit, 0) << r.err;
        EXPECT_EQ(r.err.find("stopped"), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.signal, c.signal) << r.err;
        EXPECT_NE(r.err.find("stopped by signal"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out)) << "a run ended by its signal left its output";
      }
      if (fs::exists(out)) {
        EXPECT_TRUE(r.exited && r.exit == 0) << r.err;
        EXPECT_EQ(ReaderComplaint(out), "") << "the output is not whole";
        fs::remove(out);
      }
      if (caught) {
        // A figure only: the benchmark measures the latency.
        std::printf("%s, signal %d with %lld bytes written: %s %.3f s later\n", c.name, c.signal, r.tempBytes,
                    r.exited ? "exit 0" : "ended by the signal", r.afterSignal);
      }
      // Nothing of the run: no temporary file, no settings folder.
      EXPECT_EQ(Names(root_ + "/out"), std::vector<std::string>());
      EXPECT_EQ(LeftInWorkFolder(), std::vector<std::string>());
    }
    EXPECT_TRUE(caught) << "the signal never came while the output was written";
  }
}

}  // namespace
