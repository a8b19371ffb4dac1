// The TIFF/Exif metadata of one image: five IFD sets (main chain, Exif,
// Interoperability, SubIFD, GPS), the IFD1 thumbnail, image data written
// after the IFDs, the ICC profile and the raw IPTC bytes. Read from a JPEG
// stream (APP1 Exif, APP2 ICC, APP13 IPTC) or a TIFF structure, edited
// through tag operations and named accessors, and written back as one TIFF
// structure into a storage or memory, or by rewriting a stored value in
// place.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/colour/QonZColorConversionBlock.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"

class QonZSplineCurve;
class QonZIptcRecord;
class QonZMapAnalizeList;
class QonZStorage;
class QonZTiffExifDNGWriteInfo;

// The double that the double accessors answer for an absent value.
constexpr double ExifNoValue = -1e10;

class QonZTiffExif : public QonZTiffExifBasicFunctions, public QonZObjContents {
public:
  // The IFD sets, in member order.
  enum Set { kMain = 0, kExif, kInterop, kSubIfd, kGps, kSetCount };

  QonZTiffExif() = default;
  QonZTiffExif(const QonZTiffExif&) = default;
  QonZTiffExif& operator=(const QonZTiffExif&) = default;
  ~QonZTiffExif() override = default;

  virtual int16_t Assign(const QonZTiffExif& other);
  // Null when memory runs out.
  virtual QonZTiffExif* Clone() const;
  virtual int32_t GetMakerCode() const { return 0; }

  // ---- output metadata (new objects owned by the caller, null on failure) ----
  // Negative sizes take the source's IFD0 values; black and white values
  // are three per channel in blue, green, red order (null: none); a
  // negative resolution keeps or defaults to 72 dpi; a thumbnail size of 0
  // writes no thumbnail. exifVersion: hexadecimal digits (0x220, 0x221).
  virtual QonZTiffExif* CreateTiffOutputExif(int32_t width, int32_t height, int32_t bitsPerSample,
                                             int32_t samplesPerPixel, const uint16_t* black, const uint16_t* white,
                                             int32_t xResolution, int32_t yResolution, int32_t thumbnailWidth,
                                             int32_t thumbnailHeight, const QonZBuffer<uint8_t>* thumbnail,
                                             bool thumbnailIsJpeg, bool exifConformant, bool adobeRgb,
                                             int32_t exifVersion) const;
  virtual QonZTiffExif* CreateJpegOutputExif(int32_t width, int32_t height, int32_t xResolution, int32_t yResolution,
                                             int32_t thumbnailWidth, int32_t thumbnailHeight,
                                             const QonZBuffer<uint8_t>* thumbnail, bool thumbnailIsJpeg,
                                             bool exifConformant, bool adobeRgb, int32_t ycbcrPositioning,
                                             int32_t exifVersion) const;
  // The IFDs of a DNG file: IFD0 the preview (its bytes become the image data)
  // with the DNG colour tags, SubIFD 0 the raw data described by info (null:
  // the default description). Null without a preview.
  virtual QonZTiffExif* CreateDngOutputExif(int32_t width, int32_t height, int32_t bitsPerSample,
                                            int32_t samplesPerPixel, const uint16_t* black, const uint16_t* white,
                                            int32_t xResolution, int32_t yResolution, int32_t previewWidth,
                                            int32_t previewHeight, const QonZBuffer<uint8_t>* preview,
                                            bool previewIsJpeg, bool exifConformant, int32_t exifVersion,
                                            const QonZTiffExifDNGWriteInfo* info) const;
  // Delete the tags of IFD i that hold no value; the number deleted.
  int32_t RemoveEmptyMainTags(int32_t i) { return RemoveEmptyTags(kMain, i); }
  int32_t RemoveEmptyExifTags(int32_t i) { return RemoveEmptyTags(kExif, i); }
  int32_t RemoveEmptyInteropTags(int32_t i) { return RemoveEmptyTags(kInterop, i); }
  int32_t RemoveEmptyGpsTags(int32_t i) { return RemoveEmptyTags(kGps, i); }
  // A JPEG APP3 segment met while reading (marker and length bytes given);
  // nothing here.
  virtual int16_t ReadApp3Segment(QonZStorage*, const uint8_t*) { return 0; }

  int16_t SetReadOption(bool keepThumbnail);
  int16_t SetOwnerData(uint32_t v);
  uint32_t GetOwnerData() const { return ownerData_; }

