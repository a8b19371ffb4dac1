// The codec-layer streams and the small shared helpers.
#include "codecs/formats/codec/QonBGFio.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/devices/QonBMDevice.h"

namespace {

// The codec layer's byte streams work over a file, a memory block, a mapped file or a device
// stream, and the helpers beside them serve bitmap headers, palettes, page tables and resolutions.
// The file stream keeps its own position and passes it to each transfer; a created file is written
// under a temporary name, and Close moves it to its target. The mapped stream points the memory
// stream's fields at its view, so reads and seeks run through the memory code, and a holder
// forwards to it while a file is open. The device adapters own nothing and translate origins,
// counts and status.
constexpr int64_t kMaxPosition = INT32_MAX;

// A size beyond the 32-bit range saturates instead of wrapping: 3 GiB becomes 2147483647.
int32_t ClampToInt32(int64_t v) { return v < 0 ? 0 : v > kMaxPosition ? INT32_MAX : static_cast<int32_t>(v); }

}  // namespace

// ---- QonBGFio ----

QonBGFio::~QonBGFio() {
  Discard();
  std::free(block_);
}

// Shared reset of the destructor, both open calls and Close. The file is closed before its
// temporary is removed, since some platforms refuse to delete an open file. The read block
// survives, so a pointer from an earlier read stays valid.
void QonBGFio::Discard() {
  if (file_.IsOpen()) file_.Close();
  if (!temp_.empty()) plat::RemoveFile(temp_.c_str());
  temp_.clear();
  target_.clear();
  position_ = 0;
  failed_ = false;
}

int32_t QonBGFio::OpenRead(const char* path) {
  if (path == nullptr || path[0] == '\0') return -1;
  Discard();
  if (!file_.Open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting, plat::FileShare::DenyNone)) {
    return -1;
  }
  return 0;
}

int32_t QonBGFio::Create(const char* path) {
  if (path == nullptr || path[0] == '\0') return -1;
  Discard();
  std::string target = plat::SaveTargetOf(path);
  std::string temp;
  // The name goes to a local first and is adopted only on success, so Discard never tries to
  // remove a temporary this stream did not make.
  if (!plat::CreateTempFileBeside(target.c_str(), &temp, &file_)) return -1;
  target_ = target;
  temp_ = temp;
  return 0;
}

int32_t QonBGFio::Close() {
  if (!file_.IsOpen()) return 0;
  if (temp_.empty()) {
    file_.Close();
    Discard();
    return 0;
  }
  // Data is synced before the rename, so the target name does not come to stand for contents still
  // waiting to be written.
  bool ok = !failed_ && file_.Sync();
  // CloseChecked stands on the left so that it runs even when a write or the sync has failed.
  ok = file_.CloseChecked() && ok;
  ok = ok && plat::RenameFile(temp_.c_str(), target_.c_str());
  if (ok) {
    plat::SyncFolderOf(target_.c_str());
    // After the rename the temporary name is no longer this stream's, and clearing it keeps
    // Discard from removing anything. On failure the name stays set, and Discard deletes the
    // unfinished file.
    temp_.clear();
  }
  Discard();
  return ok ? 0 : -1;
}

int32_t QonBGFio::Read(uint8_t* buffer, int32_t count, const uint8_t** data) {
  if (count < 0) return 0;
  uint8_t* target = buffer;
  if (target == nullptr) {
    std::free(block_);
    // Asking for at least one byte matters because malloc(0) may return null, which would look
    // like a lack of memory.
    block_ = static_cast<uint8_t*>(std::malloc(count > 0 ? static_cast<size_t>(count) : 1));
    if (block_ == nullptr) return 0;
    target = block_;
  }
  if (!file_.IsOpen()) return 0;
  int64_t n = file_.ReadAt(position_, target, count);
  if (n <= 0) return 0;
  position_ += n;
  // The pointer is set only when bytes arrived; at the end of the file *data keeps its old value,
  // so callers must check the count first.
  if (buffer == nullptr && data) *data = block_;
  return static_cast<int32_t>(n);
}

int32_t QonBGFio::Write(const uint8_t* buffer, int32_t count) {
  if (!file_.IsOpen() || buffer == nullptr || count <= 0) return 0;
  // The sum is formed in 64 bits, so it cannot wrap. The failure flag is sticky until Discard: one
  // refused or short write makes Close answer -1 and drop the new version.
  if (position_ + count > kMaxPosition) {
    failed_ = true;
    return 0;
  }
  int64_t n = file_.WriteAt(position_, buffer, count);
  if (n != count) {
    failed_ = true;
    if (n <= 0) return 0;
  }
  // After a short write the position follows the bytes that landed: 60 of 100 moves it by 60 and
  // returns 60.
  position_ += n;
  return static_cast<int32_t>(n);
}

