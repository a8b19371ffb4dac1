// Shared pieces of the image-server tests: a tile store running in a private
// folder, a generated source node whose every byte is known, and a runner
// for the outside checkers.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonE/server/QonEImageServer.h"
#include "QonE/server/QonEImageServerFilterBuffer.h"

namespace qontest {

// Runs f on a thread and ends the program when it has not returned in time:
// a deadlock or a lost wake-up must fail the run, not hang it.
template <class F>
void WithinSeconds(int seconds, F&& f) {
  std::atomic<bool> done{false};
  std::thread t([&] {
    f();
    done = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!done) {
    ADD_FAILURE() << "no return within " << seconds << " s";
    std::abort();
  }
  t.join();
}

inline std::string MakeTempFolder() {
  const char* root = std::getenv("QON_TEST_TMP");
  std::string base = root && *root ? root : "/tmp";
  std::filesystem::create_directories(base);
  std::string templ = base + "/qonEXXXXXX";
  if (mkdtemp(templ.data()) == nullptr) return {};
  return templ;
}

// Runs a program with arguments (no shell), its output to the file named
// (or dropped); true when it exits with 0.
inline bool RunTool(const std::vector<std::string>& args, const std::string& output = "") {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (freopen(output.empty() ? "/dev/null" : output.c_str(), "w", stdout)) {}
    if (freopen("/dev/null", "w", stderr)) {}
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Every test of a program shares one tile store.
class EngineTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder_ = MakeTempFolder();
    ASSERT_FALSE(folder_.empty());
    ASSERT_EQ(QonXTccbHost::Init(32 * QonXTccbHost::kMB, 16 * QonXTccbHost::kMB, folder_.c_str(), false, true,
                                 256 * QonXTccbHost::kMB, 65536),
              0);
  }
  static void TearDownTestSuite() {
    QonXTccbHost::Term();
    std::filesystem::remove_all(folder_);
  }
  static int32_t TccbCount() { return QonXTccbHost::GetDefaultSection()->GetCount(); }
  static std::string Folder() { return folder_; }

  static inline std::string folder_;
};

// Byte b of the pixel at (x, y): known everywhere, different along both axes.
inline uint8_t PatternByte(int32_t x, int32_t y, int32_t b) {
  return static_cast<uint8_t>(x * 7 + y * 13 + b * 59 + ((x * y) >> 2));
}

// A source of w x h pixels at (left, top) in any format, generated from
// PatternByte. It serves rectangles inside its bounds only, and counts its
// rectangles and the nodes alive.
class PatternSource : public QonEImageServer {
public:
  PatternSource(int32_t w, int32_t h, int32_t format, int32_t left = 0, int32_t top = 0)
      : bounds_(left, top, left + w, top + h), format_(format) {
    ++alive;
  }
  ~PatternSource() override { --alive; }

  int32_t GetClassId() override { return 9001; }
  int16_t GetBounds(QonZRect* out) override {
    *out = bounds_;
    return 0;
  }
  int32_t GetPixelFormat() override { return format_; }
  int32_t GetBitsPerPixel() override { return BytesPerPixelOf(format_) * 8; }
  int32_t GetBytesPerPixel() override { return BytesPerPixelOf(format_); }
  int16_t GetMinPixel(uint16_t out[4]) override {
    for (int i = 0; i < 4; ++i) out[i] = 0;
    return 0;
  }
  int16_t GetMaxPixel(uint16_t out[4]) override {
    const uint16_t m = GetBytesPerPixel() >= 6 ? 65535 : 255;
    for (int i = 0; i < 4; ++i) out[i] = m;
    out[3] = alphaMax;
    return 0;
  }
  int32_t GetBayerPattern() override { return 2; }
  int16_t BeginRect(const QonZRect* rect, QonZProgress*) override {
    QonZRect r;
    ResolveRect(&r, rect, false);
    if (r.IsEmpty() || (r & bounds_) != r) return kFail;
    open_ = r;
    row_ = r.top;
    ++begins;
    return 0;
  }
  int16_t ReadLine(void* line) override {
    if (row_ >= open_.bottom || row_ == failRow) return kFail;
    if (line) Row(row_, open_.left, open_.right, static_cast<uint8_t*>(line));
    ++row_;
    return 0;
  }
  int16_t EndRect() override {
    ++ends;
    return 0;
  }

  // The bytes of row y from column x0 to x1 (exclusive).
  void Row(int32_t y, int32_t x0, int32_t x1, uint8_t* out) {
    const int32_t bpp = GetBytesPerPixel();
    for (int32_t x = x0; x < x1; ++x)
      for (int32_t b = 0; b < bpp; ++b) *out++ = PatternByte(x, y, b);
  }
  std::vector<uint8_t> Pixel(int32_t x, int32_t y) {
    std::vector<uint8_t> p(GetBytesPerPixel());
    Row(y, x, x + 1, p.data());
    return p;
  }

  QonZRect bounds_;
  int32_t format_;
  QonZRect open_;
  int32_t row_ = 0;
  int32_t begins = 0;
  int32_t ends = 0;
  int32_t failRow = INT32_MIN;
  uint16_t alphaMax = 0xABCD;
  static inline std::atomic<int32_t> alive{0};
};

// The window node with nothing of its own: its lines are the centre lines.
class WindowNode : public QonEImageServerFilterBuffer {
public:
  WindowNode() { ++alive; }
  ~WindowNode() override { --alive; }
  int32_t GetClassId() override { return 9002; }
  using QonEImageServerFilterBuffer::linePointers_;
  static inline std::atomic<int32_t> alive{0};
};

}  // namespace qontest
