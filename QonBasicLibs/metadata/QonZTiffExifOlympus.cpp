// The Olympus maker note: header, sub-IFDs, getters, the develop state
// loaded on reading and the dump.
#include "QonBasicLibs/metadata/QonZTiffExifOlympus.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/metadata/QonZMakerNoteValues.h"
#include "QonBasicLibs/metadata/QonZTiffIfdChainGuard.h"

using namespace qon_makernote;

namespace {

// Turns the Olympus maker note of a raw file into values that the develop code can use, and prints
// it. ReadFrom lets the base class load the tags, then derives the tone curve and colour matrix
// from them into the develop state, and last follows four tag values to the sub-IFDs, which land
// in sub_. The getters look tags up by number in the base's list or in sub_, so they have values
// to give once ReadFrom has run. A getter reports a missing or mistyped tag with -1 or a neutral
// default.
constexpr int16_t kFail = -1;

// SetMakerNoteTagNames receives no length, so the row with the null name has to stay last. The
// strings are printed text and their spelling has no effect on the getters, which use the numbers.
const MakerNoteTagNameTable kOlympusTagNames[] = {
    {256, "ThumbnailFile"}, {512, "SpecialFunction"}, {513, "ResolutionMode"}, {514, "MacroMode"},
    {515, "ColorMode"}, {516, "DigitalZoom"}, {517, "AngleOfView"}, {518, "Distortion"},
    {519, "CameraType"}, {520, "PictureInfo"}, {521, "CameraID"}, {768, "PreCapture"},
    {769, "WhiteBoard"}, {770, "LightSource"}, {771, "WBBracket"}, {772, "WBBiasValue"},
    {3584, "PrintMaching"}, {3840, "Diagnostic"}, {4080, "DiagnosticInfo"}, {4096, "TimeValue"},
    {4097, "SensitiveValue"}, {4098, "ApertureValue"}, {4099, "BrightnessValue"}, {4100, "FlashMode"},
    {4101, "FlashCondition"}, {4102, "CompensationValue"}, {4103, "SensorTemperature"},
    {4104, "LensTemperrature"}, {4105, "LightCondition"}, {4106, "FocusRange"}, {4107, "FocusMode"},
    {4108, "Distance"}, {4109, "ZoomStepCount"}, {4110, "FocusStepCount"}, {4111, "Sharpness"},
    {4112, "FlashChargeLevel"}, {4113, "ColorMatrix"}, {4114, "OB Correct"}, {4115, "ColorTemperatureBG"},
    {4116, "ColorTemperatureRG"}, {4117, "WBMode"}, {4118, "WBAreaNumber"}, {4119, "WBR"}, {4120, "WBB"},
    {4121, "ColorMatrixNumber"}, {4122, "SerialNumber"}, {4123, "ExternalFlashAE1_0"},
    {4124, "ExternalFlashAE2_0"}, {4125, "InternalFlashAE1_0"}, {4126, "InternalFlashAE2_0"},
    {4127, "ExternalFlashAE1"}, {4128, "ExternalFlashAE2"}, {4129, "InternalFlashAE1"},
    {4130, "InternalFlashAE2"}, {4131, "FlashCompensationValue"}, {4132, "InternalFlashTable"},
    {4133, "ExternalFlashGValue"}, {4134, "ExternalFlashBounce"}, {4135, "ExternalFlashZoom"},
    {4136, "ExternalFlashMode"}, {4137, "ToneMode"}, {4138, "ValueOfEnhancer"}, {4139, "ChromaSuppless"},
    {4140, "ValidBitsPerPixel"}, {4141, "ValueOfCoring"}, {4142, "OutputImageWidth"},
    {4143, "OutputImageHeight"}, {4144, "SceneDetect"}, {4145, "SceneArea"}, {4146, "HAF FINAL"},
    {4147, "SceneDetectData"}, {4148, "JpegCompensationRate"}, {4149, "PlaypicFormat"},
    {4150, "PlaypicOffset"}, {4151, "PlaypicLength"}, {4152, "AF Result"}, {4153, "CCD ScanMode"},
    {4154, "NoiseReduction"}, {4155, "InfinityLensStep"}, {4156, "NearLensStep"},
    {4157, "BrightnessValueCenter"}, {4158, "BrightnessValueAround"}, {4159, "NumOfField"},
    {8192, "ExtendedMakerNoteVersion"}, {8208, "Hardware IFD"}, {8224, "Cameramode IFD"},
    {8240, "ApplicationMode IFD"}, {8256, "ImageProcessor IFD"}, {8272, "Debug IFD"}, {0, nullptr}};

// The sub-IFDs number their tags independently, hence one table for each: 257 is AppColorTemp
// here, Screennail JPEG Offset in camera mode and SerialNumber in hardware.
const MakerNoteTagNameTable kApplicationModeNames[] = {{256, "AppExposureBias"}, {257, "AppColorTemp"}, {0, nullptr}};
const MakerNoteTagNameTable kCameraModeNames[] = {{257, "Screennail JPEG Offset"},
                                                  {1281, "WBColorTemperature"},
                                                  {1283, "Saturation(val, min, max)"},
                                                  {1285, "Contrast(val, min, max)"},
                                                  {1286, "Sharpness(val, min, max)"},
                                                  {0, nullptr}};
const MakerNoteTagNameTable kHardwareNames[] = {{256, "CameraType"},          {257, "SerialNumber"},
                                                {514, "LensSerialNumber"},    {519, "LensWideFocalLength"},
                                                {520, "LensTeleFocalLength"}, {0, nullptr}};
const MakerNoteTagNameTable kImageProcessorNames[] = {{1552, "GainBase"},     {1554, "StartOffsetX"},
                                                      {1555, "StartOffsetY"}, {1556, "ValidWidth"},
                                                      {1557, "ValidHeight"},  {0, nullptr}};

struct SubIfdInfo {
  uint16_t tag;
  const char* title;
  const MakerNoteTagNameTable* names;
};
// The rows stand in the order of the SubIfd enum, because the same index k picks the row here and
// the slot in sub_. Swapping two rows would put, for example, hardware tags where the image
// processor getters look.
const SubIfdInfo kSubIfds[QonZTiffExifOlympus::kSubIfdCount] = {
    {8240, "AppricationMode IFD (Tag Count = %d)\n", kApplicationModeNames},
    {8224, "CameraMode IFD (Tag Count = %d)\n", kCameraModeNames},
    {8208, "Hardware IFD (Tag Count = %d)\n", kHardwareNames},
    {8256, "ImageProcessor IFD (Tag Count = %d)\n", kImageProcessorNames}};

// The curve of a table: points (i / 1023, level / 65535).
int16_t SetTableCurve(QonZSplineCurve* curve, const uint16_t* table) {
  // The nothrow form lets running out of memory come back as kFail, so GetMakerToneCurve fails and
  // ReadFrom does not set a base curve.
  std::unique_ptr<QonZVector2[]> points(new (std::nothrow) QonZVector2[1024]);
  if (!points) return kFail;
  // Dividing by 1023, not 1024, puts entry 0 on x = 0 and entry 1023 on x = 1; a level of 13107
  // becomes y = 0.2.
  for (int32_t i = 0; i < 1024; ++i) points[size_t(i)] = QonZVector2(i / 1023.0, table[i] / 65535.0);
  return curve->SetPoints(points.get(), 1024, true);
}

}  // namespace