  // ---- reading and writing -------------------------------------------------
  // From a storage positioned at a JPEG stream (0xFF 0xD8) or a TIFF header.
  virtual int16_t ReadFrom(QonZStorage* storage);
  virtual int16_t ReadFromFile(const char* path);
  // Pointer and offset tags put in place with placeholder values; the byte
  // size of the structure that WriteTo writes.
  virtual int32_t PrepareIFDs();
  // The TIFF structure at the storage's position, in one forward pass.
  virtual int16_t WriteTo(QonZStorage* storage);
  // The structure as an Exif block (TIFF header at byte 0).
  virtual int16_t WriteToMemory(QonZBuffer<uint8_t>* out);
  // Overwrite the stored values of the tag with the same id in the source
  // storage (the file read, with the header position of that read), then
  // in memory. Only the value bytes are written, after checking that they
  // lie inside the storage and that the entry there is still this tag.
  virtual int16_t RewriteIfdTagInStorage(QonZStorage* storage, const QonZTiffExifTag& tag, int32_t i);
  virtual int16_t RewriteExifTagInStorage(QonZStorage* storage, const QonZTiffExifTag& tag, int32_t i);
  // Stores a new Orientation in IFD0 of the source storage; with compose the
  // stored code is composed with the given one. The code written is stored
  // in *written when given.
  virtual int16_t WriteOrientationToStorage(QonZStorage* storage, int32_t orientation, bool compose,
                                            int32_t* written);

  // ---- attached data ---------------------------------------------------------
  int16_t GetThumbnailData(QonZBuffer<uint8_t>* out) const;
  int16_t GetRawThumbnail(QonZBuffer<uint8_t>* out, uint32_t* width, uint32_t* height) const;
  int16_t SetJpegThumbnail(const QonZBuffer<uint8_t>* bytes, uint32_t xResolution, uint32_t yResolution);
  int16_t SetRawThumbnail(const QonZBuffer<uint8_t>* bytes, uint32_t width, uint32_t height, int32_t xResolution,
                          int32_t yResolution);
  int32_t GetThumbnailByteCount() const { return thumbnail_.GetCount(); }
  bool HasThumbnail() const;
  bool HasJpegThumbnail() const { return thumbnailIsJpeg_ && HasThumbnail(); }
  bool HasRgbThumbnail() const { return !thumbnailIsJpeg_ && HasThumbnail(); }
  // The IPTC-NAA datasets as stored (tag 33723 or Photoshop resource 1028);
  // null when none.
  const QonZBuffer<uint8_t>* GetIptcData() const { return iptc_.GetCount() > 0 ? &iptc_ : nullptr; }
  int16_t SetIptcData(const uint8_t* bytes, int32_t length);
  // The held IPTC record as a new record the caller owns (parsed from the
  // bytes kept); null when none is held or memory runs out.
  QonZIptcRecord* GetIptcRecord() const;
  // Null drops the record; otherwise its encoding replaces the kept bytes,
  // so only a changed record is written in the encoder's form. -1 when the
  // copy cannot be made, else 0.
  int16_t SetIptcRecord(const QonZIptcRecord* record);
  bool GetIptcTagAsLong() const { return iptcAsLong_; }
  int16_t SetIptcTagAsLong(bool v);
  const QonZBuffer<uint8_t>* GetIccProfile() const { return icc_.GetCount() > 0 ? &icc_ : nullptr; }
  int16_t SetIccProfile(const QonZBuffer<uint8_t>* profile);
  int16_t SetIccProfileBytes(const uint8_t* bytes, int32_t length);
  // Image data written after the IFDs of IFD0: one JPEG stream, or rows of
  // 3 x width bytes, one strip each.
  int16_t SetImageData(const uint8_t* bytes, int32_t length, bool isJpeg, uint32_t width, uint32_t rows);

  bool IsBigEndian() const { return bigEndian_; }
  // Keeps a "UNICODE" user comment readable in the new order.
  int16_t SetBigEndian(bool v);
  bool IsTiffContainer() const { return isTiff_; }
  int16_t SetTiffContainer(bool v);
  uint16_t GetMagicNumber() const { return magic_; }
  int16_t SetMagicNumber(uint16_t v);
  uint32_t GetTiffHeaderOffset() const { return headerPos_; }
  int32_t GetJpegPosition() const { return jpegPos_; }
  int32_t GetApp1Position() const { return app1Pos_; }
  int32_t GetApp1Size() const { return app1Size_; }

  // ---- IFD-level operations (set s; index i) -----------------------------
  int32_t GetSetCount(Set s) const { return static_cast<int32_t>(sets_[s].size()); }
  int16_t GetSetIfd(Set s, QonZTiffExifIFD* out, int32_t i) const;
  QonZTiffExifIFD* GetSetIfdPointer(Set s, int32_t i, uint32_t* headerPos);
  int16_t SetSetIfd(Set s, const QonZTiffExifIFD& ifd, int32_t i);
  // Position -1 appends; outside 0..count: -1.
  int16_t InsertSetIfd(Set s, const QonZTiffExifIFD& ifd, int32_t p);
  int16_t DeleteSetIfd(Set s, int32_t i);
  int16_t ClearSetIfds(Set s);

