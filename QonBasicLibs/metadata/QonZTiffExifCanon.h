// The TIFF/Exif object of a Canon camera file. It reads either a CRW file,
// whose metadata lie in a CIFF heap (QonZCRW), or a TIFF-structured file
// (CR2, raw TIFF, JPEG) whose Exif IFD carries a Canon maker note: a plain
// IFD whose offsets count from the TIFF header.
//
// For a CRW file the object keeps the heap and fills the ordinary Exif tags
// from it (make, model, dates, ISO, APEX values, program, flash, focal
// length, size, orientation), so the rest of the program sees the same tags
// for both kinds. The Canon getters answer from the heap when there is one
// and from the maker-note tags otherwise.
//
// One camera variant (model id 0x80000175 with a red-weak daylight white
// balance) is named "Canon EOS 20Da" while Canon20DaDetection is on.
#pragma once

#include <atomic>
#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/metadata/QonZCRW.h"
#include "QonBasicLibs/metadata/QonZTiffExifWithMakerNote.h"

// Process-wide switch of the 20Da recognition: off at start; the main
// controller turns it on when it is built. Written by one thread and read
// by readers on others, so relaxed atomic loads and stores.
extern std::atomic<uint8_t> Canon20DaDetection;

// The record of a camera's white-balance table that holds white-balance
// mode `mode` for the camera model id, or -1 (negative mode, a mode the
// model lacks, an unknown model).
int32_t CanonWhiteBalanceRecordIndex(int32_t mode, uint32_t modelId);

// A Canon exposure value in 1/32 EV steps as a count of 1/72 EV: the
// fraction snaps to eighths and thirds (72 = 8 x 9 = 3 x 24), the sign kept.
int32_t ConvertCanonEvUnits(int32_t value);

// One record of the CR2 colour-data white-balance table (maker-note tag
// 16385): four levels and a colour temperature.
struct QonZCanonCr2WBRecord {
  uint16_t v[5];
};
// One record of the white-balance table of maker-note tag 164 (48 bytes).
struct QonZCanonWBTableRecord {
  int16_t v[24];
};
// One record of the colour-matrix table of maker-note tag 166 (36 bytes).
struct QonZCanonColorMatrixRecord {
  int16_t v[18];
};

class QonZTiffExifCanon : public QonZTiffExifWithMakerNote {
public:
  // Maker-note tags read by the getters.
  static constexpr uint16_t kShotInfoTag = 1;
  static constexpr uint16_t kFocalInfoTag = 2;
  static constexpr uint16_t kExposureInfoTag = 4;
  static constexpr uint16_t kModelTag = 6;
  static constexpr uint16_t kCameraInfoTag = 16;
  static constexpr uint16_t kRawOffsetTag = 129;
  static constexpr uint16_t kWBTableTag = 164;
  static constexpr uint16_t kColorMatrixTag = 166;
  static constexpr uint16_t kCr2WBTableTag = 16385;
  static constexpr uint32_t kModel20D = 0x80000175;

  // An empty holder, no camera-info record, the Canon tag-name table.
  QonZTiffExifCanon();
  // The other's metadata with a clone of its heap (never shared).
  QonZTiffExifCanon(const QonZTiffExifCanon& other);
  QonZTiffExifCanon& operator=(const QonZTiffExifCanon& other);
  ~QonZTiffExifCanon() override = default;

  QonZTiffExif* Clone() const override;
  int32_t GetMakerCode() const override { return 80; }
  // A CIFF heap first; when the storage holds none, the TIFF or JPEG
  // metadata with the maker note from the same position. With
  // Canon20DaDetection on, a recognised 20Da gets its model text; that step
  // never changes the status.
  int16_t ReadFrom(QonZStorage* storage) override;
  // The base's dump, then the heap's when one is held.
  int16_t Dump(DumpTextCallback callback, void* context) override;
  // A Canon maker note is a bare IFD at the first byte of the value.
  int32_t TestMakerNoteHeader(const uint8_t* bytes, int32_t size) override;
  // Null selects the Canon table.
  int16_t SetMakerNoteTagNames(const MakerNoteTagNameTable* names) override;

  // The maker note of the other, then its heap (cloned), camera-info
  // record and flags.
  virtual int16_t AssignCanon(const QonZTiffExifCanon& other);
  virtual bool HasCiff() const;
  // The held heap (or none) into the caller's holder, adding a reference.
  virtual void GetCiff(QonZObjRef* out) const;

