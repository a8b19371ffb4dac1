// Canon metadata: reading CRW heaps or Canon maker notes, the Exif tags of
// a CIFF heap, the Canon getters and the 20Da recognition.
#include "QonBasicLibs/metadata/QonZTiffExifCanon.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"

// Read in two places that must both see it on: GetCameraInfo sets is20Da_ only while it is
// non-zero, and ReadFrom renames the model only then. The camera-info result is cached per object,
// so turning the switch on after a lookup does not make that object look again.
std::atomic<uint8_t> Canon20DaDetection{0};

namespace {

constexpr int16_t kFail = -1;

// The table is handed on as a bare pointer without a count, so the row with the null name has to
// stay last.
const MakerNoteTagNameTable kCanonTagNames[] = {
    {1, "ShotInfo"},
    {2, "FocalInfo"},
    {3, "Same as CIFF#1028"},
    {4, "ExposuerInfo"},
    {6, "Model"},
    {7, "FirmwareVersion"},
    {8, "SerialNo"},
    {9, "OwnerName"},
    {12, "CameraBodyID"},
    {15, "CustomFunction"},
    {16, "CameraInfo"},
    {18, "Same as CIFF#1038"},
    {19, "Same as CIFF#1039"},
    {21, "Same as CIFF#183b"},
    {129, "LosslessJpegRawOffset"},
    {144, "CustomFunction(1D/1Ds)"},
    {160, "DevelopParameter"},
    {161, "ToneCurve"},
    {164, "WB Table"},
    {166, "ColorMatrix"},
    {168, "WB ColorTemp"},
    {169, "White Balance"},
    {174, "CostomColorTemp"},
    {180, "ColorSpace"},
    {181, "Same as CIFF#10b5"},
    {192, "Same as CIFF#10c0"},
    {193, "Same as CIFF#10c1"},
    {16385, "WB Table (CR2)"},
    {0, nullptr},
};

// Mode -> record tables of the white-balance index; -1 marks a mode the
// camera does not have.
const int8_t kWB174[] = {0, 3, 5, 6, 7, 9, 27, -1, 4, 8, 24, 25, 26};
const int8_t kWB175[] = {1, 2, 4, 5, 6, 7, 8, -1, 3, 9};
// Modes 11 to 13, 15 and 16 give record 0 here and not -1, so a caller cannot tell them from mode
// 0. Modes 3 and 9 share record 9.
const int8_t kWB138[] = {0, 1, 2, 9, 4, 3, 6, 7, 8, 9, 10, 0, 0, 0, 7, 0, 0, 8};
const int8_t kWB110[] = {0, 1, 7, 4, 5, 6, 1, -1, -1, -1, -1, -1, -1, -1, 3};
const int8_t kWB111[] = {8, 3, 6, 4, 5, 7, 3, -1, -1, -1, -1, -1, -1, -1, 1};

// N is deduced from the table, so the upper limit follows its length. A negative mode is not
// caught here and must be ruled out by the caller. With the ten entries of kWB175, mode 10 gives
// -1 by the limit and mode 7 gives -1 from the table itself.
template <size_t N>
int32_t Entry(const int8_t (&table)[N], int32_t mode) {
  return mode < static_cast<int32_t>(N) ? table[mode] : -1;
}

// The dump of the heap goes through the object's own text output.
struct DumpRelay {
  QonZTiffExifCanon* self;
  QonZTiffExif::DumpTextCallback callback;
  void* context;
};

int16_t RelayText(const char* text, void* relay) {
  auto* r = static_cast<DumpRelay*>(relay);
  r->self->EmitDumpText(text, r->callback, r->context);
  return 0;
}

}  // namespace

