// One IFD: reading and writing over storages, the sorted tag list and the
// lookups by tag id.
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"

#include <cstring>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"

namespace {

// Turns one image file directory between its stored bytes and a linked list of tags, and answers
// lookups on that list. Reading takes the whole entry table first, sorts the entries in, and only
// then visits the value areas that lie elsewhere in the storage. Writing runs the other way: it
// works out where each value area will land, writes the table with those offsets, then writes the
// areas in the same list order. The tag count is kept beside the list, so a change to the list
// must change both. The lookups go through one linear search by id, and its first match wins.
constexpr int16_t kFail = -1;
constexpr int32_t kScratchBytes = 4096;

// Size of the storage when it tells one, else -1.
int64_t KnownSize(QonZStorage* storage) {
  // A size of 0 or less also counts as unknown. ReadFrom then skips its checks against the size
  // and relies on the exact reads to fail past the end.
  if ((storage->GetCapabilities() & QON_STORAGE_KNOWS_SIZE) == 0) return -1;
  int32_t n = storage->GetSize();
  return n > 0 ? n : -1;
}

// The element after or before e in its list, or null at the sentinel
// (which is no element and must not be cast to one).
template <class E>
E* NextIn(const QonZList& list, E* e) {
  return e->next == list.End() ? nullptr : static_cast<E*>(e->next);
}
template <class E>
E* PrevIn(const QonZList& list, E* e) {
  return e->prev == list.End() ? nullptr : static_cast<E*>(e->prev);
}

// A scratch buffer of at least n bytes, grown to exactly n when needed.
uint8_t* Scratch(QonZBuffer<uint8_t>* scratch, uint32_t n) {
  // The 4096-byte floor lets many small value areas share one allocation: a first request for 10
  // bytes takes 4096, a later one for 300 reuses it, and one for 5000 allocates 5000.
  if (uint32_t(scratch->GetCount()) >= n && scratch->GetData()) return scratch->GetData();
  return scratch->Alloc(static_cast<int32_t>(n > uint32_t(kScratchBytes) ? n : uint32_t(kScratchBytes)), true);
}

}  // namespace

// Empties this object before it reads the other, so copying an IFD onto itself would lose the
// tags; the assignment operator checks for that first.
void QonZTiffExifIFD::CopyFrom(const QonZTiffExifIFD& other) {
  DeleteAllTags();
  for (const Element* e = other.tags_.GetHead(); e; e = NextIn(other.tags_, e)) {
    // A failed allocation ends the copy early. The count rises only after a tag is in the list, so
    // the two still agree on the shorter result.
    if (tags_.AddTail(e->value) == nullptr) break;
    ++tagCount_;
  }
  ifdOffset_ = other.ifdOffset_;
  unkept_ = other.unkept_;
}

bool QonZTiffExifIFD::HadUnkeptEntry(uint16_t id) const {
  for (uint16_t unkept : unkept_)
    if (unkept == id) return true;
  return false;
}

// ---- reading ---------------------------------------------------------------

