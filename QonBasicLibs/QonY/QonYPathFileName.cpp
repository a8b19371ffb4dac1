// File name of base name and kind.
#include "QonBasicLibs/QonY/QonYPathFileName.h"

#include <cstring>

// Builds a file name from two separately held parts, the inherited base text and the kind with its
// dotted extension. SetFileName splits a name into them, and GetFileName joins them again in
// stored form.
void QonYPathSpecFile::GetText(QonZStringEx2& out, int limit) const {
  QonZStringEx2 extension;
  kind_.GetText(extension, limit);
  QonZStringEx2 base;
  if (limit < 0) {
    QonYPathSpecString::GetText(base, kNoLimit);
  } else {
    // The extension takes its bytes first: "picture.tif" with limit 8 leaves 4 for the base and
    // gives "pict.tif".
    int room = limit - extension.GetLength();
    if (room < 1) {
      out = extension;
      return;
    }
    QonYPathSpecString::GetText(base, room);
  }
  out = base + extension;
}

int16_t QonYPathSpecFile::GetStoredText(QonZStringEx2& out) const {
  out = GetFileName();
  return 0;
}

void QonYPathSpecFile::CopyFile(const QonYPathSpecFile& other) {
  QonYPathSpecString::Copy(other);
  kind_.Copy(other.kind_);
}

bool QonYPathSpecFile::IsEqualFile(const QonYPathSpecFile& other) const {
  return QonYPathSpecString::IsEqual(other) && kind_.IsEqual(other.kind_);
}

int16_t QonYPathSpecFile::SetFileName(const char* name) {
  // "." never occurs inside a multibyte character, so a byte search is safe.
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  // Without a dot the old extension must go too; null also comes here and empties both parts.
  if (!dot) {
    int16_t st = SetBaseName(name);
    if (st == 0) ClearKind();
    return st;
  }
  // "a.b.tif" gives the kind ".tif" and the base "a.b"; the fresh kind also resets the stored code
  // to -1.
  int16_t st = SetKind(QonYPathSpecFileKind(dot));
  if (st != 0) return st;
  QonZStringEx2 base(name, static_cast<int>(dot - name));
  return SetBaseName(base.GetString());
}

QonZStringEx2 QonYPathSpecFile::GetFileName() const { return text_ + kind_.GetExtension(); }

int16_t QonYPathSpecFile::SetKind(const QonYPathSpecFileKind& kind) {
  kind_.Copy(kind);
  return 0;
}

void QonYPathSpecFile::Clear() {
  text_.Empty();
  ClearKind();
}
