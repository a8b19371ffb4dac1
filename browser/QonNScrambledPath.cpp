// Names of scrambled image files.
#include "browser/QonNScrambledPath.h"

#include <strings.h>

namespace {

// One table drives the match: StripScrambledExtension cuts a listed ending off a path, and
// GetEntryNameOfPath wraps it for callers that want the name.
struct ScrambledExtension {
  const char* text;  // with its dot
  int32_t kind;
};
constexpr ScrambledExtension kScrambledExtensions[] = {{".$qons1", 1}};

}  // namespace

bool StripScrambledExtension(const std::string& path, int32_t* kind, std::string* innerName) {
  for (const ScrambledExtension& e : kScrambledExtensions) {
    const size_t n = std::char_traits<char>::length(e.text);
    // Something must remain in front of the extension: "a.jpg.$qons1" gives "a.jpg", but neither
    // "dir/.$qons1" nor a bare ".$qons1" matches.
    if (path.size() > n && strcasecmp(path.c_str() + path.size() - n, e.text) == 0 &&
        path[path.size() - n - 1] != '/') {
      if (kind) *kind = e.kind;
      if (innerName) *innerName = path.substr(0, path.size() - n);
      return true;
    }
  }
  if (kind) *kind = 0;
  if (innerName) *innerName = path;
  return false;
}

std::string GetEntryNameOfPath(const std::string& path, int32_t* kind) {
  std::string inner;
  int32_t k = 0;
  StripScrambledExtension(path, &k, &inner);
  if (kind) *kind = k;
  return k == 1 ? inner : path;
}