int16_t QonZTiffExifIFD::ReadFrom(QonZStorage* storage, bool bigEndian, int32_t headerPos, bool skipBadEntries) {
  if (storage == nullptr) return kFail;
  int32_t start = QonZStorageTell(storage);
  // Counted from the TIFF header, not from the start of the storage: an IFD at position 20 with
  // its header at 12 gets offset 8.
  ifdOffset_ = static_cast<uint32_t>(int64_t{start} - headerPos);
  uint8_t countBytes[2];
  int16_t st = QonZStorageReadExact(storage, countBytes, 2);
  if (st != 0) return st;
  uint32_t n = ReadUInt16(countBytes, bigEndian);
  if (n == 0) return 0;

  // An entry table that cannot lie inside the data is refused before any
  // room is taken for it.
  int64_t size = KnownSize(storage);
  // The 2 is the entry count and each entry takes 12 bytes: 3 entries at position 8 need 8 + 2 +
  // 36 = 46 bytes of storage.
  if (size >= 0 && int64_t{start} + 2 + 12 * int64_t{n} > size) return kFail;
  QonZBuffer<uint8_t> entries;
  if (entries.Alloc(static_cast<int32_t>(12 * n), true) == nullptr) return kFail;
  // Entry i is handed its own distance from the header, entriesPos + 12 * i, the same base that
  // the offsets in the file use.
  uint32_t entriesPos = static_cast<uint32_t>(int64_t{start} + 2 - headerPos);
  st = QonZStorageReadExact(storage, entries.GetData(), static_cast<int32_t>(12 * n));
  if (st != 0) return st;

  // The old tags go only once the whole table has been read, so a table that is cut short leaves
  // them in place.
  DeleteAllTags();
  QonZTiffExifTag tag;
  for (uint32_t i = 0; i < n; ++i) {
    st = tag.ReadEntry(entries.At(static_cast<int32_t>(12 * i)), entriesPos + 12 * i, bigEndian);
    if (st != 0) {
      if (skipBadEntries) {
        // The id comes from the raw entry bytes, because a tag that has just refused the entry
        // cannot be relied on to hold it.
        unkept_.push_back(ReadUInt16(entries.At(static_cast<int32_t>(12 * i)), bigEndian));
        continue;
      }
      return st;
    }
    // An entry without values cannot be written again (the writer refuses
    // it), so it is not kept: a rewrite of this IFD must stay possible.
    if (tag.GetCount() == 0) {
      unkept_.push_back(tag.GetId());
      continue;
    }
    // The list is sorted here: walking back from the tail past the greater
    // ids finds the place of -2 in one step for the usual sorted file.
    int32_t index = tagCount_;
    // Only strictly greater ids are passed, so equal ids stay in file order. With 256 and 258 in
    // the list, 257 starts at index 2, steps back over 258 and goes in at index 1.
    for (Element* e = tags_.GetTail(); e && e->value.GetId() > tag.GetId(); e = PrevIn(tags_, e))
      --index;
    st = InsertTag(tag, index);
    if (st != 0) return st;
  }

  // Reading value areas moves the storage, so the place of the next-IFD offset is remembered here
  // and restored below, also when a value area fails.
  int32_t afterEntries = QonZStorageTell(storage);
  if (afterEntries < 0) return kFail;

  // Value areas: each must lie wholly inside the storage, counted in 64 bits.
  QonZBuffer<uint8_t> scratch;
  st = 0;
  for (Element* e = tags_.GetHead(); e; e = NextIn(tags_, e)) {
    QonZTiffExifTag& t = e->value;
    int32_t typeSize = GetTiffTypeSize(t.GetType());
    // Tags that already hold their values after ReadEntry need no second read, and a type of
    // unknown size gives no length to read.
    if (t.HasData() || typeSize < 0) continue;
    uint64_t len = uint64_t{t.GetCount()} * uint32_t(typeSize);
    if (len == 0) continue;
    int64_t at = int64_t{headerPos} + t.GetValueOffset();
    // Position and length must also fit the signed 32-bit numbers that seek and read take. Eight
    // 8-byte values at offset 100 with the header at 12 fill bytes 112 to 175, so a known size
    // must be at least 176. A bad area ends the read even with skipBadEntries, which covers the
    // entry table only; the tags stay listed, the later ones without their values.
    if (len > uint64_t(INT32_MAX) || at < 0 || at > INT32_MAX || (size >= 0 && uint64_t(at) + len > uint64_t(size))) {
      st = kFail;
      break;
    }
    uint8_t* buf = Scratch(&scratch, static_cast<uint32_t>(len));
    if (buf == nullptr) {
      st = kFail;
      break;
    }
    st = QonZStorageSeek(storage, static_cast<int32_t>(at), QON_SEEK_BEGIN);
    if (st == 0) st = QonZStorageReadExact(storage, buf, static_cast<int32_t>(len));
    if (st == 0) st = t.SetValueBytes(buf, bigEndian);
    if (st != 0) break;
  }
  QonZStorageSeek(storage, afterEntries, QON_SEEK_BEGIN);
  return st;
}

// ---- writing ---------------------------------------------------------------

