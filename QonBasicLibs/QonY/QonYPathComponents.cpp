// Path components: parsing, normalising and joining.
#include "QonBasicLibs/QonY/QonYPathComponents.h"

#include <algorithm>
#include <string>

#include "platform/CodePage.h"

namespace {

// Splits a path into folder components that each end in "/" and a separate file name, then
// optionally resolves the dot steps in that list. Parse must run before Normalize, which compares
// whole components such as "../" and relies on that ending. Join only appends the components, so
// it adds no separators.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

QonYPathComponents::QonYPathComponents(const char* path, bool normalize) {
  if (!path) return;
  Parse(path);
  if (normalize) Normalize();
}

void QonYPathComponents::Parse(const char* path) {
  int cp = plat::SystemCodePage();
  std::string part;
  for (int i = 0; path[i] != 0;) {
    int n = plat::CharLength(path + i, cp);
    if (n == 1 && IsSeparator(path[i])) {
      part.push_back('/');
      // A lone separator after other components is a doubled one: dropped.
      if (part.size() > 1 || components_.empty()) components_.emplace_back(part.c_str());
      part.clear();
    } else {
      part.append(path + i, n);
    }
    i += n;
  }
  // A final dot step names a folder, not a file: "a/.." becomes "a/" and "../", which Normalize
  // can then cancel.
  if (part == "." || part == "..")
    components_.emplace_back((part + "/").c_str());
  else if (!part.empty())
    fileName_ = part.c_str();
}

void QonYPathComponents::Normalize() {
  auto& c = components_;
  // Starts at 1, so a leading "./" survives.
  for (size_t i = 1; i < c.size();) {
    if (c[i] == "./")
      c.erase(c.begin() + i);
    else
      ++i;
  }
  // Repeats until a pass removes nothing, because one removal can expose another: "/a/../../b/"
  // first loses "a/" with its "../", then the "../" now next to the root, leaving "/b/".
  for (;;) {
    bool removedLeading = false;
    while (c.size() >= 2 && c[0] == "/" && c[1] == "../") {
      c.erase(c.begin() + 1);
      removedLeading = true;
    }
    bool removedPair = false;
    for (size_t i = 1; i < c.size(); ++i) {
      // A ".." cancels the folder before it. "/", ".." and a leading "."
      // are kept: cancelling "." against ".." would drop a parent step.
      const QonZStringEx2& prev = c[i - 1];
      if (c[i] == "../" && prev != QonZStringEx2("/") && prev != QonZStringEx2("../") &&
          prev != QonZStringEx2("./")) {
        c.erase(c.begin() + (i - 1), c.begin() + (i + 1));
        removedPair = true;
        break;
      }
    }
    if (!removedPair && !removedLeading) break;
  }
}

const char* QonYPathComponents::GetFileName() const {
  return fileName_.GetLength() > 0 ? fileName_.GetString() : nullptr;
}

QonZStringEx2 QonYPathComponents::Join(int count) const {
  QonZStringEx2 out(root_);
  int n = count < 0 ? GetComponentCount() : std::min(count, GetComponentCount());
  for (int i = 0; i < n; ++i) out.Append(components_[i]);
  return out;
}
