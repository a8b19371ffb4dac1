// The metadata of Mamiya raw files (MEF). The maker note has no header and
// holds two chained IFDs (Exif byte order, offsets from the TIFF header):
// the first with colour-profile tags (the profile IFD), the second with the
// camera settings and develop data, which become the maker-note tags. A note
// of one IFD gives both lists its tags.
//
// Inside the UNDEFINED data every number is big-endian; a fixed value is 4
// bytes, a signed 16-bit integer part and an unsigned 16-bit fraction. The
// readers give the MEF input its crop margins, white level, white-balance
// setting and table, colour matrices, tone curves and lens data; matrices
// are nine doubles, row by row.
#pragma once

#include <cstdint>

#include "QonBasicLibs/metadata/QonZTiffExifWithMakerNote.h"

// The fixed value at the offset of the size bytes; 0.0 when its 4 bytes
// pass their end.
double ReadFixed16_16(const uint8_t* bytes, int32_t size, int32_t offset);

// The white-balance table of tag 178: four factors per entry, entry i,
// column k at index 4i + k.
using MamiyaWBCalcTable = QonZBuffer<double>;

// Picks the entry for the white balance (2800..10000: kelvin, entry
// value / 100 + 35; other values a preset code, entry code x 7 + fine + 3)
// and turns it into factors: green level g = (e1 + e2) / 2, red e0 / g,
// blue e3 / g. 0; 0xFFFF for a missing output, the value -1, an entry
// outside the table or a green level of 0.
int16_t CalcWhiteBalanceFromTable(const MamiyaWBCalcTable& table, int32_t whiteBalance, int32_t fine, double* red,
                                  double* blue, double* green);

class QonZTiffExifMamiya : public QonZTiffExifWithMakerNote {
public:
  QonZTiffExifMamiya() = default;
  QonZTiffExifMamiya(const QonZTiffExifMamiya&) = default;
  QonZTiffExifMamiya& operator=(const QonZTiffExifMamiya&) = default;
  ~QonZTiffExifMamiya() override = default;

  QonZTiffExif* Clone() const override;
  int32_t GetMakerCode() const override { return 40; }
  // The Exif data, then the two IFDs of the first UNDEFINED MakerNote. A
  // note that cannot be read leaves both lists empty; the status is that of
  // the Exif reading.
  int16_t ReadFrom(QonZStorage* storage) override;
  // The base's listing, then the profile IFD when a tag-name table is set.
  int16_t Dump(DumpTextCallback callback, void* context) override;
  // The IFD starts at the note's first byte.
  int32_t TestMakerNoteHeader(const uint8_t*, int32_t) override { return 0; }
  // The profile IFD chained to the maker-note IFD, as they are read.
  int16_t BuildMakerNote(QonZBuffer<uint8_t>* out, int64_t baseDelta) override;
  // Null installs the Mamiya names (the object starts without names).
  int16_t SetMakerNoteTagNames(const MakerNoteTagNameTable* names) override;

  using QonZTiffExif::Assign;
  // The maker note and the profile IFD.
  virtual int16_t Assign(const QonZTiffExifMamiya& other);
  virtual uint16_t GetProfileTagCount() const { return profile_.GetTagCount(); }
  // -1 outside the list or when absent.
  virtual int16_t GetProfileTagAt(QonZTiffExifTag* out, int32_t index);
  virtual int16_t GetProfileTag(QonZTiffExifTag* out, uint16_t id);
  // -1 unless ifdIndex is 0, when absent or without a value.
  virtual int16_t GetProfileIntegerTag(int32_t* out, int32_t ifdIndex, uint16_t id);
  // Fixed answers for the raw reader: gains 1.0, the built-in matrix, black
  // levels 0, raw option 1. Always 0.
  virtual int16_t GetWhiteBalanceMultipliers(double* red, double* blue);
  virtual int16_t GetColorMatrix(double m[9]);
  virtual int16_t GetBlackLevels(uint16_t levels[4]);
  virtual int16_t GetRawOption(uint16_t* out);
  // The first SHORT of tags 256 and 257 of the first sub-IFD; -1 when
  // either is missing or not SHORT.
  virtual int16_t GetRawImageSize(uint16_t* width, uint16_t* height);

  const QonZTiffExifIFD& GetProfileIfd() const { return profile_; }

  // ---- readers of the maker-note IFD: 0, or -1 with the outputs untouched
  // ---- when the tag is missing, of another type or short ----------------------
  // Tag 153: group-one matrix index (outside 1..3: 0) into first, group-two
  // into second; without the tag both the built-in matrix. Always 0.
  int16_t GetColorSpaceMatrices(double first[9], double second[9], int32_t index);
  // Tag 176: three matrices stored column by column; identities without it.
  // Always 0.
  int16_t GetExtColorSet(double m1[9], double m2[9], double m3[9]);
  // Tag 177: nine curves of 4096 entries into curves[0..8] (c1..c9, stored
  // in the order c4 c5 c6 c1 c2 c3 c7 c8 c9); without it all identity
  // curves 0..4095. Always 0; -1 only when a curve cannot be allocated.
  int16_t GetExtToneSet(QonZBuffer<uint16_t> curves[9]);
  int16_t GetLenzData(QonZBuffer<uint8_t>* out);
  // Crop margins: byte 0 top, 1 bottom, 2 left, 3 right.
  int16_t GetOmissionPixel(QonZBuffer<uint8_t>* out);
  int16_t GetWTLevelLinear(uint16_t* out);
  int16_t GetWhiteBalanceSet(int32_t* out);
  // The setting, with 28..100 (hundreds of kelvin) turned into kelvin.
  int16_t GetWhiteBalanceKelvin(int32_t* out);
  // Bits 0-1, negated when bit 2 is set.
  int16_t GetWhiteBalanceFine(int16_t* out);
  // Tag 179: the four 10-bit column scales / 256.
  int16_t GetWBCalcScale(double scale[4]);
  // Tag 178: 136 entries, each factor / 256 x the column's scale (1.0
  // without tag 179).
  int16_t GetWBCalcTable(MamiyaWBCalcTable* out);
  int16_t GetMakerNoteTag180Value(int32_t* out);
  int16_t GetMakerNoteTag181Value(uint16_t* out);

private:
  // The UNDEFINED data of the tag when it holds at least minSize bytes.
  bool Block(uint16_t id, int64_t minSize, QonZTiffExifTag* t);
  int16_t FirstShort(uint16_t id, uint16_t* out);
  void ReadNote(QonZStorage* storage);

  QonZTiffExifIFD profile_;
};