  int16_t GetIfd(QonZTiffExifIFD* out, int32_t i) const { return GetSetIfd(kMain, out, i); }
  QonZTiffExifIFD* GetIfdPointer(int32_t i, uint32_t* hp) { return GetSetIfdPointer(kMain, i, hp); }
  int16_t SetIfd(const QonZTiffExifIFD& ifd, int32_t i) { return SetSetIfd(kMain, ifd, i); }
  int16_t InsertIfd(const QonZTiffExifIFD& ifd, int32_t p) { return InsertSetIfd(kMain, ifd, p); }
  int16_t DeleteIfd(int32_t i) { return DeleteSetIfd(kMain, i); }
  int16_t ClearIfds() { return ClearSetIfds(kMain); }
  int16_t GetExifIfd(QonZTiffExifIFD* out, int32_t i) const { return GetSetIfd(kExif, out, i); }
  int16_t SetExifIfd(const QonZTiffExifIFD& ifd, int32_t i) { return SetSetIfd(kExif, ifd, i); }
  int16_t InsertExifIfd(const QonZTiffExifIFD& ifd, int32_t p) { return InsertSetIfd(kExif, ifd, p); }
  int16_t DeleteExifIfd(int32_t i) { return DeleteSetIfd(kExif, i); }
  int16_t ClearExifIfds() { return ClearSetIfds(kExif); }
  int16_t GetInteropIfd(QonZTiffExifIFD* out, int32_t i) const { return GetSetIfd(kInterop, out, i); }
  int16_t SetInteropIfd(const QonZTiffExifIFD& ifd, int32_t i) { return SetSetIfd(kInterop, ifd, i); }
  int16_t InsertInteropIfd(const QonZTiffExifIFD& ifd, int32_t p) { return InsertSetIfd(kInterop, ifd, p); }
  int16_t DeleteInteropIfd(int32_t i) { return DeleteSetIfd(kInterop, i); }
  int16_t ClearInteropIfds() { return ClearSetIfds(kInterop); }
  int16_t GetSubIfd(QonZTiffExifIFD* out, int32_t i) const { return GetSetIfd(kSubIfd, out, i); }
  QonZTiffExifIFD* GetSubIfdPointer(int32_t i, uint32_t* hp) { return GetSetIfdPointer(kSubIfd, i, hp); }
  int16_t SetSubIfd(const QonZTiffExifIFD& ifd, int32_t i) { return SetSetIfd(kSubIfd, ifd, i); }
  int16_t InsertSubIfd(const QonZTiffExifIFD& ifd, int32_t p) { return InsertSetIfd(kSubIfd, ifd, p); }
  int16_t DeleteSubIfd(int32_t i) { return DeleteSetIfd(kSubIfd, i); }
  int16_t ClearSubIfds() { return ClearSetIfds(kSubIfd); }
  int16_t GetGpsIfd(QonZTiffExifIFD* out, int32_t i) const { return GetSetIfd(kGps, out, i); }
  QonZTiffExifIFD* GetGpsIfdPointer(int32_t i, uint32_t* hp) { return GetSetIfdPointer(kGps, i, hp); }
  int16_t SetGpsIfd(const QonZTiffExifIFD& ifd, int32_t i) { return SetSetIfd(kGps, ifd, i); }
  int16_t InsertGpsIfd(const QonZTiffExifIFD& ifd, int32_t p) { return InsertSetIfd(kGps, ifd, p); }
  int16_t DeleteGpsIfd(int32_t i) { return DeleteSetIfd(kGps, i); }
  int16_t ClearGpsIfds() { return ClearSetIfds(kGps); }

  // ---- tag-level operations --------------------------------------------------
  // -1 for a bad i.
  int32_t GetSetTagCount(Set s, int32_t i) const;
  int16_t GetSetTagAt(Set s, QonZTiffExifTag* out, int32_t i, int32_t j);
  int16_t SetSetTagAt(Set s, const QonZTiffExifTag& tag, int32_t i, int32_t j);
  // 0 found, -1 absent or bad i; out and position may be null.
  int16_t GetSetTag(Set s, QonZTiffExifTag* out, int32_t i, uint16_t id, int32_t* position);
  int16_t SetSetTag(Set s, const QonZTiffExifTag& tag, int32_t i);
  int16_t AddSetTag(Set s, const QonZTiffExifTag& tag, int32_t i);
  int16_t DeleteSetTagAt(Set s, int32_t i, int32_t j);
  // 0 deleted, 1 absent, -1 bad i.
  int16_t DeleteSetTag(Set s, int32_t i, uint16_t id);

