// Chunked container file over the platform's share-locked files.
#include "QonBasicLibs/core/QonZFileFormat.h"

#include <cstring>

#include "QonBasicLibs/core/QonZByteOrder.h"

namespace {

constexpr char kSignature[] = "QON ";
constexpr char kTitle[] = "Multi purpose file format.\x1A";  // and its zero byte

}  // namespace

QonZFileFormat::~QonZFileFormat() {
  if (open_ && chunkOpen_) EndChunk();
  if (open_ && file_.IsOpen()) CloseFile();
}

int16_t QonZFileFormat::OpenStream(const char* path, bool forWriting, plat::FileDisposition disposition,
                                   int16_t failure) {
  if (file_.IsOpen() || !path) return failure;
  const bool ok = forWriting ? file_.Open(path, plat::FileAccess::Write, disposition, plat::FileShare::DenyReadWrite)
                             : file_.Open(path, plat::FileAccess::Read, disposition, plat::FileShare::DenyWrite);
  if (!ok) return failure;
  position_ = 0;
  return SetPath(path);
}

int16_t QonZFileFormat::CreateNew(const char* path) {
  // An exclusive create: an existing file is never touched.
  return OpenStream(path, true, plat::FileDisposition::CreateNew, -10701);
}

int16_t QonZFileFormat::OpenFileRead(const char* path) {
  return OpenStream(path, false, plat::FileDisposition::OpenExisting, -10702);
}

int16_t QonZFileFormat::CreateAlways(const char* path) {
  if (file_.IsOpen() || !path || !*path) return -10702;
  std::string target = plat::SaveTargetOf(path);
  std::string temp;
  if (!plat::CreateTempFileBeside(target.c_str(), &temp, &file_)) return -10702;
  replaceTarget_ = target;
  tempPath_ = temp;
  writeFailed_ = false;
  position_ = 0;
  SetPath(path);
  return 0;
}

int16_t QonZFileFormat::CloseFile() {
  if (!file_.IsOpen()) return -10703;
  int16_t st = 0;
  if (!tempPath_.empty()) {
    bool ok = !writeFailed_ && file_.Sync();
    ok = file_.CloseChecked() && ok;
    ok = ok && plat::RenameFile(tempPath_.c_str(), replaceTarget_.c_str());
    if (ok) {
      plat::SyncFolderOf(replaceTarget_.c_str());
    } else {
      plat::RemoveFile(tempPath_.c_str());
      st = -10706;
    }
    tempPath_.clear();
    replaceTarget_.clear();
  }
  file_.Close();
  writeFailed_ = false;
  SetPath(nullptr);
  return st;
}

int16_t QonZFileFormat::Write(const void* bytes, int64_t length) {
  if (!file_.IsOpen() || length < 1 || !bytes) return -10706;
  const int64_t n = file_.WriteAt(position_, bytes, length);
  if (n != length) {
    // A short write (a full disk) spoils the file: it is never completed.
    writeFailed_ = true;
    return -10706;
  }
  position_ += n;
  return 0;
}

int16_t QonZFileFormat::Read(void* bytes, int64_t length) {
  if (!file_.IsOpen() || length < 1 || !bytes) return -10707;
  const int64_t n = file_.ReadAt(position_, bytes, length);
  if (n > 0) position_ += n;
  return n == length ? 0 : -10707;
}

int16_t QonZFileFormat::DeleteFile(const char* path) {
  return path && plat::RemoveFile(path) ? 0 : -10712;
}

int16_t QonZFileFormat::RenameFile(const char* oldPath, const char* newPath) {
  // A move never replaces a file at the destination.
  return oldPath && newPath && plat::RenameFileNoReplace(oldPath, newPath) ? 0 : -10714;
}

int16_t QonZFileFormat::SetPath(const char* path) {
  path_ = path ? path : "";
  return 0;
}

int16_t QonZFileFormat::Tell(int64_t* position) {
  if (!file_.IsOpen()) return -10704;
  if (position) *position = position_;
  return 0;
}

int16_t QonZFileFormat::Seek(int64_t position) {
  if (!file_.IsOpen() || position < 0) return -10705;
  position_ = position;
  return 0;
}

void QonZFileFormat::MakeHeader(uint8_t out[kHeaderSize]) {
  std::memset(out, 0, kHeaderSize);
  std::memcpy(out, kSignature, 4);
  std::memcpy(out + 4, kTitle, sizeof(kTitle));
  PutUInt32(out + 64, 0);
  PutUInt32(out + 68, 1);
  PutUInt32(out + 72, kHeaderSize);
}

void QonZFileFormat::MakeChunkHeader(uint8_t out[kChunkHeaderSize], uint32_t size, int32_t type, int32_t subtype) {
  PutUInt32(out, size);
  PutUInt32(out + 4, 1);
  PutUInt32(out + 8, static_cast<uint32_t>(type));
  PutUInt32(out + 12, static_cast<uint32_t>(subtype));
  PutUInt32(out + 16, kChunkHeaderSize);
}

int16_t QonZFileFormat::WriteHeader() {
  uint8_t h[kHeaderSize];
  MakeHeader(h);
  const int16_t st = Write(h, kHeaderSize);
  if (st != 0) {
    CloseFile();
    return st;
  }
  byteOrder_ = 0;
  version_ = 1;
  firstChunk_ = kHeaderSize;
  MarkOpen();
  return 0;
}

