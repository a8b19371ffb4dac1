// The metadata of Minolta raw files (MRW) and images. An MRW file is a chain
// of blocks (4-byte tag, big-endian length, data): "\0MRM" whose length is
// the raw-data position, then "\0PRD" (sensor geometry), "\0TTW" (a TIFF
// structure with the Exif data), "\0WBG" (white-balance coefficients) and
// "\0RIF" (image settings) in any order. Other files are read as plain
// Exif data. The maker note has no header: its IFD starts at the note's
// first byte, offsets from the TIFF header, in the Exif byte order.
//
// The MRW getters answer -1 for a file that was no MRW; their 16- and
// 32-bit fields are read in the byte order of the TIFF block.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/metadata/QonZTiffExifWithMakerNote.h"

class QonZTiffExifMinolta : public QonZTiffExifWithMakerNote {
public:
  static constexpr int32_t kMrwHeaderSize = 48;
  static constexpr int32_t kCameraSettingsBytes = 200;

  QonZTiffExifMinolta();
  QonZTiffExifMinolta(const QonZTiffExifMinolta&) = default;
  QonZTiffExifMinolta& operator=(const QonZTiffExifMinolta&) = default;
  ~QonZTiffExifMinolta() override = default;

  QonZTiffExif* Clone() const override;
  int32_t GetMakerCode() const override { return 60; }
  // The MRW header's fields, the base's ranges, then the raw image and the
  // screen nail.
  int16_t AddLayoutRegions(QonZMapAnalizeList* map) override;
  // An MRW block chain (the first four blocks after MRM), else the base's
  // reading. A failed read or seek inside a block ends the reading with its
  // status; a block of another tag with -1.
  int16_t ReadFrom(QonZStorage* storage) override;
  // Not stated (-1), always.
  int32_t GetColorSpace() override { return -1; }
  int32_t TestMakerNoteHeader(const uint8_t*, int32_t) override { return 0; }
  // With an embedded image: inline in tag 129 when the note has it, else
  // after the IFD with tags 136 (its offset from the offset base) and 137
  // (its length). Without an image, or with one not inline, the tags
  // describing one (2, 128, 129, 136, 137) are removed.
  int16_t BuildMakerNote(QonZBuffer<uint8_t>* out, int64_t baseDelta) override;
  // Null selects the Minolta names.
  int16_t SetMakerNoteTagNames(const MakerNoteTagNameTable* names) override;