int32_t TestOlympusMakerNoteHeader(const uint8_t* bytes, int32_t size, uint8_t* version) {
  // Comparing 6 bytes takes in the zero after the five letters, so a note starting with "OLYMPUS"
  // is refused here. The size test comes before memcmp and also covers byte 6, which is read next.
  if (bytes == nullptr || size < 8 || std::memcmp(bytes, "OLYMP", 6) != 0) return -1;
  if (version) *version = bytes[6];
  return 8;
}

const uint16_t* GetOlympusToneCurveTable(int32_t* count, int32_t* largest, int32_t index) {
  if (count) *count = 1024;
  if (largest) *largest = 65535;
  // An index out of range falls back to table 1, which is also the tone mode GetToneMode assumes
  // without its tag.
  return OlympusToneCurveTables[index >= 0 && index <= 2 ? index : 1];
}

QonZTiffExifOlympus::QonZTiffExifOlympus() { QonZTiffExifWithMakerNote::SetMakerNoteTagNames(kOlympusTagNames); }

QonZTiffExifOlympus::QonZTiffExifOlympus(const QonZTiffExif& source) : QonZTiffExifWithMakerNote(source) {
  QonZTiffExifWithMakerNote::SetMakerNoteTagNames(kOlympusTagNames);
}

// Uses the defaulted copy constructor, which copies version_ and the four sub-IFDs as well. The
// caller owns the result and has to check it for null.
QonZTiffExif* QonZTiffExifOlympus::Clone() const { return new (std::nothrow) QonZTiffExifOlympus(*this); }

