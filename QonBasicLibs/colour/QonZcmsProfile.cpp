// The ICC profile model: loaded and added tags, tag replacement, layout and
// serialisation.
#include "QonBasicLibs/colour/QonZcmsProfile.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "QonBasicLibs/colour/QonZcmsElementTxtDesc.h"
#include "QonBasicLibs/colour/QonZcmsProfileData.h"
#include "QonBasicLibs/core/QonZByteOrder.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

namespace {

constexpr uint32_t kHeaderSize = 128;
// The table entries start after the 128-byte header and the 4-byte tag count.
constexpr uint32_t kTableStart = 132;
// An entry is three big-endian words: signature, offset of the data from the profile start, and
// size in bytes.
constexpr uint32_t kEntrySize = 12;

// Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8. Working in 64 bits keeps sizes near the
// 32-bit limit from wrapping to 0.
uint64_t RoundUp4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

}  // namespace

QonZcmsHeader::QonZcmsHeader() {
  std::memset(bytes_, 0, sizeof bytes_);
  QonZPutBigEndian32(bytes_, kHeaderSize);
  std::memcpy(bytes_ + 36, "acsp", 4);
}

// Runs the default constructor first, so null bytes still give a header with its size and "acsp"
// mark set.
QonZcmsHeader::QonZcmsHeader(const uint8_t* bytes) : QonZcmsHeader() {
  if (bytes) std::memcpy(bytes_, bytes, sizeof bytes_);
}

uint32_t QonZcmsHeader::Get32(uint32_t offset) const {
  // The last offset with four bytes left is 124; anything above reads as 0.
  return offset <= kHeaderSize - 4 ? QonZGetBigEndian32(bytes_ + offset) : 0;
}

void QonZcmsHeader::SetProfileSize(uint32_t size) { QonZcmsSetWord0(this, size); }

QonZcmsTagEntry::QonZcmsTagEntry(uint32_t signature) { QonZPutBigEndian32(bytes_, signature); }

uint32_t QonZcmsGetWord0(const QonZcmsHeader& r) { return QonZGetBigEndian32(r.GetBytes()); }
uint32_t QonZcmsGetWord1(const QonZcmsHeader& r) { return QonZGetBigEndian32(r.GetBytes() + 4); }
uint32_t QonZcmsGetWord2(const QonZcmsHeader& r) { return QonZGetBigEndian32(r.GetBytes() + 8); }
void QonZcmsSetWord0(QonZcmsHeader* r, uint32_t v) { QonZPutBigEndian32(r->GetBytes(), v); }
void QonZcmsSetWord1(QonZcmsHeader* r, uint32_t v) { QonZPutBigEndian32(r->GetBytes() + 4, v); }
void QonZcmsSetWord2(QonZcmsHeader* r, uint32_t v) { QonZPutBigEndian32(r->GetBytes() + 8, v); }
uint32_t QonZcmsGetWord0(const QonZcmsTagEntry& r) { return QonZGetBigEndian32(r.GetBytes()); }
uint32_t QonZcmsGetWord1(const QonZcmsTagEntry& r) { return QonZGetBigEndian32(r.GetBytes() + 4); }
uint32_t QonZcmsGetWord2(const QonZcmsTagEntry& r) { return QonZGetBigEndian32(r.GetBytes() + 8); }
void QonZcmsSetWord0(QonZcmsTagEntry* r, uint32_t v) { QonZPutBigEndian32(r->GetBytes(), v); }
void QonZcmsSetWord1(QonZcmsTagEntry* r, uint32_t v) { QonZPutBigEndian32(r->GetBytes() + 4, v); }
void QonZcmsSetWord2(QonZcmsTagEntry* r, uint32_t v) { QonZPutBigEndian32(r->GetBytes() + 8, v); }

QonZcmsProfile::~QonZcmsProfile() { QonZcmsProfile::Clear(); }