// The result is a record number only and says nothing about how many records a file really holds,
// so it has to be compared with the table's count before use, as GetCameraInfo does.
int32_t CanonWhiteBalanceRecordIndex(int32_t mode, uint32_t modelId) {
  if (mode < 0) return -1;
  switch (modelId) {
    case 0x80000174:
    case 0x80000188: return Entry(kWB174, mode);
    case 0x80000175:
    case 0x80000189: return Entry(kWB175, mode);
    case 0x80000168:
      if (mode <= 1) return mode;
      // Record 2 belongs to mode 8 on this model, which shifts modes 2 to 6 up by one: mode 4
      // reads record 5. Mode 7 has no record.
      if (mode <= 6) return mode + 1;
      if (mode == 8) return 2;
      if (mode == 9) return 8;
      return -1;
    case 0x80000001:
    case 0x80000167:
    // The mode is the record number for these models, with no upper limit applied.
    case 0x1370000: return mode;
    case 0x1380000:
    case 0x1390000:
    case 0x1400000: return Entry(kWB138, mode);
    case 0x1100000:
    case 0x1190000:
    case 0x1210000:
    case 0x1290000:
    case 0x1310000: return Entry(kWB110, mode);
    case 0x1110000:
    case 0x1120000: return Entry(kWB111, mode);
    case 0x1140000: return mode <= 6 ? mode : -1;
    case 0x1668000: return mode <= 7 ? mode : -1;
    default: return -1;
  }
}

namespace {

// A measured value in the camera's 1/32-stop steps as stops; the codes 12
// and 20 of a step's fraction are its thirds.
double CanonEvStops(int32_t value) {
  // The fraction is taken from the magnitude, so positive and negative values snap alike: 172 is 5
  // x 32 + 12 and gives 5 1/3 stops, -20 gives -2/3. Callers pass 16-bit values, so the negation
  // cannot overflow.
  const int32_t a = value < 0 ? -value : value;
  const int32_t r = a % 32;
  const double fraction = r == 12 ? 1.0 / 3.0 : r == 20 ? 2.0 / 3.0 : r / 32.0;
  const double stops = (a - r) / 32 + fraction;
  return value < 0 ? -stops : stops;
}

}  // namespace

int32_t ConvertCanonEvUnits(int32_t value) {
  // In 64 bits: the magnitude of INT32_MIN and 72 x q overflow 32.
  const int64_t a = value < 0 ? -int64_t{value} : int64_t{value};
  const int64_t q = a / 32, r = a % 32;
  int64_t f;
  // Each remainder of 0 to 31 goes to a nearby mark in 1/72 EV. For 172, q is 5 and r is 12, which
  // gives 360 + 24 = 384, or 5 1/3 EV. A remainder of 31 counts as a full step, so 63 gives 72 +
  // 72 = 144, exactly 2 EV.
  if (r < 2)
    f = 0;
  else if (r < 7)
    f = 9;
  else if (r < 10)
    f = 18;
  else if (r < 14)
    f = 24;
  else if (r < 19)
    f = 36;
  else if (r < 23)
    f = 48;
  else if (r < 26)
    f = 54;
  else if (r < 31)
    f = 63;
  else
    f = 72;
  int64_t units = 72 * q + f;
  // Capping the magnitude before the sign is put back keeps both directions in range, since
  // -INT32_MAX also fits an int32_t.
  if (units > INT32_MAX) units = INT32_MAX;
  return static_cast<int32_t>(value < 0 ? -units : units);
}

// ---- construction -------------------------------------------------------------------

QonZTiffExifCanon::QonZTiffExifCanon() { QonZTiffExifWithMakerNote::SetMakerNoteTagNames(kCanonTagNames); }

QonZTiffExifCanon::QonZTiffExifCanon(const QonZTiffExifCanon& other) : QonZTiffExifWithMakerNote(other) {
  if (QonZCRW* h = other.Heap()) ciff_.SetLocked(h->Clone());
  // The cached lookup is copied with its outcome, a remembered failure included, so the copy
  // answers as the source does without reading the tags again.
  hasCameraInfo_ = other.hasCameraInfo_;
  cameraInfo_[0] = other.cameraInfo_[0];
  cameraInfo_[1] = other.cameraInfo_[1];
  cameraInfoFailed_ = other.cameraInfoFailed_;
  is20Da_ = other.is20Da_;
}

QonZTiffExifCanon& QonZTiffExifCanon::operator=(const QonZTiffExifCanon& other) {
  AssignCanon(other);
  return *this;
}

QonZTiffExif* QonZTiffExifCanon::Clone() const { return new (std::nothrow) QonZTiffExifCanon(*this); }

