// The file object.
#include "QonBasicLibs/core/QonZFile4html.h"

#include <atomic>

namespace {
std::atomic<int32_t> g_openFiles{0};
}  // namespace

int32_t QonZFile4html::OpenCount() { return g_openFiles.load(); }

QonZFile4html::QonZFile4html(const char* path) : path_(path) {}

QonZFile4html::~QonZFile4html() {
  if (file_.IsOpen()) {
    file_.Close();
    --g_openFiles;
  }
}

void QonZFile4html::GetPath(QonZStringEx2* out) {
  if (out) *out = path_;
}

int32_t QonZFile4html::GetMode() { return mode_; }

int16_t QonZFile4html::OpenWith(int32_t mode, bool create, bool keepContents) {
  using plat::FileAccess;
  using plat::FileDisposition;
  using plat::FileShare;
  FileAccess access;
  FileDisposition disp;
  FileShare share = FileShare::DenyReadWrite;
  switch (mode) {
    case QON_FILE_READ:
      access = FileAccess::Read;
      disp = FileDisposition::OpenExisting;
      share = FileShare::DenyWrite;
      break;
    case QON_FILE_READ_WRITE:
      access = FileAccess::ReadWrite;
      disp = create ? FileDisposition::CreateNew : FileDisposition::OpenExisting;
      break;
    case QON_FILE_WRITE:
      access = FileAccess::Write;
      disp = create ? FileDisposition::CreateNew
                    : (keepContents ? FileDisposition::OpenExisting : FileDisposition::CreateAlways);
      break;
    default: return QON_FILE_ERR_MODE;
  }
  // A create never replaces a file that appeared since Exists was asked.
  if (!file_.Open(path_.GetString(), access, disp, share)) return create ? QON_FILE_ERR_CREATE : QON_FILE_ERR_OPEN;
  ++g_openFiles;
  pos_ = 0;
  mode_ = mode;
  return 0;
}

int16_t QonZFile4html::Create(int32_t mode) {
  if (Exists()) return QON_FILE_ERR_EXISTS;
  if (file_.IsOpen()) return QON_FILE_ERR_ALREADY_OPEN;
  return OpenWith(mode, true, false);
}

int16_t QonZFile4html::DeleteFile() {
  return plat::RemoveFile(path_.GetString()) ? 0 : QON_FILE_ERR_DELETE;
}

int16_t QonZFile4html::Open(int32_t mode) {
  if (!Exists()) return QON_FILE_ERR_MISSING;
  if (file_.IsOpen()) return QON_FILE_ERR_ALREADY_OPEN;
  return OpenWith(mode, false, false);
}

int16_t QonZFile4html::Close() {
  if (!file_.IsOpen()) return QON_FILE_ERR_NOT_OPEN;
  file_.Close();
  --g_openFiles;
  return 0;
}

// Transfers go straight to the descriptor: nothing is held back to flush.
int16_t QonZFile4html::Flush() { return file_.IsOpen() ? 0 : QON_FILE_ERR_NOT_OPEN; }

int16_t QonZFile4html::OpenAlways(int32_t mode) {
  if (Create(mode) == 0) return 0;
  return Open(mode);
}

int16_t QonZFile4html::Write(const void* src, int32_t length, int32_t* written) {
  if (written) *written = 0;
  if (!file_.IsOpen()) return QON_FILE_ERR_NOT_OPEN;
  if (length <= 0) return length == 0 ? 0 : QON_FILE_ERR_SHORT_WRITE;
  int64_t n = file_.WriteAt(pos_, src, length);
  if (n < 0) return QON_FILE_ERR_SHORT_WRITE;
  pos_ += n;
  if (written) *written = static_cast<int32_t>(n);
  return n < length ? QON_FILE_ERR_SHORT_WRITE : 0;
}

int16_t QonZFile4html::Read(void* dst, int32_t length, int32_t* got) {
  if (got) *got = 0;
  if (!file_.IsOpen()) return QON_FILE_ERR_NOT_OPEN;
  if (length <= 0) return length == 0 ? 0 : QON_FILE_ERR_SHORT_READ;
  int64_t n = file_.ReadAt(pos_, dst, length);
  if (n < 0) return QON_FILE_ERR_READ;
  pos_ += n;
  if (got) *got = static_cast<int32_t>(n);
  return n < length ? QON_FILE_ERR_SHORT_READ : 0;
}

int16_t QonZFile4html::Seek(int64_t offset, int32_t origin) {
  if (!file_.IsOpen()) return QON_FILE_ERR_NOT_OPEN;
  int64_t base;
  switch (origin) {
    case QON_FILE_SEEK_BEGIN: base = 0; break;
    case QON_FILE_SEEK_END:
      base = file_.Size();
      if (base < 0) return QON_FILE_ERR_SEEK;
      break;
    case QON_FILE_SEEK_CURRENT: base = pos_; break;
    default: return QON_FILE_ERR_SEEK;
  }
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return QON_FILE_ERR_SEEK;
  pos_ = base + offset;
  return 0;
}

int16_t QonZFile4html::Tell(int64_t* out) {
  if (!file_.IsOpen()) return QON_FILE_ERR_NOT_OPEN;
  if (out) *out = pos_;
  return 0;
}

int16_t QonZFile4html::SetSize(int64_t size) {
  if (!file_.IsOpen()) return QON_FILE_ERR_NOT_OPEN;
  int64_t length = file_.Size();
  if (length < 0 || length > size) return QON_FILE_ERR_SET_SIZE;
  if (length == size) return 0;
  const uint8_t zero = 0;
  if (file_.WriteAt(size - 1, &zero, 1) != 1) return QON_FILE_ERR_SET_SIZE;
  pos_ = size;
  return 0;
}

int16_t QonZFile4html::GetSize(int64_t* out) {
  if (file_.IsOpen()) {
    int64_t n = file_.Size();
    if (n < 0) return QON_FILE_ERR_SIZE;
    if (out) *out = n;
    return 0;
  }
  plat::FileAttributes at;
  if (!plat::GetFileAttributes(path_.GetString(), &at) || at.isDirectory) return QON_FILE_ERR_PATH_SIZE;
  if (out) *out = at.size;
  return 0;
}

bool QonZFile4html::Exists() { return plat::IsRegularFile(path_.GetString()); }

int16_t QonZFile4html::RenameTo(QonZFile4html* other) {
  if (!other) return QON_FILE_ERR_RENAME;
  return plat::RenameFileNoReplace(path_.GetString(), other->path_.GetString()) ? 0 : QON_FILE_ERR_RENAME;
}

int16_t QonZFile4html::Reopen() {
  if (!IsOpened()) return QON_FILE_ERR_NOT_OPEN;
  int32_t mode = mode_;
  int64_t pos = 0;
  int16_t st = Tell(&pos);
  if (st != 0) return st;
  Close();
  st = OpenWith(mode, false, true);
  if (st != 0) return st;
  return Seek(pos, QON_FILE_SEEK_BEGIN);
}

bool QonZFile4html::IsOpened() { return mode_ != 0; }