int32_t QonBGFio::Seek(int32_t offset, int32_t origin) {
  if (!file_.IsOpen()) return -1;
  int64_t base = position_;
  if (origin == QON_BG_SEEK_START) {
    base = 0;
  } else if (origin == QON_BG_SEEK_END) {
    base = file_.Size();
    if (base < 0) return -1;
  }
  // A position past the end of the file is accepted here, and a refused target leaves the position
  // unchanged.
  int64_t target = base + offset;
  if (target < 0 || target > kMaxPosition) return -1;
  position_ = target;
  return 0;
}

int32_t QonBGFio::GetSize() {
  if (!file_.IsOpen()) return 0;
  int64_t n = file_.Size();
  return n < 0 ? 0 : ClampToInt32(n);
}

// ---- QonBGFioMem ----

void QonBGFioMem::SetData(const uint8_t* data, int32_t size) {
  data_ = data;
  writable_ = nullptr;
  size_ = data && size > 0 ? size : 0;
  position_ = 0;
}

void QonBGFioMem::SetWritableData(uint8_t* data, int32_t size) {
  // SetData clears writable_, so the assignment has to follow it.
  SetData(data, size);
  writable_ = data;
}

int32_t QonBGFioMem::Read(uint8_t* buffer, int32_t count, const uint8_t** data) {
  if (count < 0 || data_ == nullptr) return 0;
  // The position stays within 0 and size_, so this is not negative. With size 10, position 8 and
  // count 5, two bytes are delivered.
  int32_t left = size_ - position_;
  int32_t n = count < left ? count : left;
  if (buffer == nullptr) {
    // No copy is made: the pointer leads into the block itself and lives only as long as the
    // block.
    if (data) *data = data_ + position_;
  } else if (n > 0) {
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(n));
  }
  position_ += n;
  return n;
}

