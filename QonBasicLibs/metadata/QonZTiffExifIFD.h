// One TIFF image file directory in memory: the tags in ascending id order
// (equal ids in insertion order), a 16-bit tag count and the IFD's offset
// from the TIFF header. Reads one IFD from a storage, writes one to a
// storage or a byte buffer, and answers the image-structure, tile and
// DNG/CFA lookups by tag id.
//
// Written layout: entry count, 12-byte entries, next-IFD offset, then the
// value areas of the tags whose values exceed 4 bytes, in tag order, each
// padded to an even length.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZListTemplate.h"
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"

class QonZStorage;

class QonZTiffExifIFD : public QonZTiffExifBasicFunctions {
public:
  // The entry count of a file is 16 bits wide: no IFD holds more tags.
  static constexpr int32_t kMaxTags = 65535;

  QonZTiffExifIFD() = default;
  QonZTiffExifIFD(const QonZTiffExifIFD& other) { CopyFrom(other); }
  QonZTiffExifIFD& operator=(const QonZTiffExifIFD& other) {
    if (&other != this) CopyFrom(other);
    return *this;
  }
  ~QonZTiffExifIFD() = default;

  uint16_t GetTagCount() const { return tagCount_; }
  uint32_t GetIfdOffset() const { return ifdOffset_; }

  // Reads the IFD at the storage's position (headerPos: the storage
  // position of the TIFF header). Entries come in id order whatever the
  // file's order; a refused entry is skipped with skipBadEntries, else it
  // ends the read. Value areas are checked against the storage's size. The
  // storage is left after the entry table, at the next-IFD offset.
  int16_t ReadFrom(QonZStorage* storage, bool bigEndian, int32_t headerPos, bool skipBadEntries);
  // Whether the last read met an entry of the id that it did not keep: one
  // without values (count 0) or one skipped as refused (a type no reader
  // knows, a count whose values no tag can hold). A reader that needs the
  // tag can so tell a damaged entry from an absent one.
  bool HadUnkeptEntry(uint16_t id) const;
  // 6 + 12 x count + the padded value areas over 4 bytes.
  int32_t GetWriteSize() const;
  // Writes the IFD at the storage's position; the next-IFD offset is 0 when
  // last, else nextIfdBase + the end of the value areas (relative to the
  // header). Every tag's value/offset word then tells where its values went,
  // relative to the header: its value area, or its entry's value field.
  int16_t WriteTo(QonZStorage* storage, bool bigEndian, int32_t headerPos, bool last, uint32_t nextIfdBase);
  // The same into a new byte buffer.
  int16_t WriteToBuffer(QonZBuffer<uint8_t>* out, bool bigEndian, int32_t headerPos, bool last, uint32_t nextIfdBase);

  // Tag operations (0, or -1 for a bad index).
  int16_t GetTagAt(QonZTiffExifTag* out, int32_t index);
  int16_t SetTagAt(const QonZTiffExifTag& tag, int32_t index);
  // Position -2: after every tag with an id not greater; -1: at the end;
  // else an index 0..count. -1 with nothing changed for a bad position, a
  // full IFD or a failed allocation.
  int16_t InsertTag(const QonZTiffExifTag& tag, int32_t position);
  // Assigns to the first tag with the id, or inserts at position -2.
  int16_t SetTag(const QonZTiffExifTag& tag);
  int16_t DeleteTagAt(int32_t index);
  int16_t DeleteAllTags();
  // The first tag with the id, copied out when asked, its index stored
  // when asked; 0, or -1 when there is none.
  int16_t FindTag(QonZTiffExifTag* out, uint16_t id, int32_t* index);
  // Value 0 of the first tag with the id as an integer; -1 when absent.
  int16_t GetIntegerTag(int32_t* out, uint16_t id);

