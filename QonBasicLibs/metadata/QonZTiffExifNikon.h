// The metadata of Nikon raw files (NEF) and images. The maker note comes in
// two forms: without a header (IFD at the note's first byte, offsets from
// the TIFF header) and with one ("Nikon", then at byte 10 a small TIFF
// header in the Exif byte order whose IFD offset at bytes 14-17 counts, as
// every offset of that IFD, from byte 10). Tag 17 names a sub-image IFD
// (preview and thumbnail). Reading repairs a missing ISO speed from the
// note; the getters give the NEF side the model code, white balance (with
// the per-model layouts of tag 151), the linearisation table and fixed
// defaults.
#pragma once

#include <cstdint>

#include "QonBasicLibs/metadata/QonZTiffExifWithMakerNote.h"

// The four 256-entry tables (values 0..2047) of the encoded white balance
// of two models. None are built in; without them those models get no white
// balance from the note.
struct NikonWhiteBalanceTables {
  const uint16_t* t1;
  const uint16_t* t2;
  const uint16_t* t3;
  const uint16_t* t4;
};
// Installs the tables for every Nikon object (null removes them); the
// previous ones are returned. Set once at start-up, before any reading.
const NikonWhiteBalanceTables* SetNikonWhiteBalanceTables(const NikonWhiteBalanceTables* tables);

// Tags 150 or 140: four values and a curve ending at 4095.
struct NikonLinearizationTable {
  int32_t values[4] = {};
  QonZBuffer<uint16_t> curve;
};

class QonZTiffExifNikon : public QonZTiffExifWithMakerNote {
public:
  static constexpr int32_t kHeadedMinSize = 18;
  // What a headed note is written with: the IFD right after the small TIFF
  // header.
  static constexpr int32_t kWrittenHeaderSize = 18;

  QonZTiffExifNikon();
  QonZTiffExifNikon(const QonZTiffExifNikon&) = default;
  QonZTiffExifNikon& operator=(const QonZTiffExifNikon&) = default;
  ~QonZTiffExifNikon() override = default;

  QonZTiffExif* Clone() const override;
  int32_t GetMakerCode() const override { return 50; }
  // The base's ranges, then those of the sub-image IFD.
  int16_t AddLayoutRegions(QonZMapAnalizeList* map) override;
  // The base's reading, the sub-image IFD (leniently; its failure is not
  // reported), then the ISO repair, whose status is the result.
  int16_t ReadFrom(QonZStorage* storage) override;
  // 0 without header; 10 + the IFD offset for an accepted header; -1 for a
  // short header, an unknown or foreign byte order, or an IFD outside the
  // note. The answer becomes the header size.
  int32_t TestMakerNoteHeader(const uint8_t* bytes, int32_t size) override;
  // 18 for a headed note (its first ten bytes as read, the Exif byte order,
  // the IFD at 8), else 0.
  int32_t GetMakerNoteHeaderSize() override { return headerSize_ > 0 ? kWrittenHeaderSize : 0; }
  int16_t WriteMakerNoteHeader(uint8_t* buffer) override;
  // Byte 10 of a headed note, else the TIFF header.
  int64_t GetMakerNoteOffsetBase(int64_t tiffHeaderPos, uint32_t makerNoteOffset) override;
  // Null selects the Nikon names.
  int16_t SetMakerNoteTagNames(const MakerNoteTagNameTable* names) override;

  using QonZTiffExif::Assign;
  virtual int16_t Assign(const QonZTiffExifNikon& other);
  // The sub-image IFD (index 0 only, when it has tags) and its offset base.
  virtual QonZTiffExifIFD* GetSubImageIfd(int64_t* offsetBase, int32_t ifdIndex);
  // -1 unless ifdIndex is 0 and the tag is present; its list position when asked.
  virtual int16_t GetSubImageTag(QonZTiffExifTag* out, int32_t ifdIndex, uint16_t id, int32_t* position);
  virtual int16_t GetSubImageIntegerTag(int32_t* out, int32_t ifdIndex, uint16_t id);
  // Tag 1 (UNDEFINED, 4 bytes) as a decimal number; bytes below "0" are
  // digit values. -1 when missing or no number.
  virtual int32_t GetMakerNoteVersionNumber();
  virtual double GetGainFactor() { return 1.0; }
  // All 0. Always 0.
  virtual int16_t GetBlackLevels(uint16_t levels[4]);
  // Red and blue relative to green (1.0); 0 from the note, 1 for defaults
  // (all 1.0, or the model's fixed pair), -1 for an unknown model or data
  // too short for the model's layout (outputs unchanged).
  virtual int16_t GetWhiteBalance(double* red, double* blue, double* green);
  // The identity. Always 0.
  virtual int16_t GetColorMatrix(double m[9]);
  // Tag 150 (else 140): 0 with the table filled; the look-up's -1 when both
  // are missing; 0xFFFF for another type or data too short (table untouched).
  virtual int16_t GetLinearizationTable(NikonLinearizationTable* out);
  // The digits of tag 29 (ASCII) as a number (unsigned 32-bit arithmetic);
  // -1 when missing or not ASCII.
  virtual int32_t GetSerialNumberValue();
  // Tag 167; -1 when missing.
  virtual int32_t GetShotCount();
  // Decodes the two levels with the installed tables; without tables they
  // pass through (mod 2048).
  struct LevelPair {
    uint32_t first;
    uint32_t second;
  };
  virtual LevelPair DecodeWhiteBalanceLevels(uint32_t a, uint32_t b, uint8_t count, uint32_t shotCount);
  // 0..9 for the D-series, 100..105 for the E-series (exact Model texts,
  // trailing spaces included), -1 otherwise.
  virtual int32_t GetNikonModelCode();

  // Without ISOSpeedRatings in the Exif data: the second value of maker-note
  // tag 2 (else 19), when SHORT with exactly two values, as ISOSpeedRatings
  // of Exif IFD 0. The store's status, else 0.
  int16_t NikonFixIsoSpeed();

  int32_t GetHeaderSize() const { return headerSize_; }

private:
  void ReadSubImageIfd(QonZStorage* storage);

  int32_t headerSize_ = -1;
  // The first ten bytes of an accepted header, written back in front of
  // the small TIFF header.
  uint8_t headerBytes_[10] = {'N', 'i', 'k', 'o', 'n', 0, 2, 0, 0, 0};
  QonZTiffExifIFD subImage_;
};