int32_t QonBGFioMem::Write(const uint8_t* buffer, int32_t count) {
  if (writable_ == nullptr || buffer == nullptr || count <= 0) return 0;
  int32_t left = size_ - position_;
  int32_t n = count < left ? count : left;
  if (n <= 0) return 0;
  std::memcpy(writable_ + position_, buffer, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t QonBGFioMem::Seek(int32_t offset, int32_t origin) {
  int64_t base = origin == QON_BG_SEEK_START ? 0 : origin == QON_BG_SEEK_END ? size_ : position_;
  int64_t target = base + offset;
  // With size 10, offset -4 from the end gives 6 and answers 0, while offset 0 from the end gives
  // 10, leaves the position there and answers -1. That answer therefore does not mean the position
  // was kept.
  if (target >= 0 && target < size_) {
    position_ = static_cast<int32_t>(target);
    return 0;
  }
  position_ = size_;
  return -1;
}

// ---- QonBGFioMemMap1 ----

QonBGFioMemMap1::~QonBGFioMemMap1() { CloseMapped(); }

int32_t QonBGFioMemMap1::OpenMapped(const char* path) {
  if (path == nullptr || mapped_) return -1;
  if (!file_.Open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting, plat::FileShare::DenyNone,
                  plat::FileHint::Random)) {
    return -1;
  }
  int64_t size = file_.Size();
  // The size is checked before mapping so that the cast below fits.
  if (size <= 0 || size > kMaxPosition || !view_.MapWhole(file_)) {
    view_.Unmap();
    file_.Close();
    return -1;
  }
  mappingMade_ = true;
  mapped_ = true;
  // SetData rewinds to 0, so the position is saved first and put back, cut to the size of the new
  // data.
  int32_t position = position_;
  SetData(view_.Data(), static_cast<int32_t>(size));
  position_ = position <= size_ ? position : size_;
  return 0;
}

void QonBGFioMemMap1::CloseMapped() {
  if (!mapped_) return;
  view_.Unmap();
  file_.Close();
  mapped_ = false;
  mappingMade_ = false;
  // The view is gone, so a pointer left here would lead into unmapped memory; with null and size
  // 0, reads deliver nothing.
  data_ = nullptr;
  size_ = 0;
  position_ = 0;
}

// ---- QonBGFioMemMap ----

QonBGFioMemMap::~QonBGFioMemMap() { delete held_; }

// A second open is refused until CloseFile. The stream is kept only once mapping has succeeded.
int32_t QonBGFioMemMap::OpenFile(const char* path) {
  if (held_) return -1;
  auto* stream = new (std::nothrow) QonBGFioMemMap1;
  if (stream == nullptr) return -1;
  int32_t status = stream->OpenMapped(path);
  if (status != 0) {
    delete stream;
    return status;
  }
  held_ = stream;
  return 0;
}

// Pointers obtained from Read without a buffer end here, because they lead into the mapping.
int32_t QonBGFioMemMap::CloseFile() {
  if (held_ == nullptr) return -1;
  held_->CloseMapped();
  delete held_;
  held_ = nullptr;
  return 0;
}

bool QonBGFioMemMap::IsFileOpen() const { return held_ && held_->IsMapped(); }

int32_t QonBGFioMemMap::Read(uint8_t* buffer, int32_t count, const uint8_t** data) {
  return held_ ? held_->Read(buffer, count, data) : 0;
}
int32_t QonBGFioMemMap::Write(const uint8_t* buffer, int32_t count) {
  return held_ ? held_->Write(buffer, count) : 0;
}
int32_t QonBGFioMemMap::Seek(int32_t offset, int32_t origin) { return held_ ? held_->Seek(offset, origin) : 0; }
int32_t QonBGFioMemMap::GetSize() { return held_ ? held_->GetSize() : 0; }
int32_t QonBGFioMemMap::Tell() { return held_ ? held_->Tell() : 0; }

// ---- Adapters over the device streams ----

int32_t QonBGDeviceSeekOrigin(int32_t origin) {
  switch (origin) {
    case QON_BG_SEEK_START: return QON_BM_SEEK_START;
    case QON_BG_SEEK_CURRENT: return QON_BM_SEEK_CURRENT;
    case QON_BG_SEEK_END: return QON_BM_SEEK_END;
    // An unknown origin counts from the start here, whereas the file and memory streams take it as
    // the current position.
    default: return QON_BM_SEEK_START;
  }
}

int32_t QonBReadBGFio::Read(uint8_t* buffer, int32_t count, const uint8_t** data) {
  if (stream_ == nullptr) return 0;
  int32_t got = 0;
  const uint8_t* p = stream_->Read(count, &got, buffer, nullptr);
  if (p == nullptr) return 0;
  // The storage belongs to the device stream, so its lifetime is set there and not by this
  // adapter.
  if (buffer == nullptr && data) *data = p;
  return got;
}

int32_t QonBReadBGFio::Seek(int32_t offset, int32_t origin) {
  if (stream_ == nullptr) return 1015;
  return stream_->Seek(offset, QonBGDeviceSeekOrigin(origin)) != 0 ? 1015 : 0;
}

int32_t QonBReadBGFio::GetSize() { return stream_ ? stream_->GetSize() : 0; }
int32_t QonBReadBGFio::Tell() { return stream_ ? stream_->Tell() : 0; }

int32_t QonBWriteBGFio::Read(uint8_t* buffer, int32_t count, const uint8_t** data) {
  if (stream_ == nullptr) return 0;
  int32_t got = 0;
  const uint8_t* p = stream_->Read(count, &got, buffer);
  if (p == nullptr) return 0;
  if (buffer == nullptr && data) *data = p;
  return got;
}

int32_t QonBWriteBGFio::Write(const uint8_t* buffer, int32_t count) {
  if (stream_ == nullptr) return 0;
  int32_t written = 0;
  // A failed device write reports 0 even if the device counted some bytes.
  return stream_->Write(count, &written, buffer) == 0 ? written : 0;
}

int32_t QonBWriteBGFio::Seek(int32_t offset, int32_t origin) {
  if (stream_ == nullptr) return 1015;
  return stream_->Seek(offset, QonBGDeviceSeekOrigin(origin)) != 0 ? 1015 : 0;
}

int32_t QonBWriteBGFio::GetSize() { return stream_ ? stream_->GetSize() : 0; }
int32_t QonBWriteBGFio::Tell() { return stream_ ? stream_->Tell() : 0; }

// ---- Bitmap headers ----

void InitBitmapHeader(plat::BitmapInfoHeader* header, int32_t width, int32_t height, int32_t bits) {
  if (header == nullptr) return;
  header->size = 40;
  // INT32_MIN has no positive counterpart in 32 bits, so it becomes INT32_MAX. The height keeps
  // its sign, which in a DIB marks the row order.
  header->width = width < 0 ? (width == INT32_MIN ? INT32_MAX : -width) : width;
  header->height = height;
  header->planes = 1;
  header->bitCount = static_cast<uint16_t>(bits);
  header->compression = bits == 16 || bits == 32 ? plat::kBitmapBitFields : plat::kBitmapRgb;
  int64_t image = DIBImageBytes(header->width, height, bits);
  // An image size that is negative or does not fit the 32-bit field is stored as 0.
  header->sizeImage = image < 0 || image > UINT32_MAX ? 0 : static_cast<uint32_t>(image);
  header->clrUsed = 0;
  header->xPelsPerMeter = 3779;
  header->yPelsPerMeter = 3779;
  header->clrImportant = 0;
}

int32_t GetBitmapHeaderHeight(const plat::BitmapInfoHeader* header) {
  int32_t h = header->height;
  return h < 0 ? (h == INT32_MIN ? INT32_MAX : -h) : h;
}

int64_t GetBitmapHeaderRowBytes(const plat::BitmapInfoHeader* header) {
  return DIBRowBytes(header->width, header->bitCount);
}

int64_t GetBitmapHeaderImageBytes(const plat::BitmapInfoHeader* header) {
  return DIBImageBytes(header->width, header->height, header->bitCount);
}

// The 40 is the header size InitBitmapHeader writes; channel masks and colour table are added to
// it.
int32_t GetBitmapInfoBytes(int32_t bits, int32_t colours) {
  return DIBMaskBytes(bits) + DIBColorTableBytes(colours) + 40;
}

void SetDefaultBitMasks(uint32_t* masks, int32_t bits) {
  if (masks == nullptr) return;
  // 16 bits split 5-6-5 for red, green and blue; other depths get 8 bits each. The caller provides
  // room for three words.
  if (bits == 16) {
    masks[0] = 0xF800;
    masks[1] = 0x07E0;
    masks[2] = 0x001F;
  } else {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
}

// ---- QonBGPalette ----

QonBGPalette::~QonBGPalette() { std::free(bytes_); }

bool QonBGPalette::SetEntries(const uint32_t* entries, int32_t count) {
  // The old storage goes first, so entries must not point into this palette.
  std::free(bytes_);
  bytes_ = nullptr;
  count_ = 0;
  if (count < 1) return true;
  bytes_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count), 4));
  if (bytes_ == nullptr) return false;
  count_ = count;
  if (entries) {
    for (int32_t i = 0; i < count; ++i) SetEntry(entries[i], i);
  }
  return true;
}