  // Single integers; the failure value when absent or not convertible.
  int32_t GetImageWidth() { return IntegerOr(256, INT32_MIN); }
  int32_t GetImageLength() { return IntegerOr(257, INT32_MIN); }
  int32_t GetBitsPerSample() { return IntegerOr(258, INT32_MIN); }
  int32_t GetCompression() { return IntegerOr(259, -1); }
  int32_t GetPhotometricInterpretation() { return IntegerOr(262, -1); }
  int32_t GetSamplesPerPixel() { return IntegerOr(277, INT32_MIN); }
  int32_t GetRowsPerStrip() { return IntegerOr(278, INT32_MIN); }
  int32_t GetTileWidth() { return IntegerOr(322, INT32_MIN); }
  int32_t GetTileLength() { return IntegerOr(323, INT32_MIN); }
  int32_t GetJpegInterchangeFormat() { return IntegerOr(513, INT32_MIN); }
  int32_t GetCFALayout() { return IntegerOr(50711, -1); }
  int32_t GetCalibrationIlluminant1() { return IntegerOr(50778, -1); }
  int32_t GetCalibrationIlluminant2() { return IntegerOr(50779, -1); }
  // Bit 0 of NewSubfileType (254), or -1 without it.
  int32_t IsReducedImage();

  // Value arrays into a caller's buffer: 0, or -1 when the tag is absent,
  // has no data or another type.
  int16_t GetStripOffsets(QonZBuffer<uint32_t>* out);
  int16_t GetStripByteCounts(QonZBuffer<uint32_t>* out);
  int16_t GetMinSampleValue(QonZBuffer<uint16_t>* out);
  int16_t GetMaxSampleValue(QonZBuffer<uint16_t>* out);
  int16_t GetTileOffsets(QonZBuffer<uint32_t>* out);
  int16_t GetTileByteCounts(QonZBuffer<uint32_t>* out);
  int16_t GetReferenceBlackWhite(QonZBuffer<uint32_t>* out);
  int16_t GetCFAPlaneColor(QonZBuffer<uint8_t>* out);
  int16_t GetLinearizationTable(QonZBuffer<uint16_t>* out);
  int16_t GetBlackLevel(QonZBuffer<double>* out);
  int16_t GetBlackLevelDeltaH(QonZBuffer<double>* out);
  int16_t GetBlackLevelDeltaV(QonZBuffer<double>* out);
  int16_t GetWhiteLevel(QonZBuffer<uint32_t>* out);
  int16_t GetAnalogBalance(QonZBuffer<double>* out);
  int16_t GetAsShotNeutral(QonZBuffer<double>* out);

  // Fixed shapes: 0, or -1 when absent, of another type or another count.
  // CFARepeatPatternDim: the first output gets the second value.
  int16_t GetCFARepeatPatternDim(int32_t* first, int32_t* second);
  // Either output may be null.
  int16_t GetBlackLevelRepeatDim(int32_t* rows, int32_t* columns);
  int16_t GetDefaultScale(double* h, double* v);
  int16_t GetDefaultCropOrigin(int32_t* x, int32_t* y);
  int16_t GetDefaultCropSize(int32_t* w, int32_t* h);
  // Nine values transposed: value 3r + c goes to m[c][r].
  int16_t GetColorMatrix1(double m[3][3]) { return GetMatrix(50721, m); }
  int16_t GetColorMatrix2(double m[3][3]) { return GetMatrix(50722, m); }
  int16_t GetCameraCalibration1(double m[3][3]) { return GetMatrix(50723, m); }
  int16_t GetCameraCalibration2(double m[3][3]) { return GetMatrix(50724, m); }
  int16_t GetBaselineExposure(double* out);
  // Code 0..11 of a 2 x 2 colour-filter pattern, or -1.
  int32_t GetCFAPatternCode();

private:
  using Element = QonZListElementTemplate<QonZTiffExifTag>;

  void CopyFrom(const QonZTiffExifIFD& other);
  Element* Find(uint16_t id, int32_t* index);
  int32_t IntegerOr(uint16_t id, int32_t failure);
  int16_t GetMatrix(uint16_t id, double m[3][3]);
  // Exactly two values of the tag (SHORT only when asked) through
  // GetIntegerAt or GetDoubleAt; either output may be null.
  int16_t GetIntegerPair(uint16_t id, bool shortOnly, int32_t* a, int32_t* b);
  int16_t GetDoublePair(uint16_t id, double* a, double* b);
  // Copies the values of tag id through the tag getter.
  template <class T>
  int16_t GetArray(uint16_t id, QonZBuffer<T>* out, int16_t (QonZTiffExifTag::*get)(QonZBuffer<T>*) const);

  uint16_t tagCount_ = 0;
  QonZListTemplate<QonZTiffExifTag> tags_;
  uint32_t ifdOffset_ = 0;
  std::vector<uint16_t> unkept_;  // ids of the entries the read did not keep
};