  int32_t GetIfdCount() const { return GetSetCount(kMain); }
  int32_t GetIfdTagCount(int32_t i) const { return GetSetTagCount(kMain, i); }
  int16_t GetIfdTagAt(QonZTiffExifTag* o, int32_t i, int32_t j) { return GetSetTagAt(kMain, o, i, j); }
  int16_t SetIfdTagAt(const QonZTiffExifTag& t, int32_t i, int32_t j) { return SetSetTagAt(kMain, t, i, j); }
  int16_t GetIfdTag(QonZTiffExifTag* o, int32_t i, uint16_t id, int32_t* p) { return GetSetTag(kMain, o, i, id, p); }
  int16_t SetIfdTag(const QonZTiffExifTag& t, int32_t i) { return SetSetTag(kMain, t, i); }
  int16_t AddIfdTag(const QonZTiffExifTag& t, int32_t i) { return AddSetTag(kMain, t, i); }
  int16_t DeleteIfdTagAt(int32_t i, int32_t j) { return DeleteSetTagAt(kMain, i, j); }
  int16_t DeleteIfdTag(int32_t i, uint16_t id) { return DeleteSetTag(kMain, i, id); }
  int32_t GetExifIfdCount() const { return GetSetCount(kExif); }
  int32_t GetExifIfdTagCount(int32_t i) const { return GetSetTagCount(kExif, i); }
  int16_t GetExifIfdTagAt(QonZTiffExifTag* o, int32_t i, int32_t j) { return GetSetTagAt(kExif, o, i, j); }
  int16_t SetExifIfdTagAt(const QonZTiffExifTag& t, int32_t i, int32_t j) { return SetSetTagAt(kExif, t, i, j); }
  int16_t GetExifTag(QonZTiffExifTag* o, int32_t i, uint16_t id, int32_t* p) { return GetSetTag(kExif, o, i, id, p); }
  int16_t SetExifTag(const QonZTiffExifTag& t, int32_t i) { return SetSetTag(kExif, t, i); }
  int16_t AddExifTag(const QonZTiffExifTag& t, int32_t i) { return AddSetTag(kExif, t, i); }
  int16_t DeleteExifTagAt(int32_t i, int32_t j) { return DeleteSetTagAt(kExif, i, j); }
  int16_t DeleteExifTag(int32_t i, uint16_t id) { return DeleteSetTag(kExif, i, id); }
  int32_t GetInteropIfdCount() const { return GetSetCount(kInterop); }
  int32_t GetInteropIfdTagCount(int32_t i) const { return GetSetTagCount(kInterop, i); }
  int16_t GetInteropTag(QonZTiffExifTag* o, int32_t i, uint16_t id, int32_t* p) {
    return GetSetTag(kInterop, o, i, id, p);
  }
  int16_t SetInteropTag(const QonZTiffExifTag& t, int32_t i) { return SetSetTag(kInterop, t, i); }
  int16_t DeleteInteropTag(int32_t i, uint16_t id) { return DeleteSetTag(kInterop, i, id); }
  int16_t GetInteropIfdTagAt(QonZTiffExifTag* o, int32_t i, int32_t j) { return GetSetTagAt(kInterop, o, i, j); }
  int16_t SetInteropIfdTagAt(const QonZTiffExifTag& t, int32_t i, int32_t j) { return SetSetTagAt(kInterop, t, i, j); }
  int16_t DeleteInteropTagAt(int32_t i, int32_t j) { return DeleteSetTagAt(kInterop, i, j); }
  int32_t GetSubIfdCount() const { return GetSetCount(kSubIfd); }
  int32_t GetSubIfdTagCount(int32_t i) const { return GetSetTagCount(kSubIfd, i); }
  int16_t GetSubIfdTag(QonZTiffExifTag* o, int32_t i, uint16_t id, int32_t* p) {
    return GetSetTag(kSubIfd, o, i, id, p);
  }
  int16_t SetSubIfdTag(const QonZTiffExifTag& t, int32_t i) { return SetSetTag(kSubIfd, t, i); }
  int16_t DeleteSubIfdTag(int32_t i, uint16_t id) { return DeleteSetTag(kSubIfd, i, id); }
  int16_t GetSubIfdTagAt(QonZTiffExifTag* o, int32_t i, int32_t j) { return GetSetTagAt(kSubIfd, o, i, j); }
  int16_t SetSubIfdTagAt(const QonZTiffExifTag& t, int32_t i, int32_t j) { return SetSetTagAt(kSubIfd, t, i, j); }
  int16_t DeleteSubIfdTagAt(int32_t i, int32_t j) { return DeleteSetTagAt(kSubIfd, i, j); }
  int32_t GetGpsIfdCount() const { return GetSetCount(kGps); }
  int32_t GetGpsIfdTagCount(int32_t i) const { return GetSetTagCount(kGps, i); }
  int16_t GetGpsTag(QonZTiffExifTag* o, int32_t i, uint16_t id, int32_t* p) { return GetSetTag(kGps, o, i, id, p); }
  int16_t SetGpsTag(const QonZTiffExifTag& t, int32_t i) { return SetSetTag(kGps, t, i); }
  int16_t DeleteGpsTag(int32_t i, uint16_t id) { return DeleteSetTag(kGps, i, id); }
  int16_t GetGpsIfdTagAt(QonZTiffExifTag* o, int32_t i, int32_t j) { return GetSetTagAt(kGps, o, i, j); }
  int16_t SetGpsIfdTagAt(const QonZTiffExifTag& t, int32_t i, int32_t j) { return SetSetTagAt(kGps, t, i, j); }
  int16_t DeleteGpsTagAt(int32_t i, int32_t j) { return DeleteSetTagAt(kGps, i, j); }

