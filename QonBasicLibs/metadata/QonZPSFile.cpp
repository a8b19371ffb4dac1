// Photoshop files and image resources.
#include "QonBasicLibs/metadata/QonZPSFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZPackBits.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZIptc.h"

namespace {
constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);
constexpr uint8_t kApp13Header[14] = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
constexpr int32_t kHeaderBytes = 26;
// Byte counts of the RLE table are read in chunks of this many entries.
constexpr int64_t kCountChunk = 8192;

uint16_t U16Be(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t U32Be(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
void PutU16Be(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void PutU32Be(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Bytes from the storage's position to its end.
int64_t Remaining(QonZStorage* storage) {
  const int64_t left = int64_t{storage->GetSize()} - storage->Tell();
  return left < 0 ? 0 : left;
}

// A section length: -1 when the four bytes cannot be read.
int64_t ReadSectionLength(QonZStorage* storage) {
  uint8_t b[4];
  if (QonZStorageReadExact(storage, b, 4) != 0) return -1;
  return U32Be(b);
}

// Skips a section within the storage; its bytes are never read.
int16_t SkipSection(QonZStorage* storage, int64_t length) {
  if (length < 0 || length > Remaining(storage)) return kFail;
  if (length == 0) return 0;
  return QonZStorageSeek(storage, static_cast<int32_t>(length), QON_SEEK_CURRENT);
}
}  // namespace

// ---- image-resource blocks

QonZPSImageResourceElem::QonZPSImageResourceElem(const QonZPSImageResourceElem& other)
    : QonZContainer(other), name_(other.name_), id_(other.id_) {}

QonZPSImageResourceElem& QonZPSImageResourceElem::operator=(const QonZPSImageResourceElem& other) {
  if (&other != this) {
    QonZContainer::operator=(other);
    name_ = other.name_;
    id_ = other.id_;
  }
  return *this;
}

int32_t QonZPSImageResourceElem::NameFieldSize() const {
  const int32_t n = std::min(name_.GetLength(), 255);
  return (n + 2) & ~1;
}

int32_t QonZPSImageResourceElem::GetEncodedSize() const {
  const int64_t size = 10 + int64_t{NameFieldSize()} + length_ + (length_ & 1);
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

int32_t QonZPSImageResourceElem::ParseFrom(const uint8_t* bytes, int64_t available) {
  if (bytes == nullptr || available < 10) return 0;
  const int64_t n = bytes[6];
  if (available < n + 10 || std::memcmp(bytes, "8BIM", 4) != 0) return 0;
  const int64_t p = (n + 2) & ~int64_t{1};
  if (p + 10 > available) return 0;
  const int64_t s = U32Be(bytes + 6 + p);
  if (p + s + 10 > available || p + s + 11 > INT32_MAX) return 0;
  SetData(bytes + 10 + p, static_cast<uint32_t>(s));
  if (s > 0 && data_ == nullptr) return 0;
  id_ = U16Be(bytes + 4);
  name_.SetBuffer(bytes + 7, static_cast<int>(n));
  const int64_t taken = p + s + 10;
  return static_cast<int32_t>(taken + (taken & 1));
}

int16_t QonZPSImageResourceElem::WriteTo(uint8_t* buffer, int64_t capacity) const {
  const int32_t size = GetEncodedSize();
  if (buffer == nullptr || capacity < size) return kFail;
  const int32_t p = NameFieldSize();
  std::memset(buffer, 0, static_cast<size_t>(10 + p));
  std::memcpy(buffer, "8BIM", 4);
  PutU16Be(buffer + 4, id_);
  const int32_t n = std::min(name_.GetLength(), 255);
  buffer[6] = static_cast<uint8_t>(n);
  if (n > 0) std::memcpy(buffer + 7, name_.GetString(), static_cast<size_t>(n));
  PutU32Be(buffer + 6 + p, length_);
  if (length_ > 0) std::memcpy(buffer + 10 + p, data_, length_);
  if (length_ & 1) buffer[10 + p + length_] = 0;
  return 0;
}

// ---- image-resource section

int16_t QonZPSImageResource::ReadFrom(QonZStorage* storage, int64_t length) {
  DeleteAll();
  if (length == 0) return 0;
  if (storage == nullptr || length < 0 || length > Remaining(storage) || length > INT32_MAX) return kFail;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
  if (!bytes) return kFail;
  if (QonZStorageReadExact(storage, bytes.get(), static_cast<int32_t>(length)) != 0) return kFail;
  return Parse(bytes.get(), static_cast<int32_t>(length));
}

int16_t QonZPSImageResource::Parse(const uint8_t* bytes, int32_t length) {
  DeleteAll();
  if (bytes == nullptr || length < 1) return 0;
  int32_t at = 0;
  while (true) {
    auto elem = std::unique_ptr<QonZPSImageResourceElem>(new (std::nothrow) QonZPSImageResourceElem());
    if (!elem) return kFail;
    const int32_t taken = elem->ParseFrom(bytes + at, length - at);
    if (taken == 0) return count_ > 0 ? 0 : kFail;
    if (Add(elem.release()) < 0) return kFail;
    // The pad byte of the last block may be missing: at passes the length.
    if (taken >= length - at) return 0;
    at += taken;
  }
}

int32_t QonZPSImageResource::FindId(uint16_t id) const {
  for (int32_t i = 0; i < count_; ++i)
    if (GetElem(i)->GetId() == id) return i;
  return -1;
}

QonZIptcRecord* QonZPSImageResource::GetIptcRecord() const {
  const int32_t i = FindId(QON_PS_RESOURCE_IPTC);
  if (i < 0) return nullptr;
  auto* record = new (std::nothrow) QonZIptcRecord();
  if (record == nullptr) return nullptr;
  const QonZPSImageResourceElem* elem = GetElem(i);
  const uint32_t n = elem->GetLength();
  if (n > INT32_MAX || record->Parse(elem->GetData(), static_cast<int32_t>(n)) != 0) record->DeleteAll();
  return record;
}

int16_t QonZPSImageResource::SetIptcRecord(const QonZIptcRecord* record) {
  const int32_t i = FindId(QON_PS_RESOURCE_IPTC);
  if (i >= 0) RemoveAt(i);
  if (record == nullptr) return 0;
  auto elem = std::unique_ptr<QonZPSImageResourceElem>(new (std::nothrow) QonZPSImageResourceElem());
  if (!elem) return kFail;
  const int32_t size = record->GetEncodedSize();
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(size) + 1]);
  if (!bytes) return kFail;
  if (record->WriteTo(bytes.get(), size) != 0) return kFail;
  elem->SetId(QON_PS_RESOURCE_IPTC);
  elem->SetData(bytes.get(), static_cast<uint32_t>(size));
  if (size > 0 && elem->GetData() == nullptr) return kFail;
  return Add(elem.release()) < 0 ? kFail : 0;
}

int16_t QonZPSImageResource::WriteTo(QonZBuffer<uint8_t>* out) const {
  if (out == nullptr || count_ == 0) return kFail;
  int64_t total = 0;
  for (int32_t i = 0; i < count_; ++i) total += GetElem(i)->GetEncodedSize();
  if (total < 1 || total + 14 > INT32_MAX) return kFail;
  const int32_t size = static_cast<int32_t>(total + 14);
  if (out->AllocAndLink(size, true) == nullptr) return kFail;
  uint8_t* p = out->GetData();
  std::memcpy(p, kApp13Header, sizeof kApp13Header);
  int64_t at = sizeof kApp13Header;
  for (int32_t i = 0; i < count_; ++i) {
    const QonZPSImageResourceElem* elem = GetElem(i);
    const int16_t st = elem->WriteTo(p + at, size - at);
    if (st != 0) {
      out->Free();
      return st;
    }
    at += elem->GetEncodedSize();
  }
  return 0;
}

// ---- file header

QonZPSFileHeader::QonZPSFileHeader() {
  std::memset(bytes_, 0, sizeof bytes_);
  std::memcpy(bytes_, "8BPS", 4);
  bytes_[5] = 1;
}

int16_t QonZPSFileHeader::Read(QonZStorage* storage) {
  if (storage == nullptr) return kFail;
  int32_t n = kHeaderBytes;
  uint8_t b[kHeaderBytes];
  const int16_t st = storage->Read(b, &n);
  if (st != 0 && st != QON_STORAGE_ERR_END) return st;
  if (n < kHeaderBytes || std::memcmp(b, "8BPS", 4) != 0 || U16Be(b + 4) != 1) return kFail;
  std::memcpy(bytes_, b, sizeof bytes_);
  return 0;
}

uint16_t QonZPSFileHeader::GetVersion() const { return U16Be(bytes_ + 4); }
uint16_t QonZPSFileHeader::GetChannels() const { return U16Be(bytes_ + 12); }
uint32_t QonZPSFileHeader::GetRows() const { return U32Be(bytes_ + 14); }
uint32_t QonZPSFileHeader::GetColumns() const { return U32Be(bytes_ + 18); }
uint16_t QonZPSFileHeader::GetDepth() const { return U16Be(bytes_ + 22); }
uint16_t QonZPSFileHeader::GetColorMode() const { return U16Be(bytes_ + 24); }

// ---- file

QonZPSFile::QonZPSFile()
    : colorModeData_(new QonZPSColorModeData()),
      resources_(new QonZPSImageResource()),
      layerMask_(new QonZPSLayerMaskInformation()) {}

QonZPSFile::~QonZPSFile() = default;

int64_t QonZPSFile::GetRowBytes() const { return int64_t{GetColumns()} * (GetDepth() / 8); }

int16_t QonZPSFile::ReadFrom(QonZStorage* storage) {
  planes_.reset();
  compression_ = 0;
  if (storage == nullptr) return kFail;
  int16_t st = header_.Read(storage);
  if (st != 0) return st;
  if (GetDepth() != 8 && GetDepth() != 16) return kFail;
  if ((st = SkipSection(storage, ReadSectionLength(storage))) != 0) return st;
  const int64_t resourceLength = ReadSectionLength(storage);
  if (resourceLength < 0) return kFail;
  if ((st = resources_->ReadFrom(storage, resourceLength)) != 0) return st;
  if ((st = SkipSection(storage, ReadSectionLength(storage))) != 0) return st;
  uint8_t b[2];
  if (QonZStorageReadExact(storage, b, 2) != 0) return kFail;
  compression_ = U16Be(b);
  if (compression_ == 0) return LayOutRaw(storage);
  if (compression_ == 1) return LayOutRle(storage);
  return kFail;
}

int16_t QonZPSFile::LayOutRaw(QonZStorage* storage) {
  const int64_t rows = GetRows(), channels = GetChannels(), rowBytes = GetRowBytes();
  if (rows == 0 || channels == 0 || rowBytes == 0) return kFail;
  // Every row must lie inside the storage before the table is made.
  const int64_t start = storage->Tell();
  if (start < 0 || rows * channels > Remaining(storage) / rowBytes) return kFail;
  const int64_t entries = rows * channels;
  std::unique_ptr<QonZPSRowRange[]> table(new (std::nothrow) QonZPSRowRange[static_cast<size_t>(entries)]);
  if (!table) return kFail;
  int64_t at = start;
  for (int64_t i = 0; i < entries; ++i, at += rowBytes)
    table[i] = {static_cast<uint32_t>(at), static_cast<uint32_t>(rowBytes)};
  planes_ = std::move(table);
  return 0;
}

int16_t QonZPSFile::LayOutRle(QonZStorage* storage) {
  const int64_t rows = GetRows(), channels = GetChannels();
  if (rows == 0 || channels == 0 || GetRowBytes() == 0) return kFail;
  // The byte-count table must lie inside the storage; the rows it describes
  // are checked when read, so a cut file still gives its first rows.
  const int64_t entries = rows * channels;
  const int64_t start = storage->Tell();
  if (start < 0 || entries > Remaining(storage) / 2) return kFail;
  // Two stored bytes unpack to at most 128: a row longer than 64 times the
  // data after the table can never be filled, and is not worth a buffer.
  if (GetRowBytes() > 64 * (Remaining(storage) - entries * 2)) return kFail;
  std::unique_ptr<QonZPSRowRange[]> table(new (std::nothrow) QonZPSRowRange[static_cast<size_t>(entries)]);
  std::unique_ptr<uint8_t[]> counts(new (std::nothrow) uint8_t[static_cast<size_t>(kCountChunk) * 2]);
  if (!table || !counts) return kFail;
  int64_t data = start + entries * 2;
  for (int64_t i = 0; i < entries; i += kCountChunk) {
    const int64_t n = std::min(kCountChunk, entries - i);
    if (QonZStorageReadExact(storage, counts.get(), static_cast<int32_t>(n * 2)) != 0) return kFail;
    for (int64_t k = 0; k < n; ++k) {
      const uint16_t length = U16Be(counts.get() + 2 * k);
      // Offsets past 4 GiB lie past any storage; saturate so that reading
      // such a row is refused.
      table[i + k] = {static_cast<uint32_t>(std::min<int64_t>(data, UINT32_MAX)), length};
      data += length;
    }
  }
  planes_ = std::move(table);
  return 0;
}

const QonZPSRowRange* QonZPSFile::GetRowRange(int32_t channel, int32_t row) const {
  if (!planes_ || channel < 0 || row < 0 || channel >= GetChannels() || uint32_t(row) >= GetRows()) return nullptr;
  return &planes_[static_cast<size_t>(int64_t{channel} * GetRows() + row)];
}

int16_t QonZPSFile::ReadStoredRow(QonZStorage* storage, int32_t channel, int32_t row, QonZBuffer<uint8_t>* out) const {
  if (out == nullptr) return kFail;
  out->Alloc(0, true);
  const QonZPSRowRange* range = GetRowRange(channel, row);
  if (storage == nullptr || range == nullptr) return kFail;
  if (int64_t{range->offset} + range->length > storage->GetSize()) return kFail;
  int16_t st = QonZStorageSeek(storage, static_cast<int32_t>(range->offset), QON_SEEK_BEGIN);
  if (st != 0) return st;
  if (range->length == 0) return 0;
  if (out->AllocAndLink(static_cast<int32_t>(range->length), true) == nullptr) return kFail;
  if (QonZStorageReadExact(storage, out->GetData(), static_cast<int32_t>(range->length)) != 0) {
    out->Free();
    return kFail;
  }
  return 0;
}

int16_t QonZPSFile::ReadRow(QonZStorage* storage, int32_t channel, int32_t row, QonZBuffer<uint8_t>* out) const {
  if (out == nullptr) return kFail;
  if (compression_ == 0) return ReadStoredRow(storage, channel, row, out);
  out->Alloc(0, true);
  if (compression_ != 1) return kFail;
  QonZBuffer<uint8_t> stored;
  const int16_t st = ReadStoredRow(storage, channel, row, &stored);
  if (st != 0) return st;
  const int64_t rowBytes = GetRowBytes();
  if (rowBytes > INT32_MAX || out->AllocAndLink(static_cast<int32_t>(rowBytes), true) == nullptr) return kFail;
  std::memset(out->GetData(), 0, static_cast<size_t>(rowBytes));
  DecodePackBits(out->GetData(), static_cast<int32_t>(rowBytes), stored.GetData(), stored.GetCount());
  return 0;
}
