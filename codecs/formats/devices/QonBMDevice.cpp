// Devices, read streams, write streams and folder listings.
#include "codecs/formats/devices/QonBMDevice.h"

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "codecs/formats/access/QonBDLLAccess.h"
#include "platform/DynamicLibrary.h"

namespace {

// The 64-bit target of a seek over size bytes, clamped into 0 .. size.
int32_t ClampTarget(int64_t position, int64_t size, int32_t offset, int32_t origin) {
  // The sum is made in 64 bits so that it cannot wrap. At position 100 of 120 bytes, a move of +50
  // from the current place gives 150, which is then cut to 120.
  int64_t target = origin == QON_BM_SEEK_CURRENT ? position + offset
                   : origin == QON_BM_SEEK_END   ? size + offset
                                                 : static_cast<int64_t>(offset);
  if (target < 0) target = 0;
  if (target > size) target = size;
  return static_cast<int32_t>(target);
}

// Read from a block of size bytes at *position, as every read stream does.
const uint8_t* ReadBlock(const uint8_t* data, int32_t size, int32_t* position, int32_t count, int32_t* got,
                         uint8_t* buffer, int16_t* status) {
  if (status) *status = 0;
  if (data == nullptr) {
    if (status) *status = -1;
    return nullptr;
  }
  // The end is reported only when no byte is left. With 10 bytes, position 8 and count 5, this
  // read gives 2 bytes and status 0, and the next one gives null and QON_BM_END.
  if (*position >= size) {
    if (status) *status = QON_BM_END;
    if (got) *got = 0;
    return nullptr;
  }
  int64_t left = static_cast<int64_t>(size) - *position;
  int32_t n = count < 0 ? 0 : (count > left ? static_cast<int32_t>(left) : count);
  if (got) *got = n;
  const uint8_t* at = data + *position;
  *position += n;
  if (buffer) {
    std::memcpy(buffer, at, static_cast<size_t>(n));
    return buffer;
  }
  // Without a buffer nothing is copied: the pointer goes straight into the block, so it lasts only
  // as long as the mapping or the caller's memory does.
  return at;
}

void CopyName(char* out, const char* name) {
  if (out) std::strcpy(out, name);
}

}  // namespace

// ---- QonBMRead ----

QonBMRead::~QonBMRead() = default;

// Repeats Read until count is reached, and answers 0 even when the data runs short, so callers
// must compare got with count. With 100 bytes left and count 120, got becomes 100 and status holds
// the QON_BM_END of the second read.
int16_t QonBMRead::ReadFully(int32_t count, int32_t* got, uint8_t* buffer, int16_t* status) {
  if (buffer == nullptr) {
    if (got) *got = 0;
    return 0;
  }
  int32_t done = 0;
  while (done < count) {
    int32_t chunk = 0;
    if (Read(count - done, &chunk, buffer + done, status) == nullptr) break;
    // A read may succeed with no bytes; stopping here keeps the loop from running forever.
    if (chunk <= 0) break;
    done += chunk;
  }
  if (got) *got = done;
  return 0;
}

// ---- QonBMRead_MSDOS ----

QonBMRead_MSDOS::~QonBMRead_MSDOS() {
  if (view_.IsMapped()) Close();
}

int16_t QonBMRead_MSDOS::Open(const QonBSplitPath* path, const uint8_t*, int32_t) {
  // A mapped stream must be closed before it is opened again, or the current mapping and its
  // position would be lost.
  if (path == nullptr || view_.IsMapped()) return -1;
  if (!file_.Open(path->GetSplitPathText(), plat::FileAccess::Read, plat::FileDisposition::OpenExisting,
                  plat::FileShare::DenyNone, plat::FileHint::Random)) {
    return -1;
  }
  int64_t size = file_.Size();
  // Positions of this layer are 32-bit: a file of 2 GiB or more is refused.
  if (size <= 0 || size > INT32_MAX || !view_.MapWhole(file_)) {
    view_.Unmap();
    file_.Close();
    return -1;
  }
  size_ = static_cast<int32_t>(size);
  position_ = 0;
  return 0;
}

