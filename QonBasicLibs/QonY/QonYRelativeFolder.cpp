// Relative folder.
#include "QonBasicLibs/QonY/QonYRelativeFolder.h"

#include "QonBasicLibs/QonY/QonYRelativePath.h"

namespace {
// One "/" appended to a non-empty stored text that lacks it.
void EnsureTrailingSeparator(QonZStringEx2& text) {
  int n = text.GetLength();
  if (n > 0 && text.GetString()[n - 1] != '/') text.Append('/');
}
}  // namespace

int16_t QonYPathSpecDirR::SetFolderText(const char* text) {
  QonYPathSpecString::SetText(text);
  EnsureTrailingSeparator(text_);
  return 0;
}

QonYPathSpecR QonYPathSpecDirR::AppendFile(const QonYPathSpecFile& file) const {
  return QonYPathSpecR(*this, file);
}

QonYPathSpecDirR QonYPathSpecDirR::AppendFolder(const QonYPathSpecDirR& other) const {
  QonYPathSpecDirR result;
  QonZStringEx2 joined = text_ + other.text_;
  result.QonYPathSpecString::SetText(joined.GetString());
  EnsureTrailingSeparator(result.text_);
  return result;
}
