// Fuzz target: RGB pairs and sensor dumps of any bytes. Byte 0 chooses the
// kind; for a pair the text up to the first newline is the ".qpr" and the
// rest the ".rgb". Every image that was written is checked and deleted.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/TccbRawDumps.h"

namespace {

// Writes each input to files in a folder of this process, loads them into a 4-byte image and
// aborts when a result breaks a rule. The store is created on the first input and reused by the
// later ones, so each image is deleted before the call returns. The input files are overwritten in
// place from one input to the next.
std::string g_folder;

QonZTccbSection* Section() {
  static QonZTccbManager* manager = nullptr;
  static QonZTccbSection* section = nullptr;
  if (!section) {
    g_folder = (std::filesystem::temp_directory_path() / ("qon-fuzz-dump-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(g_folder);
    manager = new QonZTccbManager;
    if (manager->InitRealMemory(int64_t{16384} * 512, nullptr, 0, 16384) != 0) abort();
    section = manager->CreateSection(int64_t{16384} * 64, "fuzz", g_folder.c_str(), nullptr, int64_t{16384} * 16384);
    if (!section) abort();
    // The handler runs before g_folder is destroyed, because it is registered after that string
    // was constructed. It ends the store first and then removes the folder.
    std::atexit([] {
      manager->Term();
      std::error_code ec;
      std::filesystem::remove_all(g_folder, ec);
    });
  }
  return section;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  // An empty part still creates or truncates the file, so nothing of the previous input remains in
  // it.
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  QonZTccbSection* section = Section();
  QonZTccb* t = section->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  if (!t) abort();
  const std::string base = g_folder + "/in";
  static const char* const kExt[] = {".kodak_raw0", ".nikon_raw0", ".sharp_raw0", ".fuji_raw0", ".mamiya_raw0"};
  // Kind 0 is the pair and 1 to 5 index kExt shifted by one: a first byte of 8 gives kind 2, the
  // Nikon dump.
  const int kind = data[0] % 6;
  int16_t st = 0;
  if (kind == 0) {
    size_t nl = 1;
    while (nl < size && data[nl] != '\n') ++nl;
    Write(base + ".qpr", data + 1, nl - 1);
    // Without a newline nl equals size, so all the text goes to the .qpr and the .rgb is empty.
    // For the kind byte followed by "ab", a newline and "xyz", nl is 3 and the parts are 2 and 3
    // bytes long.
    Write(base + ".rgb", data + (nl < size ? nl + 1 : size), nl < size ? size - nl - 1 : 0);
    QonZRect r;
    if (GetRgbPairRect(&r, (base + ".qpr").c_str()) == 0 && (r.right < r.left || r.bottom < r.top)) abort();
    st = LoadRgbPair(t, (base + ".rgb").c_str(), 0, 0xFF, nullptr);
    if (st == 0) {
      QonZRect v;
      t->GetRect(&v);
      // An image left empty is accepted; otherwise its rectangle must be the one announced by the
      // .qpr.
      if (!v.IsEmpty() && !(v == r)) abort();
    }
  } else {
    const std::string name = base + kExt[kind - 1];
    Write(name, data + 1, size - 1);
    switch (kind) {
      case 1: st = LoadKodakRawDump(t, name.c_str(), 0, 0xFF); break;
      case 2: st = LoadNikonRawDump(t, name.c_str(), 0, 0xFF); break;
      case 3: st = LoadSharpRawDump(t, name.c_str(), 0); break;
      case 4: st = LoadFujiRawDump(t, name.c_str(), 0, 0xFF); break;
      default: st = LoadMamiyaRawDump(t, name.c_str(), 0, 0xFF); break;
    }
    if (st == 0) abort();  // no frame fits in the input's size
  }
  section->DeleteTccb(t);
  return 0;
}