// Drops the mapping before the file under it, which ends every pointer that Read gave out without
// a buffer. A second Close answers -1, as does a file that fails to close.
int16_t QonBMRead_MSDOS::Close() {
  if (!view_.IsMapped()) return -1;
  view_.Unmap();
  bool closed = file_.CloseChecked();
  size_ = -1;
  position_ = 0;
  return closed ? 0 : -1;
}

const uint8_t* QonBMRead_MSDOS::Read(int32_t count, int32_t* got, uint8_t* buffer, int16_t* status) {
  return ReadBlock(view_.Data(), size_, &position_, count, got, buffer, status);
}

// A target outside the file is not an error: it is moved to the nearest end, and a later Read at
// the end reports QON_BM_END.
int16_t QonBMRead_MSDOS::Seek(int32_t offset, int32_t origin) {
  if (!view_.IsMapped()) return -1;
  if (origin < 0 || origin > 2) return -3;
  position_ = ClampTarget(position_, size_, offset, origin);
  return 0;
}

// ---- QonBMRead_Mem ----

int16_t QonBMRead_Mem::Open(const QonBSplitPath*, const uint8_t* data, int32_t size) {
  // A null block is accepted here, but Read and Seek then answer -1. A negative size counts as an
  // empty block.
  data_ = data;
  size_ = size < 0 ? 0 : size;
  position_ = 0;
  return 0;
}

int16_t QonBMRead_Mem::Close() {
  data_ = nullptr;
  size_ = 0;
  position_ = 0;
  return 0;
}

const uint8_t* QonBMRead_Mem::Read(int32_t count, int32_t* got, uint8_t* buffer, int16_t* status) {
  return ReadBlock(data_, size_, &position_, count, got, buffer, status);
}

int16_t QonBMRead_Mem::Seek(int32_t offset, int32_t origin) {
  if (data_ == nullptr) return -1;
  if (origin < 0 || origin > 2) return -3;
  position_ = ClampTarget(position_, size_, offset, origin);
  return 0;
}

// ---- QonBMRead_ZStorage ----

QonBMRead_ZStorage::~QonBMRead_ZStorage() { ReleaseBuffer(); }

void QonBMRead_ZStorage::ReleaseBuffer() {
  std::free(buffer_);
  buffer_ = nullptr;
  capacity_ = 0;
}

// The storage keeps its own position and is not rewound, so the first Read starts wherever the
// storage stands. The size taken here is what GetSize answers, while Read and Seek ask the storage
// afresh.
int16_t QonBMRead_ZStorage::OpenStorage(QonZStorage* storage) {
  if (storage == nullptr) return -1;
  storage_ = storage;
  size_ = storage->GetSize();
  return 0;
}

int16_t QonBMRead_ZStorage::Close() {
  // Frees the internal buffer, so pointers from reads without a buffer end here. The storage is
  // only detached, since the caller owns it.
  ReleaseBuffer();
  storage_ = nullptr;
  return 0;
}

const uint8_t* QonBMRead_ZStorage::Read(int32_t count, int32_t* got, uint8_t* buffer, int16_t* status) {
  if (status) *status = 0;
  if (got) *got = 0;
  if (storage_ == nullptr) {
    if (status) *status = -1;
    return nullptr;
  }
  int64_t position = storage_->Tell();
  int64_t size = storage_->GetSize();
  if (position >= size) {
    if (status) *status = QON_BM_END;
    return nullptr;
  }
  // Only the bytes that remain are asked for, so the last part of the data
  // is read like any other.
  int32_t n = count < 0 ? 0 : static_cast<int32_t>(count > size - position ? size - position : count);
  uint8_t* target = buffer;
  if (target) {
    // A read into the caller's buffer gives up the internal one, so a pointer from an earlier read
    // without a buffer must not be used afterwards.
    ReleaseBuffer();
  } else {
    if (capacity_ < n || buffer_ == nullptr) {
      ReleaseBuffer();
      // At least one byte is allocated, because a null answer means failure and a read of 0 bytes
      // must still return a pointer.
      buffer_ = static_cast<uint8_t*>(std::malloc(n > 0 ? static_cast<size_t>(n) : 1));
      if (buffer_ == nullptr) {
        if (status) *status = -1;
        return nullptr;
      }
      capacity_ = n;
    }
    target = buffer_;
  }
  // The storage reports through length how much it delivered. A short read counts as a failure,
  // and got stays 0 even if some bytes reached the target.
  int32_t length = n;
  if (storage_->Read(target, &length) != 0 || length != n) {
    if (status) *status = -1;
    return nullptr;
  }
  if (got) *got = n;
  return target;
}

