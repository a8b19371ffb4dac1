// Helpers of the file list's tests and benchmark: JPEGs made by cjpeg from
// a PPM written here and tagged by exiftool, file times set by touch, and a
// parent window that keeps what the list tells it.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "browser/QonNBrowserDefs.h"
#include "browser/QonNFileList3.h"
#include "ui/Window.h"

namespace qon_test {

inline bool HaveTool(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline std::string RunRead(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// A grey width x height JPEG through cjpeg; false without cjpeg.
inline bool MakeJpeg(const std::string& path, int width, int height, int grey = 128) {
  const std::string ppm = path + ".ppm";
  {
    std::ofstream f(ppm, std::ios::binary);
    f << "P6\n" << width << " " << height << "\n255\n";
    const std::string row(size_t(width) * 3, char(grey));
    for (int y = 0; y < height; ++y) f << row;
  }
  const bool ok = Run("cjpeg -quality 80 -outfile " + Quote(path) + " " + Quote(ppm));
  std::remove(ppm.c_str());
  return ok;
}

// exiftool with its arguments on the file, in place.
inline bool Tag(const std::string& path, const std::string& arguments) {
  return Run("exiftool -q -overwrite_original " + arguments + " " + Quote(path));
}

inline bool WriteBytes(const std::string& path, size_t count, char fill = 'x') {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << std::string(count, fill);
  return bool(f);
}

// The modification time, set by touch (the time text as touch -d reads it).
inline bool SetTime(const std::string& path, const std::string& when) {
  return Run("touch -h -d " + Quote(when) + " " + Quote(path));
}

// The list's parent: keeps copies of the counts of code 4, the number of
// selection notices and the other codes.
class ListParent : public plat::Window {
public:
  std::vector<QonNFileListCounts> counts;
  int32_t selections = 0;
  std::vector<int32_t> codes;
  std::vector<std::string> texts;  // of codes 11 and 25
  std::vector<uint32_t> ownerCommands;  // of code 13

protected:
  plat::LResult WindowProc(uint32_t m, plat::WParam w, plat::LParam l) override {
    if (m == QonNNotifyMessage()) {
      codes.push_back(int32_t(w));
      if (w == 4) counts.push_back(*reinterpret_cast<const QonNFileListCounts*>(l));
      if (w == 6) ++selections;
      if (w == 11 || w == 25) texts.emplace_back(reinterpret_cast<const char*>(l));
      if (w == 13) ownerCommands.push_back(uint32_t(l));
      return 0;
    }
    return plat::Window::WindowProc(m, w, l);
  }
};

}  // namespace qon_test
