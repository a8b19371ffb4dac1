// The raw-kind dispatcher: reader, develop record and pipeline of one read.
#include "codecs/raw/host/QonBRawReadHost.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "codecs/raw/host/QonBRawReadBase.h"
#include "codecs/raw/host/QonBRawReaderFactory.h"
#include "codecs/raw/readers/QonBRawReadFixedLayout.h"
#include "codecs/raw/readers/QonBRawReadScreenNail.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "codecs/raw/param/QonFDevelopParam.h"

namespace {

// The camera header is handed whole to the pipeline as its shot record: the
// ISO index and the exposure time sit where the defect stage reads them.
static_assert(sizeof(KyoceraHeaderInfo) == DefectShotRecord::kBytes);
static_assert(offsetof(KyoceraHeaderInfo, byte55) == 56);
static_assert(offsetof(KyoceraHeaderInfo, exposure) == 64);

constexpr int32_t kToneEntries = QonFDevelopParam::kToneEntries;  // 4088
constexpr int32_t kAreaMargin = 12;

// The hot-pixel header of a fresh record: no pixels, nothing held.
void ResetRawInfoHeader(QonFDevelopHotPixels& header) { header = QonFDevelopHotPixels{}; }

// The tone variant that the block's tone-table mode names; others keep it.
int32_t ToneVariantForMode(int32_t mode, int32_t current) {
  for (int32_t v = 0; v <= 3; ++v)
    if (mode == v || mode == 10000 + v || mode == 11000 + v) return v;
  return current;
}

bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// A file storage on the name, opened for reading, or null with the status.
QonZStorageFile* OpenReadStorage(const char* name, int16_t* status) {
  QonZStorageFile* file = QonZOpenFileStorage(name);
  if (!file) {
    *status = -1;
    return nullptr;
  }
  *status = file->Open(QON_FILE_READ);
  if (*status != 0) {
    delete file;
    return nullptr;
  }
  return file;
}

}  // namespace

QonBRawReadHost::QonBRawReadHost() = default;

QonBRawReadHost::~QonBRawReadHost() { Release(); }

int16_t QonBRawReadHost::OpenRaw(QonZStorage* storage, bool ownsStorage, int32_t kind, int32_t* width,
                                 int32_t* height, double exposure, double wbFactor1, double wbFactor2,
                                 uint8_t measure1, uint8_t measure2, double* measured1, double* measured2,
                                 int32_t shrinkFactor, uint8_t developSwitch1, int32_t colourFlag,
                                 int32_t* toneVariant, uint8_t developSwitch2, uint8_t wbModeByte,
                                 uint8_t brightnessModeByte) {
  std::unique_ptr<QonBRawReadParam> param(new (std::nothrow) QonBRawReadParam);
  if (!param) {
    if (ownsStorage) delete storage;
    return -1;
  }
  param->SetBrightnessParam(brightnessModeByte ? 2 : 3, &exposure);
  param->SetWBParam(wbModeByte ? 2 : 3, &wbFactor1, &wbFactor2, nullptr, nullptr);
  param->shrinkFactor = shrinkFactor;
  param->developSwitches[0] = developSwitch1 ? 1 : 0;
  param->developSwitches[1] = developSwitch2 ? 1 : 0;
  param->SetCMParam(colourFlag == 1 ? 11 : 10, nullptr, nullptr, nullptr);
  return ReadRaw(storage, ownsStorage, param.get(), kind, width, height, toneVariant, measure1, measure2, measured1,
                 measured2, nullptr, nullptr, nullptr);
}

