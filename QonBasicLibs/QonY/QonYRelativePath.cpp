// Relative path.
#include "QonBasicLibs/QonY/QonYRelativePath.h"

#include "QonBasicLibs/core/QonZPathText.h"

void QonYPathSpecR::Copy(const QonYPathSpecR& other) {
  CopyBaseState(other);
  folder_.QonYPathSpecString::Copy(other.folder_);
  file_.CopyFile(other.file_);
}

bool QonYPathSpecR::IsEqual(const QonYPathSpecR& other) const {
  return folder_.QonYPathSpecString::IsEqual(other.folder_) && file_.IsEqualFile(other.file_);
}

void QonYPathSpecR::GetText(QonZStringEx2& out, int limit) const {
  QonZStringEx2 file, folder;
  if (!LimitedPathParts(folder_, file_, limit, folder, file)) {
    out = file;
    return;
  }
  out = folder.GetLength() > 0 ? folder + "/" + file : file;
}

int16_t QonYPathSpecR::GetStoredText(QonZStringEx2& out) const {
  QonZStringEx2 folder;
  folder_.GetStoredText(folder);
  out = folder + file_.GetFileName();
  return 0;
}

int16_t QonYPathSpecR::SetPathText(const char* text) {
  QonZStringEx2 stored;
  NormalizePathText(stored, text ? text : "");
  int slash = stored.ReverseFind('/');
  if (slash < 0) return file_.SetFileName(stored.GetString());
  int16_t st = file_.SetFileName(stored.GetString() + slash + 1);
  if (st != 0) return st;
  return folder_.SetFolderText(stored.Left(slash + 1).GetString());
}