// The status is that of the base assignment alone. The heap and the cached camera info are taken
// over even when that assignment reports a failure, and operator= drops the status altogether.
int16_t QonZTiffExifCanon::AssignCanon(const QonZTiffExifCanon& other) {
  if (&other == this) return 0;
  int16_t st = AssignMakerNote(other);
  QonZCRW* h = other.Heap();
  ciff_.SetLocked(h ? h->Clone() : nullptr);
  hasCameraInfo_ = other.hasCameraInfo_;
  cameraInfo_[0] = other.cameraInfo_[0];
  cameraInfo_[1] = other.cameraInfo_[1];
  cameraInfoFailed_ = other.cameraInfoFailed_;
  is20Da_ = other.is20Da_;
  return st;
}

bool QonZTiffExifCanon::HasCiff() const { return Heap() != nullptr; }

void QonZTiffExifCanon::GetCiff(QonZObjRef* out) const {
  if (out) out->Assign(ciff_);
}

// Both hasCameraInfo_ and cameraInfoFailed_ have to be cleared: either one left set would make
// GetCameraInfo skip the lookup and answer for the file read before.
void QonZTiffExifCanon::ResetCanon() {
  ciff_.SetLocked(nullptr);
  hasCameraInfo_ = false;
  cameraInfo_[0] = cameraInfo_[1] = 0;
  cameraInfoFailed_ = 0;
  is20Da_ = 0;
}

int32_t QonZTiffExifCanon::TestMakerNoteHeader(const uint8_t*, int32_t) { return 0; }

int16_t QonZTiffExifCanon::SetMakerNoteTagNames(const MakerNoteTagNameTable* names) {
  return QonZTiffExifWithMakerNote::SetMakerNoteTagNames(names ? names : kCanonTagNames);
}

// ---- reading --------------------------------------------------------------------------

int16_t QonZTiffExifCanon::ReadFrom(QonZStorage* storage) {
  if (storage == nullptr) return kFail;
  // The heap reader moves the storage position, so the start is kept for the second attempt as
  // TIFF or JPEG.
  const int32_t start = QonZStorageTell(storage);
  if (start < 0) return kFail;
  // A second read describes the new file only.
  ResetCanon();
  std::unique_ptr<QonZCRW> heap(new (std::nothrow) QonZCRW);
  if (!heap) return kFail;
  int16_t st;
  // Any failure of the heap reader leads to the TIFF path, not just a missing CIFF signature. The
  // status returned is then that of the seek or of the base reader.
  if (heap->ReadFrom(storage) != 0) {
    heap.reset();
    st = QonZStorageSeek(storage, start, QON_SEEK_BEGIN);
    if (st == 0) st = QonZTiffExifWithMakerNote::ReadFrom(storage);
  } else {
    // The base reader does not run on this path, so maker-note tags from an earlier read are
    // dropped here. GetModelText and GetLosslessJpegRawOffset consult those tags even when a heap
    // is held.
    GetMakerNoteIfd()->DeleteAllTags();
    QonZCRW* held = heap.release();
    // Ownership passes to ciff_ before the conversion, so the heap stays available to the getters
    // even if ConvertCiffToExif fails. From here on held is only a borrowed pointer.
    ciff_.SetLocked(held);
    st = ConvertCiffToExif(held);
  }
  if (st == 0 && Canon20DaDetection.load(std::memory_order_relaxed) != 0) {
    // The call is made for its side effect: the first lookup sets is20Da_, and a null argument
    // means the values themselves are not wanted.
    if (GetCameraInfo(nullptr) == 0 && is20Da_) SetModel("Canon EOS 20Da", 0);
  }
  return st;
}

int16_t QonZTiffExifCanon::Dump(DumpTextCallback callback, void* context) {
  int16_t st = QonZTiffExifWithMakerNote::Dump(callback, context);
  QonZCRW* h = Heap();
  if (st != 0 || h == nullptr) return st;
  DumpRelay relay{this, callback, context};
  return h->Dump(&RelayText, &relay);
}

// ---- CIFF records into Exif tags ------------------------------------------------------