  // ---- typed getters: 0, -1 absent, 0xFFFF not convertible ---------------------
  int16_t GetSetRationalTag(Set s, double* out, int32_t i, uint16_t id);
  int16_t GetSetIntegerTag(Set s, int32_t* out, int32_t i, uint16_t id);
  int16_t GetIfd0RationalTag(double* o, int32_t i, uint16_t id) { return GetSetRationalTag(kMain, o, i, id); }
  int16_t GetIfd0IntegerTag(int32_t* o, int32_t i, uint16_t id) { return GetSetIntegerTag(kMain, o, i, id); }
  int16_t GetExifRationalTag(double* o, int32_t i, uint16_t id) { return GetSetRationalTag(kExif, o, i, id); }
  int16_t GetExifIntegerTag(int32_t* o, int32_t i, uint16_t id) { return GetSetIntegerTag(kExif, o, i, id); }
  int16_t GetSubIfdRationalTag(double* o, int32_t i, uint16_t id) { return GetSetRationalTag(kSubIfd, o, i, id); }
  int16_t GetSubIfdIntegerTag(int32_t* o, int32_t i, uint16_t id) { return GetSetIntegerTag(kSubIfd, o, i, id); }

  // ---- named accessors of the main chain (IFD i) -------------------------------
  int32_t IsReducedResolutionImage(int32_t i);
  int32_t GetImageWidth(int32_t i) { return IntegerOr(kMain, i, 256, INT32_MIN); }
  int32_t GetImageLength(int32_t i) { return IntegerOr(kMain, i, 257, INT32_MIN); }
  int32_t GetBitsPerSample(int32_t i) { return IntegerOr(kMain, i, 258, INT32_MIN); }
  int32_t GetCompression(int32_t i) { return IntegerOr(kMain, i, 259, -1); }
  int32_t GetPhotometricInterpretation(int32_t i) { return IntegerOr(kMain, i, 262, -1); }
  int16_t GetMakeText(QonZStringEx2* out, int32_t i) { return GetText(kMain, out, i, 271); }
  int16_t GetModelText(QonZStringEx2* out, int32_t i) { return GetText(kMain, out, i, 272); }
  int16_t GetStripOffsets(QonZBuffer<uint32_t>* out, int32_t i);
  int16_t GetOrientationRotation(int32_t* angle, bool* mirror, int32_t i);
  int32_t GetOrientation(int32_t i) { return IntegerOr(kMain, i, 274, -1); }
  // Replaces an existing Orientation only: 1 when IFD i has none.
  int16_t SetOrientation(int32_t value, int32_t i);
  // Sets Orientation, adding it when absent.
  int16_t PutOrientation(int32_t value, int32_t i);
  int32_t GetSamplesPerPixel(int32_t i) { return IntegerOr(kMain, i, 277, INT32_MIN); }
  int32_t GetRowsPerStrip(int32_t i) { return IntegerOr(kMain, i, 278, INT32_MIN); }
  int16_t GetStripByteCounts(QonZBuffer<uint32_t>* out, int32_t i);
  int16_t GetMinSampleValue(QonZBuffer<uint16_t>* out, int32_t i);
  int16_t GetMaxSampleValue(QonZBuffer<uint16_t>* out, int32_t i);
  double GetXResolution(int32_t i) { return DoubleOr(kMain, i, 282); }
  double GetYResolution(int32_t i) { return DoubleOr(kMain, i, 283); }
  int32_t GetResolutionUnit(int32_t i) { return IntegerOr(kMain, i, 296, -1); }
  QonZStringEx2 GetSoftwareText(int32_t i);
  int16_t SetSoftware(const char* text, int32_t i) { return SetAsciiTag(kMain, 305, text, i); }
  QonZStringEx2 GetDateTimeText(int32_t i);
  // Null: the current local time.
  int16_t SetDateTime(const char* text, int32_t i);
  int32_t GetJpegInterchangeFormat(int32_t i) { return IntegerOr(kMain, i, 513, INT32_MIN); }
  int32_t GetJpegInterchangeFormatLength(int32_t i) { return IntegerOr(kMain, i, 514, INT32_MIN); }
  int16_t GetReferenceBlackWhite(QonZBuffer<uint32_t>* out, int32_t i);
  int32_t GetExifIfdPointer(int32_t i) { return IntegerOr(kMain, i, 34665, INT32_MIN); }
  int32_t GetWhiteBalance(int32_t i) { return IntegerOr(kExif, i, 41987, -1); }
  int16_t SetMake(const char* text, int32_t i) { return SetAsciiTag(kMain, 271, text, i); }
  int16_t SetModel(const char* text, int32_t i) { return SetAsciiTag(kMain, 272, text, i); }

