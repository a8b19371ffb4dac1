// The TIFF header and directory reader.
#include "codecs/formats/codec/QonBTiffStructure.h"

#include <new>

#include "codecs/formats/codec/QonBGFio.h"

namespace {

// Decodes a TIFF header and its directories into entry tables, using the byte order named by the
// first two bytes. Read takes the 8-byte header, then has ReadDirectory load the first directory,
// the one after it and the Exif directory. ReadDirectory measures a table against the stream size
// before fetching it, and Parse copies the entries out, so the results do not depend on the
// stream's memory.
uint16_t Get16(const uint8_t* p, uint16_t order) {
  if (order == QON_TIFF_ORDER_II) return static_cast<uint16_t>(p[0] | p[1] << 8);
  if (order == QON_TIFF_ORDER_MM) return static_cast<uint16_t>(p[0] << 8 | p[1]);
  return 0;
}

uint32_t Get32(const uint8_t* p, uint16_t order) {
  // Each byte is widened to unsigned first, so shifting a high byte by 24 cannot overflow a signed
  // int. The bytes 2A 00 00 00 give 42 here and 0x2A000000 in the other order.
  if (order == QON_TIFF_ORDER_II) return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  if (order == QON_TIFF_ORDER_MM) return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
  return 0;
}

// Reads exactly count bytes at the stream's position without a buffer.
const uint8_t* ReadExact(QonBGFioBase* stream, int32_t count) {
  // The bytes belong to the stream. The callers take out what they need before touching the stream
  // again; keep that order.
  const uint8_t* data = nullptr;
  int32_t got = stream->Read(nullptr, count, &data);
  return got == count && data ? data : nullptr;
}

}  // namespace

QonBTiffDirectory::~QonBTiffDirectory() { delete[] entries_; }

void QonBTiffDirectory::Clear() {
  delete[] entries_;
  entries_ = nullptr;
  count_ = 0;
  next_ = 0;
}

bool QonBTiffDirectory::Parse(const uint8_t* bytes, int32_t size, uint16_t order) {
  Clear();
  order_ = order;
  if (bytes == nullptr || size < 2) return false;
  int32_t count = Get16(bytes, order);
  // Two count bytes, 12 per entry and 4 for the next offset: 3 entries need 42 bytes, with the
  // next offset at byte 38.
  if (static_cast<int64_t>(size) < 12 * int64_t{count} + 6) return false;
  if (count > 0) {
    entries_ = new (std::nothrow) QonBTiffEntry[static_cast<size_t>(count)];
    if (entries_ == nullptr) return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* p = bytes + 2 + 12 * i;
    QonBTiffEntry& e = entries_[i];
    e.order = order;
    e.tag = Get16(p, order);
    e.type = Get16(p + 2, order);
    e.count = Get32(p + 4, order);
    e.value = Get32(p + 8, order);
  }
  // Set only once the entries are filled, so a failed Parse leaves the directory empty.
  count_ = count;
  next_ = Get32(bytes + 2 + 12 * count, order);
  return true;
}

const QonBTiffEntry* QonBTiffDirectory::GetEntry(int32_t index) const {
  return index >= 0 && index < count_ ? &entries_[index] : nullptr;
}

const QonBTiffEntry* QonBTiffDirectory::FindEntry(uint16_t tag) const {
  for (int32_t i = 0; i < count_; ++i) {
    if (entries_[i].tag == tag) return &entries_[i];
  }
  return nullptr;
}

bool QonBTiffStructure::ReadDirectory(QonBGFioBase* stream, uint32_t offset, uint16_t order, QonBTiffDirectory* out) {
  if (stream == nullptr || out == nullptr) return false;
  // Cleared ahead of the reads, so entries from an earlier directory cannot survive a failure.
  out->Clear();
  // Seek positions are signed 32-bit, so larger offsets are refused before the cast.
  if (offset > INT32_MAX) return false;
  int32_t at = static_cast<int32_t>(offset);
  if (stream->Seek(at, QON_BG_SEEK_START) != 0) return false;
  const uint8_t* head = ReadExact(stream, 2);
  if (head == nullptr) return false;
  int32_t count = Get16(head, order);
  // The table must lie inside the stream before anything is read for it.
  int64_t bytes = 12 * int64_t{count} + 6;
  int64_t size = stream->GetSize();
  if (at + bytes > size) return false;
  // Goes back to the count, because Parse expects it at the start of the table.
  if (stream->Seek(at, QON_BG_SEEK_START) != 0) return false;
  const uint8_t* table = ReadExact(stream, static_cast<int32_t>(bytes));
  if (table == nullptr) return false;
  return out->Parse(table, static_cast<int32_t>(bytes), order);
}

bool QonBTiffStructure::Read(QonBGFioBase* stream) {
  if (stream == nullptr) return false;
  first_.Clear();
  exif_.Clear();
  next_.Clear();
  if (stream->Seek(0, QON_BG_SEEK_START) != 0) return false;
  const uint8_t* head = ReadExact(stream, 8);
  if (head == nullptr) return false;
  // Both valid marks consist of two equal bytes, so they can be read before the order is known.
  mark_ = static_cast<uint16_t>(head[0] | head[1] << 8);
  // With an unknown mark the order is 0, which makes Get16 and Get32 return 0 for the version and
  // offset; mark_ still keeps what was found.
  order_ = mark_ == QON_TIFF_ORDER_II || mark_ == QON_TIFF_ORDER_MM ? mark_ : 0;
  version_ = Get16(head + 2, order_);
  firstOffset_ = Get32(head + 4, order_);
  if (order_ == 0) return false;
  bool ok = ReadDirectory(stream, firstOffset_, order_, &first_);
  if (!ok) return false;
  // An offset of 0 ends the chain; next_ then stays empty, which is no failure.
  if (first_.GetNextOffset() != 0) ok = ReadDirectory(stream, first_.GetNextOffset(), order_, &next_);
  for (int32_t i = 0; i < first_.GetEntryCount(); ++i) {
    const QonBTiffEntry* e = first_.GetEntry(i);
    // Type 4 is a 32-bit integer, so value holds the directory's offset itself; an entry of
    // another type is ignored.
    if (e->tag == QON_TIFF_TAG_EXIF_IFD && e->type == 4) ok = ReadDirectory(stream, e->value, order_, &exif_);
  }
  return ok;
}