int32_t QonZTiffExifIFD::GetWriteSize() const {
  // The 6 is the 2-byte count plus the 4-byte next-IFD offset. Three tags, one of them with a
  // padded area of 10 bytes, give 6 + 36 + 10 = 52.
  int64_t total = 6 + 12 * int64_t{tagCount_};
  for (const Element* e = tags_.GetHead(); e; e = NextIn(tags_, e)) {
    uint32_t padded = 0;
    if (e->value.NeedsValueArea(&padded)) total += padded;
  }
  return total > INT32_MAX ? -1 : static_cast<int32_t>(total);
}

// Works in two passes over the list, first entries and then value areas. Both must take the same
// tags in the same order with the same padded lengths, or the offsets in the table would point at
// the wrong bytes. An IFD without tags is refused.
int16_t QonZTiffExifIFD::WriteTo(QonZStorage* storage, bool bigEndian, int32_t headerPos, bool last,
                                 uint32_t nextIfdBase) {
  if (storage == nullptr || tagCount_ == 0) return kFail;
  uint8_t countBytes[2];
  WriteUInt16(countBytes, tagCount_, bigEndian);
  int16_t st = QonZStorageWriteExact(storage, countBytes, 2);
  if (st != 0) return st;
  // This is the position just after the count. With p = 10, the header at 0 and two tags, the
  // value areas begin at 10 + 24 + 4 = 38.
  int32_t p = QonZStorageTell(storage);
  if (p < 0) return kFail;

  QonZBuffer<uint8_t> entries;
  if (entries.Alloc(12 * tagCount_ + 4, true) == nullptr) return kFail;
  // Offsets are 32-bit words of the file: a layout that leaves them fails.
  int64_t a = int64_t{p} + 12 * int64_t{tagCount_} + 4 - headerPos;
  int32_t i = 0;
  for (Element* e = tags_.GetHead(); e; e = NextIn(tags_, e), ++i) {
    QonZTiffExifTag& t = e->value;
    // Checked before the cast, which would otherwise wrap a large offset to a small one.
    if (a < 0 || a > UINT32_MAX) return kFail;
    st = t.WriteEntry(entries.At(12 * i), static_cast<uint32_t>(a), bigEndian);
    if (st != 0) return st;
    uint32_t padded = 0;
    // Where the values went, counted from the header as a reader counts
    // them: the value area, or the entry's value field (entry + 8).
    if (t.NeedsValueArea(&padded)) {
      t.SetValueOffset(static_cast<uint32_t>(a));
      a += padded;
    } else {
      t.SetValueOffset(static_cast<uint32_t>(int64_t{p} - headerPos + 12 * i + 8));
    }
  }
  // Here a has moved past the last value area. With nextIfdBase 100 and a = 50 the next IFD is
  // announced at 150, and the caller has to place it there.
  int64_t next = last ? 0 : int64_t{nextIfdBase} + a;
  if (a > UINT32_MAX || next > UINT32_MAX) return kFail;
  WriteUInt32(entries.At(12 * tagCount_), static_cast<uint32_t>(next), bigEndian);
  st = QonZStorageWriteExact(storage, entries.GetData(), 12 * tagCount_ + 4);
  if (st != 0) return st;

  QonZBuffer<uint8_t> scratch;
  for (Element* e = tags_.GetHead(); e; e = NextIn(tags_, e)) {
    uint32_t padded = 0;
    if (!e->value.NeedsValueArea(&padded)) continue;
    // A tag read without its values has nothing to write: refused before
    // room is taken for the length its count claims.
    if (uint64_t(e->value.GetDataSize()) + 1 < padded) return kFail;
    uint8_t* buf = padded <= uint32_t(INT32_MAX) ? Scratch(&scratch, padded) : nullptr;
    if (buf == nullptr) return kFail;
    st = e->value.WriteValueBytes(buf, &padded, bigEndian);
    if (st == 0) st = QonZStorageWriteExact(storage, buf, static_cast<int32_t>(padded));
    if (st != 0) return st;
  }
  return 0;
}

