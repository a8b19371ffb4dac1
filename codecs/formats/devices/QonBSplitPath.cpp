// Split paths: splitting a path text into its parts and building it again.
#include "codecs/formats/devices/QonBSplitPath.h"

#include <cstring>

// Splits a path at its last separator and its last dot, and keeps the pieces in a heap block next
// to the full text. SetSplitPathText derives the pieces from the text; the file name and extension
// setters go the other way and let Rebuild join folder and file name into the text again. The
// getters return pointers into these strings, so a pointer holds only until the object is changed
// or destroyed. Setters recreate the block after DeleteSplitPath, while getters answer empty texts
// without it.
struct QonBSplitPath::Parts {
  std::string full;
  std::string drive;  // always empty on this platform
  std::string folder;
  std::string fileName;
  std::string baseName;
  std::string extension;
  std::string driveSeparator = ":";
  std::string folderSeparator = "/";
  std::string extensionSeparator = ".";
};

namespace {

const char* CopyOut(const std::string& s, char* out, size_t capacity) {
  if (out == nullptr) return s.c_str();
  // Tested first because capacity - 1 would wrap around to a huge size_t. With capacity 5,
  // "/a/b/noext" is cut to "/a/b" and a zero.
  if (capacity == 0) return out;
  size_t n = s.size() < capacity - 1 ? s.size() : capacity - 1;
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
  return out;
}

void SplitName(const std::string& name, std::string* base, std::string* ext) {
  // Only the last dot counts: "x.y.jpg" gives "x.y" and "jpg", ".jpg" gives an empty base. "x."
  // and "x" both end up with an empty extension.
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) {
    *base = name;
    ext->clear();
  } else {
    *base = name.substr(0, dot);
    *ext = name.substr(dot + 1);
  }
}

}  // namespace

QonBSplitPath::QonBSplitPath() { CreateSplitPath(); }
QonBSplitPath::QonBSplitPath(const char* text) {
  CreateSplitPath();
  SetSplitPathText(text);
}
QonBSplitPath::~QonBSplitPath() = default;
QonBSplitPath::QonBSplitPath(const QonBSplitPath& other) {
  CreateSplitPath();
  CopySplitPath(other);
}
QonBSplitPath& QonBSplitPath::operator=(const QonBSplitPath& other) {
  if (this != &other) CopySplitPath(other);
  return *this;
}

void QonBSplitPath::CreateSplitPath() {
  if (!parts_) parts_ = std::make_unique<Parts>();
}
void QonBSplitPath::DeleteSplitPath() { parts_.reset(); }

void QonBSplitPath::SetSplitPathText(const char* text) {
  CreateSplitPath();
  Parts& p = *parts_;
  p.full = text ? text : "";
  p.drive.clear();
  if (p.full.empty()) {
    p.folder.clear();
    p.fileName.clear();
    p.baseName.clear();
    p.extension.clear();
    return;
  }
  size_t sep = p.full.find_last_of("/\\");
  if (sep == std::string::npos) {
    p.folder.clear();
    p.fileName = p.full;
  } else {
    // The folder keeps its trailing separator, so folder + fileName gives the full text again
    // without adding one.
    p.folder = p.full.substr(0, sep + 1);
    p.fileName = p.full.substr(sep + 1);
  }
  SplitName(p.fileName, &p.baseName, &p.extension);
}

void QonBSplitPath::CopySplitPath(const QonBSplitPath& other) {
  // Only the full text is carried over; the copy derives its own parts from it.
  SetSplitPathText(other.GetSplitPathText());
}

const char* QonBSplitPath::GetSplitPathText(char* out, size_t capacity) const {
  // Static because CopyOut may return its c_str(), which has to outlive this call.
  static const std::string empty;
  return CopyOut(parts_ ? parts_->full : empty, out, capacity);
}
const char* QonBSplitPath::GetSplitPathFileName(char* out, size_t capacity) const {
  static const std::string empty;
  return CopyOut(parts_ ? parts_->fileName : empty, out, capacity);
}
const char* QonBSplitPath::GetSplitPathExtension(char* out, size_t capacity) const {
  static const std::string empty;
  return CopyOut(parts_ ? parts_->extension : empty, out, capacity);
}
const char* QonBSplitPath::GetSplitPathFolder() const { return parts_ ? parts_->folder.c_str() : ""; }
const char* QonBSplitPath::GetSplitPathBaseName() const { return parts_ ? parts_->baseName.c_str() : ""; }
const char* QonBSplitPath::GetSplitPathDrive() const { return parts_ ? parts_->drive.c_str() : ""; }

void QonBSplitPath::SetSplitPathFileName(const char* text) {
  CreateSplitPath();
  parts_->fileName = text ? text : "";
  SplitName(parts_->fileName, &parts_->baseName, &parts_->extension);
  Rebuild();
}

void QonBSplitPath::SetSplitPathExtension(const char* text) {
  CreateSplitPath();
  parts_->extension = text ? text : "";
  parts_->fileName = parts_->baseName + "." + parts_->extension;
  Rebuild();
}

int QonBSplitPath::CompareSplitPathExtension(const QonBSplitPath& other) const {
  return CompareTextNoCase(GetSplitPathExtension(), other.GetSplitPathExtension());
}

// Needs parts_ to exist, so the setters call CreateSplitPath first.
void QonBSplitPath::Rebuild() {
  Parts& p = *parts_;
  p.full.clear();
  if (!p.drive.empty()) p.full = p.drive + p.driveSeparator;
  p.full += p.folder;
  p.full += p.fileName;
}

int CompareTextNoCase(const char* a, const char* b) {
  // Unsigned bytes make values from 0x80 up sort after ASCII instead of turning negative.
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (;; ++x, ++y) {
    unsigned char cx = (*x >= 'a' && *x <= 'z') ? static_cast<unsigned char>(*x - 32) : *x;
    unsigned char cy = (*y >= 'a' && *y <= 'z') ? static_cast<unsigned char>(*y - 32) : *y;
    if (cx != cy) return cx < cy ? -1 : 1;
    // Reached only with equal bytes, so zero means both texts ended. For "ab" and "abc" the line
    // before has already answered -1, since 0 is below 'C'.
    if (cx == 0) return 0;
  }
}