// The gate for everything read from a loaded profile: CopyTagDataAt and WriteToStorage later add
// an entry's offset to bytes_ with no check of their own, so each entry has to be proved in range
// here.
bool QonZcmsProfile::CheckLoadedBytes(uint32_t available) const {
  if (available < kTableStart) return false;
  const uint32_t size = QonZGetBigEndian32(bytes_);
  // The size comes from the header and may be smaller than what is available; the table and tags
  // are then held to the smaller figure.
  if (size < kTableStart || size > available) return false;
  const uint64_t count = QonZGetBigEndian32(bytes_ + kHeaderSize);
  // The count is 64-bit, so multiplying it cannot wrap. Ten tags need 132 + 120 = 252 bytes.
  if (kTableStart + count * kEntrySize > size) return false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes_ + kTableStart + i * kEntrySize;
    if (uint64_t{QonZGetBigEndian32(e + 4)} + QonZGetBigEndian32(e + 8) > size) return false;
  }
  return true;
}

// Takes ownership of data whatever the outcome: on failure the second Clear deletes it, so the
// caller must not use or delete it afterwards. A profile held before is dropped first, along with
// its added tags.
bool QonZcmsProfile::Attach(QonZcmsProfileData* data) {
  Clear();
  data_ = data;
  attachStatus_ = QON_CMS_FAIL;
  int32_t available = 0;
  const uint8_t* bytes = nullptr;
  if (data && data->HasData()) {
    data->GetStorage()->Seek(0, QON_SEEK_BEGIN);
    bytes = data->GetStorage()->GetPointer(&available);
  }
  if (bytes) {
    // Must be set before the check, which reads through bytes_ and not through an argument.
    bytes_ = bytes;
    if (CheckLoadedBytes(uint32_t(available))) {
      loadedCount_ = QonZGetBigEndian32(bytes_ + kHeaderSize);
      loadedTable_ = bytes_ + kTableStart;
      attachStatus_ = QON_CMS_OK;
      return true;
    }
    // Separates bytes that were there but failed the check from the case where no bytes could be
    // had at all, which stays QON_CMS_FAIL.
    attachStatus_ = QON_CMS_ERR_BAD_DATA;
  }
  const int16_t status = attachStatus_;
  Clear();
  attachStatus_ = status;
  return false;
}

void QonZcmsProfile::Clear() {
  delete data_;
  data_ = nullptr;
  // Points into the storage of the data object just deleted, as loadedTable_ does, so both have to
  // be nulled with it.
  bytes_ = nullptr;
  // Walks the capacity, not the count: GrowAdded zeroes new slots, and freeing a null pointer does
  // nothing. The tag buffers come from calloc and need free, while the arrays need delete[].
  for (uint32_t i = 0; i < addedCapacity_; ++i) std::free(addedData_[i]);
  delete[] addedData_;
  delete[] addedTable_;
  addedData_ = nullptr;
  addedTable_ = nullptr;
  delete header_;
  header_ = nullptr;
  loadedCount_ = addedCapacity_ = addedCount_ = 0;
  loadedTable_ = nullptr;
}

const char* QonZcmsProfile::GetFileName() { return data_ ? data_->GetFileName() : nullptr; }

// Gives a new header that the caller must delete, taken from the edited header, else the loaded
// bytes, else the defaults. Unlike GetHeader it leaves header_ as it was.
QonZcmsHeader* QonZcmsProfile::CopyHeader() {
  if (header_) return new (std::nothrow) QonZcmsHeader(*header_);
  return bytes_ ? new (std::nothrow) QonZcmsHeader(bytes_) : new (std::nothrow) QonZcmsHeader;
}

QonZcmsHeader* QonZcmsProfile::GetHeader() {
  if (!header_) header_ = bytes_ ? new (std::nothrow) QonZcmsHeader(bytes_) : new (std::nothrow) QonZcmsHeader;
  // The caller gets a separate copy to delete, so changes made to it do not reach the profile.
  return header_ ? new (std::nothrow) QonZcmsHeader(*header_) : nullptr;
}