int16_t QonBMRead_ZStorage::Seek(int32_t offset, int32_t origin) {
  if (storage_ == nullptr) return -1;
  if (origin < 0 || origin > 2) return -3;
  // The target is worked out here, in 64 bits and clamped into the data, so
  // that a read stream never moves a storage past its end (which would grow
  // a memory storage) and no sum wraps around.
  int32_t target = ClampTarget(storage_->Tell(), storage_->GetSize(), offset, origin);
  // The clamped target is already absolute, so it goes out with the storage's own start origin
  // instead of this layer's origin numbers.
  return storage_->Seek(target, QON_SEEK_BEGIN) == 0 ? 0 : -1;
}

int32_t QonBMRead_ZStorage::Tell() { return storage_ ? storage_->Tell() : -1; }

// ---- QonBMWrite_MSDOS ----

QonBMWrite_MSDOS::~QonBMWrite_MSDOS() {
  // A created file that was never closed is dropped here together with its temporary, so the
  // target keeps its old content.
  Discard();
  std::free(buffer_);
}

void QonBMWrite_MSDOS::Discard() {
  if (file_.IsOpen()) file_.Close();
  // An empty temp_ marks writing in place, where the file is the user's own and must not be
  // removed.
  if (!temp_.empty()) plat::RemoveFile(temp_.c_str());
  temp_.clear();
  target_.clear();
  position_ = 0;
  failed_ = false;
}

int16_t QonBMWrite_MSDOS::Create(const QonBSplitPath* path, const uint8_t*, int32_t) {
  if (path == nullptr || file_.IsOpen()) return -1;
  const char* text = path->GetSplitPathText();
  if (text[0] == '\0') return -1;
  std::string target = plat::SaveTargetOf(text);
  // The names stay in locals until the temporary exists, so a failed Create leaves temp_ and
  // target_ unchanged.
  std::string temp;
  if (!plat::CreateTempFileBeside(target.c_str(), &temp, &file_)) return -1;
  target_ = target;
  temp_ = temp;
  position_ = 0;
  failed_ = false;
  return 0;
}

int16_t QonBMWrite_MSDOS::OpenExisting(const QonBSplitPath* path, const uint8_t*, int32_t) {
  if (path == nullptr || file_.IsOpen()) return -1;
  if (!file_.Open(path->GetSplitPathText(), plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting,
                  plat::FileShare::DenyNone)) {
    return -1;
  }
  target_ = path->GetSplitPathText();
  temp_.clear();
  position_ = 0;
  failed_ = false;
  return 0;
}

int16_t QonBMWrite_MSDOS::Close() {
  if (!file_.IsOpen()) return -1;
  // Writing in place has nothing to rename, so the result of closing the file is the answer.
  if (temp_.empty()) {
    bool ok = file_.CloseChecked();
    target_.clear();
    return ok ? 0 : -1;
  }
  // The data is synced before the rename, so that the target's name does not come to stand for
  // content that has not reached the disk.
  bool ok = !failed_ && file_.Sync();
  // CloseChecked stands first in the condition so that the file is closed even after a failed
  // write or sync.
  ok = file_.CloseChecked() && ok;
  ok = ok && plat::RenameFile(temp_.c_str(), target_.c_str());
  if (ok) {
    plat::SyncFolderOf(target_.c_str());
    // The temporary has become the target, so its name is cleared before Discard would try to
    // remove it.
    temp_.clear();
  }
  Discard();
  return ok ? 0 : -1;
}

// Reads at the position shared with Write and moves it on. When ReadAt answers 0 the result is
// still a pointer with got 0, unlike the read streams, which answer null at the end.
uint8_t* QonBMWrite_MSDOS::Read(int32_t count, int32_t* got, uint8_t* buffer) {
  if (got) *got = 0;
  if (!file_.IsOpen() || count < 0) return nullptr;
  uint8_t* target = buffer;
  if (target) {
    std::free(buffer_);
    buffer_ = nullptr;
    capacity_ = 0;
  } else {
    if (capacity_ < count || buffer_ == nullptr) {
      std::free(buffer_);
      // Capacity is reset before the allocation, so a failure leaves a null buffer with capacity 0
      // and the next call allocates again.
      capacity_ = 0;
      buffer_ = static_cast<uint8_t*>(std::malloc(count > 0 ? static_cast<size_t>(count) : 1));
      if (buffer_ == nullptr) return nullptr;
      capacity_ = count;
    }
    target = buffer_;
  }
  int64_t n = file_.ReadAt(position_, target, count);
  if (n < 0) return nullptr;
  position_ += n;
  if (got) *got = static_cast<int32_t>(n);
  return target;
}