  // ---- Exif IFD 0 values ------------------------------------------------------
  int16_t GetExposureTimeRational(QonZTiffRational* out) { return RationalPair(33434, QON_TIFF_RATIONAL, out); }
  double GetExposureTime() { return DoubleOr(kExif, 0, 33434); }
  double GetFNumber() { return DoubleOr(kExif, 0, 33437); }
  int32_t GetExposureProgram() { return IntegerOr(kExif, 0, 34850, -1); }
  int32_t GetPixelXDimension() { return IntegerOr(kExif, 0, 40962, INT32_MIN); }
  int32_t GetPixelYDimension() { return IntegerOr(kExif, 0, 40963, INT32_MIN); }
  int32_t GetIsoSpeedRatings() { return IntegerOr(kExif, 0, 34855, INT32_MIN); }
  int16_t GetShutterSpeedValueRational(QonZTiffSRational* out);
  double GetShutterSpeedValue() { return DoubleOr(kExif, 0, 37377); }
  double GetApertureValue() { return DoubleOr(kExif, 0, 37378); }
  double GetExposureBiasValue() { return DoubleOr(kExif, 0, 37380); }
  double GetSubjectDistance() { return DoubleOr(kExif, 0, 37382); }
  int32_t GetMeteringMode() { return IntegerOr(kExif, 0, 37383, -1); }
  // Bits 0-2; mode, function and red-eye bits through the outputs.
  int32_t GetFlash(int32_t* mode, int32_t* function, int32_t* redEye);
  int32_t GetExifColorSpace() { return IntegerOr(kExif, 0, 40961, 65535); }
  double GetFocalLength() { return DoubleOr(kExif, 0, 37386); }
  int16_t GetCFAPattern(int32_t* columns, int32_t* rows, QonZBuffer<uint8_t>* bytes);
  int32_t GetCFAArrangement();
  int32_t GetExposureMode();
  int16_t GetFocalPlaneXResolutionRational(QonZTiffRational* out) { return RationalPair(41486, QON_TIFF_RATIONAL, out); }
  double GetFocalPlaneXResolution() { return FocalPlaneResolution(41486); }
  int16_t GetFocalPlaneYResolutionRational(QonZTiffRational* out) { return RationalPair(41487, QON_TIFF_RATIONAL, out); }
  double GetFocalPlaneYResolution() { return FocalPlaneResolution(41487); }
  int32_t GetFocalPlaneResolutionUnit() { return IntegerOr(kExif, 0, 41488, -1); }
  double GetEffectiveExposureTime();
  double GetEffectiveFNumber();
  int32_t GetRelatedImageWidth() { return IntegerOr(kInterop, 0, 4097, -1); }
  int32_t GetRelatedImageLength() { return IntegerOr(kInterop, 0, 4098, -1); }
  int16_t GetMakerNoteData(QonZBuffer<uint8_t>* out);

