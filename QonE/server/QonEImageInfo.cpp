// Image information record.
#include "QonE/server/QonEImageInfo.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEEngineObjects.h"

namespace {

// Keeps one image's output, orientation, scale, colour, curve and raw settings and moves some of
// them to and from metadata. ReadFromTiffExif fills the record from the metadata object it holds,
// going through the ordinary setters. WriteToTiffExif stores software, date, orientation and
// profile into a given target, and MakeOutputTiffExif does this on a clone, so the held object
// stays as it was. Metadata and raw information are cloned when set, which leaves the caller's
// objects with the caller.
constexpr int32_t kMakerOlympus = 20;

// The tone parameters every record's develop state starts with.
void SetInitialToneParams(QonZColorConversionBlock* block) {
  block->SetToneParams(2.2, 255.0, 0, nullptr, 100.0, 1.0, 1.0, 1.0);
}

}  // namespace

QonEImageInfo::QonEImageInfo() {
  SetJpegQuality(95);
  SetInitialToneParams(&developState_);
  cameraToneCurve_.SetPoints(nullptr, 0, true);
  paramToneCurve_.SetPoints(nullptr, 0, true);
  software_ = GetEngineBanner();
  dateTime_.Empty();
}

// The metadata needs a clone of its own because the destructor deletes it; sharing the pointer
// would free it twice.
QonEImageInfo::QonEImageInfo(const QonEImageInfo& other)
    : QonZObjContents(),
      QonEImageTypeDefine(),
      QonZColor3DTypeDefine(),
      tiffExif_(other.tiffExif_ ? other.tiffExif_->Clone() : nullptr),
      developState_(other.developState_),
      icc_(other.icc_),
      rawInfo_(other.rawInfo_),
      software_(other.software_),
      dateTime_(other.dateTime_) {
  CopyValues(other);
}

QonEImageInfo::~QonEImageInfo() { delete tiffExif_; }

// The plain values and the curves; the owned parts are each copied by their
// caller.
void QonEImageInfo::CopyValues(const QonEImageInfo& o) {
  // The copy constructor and Assign both rely on this list, so a plain field missing here would be
  // lost in either kind of copy.
  outputFormat_ = o.outputFormat_;
  jpeg_ = o.jpeg_;
  orientation_ = o.orientation_;
  fileOrientation_ = o.fileOrientation_;
  scaleX_ = o.scaleX_;
  scaleY_ = o.scaleY_;
  scaleFactor_ = o.scaleFactor_;
  cameraToneCurve_ = o.cameraToneCurve_;
  paramToneCurve_ = o.paramToneCurve_;
  for (int i = 0; i < 3; ++i) curves_[i] = o.curves_[i];
  sensorSize_ = o.sensorSize_;
  lensFocalLength_ = o.lensFocalLength_;
  focalLength35mm_ = o.focalLength35mm_;
  colorSpace_ = o.colorSpace_;
  outputOption_ = o.outputOption_;
  modeWord_ = o.modeWord_;
  for (int i = 0; i < 3; ++i) flags_[i] = o.flags_[i];
  outputOrientation_ = o.outputOrientation_;
}

int16_t QonEImageInfo::Assign(const QonEImageInfo& other) {
  if (&other == this) return 0;
  SetTiffExif(other.tiffExif_);
  CopyValues(other);
  // Settings only: the derived tables start afresh.
  developState_ = other.developState_;
  developState_.InvalidateTables();
  icc_ = other.icc_;
  rawInfo_.Assign(other.rawInfo_);
  software_ = other.software_;
  dateTime_ = other.dateTime_;
  return 0;
}

QonEImageInfo* QonEImageInfo::Clone() const { return new (std::nothrow) QonEImageInfo(*this); }

int16_t QonEImageInfo::SetTiffExif(const QonZTiffExif* exif) {
  // Cloned before the held object goes, so that giving the record its own
  // object keeps a valid copy.
  QonZTiffExif* copy = exif ? exif->Clone() : nullptr;
  // With a null argument copy is null too, so the call simply clears the metadata.
  delete tiffExif_;
  tiffExif_ = copy;
  return 0;
}

int16_t QonEImageInfo::SetOutputFormat(int32_t code) {
  outputFormat_ = code;
  return 0;
}

// Accepts 0 to 100 inclusive; 101 fails and leaves the stored parameters alone. A valid quality
// also sets kind to 1, replacing the kind that SetJpegEncodeParams may have stored.
int16_t QonEImageInfo::SetJpegQuality(int32_t quality) {
  if (quality < 0 || quality > 100) return kFail;
  jpeg_.kind = 1;
  jpeg_.quality = quality;
  return 0;
}

int16_t QonEImageInfo::SetJpegEncodeParams(const JpegEncodeParams* params) {
  if (params) jpeg_ = *params;
  return 0;
}

void QonEImageInfo::GetScaleXY(double* x, double* y) const {
  if (x) *x = scaleX_;
  if (y) *y = scaleY_;
}