// Writes to a memory storage first, so the caller's buffer is not touched unless the whole IFD was
// written. The offsets still depend on headerPos: for an IFD at position 0 of the buffer, -8 makes
// them count as if the header stood 8 bytes before it.
int16_t QonZTiffExifIFD::WriteToBuffer(QonZBuffer<uint8_t>* out, bool bigEndian, int32_t headerPos, bool last,
                                       uint32_t nextIfdBase) {
  if (out == nullptr) return kFail;
  QonZStorageMemoryWrite memory;
  memory.SetGrowStep(65536);
  int16_t st = WriteTo(&memory, bigEndian, headerPos, last, nextIfdBase);
  if (st != 0) return st;
  int32_t n = memory.GetSize();
  if (n <= 0 || memory.GetData() == nullptr) return kFail;
  if (out->AllocAndLink(n, out->IsOwner()) == nullptr) return kFail;
  std::memcpy(out->GetData(), memory.GetData(), size_t(n));
  return 0;
}

// ---- tag list --------------------------------------------------------------

QonZTiffExifIFD::Element* QonZTiffExifIFD::Find(uint16_t id, int32_t* index) {
  // Scans to the end instead of stopping at a greater id, so a tag is found even when the list is
  // out of order. The index is left unchanged when nothing matches.
  int32_t i = 0;
  for (Element* e = tags_.GetHead(); e; e = NextIn(tags_, e), ++i) {
    if (e->value.GetId() == id) {
      if (index) *index = i;
      return e;
    }
  }
  return nullptr;
}

int16_t QonZTiffExifIFD::FindTag(QonZTiffExifTag* out, uint16_t id, int32_t* index) {
  Element* e = Find(id, index);
  if (e == nullptr) return kFail;
  if (out) return out->Assign(e->value);
  return 0;
}

int16_t QonZTiffExifIFD::GetTagAt(QonZTiffExifTag* out, int32_t index) {
  if (out == nullptr || index < 0 || index >= tagCount_) return kFail;
  Element* e = tags_.GetAt(index);
  return e ? out->Assign(e->value) : kFail;
}

// Replaces the tag where it stands. If the new tag has another id it is not moved, so keeping the
// ascending order is up to the caller.
int16_t QonZTiffExifIFD::SetTagAt(const QonZTiffExifTag& tag, int32_t index) {
  if (index < 0 || index >= tagCount_) return kFail;
  Element* e = tags_.GetAt(index);
  return e ? e->value.Assign(tag) : kFail;
}

// Only position -2 looks at the ids; -1 and an explicit index can break the ascending order, which
// WriteTo then writes as it finds it.
int16_t QonZTiffExifIFD::InsertTag(const QonZTiffExifTag& tag, int32_t position) {
  if (tagCount_ >= kMaxTags) return kFail;
  int32_t index = position;
  if (position == -2) {
    index = 0;
    // Equal ids are passed too, so the newcomer goes behind them: 257 put into 256, 257, 257, 259
    // gets index 3.
    for (Element* e = tags_.GetHead(); e && e->value.GetId() <= tag.GetId(); e = NextIn(tags_, e))
      ++index;
  } else if (position == -1) {
    index = tagCount_;
  }
  if (index < 0 || index > tagCount_) return kFail;
  if (tags_.InsertAt(index, tag) != 0) return kFail;
  ++tagCount_;
  return 0;
}

// Later tags with the same id stay as they are, since only the first match is assigned.
int16_t QonZTiffExifIFD::SetTag(const QonZTiffExifTag& tag) {
  Element* e = Find(tag.GetId(), nullptr);
  if (e) return e->value.Assign(tag);
  return InsertTag(tag, -2);
}

int16_t QonZTiffExifIFD::DeleteTagAt(int32_t index) {
  if (index < 0 || index >= tagCount_ || tags_.DeleteAt(index) != 0) return kFail;
  --tagCount_;
  return 0;
}

// The unkept ids go as well, so a new read does not mix its refused entries with those of an
// earlier one.
int16_t QonZTiffExifIFD::DeleteAllTags() {
  tags_.DeleteAll();
  tagCount_ = 0;
  unkept_.clear();
  return 0;
}

// ---- lookups ---------------------------------------------------------------

int16_t QonZTiffExifIFD::GetIntegerTag(int32_t* out, uint16_t id) {
  Element* e = Find(id, nullptr);
  return e ? e->value.GetIntegerAt(out, 0) : kFail;
}

