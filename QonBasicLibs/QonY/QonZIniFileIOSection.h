// One section of an INI text: a name and an ordered list of key=value
// items, with typed access (integers, hexadecimal numbers, reals, booleans
// and enumerations, single or comma-separated) layered on the texts.
//
// Numbers are always written and read with "." whatever the process's
// numeric locale. Values that the plain line form cannot carry back (a
// ";", which starts a comment, a leading '"', or blanks at either end) are
// written in double quotes with inner quotes doubled, and the reader
// undoes that; every other value is written unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "QonBasicLibs/core/QonZListTemplate.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageReadBuffer.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

// Statuses of the settings and parameter readers built on these texts.
constexpr int16_t QON_INI_ERR_NO_SECTION = static_cast<int16_t>(0x9E56);
constexpr int16_t QON_INI_ERR_ENUM_RANGE = static_cast<int16_t>(0x9E57);

// a-z as A-Z, every other byte as it is: how the INI texts compare names
// when case is ignored.
inline char QonZIniFoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Empty mix-in carrying the INI classes' constants.
class QonZInitFileIOTypeDefine {};

// One entry of an enumeration's name table; tables end with a null name.
struct QonZIniEnumName {
  const char* name;
  int32_t value;
};

// "FALSE" = 0, "TRUE" = 1.
extern const QonZIniEnumName QonZIniBoolNames[3];

class QonZIniFileIOSection : public QonZStorageTools, public QonZObjContents, public QonZInitFileIOTypeDefine {
public:
  struct _ITEM {
    _ITEM() = default;
    _ITEM(const char* k, uint8_t hash, const char* v) : key(k), keyHash(hash), value(v) {}
    _ITEM(const char* k, uint8_t hash, std::string_view v)
        : key(k), keyHash(hash), value(v.data(), static_cast<int>(v.size())) {}
    QonZStringEx2 key;  // never empty
    uint8_t keyHash = 0;
    QonZStringEx2 value;
  };

  QonZIniFileIOSection() = default;
  QonZIniFileIOSection(const QonZIniFileIOSection& other);
  QonZIniFileIOSection& operator=(const QonZIniFileIOSection& other);
  ~QonZIniFileIOSection() override = default;

  // XOR of the bytes with a-z folded to A-Z; 0 for a null or empty text.
  static uint8_t HashName(const char* text);
  static uint8_t HashName(std::string_view text);

  void SetName(const char* text);
  const QonZStringEx2& GetName() const { return name_; }
  uint8_t GetNameHash() const { return nameHash_; }
  // Exact or prefix compare, either case-sensitive or ignoring ASCII case.
  bool MatchName(const char* text, bool prefix, bool ignoreCase) const;

  int32_t GetItemCount() const { return items_.GetCount(); }
  const _ITEM* GetItemAt(int32_t index);
  // Removes every item and clears the name.
  void Clear();

  // 0 with the value and index when the key is there, else -1 (the value
  // emptied, the index -1). Keys compare case-sensitively.
  int16_t FindValue(const char* key, QonZStringEx2* value, int32_t* index);
  // Replaces the key's value in its place, or inserts it (when create) at
  // index: -1 appends, 0 first, k after item k-1 (-10202 when none). A new
  // key the file could not read back is refused with -1: one beginning
  // with "[" or a blank, ending with a blank, or holding "=", ";" or a line end.
  int16_t SetValue(const char* key, const char* value, int32_t index, bool create);

  // Typed readers return the number of values stored in out.
  int32_t GetIntArray(const char* key, int32_t* out, int32_t n);
  int32_t GetHexArray(const char* key, uint32_t* out, int32_t n);
  int32_t GetDoubleArray(const char* key, double* out, int32_t n);
  int32_t GetEnum(const char* key, uint8_t* out, const QonZIniEnumName* table, int32_t n);
  int32_t GetBool(const char* key, uint8_t* out, int32_t n);

  int16_t SetIntArray(const char* key, const int32_t* values, int32_t n, int32_t index);
  int16_t SetInt(const char* key, int32_t value, int32_t index);
  int16_t SetHexArray(const char* key, const uint32_t* values, int32_t n, int32_t index);
  int16_t SetHex(const char* key, uint32_t value, int32_t index);
  // Up to 15 significant digits ("%.15g").
  int16_t SetDoubleArray(const char* key, const double* values, int32_t n, int32_t index);
  int16_t SetDouble(const char* key, double value, int32_t index);
  // Names joined by ","; -1 and nothing written when a value has no name.
  int16_t SetEnum(const char* key, const uint8_t* values, int32_t n, const QonZIniEnumName* table, int32_t index);
  int16_t SetBool(const char* key, bool value, int32_t index);

  // SetValue of every item of the other section in order.
  int16_t MergeItems(QonZIniFileIOSection* other, bool create);

  // Reads one section from the read buffer's storage: lines before its
  // header are skipped, the next header is left for the next call. 0 after
  // a header, -1 when none was found.
  int16_t Read(QonZStorageReadBuffer* buffer);
  // "[name]" and one "key=value" line per item, each ending in CR LF.
  int16_t Write(QonZStorage* storage);

private:
  // SetValue with a counted value, as the reader takes it from its line.
  int16_t SetValueText(const char* key, std::string_view value, int32_t index, bool create);

  QonZStringEx2 name_;
  uint8_t nameHash_ = 0;
  QonZListTemplate<_ITEM> items_;
  // The item of the key (whose HashName is hash), or null.
  _ITEM* Lookup(const char* key) const { return Lookup(key, HashName(key)); }
  _ITEM* Lookup(const char* key, uint8_t hash) const;
  // Records an item just listed in the index, once there are enough items
  // for one to pay.
  void Remember(_ITEM* item);
  // The item's value text for the key, or null; no copy is made.
  const char* ValueText(const char* key) const;

  // Up to this many items are looked up by walking the list (their key
  // hashes first), with no index to build and free.
  static constexpr int32_t kWalkedItems = 12;
  // Key -> item, beside the list, so that lookups and reading stay linear
  // in long sections; empty while the section has kWalkedItems or fewer.
  // The keys view the items' own key texts, which never change while the
  // item is listed.
  std::unordered_map<std::string_view, _ITEM*> index_;
};