int16_t QonEImageInfo::SetScaleXY(const double* x, const double* y) {
  // Both pointers are checked before either value is written, so the pair is never half updated.
  if (x == nullptr || y == nullptr) return kFail;
  scaleX_ = *x;
  scaleY_ = *y;
  return 0;
}

int16_t QonEImageInfo::SetScaleFactor(const double* factor) {
  if (factor == nullptr) return kFail;
  scaleFactor_ = *factor;
  return 0;
}

int16_t QonEImageInfo::SetOrientation(int32_t code) {
  orientation_ = code;
  return 0;
}

int16_t QonEImageInfo::SetFileOrientation(int32_t code) {
  fileOrientation_ = code;
  return 0;
}

int16_t QonEImageInfo::SetDevelopState(const QonZColorConversionBlock* src) {
  if (src == nullptr) {
    // Every group back to the initial state: curve sets, matrices, tone
    // range 255 and gain 1, stage values -1 / -1 / 0x7FFFFFFF, tone scale
    // 100 with gains 1, linear toe on, table scale 1, no output level.
    developState_.InitColorConversionBlock();
  } else if (src != &developState_) {
    developState_ = *src;
  }
  // Also reached when src is the record's own block: nothing is copied then, but its tables are
  // still invalidated.
  developState_.InvalidateTables();
  return 0;
}

// A negative p selects the camera curve. Otherwise paramToneCurve_ is rebuilt in place, so a
// pointer from an earlier call with p of 0 or more shows the new curve after this one.
const QonZSplineCurve* QonEImageInfo::GetToneCurve(double p) {
  if (p < 0) return &cameraToneCurve_;
  const double k = 0.4 * (p - 0.5);
  QonZVector2 points[10];
  // Starts at 1 because x is a divisor below; the ten points lie at 0.1, 0.2 and so on up to 1.0.
  for (int i = 1; i <= 10; ++i) {
    const double x = i * 0.1;
    points[i - 1] = QonZVector2(x, x * x * x * k / x);
  }
  // Refused points reset the curve, so the one from an earlier p is not handed out.
  if (paramToneCurve_.SetPoints(points, 10, true) != 0) paramToneCurve_.SetPoints(nullptr, 0, true);
  return &paramToneCurve_;
}

int16_t QonEImageInfo::SetCameraToneCurve(const QonZSplineCurve* curve) {
  if (curve == nullptr)
    cameraToneCurve_.SetPoints(nullptr, 0, true);
  else if (curve != &cameraToneCurve_)
    cameraToneCurve_ = *curve;
  return 0;
}

// A null argument clears the curve at its position instead of leaving it unchanged. To keep a
// curve, pass the record's own curve at the same position.
int16_t QonEImageInfo::SetCurves(const QonZSplineCurve* c1, const QonZSplineCurve* c2, const QonZSplineCurve* c3) {
  const QonZSplineCurve* given[3] = {c1, c2, c3};
  for (int i = 0; i < 3; ++i) {
    if (given[i] == nullptr)
      curves_[i].SetPoints(nullptr, 0, true);
    else if (given[i] != &curves_[i])
      curves_[i] = *given[i];
  }
  return 0;
}

int16_t QonEImageInfo::SetLensGeometry(double sensor, double lens, double equivalent35mm) {
  sensorSize_ = sensor;
  lensFocalLength_ = lens;
  focalLength35mm_ = equivalent35mm;
  return 0;
}

int16_t QonEImageInfo::SetColorSpace(int32_t space) {
  colorSpace_ = space;
  return 0;
}

int16_t QonEImageInfo::SetOutputOption(int32_t option) {
  outputOption_ = option;
  return 0;
}

// An empty profile is answered as null, so a caller gets either a buffer with data or nothing.
const QonZBuffer<uint8_t>* QonEImageInfo::GetIccProfile() const {
  return icc_.GetCount() > 0 && icc_.GetData() ? &icc_ : nullptr;
}

int16_t QonEImageInfo::SetIccProfile(const QonZBuffer<uint8_t>* profile) {
  // Builds write the same profile into the chain's information on every
  // build while other threads may pull the chain: an equal profile is left
  // as it stands, so only a change writes.
  if (profile == nullptr) {
    if (icc_.GetCount() > 0 || icc_.GetData()) icc_.Alloc(0, true);
    return 0;
  }
  if (profile == &icc_) return 0;
  // The counts are compared first, so memcmp stays within both buffers.
  if (profile->GetCount() == icc_.GetCount() && icc_.GetData() &&
      std::memcmp(profile->GetData(), icc_.GetData(), size_t(icc_.GetCount())) == 0)
    return 0;
  QonZBuffer<uint8_t> copy(*profile);
  // A copy that came out without its data is refused before icc_ is touched, so the old profile
  // survives.
  if (profile->GetCount() > 0 && copy.GetData() == nullptr) return kFail;
  icc_ = copy;
  return 0;
}

