// The line source over outside files: the first byte picks how the rest is
// offered (0 a JPEG, 1 a BMP, 2 a TIFF, 3 plain bytes scrambled here and
// opened with the key, 4 a scrambled container as it stands); the file is
// opened through QonNGIOR, its layer selected and every line read, with
// the image size capped.
// fuzz-max-len: 65536
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZScrambledFile.h"
#include "browser/QonNGIOR.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"

namespace {

constexpr const char* kKey = "fuzz";

const std::string& Folder() {
  // Kept for the whole run (never destroyed), so the exit handler can
  // still name it.
  static const std::string* folder = [] {
    const char* tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/qon-fuzz-XXXXXX";
    if (!mkdtemp(templ.data())) return new std::string("/tmp");
    atexit([] { rmdir(Folder().c_str()); });
    return new std::string(templ);
  }();
  return *folder;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  const uint8_t kind = data[0] % 5;
  ++data;
  --size;
  static const char* const kNames[] = {"f.jpg", "f.bmp", "f.tif", "f.jpg.$qons1", "f.jpg.$qons1"};
  const std::string path = Folder() + "/" + kNames[kind];
  if (kind == 3) {
    QonZScrambleKey key;
    SetHashedName(&key, kKey);
    QonZStorageMemBrowse source(data, int32_t(size));
    QonZStorageFile destination(path.c_str());
    if (size == 0 || destination.Create(QON_FILE_WRITE) != 0) return 0;
    if (ConvertScrambledFile(key, &source, &destination, 1, nullptr, nullptr, 0) != 0) {
      unlink(path.c_str());
      return 0;
    }
  } else if (!WriteFile(path, data, size)) {
    return 0;
  }
  static QonBMDeviceAccess devices;
  static QonBGIORAccessAllNoExifDLL readers;
  QonNGIOR reader;
  if (kind >= 3) reader.SetKeyText(kKey);
  if (reader.Open(path, &devices, &readers, nullptr) == 0 && reader.SelectLayer(0) == 0) {
    const int64_t width = reader.GetWidth(), height = reader.GetHeight(), stride = reader.GetStride();
    // Big pictures add nothing but time.
    if (width > 0 && height > 0 && width * height <= (int64_t(1) << 22) && stride > 0 && stride < (1 << 24) &&
        reader.BeginRead() == 0) {
      std::vector<uint8_t> lines(size_t(stride) * 4);
      for (int64_t y = 0; y < height;) {
        int32_t got = 0;
        if (!reader.ReadLines(4, &got, lines.data()) || got < 1) break;
        y += got;
      }
      reader.EndRead();
    }
  }
  reader.Close();
  unlink(path.c_str());
  return 0;
}