int16_t QonBRawReadHost::OpenRawFile(const char* name, int32_t* width, int32_t* height, double exposure,
                                     double wbFactor1, double wbFactor2, uint8_t measure1, uint8_t measure2,
                                     double* measured1, double* measured2, int32_t kind, int32_t shrinkFactor,
                                     uint8_t developSwitch1, int32_t colourFlag, int32_t* toneVariant,
                                     uint8_t developSwitch2, uint8_t wbModeByte, uint8_t brightnessModeByte) {
  if (!name) return -1;
  if (kind == kNoKind) kind = KindFromName(name, NameTable::kOpenRaw);
  int16_t status = 0;
  QonZStorageFile* file = OpenReadStorage(name, &status);
  if (!file) return status;
  return OpenRaw(file, true, kind, width, height, exposure, wbFactor1, wbFactor2, measure1, measure2, measured1,
                 measured2, shrinkFactor, developSwitch1, colourFlag, toneVariant, developSwitch2, wbModeByte,
                 brightnessModeByte);
}

int16_t QonBRawReadHost::ReadRawFile(const char* name, const QonBRawReadParam* param, int32_t kind, int32_t* width,
                                     int32_t* height, int32_t* toneVariant, uint8_t measure1, uint8_t measure2,
                                     double* measured1, double* measured2) {
  if (!name) return -1;
  if (kind == kNoKind) kind = KindFromName(name, NameTable::kReadRaw);
  int16_t status = 0;
  QonZStorageFile* file = OpenReadStorage(name, &status);
  if (!file) return status;
  return ReadRaw(file, true, param, kind, width, height, toneVariant, measure1, measure2, measured1, measured2,
                 nullptr, nullptr, nullptr);
}

int16_t QonBRawReadHost::ReadRaw(QonZStorage* storage, bool ownsStorage, const QonBRawReadParam* param,
                                 int32_t kind, int32_t* width, int32_t* height, int32_t* toneVariant,
                                 uint8_t measure1, uint8_t measure2, double* measured1, double* measured2,
                                 const int32_t* area, int32_t* originX, int32_t* originY) {
  // An owned storage that the host does not come to hold is deleted on the
  // way out, so that a refused read leaks no file.
  std::unique_ptr<QonZStorage> pending(ownsStorage ? storage : nullptr);
  if (kind == kNoKind) return kStatusNoKind;
  if (!param) return kStatusFailure;
  return ReadRawOwned(pending, storage, ownsStorage, *param, kind, width, height, toneVariant, measure1, measure2,
                      measured1, measured2, area, originX, originY);
}

int16_t QonBRawReadHost::ApplyDevelopSwitches(const QonBRawReadParam& param) {
  DefectMapSwitches* env = developEnvironment_.get();
  const bool want[2] = {param.developSwitches[0] == 1, param.developSwitches[1] == 1};
  if (want[0] && (!env || !env->darkValid)) return kStatusFailure;
  if (want[1] && (!env || !env->seamValid)) return kStatusFailure;
  if (env) {
    env->darkOn = want[0] ? 1 : 0;
    env->seamOn = want[1] ? 1 : 0;
  }
  return 0;
}

int16_t QonBRawReadHost::FailClosed(int16_t status) {
  if (reader_) reader_->Close();
  Release();
  return status;
}

