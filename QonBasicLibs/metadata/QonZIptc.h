// IPTC-NAA records: the data sets an image carries in TIFF tag 33723, in
// Photoshop image resource 1028 (JPEG APP13, Photoshop files). Data sets are
// kept opaque and written back byte for byte; only their length field is
// re-encoded, in the shortest form.
//
// Data set encoding (big-endian): 0x1C, record number, data set number, then
// a 16-bit length 0..32767, or 0x8000 + n followed by the length in n octets
// (extended form, lengths of 32768 or more), then the data bytes.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/metadata/QonZContainer.h"

class QonZIptcElem : public QonZContainer {
public:
  QonZIptcElem() = default;
  QonZIptcElem(const QonZIptcElem& other);
  QonZIptcElem& operator=(const QonZIptcElem& other);
  ~QonZIptcElem() override = default;
  int32_t GetSize() const override { return GetEncodedSize(); }

  // Data length + 5, or for 32768 bytes and more data length + 5 + the
  // number of octets (1 to 4) that hold the length.
  int32_t GetEncodedSize() const;
  // Reads one data set at bytes and returns the bytes it took; 0, with the
  // item unchanged, when byte 0 is not 0x1C, when the header or the data run
  // past the available bytes, or when the extended form names more than four
  // length octets.
  int32_t ParseFrom(const uint8_t* bytes, int64_t available);
  // Writes the data set and returns its encoded size; -1, writing nothing,
  // when capacity is not 0 and smaller than that. Capacity 0: no limit.
  int32_t WriteTo(uint8_t* buffer, int64_t capacity) const;

  uint8_t GetRecordNumber() const { return record_; }
  uint8_t GetDataSetNumber() const { return dataSet_; }
  void SetRecordNumber(uint8_t v) { record_ = v; }
  void SetDataSetNumber(uint8_t v) { dataSet_ = v; }

private:
  uint8_t record_ = 0;
  uint8_t dataSet_ = 0;
};

// The data sets of one image, in file order.
class QonZIptcRecord : public QonZContainerHolder {
public:
  QonZIptcRecord() = default;
  ~QonZIptcRecord() override = default;
  // A new record holding copies of all data sets; null when memory runs out.
  virtual QonZIptcRecord* Clone() const;

  QonZIptcElem* GetElem(int32_t index) const { return static_cast<QonZIptcElem*>(GetAt(index)); }
  // Appends a copy of the data set: its index, or -1 when memory runs out.
  int32_t AddElem(const QonZIptcElem& elem);

  // Replaces the data sets by those of the block. 0 when at least one data
  // set was read (bytes after the last readable data set are ignored) or the
  // length is below 1; 0xFFFF when none could be read.
  int16_t Parse(const uint8_t* bytes, int32_t length);
  int16_t ParseFromBytes(const QonZBuffer<uint8_t>& bytes);
  // The 32-bit elements' memory taken as bytes in memory order.
  int16_t ParseFromLongs(const QonZBuffer<uint32_t>& longs);

  // Sum of the data sets' encoded sizes.
  int32_t GetEncodedSize() const;
  // Writes the data sets one after another; capacity below 1: unchecked.
  // Stops at the first data set that does not fit. 0 when the bytes written
  // equal GetEncodedSize, else 0xFFFF.
  int16_t WriteTo(uint8_t* block, int64_t capacity) const;
  // Allocates out to the encoded size and writes into it (empty for a record
  // without data sets).
  int16_t WriteToBytes(QonZBuffer<uint8_t>* out) const;
  // Allocates (encoded size + 3) / 4 elements, writes the data sets into
  // their bytes and zeroes the 0 to 3 bytes after them.
  int16_t WriteToLongs(QonZBuffer<uint32_t>* out) const;
};