int16_t QonZTiffExifCanon::ConvertCiffToExif(QonZCRW* heap) {
  if (heap == nullptr) return kFail;
  int16_t st = kFail;
  QonZTiffExifTag tag;
  // Builds the tag (its own status on failure) and sets it; a failure ends
  // the conversion.
  auto put = [&](bool exif, int16_t built) -> bool {
    // The argument that fills the shared tag is evaluated before this body runs, so tag already
    // holds the new value. On false the caller returns st at once, which carries either the build
    // status or the set status.
    st = built != 0 ? built : exif ? SetExifTag(tag, 0) : SetIfdTag(tag, 0);
    return st == 0;
  };

  // IFD0 has to exist before Make and Model are set in it, and Exif IFD 0, added further down,
  // before the first exposure tag. An IFD that is already there is kept.
  if (GetIfdCount() == 0) InsertIfd(QonZTiffExifIFD(), -1);
  QonZStringEx2 make = heap->GetMaker();
  if (make.GetLength() > 0 && (st = SetMake(make.GetString(), 0)) != 0) return st;
  QonZStringEx2 model = heap->GetModel();
  if (model.GetLength() > 0 && (st = SetModel(model.GetString(), 0)) != 0) return st;
  if (GetExifIfdCount() == 0) InsertExifIfd(QonZTiffExifIFD(), -1);

  uint16_t raw[46];
  if (heap->GetExposureInfo(raw) == 0) {
    int16_t e[32];
    for (int i = 0; i < 32; ++i) e[i] = static_cast<int16_t>(raw[i]);
    // ISO from the base speed in 1/32-stop steps from ISO 100. Clamped to
    // the SHORT range before the integer rounding, which a large file value
    // would otherwise overflow.
    double s = 100.0 * std::pow(2.0, (e[1] - 160) / 32.0);
    int32_t iso;
    // These three speeds are no multiples of 5 and would be lost in the rounding below, so they
    // are matched first.
    if (std::fabs(s - 64) < 1)
      iso = 64;
    else if (std::fabs(s - 32) < 1)
      iso = 32;
    else if (std::fabs(s - 24) < 1)
      iso = 24;
    else {
      // Rounds to the nearest 5: a base value of 171 gives about 126.9, then 258 / 10 * 5 = 125.
      // The clamp value itself comes out as 65535, the largest a SHORT holds.
      if (s > 65535) s = 65535;
      iso = static_cast<int32_t>(std::trunc(2 * s + 5)) / 10 * 5;
    }
    if (!put(true, tag.SetShort(34855, static_cast<uint16_t>(iso)))) return st;
    // APEX shutter speed over 72: a value of 224 is 7 stops, stored as 504/72.
    if (!put(true, tag.SetSRational(37377, ConvertCanonEvUnits(e[4]), 72))) return st;
    // 5 EV is stored as 357/72 so that it reads back as F5.6. A RATIONAL
    // holds no negative aperture: below 0 EV it is 0.
    int32_t av = ConvertCanonEvUnits(e[3]);
    // An APEX value of 5 means 2^2.5 = 5.657, which would show as 5.7, while 357/72 gives about
    // 5.58.
    if (av == 360) av = 357;
    if (av < 0) av = 0;
    if (!put(true, tag.SetRational(37378, static_cast<uint32_t>(av), 72))) return st;
    if (!put(true, tag.SetSRational(37380, ConvertCanonEvUnits(e[5]), 72))) return st;
    // The smaller of the two distances is used, in hundredths: 250 and 300 give 250/100. When it
    // is zero or negative, no distance tag is set.
    int32_t distance = e[18] < e[19] ? e[18] : e[19];
    if (distance > 0 && !put(true, tag.SetRational(37382, static_cast<uint32_t>(distance), 100))) return st;
    // The aperture and exposure time the camera measured for the shot
    // (values 20 and 21, when the record holds them; an F-number of 0 is
    // none, an exposure time of 0 is one second), as their nominal texts
    // give them: the F-number to two digits, a time below a quarter
    // second as 1/n, a longer one to a tenth of a second.
    QonZCiffTag record;
    // The leading 16-bit word is left out of the count: 46 bytes hold 22 values, enough for e[21],
    // while 44 bytes hold 21 and reach only e[20]. The count is needed because a zero in e[21] is
    // a valid time of one second.
    const int32_t held = heap->FindAnyTag(&record, 0x102a) == 0 ? (record.data.GetCount() - 2) / 2 : 0;
    if (held > 20 && e[20] != 0) {
      // The F-number is 2 to half the APEX value: 172 is 5 1/3 stops and gives 6.35, stored as
      // 63/10, while 224 gives 11.3, stored as 11/1. The range test below keeps the rounded number
      // within 32 bits.
      const double f = std::pow(2.0, CanonEvStops(e[20]) / 2.0);
      if (f >= 0.5 && f < 1000.0) {
        const bool tenths = f < 9.95;
        const uint32_t n = static_cast<uint32_t>(std::lround(tenths ? f * 10.0 : f));
        if (!put(true, tag.SetRational(33437, n, tenths ? 10 : 1))) return st;
      }
    }
    if (held > 21) {
      const double t = std::pow(2.0, -CanonEvStops(e[21]));
      if (t > 1e-5 && t < 10000.0) {
        // The small margin puts exactly a quarter second on the 1/n side: 64 is stored as 1/4 and
        // not as 3/10. A value of 224 gives 1/128 and -32 gives 20/10.
        const bool reciprocal = t < 0.25001;
        const uint32_t n = static_cast<uint32_t>(std::lround(reciprocal ? 1.0 / t : t * 10.0));
        if (!put(true, reciprocal ? tag.SetRational(33434, 1, n) : tag.SetRational(33434, n, 10))) return st;
      }
    }
  }
  // A failed tag has already returned, so st is non-zero here only when the heap gave no maker, no
  // model and no exposure record.
  if (st != 0) return st;

  uint32_t seconds = 0;
  // The date is required: when it cannot be read, the conversion ends here and the program, flash,
  // focal length and image tags below are not set.
  if ((st = heap->GetDateTime(&seconds)) != 0) return st;
  // The camera's clock as it stood: no time-zone shift.
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return kFail;
  char text[64];
  // A 32-bit count of seconds ends in the year 2106, so the text has 19 characters and fits the
  // buffer easily.
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (!put(true, tag.SetAscii(36867, text))) return st;
  if (!put(true, tag.SetAscii(36868, text))) return st;
  if (!put(false, tag.SetAscii(306, text))) return st;

  if (heap->GetShotInfo(raw) == 0) {
    int16_t mode = static_cast<int16_t>(raw[19]);
    uint16_t program;
    // Maps to the Exif exposure programs: 1 manual, 2 normal program, 3 aperture priority, 4
    // shutter priority, 5 creative. The numbering differs from the camera's, so camera mode 2
    // becomes 4 and mode 4 becomes 1. Unlisted modes become 0, not defined.
    switch (mode) {
      case 0:
      case 1: program = 2; break;
      case 2: program = 4; break;
      case 3: program = 3; break;
      case 4: program = 1; break;
      case 5: program = 5; break;
      default: program = 0; break;
    }
    if (!put(true, tag.SetShort(34850, program))) return st;
    // Only the lowest bit of the Exif flash value, flash fired, is filled in.
    if (!put(true, tag.SetShort(37385, raw[28] != 0 ? 1 : 0))) return st;
  }

  uint16_t focal[4];
  // focal[0] tells the unit: with 2 the length is in 1/32 mm, so {2, 1600} is stored as 1600/32,
  // or 50 mm. A missing record is skipped without a failure.
  if (heap->GetFocalInfo(focal) == 0 && !put(true, tag.SetRational(37386, focal[1], focal[0] == 2 ? 32 : 1)))
    return st;

  uint32_t spec[7];
  if (heap->GetImageSpec(spec) == 0) {
    if (!put(false, tag.SetShort(256, static_cast<uint16_t>(spec[0])))) return st;
    if (!put(false, tag.SetShort(257, static_cast<uint16_t>(spec[1])))) return st;
    if (!put(false, tag.SetShort(258, static_cast<uint16_t>(spec[4])))) return st;
    // A rotation that is no quarter turn has no code: the tag stays out.
    int32_t orientation = RotationToExifOrientation(static_cast<int32_t>(spec[3]), false);
    if (orientation > 0 && !put(false, tag.SetShort(274, static_cast<uint16_t>(orientation)))) return st;
  }
  return st;
}