int16_t QonZTiffExifOlympus::Assign(const QonZTiffExifOlympus& other) {
  if (&other == this) return 0;
  int16_t st = AssignMakerNote(other);
  version_ = other.version_;
  for (int32_t k = 0; k < kSubIfdCount; ++k) sub_[k] = other.sub_[k];
  return st;
}

int32_t QonZTiffExifOlympus::TestMakerNoteHeader(const uint8_t* bytes, int32_t size) {
  // A successful test has the side effect of storing the version byte, and WriteMakerNoteHeader
  // writes that byte out again, so a note that was read keeps its version.
  return TestOlympusMakerNoteHeader(bytes, size, &version_);
}

int16_t QonZTiffExifOlympus::WriteMakerNoteHeader(uint8_t* buffer) {
  if (buffer == nullptr) return kFail;
  // The buffer needs room for 8 bytes, the number GetMakerNoteHeaderSize reports. The six bytes
  // copied include the string's closing zero, as the header test expects.
  std::memcpy(buffer, "OLYMP", 6);
  buffer[6] = version_;
  buffer[7] = 0;
  return 0;
}

int16_t QonZTiffExifOlympus::SetMakerNoteTagNames(const MakerNoteTagNameTable* names) {
  return QonZTiffExifWithMakerNote::SetMakerNoteTagNames(names ? names : kOlympusTagNames);
}

const QonZTiffExifIFD* QonZTiffExifOlympus::GetSubIfdOf(SubIfd which) const {
  return which >= 0 && which < kSubIfdCount ? &sub_[which] : nullptr;
}

// ---- reading ------------------------------------------------------------------------

int16_t QonZTiffExifOlympus::ReadFrom(QonZStorage* storage) {
  // Has to run first: the tone mode, the matrix and the sub-IFD pointers are all looked up among
  // the tags it loads.
  int16_t st = QonZTiffExifWithMakerNote::ReadFrom(storage);
  if (st != 0) return st;
  QonZColorConversionBlock* state = GetDevelopState();
  QonZSplineCurve curve;
  if (GetMakerToneCurve(&curve) == 0) state->SetBaseCurve(curve.GetCount(), curve.GetPoints());
  QonZMatrix3 m;
  GetColorMatrix(&m);
  state->SetInputOutputMatrices(nullptr, &m);
  // Comes last, as it moves the storage position.
  ReadSubIfds(storage);
  return 0;
}

void QonZTiffExifOlympus::ReadSubIfds(QonZStorage* storage) {
  const int64_t hp = GetTiffHeaderOffset();
  // The offsets come from the file: each is read once, only inside the data.
  QonZTiffIfdChainGuard guard(storage, static_cast<int32_t>(hp));
  // A sub-IFD that is missing or unreadable is skipped, so the others still load; its slot keeps
  // what it held.
  for (int32_t k = 0; k < kSubIfdCount; ++k) {
    QonZTiffExifTag t;
    if (GetMakerNoteTag(&t, kSubIfds[k].tag) != 0) continue;
    // The entry's value word: the value of a LONG or IFD pointer held in
    // the entry, else the place of the value area (where older notes keep
    // the sub-IFD itself).
    uint32_t offset = 0;
    uint32_t padded = 0;
    if (t.NeedsValueArea(&padded))
      offset = t.GetValueOffset();
    else if (ValueCount(t, QON_TIFF_LONG, 1) > 0 || ValueCount(t, QON_TIFF_IFD, 1) > 0)
      offset = LongAt(t, 0);
    else
      continue;
    if (guard.Admit(offset) != 0) continue;
    // Offsets count from the TIFF header: with the header at 12 and an offset of 1000 the sub-IFD
    // is at 1012. The sum is made in 64 bits, so that a large offset is caught by the INT32_MAX
    // test and cannot wrap in the cast.
    const int64_t at = hp + offset;
    if (at > INT32_MAX || QonZStorageSeek(storage, static_cast<int32_t>(at), QON_SEEK_BEGIN) != 0) continue;
    QonZTiffExifIFD ifd;
    // Reads into a local IFD, so a read that fails halfway does not leave a partial result in
    // sub_.
    if (ifd.ReadFrom(storage, IsBigEndian(), static_cast<int32_t>(hp), true) == 0) sub_[k] = ifd;
  }
}