bool QonBGPalette::SetBytes(const uint8_t* bytes, int32_t byteCount) {
  // Bytes beyond a whole entry are dropped: 10 bytes make 2 entries.
  int32_t count = byteCount / 4;
  if (!SetEntries(nullptr, count)) return false;
  if (bytes && count_ > 0) std::memcpy(bytes_, bytes, static_cast<size_t>(count_) * 4);
  return true;
}

// The destination needs room for GetByteCount bytes.
void QonBGPalette::CopyTo(uint8_t* out) const {
  if (out && count_ > 0) std::memcpy(out, bytes_, static_cast<size_t>(count_) * 4);
}

void QonBGPalette::SetEntry(uint32_t value, int32_t index) {
  if (index < 0 || index >= count_) return;
  uint8_t* p = bytes_ + static_cast<size_t>(index) * 4;
  // Storing byte by byte fixes the order on any host: 0x00112233 becomes 33 22 11 00.
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

void QonBGPalette::SetColour(int32_t index, uint8_t red, uint8_t green, uint8_t blue) {
  SetEntry(uint32_t{blue} | uint32_t{green} << 8 | uint32_t{red} << 16, index);
}

void QonBGPalette::GetEntry(uint32_t* out, int32_t index) const {
  if (out == nullptr) return;
  // An index outside the palette reads as 0, the same as a black entry.
  if (index < 0 || index >= count_) {
    *out = 0;
    return;
  }
  const uint8_t* p = bytes_ + static_cast<size_t>(index) * 4;
  *out = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint8_t QonBGPalette::GetByte(int32_t i) const {
  // With 16 entries, byte 63 belongs to entry 15 and is read, while byte 64 would be entry 16 and
  // gives 0.
  if (i < 0 || i / 4 >= count_) return 0;
  return bytes_[i];
}

// ---- Page table, resolutions ----

uint32_t* ClearPageTable(uint32_t* table) {
  if (table) std::memset(table, 0, sizeof(uint32_t) * QON_PAGE_TABLE_WORDS);
  return table;
}

namespace {

int32_t ConvertResolution(int32_t value, int32_t from, int32_t to) {
  // The target unit is checked before the equality test, so an unknown unit gives 0 even when both
  // units match.
  if (to != 1 && to != 2) return 0;
  if (from == to) return value;
  double v;
  if (from == 1 && to == 2) {
    v = value * 39.37007874015748;
  } else if (from == 2 && to == 1) {
    v = value * 0.0254;
  } else {
    return 0;
  }
  // Converting a double outside the int range is undefined, so the limits are applied before the
  // cast. The cast drops the fraction: 300 per inch is 11811.02 per metre and becomes 11811.
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

int32_t GetResolutionX(const QonBGResolution& record, int32_t unit) {
  return ConvertResolution(record.x, record.unit, unit);
}

int32_t GetResolutionY(const QonBGResolution& record, int32_t unit) {
  return ConvertResolution(record.y, record.unit, unit);
}