void QonZFileFormat::MarkOpen() {
  open_ = true;
  chunkOpen_ = false;
  haveChunk_ = false;
  chunkStart_ = 0;
  chunkSize_ = 0;
}

int16_t QonZFileFormat::CreateNewFile(const char* path) {
  if (open_) return -10701;
  const int16_t st = CreateNew(path);
  return st != 0 ? st : WriteHeader();
}

int16_t QonZFileFormat::CreateFile(const char* path) {
  if (open_) return -10702;
  const int16_t st = CreateAlways(path);
  return st != 0 ? st : WriteHeader();
}

int16_t QonZFileFormat::OpenRead(const char* path) {
  if (open_) return -10702;
  int16_t st = OpenFileRead(path);
  if (st != 0) return st;
  uint8_t h[kHeaderSize];
  st = Read(h, kHeaderSize);
  if (st != 0) {
    CloseFile();
    return st;
  }
  // The signature and title are written but not checked: the version decides.
  byteOrder_ = QonZByteOrder().Get32(h + 64);
  version_ = GetUInt32(h + 68);
  firstChunk_ = GetUInt32(h + 72);
  if (version_ != 1) {
    CloseFile();
    return -10708;
  }
  MarkOpen();
  return 0;
}

int16_t QonZFileFormat::Close() {
  if (!open_) return -10703;
  const int16_t st = CloseFile();
  if (!file_.IsOpen()) open_ = false;
  return st;
}

int16_t QonZFileFormat::Abandon() {
  if (!open_) return -10703;
  writeFailed_ = true;
  chunkOpen_ = false;
  Close();
  return 0;
}

int16_t QonZFileFormat::WriteChunkHeader() {
  uint8_t h[kChunkHeaderSize];
  MakeChunkHeader(h, chunkSize_, chunkType_, chunkSubtype_);
  return Write(h, kChunkHeaderSize);
}

int16_t QonZFileFormat::BeginChunk(int32_t type, int32_t subtype) {
  if (!open_ || chunkOpen_) return -10709;
  chunkSize_ = 0;
  chunkType_ = type;
  chunkSubtype_ = subtype;
  int64_t start = 0;
  int16_t st = Tell(&start);
  if (st != 0) return st;
  chunkStart_ = start;
  haveChunk_ = true;
  st = WriteChunkHeader();
  if (st != 0) return st;
  chunkOpen_ = true;
  return 0;
}

int16_t QonZFileFormat::EndChunk() {
  if (!open_ || !chunkOpen_) return -10710;
  int64_t end = 0;
  int16_t st = Tell(&end);
  if (st != 0) return st;
  if (end - chunkStart_ > 0xFFFFFFFFll) return -10710;
  chunkSize_ = static_cast<uint32_t>(end - chunkStart_);
  if ((st = Seek(chunkStart_)) != 0) return st;
  if ((st = WriteChunkHeader()) != 0) return st;
  if ((st = Seek(end)) != 0) return st;
  chunkOpen_ = false;
  return 0;
}

int16_t QonZFileFormat::WriteData(const void* bytes, int64_t length) {
  if (!open_ || !chunkOpen_) return -10706;
  return Write(bytes, length);
}

int16_t QonZFileFormat::ReadNextChunk(int32_t* type, int32_t* subtype, int64_t* dataLength) {
  if (!open_) return -10711;
  const int64_t next = haveChunk_ ? chunkStart_ + chunkSize_ : int64_t{firstChunk_};
  int16_t st = Seek(next);
  if (st != 0) return st;
  uint8_t h[kChunkHeaderSize];
  if ((st = Read(h, kChunkHeaderSize)) != 0) return st;
  haveChunk_ = true;
  chunkStart_ = next;
  const uint32_t size = GetUInt32(h);
  if (size < static_cast<uint32_t>(kChunkHeaderSize)) {
    // Would re-read this header for ever or give a negative data length.
    chunkSize_ = 0;
    return -10707;
  }
  chunkSize_ = size;
  chunkType_ = static_cast<int32_t>(GetUInt32(h + 8));
  chunkSubtype_ = static_cast<int32_t>(GetUInt32(h + 12));
  if (type) *type = chunkType_;
  if (subtype) *subtype = chunkSubtype_;
  if (dataLength) *dataLength = int64_t{size} - kChunkHeaderSize;
  return 0;
}

int16_t QonZFileFormat::UnreadChunk() {
  if (chunkSize_ == 0) return -10713;
  chunkSize_ = 0;
  return 0;
}

int16_t QonZFileFormat::ReadData(void* bytes, int64_t length) {
  if (!open_) return -10707;
  return Read(bytes, length);
}

int64_t QonZFileFormat::GetFileSize() {
  if (!file_.IsOpen()) return -10707;
  const int64_t n = file_.Size();
  return n < 0 ? -10707 : n;
}

uint32_t QonZFileFormat::GetUInt32(const uint8_t* p) const {
  QonZByteOrder order;
  order.SetBigEndian(byteOrder_ != 0);
  return order.Get32(p);
}

void QonZFileFormat::PutUInt32(uint8_t* p, uint32_t v) { QonZByteOrder().Put32(p, v); }
