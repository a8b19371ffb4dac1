// Fuzz target: file names read from a cache folder, through the readers of
// the thumbnail and image-cache names, the class reader and the listing
// patterns. Byte 0 splits the rest into a pattern and a name.
// fuzz-max-len: 4096
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/elements/CacheFileNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const int16_t thumb = cachenames::ParseThumbnailName(rest.data(), rest.size());
  const int16_t image = cachenames::ParseCacheImageName(rest.data(), rest.size());
  if ((thumb != 0 && thumb != 1) || (image != 0 && image != 1)) std::abort();
  const std::string text(rest.c_str());
  const int32_t cls = cachenames::ClassOfName(text.c_str());
  if (cls < -1 || cls > 35) std::abort();
  // Every thumbnail name carries a class, and so does every cache name
  // whose class character is not one of those above "Z" (size classes).
  if (thumb == 0 && cls < 0) std::abort();
  if (image == 0 && cls < 0 && static_cast<unsigned char>(rest[9]) <= 'Z') std::abort();
  const size_t cut = rest.empty() ? 0 : data[0] % (rest.size() + 1);
  const std::string pattern = text.substr(0, std::min(cut, text.size()));
  const std::string name = text.substr(std::min(cut, text.size()));
  cachenames::MatchPattern(pattern.c_str(), name.c_str());
  // A name always matches itself and "*".
  if (!cachenames::MatchPattern(name.c_str(), name.c_str()) && name.find_first_of("*?") == std::string::npos)
    std::abort();
  if (!cachenames::MatchPattern("*", name.c_str())) std::abort();
  return 0;
}
