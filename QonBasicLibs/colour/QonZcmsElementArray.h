// ICC number-array tag elements: "ui08", "ui16", "ui32" and the fixed-point
// arrays "uf32" and "sf32". Values past the count, or of an empty element,
// read as 0.
#pragma once

#include "QonBasicLibs/colour/QonZcmsElement.h"

class QonZcmsElementUI8Array : public QonZcmsElement {
public:
  QonZcmsElementUI8Array(uint8_t* data, uint32_t size);  // at least 8 bytes, else empty
  uint32_t GetCount() const { return data_ ? size_ - 8 : 0; }
  uint8_t GetValue(uint32_t i) const { return i < GetCount() ? Get8(8 + uint64_t{i}) : 0; }
  bool Dump(QonZStringEx2* out) override;
};

class QonZcmsElementUI16Array : public QonZcmsElement {
public:
  QonZcmsElementUI16Array(uint8_t* data, uint32_t size);  // at least 8 bytes, else empty
  uint32_t GetCount() const { return data_ ? (size_ - 8) / 2 : 0; }
  uint16_t GetValue(uint32_t i) const { return i < GetCount() ? Get16(8 + uint64_t{i} * 2) : 0; }
  bool Dump(QonZStringEx2* out) override;
};

class QonZcmsElementUI32Array : public QonZcmsElement {
public:
  QonZcmsElementUI32Array(uint8_t* data, uint32_t size);  // at least 12 bytes, else empty
  uint32_t GetCount() const { return data_ ? (size_ - 8) / 4 : 0; }
  uint32_t GetValue(uint32_t i) const { return i < GetCount() ? Get32(8 + uint64_t{i} * 4) : 0; }
  bool Dump(QonZStringEx2* out) override;
};

// Arrays of 16.16 fixed-point numbers (at least 8 bytes, else empty).
class QonZcmsElementFixed16Array : public QonZcmsElement {
public:
  virtual uint32_t GetCount() const { return data_ ? (size_ - 8) / 4 : 0; }
  // Value i as a double; 0.0 past the count or without data.
  virtual double GetValue(uint32_t i) const = 0;
  bool Dump(QonZStringEx2* out) override;

protected:
  QonZcmsElementFixed16Array(uint8_t* data, uint32_t size) {
    if (data && size >= 8) Adopt(data, size);
  }
  uint32_t RawValue(uint32_t i) const { return i < GetCount() ? Get32(8 + uint64_t{i} * 4) : 0; }
};

class QonZcmsElementU16Fixed16Array : public QonZcmsElementFixed16Array {
public:
  QonZcmsElementU16Fixed16Array(uint8_t* data, uint32_t size) : QonZcmsElementFixed16Array(data, size) {}
  double GetValue(uint32_t i) const override;
};

class QonZcmsElementS15Fixed16Array : public QonZcmsElementFixed16Array {
public:
  QonZcmsElementS15Fixed16Array(uint8_t* data, uint32_t size) : QonZcmsElementFixed16Array(data, size) {}
  double GetValue(uint32_t i) const override;
};