int16_t QonBRawReadHost::ReadRawOwned(std::unique_ptr<QonZStorage>& pending, QonZStorage* storage,
                                      bool ownsStorage, const QonBRawReadParam& param, int32_t kind,
                                      int32_t* width, int32_t* height, int32_t* toneVariant, uint8_t measure1,
                                      uint8_t measure2, double* measured1, double* measured2, const int32_t* area,
                                      int32_t* originX, int32_t* originY) {
  // 2. Optional stages of the develop environment.
  const int16_t switchStatus = ApplyDevelopSwitches(param);
  if (switchStatus != 0) return switchStatus;

  // 3. The develop record: a fresh record holds the pipeline's defaults.
  std::unique_ptr<QonFDevelopParam> record(new (std::nothrow) QonFDevelopParam);

  // 4. The previous read ends; the host holds the new storage.
  Release();
  storage_ = pending ? pending.release() : storage;
  holdsStorage_ = true;
  releaseStorage_ = ownsStorage;
  if (!record) {
    Release();
    return kStatusFailure;
  }
  ResetRawInfoHeader(record->hotPixels);
  record->shrinkFactor = param.shrinkFactor;

  // 5. The reader of the kind.
  reader_ = QonBRawReaderFactory::Create(kind);
  if (!reader_) {
    Release();
    return -1;
  }

  // 6. The area in full-resolution coordinates, widened by the margin; left
  // and top even. A shrink factor below 1 or an area outside the 32-bit
  // range is refused.
  const int32_t shrink = param.shrinkFactor;
  if (shrink < 1) {
    Release();
    return -1;
  }
  int32_t openArea[4] = {0, 0, 0, 0};
  if (area) {
    int64_t a[4];
    for (int i = 0; i < 4; ++i) a[i] = static_cast<int64_t>(area[i]) * shrink;
    for (int i = 0; i < 2; ++i) {
      a[i] -= kAreaMargin;
      if (a[i] & 1) a[i] += 1;
      a[i + 2] += kAreaMargin;
    }
    for (int i = 0; i < 4; ++i) {
      if (!FitsInt32(a[i])) {
        Release();
        return -1;
      }
      openArea[i] = static_cast<int32_t>(a[i]);
    }
  }

  // A PEF file shown by its embedded preview: the preview's rows are the
  // developed lines, at the preview's own size (no shrink, no area).
  if (kind == 42 && param.readMode == kPreviewReadMode) return OpenPreview(width, height, originX, originY);

  // 7. Open the reader.
  width_ = height_ = originX_ = originY_ = 0;
  const int16_t openStatus = reader_->Open(storage_, &width_, &height_, area ? openArea : nullptr, &originX_, &originY_);
  if (openStatus != 0) {
    Release();
    return openStatus;
  }
  readerLineSamples_ = width_;

  // 8. Developed size.
  if (shrink != 1) {
    width_ /= shrink;
    height_ /= shrink;
    originX_ /= shrink;
    originY_ /= shrink;
  }
  if (width) *width = width_;
  if (height) *height = height_;
  if (originX) *originX = originX_;
  if (originY) *originY = originY_;
  sourceFactor_ = shrink;
  lineCounter_ = 0;

  // 9. Full size.
  int32_t fullWidth = 0, fullHeight = 0;
  if (reader_->GetFullSize(&fullWidth, &fullHeight) != 0) {
    fullWidth = width_;
    fullHeight = height_;
  }

  // 10. The pipeline.
  pipeline_ = QonBRawCreateDevelopPipeline();
  if (!pipeline_) return FailClosed(kStatusFailure);
  const int16_t initStatus = pipeline_->Init(nullptr);
  if (initStatus != 0) return FailClosed(initStatus);

  // 11. Geometry.
  geometry_ = QonBRawRunGeometry{};
  geometry_.originX = originX_;
  geometry_.originY = originY_;
  geometry_.width = width_;
  geometry_.height = height_;
  geometry_.bitsPerPixel = 48;
  geometry_.fullWidth = fullWidth;
  geometry_.fullHeight = fullHeight;
  readerStatusWord_ = -1;

  // 12. Camera defaults and parameters: the reader's own, else the kind's.
  // A Kyocera reader (variant code 70) supplies its camera header, which is
  // also the shot record the pipeline's defect stage reads (ISO index and
  // exposure time); any other read hands the pipeline an empty record.
  cameraHeader_ = DefectShotRecord{};
  KyoceraHeaderInfo header;
  bool haveHeader = false;
  if (reader_->GetRawKind() == 70) {
    auto* kyocera = dynamic_cast<QonBRawReadKyocera*>(reader_);
    haveHeader = kyocera && kyocera->GetHeaderInfo(&header) == 0;
    if (haveHeader) std::memcpy(cameraHeader_.bytes, &header, sizeof header);
  }
  int16_t status = reader_->PrepareDevelop(record.get(), &param, &readerStatusWord_);
  if (status == 0) {
    if (toneVariant) *toneVariant = -1;
  } else {
    double exposure = 1.0, gain1 = 1.0, gain2 = 1.0;
    int32_t variant = 1;
    // The camera header's tone variant, and its white-balance and gain
    // defaults where the block leaves them to the camera (modes 1 and 3).
    if (haveHeader) {
      variant = header.modes[0];
      if (param.wbMode == 1 || param.wbMode == 3) {
        gain1 = header.gainRed;
        gain2 = header.gainBlue;
      }
      if (param.brightnessMode == 1 || param.brightnessMode == 3) exposure = header.gainGreen;
    }
    variant = ToneVariantForMode(param.toneTableMode, variant);
    status = SetKindDefaults(record.get(), exposure, gain1, gain2, kind);
    if (status == 0) status = param.SetToDevelopRecord(record.get());
    if (toneVariant) *toneVariant = variant;
    if (status != 0) return FailClosed(status);
  }

  // 13. Gains and colour conversion of this read.
  gain1_ = record->gainRed;
  gain2_ = record->gainBlue;
  exposureGain_ = record->gainAll;
  if (!KeepColour(*record)) return FailClosed(kStatusFailure);

  // 14. Measure pass, at full resolution only.
  if (shrink == 1 && (measure1 || measure2)) {
    const int16_t measureStatus = RunMeasurePass(*record, measure1, measure2, measured1, measured2);
    if (measureStatus != 0) {
      pipeline_->Reset();
      return FailClosed(measureStatus);
    }
  }

  // 15. Main build; the record is freed on return (16).
  const int16_t buildStatus =
      pipeline_->Build(&geometry_, nullptr, RawMosaicLineSource, record.get(), developEnvironment_.get(), &cameraHeader_);
  if (buildStatus != 0) {
    pipeline_->Reset();
    return FailClosed(buildStatus);
  }
  lineBuffer_ = new (std::nothrow) uint8_t[static_cast<size_t>(width_ > 0 ? width_ : 0) * 8 + 8];
  if (!lineBuffer_) return FailClosed(kStatusFailure);
  return 0;
}

