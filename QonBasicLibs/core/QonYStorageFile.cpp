// The windowed file reader.
#include "QonBasicLibs/core/QonYStorageFile.h"

#include <atomic>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "platform/FaultGuard.h"
#include "platform/MappedFile.h"

namespace {
// Serves reads of one file through two windows: current_, which the bytes are copied from, and
// next_, which is fetched ahead when overlapped is set. Open fixes the window sizes from the
// access hints and the kind of access. ReadLocked then advances filePos_, promotes next_ to
// current_ when the position enters it, and otherwise opens a new window around the position.
// Open, Close and Read hold readLock_ while they change this state. The counter follows successful
// opens and closes across all instances.
std::atomic<int32_t> g_openFiles{0};
}  // namespace

int32_t QonYStorageFile::OpenCount() { return g_openFiles.load(); }

QonYStorageFile::QonYStorageFile(const char* path) : QonZStorageFile(path), pathText_(path) {}

QonYStorageFile::~QonYStorageFile() { Close(); }

void QonYStorageFile::ChooseWindowSizes() {
  struct Sizes {
    int32_t back, forward, ahead;
  };
  static const Sizes mapped[3] = {
      {16777216, 16777216, 16777216},  // large windows
      {65536, 2146304, 2097152},       // small, sequential
      {1048576, 1048576, 1048576},     // small, random
  };
  static const Sizes plain[4] = {
      {0, 262144, 262144},  // sequential
      {4096, 4096, 4096},   // random
      {0, 4096, 8192},      // small, sequential
      {4096, 4096, 4096},   // small, random
  };
  bool random = accessHints_ & QON_ACCESS_RANDOM;
  bool small = accessHints_ & QON_ACCESS_SMALL_WINDOWS;
  // For mapped windows the random hint counts only together with the small one. For plain reads
  // small adds 2 and random adds 1, so both together choose row 3.
  const Sizes& s = mapping_ ? mapped[small ? (random ? 2 : 1) : 0] : plain[(small ? 2 : 0) + (random ? 1 : 0)];
  backMargin_ = s.back;
  forwardSize_ = s.forward;
  readAheadSize_ = s.ahead;
}

int16_t QonYStorageFile::Open(int32_t mode) {
  QonZSpinLockGuard guard(&readLock_);
  if (open_ || mode != QON_FILE_READ) return -1;
  granularity_ = static_cast<int32_t>(plat::AllocationGranularity());
  plat::FileHint hint = (accessHints_ & QON_ACCESS_RANDOM) ? plat::FileHint::Random : plat::FileHint::Sequential;
  if (!handle_.Open(pathText_.GetString(), plat::FileAccess::Read, plat::FileDisposition::OpenExisting,
                    plat::FileShare::DenyWrite, hint))
    return -1;
  int64_t size = handle_.Size();
  if (size < 0 || size > INT32_MAX) {
    // The handle is closed here because open_ is still false, and Close would return before
    // reaching it.
    handle_.Close();
    return -1;
  }
  open_ = true;
  mode_ = QON_FILE_READ;
  filePos_ = 0;
  fileSize_ = static_cast<int32_t>(size);
  // Windows are mapped from the descriptor; an empty file cannot be mapped.
  mapping_ = useMapping && fileSize_ > 0;
  // This depends on mapping_, and the read-ahead below depends on the sizes chosen here.
  ChooseWindowSizes();
  // No current window exists yet, so this one starts at position 0 and the first Read promotes it.
  StartReadAhead();
  ++g_openFiles;
  return 0;
}

int16_t QonYStorageFile::Close() {
  QonZSpinLockGuard guard(&readLock_);
  // The windows are dropped even when the storage is already closed, since this comes before the
  // open_ test.
  current_.SetLocked(nullptr);
  next_.SetLocked(nullptr);
  if (!open_) return -1;
  mapping_ = false;
  handle_.Close();
  open_ = false;
  fileSize_ = 0;
  filePos_ = 0;
  mode_ = 0;
  --g_openFiles;
  return 0;
}

bool QonYStorageFile::Exists() {
  return open_ || plat::GetFileAttributes(pathText_.GetString(), nullptr);
}

