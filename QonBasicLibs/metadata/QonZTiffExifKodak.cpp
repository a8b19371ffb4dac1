// The Kodak maker note, the Kodak IFD at byte 12 and the copy of the DCR
// exposure tags into the Exif IFD.
#include "QonBasicLibs/metadata/QonZTiffExifKodak.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZMakerNoteValues.h"

using namespace qon_makernote;

namespace {

// Reads a Kodak file in two steps: the base class reads the ordinary structure, then the maker
// note's tags are replaced by those of an IFD at a fixed place in the storage. After that the
// exposure tags of IFD0 are copied into the first Exif IFD, converted where the form differs. The
// status of this copy is the result of the whole read, so a missing required tag makes the read
// fail although the tags are already loaded. The remaining methods supply the maker note's header
// and tag names and a cached model code.
constexpr int16_t kFail = -1;
// As a signed 16-bit number this is -1, the same as kFail, so callers cannot tell the two apart.
constexpr int16_t kNotConvertible = int16_t(0xFFFF);

const MakerNoteTagNameTable kKodakTagNames[] = {{1001, "RawFilename"},  {1003, "ImageOffset-X"},
                                                {1004, "ImageOffset-Y"}, {1005, "ImageWidth"},
                                                {1006, "ImageHeight"},   {2316, "CurveReverseTable"},
                                                {2317, "CurveTable"},    {0, nullptr}};

// Relies on the type codes being consecutive as in TIFF, so rationals and UNDEFINED pass as well
// as the integer types.
bool IsNumeric(uint32_t type) { return type >= QON_TIFF_BYTE && type <= QON_TIFF_DOUBLE && type != QON_TIFF_ASCII; }

}  // namespace

QonZTiffExifKodak::QonZTiffExifKodak() { QonZTiffExifWithMakerNote::SetMakerNoteTagNames(kKodakTagNames); }

QonZTiffExif* QonZTiffExifKodak::Clone() const {
  QonZTiffExifKodak* copy = new (std::nothrow) QonZTiffExifKodak();
  if (copy) copy->Assign(*this);
  return copy;
}

int16_t QonZTiffExifKodak::Assign(const QonZTiffExifKodak& other) {
  if (&other == this) return 0;
  int16_t st = AssignMakerNote(other);
  modelCode_ = other.modelCode_;
  return st;
}

// Only the five letters are compared; the size test comes first so that they can be read at all.
int32_t QonZTiffExifKodak::TestMakerNoteHeader(const uint8_t* bytes, int32_t size) {
  if (bytes == nullptr || size < kHeaderSize || std::memcmp(bytes, "Kodak", 5) != 0) return -1;
  return kHeaderSize;
}

int16_t QonZTiffExifKodak::WriteMakerNoteHeader(uint8_t* buffer) {
  if (buffer == nullptr) return kFail;
  // The three bytes after the name are never read: zeros.
  std::memcpy(buffer, "Kodak\0\0\0", kHeaderSize);
  return 0;
}

int16_t QonZTiffExifKodak::SetMakerNoteTagNames(const MakerNoteTagNameTable* names) {
  return QonZTiffExifWithMakerNote::SetMakerNoteTagNames(names ? names : kKodakTagNames);
}

// A cached -1 means not yet determined. The result is stored even when it is -3 (no model text) or
// -2 (unknown model), so later calls do not search again. Case matters for the first two names
// only: "dcs pro 14NX" gives 2, but "dcs pro 14n" gives -2.
int32_t QonZTiffExifKodak::GetKodakModelCode() {
  if (modelCode_ != -1) return modelCode_;
  QonZStringEx2 model;
  if (GetModelText(&model, 0) != 0) return modelCode_ = -3;
  const char* m = model.GetString();
  if (std::strcmp(m, "DCS Pro 14N") == 0)
    modelCode_ = 0;
  else if (std::strcmp(m, "DCS Pro SLR/n") == 0)
    modelCode_ = 1;
  else if (strcasecmp(m, "DCS Pro 14nx") == 0)
    modelCode_ = 2;
  else
    modelCode_ = -2;
  return modelCode_;
}

// ---- reading ------------------------------------------------------------------------

