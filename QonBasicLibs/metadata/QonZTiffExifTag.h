// One field of a TIFF image file directory: tag id, field type, value count,
// the value/offset word of its 12-byte entry and the values in host order
// in a byte block the tag owns. Reads and writes entries and value bytes in
// either byte order, converts values for typed getters and setters, and
// prints a one-line text dump.
//
// The value/offset word: after reading, the file offset of the value area
// (values over 4 bytes) or entry position + 8 (values inside the entry);
// after an IFD is written, where the values went (see QonZTiffExifIFD).
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/metadata/QonZTiffExifBasicFunctions.h"
#include "QonBasicLibs/metadata/QonZTiffExifTagName.h"

class QonZStringEx2;

class QonZTiffExifTag : public QonZTiffExifBasicFunctions {
public:
  // Id 0, type 0, count 0, value/offset word 0, no data.
  QonZTiffExifTag() = default;
  QonZTiffExifTag(const QonZTiffExifTag& other) { Assign(other); }
  QonZTiffExifTag& operator=(const QonZTiffExifTag& other) {
    Assign(other);
    return *this;
  }
  virtual ~QonZTiffExifTag() = default;

  // Copies id, type, count, value/offset word and a fresh copy of the data
  // (this tag's owns flag kept). 0, or 0xFFFF when the copy cannot be had
  // (the tag then holds no data and count 0).
  virtual int16_t Assign(const QonZTiffExifTag& other);

  uint16_t GetId() const { return id_; }
  uint32_t GetType() const { return type_; }
  uint32_t GetCount() const { return count_; }
  uint32_t GetValueOffset() const { return valueOffset_; }
  void SetValueOffset(uint32_t v) { valueOffset_ = v; }
  // The values in host order, count x type size bytes, or null.
  const uint8_t* GetData() const { return data_.GetData(); }
  int32_t GetDataSize() const { return data_.GetCount(); }
  bool HasData() const { return data_.GetData() != nullptr; }

  // File entry and value bytes (0 success, -1 failure).
  // Parses a 12-byte entry found at entryPos relative to the TIFF header.
  // Refuses a type outside 1..13 (count 0 accepted) and a value block
  // whose byte size does not fit a 31-bit length.
  int16_t ReadEntry(const uint8_t* entry, uint32_t entryPos, bool bigEndian);
  // Takes count x type size file bytes; refused when data are present.
  int16_t SetValueBytes(const uint8_t* bytes, bool bigEndian);
  // 12-byte entry; valueAreaOffset goes into the value field when the
  // values do not fit in it.
  int16_t WriteEntry(uint8_t* entry, uint32_t valueAreaOffset, bool bigEndian) const;
  // The value bytes in file order padded to an even length; the padded
  // length is returned through *paddedLength in every case (0 for a bad
  // type). Without a destination only the length is computed.
  int16_t WriteValueBytes(uint8_t* dst, uint32_t* paddedLength, bool bigEndian) const;
  // Whether the padded values exceed the 4-byte entry field.
  bool NeedsValueArea(uint32_t* paddedLength) const;

  // Typed getters: 0, or 0xFFFF (buffer untouched) without data, for a
  // type not accepted or when the buffer cannot be allocated.
  int16_t GetByteArray(QonZBuffer<uint8_t>* out) const;
  int16_t GetUndefinedBytes(QonZBuffer<uint8_t>* out) const;
  int16_t GetShortArray(QonZBuffer<uint16_t>* out) const;
  int16_t GetSShortArray(QonZBuffer<int16_t>* out) const;
  int16_t GetLongArray(QonZBuffer<uint32_t>* out) const;  // LONG or IFD
  int16_t GetSLongArray(QonZBuffer<int32_t>* out) const;
  int16_t GetRationalArray(QonZBuffer<QonZTiffRational>* out) const;
  int16_t GetSRationalArray(QonZBuffer<QonZTiffSRational>* out) const;
  // BYTE, SHORT, LONG and IFD widened to 32 bits.
  int16_t GetIntegerArray(QonZBuffer<uint32_t>* out) const;
  // Integers and rationals (numerator / denominator) as doubles.
  int16_t GetDoubleArray(QonZBuffer<double>* out) const;
  // ASCII: the text set from count bytes; -1 otherwise.
  int16_t GetAscii(QonZStringEx2* out) const;

  // Value index as an integer; 0xFFFF (value untouched) without data, for
  // an index not below count, for IFD or another type outside 1..12, and
  // where no integer value exists (rational with denominator 0, the signed
  // quotient -2147483648 / -1, a real that is NaN or outside 32 bits).
  int16_t GetIntegerAt(int32_t* out, uint32_t index) const;
  // Value index as a double; rationals with denominator 0 give -1e10,
  // quotients are limited to +-1e9. Refusals as GetIntegerAt.
  int16_t GetDoubleAt(double* out, uint32_t index) const;

  // Setters replace id, type, count and data (value/offset word kept):
  // 0; 0xFFFF with count 0 and no data when memory runs out; -1 with the
  // tag unchanged for an empty source.
  int16_t SetByteArray(uint16_t id, const uint8_t* bytes, int32_t count);
  int16_t SetByteArray(uint16_t id, const QonZBuffer<uint8_t>& bytes);
  int16_t SetUndefined(uint16_t id, const uint8_t* bytes, int32_t count);
  int16_t SetAscii(uint16_t id, const char* text);  // the terminator is stored
  int16_t SetAscii(uint16_t id, const QonZStringEx2& text);
  int16_t SetShort(uint16_t id, uint16_t value);
  int16_t SetShortArray(uint16_t id, const uint16_t* values, int32_t count);
  int16_t SetShortArray(uint16_t id, const QonZBuffer<uint16_t>& values);
  int16_t SetLong(uint16_t id, uint32_t value);
  int16_t SetLongArray(uint16_t id, const uint32_t* values, int32_t count);
  int16_t SetLongArray(uint16_t id, const QonZBuffer<uint32_t>& values);
  int16_t SetRational(uint16_t id, uint32_t numerator, uint32_t denominator);
  int16_t SetRationalArray(uint16_t id, const QonZBuffer<QonZTiffRational>& values);
  int16_t SetSRational(uint16_t id, int32_t numerator, int32_t denominator);
  int16_t SetSRationalArray(uint16_t id, const QonZBuffer<QonZTiffSRational>& values);
  // ASCII "YYYY:MM:DD hh:mm:ss" of the current local time (count 20);
  // a failing clock leaves the tag alone and its status is returned.
  int16_t SetDateTimeNow(uint16_t id);

  // Replaces the text of *out with one line describing the tag; names come
  // from the table (null: the default table). Always 0.
  int16_t Dump(QonZStringEx2* out, const QonZTiffExifTagName* names) const;

private:
  // Replaces the data by a copy of n bytes of host-order values.
  int16_t SetValues(uint16_t id, uint32_t type, const void* values, int32_t count);
  // Data present, index below count and a type 1..12 with a value there.
  bool HoldsValue(uint32_t index) const;
  // Value index widened: raw word(s) of the value as stored in host order.
  uint32_t Word(uint32_t index) const;

  uint16_t id_ = 0;
  uint32_t type_ = 0;
  uint32_t count_ = 0;
  uint32_t valueOffset_ = 0;
  QonZBuffer<uint8_t> data_;
};
