// fuzz-max-len: 1048576
// Colour-map files come from the user's folders: the manager loads each
// input as a ".m3d" file through AddFromFile, the road the start-up takes.
// A valid map is then looked up and applied once.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/colour/QonZColor3DMapping.h"
#include "QonE/engine/QonE3DCMManager.h"

namespace {

const std::string& InputPath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("qon-colour-map-fuzz-" + std::to_string(getpid()) + ".m3d"))
          .string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  QonE3DCMManager manager;
  QonYPathSpecA p;
  p.SetPath(path.c_str());
  if (manager.AddFromFile(p) == 0) {
    for (int32_t id = -1; id < 64; ++id) {
      QonZObjRef map;
      if (manager.Find(&map, id, nullptr) != 0) continue;
      const uint16_t in[6] = {0, 2048, 4095, 4095, 1, 65535};
      uint16_t out[6];
      static_cast<QonZColor3DMapping*>(map.object)->Apply(in, out, 2, 0);
    }
  }
  std::remove(path.c_str());
  return 0;
}