// ---- getters --------------------------------------------------------------------------

int16_t QonZTiffExifCanon::MakerShorts(uint16_t id, QonZBuffer<uint16_t>* out) {
  QonZTiffExifTag t;
  // Another type is refused and not converted, because the callers index the result as 16-bit
  // words at fixed places.
  if (GetMakerNoteTag(&t, id) != 0 || t.GetType() != QON_TIFF_SHORT) return kFail;
  return t.GetShortArray(out) == 0 ? 0 : kFail;
}

int32_t QonZTiffExifCanon::GetThumbnailJpegOffset() {
  QonZCRW* h = Heap();
  return h ? h->GetThumbnailOffset() : -1;
}

int32_t QonZTiffExifCanon::GetScreennailJpegOffset() {
  if (QonZCRW* h = Heap()) return h->GetScreennailOffset();
  if (GetCompression(0) != 6 || GetImageWidth(0) < 640) return -1;
  QonZBuffer<uint32_t> strips;
  if (GetStripOffsets(&strips, 0) != 0 || strips.GetCount() != 1) return -1;
  return static_cast<int32_t>(*strips.At(0));
}

int32_t QonZTiffExifCanon::GetRawDataOffset() {
  if (QonZCRW* h = Heap()) return h->GetRawDataOffset();
  int32_t v;
  return GetMakerNoteIntegerTag(&v, 0, kRawOffsetTag) == 0 ? v : -1;
}

