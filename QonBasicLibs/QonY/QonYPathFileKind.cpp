// File kind by extension.
#include "QonBasicLibs/QonY/QonYPathFileKind.h"

#include "QonBasicLibs/QonY/QonYFileKinds.h"

// Holds an extension beside a code that callers store. Setting an extension drops the stored code,
// so a code belonging to the old extension does not linger, while GetKind works from the extension
// at each call and leaves the stored code alone.
void QonYPathSpecFileKind::Copy(const QonYPathSpecFileKind& other) {
  if (&other == this) return;
  extension_ = other.extension_;
  kindCode_ = other.kindCode_;
}

// ".TIF" equals ".tif", even when their stored codes differ.
bool QonYPathSpecFileKind::IsEqual(const QonYPathSpecFileKind& other) const {
  QonZStringEx2 theirs(other.extension_);
  return extension_.CompareNoCase(theirs.GetString()) == 0;
}

void QonYPathSpecFileKind::GetText(QonZStringEx2& out, int limit) const {
  QonZStringEx2 copy(extension_);
  out = CutHead(DisplayForm(copy.GetString()).GetString(), limit);
}

int16_t QonYPathSpecFileKind::GetStoredText(QonZStringEx2& out) const {
  out = extension_;
  return 0;
}

int16_t QonYPathSpecFileKind::SetExtension(const char* text) {
  extension_ = text ? text : "";
  kindCode_ = -1;
  return 0;
}

int32_t QonYPathSpecFileKind::GetKind() const {
  QonZStringEx2 copy(extension_);
  return QonYKindOfExtension(copy.GetString());
}

int16_t QonYPathSpecFileKind::SetKindCode(int32_t code) {
  kindCode_ = code;
  return 0;
}
