// The Q0 and RGB side-file parses over outside text.
// fuzz-max-len: 4096
#include <cstddef>
#include <cstdint>
#include <string>

#include "codecs/formats/legacy/QonBGDq0.h"
#include "codecs/formats/legacy/QonBGDrgb.h"

// Copies the input into a string, so a zero byte follows the text, and runs the side-text parse
// once for each kind, ignoring both results.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  int32_t values[4];
  QonBGParseSideText(kQonBGQ0Kind, text.c_str(), static_cast<int32_t>(size), values);
  QonBGParseSideText(kQonBGRgbKind, text.c_str(), static_cast<int32_t>(size), values);
  return 0;
}