  // ---- Canon getters: the heap's answer with a heap, else the tags' ----------
  // File positions of the small and large embedded JPEGs and of the raw
  // data; -1 when absent. Without a heap the large JPEG is IFD0's single
  // strip when IFD0 is a JPEG (compression 6) at least 640 pixels wide, and
  // the raw data position is maker-note tag 129.
  virtual int32_t GetThumbnailJpegOffset();
  virtual int32_t GetScreennailJpegOffset();
  virtual int32_t GetRawDataOffset();
  // A CRW's raw data record length, -1 for other files (their maker note
  // gives none).
  int64_t GetRawDataLength() const;
  // The heap's sensor size, else the Exif pixel dimensions (0x80000000
  // when absent).
  virtual int32_t GetSensorWidth();
  virtual int32_t GetSensorHeight();
  // The heap's decoder table; without a heap 0 and the buffer untouched.
  virtual int16_t GetDecoderTable(QonZBuffer<uint8_t>* out);
  // Maker-note tag 129; 0x80000000 when absent.
  virtual int32_t GetLosslessJpegRawOffset();
  // The text of maker-note tag 6; empty when absent or not ASCII.
  using QonZTiffExif::GetModelText;
  virtual QonZStringEx2 GetModelText();
  virtual int16_t GetCensorProperty(uint16_t out[16]);
  virtual int16_t GetCensorInfo(uint16_t out[74]);
  // Record values 1 onward (value 0, the record's byte size, skipped) into
  // the cleared array: tag 4 (SHORT) at most 32, tag 1 (SSHORT) at most 46.
  virtual int16_t GetExposureInfo(uint16_t out[32]);
  virtual int16_t GetShotInfo(int16_t out[46]);
  // Values 0 to 3 of tag 2 (SHORT) into the cleared array.
  virtual int16_t GetFocalInfo(uint16_t out[4]);
  // 28 records of 5 values of tag 16385 (SHORT) from value 24, or 25 for
  // the model ids 0x80000175 and 0x80000189; the tag must hold more than
  // start + 140 values.
  virtual int16_t GetCr2WhiteBalanceTable(QonZBuffer<QonZCanonCr2WBRecord>* out);
  // Every whole 48-byte record of tag 164 (SHORT); at least 11.
  virtual int16_t GetWhiteBalanceTable(QonZBuffer<QonZCanonWBTableRecord>* out);
  // The heap's white-balance table (record 0x10A9).
  using QonZTiffExif::GetWhiteBalance;
  virtual int16_t GetWhiteBalance(QonZBuffer<QonZCiffWBRecord>* out);
  // Camera model id and a second word (the heap's camera record, or
  // maker-note tag 16 and 0). Read once; a failure is not retried.
  virtual int16_t GetCameraInfo(uint32_t out[2]);
  // The heap's colour space, else Exif ColorSpace (-1 when absent).
  using QonZTiffExifWithMakerNote::GetColorSpace;
  virtual int16_t GetColorSpace(uint16_t* out);
  // The heap's compact white-balance record (0x0032) in its two readings.
  virtual int16_t GetWhiteBalanceD30(uint16_t out[40]);
  virtual int16_t GetWhiteBalanceG2(QonZBuffer<QonZCiffWBRecord>* out);
  virtual int16_t GetGainBase(uint16_t* out);
  // Every whole 36-byte record of tag 166 (SHORT); at least 5.
  virtual int16_t GetColorMatrix(QonZBuffer<QonZCanonColorMatrixRecord>* out);

  // The heap's ImageSpec width and height; without a heap the sensor size,
  // 0xFFFF when either is below 1.
  int16_t GetImageSize(int32_t* width, int32_t* height);
  // Fills IFD0 and Exif IFD 0 from the heap's records; the status of the
  // last tag set, -1 when nothing was set.
  int16_t ConvertCiffToExif(QonZCRW* heap);

  // Whether the camera was recognised as the 20Da variant.
  bool Is20Da() const { return is20Da_ != 0; }

private:
  QonZCRW* Heap() const { return static_cast<QonZCRW*>(ciff_.object); }
  // Forgets what the last read found.
  void ResetCanon();
  // The SHORT values of a maker-note tag; -1 when absent or of another type.
  int16_t MakerShorts(uint16_t id, QonZBuffer<uint16_t>* out);

  QonZObjRef ciff_;
  bool hasCameraInfo_ = false;
  uint32_t cameraInfo_[2] = {0, 0};
  uint8_t cameraInfoFailed_ = 0;
  uint8_t is20Da_ = 0;
};
