// Fuzz target: any bytes as a frame's JPEG file, read by the Exif reader
// and turned into the status bar's shooting-information line. The line
// starts with the file name and holds only printable ASCII and the two
// full-width bias signs.
// fuzz-max-len: 65536
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Brelmonte/CDlgMainShootingInfo.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonG/fuzz/FuzzScratchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = qonfuzz::MakeScratchFile("qon-fuzz-shooting-", "frame.jpg");
  if (path.empty()) return 0;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;
  QonZTiffExif exif;
  const bool read = exif.ReadFromFile(path.c_str()) == 0;
  const std::string line = CDlgMainShootingInfo::BuildLine("frame.jpg", read ? &exif : nullptr);
  if (line.compare(0, 9, "frame.jpg") != 0) std::abort();
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c >= 0x20 && c < 0x7F) continue;
    // "＋" EF BC 8B and "－" EF BC 8D.
    if (c == 0xEF && i + 2 < line.size() && static_cast<unsigned char>(line[i + 1]) == 0xBC &&
        (static_cast<unsigned char>(line[i + 2]) == 0x8B || static_cast<unsigned char>(line[i + 2]) == 0x8D)) {
      i += 2;
      continue;
    }
    std::abort();
  }
  return 0;
}