// Date, orientation, ICC profile and curves are not part of this reset.
int16_t QonEImageInfo::ResetOutputSettings() {
  SetTiffExif(nullptr);
  SetOutputFormat(-2);
  SetJpegQuality(95);
  // The local string keeps the text alive while SetSoftware reads it through the raw pointer.
  const QonZStringEx2 banner = GetEngineBanner();
  SetSoftware(banner.GetString());
  return 0;
}

int16_t QonEImageInfo::SetModeWord(int32_t value) {
  modeWord_ = value;
  return 0;
}

int16_t QonEImageInfo::SetFlag1(uint8_t v) {
  flags_[0] = v;
  return 0;
}

int16_t QonEImageInfo::SetFlag2(uint8_t v) {
  flags_[1] = v;
  return 0;
}

int16_t QonEImageInfo::SetFlag3(uint8_t v) {
  flags_[2] = v;
  return 0;
}

// Empty text is answered as null, which WriteToTiffExif takes as the sign to delete the tag.
const char* QonEImageInfo::GetSoftware() const { return software_.GetLength() > 0 ? software_.GetString() : nullptr; }

int16_t QonEImageInfo::SetSoftware(const char* text) {
  if (text)
    software_ = text;
  else
    software_.Empty();
  return 0;
}

const char* QonEImageInfo::GetDateTime() const { return dateTime_.GetLength() > 0 ? dateTime_.GetString() : nullptr; }

int16_t QonEImageInfo::SetDateTime(const char* text) {
  if (text)
    dateTime_ = text;
  else
    dateTime_.Empty();
  return 0;
}

int16_t QonEImageInfo::SetOutputOrientation(int32_t code) {
  outputOrientation_ = code;
  return 0;
}

int16_t QonEImageInfo::ReadFromTiffExif() {
  QonZTiffExif* m = tiffExif_;
  if (m == nullptr) return 0;
  const int32_t orientation = m->GetOrientation(0);
  // An invalid orientation leaves both stored codes as they were.
  if (IsValidExifOrientation(orientation)) {
    SetOrientation(orientation);
    SetFileOrientation(orientation);
  }
  // Unlike the orientation, these two take over a missing value: a null develop state resets the
  // record's own, and a null profile removes the one held.
  SetDevelopState(m->GetDevelopState());
  SetIccProfile(m->GetIccProfile());
  // Only an undecided colour space is filled in, so an earlier choice wins. Answer 1 becomes 0, 2
  // becomes 1, and anything else stays -1.
  if (colorSpace_ == -1) {
    const int32_t answer = m->GetColorSpace();
    SetColorSpace(answer == 1 ? 0 : answer == 2 ? 1 : -1);
  }
  if (m->GetMakerCode() == kMakerOlympus) {
    // Read into a local curve, so a failed read leaves the camera curve untouched.
    QonZSplineCurve curve;
    if (m->GetMakerToneCurve(&curve) == 0) SetCameraToneCurve(&curve);
  }
  return 0;
}

// Stops at the first failure and does not undo what was already written, so a caller should
// discard the target on a non-zero status.
int16_t QonEImageInfo::WriteToTiffExif(QonZTiffExif* target) {
  if (target == nullptr) return kFail;
  int16_t st = 0;
  // A target without a directory gets an empty one first, because the software tag below is
  // deleted from directory 0.
  if (target->GetIfdCount() < 1 && (st = target->InsertIfd(QonZTiffExifIFD(), -1)) != 0) return st;
  if (const char* software = GetSoftware()) {
    if ((st = target->SetSoftware(software, 0)) != 0) return st;
  } else {
    // 305 is the TIFF Software tag; without the deletion, text already in the target would remain
    // in the output.
    target->DeleteIfdTag(0, 305);
  }
  if ((st = target->SetDateTime(GetDateTime(), 0)) != 0) return st;
  // Writes outputOrientation_, which is separate from the two codes ReadFromTiffExif sets.
  if ((st = target->PutOrientation(outputOrientation_, 0)) != 0) return st;
  return target->SetIccProfile(GetIccProfile());
}

// Fails when the record holds no metadata. The clone is deleted if writing fails, and result is
// changed only on success.
int16_t QonEImageInfo::MakeOutputTiffExif(QonZObjRef& result) {
  if (tiffExif_ == nullptr) return kFail;
  QonZTiffExif* copy = tiffExif_->Clone();
  if (copy == nullptr) return kFail;
  const int16_t st = WriteToTiffExif(copy);
  if (st != 0) {
    delete copy;
    return st;
  }
  result.SetLocked(copy);
  return 0;
}

// The cast holds because SetRawInfo stores nothing but QonERawInfo clones here.
QonERawInfo* QonEImageInfo::GetRawInfo() const { return static_cast<QonERawInfo*>(rawInfo_.object); }

int16_t QonEImageInfo::SetRawInfo(const QonERawInfo* info) {
  if (info == nullptr) {
    rawInfo_.SetLocked(nullptr);
    return 0;
  }
  QonERawInfo* copy = info->Clone();
  // Checked before the reference changes, so a failed clone keeps the previous raw information.
  if (copy == nullptr) return kFail;
  rawInfo_.SetLocked(copy);
  return 0;
}
