// The system's own maker note, carried by every image it develops: it marks
// the image as developed here and holds the develop parameters that made
// it, so that they can be taken back from the image.
//
// Format (offsets from the first byte of the MakerNote value):
//   0  16  "QONMAKERNOTE000" and a zero byte
//  16   2  "II" or "MM": the byte order of the note
//  18   2  0x1234 in that order
//  20   4  IFD offset counted from byte 16, written as 8
//  24 ...  the IFD: tag 1 "Version" (UNDEFINED, 4 decimal digits), tag 256
//          "DevelopedParameter(MVD)" (UNDEFINED, the compressed parameter
//          text)
// Every value offset in the IFD counts from byte 16, as if the note held a
// small TIFF file from there on.
#pragma once

#include <cstdint>

#include "QonBasicLibs/metadata/QonZTiffExifWithMakerNote.h"

// The header test: the IFD's position inside the note (IFD offset + 16),
// or -1 when the bytes are not this note or that position lies outside
// them. The byte order found goes to *bigEndian when given (1 "MM", 0 "II").
int32_t TestQonMakerNoteHeader(const uint8_t* bytes, int32_t length, uint8_t* bigEndian);

class QonZTiffExifQON : public QonZTiffExifWithMakerNote {
public:
  static constexpr int32_t kHeaderSize = 24;
  static constexpr uint16_t kVersionTag = 1;
  static constexpr uint16_t kDevelopParamTag = 256;

  QonZTiffExifQON();
  // The metadata of a plain object, the note in its byte order.
  explicit QonZTiffExifQON(const QonZTiffExif& source);
  QonZTiffExifQON(const QonZTiffExifQON&) = default;
  QonZTiffExifQON& operator=(const QonZTiffExifQON&) = default;
  ~QonZTiffExifQON() override = default;

  QonZTiffExif* Clone() const override;
  int32_t GetMakerCode() const override { return 300; }

  int32_t TestMakerNoteHeader(const uint8_t* bytes, int32_t size) override;
  // 24, or the IFD position a header test found beyond it.
  int32_t GetMakerNoteHeaderSize() override;
  // Signature, byte-order mark, 0x1234 and the IFD offset of the header
  // size (8 for the 24 bytes written); zeros up to the IFD.
  int16_t WriteMakerNoteHeader(uint8_t* buffer) override;
  // Byte 16 of the note.
  int64_t GetMakerNoteOffsetBase(int64_t tiffHeaderPos, uint32_t makerNoteOffset) override;
  // Null restores "Version" and "DevelopedParameter(MVD)".
  int16_t SetMakerNoteTagNames(const MakerNoteTagNameTable* names) override;

  using QonZTiffExif::Assign;
  virtual int16_t Assign(const QonZTiffExifQON& other);
  // Tag 1 as a decimal number; -1 when missing, not 4 UNDEFINED bytes or
  // not a number.
  virtual int32_t GetVersion();
  // "%04d" cut to four characters as tag 1.
  virtual int16_t SetVersion(int32_t version);
  // The bytes of tag 256 into the buffer (null: only whether it exists).
  // 0, or 0xFFFF when absent or not UNDEFINED.
  virtual int16_t GetDevelopParamData(QonZBuffer<uint8_t>* out);
  virtual int16_t SetDevelopParamData(const uint8_t* bytes, int32_t length);

private:
  int32_t headerSize_ = kHeaderSize;
};
