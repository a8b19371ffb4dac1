// A path text split into its root, its folder components and its file name,
// with "." and ".." steps removed on request, and joined again.
//
// Both "/" and "\" separate components (a "\" that is the trail byte of a
// multibyte character does not); every component ends with "/", the
// separator of this platform, and an absolute path's first component is
// "/" alone. This platform has no drive letters and no share roots, so the
// root is always empty and ":" is an ordinary character.
#pragma once

#include <vector>

#include "QonBasicLibs/core/QonZStringEx2.h"

class QonYPathComponents {
public:
  // Parses path (nullptr: nothing); with normalize, removes "." and ".."
  // steps afterwards.
  explicit QonYPathComponents(const char* path = nullptr, bool normalize = false);

  // The file name, or nullptr when the path has none (ends with a
  // separator, or with "." or "..").
  const char* GetFileName() const;
  // The root followed by the first count components (all for a negative
  // count); the file name is never part of it.
  QonZStringEx2 Join(int count = -1) const;

  const QonZStringEx2& GetRoot() const { return root_; }
  int GetComponentCount() const { return static_cast<int>(components_.size()); }
  const QonZStringEx2& GetComponent(int index) const { return components_[index]; }

private:
  void Parse(const char* path);
  void Normalize();

  QonZStringEx2 root_;
  std::vector<QonZStringEx2> components_;
  QonZStringEx2 fileName_;
};
