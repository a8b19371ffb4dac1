// The ICC lookup-table tag elements: lut8Type "mft1" and lut16Type "mft2".
// Layout: channel counts and grid points at bytes 8 to 10, a 3 x 3
// s15Fixed16 matrix at 12; lut16 has its input and output entry counts at
// 48 and 50 and 16-bit tables from 52, lut8 has 256 entries a table and
// byte tables from 48. The input tables, the colour lookup table (output
// channels x grid points ^ input channels values) and the output tables
// follow one another. An element is only adopted when all of them fit.
#pragma once

#include "QonBasicLibs/colour/QonZcmsElement.h"

class QonZcmsElementLut : public QonZcmsElement {
public:
  // Byte 8, 9 and 10; 0 without data.
  uint32_t GetInputChannels() const { return data_ ? GetInputChannelsRaw() : 0; }
  uint32_t GetOutputChannels() const { return data_ ? GetOutputChannelsRaw() : 0; }
  uint32_t GetGridPoints() const { return Get8(10); }
  // Matrix value (row, column) as a double; 0.0 without data or above 2.
  double GetMatrixValue(uint32_t row, uint32_t column) const;
  uint32_t GetInputEntries() const { return data_ ? GetInputEntriesRaw() : 0; }
  uint32_t GetOutputEntries() const { return data_ ? GetOutputEntriesRaw() : 0; }
  // Values as stored; 0 outside the counts or without data.
  uint32_t GetInputTableValue(uint32_t channel, uint32_t entry) const;
  // lut16 as stored, lut8 the byte shifted left by 8.
  uint32_t GetClutValue(uint32_t a, uint32_t b, uint32_t c, uint32_t output) const;
  uint32_t GetOutputTableValue(uint32_t channel, uint32_t entry) const;
  uint32_t GetInputChannelsRaw() const { return Get8(8); }
  uint32_t GetOutputChannelsRaw() const { return Get8(9); }
  virtual uint32_t GetInputEntriesRaw() const = 0;
  virtual uint32_t GetOutputEntriesRaw() const = 0;

  // First value index and value count of the colour lookup table.
  uint64_t GetClutFirst() const { return clutFirst_; }
  uint64_t GetClutCount() const { return clutCount_; }

  bool Dump(QonZStringEx2* out) override;
  bool DumpDetail(QonZStringEx2* out) override;

protected:
  // Adopts the data when it is at least minimum bytes long and every table
  // fits; tableStart: byte of value 0; valueBytes: 1 or 2.
  void AdoptChecked(uint8_t* data, uint32_t size, uint32_t minimum, uint32_t tableStart, uint32_t valueBytes);
  // Table value at index; 0 past the data.
  uint32_t ValueAt(uint64_t index) const;
  virtual uint32_t ClutScale() const { return 0; }

private:
  uint32_t tableStart_ = 0;
  uint32_t valueBytes_ = 1;
  uint64_t clutFirst_ = 0;
  uint64_t clutCount_ = 0;
};

class QonZcmsElementLut8 : public QonZcmsElementLut {
public:
  QonZcmsElementLut8(uint8_t* data, uint32_t size) { AdoptChecked(data, size, 51, 48, 1); }
  uint32_t GetInputEntriesRaw() const override { return 256; }
  uint32_t GetOutputEntriesRaw() const override { return 256; }

protected:
  uint32_t ClutScale() const override { return 8; }
};

class QonZcmsElementLut16 : public QonZcmsElementLut {
public:
  QonZcmsElementLut16(uint8_t* data, uint32_t size) { AdoptChecked(data, size, 54, 52, 2); }
  uint32_t GetInputEntriesRaw() const override { return Get16(48); }
  uint32_t GetOutputEntriesRaw() const override { return Get16(50); }
};
