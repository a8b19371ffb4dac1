// The raw-kind dispatcher: turns a raw file of a given kind, read with given
// parameters, into a stream of developed lines.
//
// A read picks the per-camera reader for the kind (QonBRawReaderFactory),
// opens it on a byte storage, lets the reader or the kind's camera defaults
// (SetKindDefaults) and then the parameter block fill a develop record,
// builds the classic develop pipeline on that record and hands out one
// developed line per call. One thread uses a host at a time.
//
// States: idle (no reader) -> reading (reader open, pipeline built, line
// buffer allocated) -> idle again through Release, a failing read or the
// next read. Statuses are 0, 0xFFFF (general failure, the same 16-bit value
// as -1), -10007 (no raw kind) or the status of the step that failed.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/colour/QonZColorConversionBlock.h"
#include "codecs/raw/host/QonBRawDevelopPipeline.h"
#include "codecs/raw/host/QonBRawReadTypeDefine.h"

class QonZStorage;
class QonBRawReadBase;
class QonBRawReadScreenNail;
class QonBRawReadParam;
struct QonFDevelopParam;

class QonBRawReadHost : public QonBRawReadTypeDefine {
public:
  QonBRawReadHost();
  // Releases everything and frees the develop environment.
  virtual ~QonBRawReadHost();
  QonBRawReadHost(const QonBRawReadHost&) = delete;
  QonBRawReadHost& operator=(const QonBRawReadHost&) = delete;

  // ReadRaw with a parameter block made from plain values: brightness mode
  // 2 (mode byte set) or 3 with the exposure factor, white-balance mode 2 or
  // 3 with the two factors, the shrink factor and the two develop switches
  // stored directly, colour-matrix mode 11 for colour flag 1 else 10; no
  // area. -1 when the block cannot be allocated.
  virtual int16_t OpenRaw(QonZStorage* storage, bool ownsStorage, int32_t kind, int32_t* width, int32_t* height,
                          double exposure, double wbFactor1, double wbFactor2, uint8_t measure1, uint8_t measure2,
                          double* measured1, double* measured2, int32_t shrinkFactor, uint8_t developSwitch1,
                          int32_t colourFlag, int32_t* toneVariant, uint8_t developSwitch2, uint8_t wbModeByte,
                          uint8_t brightnessModeByte);
  // OpenRaw on a file: kind -1 is taken from the name's pseudo-extension
  // (every one but ".pentax_raw1" and ".rgb"); the file is opened for
  // reading and handed on as owned. A file that cannot be opened answers
  // the storage's status.
  virtual int16_t OpenRawFile(const char* name, int32_t* width, int32_t* height, double exposure, double wbFactor1,
                              double wbFactor2, uint8_t measure1, uint8_t measure2, double* measured1,
                              double* measured2, int32_t kind, int32_t shrinkFactor, uint8_t developSwitch1,
                              int32_t colourFlag, int32_t* toneVariant, uint8_t developSwitch2, uint8_t wbModeByte,
                              uint8_t brightnessModeByte);
  // Opens a read of the storage with the parameter block. An owned storage
  // belongs to the host from this call on, also when the call fails. Size,
  // tone-variant, measure and origin outputs are each optional; area is
  // (left, top, right, bottom) in developed-image coordinates or null.
  virtual int16_t ReadRaw(QonZStorage* storage, bool ownsStorage, const QonBRawReadParam* param, int32_t kind,
                          int32_t* width, int32_t* height, int32_t* toneVariant, uint8_t measure1, uint8_t measure2,
                          double* measured1, double* measured2, const int32_t* area, int32_t* originX,
                          int32_t* originY);
  // ReadRaw on a file: kind -1 is taken from the name (".rgb" first, and
  // ".pentax_raw1" too); no area.
  virtual int16_t ReadRawFile(const char* name, const QonBRawReadParam* param, int32_t kind, int32_t* width,
                              int32_t* height, int32_t* toneVariant, uint8_t measure1, uint8_t measure2,
                              double* measured1, double* measured2);
  // Closes and deletes the reader, releases and deletes the pipeline, frees
  // the line buffer and deletes an owned storage. Answers 0.
  virtual int16_t Release();
  // The next developed line of 4 (8) bytes per pixel, or null.
  virtual uint8_t* ReadLine32();
  virtual uint8_t* ReadLine64();
  // The developed size; -1 when no reader is open.
  virtual int16_t GetSize(int32_t* width, int32_t* height);