int16_t QonBMWrite_MSDOS::Write(int32_t count, int32_t* written, const uint8_t* buffer) {
  if (written) *written = 0;
  if (!file_.IsOpen() || buffer == nullptr || count < 0) return -1;
  // The 64-bit sum is checked before anything is written: position 2147483640 plus 10 bytes passes
  // 2147483647 and is refused.
  if (position_ + count > INT32_MAX) {
    failed_ = true;
    return -1;
  }
  int64_t n = file_.WriteAt(position_, buffer, count);
  if (n != count) {
    // The mark stays until the file is closed or discarded, so later good writes cannot make Close
    // rename an incomplete file over the target.
    failed_ = true;
    if (n > 0) position_ += n;
    if (written) *written = n > 0 ? static_cast<int32_t>(n) : 0;
    return -1;
  }
  position_ += n;
  if (written) *written = count;
  return 0;
}

// Unlike the read streams, this does not clamp. In a file of 100 bytes, +20 from the end gives
// position 120, past the end, while a target below 0 or above INT32_MAX fails and leaves the
// position as it was.
int16_t QonBMWrite_MSDOS::Seek(int32_t offset, int32_t origin) {
  if (!file_.IsOpen()) return -1;
  int64_t target;
  switch (origin) {
    case QON_BM_SEEK_CURRENT: target = position_ + offset; break;
    case QON_BM_SEEK_END: {
      int64_t size = file_.Size();
      if (size < 0) return -1;
      target = size + offset;
      break;
    }
    case QON_BM_SEEK_START: target = offset; break;
    default: return -3;
  }
  // A file position is never negative, and this layer's positions are 32-bit.
  if (target < 0 || target > INT32_MAX) return -1;
  position_ = target;
  return 0;
}

int32_t QonBMWrite_MSDOS::GetSize() {
  if (!file_.IsOpen()) return -1;
  int64_t size = file_.Size();
  return size < 0 || size > INT32_MAX ? -1 : static_cast<int32_t>(size);
}

// ---- QonBMDir_MSDOS ----

QonBMDir_MSDOS::~QonBMDir_MSDOS() { Close(); }

int16_t QonBMDir_MSDOS::Open(const QonBSplitPath* folder, uint32_t, uint32_t) {
  if (listed_) return -1;
  QonBSplitPath search;
  if (folder) search.CopySplitPath(*folder);
  search.SetSplitPathFileName("*.*");
  std::string dirText = search.GetSplitPathFolder();
  DIR* dir = opendir(dirText.empty() ? "." : dirText.c_str());
  if (dir == nullptr) return -1;
  // tail points at the link to fill next, first head_ itself and then the next field of the last
  // entry, so entries keep the order of readdir without a walk through the list.
  Entry** tail = &head_;
  while (struct dirent* ent = readdir(dir)) {
    if (!QonBMatchFileName("*.*", ent->d_name)) continue;
    Entry* e = new (std::nothrow) Entry;
    if (e == nullptr) break;
    e->path.CopySplitPath(search);
    e->path.SetSplitPathFileName(ent->d_name);
    *tail = e;
    tail = &e->next;
    ++count_;
  }
  if (closedir(dir) != 0) {
    // Close frees by walking head_, not by checking listed_, so it also clears a list that was
    // never marked as complete.
    Close();
    return -1;
  }
  listed_ = true;
  cursor_ = head_;
  return 0;
}

int16_t QonBMDir_MSDOS::Close() {
  while (head_) {
    Entry* next = head_->next;
    delete head_;
    head_ = next;
  }
  cursor_ = nullptr;
  count_ = 0;
  listed_ = false;
  return 0;
}

