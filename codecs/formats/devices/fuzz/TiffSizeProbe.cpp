// The TIFF size probe over outside bytes written to a scratch file.
#include <cstddef>
#include <cstdint>

#include "codecs/formats/devices/QonBImageSizeProbe.h"
#include "codecs/formats/devices/fuzz/FuzzScratchFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = qon_fuzz::ScratchPath("tiffsize");
  if (!qon_fuzz::WriteScratch(path, data, size)) return 0;
  uint32_t w = 0, h = 0;
  GetTiffImageSize(path.c_str(), &w, &h);
  return 0;
}