bool QonBRawReadHost::KeepColour(const QonFDevelopParam& record) {
  std::unique_ptr<QonZVector2[]> curve;
  int32_t count = 0;
  if (record.outCurveOn) {
    curve.reset(new (std::nothrow) QonZVector2[kToneEntries]);
    if (!curve) return false;
    for (int32_t k = 0; k < kToneEntries; ++k)
      curve[k] = {k / 4087.0, record.outCurveTable[1][k] / 4087.0};
    count = kToneEntries;
  }
  colourBlock_.SetToneParams(record.outGammaValue[1], 4087.0, count, curve.get(), 100.0, 1.0, 1.0, 1.0);
  colourBlock_.SetInputOutputMatrices(nullptr, record.matrixCount > 0 ? &record.colourMatrix[0] : nullptr);
  return true;
}

int16_t QonBRawReadHost::RunMeasurePass(QonFDevelopParam& record, uint8_t measure1, uint8_t measure2,
                                        double* measured1, double* measured2) {
  std::unique_ptr<QonFDevelopParam> copy(new (std::nothrow) QonFDevelopParam(record));
  if (!copy) return kStatusFailure;
  const int16_t status = pipeline_->Prescan(&geometry_, PlainLineSource, this, copy.get(), 0);
  if (status != 0) return status;
  if (measure1) record.rsScale[0] = copy->rsScale[0];
  if (measure2) record.rsScale[1] = copy->rsScale[1];
  if (measured1) *measured1 = record.rsScale[0];
  if (measured2) *measured2 = record.rsScale[1];
  // The analysis has read the lines: start the reader again from the top.
  reader_->Close();
  if (storage_) {
    const int16_t seekStatus = storage_->Seek(0, QON_SEEK_BEGIN);
    if (seekStatus != 0) return seekStatus;
  }
  int32_t w = 0, h = 0;
  const int16_t openStatus = reader_->Open(storage_, &w, &h, nullptr, nullptr, nullptr);
  if (openStatus != 0) return openStatus;
  readerLineSamples_ = w;
  return 0;
}