int16_t QonZTiffExifOlympus::GetMakerToneCurve(QonZSplineCurve* out) {
  if (out == nullptr) return kFail;
  uint16_t mode = 1;
  GetToneMode(&mode);
  // Modes above 2 are cut to 2 before the lookup; without that a mode of 5 would get table 1, the
  // lookup's own fallback.
  return SetTableCurve(out, GetOlympusToneCurveTable(nullptr, nullptr, mode > 2 ? 2 : mode));
}

// ---- main maker-note IFD ------------------------------------------------------------------

int32_t QonZTiffExifOlympus::IntegerOr(uint16_t id) {
  int32_t v = 0;
  return GetMakerNoteIntegerTag(&v, 0, id) == 0 ? v : -1;
}

int32_t QonZTiffExifOlympus::SubIntegerOr(SubIfd which, uint16_t id) {
  int32_t v = 0;
  // The index is not range-checked here; the callers in the class pass enum constants. An IFD that
  // was never read holds no tags and so yields -1.
  return sub_[which].GetIntegerTag(&v, id) == 0 ? v : -1;
}

int16_t QonZTiffExifOlympus::GetThumbnailFile(QonZBuffer<uint8_t>* out) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 256) != 0) return kFail;
  if (out == nullptr) return t.GetType() == QON_TIFF_UNDEFINED ? 0 : kFail;
  return t.GetUndefinedBytes(out) == 0 ? 0 : kFail;
}

int16_t QonZTiffExifOlympus::GetSpecialFunction(int32_t* a, int32_t* b, int32_t* c) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 512) != 0 || ValueCount(t, QON_TIFF_LONG, 3) < 0) return kFail;
  if (a) *a = int32_t(LongAt(t, 0));
  if (b) *b = int32_t(LongAt(t, 1));
  if (c) *c = int32_t(LongAt(t, 2));
  return 0;
}

int16_t QonZTiffExifOlympus::GetMacroMode(uint16_t* out) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 514) != 0 || ValueCount(t, QON_TIFF_SHORT, 1) < 0) return kFail;
  if (out) *out = ShortAt(t, 0);
  return 0;
}

int16_t QonZTiffExifOlympus::GetAngleOfView(uint32_t* numerator, uint32_t* denominator) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 517) != 0 || ValueCount(t, QON_TIFF_RATIONAL, 1) < 0) return kFail;
  if (numerator) *numerator = LongAt(t, 0);
  if (denominator) *denominator = LongAt(t, 1);
  return 0;
}

int16_t QonZTiffExifOlympus::GetCameraID(QonZStringEx2* out) {
  QonZTiffExifTag t;
  const int64_t n = GetMakerNoteTag(&t, 521) == 0 ? ValueCount(t, QON_TIFF_UNDEFINED, 1) : -1;
  if (n < 0) return kFail;
  if (out == nullptr) return 0;
  const uint8_t* p = t.GetData();
  // UNDEFINED data need not end in a zero, so the search is bounded by the count n. The five bytes
  // "abc", 0, 0 give the length 3; without a zero all n bytes are taken.
  const void* zero = std::memchr(p, 0, size_t(n));
  const size_t len = zero ? size_t(static_cast<const uint8_t*>(zero) - p) : size_t(n);
  out->SetBuffer(p, int(len));
  return 0;
}

int16_t QonZTiffExifOlympus::GetCameraType(QonZStringEx2* out) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 519) != 0 || t.GetType() != QON_TIFF_ASCII) return kFail;
  if (out == nullptr) return 0;
  return t.GetAscii(out) == 0 ? 0 : kFail;
}

int16_t QonZTiffExifOlympus::GetFocusMode(uint16_t* out) {
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 4107) != 0 || ValueCount(t, QON_TIFF_SHORT, 1) < 0) return kFail;
  if (out) *out = ShortAt(t, 0);
  return 0;
}

int16_t QonZTiffExifOlympus::GetWBGains(double* red, double* blue) {
  auto gain = [&](uint16_t id) {
    QonZTiffExifTag t;
    if (GetMakerNoteTag(&t, id) != 0 || ValueCount(t, QON_TIFF_SHORT, 2) < 0) return 1.0;
    // The two values are fixed-point factors with 8 and 6 fraction bits: 384 and 64 give 1.5 * 1.0
    // = 1.5.
    return (ShortAt(t, 0) / 256.0) * (ShortAt(t, 1) / 64.0);
  };
  if (red) *red = gain(4119);
  if (blue) *blue = gain(4120);
  return 0;
}

