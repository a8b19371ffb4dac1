// The browser's file probes over outside files: the first byte picks the
// name the rest is written under (a JPEG, a TIFF, a BMP, a scrambled JPEG
// read with a key text, or a raw file beside a ".THM" companion made of the
// same bytes); then the size, Exif, thumbnail and kind probes run on it.
// fuzz-max-len: 65536
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "browser/QonNFileData.h"
#include "browser/QonNFileProbe.h"
#include "codecs/formats/access/QonBGIORAccess.h"
#include "codecs/formats/devices/QonBMDeviceAccess.h"

namespace {

struct Folder {
  Folder() {
    dir = (std::filesystem::temp_directory_path() / "qonprobefuzzXXXXXX").string();
    if (!mkdtemp(dir.data())) abort();
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
  QonBGIORAccessAllNoExifDLL readers;
  QonBMDeviceAccess devices;
};

bool WriteAll(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  if (size < 1 || size > (1 << 20)) return 0;
  const uint8_t kind = data[0] % 5;
  static const char* const kNames[] = {"/F.JPG", "/f.tif", "/f.bmp", "/f.jpg.$qons1", "/IMG_1.CRW"};
  const std::string file = folder.dir + kNames[kind];
  if (!WriteAll(file, data + 1, size - 1)) return 0;
  const std::string companion = folder.dir + "/IMG_1.THM";
  if (kind == 4 && !WriteAll(companion, data + 1, size - 1)) return 0;
  const char* key = "fuzz key";
  const QonZPoint probed = ProbeImageFile(file, key, &folder.readers, &folder.devices);
  if (probed.x < 0 || probed.y < 0) abort();
  QonNFileData record;
  record.path = file;
  GetKindText(&record, &folder.readers, &folder.devices, true, key);
  GetRecordImageSize(&record, &folder.readers, &folder.devices, true, key);
  record.GetTimeText();
  QonNFileStatus status;
  GetFileStatusEx(file, &status, key);
  if (QonZTiffExif* exif = ReadImageMetadata(file, key, kind == 1)) {
    GetImageSize(exif);
    delete exif;
  }
  unlink(file.c_str());
  if (kind == 4) unlink(companion.c_str());
  return 0;
}