  // ---- SubIFD i ---------------------------------------------------------------
  int32_t GetSubIfdImageWidth(int32_t i) { return IntegerOr(kSubIfd, i, 256, INT32_MIN); }
  int32_t GetSubIfdImageLength(int32_t i) { return IntegerOr(kSubIfd, i, 257, INT32_MIN); }
  int32_t GetSubIfdBitsPerSample(int32_t i) { return IntegerOr(kSubIfd, i, 258, INT32_MIN); }
  int32_t GetSubIfdCompression(int32_t i) { return IntegerOr(kSubIfd, i, 259, -1); }
  int32_t IsSubIfdReducedResolution(int32_t i);
  int32_t GetSubIfdPhotometricInterpretation(int32_t i) { return IntegerOr(kSubIfd, i, 262, -1); }
  int16_t GetSubIfdStripOffsets(QonZBuffer<uint32_t>* out, int32_t i);
  int32_t GetSubIfdSamplesPerPixel(int32_t i) { return IntegerOr(kSubIfd, i, 277, INT32_MIN); }
  int32_t GetSubIfdRowsPerStrip(int32_t i) { return IntegerOr(kSubIfd, i, 278, INT32_MIN); }
  int16_t GetSubIfdStripByteCounts(QonZBuffer<uint32_t>* out, int32_t i);
  int32_t GetSubIfdOrientation(int32_t i) { return IntegerOr(kSubIfd, i, 274, -1); }
  int32_t GetSubIfdJpegInterchangeFormat(int32_t i) { return IntegerOr(kSubIfd, i, 513, INT32_MIN); }
  int32_t GetSubIfdJpegInterchangeFormatLength(int32_t i) { return IntegerOr(kSubIfd, i, 514, INT32_MIN); }
  // CFARepeatPatternDim: exactly two SHORT values, rows first in the tag.
  int16_t GetSubIfdCFARepeatPatternDim(int32_t* columns, int32_t* rows, int32_t i);
  int16_t GetSubIfdCFAPattern(QonZBuffer<uint8_t>* out, int32_t i);
  // 0 RGGB, 1 GRBG, 2 GBRG, 3 BGGR of a 2 x 2 pattern, else -1.
  int32_t GetSubIfdCFAArrangement(int32_t i);

  // ---- GPS IFD 0 --------------------------------------------------------------
  int16_t GetGpsVersionId(uint8_t out[4]);
  // "2.2.0.0" of the four version bytes; empty without them.
  QonZStringEx2 GetGpsVersionText();
  int16_t GetGpsLatitudeRefText(QonZStringEx2* out) { return GetText(kGps, out, 0, 1); }
  int16_t GetGpsLongitudeRefText(QonZStringEx2* out) { return GetText(kGps, out, 0, 3); }
  int16_t GetGpsLatitudeRationals(QonZBuffer<QonZTiffRational>* out) { return GpsRationals(2, out); }
  int16_t GetGpsLongitudeRationals(QonZBuffer<QonZTiffRational>* out) { return GpsRationals(4, out); }
  // 0 north, 1 south, -1 otherwise.
  int32_t GetGpsLatitudeRef() { return GpsRef(1, 'N', 'S'); }
  // 0 east, 1 west, -1 otherwise.
  int32_t GetGpsLongitudeRef() { return GpsRef(3, 'E', 'W'); }
  int16_t GetGpsLatitude(double* deg, double* min, double* sec) { return GpsTriple(2, deg, min, sec); }
  int16_t GetGpsLongitude(double* deg, double* min, double* sec) { return GpsTriple(4, deg, min, sec); }
  // 0 above sea level, else -1.
  int32_t GetGpsAltitudeRef();
  double GetGpsAltitude();
  // Code page 932 texts: the hemisphere word, degrees, minutes and seconds;
  // the altitude above sea level. Empty when a value is missing.
  QonZStringEx2 GetGpsLatitudeText();
  QonZStringEx2 GetGpsLongitudeText();
  QonZStringEx2 GetGpsAltitudeText();

  // 1 sRGB, 2 Adobe RGB (JPEG interoperability index "R03"), -1 otherwise.
  virtual int32_t GetColorSpace();

  // ---- develop state ------------------------------------------------------------
  // The colour and tone state the camera's metadata implies (its develop-state
  // record), copied with the object.
  QonZColorConversionBlock* GetDevelopState() { return &developState_; }
  const QonZColorConversionBlock* GetDevelopState() const { return &developState_; }
  // The maker note's tone curve into *out: 0 when it was filled; the plain
  // object has none (-1).
  virtual int16_t GetMakerToneCurve(QonZSplineCurve* /*out*/) { return -1; }