// A stored value equal to the failure value looks the same as a missing tag; callers that must
// tell them apart use GetIntegerTag.
int32_t QonZTiffExifIFD::IntegerOr(uint16_t id, int32_t failure) {
  int32_t v = 0;
  return GetIntegerTag(&v, id) == 0 ? v : failure;
}

// The other bits are ignored: values 1 and 3 give 1, values 0 and 2 give 0.
int32_t QonZTiffExifIFD::IsReducedImage() {
  int32_t v = 0;
  return GetIntegerTag(&v, 254) == 0 ? (v & 1) : -1;
}

// The search is shared and the tag's member function passed in does the conversion. That getter
// settles which stored types are accepted, and its element type must match the buffer's.
template <class T>
int16_t QonZTiffExifIFD::GetArray(uint16_t id, QonZBuffer<T>* out,
                                  int16_t (QonZTiffExifTag::*get)(QonZBuffer<T>*) const) {
  Element* e = Find(id, nullptr);
  return e ? (e->value.*get)(out) : kFail;
}

int16_t QonZTiffExifIFD::GetStripOffsets(QonZBuffer<uint32_t>* out) {
  return GetArray(273, out, &QonZTiffExifTag::GetLongArray);
}
int16_t QonZTiffExifIFD::GetStripByteCounts(QonZBuffer<uint32_t>* out) {
  return GetArray(279, out, &QonZTiffExifTag::GetIntegerArray);
}
int16_t QonZTiffExifIFD::GetMinSampleValue(QonZBuffer<uint16_t>* out) {
  return GetArray(280, out, &QonZTiffExifTag::GetShortArray);
}
int16_t QonZTiffExifIFD::GetMaxSampleValue(QonZBuffer<uint16_t>* out) {
  return GetArray(281, out, &QonZTiffExifTag::GetShortArray);
}
int16_t QonZTiffExifIFD::GetTileOffsets(QonZBuffer<uint32_t>* out) {
  return GetArray(324, out, &QonZTiffExifTag::GetLongArray);
}
int16_t QonZTiffExifIFD::GetTileByteCounts(QonZBuffer<uint32_t>* out) {
  return GetArray(325, out, &QonZTiffExifTag::GetIntegerArray);
}
int16_t QonZTiffExifIFD::GetReferenceBlackWhite(QonZBuffer<uint32_t>* out) {
  return GetArray(532, out, &QonZTiffExifTag::GetLongArray);
}
int16_t QonZTiffExifIFD::GetCFAPlaneColor(QonZBuffer<uint8_t>* out) {
  return GetArray(50710, out, &QonZTiffExifTag::GetByteArray);
}
int16_t QonZTiffExifIFD::GetLinearizationTable(QonZBuffer<uint16_t>* out) {
  return GetArray(50712, out, &QonZTiffExifTag::GetShortArray);
}
int16_t QonZTiffExifIFD::GetBlackLevel(QonZBuffer<double>* out) {
  return GetArray(50714, out, &QonZTiffExifTag::GetDoubleArray);
}
int16_t QonZTiffExifIFD::GetBlackLevelDeltaH(QonZBuffer<double>* out) {
  return GetArray(50715, out, &QonZTiffExifTag::GetDoubleArray);
}
int16_t QonZTiffExifIFD::GetBlackLevelDeltaV(QonZBuffer<double>* out) {
  return GetArray(50716, out, &QonZTiffExifTag::GetDoubleArray);
}
int16_t QonZTiffExifIFD::GetWhiteLevel(QonZBuffer<uint32_t>* out) {
  return GetArray(50717, out, &QonZTiffExifTag::GetIntegerArray);
}
int16_t QonZTiffExifIFD::GetAnalogBalance(QonZBuffer<double>* out) {
  return GetArray(50727, out, &QonZTiffExifTag::GetDoubleArray);
}
int16_t QonZTiffExifIFD::GetAsShotNeutral(QonZBuffer<double>* out) {
  return GetArray(50728, out, &QonZTiffExifTag::GetDoubleArray);
}

// The outputs are passed in swapped order: stored values 2 and 3 give first = 3 and second = 2.
// GetBlackLevelRepeatDim below keeps the stored order.
int16_t QonZTiffExifIFD::GetCFARepeatPatternDim(int32_t* first, int32_t* second) {
  return GetIntegerPair(33421, true, second, first);
}

