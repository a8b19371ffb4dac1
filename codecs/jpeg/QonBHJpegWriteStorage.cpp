// The encoder's output bindings.
#include "codecs/jpeg/QonBHJpegWriteStorage.h"

#include "codecs/jpeg/QonBHError.h"

// Carries the encoder's bytes to a storage or to a temporary file. Each refused write stores its
// status as the error code first and then throws, because the throw leaves the method. Finish ends
// the binding, and for a file it is also the step that puts the result in the target's place.
void QonBHJpegWriteStorage::PutByte(uint8_t byte) {
  if (!attached_) return;
  const int16_t st = storage_->PutByte(byte);
  if (st != 0) {
    SetErrorCode(uint16_t(st));
    ThrowJpegProblem(QON_JPEG_PROBLEM_WRITE);
  }
}

void QonBHJpegWriteStorage::PutBytes(const uint8_t* data, int32_t count) {
  if (!attached_ || count <= 0) return;
  int32_t length = count;
  int16_t st = storage_->Write(data, &length);
  // A storage that takes fewer bytes without saying so has refused them.
  if (st == 0 && length != count) st = QON_STORAGE_ERR_WRITE;
  if (st != 0) {
    SetErrorCode(uint16_t(st));
    ThrowJpegProblem(QON_JPEG_PROBLEM_WRITE);
  }
}

bool QonBHJpegWriteStorage::Open(QonZStorage* storage) {
  if (storage == nullptr || attached_) return false;
  storage_ = storage;
  attached_ = true;
  return true;
}

bool QonBHJpegWriteStorage::Finish() {
  if (!attached_) return false;
  attached_ = false;
  storage_ = nullptr;
  return true;
}

QonBHJpegWrite::~QonBHJpegWrite() { Discard(); }

bool QonBHJpegWrite::Open(const char* path) {
  if (file_.IsOpen()) return false;
  const char* p = path ? path : "";
  if (*p == '\0') return false;
  std::string target = plat::SaveTargetOf(p);
  std::string temp;
  // The members change only once the temporary file exists, so a failed Open leaves them as they
  // were.
  if (!plat::CreateTempFileBeside(target.c_str(), &temp, &file_)) return false;
  target_ = std::move(target);
  temp_ = std::move(temp);
  offset_ = 0;
  failed_ = false;
  path_ = p;
  return true;
}

void QonBHJpegWrite::PutBytes(const uint8_t* data, int32_t count) {
  if (!file_.IsOpen() || count <= 0) return;
  // After one failure every later call throws without writing, and error_ keeps the first cause.
  if (failed_ || file_.WriteAt(offset_, data, count) != count) {
    // A short or failed write (a full disk, a file-size limit) ends the
    // encoding; the file is never completed.
    if (!failed_) error_ = file_.LastError();
    failed_ = true;
    SetErrorCode(uint16_t(FailureStatus()));
    ThrowJpegProblem(QON_JPEG_PROBLEM_WRITE);
  }
  offset_ += count;
}

bool QonBHJpegWrite::Finish() {
  if (!file_.IsOpen()) return false;
  bool ok = !failed_ && file_.Sync();
  // CloseChecked stands first in the condition so that the file is closed even when a write or the
  // sync failed.
  ok = file_.CloseChecked() && ok;
  if (!ok && !failed_) error_ = file_.LastError();
  // The rename comes last: the target is replaced only by data already synced and closed.
  if (ok && !(ok = plat::RenameFile(temp_.c_str(), target_.c_str()))) error_ = errno;
  if (!ok) {
    plat::RemoveFile(temp_.c_str());
    return false;
  }
  plat::SyncFolderOf(target_.c_str());
  temp_.clear();
  return true;
}

bool QonBHJpegWrite::Discard() {
  if (!file_.IsOpen()) return false;
  file_.Close();
  plat::RemoveFile(temp_.c_str());
  temp_.clear();
  return true;
}