int16_t QonZTiffExifKodak::ReadFrom(QonZStorage* storage) {
  int16_t st = QonZTiffExifWithMakerNote::ReadFrom(storage);
  if (st != 0) return st;
  QonZTiffExifIFD* note = GetMakerNoteIfd();
  // Whatever the base read as a maker note is dropped, so no old tags remain if the seek fails.
  note->DeleteAllTags();
  st = QonZStorageSeek(storage, kKodakIfdPosition, QON_SEEK_BEGIN);
  // With a header position of 0 the value offsets count from the start of the storage, and a
  // refused entry ends the read.
  if (st == 0) st = note->ReadFrom(storage, IsBigEndian(), 0, false);
  if (st != 0) {
    note->DeleteAllTags();
    return st;
  }
  return FixExifTags();
}

// Copies in a fixed order and stops at the first required tag that is missing or unusable; tags
// stored before that stay in the Exif IFD.
int16_t QonZTiffExifKodak::FixExifTags() {
  if (GetIfdCount() < 1) return kFail;
  // The store step below writes to Exif IFD 0, so an empty one is added when there is none.
  if (GetExifIfdCount() == 0) {
    int16_t st = InsertExifIfd(QonZTiffExifIFD(), -1);
    if (st != 0) return st;
  }
  QonZTiffExifTag src, out;
  // Each call loads src anew, and the helpers read whatever it loaded last. It must therefore come
  // before the type and value tests, which the short-circuit conditions ensure.
  auto source = [&](uint16_t id) { return GetIfdTag(&src, 0, id, nullptr) == 0; };
  auto store = [&]() { return SetExifTag(out, 0); };
  auto rational = [&](uint16_t id) -> int16_t {
    if (!source(id) || ValueCount(src, QON_TIFF_RATIONAL, 1) < 0) return kNotConvertible;
    if (out.SetRational(id, LongAt(src, 0), LongAt(src, 1)) != 0) return kFail;
    return store();
  };
  // A numeric tag as one SHORT (its low 16 bits); optional ones are skipped
  // when missing.
  auto shortOf = [&](uint16_t id, bool optional) -> int16_t {
    if (!source(id) || !IsNumeric(src.GetType())) return optional ? 0 : kNotConvertible;
    int32_t v = 0;
    if (src.GetIntegerAt(&v, 0) != 0) return kNotConvertible;
    if (out.SetShort(id, static_cast<uint16_t>(v)) != 0) return kFail;
    return store();
  };

  // ExposureIndex (optional): ISO speed = numerator / denominator.
  if (source(37397) && ValueCount(src, QON_TIFF_RATIONAL, 1) > 0 && LongAt(src, 1) != 0) {
    if (out.SetShort(34855, static_cast<uint16_t>(LongAt(src, 0) / LongAt(src, 1))) != 0) return kFail;
    if (int16_t st = store(); st != 0) return st;
  }
  int16_t st;
  if ((st = rational(33434)) != 0 || (st = rational(33437)) != 0 || (st = shortOf(34850, false)) != 0) return st;
  // ExposureBiasValue: a denominator 0 becomes 1.
  if (!source(37380) || ValueCount(src, QON_TIFF_SRATIONAL, 1) < 0) return kNotConvertible;
  {
    // The raw 32-bit words are taken as signed here, so 0xFFFFFFFF over 3 becomes -1/3.
    const int32_t n = static_cast<int32_t>(LongAt(src, 0)), d = static_cast<int32_t>(LongAt(src, 1));
    if (out.SetSRational(37380, n, d == 0 ? 1 : d) != 0) return kFail;
    if ((st = store()) != 0) return st;
  }
  if ((st = rational(37381)) != 0 || (st = shortOf(37383, false)) != 0 || (st = shortOf(37384, false)) != 0 ||
      (st = shortOf(37385, true)) != 0)
    return st;
  // FocalLength: missing ends the copy; another form is skipped.
  if (!source(37386)) return kNotConvertible;
  if (ValueCount(src, QON_TIFF_RATIONAL, 1) > 0) {
    if (out.SetRational(37386, LongAt(src, 0), LongAt(src, 1)) != 0) return kFail;
    if ((st = store()) != 0) return st;
  }
  // DateTimeOriginal: also DateTimeDigitized, and DateTime in IFD0.
  if (!source(36867) || src.GetType() != QON_TIFF_ASCII || !src.HasData()) return kNotConvertible;
  QonZStringEx2 text;
  if (src.GetAscii(&text) != 0) return kNotConvertible;
  for (uint16_t id : {uint16_t(36867), uint16_t(36868)}) {
    if (out.SetAscii(id, text.GetString()) != 0) return kFail;
    if ((st = store()) != 0) return st;
  }
  // DateTime belongs to the main image, so it goes to IFD0 directly and not through the Exif store
  // helper.
  if (out.SetAscii(306, text.GetString()) != 0) return kFail;
  return SetIfdTag(out, 0);
}