  // ---- text dumps (debug) -------------------------------------------------------
  // Receives the dump one text piece at a time; a line may come in pieces.
  using DumpTextCallback = void (*)(const char* text, void* context);
  // Hands one text to the callback (nothing without one).
  virtual void EmitDumpText(const char* text, DumpTextCallback callback, void* context);
  // The class name of GetMakerCode: "Base", "WithMakerNote", "QON", ...,
  // "UNKNOWN" for a code without one.
  virtual const char* GetTypeName() const;
  // Names of the tags in dumps and layout maps; null selects the default
  // TIFF/Exif names.
  virtual int16_t SetTagNameTable(const QonZTiffExifTagName* names);
  virtual const QonZTiffExifTagName* GetTagNameTable() const;
  // Adds the ranges of the TIFF header, of every IFD with its values and of
  // the image data the IFDs point at. Maker-note classes add their own.
  virtual int16_t AddLayoutRegions(QonZMapAnalizeList* map);
  // The listing of every IFD, one line per tag.
  virtual int16_t Dump(DumpTextCallback callback, void* context);
  // The byte map of the source (null: the ranges without their bytes and
  // without the end of the file).
  virtual int16_t DumpFileLayout(DumpTextCallback callback, void* context, QonZStorage* source);
  // Dump into a file at the path, written beside it and renamed over it.
  virtual int16_t DumpToFile(const char* path);
  // The callback of DumpToFile: the text into the storage given as context.
  static void WriteDumpTextToStorage(const char* text, void* storage);
  // Ranges of one IFD read against the offset base (entry count, entries,
  // next-IFD pointer, values over 4 bytes), labelled by the label.
  static int16_t AddIfdLayoutRegions(QonZMapAnalizeList* map, QonZTiffExifIFD* ifd, const char* label,
                                     int64_t offsetBase, const QonZTiffExifTagName* names);
  // Strips and JPEG streams the IFD points at.
  static int16_t AddImageDataLayoutRegions(QonZMapAnalizeList* map, QonZTiffExifIFD* ifd, const char* label,
                                           int64_t offsetBase);

private:
  int16_t ReadJpegSegments(QonZStorage* storage, int32_t start, int64_t* exifHeader);
  int16_t ReadTiff(QonZStorage* storage, int64_t size);
  // The develop-state record's tone parameters after a read: gamma 2.2 and
  // the white value of the data. 0.
  int16_t SetReadToneParams();
  int16_t ReadThumbnail(QonZStorage* storage, int64_t size);
  int16_t RewriteTagInStorage(QonZStorage* storage, const QonZTiffExifTag& tag, int32_t i, bool exifSet);
  // Places the pointer tags; sizes of the parts after IFD0 through the outputs.
  int32_t PrepareParts(int32_t* e, int32_t* in, int32_t* g, int32_t* u, int32_t* d, int32_t* t);

  QonZTiffExifIFD* Ifd(Set s, int32_t i);
  int32_t RemoveEmptyTags(Set s, int32_t i);
  // Steps shared by the two output builders.
  static void SetOutputResolution(QonZTiffExif* out, int32_t x, int32_t y);
  static void SetOutputThumbnail(QonZTiffExif* out, int32_t w, int32_t h, const QonZBuffer<uint8_t>* bytes,
                                 bool isJpeg);
  int32_t IntegerOr(Set s, int32_t i, uint16_t id, int32_t failure);
  double DoubleOr(Set s, int32_t i, uint16_t id);
  int16_t GetText(Set s, QonZStringEx2* out, int32_t i, uint16_t id);
  int16_t SetAsciiTag(Set s, uint16_t id, const char* text, int32_t i);
  int16_t RationalPair(uint16_t id, uint32_t type, QonZTiffRational* out);
  double FocalPlaneResolution(uint16_t id);
  int32_t GpsRef(uint16_t id, char positive, char negative);
  int16_t GpsTriple(uint16_t id, double* a, double* b, double* c);
  int16_t GpsRationals(uint16_t id, QonZBuffer<QonZTiffRational>* out);
  QonZStringEx2 GpsPositionText(int32_t ref, uint16_t id, const char* positive, const char* negative);

  // Image data after IFD0.
  bool hasImage_ = false;
  bool imageIsJpeg_ = false;
  uint32_t imageWidth_ = 0;
  uint32_t imageRows_ = 0;
  QonZBuffer<uint8_t> image_;
  // Thumbnail of IFD1.
  bool readOption_ = false;
  bool thumbnailIsJpeg_ = false;
  uint32_t thumbnailWidth_ = 0;
  uint32_t thumbnailHeight_ = 0;
  QonZBuffer<uint8_t> thumbnail_;
  QonZBuffer<uint8_t> iptc_;
  bool iptcAsLong_ = false;
  QonZBuffer<uint8_t> icc_;
  uint32_t ownerData_ = 0;
  bool bigEndian_ = true;
  bool isTiff_ = true;
  uint16_t magic_ = 42;
  int32_t jpegPos_ = -1;
  int32_t app1Pos_ = -1;
  int32_t app1Size_ = -1;
  std::vector<QonZTiffExifIFD> sets_[kSetCount];
  uint32_t headerPos_ = 0;
  QonZColorConversionBlock developState_;
  const QonZTiffExifTagName* tagNames_ = nullptr;
};
