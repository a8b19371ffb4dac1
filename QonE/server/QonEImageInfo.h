// The facts about an image that travel with it through the pipeline: its
// TIFF/Exif metadata, the output format and JPEG settings chosen for it, the
// orientation still to apply, the develop state and camera tone curve, the
// camera's three shading curves and lens geometry, colour space and ICC
// profile, the raw information record of a RAW source, and the Software,
// DateTime and Orientation values that go into written files.
//
// Every node holds a private record; inputs fill it when they open a file,
// the develop chain and the outputs read it. No lock of its own: a record is
// filled by the thread that opens the source and read afterwards. Its texts
// and the raw-information holder carry their own one-byte locks.
//
// A derived record (the file records' own) overrides the deleting
// destructor, Clone, GetKind, WriteToTiffExif and MakeOutputTiffExif; its
// WriteToTiffExif runs this one's first.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZColor3DTypeDefine.h"
#include "QonBasicLibs/colour/QonZColorConversionBlock.h"
#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonE/server/QonEImageTypeDefine.h"
#include "codecs/jpeg/JpegEncodeParams.h"

class QonERawInfo;
class QonYPathSpecA;
class QonZTiffExif;

class QonEImageInfo : public QonZObjContents, public QonEImageTypeDefine, public QonZColor3DTypeDefine {
public:
  // Defaults: no metadata, output format -2 (automatic), JPEG kind 1 at
  // quality 95, orientations 1, scales 1, develop state with the tone
  // parameters 2.2 / 255 / identity base curve / 100, 1, 1, 1, empty curves,
  // lens 21.6 / 35 / 35 mm, unknown colour space, Software = the engine
  // banner.
  QonEImageInfo();
  // Copies every field: the metadata cloned, the develop state without its
  // derived tables, the raw information shared (one more reference).
  QonEImageInfo(const QonEImageInfo& other);
  QonEImageInfo& operator=(const QonEImageInfo& other) {
    Assign(other);
    return *this;
  }
  ~QonEImageInfo() override;

  bool CanDelete() override { return true; }
  virtual int16_t Assign(const QonEImageInfo& other);
  // A new record copied from this one; null when memory runs out.
  virtual QonEImageInfo* Clone() const;
  // 0 for this class; derived records answer their own number.
  virtual int32_t GetKind() const { return 0; }

  virtual QonZTiffExif* GetTiffExif() const { return tiffExif_; }
  // Holds a clone of the given object (its own clone operation), or none.
  virtual int16_t SetTiffExif(const QonZTiffExif* exif);

  virtual int32_t GetOutputFormat() const { return outputFormat_; }
  virtual int16_t SetOutputFormat(int32_t code);
  // 0xFFFF and no change outside 0..100; else kind 1 with that quality.
  virtual int16_t SetJpegQuality(int32_t quality);
  virtual int16_t SetJpegEncodeParams(const JpegEncodeParams* params);
  virtual const JpegEncodeParams* GetJpegEncodeParams() const { return &jpeg_; }
  virtual int32_t GetJpegEncodeParamsKind() const { return jpeg_.kind; }
  virtual int32_t GetJpegQuality() const { return jpeg_.quality; }

  // Each output that is not null receives its scale.
  virtual void GetScaleXY(double* x, double* y) const;
  virtual int16_t SetScaleXY(const double* x, const double* y);
  virtual double GetScaleFactor() const { return scaleFactor_; }
  virtual int16_t SetScaleFactor(const double* factor);

  // The Exif orientation still to apply to the delivered pixels.
  virtual int32_t GetOrientation() const { return orientation_; }
  virtual int16_t SetOrientation(int32_t code);
  // The orientation the file's metadata records.
  virtual int32_t GetFileOrientation() const { return fileOrientation_; }
  virtual int16_t SetFileOrientation(int32_t code);

  virtual QonZColorConversionBlock* GetDevelopState() { return &developState_; }
  // Null: the state's initial values; else a copy of the settings of src
  // with the derived tables rebuilt on next use.
  virtual int16_t SetDevelopState(const QonZColorConversionBlock* src);
  // p < 0: the camera tone curve. Otherwise a ten-point curve y = k x^2 with
  // k = 0.4 (p - 0.5), kept as the parameter tone curve.
  virtual const QonZSplineCurve* GetToneCurve(double p);
  // Null empties the camera curve; else it takes the points unsorted.
  virtual int16_t SetCameraToneCurve(const QonZSplineCurve* curve);
  // The camera's three shading curves, set and cleared together; a curve
  // with fewer than two points counts as absent.
  virtual const QonZSplineCurve* GetCurve1() const { return &curves_[0]; }
  virtual const QonZSplineCurve* GetCurve2() const { return &curves_[1]; }
  virtual const QonZSplineCurve* GetCurve3() const { return &curves_[2]; }
  virtual int16_t SetCurves(const QonZSplineCurve* c1, const QonZSplineCurve* c2, const QonZSplineCurve* c3);