int16_t QonYStorageFile::Seek(int32_t offset, int32_t origin) {
  if (!open_) return QON_STORAGE_ERR_SEEK;
  // The sum is formed in 64 bits, so a large offset added to the position cannot wrap into the
  // valid range.
  int64_t target;
  switch (origin) {
    case QON_SEEK_BEGIN: target = offset; break;
    case QON_SEEK_END: target = int64_t{fileSize_} + offset; break;
    case QON_SEEK_CURRENT: target = int64_t{filePos_} + offset; break;
    default: return QON_STORAGE_ERR_SEEK;
  }
  if (target < 0 || target > fileSize_) return QON_STORAGE_ERR_SEEK;
  filePos_ = static_cast<int32_t>(target);
  return 0;
}

int32_t QonYStorageFile::Tell() { return open_ ? filePos_ : -1; }
int32_t QonYStorageFile::GetSize() { return open_ ? fileSize_ : -1; }
int16_t QonYStorageFile::SetSize(int32_t) { return QON_STORAGE_ERR_MEMORY; }

int16_t QonYStorageFile::Write(const void*, int32_t* length) {
  if (length) *length = 0;
  return QON_STORAGE_ERR_WRITE;
}

int16_t QonYStorageFile::GetName(QonZStringEx2* out) {
  if (out) *out = pathText_;
  return 0;
}

int16_t QonYStorageFile::SetAccessHints(uint32_t bits) {
  // Only Open reads the hints, so a change made while the file is open leaves the current sizes as
  // they are.
  accessHints_ = bits;
  return 0;
}

int16_t QonYStorageFile::Reserved() { return -1; }

int16_t QonYStorageFile::Seek(int64_t offset, int32_t origin) {
  // The range is checked before the cast, which would otherwise turn 4294967296 into 0.
  if (offset < INT32_MIN || offset > INT32_MAX || origin < QON_FILE_SEEK_BEGIN || origin > QON_FILE_SEEK_CURRENT)
    return QON_STORAGE_ERR_SEEK;
  // The origins of this overload are numbered one below those of the 32-bit Seek.
  return Seek(static_cast<int32_t>(offset), origin + 1);
}

int16_t QonYStorageFile::Tell(int64_t* out) {
  if (!open_) return -1;
  if (out) *out = filePos_;
  return 0;
}

int16_t QonYStorageFile::Create(int32_t) { return -1; }
int16_t QonYStorageFile::DeleteFile() { return -1; }
int16_t QonYStorageFile::RenameTo(QonZFile4html*) { return -1; }
int16_t QonYStorageFile::Reopen() { return -1; }

int16_t QonYStorageFile::StartRead(QonZObjRef* holder, int32_t length, int32_t offset) {
  if (offset == -1) offset = filePos_;
  if (!holder || !open_ || length < 1 || offset < 0 || int64_t{offset} + length > fileSize_) return -1;
  auto* w = new (std::nothrow) QonYStorageFileAsyncRead();
  if (!w) return -1;
  bool ok;
  // Mapping takes precedence over overlapped, so a window read ahead from a mapped file is a
  // further mapping.
  if (mapping_) {
    // A mapping starts at a multiple of the granularity, and the length grows by the distance
    // moved back. With 4096, a request for 100 bytes at 10000 maps 1908 bytes from 8192 and still
    // ends at 10100.
    int32_t aligned = offset / granularity_ * granularity_;
    ok = w->MapWindow(handle_, aligned, length + (offset - aligned));
  } else if (overlapped) {
    ok = w->StartAsync(handle_, offset, length);
  } else {
    ok = w->ReadNow(handle_, offset, length);
  }
  if (!ok) {
    delete w;
    return -1;
  }
  holder->SetLocked(w);
  // Callers that must not move the position save filePos_ before the call and restore it
  // afterwards.
  filePos_ = w->End();
  return 0;
}

void QonYStorageFile::StartReadAhead() {
  if (!overlapped || next_.object) return;
  QonYStorageFileAsyncRead* cur = Window(current_);
  int32_t from = cur ? cur->End() : filePos_;
  int32_t n = fileSize_ - from < readAheadSize_ ? fileSize_ - from : readAheadSize_;
  if (n < 1) return;
  int32_t keep = filePos_;
  // The result is not needed: on failure next_ stays empty and ReadLocked opens a window itself
  // when it gets there.
  StartRead(&next_, n, from);
  filePos_ = keep;
}