// Answers -1 both without a listing and after the last entry. A null out skips one entry.
int16_t QonBMDir_MSDOS::ReadNext(QonBSplitPath* out) {
  if (!listed_ || cursor_ == nullptr) return -1;
  if (out) out->CopySplitPath(cursor_->path);
  cursor_ = cursor_->next;
  return 0;
}

int16_t QonBMDir_MSDOS::Seek(int32_t index, int32_t origin) {
  if (origin != QON_BM_SEEK_START) return -3;
  // An index equal to the count is allowed and stands after the last entry: with 3 entries, Seek
  // to 3 succeeds and the next ReadNext answers -1.
  if (index < 0 || index > count_) return -1;
  cursor_ = head_;
  for (int32_t i = 0; i < index && cursor_; ++i) cursor_ = cursor_->next;
  return 0;
}

// ---- devices ----

QonBMDevice::QonBMDevice() {
  // The device starts with sinks of its own. SetError and SetProgress only redirect the working
  // pointers, so the own pair is kept apart for the destructor.
  ownError_ = new QonBError;
  ownProgress_ = new QonBProgress;
  error_ = ownError_;
  progress_ = ownProgress_;
}

QonBMDevice::~QonBMDevice() {
  // Only the device's own objects are deleted; those passed to SetError or SetProgress remain the
  // caller's.
  delete ownError_;
  delete ownProgress_;
}

int16_t QonBMDevice::GetClassName(char* out) {
  CopyName(out, "QonBMDevice");
  return 0;
}

QonBMRead* QonBMDevice::CreateRead() {
  QonBMRead* stream = new (std::nothrow) QonBMRead;
  if (stream) {
    stream->SetDevice(this);
    // The stream gets the sink in force now; a later SetError on the device does not reach it.
    stream->SetError(error_);
  }
  return stream;
}

int16_t QonBMDevice::DeleteRead(QonBMRead* stream) {
  if (stream == nullptr) return -3;
  delete stream;
  return 0;
}

QonBMWrite* QonBMDevice::CreateWrite() { return new (std::nothrow) QonBMWrite; }

int16_t QonBMDevice::DeleteWrite(QonBMWrite* stream) {
  if (stream == nullptr) return -3;
  delete stream;
  return 0;
}

QonBMDir* QonBMDevice::CreateDir() { return new (std::nothrow) QonBMDir; }

int16_t QonBMDevice::DeleteDir(QonBMDir* listing) {
  if (listing == nullptr) return -3;
  delete listing;
  return 0;
}

int16_t QonBMDevice_MSDOS::GetClassName(char* out) {
  CopyName(out, "MS-DOS");
  return 0;
}
// Unlike the base class, this attaches neither device nor sink, so the stream's GetDevice and
// GetError answer null until they are set.
QonBMRead* QonBMDevice_MSDOS::CreateRead() { return new (std::nothrow) QonBMRead_MSDOS; }
QonBMWrite* QonBMDevice_MSDOS::CreateWrite() { return new (std::nothrow) QonBMWrite_MSDOS; }
// Deleting a stream does not save it: a created file still open is discarded by the destructor, so
// Close must come first.
int16_t QonBMDevice_MSDOS::DeleteWrite(QonBMWrite* stream) {
  if (stream == nullptr) return -3;
  delete stream;
  return 0;
}
QonBMDir* QonBMDevice_MSDOS::CreateDir() { return new (std::nothrow) QonBMDir_MSDOS; }

QonBMDevice_Mem::~QonBMDevice_Mem() { delete ownRead_; }
int16_t QonBMDevice_Mem::GetClassName(char* out) {
  CopyName(out, "Mem");
  return 0;
}
QonBMRead* QonBMDevice_Mem::CreateRead() { return new (std::nothrow) QonBMRead_Mem; }
// Unlike the base class, null is accepted here and answers 0.
int16_t QonBMDevice_Mem::DeleteRead(QonBMRead* stream) {
  delete stream;
  return 0;
}

// ---- QonBFolders ----

QonBFolders& QonBFolders::Get() {
  // Made on the first call, and the language guarantees one construction even when threads arrive
  // together.
  static QonBFolders folders;
  return folders;
}

QonBSplitPath QonBFolders::GetProgramFolder() const { return QonBSplitPath(plat::ProgramFolder().c_str()); }