int16_t QonBRawReadHost::OpenPreview(int32_t* width, int32_t* height, int32_t* originX, int32_t* originY) {
  if (!screenNail_) screenNail_.reset(new (std::nothrow) QonBRawReadScreenNail);
  if (!screenNail_) {
    Release();
    return kStatusFailure;
  }
  width_ = height_ = originX_ = originY_ = 0;
  const int16_t status = screenNail_->Open(storage_, &width_, &height_);
  if (status != 0) {
    Release();
    return status;
  }
  if (width) *width = width_;
  if (height) *height = height_;
  if (originX) *originX = 0;
  if (originY) *originY = 0;
  lineCounter_ = 0;
  return 0;
}

bool QonBRawReadHost::IsShowingPreview() const { return screenNail_ && screenNail_->IsOpen(); }

int16_t QonBRawReadHost::Release() {
  if (screenNail_) screenNail_->Close();
  if (reader_) {
    reader_->Close();
    delete reader_;
    reader_ = nullptr;
  }
  if (pipeline_) {
    pipeline_->End();
    pipeline_->Reset();
    delete pipeline_;
    pipeline_ = nullptr;
  }
  delete[] lineBuffer_;
  lineBuffer_ = nullptr;
  if (holdsStorage_ && releaseStorage_) delete storage_;
  storage_ = nullptr;
  holdsStorage_ = false;
  releaseStorage_ = false;
  return 0;
}

uint8_t* QonBRawReadHost::ReadLine32() {
  if (IsShowingPreview()) {
    uint8_t* row = screenNail_->ReadNextLine();
    if (row) ++lineCounter_;
    return row;
  }
  if (!pipeline_ || !lineBuffer_) return nullptr;
  if (pipeline_->ReadLine(this, lineBuffer_) != 0) return nullptr;
  ++lineCounter_;
  return lineBuffer_;
}

uint8_t* QonBRawReadHost::ReadLine64() {
  if (!pipeline_ || !lineBuffer_) return nullptr;
  if (pipeline_->ReadLine16(this, lineBuffer_) != 0) return nullptr;
  ++lineCounter_;
  return lineBuffer_;
}

int16_t QonBRawReadHost::GetSize(int32_t* width, int32_t* height) {
  if (!reader_) return -1;
  if (width) *width = width_;
  if (height) *height = height_;
  return 0;
}

int32_t QonBRawReadHost::FillGreyLine(void* line, int64_t samples) {
  const uint16_t* src = reader_ ? reader_->ReadNextLine() : nullptr;
  if (!src) return 0xFFFF;
  uint16_t* out = static_cast<uint16_t*>(line);
  // A reader line holds the samples of the width it reported at its open;
  // anything the pipeline asks beyond that is zero.
  const int64_t have = samples < readerLineSamples_ ? samples : readerLineSamples_;
  int64_t i = 0;
  for (; i < have; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = src[i];
  if (i < samples) std::memset(out + 3 * i, 0, static_cast<size_t>(samples - i) * 3 * sizeof(uint16_t));
  return 0;
}

int32_t QonBRawReadHost::PlainLineSource(void* context, void* line) {
  QonBRawReadHost* host = static_cast<QonBRawReadHost*>(context);
  return host->FillGreyLine(line, host->width_);
}

int32_t QonBRawReadHost::RawMosaicLineSource(void* context, void* line) {
  QonBRawReadHost* host = static_cast<QonBRawReadHost*>(context);
  const int64_t f = host->sourceFactor_;
  return host->FillGreyLine(line, f == 1 ? host->width_ : static_cast<int64_t>(host->width_) * f);
}
