// Fuzz target: outline and figure parts of the text outline maker from any
// bytes, then the outline painted into a small tiled image.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"

// fontconfig leaks a few hundred bytes once while it parses the system's
// setup; the leak checker passes over that library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {
struct Store {
  Store() {
    dir = std::filesystem::temp_directory_path() / ("qon-text-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    if (mgr.InitRealMemory(int64_t{65536} * 32, nullptr, 0, 65536) != 0) abort();
    sec = mgr.CreateSection(int64_t{65536} * 16, "fuzz", dir.c_str(), nullptr, int64_t{65536} * 256);
    if (!sec) abort();
  }
  ~Store() {
    mgr.Term();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  QonZTccbManager mgr;
  QonZTccbSection* sec = nullptr;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  static Store store;
  QonZFileFormatMemory f(QonZFileFormatMemory::OneChunk(1, data + 1, size - 1, false));
  if (f.OpenRead("memory") != 0 || f.ReadNextChunk(nullptr, nullptr, nullptr) != 0) abort();
  QonYTextMaker2 m;
  if (m.ReadOutline(&f) != 0) return 0;
  m.ReadFigures(&f);
  // Keep the drawing small: the loaded extents and rectangles are outside data.
  m.textRect = QonZRect(0, 0, 40 + data[0] % 40, 30);
  m.frameRect = QonZRect();
  m.layoutRectD[0] = m.layoutRectD[1] = m.layoutRectD[2] = m.layoutRectD[3] = 0;
  m.layoutRect = QonZRect();
  if (m.refWidth < 0 || m.refWidth > 100000 || m.refHeight < 0 || m.refHeight > 100000) return 0;
  if (m.lineHeight > 100000) m.lineHeight = 100000;
  m.SetTexture(nullptr);
  if (m.fillMode == 2) m.fillMode = 0;
  QonZTccb* t = store.sec->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  if (!t) abort();
  m.Render("AB", t, QonZRect(0, 0, 64, 40), QonZScaleOffset());
  store.sec->DeleteTccb(t);
  return 0;
}
