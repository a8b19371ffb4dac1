// The bytes of the bundled sample's developed JPEG: the known ones (apart
// from the time of writing, which blanked_digest.py blanks), and the same
// on one core as on all of them.
#include <gtest/gtest.h>
#include "platform/tests/RequiredTool.h"
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The sample developed with its camera's defaults. A change of the develop
// that changes its output on purpose (colour, sharpening) updates this one
// constant; a change that should not (threads, streaming, memory) must not.
// (Last changed with the panels' presets in the definitions: the sample's
// default sharpness became the "no sharpening" preset, its tone and colour
// the standard presets; and with the Exif data that tells only the shot.)
constexpr char kSampleJpegDigest[] = "d1f057cfc74812e8ff433846a240669c1cbb6b15731a8bd302e63a1c49bedfea";

// Runs a shell command line built only from the test's own paths; its
// standard output, or "" when it fails.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = ::pclose(p);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

TEST(DevelopToolOutput, SampleJpegIsTheKnownBytesOnOneCoreAndOnAll) {
#ifndef NDEBUG
  GTEST_SKIP() << "the known bytes are the optimised build's, and two develops take long unoptimised";
#endif
  if (Shell("command -v python3 taskset").empty()) QON_SKIP_WITHOUT_TOOL("taskset or python3", "util-linux python3");
  char folder[] = "/tmp/qondigestXXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string dir = folder;
  const std::string digest = Quote(QON_BLANKED_DIGEST);
  auto develop = [&](const std::string& prefix, const std::string& name) {
    const std::string out = dir + "/" + name;
    if (Shell(prefix + Quote(QON_DEVELOP_PROGRAM) + " " + Quote(QON_SAMPLE_RAW) + " " + Quote(out) +
              " >/dev/null && echo done")
            .empty())
      return std::string("develop failed");
    std::string d = Shell(QON_TEST_PYTHON " " + digest + " " + Quote(out));
    while (!d.empty() && d.back() == '\n') d.pop_back();
    return d;
  };
  EXPECT_EQ(develop("", "all.jpg"), kSampleJpegDigest);
  EXPECT_EQ(develop("taskset -c 0 ", "one.jpg"), kSampleJpegDigest);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