int64_t QonZTiffExifCanon::GetRawDataLength() const {
  QonZCRW* h = Heap();
  return h ? h->GetRawDataLength() : -1;
}

int32_t QonZTiffExifCanon::GetSensorWidth() {
  if (QonZCRW* h = Heap()) return h->GetSensorWidth();
  return GetPixelXDimension();
}

int32_t QonZTiffExifCanon::GetSensorHeight() {
  if (QonZCRW* h = Heap()) return h->GetSensorHeight();
  return GetPixelYDimension();
}

int16_t QonZTiffExifCanon::GetDecoderTable(QonZBuffer<uint8_t>* out) {
  QonZCRW* h = Heap();
  return h ? h->GetDecoderTable(out) : 0;
}

int32_t QonZTiffExifCanon::GetLosslessJpegRawOffset() {
  int32_t v;
  return GetMakerNoteIntegerTag(&v, 0, kRawOffsetTag) == 0 ? v : INT32_MIN;
}

QonZStringEx2 QonZTiffExifCanon::GetModelText() {
  QonZTiffExifTag t;
  QonZStringEx2 text;
  if (GetMakerNoteTag(&t, kModelTag) != 0 || t.GetAscii(&text) != 0) return QonZStringEx2();
  return text;
}

int16_t QonZTiffExifCanon::GetCensorProperty(uint16_t out[16]) {
  QonZCRW* h = Heap();
  return h ? h->GetCensorProperty(out) : kFail;
}

int16_t QonZTiffExifCanon::GetCensorInfo(uint16_t out[74]) {
  QonZCRW* h = Heap();
  return h ? h->GetCensorInfo(out) : kFail;
}

int16_t QonZTiffExifCanon::GetExposureInfo(uint16_t out[32]) {
  if (out == nullptr) return kFail;
  if (QonZCRW* h = Heap()) return h->GetExposureInfo(out);
  QonZBuffer<uint16_t> v;
  if (MakerShorts(kExposureInfoTag, &v) != 0) return kFail;
  std::memset(out, 0, 32 * sizeof(uint16_t));
  // The index shift drops the leading size word, so a tag of 10 values fills out[0] to out[8] and
  // the rest stays zero.
  for (int32_t i = 1; i < v.GetCount() && i <= 32; ++i) out[i - 1] = *v.At(i);
  return 0;
}