// Defines the tag numbering that the other methods share: loaded tags first, then added ones. With
// 3 loaded and 2 added, number 4 is added slot 1 and number 5 does not exist.
bool QonZcmsProfile::GetTagEntry(uint32_t number, QonZcmsTagEntry* entry) const {
  if (!entry) return false;
  if (number < loadedCount_) {
    std::memcpy(entry->GetBytes(), loadedTable_ + uint64_t{number} * kEntrySize, kEntrySize);
    return true;
  }
  // The number is not below loadedCount_ here, so the unsigned subtraction cannot wrap.
  if (number - loadedCount_ < addedCount_) {
    *entry = addedTable_[number - loadedCount_];
    return true;
  }
  return false;
}

// Scans in number order until GetTagEntry fails. With duplicate signatures the lowest number wins,
// so a loaded tag hides an added one.
int32_t QonZcmsProfile::FindTag(uint32_t signature) const {
  QonZcmsTagEntry e;
  for (uint32_t n = 0; GetTagEntry(n, &e); ++n)
    if (QonZcmsGetWord0(e) == signature) return int32_t(n);
  return -1;
}

bool QonZcmsProfile::HasTag(uint32_t signature) { return signature != 0 && FindTag(signature) >= 0; }

uint32_t QonZcmsProfile::GetTagCount() { return loadedCount_ + addedCount_; }

uint32_t QonZcmsProfile::GetTagSignatureByNumber(uint32_t number) {
  // Numbers count from 1 here, unlike in GetTagSignature: 1 is the first tag and 0 gives signature
  // 0.
  return number == 0 ? 0 : GetTagSignature(number - 1);
}

uint32_t QonZcmsProfile::GetTagSignature(uint32_t number) {
  QonZcmsTagEntry e;
  return GetTagEntry(number, &e) ? QonZcmsGetWord0(e) : 0;
}

QonZcmsElement* QonZcmsProfile::GetElement(uint32_t signature) {
  const int32_t n = signature ? FindTag(signature) : -1;
  return n < 0 ? nullptr : GetElementAt(n);
}

// On success the caller owns the copy, which comes from malloc and so must go back through free.
uint8_t* QonZcmsProfile::CopyTagData(uint32_t signature, uint32_t* size) {
  const int32_t n = signature ? FindTag(signature) : -1;
  return n < 0 ? nullptr : CopyTagDataAt(n, size);
}

QonZcmsElement* QonZcmsProfile::CreateDefaultElement(uint32_t signature) {
  // Tag signatures that share a case group start out with the same element type; a signature not
  // listed gives null.
  switch (signature) {
    case QonZcmsSignature("rXYZ"):
    case QonZcmsSignature("gXYZ"):
    case QonZcmsSignature("bXYZ"):
    case QonZcmsSignature("wtpt"):
    case QonZcmsSignature("bkpt"):
    case QonZcmsSignature("lumi"):
      return QonZcmsElement::CreateEmpty(QonZcmsSignature("XYZ "));
    case QonZcmsSignature("rTRC"):
    case QonZcmsSignature("gTRC"):
    case QonZcmsSignature("bTRC"):
      return QonZcmsElement::CreateEmpty(QonZcmsSignature("curv"));
    case QonZcmsSignature("cprt"):
      return QonZcmsElement::CreateEmpty(QonZcmsSignature("text"));
    case QonZcmsSignature("desc"):
    case QonZcmsSignature("dmnd"):
    case QonZcmsSignature("dmdd"):
    case QonZcmsSignature("vued"):
    case QonZcmsSignature("pseq"):
      return QonZcmsElement::CreateEmpty(QonZcmsSignature("desc"));
    case QonZcmsSignature("meas"):
      return QonZcmsElement::CreateEmpty(QonZcmsSignature("meas"));
    case QonZcmsSignature("tech"):
      return QonZcmsElement::CreateEmpty(QonZcmsSignature("sig "));
    case QonZcmsSignature("view"):
      return QonZcmsElement::CreateEmpty(QonZcmsSignature("view"));
    default:
      return nullptr;
  }
}