  // The read mode of the parameter block that shows a PEF file's embedded
  // JPEG preview in place of its sensor data. Other kinds take it as read
  // mode 0, as the develop record does.
  static constexpr int32_t kPreviewReadMode = 100;
  // True while the lines come from the embedded preview.
  bool IsShowingPreview() const;

  // Fills the record with the camera defaults of the raw kind: the three
  // gains, then the kind's levels, linearisation, matrices, sharpness,
  // switches, gammas, tone tables and flags. 0, or 0xFFFF for a kind
  // without defaults (the gains are set all the same).
  int16_t SetKindDefaults(QonFDevelopParam* record, double exposure, double gain1, double gain2, int32_t kind);

  // What the raw develop input reads after a read.
  double GetGain1() const { return gain1_; }
  double GetGain2() const { return gain2_; }
  double GetExposureGain() const { return exposureGain_; }
  const QonZColorConversionBlock& GetColorConversionBlock() const { return colourBlock_; }
  int32_t GetReaderStatusWord() const { return readerStatusWord_; }
  int32_t GetLineCounter() const { return lineCounter_; }

protected:
  // The develop environment: the optional stages of the pipeline's defect
  // map. Owned; none after construction.
  std::unique_ptr<DefectMapSwitches> developEnvironment_;

private:
  // Steps 2 to 16 of a read; the storage is already the host's to keep or
  // delete.
  int16_t ReadRawOwned(std::unique_ptr<QonZStorage>& pending, QonZStorage* storage, bool ownsStorage,
                       const QonBRawReadParam& param, int32_t kind, int32_t* width, int32_t* height,
                       int32_t* toneVariant, uint8_t measure1, uint8_t measure2, double* measured1,
                       double* measured2, const int32_t* area, int32_t* originX, int32_t* originY);
  // The develop switches against the environment; 0 or 0xFFFF.
  int16_t ApplyDevelopSwitches(const QonBRawReadParam& param);
  // Closes the reader, releases the host and answers status.
  int16_t FailClosed(int16_t status);
  // Step 13: tone and matrix into the colour-conversion block; false when
  // the tone curve cannot be allocated.
  bool KeepColour(const QonFDevelopParam& record);
  // Step 14: analysis on a copy of the record, then the reader reopened.
  // Opens the embedded preview of the held storage in place of the
  // pipeline; the reader stays created but unopened. 0 or its status.
  int16_t OpenPreview(int32_t* width, int32_t* height, int32_t* originX, int32_t* originY);
  int16_t RunMeasurePass(QonFDevelopParam& record, uint8_t measure1, uint8_t measure2, double* measured1,
                         double* measured2);

  // The grey line sources: each reader sample three times.
  static int32_t PlainLineSource(void* context, void* line);
  static int32_t RawMosaicLineSource(void* context, void* line);
  int32_t FillGreyLine(void* line, int64_t samples);

  QonBRawReadBase* reader_ = nullptr;
  // The embedded-preview reader; made on the first preview read.
  std::unique_ptr<QonBRawReadScreenNail> screenNail_;
  QonZStorage* storage_ = nullptr;
  bool holdsStorage_ = false;
  QonBRawDevelopPipeline* pipeline_ = nullptr;
  uint8_t* lineBuffer_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t originX_ = 0;
  int32_t originY_ = 0;
  int32_t lineCounter_ = 0;
  QonBRawRunGeometry geometry_;
  // Samples per pixel that the grey source reads per pixel (the shrink
  // factor of the read).
  int32_t sourceFactor_ = 1;
  // Samples of one reader line (the width the reader reported at its open).
  int64_t readerLineSamples_ = 0;
  bool releaseStorage_ = false;
  // The camera header of the current read (a Kyocera file's header record),
  // handed whole to the pipeline's build as its shot record; all zero for
  // other readers.
  DefectShotRecord cameraHeader_;
  double gain1_ = 1.0;
  double gain2_ = 1.0;
  double exposureGain_ = 1.0;
  QonZColorConversionBlock colourBlock_;
  int32_t readerStatusWord_ = -1;
};
