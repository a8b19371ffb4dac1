// Helpers of the metafile tests: a white 24-bit canvas, bitmap comparison
// and python3 runs of the independent readers and writers beside the tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"

namespace qon_test {

// Gives tests a canvas to draw on, a pixel comparison, and the file and process plumbing for
// checking results with python3. A test draws through a Canvas's dc into the bitmap selected
// there, trades files through WriteBytes and ReadBytes, runs a command with RunCommand and splits
// the printed lines with KeyLines. Trouble is reported by value: -1, false or an empty result.
struct Canvas {
  std::shared_ptr<plat::Bitmap> bitmap;
  std::unique_ptr<plat::DeviceContext> dc;
};

inline Canvas WhiteCanvas(int32_t w, int32_t h) {
  Canvas c;
  c.bitmap = plat::Bitmap::CreateSection(w, -h, 24);
  c.dc = plat::DeviceContext::CreateMemory();
  c.dc->SelectBitmap(c.bitmap);
  c.dc->FillSolidRect(plat::Rect{0, 0, w, h}, 0xFFFFFF);
  return c;
}

// Pixels whose channels differ by more than tolerance.
inline int64_t CountDiffering(const plat::Bitmap& a, const plat::Bitmap& b, int tolerance = 0) {
  // -1 keeps a size mismatch apart from 0, which means no pixel differs.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int64_t n = 0;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x) {
      const plat::ColorRef p = a.GetPixel(x, y), q = b.GetPixel(x, y);
      for (int s = 0; s < 24; s += 8)
        if (std::abs(int((p >> s) & 0xFF) - int((q >> s) & 0xFF)) > tolerance) {
          ++n;
          // One channel over the limit settles the pixel, so it counts once. With tolerance 2,
          // 0x102030 against 0x102233 differs by 3 in the low byte and counts at s = 0.
          break;
        }
    }
  return n;
}

inline bool HavePython3() {
  // The static runs the interpreter once per process; later calls reuse the answer.
  static const bool have = std::system(QON_TEST_PYTHON " -I -S -c 'import struct' >/dev/null 2>&1") == 0;
  return have;
}

inline std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // A failing exit status discards partial output, so callers cannot mistake it for a full result.
  if (pclose(p) != 0) out.clear();
  return out;
}

// "key values..." lines as a map.
inline std::map<std::string, std::string> KeyLines(const std::string& text) {
  std::map<std::string, std::string> m;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t sp = line.find(' ');
    // "size 10 20" gives "size" -> "10 20"; a line without a space becomes a key with an empty
    // value. A repeated key keeps its last line.
    m[line.substr(0, sp)] = sp == std::string::npos ? "" : line.substr(sp + 1);
  }
  return m;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace qon_test