bool QonZcmsProfile::GetTagText(uint32_t signature, QonZStringEx2* out) {
  QonZcmsElement* element = GetElement(signature);
  if (!element) return false;
  bool ok = true;
  const char* text = nullptr;
  std::string plain;
  // The casts below rely on the type read here to pick the matching element class.
  if (element->GetType() == QonZcmsSignature("desc")) {
    text = static_cast<QonZcmsElementTxtDesc*>(element)->GetAsciiText();
  } else if (element->GetType() == QonZcmsSignature("text")) {
    // Kept in a string declared outside the branch, because text points into it until the
    // assignment below.
    plain = static_cast<QonZcmsElementText*>(element)->GetText();
    text = plain.c_str();
  } else {
    ok = false;
  }
  // Must come before the delete, as the text of a "desc" element is reached through the element. A
  // null out makes the call a mere test for a text tag.
  if (ok && out) *out = text ? text : "";
  delete element;
  return ok;
}

QonZcmsElement* QonZcmsProfile::GetElementAt(int32_t number) {
  uint32_t size = 0;
  uint8_t* copy = CopyTagDataAt(number, &size);
  if (!copy) return nullptr;
  QonZcmsElement* element = QonZcmsElement::CreateFromData(copy, size);
  // An element that did not take the copy (none made, or one that broke its
  // type's size rule) leaves it to be freed here.
  if (!element || element->GetData() != copy) std::free(copy);
  return element;
}

uint8_t* QonZcmsProfile::CopyTagDataAt(int32_t number, uint32_t* size) {
  QonZcmsTagEntry e;
  // A tag of size 0 counts as having no data, so it gives null just as an unknown number does.
  if (number < 0 || !GetTagEntry(uint32_t(number), &e) || QonZcmsGetWord2(e) == 0) return nullptr;
  const uint32_t tagSize = QonZcmsGetWord2(e);
  // Loaded data is found by its offset in the profile. Added data has its own buffer, and the
  // offset in its entry is only a layout position.
  const uint8_t* source = uint32_t(number) < loadedCount_ ? bytes_ + QonZcmsGetWord1(e)
                                                         : addedData_[uint32_t(number) - loadedCount_];
  if (!source) return nullptr;
  auto* copy = static_cast<uint8_t*>(std::malloc(tagSize));
  if (!copy) return nullptr;
  std::memcpy(copy, source, tagSize);
  if (size) *size = tagSize;
  return copy;
}

// Moves the added tags to larger arrays, each shift slots further on; capacity must be at least
// addedCapacity_ + shift. Buffer pointers are moved and not copied. If either allocation fails,
// the old arrays stay in use.
bool QonZcmsProfile::GrowAdded(uint32_t capacity, uint32_t shift) {
  auto* table = new (std::nothrow) QonZcmsTagEntry[capacity];
  auto* data = new (std::nothrow) uint8_t*[capacity]();
  if (!table || !data) {
    delete[] table;
    delete[] data;
    return false;
  }
  for (uint32_t j = 0; j < addedCapacity_; ++j) {
    table[j + shift] = addedTable_[j];
    data[j + shift] = addedData_[j];
  }
  delete[] addedTable_;
  delete[] addedData_;
  addedTable_ = table;
  addedData_ = data;
  addedCapacity_ = capacity;
  return true;
}