  // Lens geometry in millimetres.
  virtual double GetSensorSize() const { return sensorSize_; }
  virtual double GetLensFocalLength() const { return lensFocalLength_; }
  virtual double GetFocalLength35mm() const { return focalLength35mm_; }
  virtual int16_t SetLensGeometry(double sensor, double lens, double equivalent35mm);

  // -1 unknown, 0 sRGB, 1 Adobe RGB.
  virtual int32_t GetColorSpace() const { return colorSpace_; }
  virtual int16_t SetColorSpace(int32_t space);
  virtual int32_t GetOutputOption() const { return outputOption_; }
  virtual int16_t SetOutputOption(int32_t option);

  // The profile when it holds bytes, else null.
  virtual const QonZBuffer<uint8_t>* GetIccProfile() const;
  // Null frees the bytes; else a copy of them (nothing for the own buffer).
  virtual int16_t SetIccProfile(const QonZBuffer<uint8_t>* profile);

  // Metadata none, format -2, quality 95, Software = the banner.
  virtual int16_t ResetOutputSettings();

  virtual int32_t GetModeWord() const { return modeWord_; }
  virtual int16_t SetModeWord(int32_t value);
  virtual uint8_t GetFlag1() const { return flags_[0]; }
  virtual int16_t SetFlag1(uint8_t v);
  virtual uint8_t GetFlag2() const { return flags_[1]; }
  virtual int16_t SetFlag2(uint8_t v);
  virtual uint8_t GetFlag3() const { return flags_[2]; }
  virtual int16_t SetFlag3(uint8_t v);

  // Texts: the getters give null for an empty text; null empties. The
  // pointer stays valid until the text is next changed.
  virtual const char* GetSoftware() const;
  virtual int16_t SetSoftware(const char* text);
  virtual const char* GetDateTime() const;
  virtual int16_t SetDateTime(const char* text);
  virtual int32_t GetOutputOrientation() const { return outputOrientation_; }
  virtual int16_t SetOutputOrientation(int32_t code);

  // Told the path of the file an input opens; kept by derived records only.
  virtual int16_t SetSourcePath(const QonYPathSpecA* /*path*/) { return 0; }

  // Takes orientation (valid codes only), develop state, ICC profile, colour
  // space (while unknown) and an Olympus camera tone curve from the held
  // metadata. 0.
  virtual int16_t ReadFromTiffExif();
  // Software (removed when empty), DateTime (now when empty), Orientation =
  // the output orientation and the ICC profile into target's IFD0.
  virtual int16_t WriteToTiffExif(QonZTiffExif* target);
  // A clone of the metadata with WriteToTiffExif applied, into result; the
  // record's own metadata stays as it is. 0xFFFF without metadata.
  virtual int16_t MakeOutputTiffExif(QonZObjRef& result);

  // The raw information of a RAW source, null when none.
  QonERawInfo* GetRawInfo() const;
  // Holds a new copy of info (null: drops the held one). 0, or 0xFFFF when
  // the copy cannot be made.
  int16_t SetRawInfo(const QonERawInfo* info);

private:
  void CopyValues(const QonEImageInfo& other);

  QonZTiffExif* tiffExif_ = nullptr;
  int32_t outputFormat_ = -2;
  JpegEncodeParams jpeg_;
  int32_t orientation_ = 1;
  int32_t fileOrientation_ = 1;
  double scaleX_ = 1.0;
  double scaleY_ = 1.0;
  double scaleFactor_ = 1.0;
  QonZColorConversionBlock developState_;
  QonZSplineCurve cameraToneCurve_;
  QonZSplineCurve paramToneCurve_;
  QonZSplineCurve curves_[3];
  double sensorSize_ = 21.6;
  double lensFocalLength_ = 35.0;
  double focalLength35mm_ = 35.0;
  int32_t colorSpace_ = -1;
  int32_t outputOption_ = -1;
  QonZBuffer<uint8_t> icc_;
  QonZObjRef rawInfo_;
  int32_t modeWord_ = 1;
  uint8_t flags_[3] = {0, 0, 0};
  QonZStringEx2 software_;
  QonZStringEx2 dateTime_;
  int32_t outputOrientation_ = 1;
};