int16_t QonZTiffExifCanon::GetShotInfo(int16_t out[46]) {
  if (out == nullptr) return kFail;
  if (QonZCRW* h = Heap()) {
    // The heap delivers unsigned words, so they go through a local array, and out stays untouched
    // when the heap fails.
    uint16_t raw[46];
    int16_t st = h->GetShotInfo(raw);
    if (st == 0)
      for (int i = 0; i < 46; ++i) out[i] = static_cast<int16_t>(raw[i]);
    return st;
  }
  QonZTiffExifTag t;
  QonZBuffer<int16_t> v;
  // This record has to be signed, so MakerShorts, which accepts SHORT only, cannot fetch it.
  if (GetMakerNoteTag(&t, kShotInfoTag) != 0 || t.GetType() != QON_TIFF_SSHORT || t.GetSShortArray(&v) != 0)
    return kFail;
  std::memset(out, 0, 46 * sizeof(int16_t));
  for (int32_t i = 1; i < v.GetCount() && i <= 46; ++i) out[i - 1] = *v.At(i);
  return 0;
}

int16_t QonZTiffExifCanon::GetFocalInfo(uint16_t out[4]) {
  if (out == nullptr) return kFail;
  if (QonZCRW* h = Heap()) return h->GetFocalInfo(out);
  QonZBuffer<uint16_t> v;
  if (MakerShorts(kFocalInfoTag, &v) != 0) return kFail;
  std::memset(out, 0, 4 * sizeof(uint16_t));
  // Copied from value 0 on, because this record has no leading size word, unlike the exposure and
  // shot records.
  for (int32_t i = 0; i < v.GetCount() && i < 4; ++i) out[i] = *v.At(i);
  return 0;
}

int16_t QonZTiffExifCanon::GetCr2WhiteBalanceTable(QonZBuffer<QonZCanonCr2WBRecord>* out) {
  constexpr int32_t kRecords = 28;
  QonZBuffer<uint16_t> v;
  if (out == nullptr || MakerShorts(kCr2WBTableTag, &v) != 0) return kFail;
  int32_t start = 24;
  uint32_t info[2];
  // On a first lookup GetCameraInfo may call this getter again for the 20Da test. The inner call
  // finds the model id already cached, so the recursion ends there.
  if (GetCameraInfo(info) == 0 && (info[0] == 0x80000175 || info[0] == 0x80000189)) start = 25;
  // The highest index read is start + 139, which is 163 for a start of 24, so this limit keeps
  // each read inside the tag.
  if (v.GetCount() <= start + kRecords * 5) return kFail;
  if (!out->Alloc(kRecords, true)) return kFail;
  for (int32_t r = 0; r < kRecords; ++r)
    for (int32_t k = 0; k < 5; ++k) out->At(r)->v[k] = *v.At(start + 5 * r + k);
  return 0;
}

int16_t QonZTiffExifCanon::GetWhiteBalanceTable(QonZBuffer<QonZCanonWBTableRecord>* out) {
  QonZBuffer<uint16_t> v;
  if (out == nullptr || MakerShorts(kWBTableTag, &v) != 0) return kFail;
  // n comes from the file: the caller's buffer is sized to it.
  const int32_t n = v.GetCount() / 24;
  // Values after the last whole record are ignored: 270 values give 11 records and leave 6 unread.
  if (n < 11 || !out->Alloc(n, true)) return kFail;
  for (int32_t r = 0; r < n; ++r)
    for (int32_t k = 0; k < 24; ++k) out->At(r)->v[k] = static_cast<int16_t>(*v.At(24 * r + k));
  return 0;
}

int16_t QonZTiffExifCanon::GetColorMatrix(QonZBuffer<QonZCanonColorMatrixRecord>* out) {
  QonZBuffer<uint16_t> v;
  if (out == nullptr || MakerShorts(kColorMatrixTag, &v) != 0) return kFail;
  const int32_t n = v.GetCount() / 18;
  if (n < 5 || !out->Alloc(n, true)) return kFail;
  for (int32_t r = 0; r < n; ++r)
    for (int32_t k = 0; k < 18; ++k) out->At(r)->v[k] = static_cast<int16_t>(*v.At(18 * r + k));
  return 0;
}