  using QonZTiffExif::Assign;
  virtual int16_t Assign(const QonZTiffExifMinolta& other);
  // MRW header fields: sensor size (bytes 26-27, 24-25), raw-data position
  // (the MRM length, bytes 4-7), valid size (bytes 30-31, 28-29).
  virtual int32_t GetRawImageWidth();
  virtual int32_t GetRawImageHeight();
  virtual int32_t GetRawImageOffset();
  virtual int32_t GetRawValidWidth();
  virtual int32_t GetRawValidHeight();
  // Maker-note tag 3 (else 1), UNDEFINED, of a positive multiple of 4 bytes:
  // the output is cleared and filled with its big-endian words, at most 50.
  // 0; -1 when both tags are missing; 0xFFFF for another type or length
  // (output untouched). The first success sets the model code to word 37.
  virtual int16_t GetCameraSettings(uint32_t out[kCameraSettingsBytes / 4]);
  // Tag 129 with the first byte set to 0xFF.
  virtual int16_t GetJpegScreenNail(QonZBuffer<uint8_t>* out);
  // Tag 136 plus the TIFF header position, tag 137; -1 when missing.
  virtual int32_t GetJpegScreenNailOffset();
  virtual int32_t GetJpegScreenNailLength();
  // GetJpegScreenNail, else the bytes tags 136 and 137 name in the storage
  // (first byte 0xFF); a failed seek or read empties the buffer.
  virtual int16_t ReadJpegScreenNail(QonZBuffer<uint8_t>* out, QonZStorage* storage);
  // Tag 0 (UNDEFINED, 4 bytes or more).
  virtual int16_t GetMakerNoteVersion(QonZBuffer<uint8_t>* out);
  virtual int16_t GetTag256Value(int32_t* out) { return FirstLong(256, out); }
  virtual int16_t GetTag257Values(QonZBuffer<uint32_t>* out);
  // Low 4 bits of tag 257's first value; *high 1 when its low byte is 16 or
  // more, else 0.
  virtual int16_t GetTag257Mode(int32_t* out, uint8_t* high);
  virtual int16_t GetTag258Value(int32_t* out) { return FirstLong(258, out); }
  virtual int16_t GetTag260Value(int32_t* numerator, int32_t* denominator);
  virtual int16_t GetTag261Value(int32_t* out) { return FirstLong(261, out); }
  virtual int16_t GetTag266Value(int32_t* out) { return FirstLong(266, out); }
  virtual int16_t GetTag267Value(int32_t* out) { return FirstLong(267, out); }
  virtual int16_t GetTag268Value(int32_t* out) { return FirstLong(268, out); }
  virtual int16_t GetTag273Value(int32_t* out);
  virtual int16_t GetTag275Value(int32_t* out) { return FirstLong(275, out); }
  // Keeps a copy of the bytes of a width x height image (valid: the part
  // showing picture, null for all of it) to embed when the note is built;
  // no bytes drop it and clear the inline flag. 0.
  virtual int16_t SetEmbeddedImage(const uint8_t* bytes, int32_t size, int32_t width, int32_t height,
                                   const QonZRect* valid, bool inlineImage);
  virtual uint8_t HasWhiteBalanceBlock() const { return wbFlag_; }
  // The four scale bytes and the four coefficients of the WBG block; -1
  // without the block or a buffer.
  virtual int16_t GetWBGScales(QonZBuffer<uint8_t>* out);
  virtual int16_t GetWBGCoefficients(QonZBuffer<uint16_t>* out);
  virtual uint8_t HasSettingsBlock() const { return settingsFlag_; }
  // Bytes of the RIF data: -1 without the block; an absent output is
  // skipped (0).
  virtual int16_t GetSettingsByte0(uint8_t* out) { return SettingsByte(0, out); }
  virtual int16_t GetSettingsByte1(uint8_t* out) { return SettingsByte(1, out); }
  virtual int16_t GetSettingsByte2(uint8_t* out) { return SettingsByte(2, out); }
  virtual int16_t GetSettingsByte3(uint8_t* out) { return SettingsByte(3, out); }
  // Low 4 bits 0..9 (else -1); *high = high 4 bits - 8.
  virtual int16_t GetSettingsByte4(int32_t* out, int8_t* high);
  // 0..6, else -1.
  virtual int16_t GetSettingsByte5(int32_t* out);
  virtual int16_t GetSettingsByte6(uint8_t* out) { return SettingsByte(6, out); }
  // Low 4 bits 0..4 (else -1); *high 1 when the high 4 bits are not 0.
  virtual int16_t GetSettingsByte7(int32_t* out, uint8_t* high);
  // Twelve big-endian values at data bytes 8-31 and 32-55.
  virtual int16_t GetSettingsWords8(QonZBuffer<uint16_t>* out) { return SettingsWords(8, out); }
  virtual int16_t GetSettingsWords32(QonZBuffer<uint16_t>* out) { return SettingsWords(32, out); }
  virtual int16_t GetSettingsByte56(uint8_t* out) { return SettingsByte(56, out); }
  virtual int16_t GetSettingsByte57(uint8_t* out) { return SettingsByte(57, out); }

  // The model: camera-settings word 37 when there are settings, else 100
  // for "DiMAGE A200", 101 for "ALPHA-7 DIGITAL" (exact texts), -2 for
  // another text or none; kept once known.
  int32_t GetMinoltaModelCode();

  bool IsMrw() const { return mrwFlag_ != 0; }
  const uint8_t* GetMrwHeader() const { return mrwHeader_; }

private:
  uint32_t Header16(int32_t at) const;
  uint32_t Header32(int32_t at) const;
  int16_t FirstLong(uint16_t id, int32_t* out);
  int16_t SettingsByte(int32_t at, uint8_t* out);
  int16_t SettingsWords(int32_t at, QonZBuffer<uint16_t>* out);
  int16_t ReadBlocks(QonZStorage* storage);

  uint8_t mrwFlag_ = 0;
  uint8_t mrwHeader_[kMrwHeaderSize] = {};
  uint32_t fileBlockLength_ = 0;
  // Length field and data of the PRD, WBG and RIF blocks.
  uint8_t geometry_[28] = {};
  uint32_t tiffBlockLength_ = 0;
  uint8_t wbFlag_ = 0;
  uint8_t wb_[16] = {};
  uint8_t settingsFlag_ = 0;
  uint8_t settings_[64] = {};
  int32_t modelCode_ = -1;
  QonZBuffer<uint8_t> embedded_;
  QonZRect fullRect_;
  QonZRect validRect_;
  int32_t inline_ = 1;
};