int16_t QonYStorageFile::Read(void* dst, int32_t* length) {
  QonZSpinLockGuard guard(&readLock_);
  return ReadLocked(static_cast<uint8_t*>(dst), length);
}

int16_t QonYStorageFile::ReadLocked(uint8_t* dst, int32_t* length) {
  if (!length) return -1;
  if (*length < 0) {
    *length = 0;
    return -1;
  }
  if (*length == 0) return 0;
  int16_t status = 0;
  int32_t want = *length;
  // A request past the end is shortened first. At position 90 of 100, a request for 20 copies 10
  // and returns the end status, and at position 100 it copies nothing.
  if (int64_t{filePos_} + want > fileSize_) {
    want = fileSize_ > filePos_ ? fileSize_ - filePos_ : 0;
    status = QON_STORAGE_ERR_END;
  }
  int32_t copied = 0;
  while (copied < want) {
    int32_t avail = 0;
    QonYStorageFileAsyncRead* cur = Window(current_);
    // With avail given, the window returns whatever it holds from filePos_ on, and the loop
    // fetches the rest from later windows.
    const uint8_t* data = cur ? cur->GetData(filePos_, -1, &avail) : nullptr;
    if (!data && next_.object) {
      QonYStorageFileAsyncRead* ahead = Window(next_);
      bool holds = filePos_ >= ahead->Offset() && filePos_ < ahead->End();
      // A read-ahead that failed is promoted as well. The next pass gets no data from it and goes
      // on to open a new window at the position.
      if (holds) {
        // The window read ahead takes over; the one after it starts.
        current_ = next_;
        // next_ must be empty here, or StartReadAhead would return at once.
        next_.SetLocked(nullptr);
        StartReadAhead();
        continue;
      }
      // After a jump the read-ahead is of no use: it restarts behind the new window.
      next_.SetLocked(nullptr);
    }
    if (!data) {
      // The window runs from the back margin to the forward size behind the bytes still wanted. At
      // position 100000 with both at 4096 and 1000 bytes wanted, it covers 95904 to 105096.
      int32_t from = filePos_ > backMargin_ ? filePos_ - backMargin_ : 0;
      int64_t to = int64_t{filePos_} + (want - copied) + forwardSize_;
      if (to > fileSize_) to = fileSize_;
      int32_t keep = filePos_;
      int16_t st = StartRead(&current_, static_cast<int32_t>(to - from), from);
      filePos_ = keep;
      if (st == 0) {
        cur = Window(current_);
        data = cur->GetData(filePos_, -1, &avail);
        // The read-ahead begins at the end of current_, so it can start only once that window is
        // in place.
        StartReadAhead();
      }
    }
    if (!data || avail < 1) {
      // Nothing (more) came: a failed window is never served.
      if (copied == 0) {
        *length = 0;
        return QON_STORAGE_ERR_READ;
      }
      // Bytes copied from earlier windows are still reported in the length, together with the
      // error.
      status = QON_STORAGE_ERR_READ;
      break;
    }
    int32_t n = avail < want - copied ? avail : want - copied;
    if (mapping_) {
      // The file may shrink while mapped: the pages past its new end are
      // gone, and touching them is a fault, caught here as a cut file.
      if (!plat::CopyFromMappedFile(dst + copied, data, static_cast<size_t>(n))) {
        // Both windows were mapped for the old length, so neither is kept. The piece that faulted
        // is not counted in copied.
        current_.SetLocked(nullptr);
        next_.SetLocked(nullptr);
        const int64_t now = handle_.Size();
        // The size is only ever lowered here, and a failed size query leaves it unchanged.
        if (now >= 0 && now < fileSize_) fileSize_ = static_cast<int32_t>(now);
        if (filePos_ > fileSize_) filePos_ = fileSize_;
        *length = copied;
        return QON_STORAGE_ERR_END;
      }
    } else {
      std::memcpy(dst + copied, data, static_cast<size_t>(n));
    }
    copied += n;
    filePos_ += n;
  }
  *length = copied;
  return status;
}