int16_t QonZTiffExifCanon::GetWhiteBalance(QonZBuffer<QonZCiffWBRecord>* out) {
  QonZCRW* h = Heap();
  return h ? h->GetWhiteBalanceTable(out) : kFail;
}

int16_t QonZTiffExifCanon::GetCameraInfo(uint32_t out[2]) {
  // The lookup runs once per read. The call that fails returns the lookup's own status, later ones
  // return -1, until ResetCanon clears the state.
  if (!hasCameraInfo_ && !cameraInfoFailed_) {
    uint32_t info[2] = {0, 0};
    int16_t st;
    if (QonZCRW* h = Heap()) {
      st = h->GetCameraInfo(info);
    } else {
      int32_t id = 0;
      st = GetMakerNoteIntegerTag(&id, 0, kCameraInfoTag);
      info[0] = static_cast<uint32_t>(id);
    }
    if (st != 0) {
      cameraInfoFailed_ = 1;
      return st;
    }
    hasCameraInfo_ = true;
    cameraInfo_[0] = info[0];
    cameraInfo_[1] = info[1];
    // The 20Da has the 20D's id; its daylight white balance is weaker in
    // red. The record is in place first: the table getter asks for it.
    if (Canon20DaDetection.load(std::memory_order_relaxed) != 0 && info[0] == kModel20D) {
      QonZBuffer<QonZCanonCr2WBRecord> table;
      const int32_t daylight = CanonWhiteBalanceRecordIndex(1, kModel20D);
      if (GetCr2WhiteBalanceTable(&table) == 0 && daylight >= 0 && daylight < table.GetCount()) {
        const QonZCanonCr2WBRecord& r = *table.At(daylight);
        // Mode 1 is record 2 for this model. Levels of 1500 and 1000 give 1.5 and count as a 20Da.
        // A zero in v[1] yields infinity or NaN, for which the comparison is false.
        if (double(r.v[0]) / double(r.v[1]) < 1.6) is20Da_ = 1;
      }
    }
  }
  if (!hasCameraInfo_) return kFail;
  if (out) {
    out[0] = cameraInfo_[0];
    out[1] = cameraInfo_[1];
  }
  return 0;
}

int16_t QonZTiffExifCanon::GetColorSpace(uint16_t* out) {
  if (out == nullptr) return kFail;
  if (QonZCRW* h = Heap()) return h->GetColorSpace(out);
  const int32_t c = GetExifColorSpace();
  // 65535 is the Exif code for an uncalibrated colour space, which names no usable space and is
  // reported as a failure.
  if (c == 65535) return kFail;
  *out = static_cast<uint16_t>(c);
  return 0;
}

int16_t QonZTiffExifCanon::GetWhiteBalanceD30(uint16_t out[40]) {
  QonZCRW* h = Heap();
  return h ? h->GetWBD30Table(out) : kFail;
}

int16_t QonZTiffExifCanon::GetWhiteBalanceG2(QonZBuffer<QonZCiffWBRecord>* out) {
  QonZCRW* h = Heap();
  return h ? h->GetWBLevels(out) : kFail;
}

int16_t QonZTiffExifCanon::GetGainBase(uint16_t* out) {
  QonZCRW* h = Heap();
  return h ? h->GetGainBase(out) : kFail;
}

int16_t QonZTiffExifCanon::GetImageSize(int32_t* width, int32_t* height) {
  if (width == nullptr || height == nullptr) return kFail;
  if (QonZCRW* h = Heap()) {
    uint32_t size[2];
    int16_t st = h->GetImageSize(size);
    if (st == 0) {
      *width = static_cast<int32_t>(size[0]);
      *height = static_cast<int32_t>(size[1]);
    }
    return st;
  }
  const int32_t w = GetSensorWidth(), hgt = GetSensorHeight();
  // An absent dimension arrives as a large negative number and is caught here too. 0xFFFF is -1 as
  // a 16-bit status, and the outputs stay untouched.
  if (w < 1 || hgt < 1) return static_cast<int16_t>(0xFFFF);
  *width = w;
  *height = hgt;
  return 0;
}
