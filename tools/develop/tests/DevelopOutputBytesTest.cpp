// The bytes of the bundled sample's developed JPEG: the known ones (apart
// from the Exif time stamps, which blanked_digest.py blanks), and the same
// on one core as on all of them; the decoded pixels of the sample and of the
// corpus raws the known ones on every number of processors the develop may
// use.
#include <gtest/gtest.h>
#include "platform/tests/RequiredTool.h"
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The sample developed with its camera's defaults. A change of the develop
// that changes its output on purpose (colour, sharpening) updates this one
// constant; a change that should not (threads, streaming, memory) must not.
// (Last changed with the panels' presets in the definitions: the sample's
// default sharpness became the "no sharpening" preset, its tone and colour
// the standard presets; with the Exif data that tells only the shot; and
// with every Exif time stamp blanked, not only the file time; and with the
// low-key and high-key tone presets' gammas swapped in the definitions: the
// pixels stay, the parameters written into the maker note change; and with
// the hue-save group's NONE and SET presets in the definitions, its method
// read by its own key: the pixels stay.)
constexpr char kSampleJpegDigest[] = "7a1c42d7abadeaa69de02ac0f2ec81ac5db6ace21fb4e2f76812261958284cc0";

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

// The SHA-256 of the pixels djpeg decodes from each developed JPEG, as the
// develop gives them today. A change that should leave the develop's output
// alone (threads, streaming, memory) must leave these.
struct KnownPixels {
  const char* raw;  // the bundled sample's name, or a path in the corpus
  const char* pixels;
};
constexpr KnownPixels kKnownPixels[] = {
    {"sample", "81cf451baf93b05d97790523603a69c4300bf10ec0f809c0c39f7c62bd021ea6"},
    {"CRW/digicam_corpus_G2_CRW_0313.CRW", "6865baed389468a4beb2cc308337bb52c50ed7d290900f8685ff1d1fee7438ff"},
    {"NEF/immich-edit_Nikon_D2H_lossy.nef", "29f4ceed61b625c20f94c9bc95a6ffaea75ddc11cb8d1efc40a7602c1de81845"},
    {"DNG/twelvemonkeys_test_BMPCC.dng", "0affa173167d290e9818b3ddcbd95970bb9ef26a6e04d029aa788318d7aeab56"},
};

TEST(DevelopToolOutput, PixelsAreTheKnownOnesOnEveryNumberOfProcessors) {
#ifndef NDEBUG
  GTEST_SKIP() << "the known pixels are the optimised build's, and twenty develops take long unoptimised";
#endif
  if (Shell("command -v taskset").empty()) QON_SKIP_WITHOUT_TOOL("taskset", "util-linux");
  if (Shell("command -v djpeg").empty()) QON_SKIP_WITHOUT_TOOL("djpeg", "libjpeg-turbo-progs");
  if (Shell("command -v sha256sum").empty()) QON_SKIP_WITHOUT_TOOL("sha256sum", "coreutils");
  // The processors this test may use, the first n of them for n processors
  // (fewer where the machine has fewer).
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  ASSERT_FALSE(cpus.empty());
  char folder[] = "/tmp/qonpixelsXXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string dir = folder;
  const std::string digest = Quote(QON_BLANKED_DIGEST);
  for (const KnownPixels& known : kKnownPixels) {
    const std::string name = known.raw;
    const std::string raw = name == "sample" ? std::string(QON_SAMPLE_RAW) : std::string(QON_TEST_CORPUS_DIR) + "/" + name;
    if (!std::filesystem::exists(raw)) {
      std::printf("%s: not in the corpus, left out\n", name.c_str());
      continue;
    }
    std::string firstBytes;
    for (int n : {1, 2, 3, 4, 8, 16}) {
      std::string list;
      for (int i = 0; i < n && i < int(cpus.size()); ++i) list += (i ? "," : "") + std::to_string(cpus[size_t(i)]);
      SCOPED_TRACE(name + " on processors " + list);
      const std::string out = dir + "/out.jpg";
      ASSERT_FALSE(Shell("taskset -c " + list + " " + Quote(QON_DEVELOP_PROGRAM) + " " + Quote(raw) + " " +
                         Quote(out) + " >/dev/null && echo done")
                       .empty());
      std::string pixels = Shell("djpeg -pnm " + Quote(out) + " | sha256sum");
      pixels = pixels.substr(0, pixels.find(' '));
      EXPECT_EQ(pixels, known.pixels);
      // The whole file too, its time stamps aside: the same on every count.
      std::string bytes = Shell(QON_TEST_PYTHON " " + digest + " " + Quote(out));
      while (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
      EXPECT_FALSE(bytes.empty());
      if (firstBytes.empty()) firstBytes = bytes;
      EXPECT_EQ(bytes, firstBytes);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