// Copies loaded tags into the front of the added arrays, since the loaded bytes are read-only and
// cannot take a replacement. Tag numbers stay the same.
bool QonZcmsProfile::DetachLoadedTags() {
  const uint32_t loaded = loadedCount_;
  if (loaded == 0) return true;
  if (addedCount_ > 0) {
    // Opens a gap in front for the loaded tags. With 3 loaded and capacity 10, added slot 0 moves
    // to slot 3 and the capacity becomes 13.
    if (!GrowAdded(loaded + addedCapacity_, loaded)) return false;
  } else if (addedCapacity_ < loaded) {
    if (!GrowAdded(addedCapacity_ + loaded, 0)) return false;
  }
  for (uint32_t i = 0; i < loaded; ++i) {
    const uint32_t signature = GetTagSignature(i);
    QonZcmsElement* element = GetElementAt(int32_t(i));
    if (element) {
      StoreTag(int32_t(i), signature, element);
      delete element;
    }
  }
  // These change only after the loop, because GetTagSignature and GetElementAt need the loaded
  // count and table to find their source. bytes_ stays, as a header may still be copied from it.
  addedCount_ += loaded;
  loadedCount_ = 0;
  loadedTable_ = nullptr;
  return true;
}

// The position is a slot in the added arrays, not a tag number. The element is copied, so the
// caller keeps it; the entry's offset is left for LayOut.
bool QonZcmsProfile::StoreTag(int32_t position, uint32_t signature, QonZcmsElement* element) {
  const uint32_t size = element->GetSize();
  if (size == 0 || position < 0 || uint32_t(position) >= addedCapacity_) return false;
  // Allocated in whole 4-byte units and zeroed, so a 5-byte tag has three zero bytes after it.
  auto* buffer = static_cast<uint8_t*>(std::calloc(RoundUp4(size), 1));
  if (!buffer) return false;
  if (!element->CopyTo(buffer, size)) {
    std::free(buffer);
    return false;
  }
  // The old data goes only once the new is in hand, so a failed store
  // leaves the entry and its data matching.
  std::free(addedData_[position]);
  addedData_[position] = buffer;
  QonZcmsSetWord0(&addedTable_[position], signature);
  QonZcmsSetWord2(&addedTable_[position], size);
  return true;
}

bool QonZcmsProfile::AddTag(uint32_t signature, QonZcmsElement* element) {
  if (!element || element->GetSize() == 0) return false;
  if (addedCount_ == addedCapacity_ && !GrowAdded(addedCapacity_ + 10, 0)) return false;
  // The slot is claimed before the store and given back below if the store fails.
  const int32_t position = int32_t(addedCount_++);
  if (StoreTag(position, signature, element)) return true;
  --addedCount_;
  return false;
}

bool QonZcmsProfile::SetTag(uint32_t signature, QonZcmsElement* element) {
  if (!element) return false;
  // Signature 0 is never looked up, so such a tag is appended rather than replacing another.
  const int32_t found = (signature == 0 || GetTagCount() == 0) ? -1 : FindTag(signature);
  bool ok;
  if (found < 0) {
    ok = AddTag(signature, element);
  } else {
    if (uint32_t(found) < loadedCount_ && !DetachLoadedTags()) return false;
    // After a detach loadedCount_ is 0, so the tag number is already the slot. Without one, number
    // 4 behind 3 loaded tags becomes slot 1.
    ok = StoreTag(found - int32_t(loadedCount_), signature, element);
  }
  if (ok) LayOut();
  return ok;
}

bool QonZcmsProfile::SetTagBytes(uint32_t signature, uint8_t* data, uint32_t size) {
  QonZcmsElement* element = QonZcmsElement::CreateFromData(data, size);
  if (!element) return false;
  const bool ok = SetTag(signature, element);
  // The caller's bytes go back to the caller; fresh data the element made
  // of its own is freed with it.
  if (element->GetData() == data) element->DetachData(nullptr);
  delete element;
  return ok;
}

