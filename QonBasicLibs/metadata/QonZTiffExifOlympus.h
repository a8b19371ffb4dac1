// The maker note of Olympus files (header "OLYMP", a zero byte, a version
// byte and one more byte; the IFD at byte 8, offsets from the TIFF header,
// the Exif byte order) and the four sub-IFDs it points to (application mode,
// camera mode, hardware, image processor). It gives the Olympus raw side
// white-balance gains, black levels, the colour matrix, the tone mode, lens
// distortion points, output size, valid bits, sensor start offsets and the
// gain base. Reading loads the built-in tone curve of the tone mode and the
// camera's colour matrix into the develop state.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonBasicLibs/metadata/QonZTiffExifWithMakerNote.h"

class QonZSplineCurve;

// The three built-in tone tables of 1024 levels each.
extern const uint16_t OlympusToneCurveTables[3][1024];

// The header test: 8 when the bytes begin "OLYMP" and a zero byte (8 bytes
// or more), byte 6 into *version when given; else -1.
int32_t TestOlympusMakerNoteHeader(const uint8_t* bytes, int32_t size, uint8_t* version);
// Table index (0, 1 or 2; table 1 for any other), with its count (1024) and
// largest value (65535) through the optional outputs.
const uint16_t* GetOlympusToneCurveTable(int32_t* count, int32_t* largest, int32_t index);

class QonZTiffExifOlympus : public QonZTiffExifWithMakerNote {
public:
  static constexpr int32_t kHeaderSize = 8;
  // The sub-IFDs in reading order, with the maker-note tags pointing to them.
  enum SubIfd { kApplicationMode = 0, kCameraMode, kHardware, kImageProcessor, kSubIfdCount };

  QonZTiffExifOlympus();
  explicit QonZTiffExifOlympus(const QonZTiffExif& source);
  QonZTiffExifOlympus(const QonZTiffExifOlympus&) = default;
  QonZTiffExifOlympus& operator=(const QonZTiffExifOlympus&) = default;
  ~QonZTiffExifOlympus() override = default;

  QonZTiffExif* Clone() const override;
  int32_t GetMakerCode() const override { return 20; }
  // The maker note, then (never failing it) the tone curve and matrix into
  // the develop state and the four sub-IFDs.
  int16_t ReadFrom(QonZStorage* storage) override;
  // The maker-note dump, then each sub-IFD with its title line.
  int16_t Dump(DumpTextCallback callback, void* context) override;
  int32_t TestMakerNoteHeader(const uint8_t* bytes, int32_t size) override;
  int32_t GetMakerNoteHeaderSize() override { return kHeaderSize; }
  // "OLYMP", a zero byte, the version byte, a zero byte.
  int16_t WriteMakerNoteHeader(uint8_t* buffer) override;
  // Null selects the Olympus names.
  int16_t SetMakerNoteTagNames(const MakerNoteTagNameTable* names) override;
  // The built-in curve of the tone mode.
  int16_t GetMakerToneCurve(QonZSplineCurve* out) override;

  using QonZTiffExif::Assign;
  virtual int16_t Assign(const QonZTiffExifOlympus& other);
  uint8_t GetHeaderVersion() const { return version_; }
  // A sub-IFD as read (null for an index outside 0..3).
  const QonZTiffExifIFD* GetSubIfdOf(SubIfd which) const;

  // ---- main maker-note IFD -------------------------------------------------------
  // Tag 256 (UNDEFINED): its bytes; -1 without it.
  int16_t GetThumbnailFile(QonZBuffer<uint8_t>* out);
  // Tag 512 (LONG, 3 or more) into the optional outputs; -1 without it.
  int16_t GetSpecialFunction(int32_t* a, int32_t* b, int32_t* c);
  // Tag 514 (SHORT); -1 without it.
  int16_t GetMacroMode(uint16_t* out);
  // Tag 517 (RATIONAL): numerator and denominator; -1 without it.
  int16_t GetAngleOfView(uint32_t* numerator, uint32_t* denominator);
  // Tag 521 (UNDEFINED) up to its first zero byte; -1 without it.
  int16_t GetCameraID(QonZStringEx2* out);
  // Tag 519 (ASCII); -1 without it.
  int16_t GetCameraType(QonZStringEx2* out);
  // Tag 4107 (SHORT); -1 without it.
  int16_t GetFocusMode(uint16_t* out);
  // Tags 4119 and 4120 (SHORT r0, r1): (r0 / 256) (r1 / 64); 1.0 each
  // without them. Always 0.
  int16_t GetWBGains(double* red, double* blue);
  // Tag 4113 (nine SHORT values read as signed, units of 1/256, stored
  // column-reversed); identity without it. Always 0.
  int16_t GetColorMatrix(QonZMatrix3* out);
  // Tag 4114 (SHORT, 4 or more); zeros without it. Always 0.
  int16_t GetOBCorrect(uint16_t levels[4]);
  // Tag 4137 (SHORT); 1 without it. Always 0.
  int16_t GetToneMode(uint16_t* out);
  // Tag 518 (exactly six SSHORT values s): points A (0.6, s0), (0.9, s1),
  // (1.0, s2) and B of s3..s5, y in units of 1/10000; else both counts 0.
  // Every output optional; always 0.
  int16_t GetDistortionPoints(QonZVector2* a, int32_t* countA, QonZVector2* b, int32_t* countB);
  // Points A in macro mode (tag 514 not 0), else points B, sorted by x.
  int16_t GetDistortionCurve(QonZSplineCurve* out);
  // Tags 4142, 4143, 4159, 4140 as integers; -1 without them.
  int32_t GetOutputImageWidth() { return IntegerOr(4142); }
  int32_t GetOutputImageHeight() { return IntegerOr(4143); }
  int32_t GetNumOfField() { return IntegerOr(4159); }
  int32_t GetValidBitsPerPixel() { return IntegerOr(4140); }

  // ---- sub-IFDs ---------------------------------------------------------------------
  // Camera mode 257, image processor 1554 and 1555; -1 without them.
  int32_t GetScreennailJpegOffset() { return SubIntegerOr(kCameraMode, 257); }
  int32_t GetStartOffsetX() { return SubIntegerOr(kImageProcessor, 1554); }
  int32_t GetStartOffsetY() { return SubIntegerOr(kImageProcessor, 1555); }
  // Image processor 1552 / 256; -1 with *out unchanged without it.
  int16_t GetGainBase(double* out);

private:
  int32_t IntegerOr(uint16_t id);
  int32_t SubIntegerOr(SubIfd which, uint16_t id);
  void ReadSubIfds(QonZStorage* storage);

  uint8_t version_ = 0;
  QonZTiffExifIFD sub_[kSubIfdCount];
};
