// Shared pieces of the filter tests: a line source over an image in memory,
// and the Python models beside these tests.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/filters/QonFBase.h"

namespace filtertest {

// An image of lines handed out in order; failAt names the read (counted from
// 0) that fails, -1 for none.
struct MemoryLines {
  std::vector<uint8_t> bytes;
  int32_t lineBytes = 0;
  int32_t lines = 0;
  int32_t next = 0;
  int32_t reads = 0;
  int32_t failAt = -1;

  static int16_t Read(void* context, void* buffer) {
    auto* m = static_cast<MemoryLines*>(context);
    if (m->reads++ == m->failAt || m->next >= m->lines) return -1;
    if (buffer) std::memcpy(buffer, m->bytes.data() + size_t(m->next) * m->lineBytes, size_t(m->lineBytes));
    ++m->next;
    return 0;
  }
};

// Lines whose every byte of line y is y (for following lines through a ring
// or a window).
inline MemoryLines NumberedLines(int32_t lineBytes, int32_t lines) {
  MemoryLines m;
  m.lineBytes = lineBytes;
  m.lines = lines;
  m.bytes.resize(size_t(lineBytes) * lines);
  for (int32_t y = 0; y < lines; ++y) std::memset(m.bytes.data() + size_t(y) * lineBytes, y & 0xFF, size_t(lineBytes));
  return m;
}

// A line source over 16-bit samples, h lines of lineBytes each.
inline MemoryLines SampleLines(const std::vector<uint16_t>& samples, int32_t lineBytes, int32_t lines) {
  MemoryLines m;
  m.lineBytes = lineBytes;
  m.lines = lines;
  m.bytes.resize(samples.size() * 2);
  std::memcpy(m.bytes.data(), samples.data(), m.bytes.size());
  return m;
}

// The run of a w x h rectangle of bits per pixel in an image imageWidth
// wide and h high, all channels.
inline FilterRunDescription LineRun(int32_t w, int32_t h, int32_t bits, int32_t imageWidth) {
  FilterRunDescription d;
  d.Init();
  d.width = w, d.height = h, d.bitsPerPixel = bits, d.imageWidth = imageWidth, d.imageHeight = h;
  d.channelMode = 4;
  return d;
}

// A whole line run of a 16-bit filter over samples (lines of w pixels of
// bits / 16 samples): Init, Execute, every line, EndRun, ResetRun. The
// output, and the first failing status in *status (0 when none).
inline std::vector<uint16_t> RunLines(QonFBase& f, const void* params, int32_t bits, int32_t w, int32_t h,
                                      int32_t imageWidth, const std::vector<uint16_t>& samples, int16_t* status) {
  const int32_t ch = bits / 16;
  MemoryLines src = SampleLines(samples, w * ch * 2, h);
  const FilterRunDescription d = LineRun(w, h, bits, imageWidth);
  std::vector<uint16_t> out(samples.size());
  *status = f.Init(nullptr);
  if (*status == 0) *status = f.Execute(&d, nullptr, MemoryLines::Read, params);
  for (int32_t y = 0; y < h && *status == 0; ++y) *status = f.ProcessNextLine(&src, out.data() + size_t(y) * w * ch);
  f.EndRun();
  f.ResetRun();
  return out;
}

inline std::vector<uint16_t> RandomSamples(size_t n, uint32_t seed, uint32_t lo, uint32_t hi) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<uint32_t> d(lo, hi);
  std::vector<uint16_t> v(n);
  for (auto& s : v) s = uint16_t(d(rng));
  return v;
}

inline std::string ModelPath(const char* name) { return std::string(QON_IMAGING_SOURCE_DIR) + "/filters/tests/" + name; }

// The interpreter of the Debian packages (python3-numpy) when present.
inline std::string Python() { return QON_TEST_PYTHON; }

// Runs a model script on the input text; the integers of each line it
// prints, one vector per line; args are put on its command line as they
// stand. False when the model could not run (python3 or numpy missing).
inline bool RunModel(const char* script, const std::string& input, std::vector<std::vector<int64_t>>* out,
                     const std::string& args = "") {
  char folder[] = "/tmp/qon-filters-XXXXXX";
  if (!mkdtemp(folder)) return false;
  const std::string in = std::string(folder) + "/in.txt", res = std::string(folder) + "/out.txt";
  std::ofstream(in) << input;
  const std::string cmd =
      Python() + " '" + ModelPath(script) + "' " + args + " < '" + in + "' > '" + res + "' 2>/dev/null";
  const bool ok = std::system(cmd.c_str()) == 0;
  std::ifstream f(res);
  out->clear();
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream values(line);
    out->emplace_back();
    int64_t v = 0;
    while (values >> v) out->back().push_back(v);
  }
  std::filesystem::remove_all(folder);
  return ok;
}

}  // namespace filtertest
