// Fuzz target: arbitrary bytes as a DNG frame, whose information-table row
// and thumbnail caption the frame's record builds (kind decision, Exif and
// its DNG white levels, the raw groups).
// fuzz-max-len: 65536
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonG/QonGFileData/QonGFileData.h"

namespace {

struct Folder {
  Folder() {
    dir = (std::filesystem::temp_directory_path() / "qontablefuzzXXXXXX").string();
    if (!mkdtemp(dir.data())) abort();
    if (QonXTccbHost::Init(32 * QonXTccbHost::kMB, 16 * QonXTccbHost::kMB, dir.c_str(), false, true,
                           256 * QonXTccbHost::kMB, 65536) != 0)
      abort();
    file = dir + "/frame.dng";
  }
  ~Folder() {
    QonXTccbHost::Term();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir, file;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  FILE* f = fopen(folder.file.c_str(), "wb");
  if (!f) return 0;
  if (size > 0 && fwrite(data, 1, size, f) != size) {
    fclose(f);
    return 0;
  }
  fclose(f);
  QonYPathSpecA path;
  if (path.SetPath(folder.file.c_str()) != 0) return 0;
  QonGFileData record;
  if (record.SelectFile(path) != 0) return 0;
  QonZStringEx2 row;
  record.GetInfoTableRow(&row, 2);
  QonGFileDataCaption caption;
  record.GetCaptionText(&caption);
  record.ReleaseAllImages();
  return 0;
}