int16_t QonZTiffExifIFD::GetBlackLevelRepeatDim(int32_t* rows, int32_t* columns) {
  return GetIntegerPair(50713, true, rows, columns);
}

// Both values are fetched before either output is written, so a failure on the second leaves the
// caller's variables unchanged.
int16_t QonZTiffExifIFD::GetIntegerPair(uint16_t id, bool shortOnly, int32_t* a, int32_t* b) {
  Element* e = Find(id, nullptr);
  if (e == nullptr || e->value.GetCount() != 2 || (shortOnly && e->value.GetType() != QON_TIFF_SHORT)) return kFail;
  int32_t v0 = 0, v1 = 0;
  int16_t st = e->value.GetIntegerAt(&v0, 0);
  if (st == 0) st = e->value.GetIntegerAt(&v1, 1);
  if (st != 0) return st;
  if (a) *a = v0;
  if (b) *b = v1;
  return 0;
}

int16_t QonZTiffExifIFD::GetDoublePair(uint16_t id, double* a, double* b) {
  Element* e = Find(id, nullptr);
  if (e == nullptr || e->value.GetCount() != 2) return kFail;
  double v0 = 0, v1 = 0;
  int16_t st = e->value.GetDoubleAt(&v0, 0);
  if (st == 0) st = e->value.GetDoubleAt(&v1, 1);
  if (st != 0) return st;
  if (a) *a = v0;
  if (b) *b = v1;
  return 0;
}

int16_t QonZTiffExifIFD::GetDefaultScale(double* h, double* v) { return GetDoublePair(50718, h, v); }
int16_t QonZTiffExifIFD::GetDefaultCropOrigin(int32_t* x, int32_t* y) { return GetIntegerPair(50719, false, x, y); }
int16_t QonZTiffExifIFD::GetDefaultCropSize(int32_t* w, int32_t* h) { return GetIntegerPair(50720, false, w, h); }

int16_t QonZTiffExifIFD::GetMatrix(uint16_t id, double m[3][3]) {
  Element* e = Find(id, nullptr);
  if (e == nullptr || m == nullptr || e->value.GetCount() != 9) return kFail;
  // All nine values are collected first, so a value that cannot be converted leaves the caller's
  // matrix untouched.
  double v[9];
  for (uint32_t i = 0; i < 9; ++i) {
    int16_t st = e->value.GetDoubleAt(&v[i], i);
    if (st != 0) return st;
  }
  // Value 5, which is r = 1 and c = 2, lands in m[2][1], so the first index of m is the column of
  // the stored matrix.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[c][r] = v[3 * r + c];
  return 0;
}

int16_t QonZTiffExifIFD::GetBaselineExposure(double* out) {
  Element* e = Find(50730, nullptr);
  return e ? e->value.GetDoubleAt(out, 0) : kFail;
}

int32_t QonZTiffExifIFD::GetCFAPatternCode() {
  int32_t a = 0, b = 0;
  if (GetCFARepeatPatternDim(&a, &b) != 0 || a != 2 || b != 2) return -1;
  Element* e = Find(33422, nullptr);
  // The data size is tested besides the count, since a tag can state a count without holding its
  // values and the comparison below reads 4 bytes.
  if (e == nullptr || e->value.GetType() != QON_TIFF_BYTE || e->value.GetCount() < 4 || e->value.GetDataSize() < 4)
    return -1;
  static const uint8_t kPatterns[12][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0},
                                           {3, 4, 5, 1}, {4, 3, 1, 5}, {5, 1, 3, 4}, {1, 5, 4, 3},
                                           {3, 5, 4, 1}, {5, 3, 1, 4}, {4, 1, 3, 5}, {1, 4, 5, 3}};
  // The row number is the code: the bytes 2, 1, 1, 0 match row 3 and give 3. Bytes after the
  // fourth are not compared.
  for (int32_t code = 0; code < 12; ++code)
    if (std::memcmp(kPatterns[code], e->value.GetData(), 4) == 0) return code;
  return -1;
}