int16_t QonZTiffExifOlympus::GetColorMatrix(QonZMatrix3* out) {
  if (out == nullptr) return 0;
  QonZTiffExifTag t;
  if (GetMakerNoteTag(&t, 4113) != 0 || ValueCount(t, QON_TIFF_SHORT, 9) < 0) {
    *out = QonZMatrix3::Identity;
    return 0;
  }
  // Runs through the stored values backwards by columns: m[0], m[1], m[2] come from values 8, 5,
  // 2, the next three from 7, 4, 1 and the last from 6, 3, 0. A stored 256 is 1.0, and the signed
  // read lets 65408 count as -0.5.
  for (int k = 0; k < 9; ++k) out->m[k] = SShortAt(t, 8 - k / 3 - 3 * (k % 3)) / 256.0;
  return 0;
}

int16_t QonZTiffExifOlympus::GetOBCorrect(uint16_t levels[4]) {
  if (levels == nullptr) return 0;
  QonZTiffExifTag t;
  const bool have = GetMakerNoteTag(&t, 4114) == 0 && ValueCount(t, QON_TIFF_SHORT, 4) > 0;
  for (int k = 0; k < 4; ++k) levels[k] = have ? ShortAt(t, k) : 0;
  return 0;
}

int16_t QonZTiffExifOlympus::GetToneMode(uint16_t* out) {
  QonZTiffExifTag t;
  uint16_t v = 1;
  if (GetMakerNoteTag(&t, 4137) == 0 && ValueCount(t, QON_TIFF_SHORT, 1) > 0) v = ShortAt(t, 0);
  if (out) *out = v;
  return 0;
}

int16_t QonZTiffExifOlympus::GetDistortionPoints(QonZVector2* a, int32_t* countA, QonZVector2* b, int32_t* countB) {
  QonZTiffExifTag t;
  const bool have =
      GetMakerNoteTag(&t, 518) == 0 && t.GetCount() == 6 && ValueCount(t, QON_TIFF_SSHORT, 6) == 6;
  // The counts tell the caller whether the arrays were written; a and b each need room for three
  // points.
  if (countA) *countA = have ? 3 : 0;
  if (countB) *countB = have ? 3 : 0;
  if (!have) return 0;
  const double xs[3] = {0.6, 0.9, 1.0};
  for (int k = 0; k < 3; ++k) {
    // For instance -150 in the first value gives the point (0.6, -0.015).
    if (a) a[k] = QonZVector2(xs[k], SShortAt(t, k) / 10000.0);
    if (b) b[k] = QonZVector2(xs[k], SShortAt(t, 3 + k) / 10000.0);
  }
  return 0;
}

int16_t QonZTiffExifOlympus::GetDistortionCurve(QonZSplineCurve* out) {
  QonZVector2 a[3], b[3];
  int32_t na = 0, nb = 0;
  int16_t st = GetDistortionPoints(a, &na, b, &nb);
  if (out == nullptr) return st;
  uint16_t macro = 0;
  // A missing macro tag counts as macro off and picks points B.
  const bool useA = GetMacroMode(&macro) == 0 && macro != 0;
  const int32_t n = useA ? na : nb;
  if (n == 0)
    out->SetPoints(nullptr, 0, true);
  else
    out->SetPoints(useA ? a : b, n, true);
  return st;
}

// ---- sub-IFDs -------------------------------------------------------------------------------

int16_t QonZTiffExifOlympus::GetGainBase(double* out) {
  int32_t v = 0;
  if (sub_[kImageProcessor].GetIntegerTag(&v, 1552) != 0) return kFail;
  if (out) *out = v / 256.0;
  return 0;
}

// ---- dump -------------------------------------------------------------------------------------

int16_t QonZTiffExifOlympus::Dump(DumpTextCallback callback, void* context) {
  int16_t st = QonZTiffExifWithMakerNote::Dump(callback, context);
  if (st != 0) return st;
  char head[96];
  QonZTiffExifTag t;
  QonZStringEx2 line;
  for (int32_t k = 0; k < kSubIfdCount; ++k) {
    std::snprintf(head, sizeof head, kSubIfds[k].title, int{sub_[k].GetTagCount()});
    EmitDumpText(head, callback, context);
    for (int32_t j = 0; j < sub_[k].GetTagCount(); ++j) {
      // t is reused from one pass to the next, so a failed lookup resets it; otherwise the
      // previous tag would be printed a second time.
      if (sub_[k].GetTagAt(&t, j) != 0) t = QonZTiffExifTag();
      t.Dump(&line, kSubIfds[k].names);
      EmitDumpText(line.GetString(), callback, context);
    }
  }
  return 0;
}