// Assigns offsets to the added tags and updates the profile size in the header. It has to run
// after each change to the tags, as SetTag does.
void QonZcmsProfile::LayOut() {
  QonZcmsHeader* header = GetHeader();
  if (!header) return;
  const uint32_t count = GetTagCount();
  uint64_t position = kTableStart + uint64_t{count} * kEntrySize;
  QonZcmsTagEntry e;
  for (uint32_t n = 0; GetTagEntry(n, &e); ++n) {
    // Loaded entries keep the offsets of the loaded bytes, where their data is still read, but
    // their sizes still advance the position.
    if (n >= loadedCount_) QonZcmsSetWord1(&addedTable_[n - loadedCount_], uint32_t(position));
    // With 3 tags the data starts at 168; a 5-byte tag ends at 173, so the next one starts at 176.
    position = RoundUp4(position + QonZcmsGetWord2(e));
  }
  header->SetProfileSize(uint32_t(position));
  // GetHeader returned a separate copy, so deleting the old header leaves the new one intact.
  delete header_;
  header_ = header;
}

int16_t QonZcmsProfile::WriteToStorage(QonZStorage* destination) {
  if (!destination) return QON_CMS_FAIL;
  QonZcmsHeader* header = CopyHeader();
  if (!header) return QON_CMS_FAIL;
  // Tags with data, in number order.
  struct Piece {
    uint32_t signature, size;
    const uint8_t* data;
  };
  // One extra element keeps the array from having length zero in a profile without tags.
  Piece* pieces = new (std::nothrow) Piece[GetTagCount() + 1];
  if (!pieces) {
    delete header;
    return QON_CMS_FAIL;
  }
  uint32_t used = 0;
  QonZcmsTagEntry e;
  for (uint32_t n = 0; GetTagEntry(n, &e); ++n) {
    const uint8_t* d = n < loadedCount_ ? bytes_ + QonZcmsGetWord1(e) : addedData_[n - loadedCount_];
    if (QonZcmsGetWord2(e) && d) pieces[used++] = {QonZcmsGetWord0(e), QonZcmsGetWord2(e), d};
  }
  // Offsets are worked out afresh from the tags actually written, since skipped ones shorten the
  // table. The stored entries are not changed.
  uint64_t position = kTableStart + uint64_t{used} * kEntrySize;
  uint8_t* table = new (std::nothrow) uint8_t[4 + uint64_t{used} * kEntrySize];
  int16_t status = table ? QON_CMS_OK : QON_CMS_FAIL;
  if (table) {
    QonZPutBigEndian32(table, used);
    for (uint32_t i = 0; i < used; ++i) {
      uint8_t* t = table + 4 + uint64_t{i} * kEntrySize;
      QonZPutBigEndian32(t, pieces[i].signature);
      QonZPutBigEndian32(t + 4, uint32_t(position));
      QonZPutBigEndian32(t + 8, pieces[i].size);
      position = RoundUp4(position + pieces[i].size);
    }
    // Checked before anything is written, because the write lengths are signed 32-bit numbers.
    if (position > 0x7FFFFFFF) status = QON_CMS_FAIL;
  }
  if (status == QON_CMS_OK) {
    // The header goes out first, so its size has to be known by now. This is a private copy, and
    // the profile's own header keeps its value.
    header->SetProfileSize(uint32_t(position));
    status = QonZStorageWriteExact(destination, header->GetBytes(), kHeaderSize);
  }
  if (status == QON_CMS_OK)
    status = QonZStorageWriteExact(destination, table, int32_t(4 + uint64_t{used} * kEntrySize));
  static const uint8_t zeros[4] = {};
  for (uint32_t i = 0; i < used && status == QON_CMS_OK; ++i) {
    status = QonZStorageWriteExact(destination, pieces[i].data, int32_t(pieces[i].size));
    // The padding keeps the output in step with the offsets in the table: 5 bytes of data are
    // followed by 3 zeros, and a multiple of 4 by none.
    const uint32_t pad = uint32_t(RoundUp4(pieces[i].size) - pieces[i].size);
    if (status == QON_CMS_OK && pad) status = QonZStorageWriteExact(destination, zeros, int32_t(pad));
  }
  delete[] table;
  delete[] pieces;
  delete header;
  return status;
}
