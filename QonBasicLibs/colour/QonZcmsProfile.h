// The in-memory form of one ICC profile: a 128-byte header, a tag count, a
// table of 12-byte tag entries and the tag data, all big-endian. The loaded
// bytes stay untouched in the profile data object; tags that are replaced
// or added live in a table of their own, and the header and layout are kept
// up to date for the changed profile, which WriteToStorage serialises.
//
// Tag numbers run over the loaded tags first, then over the added ones.
// Once a loaded tag has been replaced, every tag lives in the added table.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZcmsElement.h"

class QonZcmsProfileData;
class QonZStorage;
class QonZStringEx2;
namespace plat {
struct ColorProfile;
}

// Statuses of profile loading and writing.
constexpr int16_t QON_CMS_OK = 0;
constexpr int16_t QON_CMS_FAIL = -1;
constexpr int16_t QON_CMS_ERR_BAD_DATA = -10005;  // a tag table or tag outside the profile

// The 128-byte profile header as raw big-endian bytes.
class QonZcmsHeader {
public:
  // 128 zero bytes with the size 128 and the signature "acsp" at byte 36.
  QonZcmsHeader();
  // A copy of the first 128 bytes; null gives the default header.
  explicit QonZcmsHeader(const uint8_t* bytes);

  const uint8_t* GetBytes() const { return bytes_; }
  uint8_t* GetBytes() { return bytes_; }
  // The big-endian 32-bit field at offset (0 to 124).
  uint32_t Get32(uint32_t offset) const;
  uint32_t GetProfileSize() const { return Get32(0); }
  void SetProfileSize(uint32_t size);

private:
  uint8_t bytes_[128];
};

// One tag-table entry as its 12 stored big-endian bytes: signature (word 0),
// offset of the tag data from the start of the profile (word 1) and size of
// the tag data (word 2). Arrays of entries lie back to back as in a profile.
class QonZcmsTagEntry {
public:
  QonZcmsTagEntry() = default;
  // Stores only the signature; offset and size stay as they are (zero).
  explicit QonZcmsTagEntry(uint32_t signature);

  const uint8_t* GetBytes() const { return bytes_; }
  uint8_t* GetBytes() { return bytes_; }

private:
  uint8_t bytes_[12] = {};
};

// The big-endian words at bytes 0-3, 4-7 and 8-11 of a header or a tag
// entry: on an entry signature, offset and size; word 0 of a header is the
// profile size.
uint32_t QonZcmsGetWord0(const QonZcmsHeader& record);
uint32_t QonZcmsGetWord1(const QonZcmsHeader& record);
uint32_t QonZcmsGetWord2(const QonZcmsHeader& record);
void QonZcmsSetWord0(QonZcmsHeader* record, uint32_t value);
void QonZcmsSetWord1(QonZcmsHeader* record, uint32_t value);
void QonZcmsSetWord2(QonZcmsHeader* record, uint32_t value);
uint32_t QonZcmsGetWord0(const QonZcmsTagEntry& record);
uint32_t QonZcmsGetWord1(const QonZcmsTagEntry& record);
uint32_t QonZcmsGetWord2(const QonZcmsTagEntry& record);
void QonZcmsSetWord0(QonZcmsTagEntry* record, uint32_t value);
void QonZcmsSetWord1(QonZcmsTagEntry* record, uint32_t value);
void QonZcmsSetWord2(QonZcmsTagEntry* record, uint32_t value);

class QonZcmsProfile {
public:
  QonZcmsProfile() = default;
  virtual ~QonZcmsProfile();
  QonZcmsProfile(const QonZcmsProfile&) = delete;
  QonZcmsProfile& operator=(const QonZcmsProfile&) = delete;

  // Clears, then takes ownership of the data object. False when it is none,
  // holds no storage or no direct pointer, or its bytes are not a profile
  // whose tag table and tag data lie within its size; the object is then
  // deleted and the profile stays empty. GetAttachStatus tells why.
  virtual bool Attach(QonZcmsProfileData* data);
  // Deletes the data object, the added tags and the cached header.
  virtual void Clear();
  // The platform's handle of the opened profile; none here.
  virtual plat::ColorProfile* GetProfileHandle() { return nullptr; }
  virtual bool IsValid() { return true; }
  virtual const char* GetFileName();
  // A new header owned by the caller: the cached one, or one made from the
  // loaded bytes (or from nothing) without caching it.
  virtual QonZcmsHeader* CopyHeader();
  // Caches the header first when none is, then hands out a copy.
  virtual QonZcmsHeader* GetHeader();
  virtual bool HasTag(uint32_t signature);
  virtual uint32_t GetTagCount();
  // Number counted from 1; 0 outside 1 to the tag count.
  virtual uint32_t GetTagSignatureByNumber(uint32_t number);
  // Number from 0; 0 outside the range.
  virtual uint32_t GetTagSignature(uint32_t number);
  // A new element for the first tag with the signature, or none.
  virtual QonZcmsElement* GetElement(uint32_t signature);
  // A copy (malloc, freed by the caller) of the first tag with the signature.
  virtual uint8_t* CopyTagData(uint32_t signature, uint32_t* size);
  // A new empty element of the tag's usual type, or none.
  virtual QonZcmsElement* CreateDefaultElement(uint32_t signature);
  // The text of a "desc" or "text" tag; false for other tags.
  virtual bool GetTagText(uint32_t signature, QonZStringEx2* out);
  virtual QonZcmsElement* GetElementAt(int32_t number);
  virtual uint8_t* CopyTagDataAt(int32_t number, uint32_t* size);
  // Replaces the first tag with the signature, or adds one; lays the
  // profile out anew on success.
  virtual bool SetTag(uint32_t signature, QonZcmsElement* element);
  // SetTag with the caller's bytes (which stay the caller's).
  virtual bool SetTagBytes(uint32_t signature, uint8_t* data, uint32_t size);
  virtual bool AddTag(uint32_t signature, QonZcmsElement* element);

  // Why the last Attach failed: QON_CMS_OK, QON_CMS_FAIL (nothing usable
  // given) or QON_CMS_ERR_BAD_DATA.
  int16_t GetAttachStatus() const { return attachStatus_; }
  // Entry of tag number (from 0), with the offset the tag has in the bytes
  // it is read from; false outside the range.
  bool GetTagEntry(uint32_t number, QonZcmsTagEntry* entry) const;
  // Writes the profile: header (with the new size), count, table and the
  // tags in number order, each padded to a multiple of 4. Entries without
  // data are left out. The storage's status, or QON_CMS_FAIL when there is
  // nothing to write from.
  int16_t WriteToStorage(QonZStorage* destination);

private:
  bool DetachLoadedTags();
  bool StoreTag(int32_t position, uint32_t signature, QonZcmsElement* element);
  // Grows the added tables to capacity entries; false (unchanged) on failure.
  bool GrowAdded(uint32_t capacity, uint32_t shift);
  void LayOut();
  int32_t FindTag(uint32_t signature) const;
  bool CheckLoadedBytes(uint32_t available) const;

  QonZcmsProfileData* data_ = nullptr;
  const uint8_t* bytes_ = nullptr;
  QonZcmsHeader* header_ = nullptr;
  uint32_t loadedCount_ = 0;
  const uint8_t* loadedTable_ = nullptr;
  uint32_t addedCapacity_ = 0;
  uint32_t addedCount_ = 0;
  QonZcmsTagEntry* addedTable_ = nullptr;
  uint8_t** addedData_ = nullptr;
  int16_t attachStatus_ = QON_CMS_OK;
};
