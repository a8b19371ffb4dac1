// The split path of the general image layer: a path held together with its
// folder, file name, base name and extension, and the case-insensitive text
// comparison that goes with it.
//
// "/" separates folders; "\" is accepted as a separator as well. ":" is an
// ordinary character, so the drive part is always empty. Case folding is
// ASCII only: bytes of multibyte characters are compared as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class QonBSplitPath {
public:
  QonBSplitPath();
  explicit QonBSplitPath(const char* text);
  ~QonBSplitPath();
  QonBSplitPath(const QonBSplitPath& other);
  QonBSplitPath& operator=(const QonBSplitPath& other);

  // Makes the parts (all texts empty, separators set); the constructors do.
  void CreateSplitPath();
  void DeleteSplitPath();

  // Sets the full path and splits it.
  void SetSplitPathText(const char* text);
  void CopySplitPath(const QonBSplitPath& other);
  // With out null: the held text. Else copies it into out (at most
  // capacity - 1 bytes, terminated) and answers out.
  const char* GetSplitPathText(char* out = nullptr, size_t capacity = 0) const;
  const char* GetSplitPathFileName(char* out = nullptr, size_t capacity = 0) const;
  const char* GetSplitPathExtension(char* out = nullptr, size_t capacity = 0) const;
  const char* GetSplitPathFolder() const;
  const char* GetSplitPathBaseName() const;
  const char* GetSplitPathDrive() const;

  // Sets the file name (split at its last "." into base name and extension)
  // and rebuilds the full path.
  void SetSplitPathFileName(const char* text);
  // Sets the extension; the file name becomes base + "." + extension (the
  // dot also for an empty extension); rebuilds the full path.
  void SetSplitPathExtension(const char* text);
  // CompareTextNoCase of the two extensions.
  int CompareSplitPathExtension(const QonBSplitPath& other) const;

private:
  struct Parts;
  void Rebuild();
  std::unique_ptr<Parts> parts_;
};

// 0 when a and b are equal after ASCII upper-casing, else -1 or 1 by the
// first differing byte (null counts as empty).
int CompareTextNoCase(const char* a, const char* b);
