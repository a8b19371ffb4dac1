// Filter settings: a parameter class knows its filter by number, holds that
// filter's parameter block (made from the filter's own defaults on first
// use), an enabled flag, and its stored form inside a container stream.
//
// Stored form (little-endian 32-bit words). An outer header of 28 bytes
// (version 1, header size 28, filter id, 16 zero bytes) is followed by the
// class record: version 1, header size 32, data size, the enabled flag as
// one byte, 19 zero bytes, then data-size bytes of parameter block. A list
// is a 28-byte header (version 1, header size 28, count, 16 zero bytes)
// followed by count outer headers with their records.
//
// Readers treat the stream as outside data: every size is checked against
// the end of the data (the chunk being read, else the file) before it is
// used, and a short or corrupted record answers a status. No locks: a class
// belongs to one owner.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZListElement.h"

class QonFBase;
class QonZFileFormat;
class QonZList;

// Statuses of the parameter classes and their stored form.
inline constexpr int16_t kParamNoStorage = -10003;  // block or temporary filter not made
inline constexpr int16_t kParamShortRead = -10707;  // truncated or inconsistent record
inline constexpr int16_t kParamBadVersion = -10708;

// Filter ids.
inline constexpr int32_t kFilterIdCMY3 = 1002;
inline constexpr int32_t kFilterIdKaiga = 1300;
inline constexpr int32_t kFilterIdMetal = 1500;
inline constexpr int32_t kFilterIdMono = 1600;
inline constexpr int32_t kFilterIdPGE7 = 2300;
inline constexpr int32_t kFilterIdSepia2 = 2401;
inline constexpr int32_t kFilterIdSharp = 2500;
inline constexpr int32_t kFilterIdSkin = 2600;

class QonFBaseParamClass : public QonZListElement {
public:
  static constexpr int32_t kOuterHeaderSize = 28;
  static constexpr int32_t kRecordHeaderSize = 32;
  static constexpr int32_t kListHeaderSize = 28;

  // No block, enabled, a free list node.
  QonFBaseParamClass() = default;
  QonFBaseParamClass(const QonFBaseParamClass&) = delete;
  QonFBaseParamClass& operator=(const QonFBaseParamClass&) = delete;
  // Frees the block; the list links are left as they are.
  ~QonFBaseParamClass() override = default;

  virtual int32_t GetFilterId() const = 0;
  // A new filter owned by the caller, or null.
  virtual QonFBase* CreateFilter() = 0;
  virtual int32_t GetParamSize() const = 0;
  // Copies the block into dst, making it from the filter's defaults first
  // when there is none: -1 for a block size below 1, kParamNoStorage when
  // the block or the temporary filter cannot be made, the status of the
  // filter's SetDefaultParam (the class then stays without a block).
  virtual int16_t GetParam(void* dst);
  // Copies GetParamSize bytes from src into the block: -1, kParamNoStorage.
  virtual int16_t SetParam(const void* src);
  // A new class of the same filter holding the same flag and block, or null.
  virtual QonFBaseParamClass* Clone();
  // Reads a class record at the stream's position and leaves the stream
  // behind it: kParamBadVersion, kParamShortRead for a record that does not
  // fit the data or holds fewer block bytes than the block (a longer one is
  // read up to the block, its extra bytes skipped), any stream failure.
  virtual int16_t ReadFrom(QonZFileFormat* stream, void* context);
  // Writes the class record (header, then the block) at the position.
  virtual int16_t WriteTo(QonZFileFormat* stream, void* context);
  virtual bool IsEnabled() const { return enabled_ != 0; }
  virtual void SetEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }
  // Same flag, id and block size, and equal blocks byte for byte (true
  // without comparing for a block size below 1).
  virtual bool IsEqual(QonFBaseParamClass* other);

  // Whether a block has been stored or made.
  bool HasParam() const { return param_ != nullptr; }

private:
  uint8_t* param_ = nullptr;
  QonZBuffer<uint8_t> storage_{&param_, 0, true};
  uint8_t enabled_ = 1;
};

// The class of a filter id: a copy of source (its flag, and its block when
// it holds one of this class's size) or, without source, a fresh class;
// null for an id outside the table or when memory runs out.
QonFBaseParamClass* CreateFilterParamClass(int32_t filterId, QonFBaseParamClass* source);

// One outer header and class record at the stream's position; null for
// another version, an unknown id, a corrupted record or a stream failure.
QonFBaseParamClass* ReadFilterParamClass(QonZFileFormat* stream, void* context);
// Writes the outer header and the class record at the stream's position.
int16_t WriteFilterParamClass(QonFBaseParamClass* paramClass, QonZFileFormat* stream, void* context);
// Reads a list header and its classes at the stream's position, inserting
// them into list from position on (0: in front of the first element).
// kParamBadVersion; kParamShortRead for a header or count that does not fit
// the data; -10202 for a position outside the list; -1 when a record gives
// no class. Classes inserted before a failure stay in the list.
int16_t ReadFilterParamClassList(QonZList* list, QonZFileFormat* stream, int32_t position, void* context);
