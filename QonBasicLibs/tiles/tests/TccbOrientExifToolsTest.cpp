// Each Exif orientation of a small picture, turned by TccbCopyOriented, must
// equal what ImageMagick's -auto-orient makes of the same pixels in a TIFF
// that exiftool tagged with that orientation.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "TccbTestFixture.h"
#include "platform/tests/RequiredTool.h"

namespace {

// Runs a program with arguments (no shell); true when it exits with 0.
bool RunTool(const std::vector<std::string>& args) {
  // The child becomes the tool through execvp, which looks the name up on PATH. The arguments
  // reach the program as separate strings, so a path with blanks needs no quoting.
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (freopen("/dev/null", "w", stdout)) {}
    execvp(argv[0], argv.data());
    // Reached only when execvp fails, as for a program that is not installed. The 127 makes the
    // parent return false, and _exit leaves without flushing stdio buffers copied from the test
    // process, which would otherwise print twice.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A tool killed by a signal has no exit status and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HaveTools() { return RunTool({"convert", "-version"}) && RunTool({"exiftool", "-ver"}); }

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

TEST_F(TccbTest, OrientationsMatchImageMagickAutoOrient) {
  if (!HaveTools()) QON_SKIP_WITHOUT_TOOL("exiftool or convert", "libimage-exiftool-perl imagemagick");
  Start(4096);  // 32 x 32 blocks: the picture crosses a block edge
  // Unequal sides make a swap of the axes visible: 37 x 5 becomes 5 x 37. At 4 bytes a pixel a
  // block is 32 wide, so columns 32 to 36 lie in a second block.
  const int32_t w = 37, h = 5;
  std::vector<uint8_t> rgb(w * h * 3);
  QonZTccb* s = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  ASSERT_NE(s, nullptr);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(y * w + x) * 3];
      // Neither x * 6 (at most 216) nor y * 50 (at most 200) wraps, so red and green together name
      // each source pixel and a misplaced one cannot match by chance.
      p[0] = static_cast<uint8_t>(x * 6);
      p[1] = static_cast<uint8_t>(y * 50);
      p[2] = static_cast<uint8_t>((x * 31 + y * 17) & 0xFF);
      const uint8_t bgra[4] = {p[2], p[1], p[0], 255};
      ASSERT_EQ(s->SetPixel(x, y, bgra), 0);
    }
  const std::string raw = dir + "/in.rgb", tif = dir + "/in.tif";
  // The unnamed stream closes at the end of this statement, so the bytes are on file before
  // convert reads them.
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(rgb.data()), rgb.size());
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  ASSERT_TRUE(RunTool({"convert", "-size", size, "-depth", "8", "rgb:" + raw, "-compress", "none", tif}));
  for (int n = 1; n <= 8; ++n) {
    const std::string tagged = dir + "/o" + std::to_string(n) + ".tif";
    const std::string out = dir + "/o" + std::to_string(n) + ".rgb";
    // With -n exiftool takes the orientation as a number, and -o writes a new file, so the
    // untagged TIFF serves all eight rounds.
    ASSERT_TRUE(RunTool({"exiftool", "-q", "-n", "-Orientation=" + std::to_string(n), "-o", tagged, tif}));
    ASSERT_TRUE(RunTool({"convert", tagged, "-auto-orient", "-depth", "8", "rgb:" + out}));
    const std::vector<uint8_t> want = ReadAll(out);
    ASSERT_EQ(want.size(), rgb.size()) << n;

    QonZTccb* d = sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    ASSERT_EQ(TccbCopyOriented(d, s, n, nullptr, true, false), 0);
    QonZRect dr;
    d->GetRect(&dr);
    const int32_t dw = dr.right, dh = dr.bottom;
    // Turning keeps the count of 185 pixels, whichever side is the longer. The raw bytes carry no
    // dimensions, so wrongly swapped sides show up as a different pixel order in the comparison
    // below.
    ASSERT_EQ(int64_t{dw} * dh, int64_t{w} * h);
    std::vector<uint8_t> got;
    for (int32_t y = 0; y < dh; ++y)
      for (int32_t x = 0; x < dw; ++x) {
        uint8_t bgra[4];
        ASSERT_EQ(d->GetPixel(x, y, bgra), 0);
        got.insert(got.end(), {bgra[2], bgra[1], bgra[0]});
      }
    EXPECT_EQ(got, want) << "orientation " << n;
    d->DeleteSelf();
  }
}

}  // namespace
