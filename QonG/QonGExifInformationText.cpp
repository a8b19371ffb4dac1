// The display text of one item of the Exif information table, from the shown
// file record and its TIFF/Exif data, with the value names of the label table
// in the current language.
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZTime.h"
#include "QonBasicLibs/metadata/QonZExifDisplayTexts.h"
#include "QonBasicLibs/metadata/QonZExifValues.h"
#include "QonBasicLibs/metadata/QonZExposureTime.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGLibrarySwitches.h"
#include "QonG/QonGTiffExifData.h"

namespace {

// Status shared by the functions below: 0 means the text is in `out`, -1 means there is no value
// to show. Callers must go by the status and not by the text, since some readers hand `out`
// straight to the tag object before the result is known.
constexpr int16_t kFail = -1;
// Numbers of this kind, here and in the value lists below, are entries for GetInfoLabelText. The
// label table and these numbers have to be changed together.
constexpr int32_t kReserved = 125;         // "reserved(%d)"
constexpr int32_t kReservedPlain = 178;    // "reserved"
constexpr int32_t kUnknown = 150;

// The match is exact and case-sensitive, so a key such as "SoftWare" or
// "Photometricinterpretation" is found only in just that spelling.
bool Is(const QonZStringEx2& key, const char* name) { return std::strcmp(key.GetString(), name) == 0; }

// The language is asked for on each call, so a text made after a language switch uses the new
// language.
QonZStringEx2 Label(int32_t n) {
  QonZStringEx2 s;
  GetInfoLabelText(&s, n, GetLanguage());
  return s;
}

// A label with printf placeholders, filled with the numbers.
template <class... Args>
void FormatLabel(QonZStringEx2* out, int32_t n, Args... args) {
  // The local copy keeps the format string alive while Format reads it. The label's placeholders
  // must agree in number and type with the arguments in every language: one integer for label 125,
  // two for 140, four for 149.
  const QonZStringEx2 format = Label(n);
  out->Format(format.GetString(), args...);
}

// Value-to-label lists.
struct Named {
  // `value` is the number stored in the file, `label` the entry for Label(). The lists are
  // searched from end to end without a break, so their order does not matter unless a value
  // appears twice; then the last entry wins.
  int32_t value;
  int32_t label;
};

// The default "reserved(%d)" text, replaced by the named label of the value.
void ReservedOrNamed(QonZStringEx2* out, int32_t value, std::span<const Named> names) {
  // The default goes in first, and a match then overwrites it. With kLightSources, 9 ends as label
  // 162, while 5 has no entry and stays "reserved(5)".
  FormatLabel(out, kReserved, value);
  for (const Named& n : names)
    if (n.value == value) *out = Label(n.label);
}

// The named label of the value; other values leave the text as it was.
void NamedOnly(QonZStringEx2* out, int32_t value, std::span<const Named> names) {
  // Finding no entry is not reported. A caller that wants a default has to write it to `out`
  // before the call, as PlainReservedOrNamed does.
  for (const Named& n : names)
    if (n.value == value) *out = Label(n.label);
}

// The plain "reserved" default, replaced by the named label.
void PlainReservedOrNamed(QonZStringEx2* out, int32_t value, std::span<const Named> names) {
  *out = Label(kReservedPlain);
  // Has to follow the default above: NamedOnly writes only on a match, and the other order would
  // overwrite the name it found.
  NamedOnly(out, value, names);
}

// `format` must hold exactly one 64-bit integer conversion such as %lld or %llX. The value is
// widened to long long to fit it, whatever integer type the caller had.
void AppendFormat(QonZStringEx2* out, const char* format, int64_t a) {
  QonZStringEx2 part;
  part.Format(format, static_cast<long long>(a));
  out->Append(part);
}

void AppendRational(QonZStringEx2* out, uint32_t numerator, uint32_t denominator) {
  QonZStringEx2 part;
  // The casts to signed let one helper serve both rational kinds. A signed numerator of -1 arrives
  // as 4294967295 and turns back into -1 here, so -1 over 3 prints as "-1/3".
  part.Format("%d/%d", static_cast<int32_t>(numerator), static_cast<int32_t>(denominator));
  out->Append(part);
}

// Lists: every value with its format, one blank between; limit 0 for all.
template <class T>
void NumberList(QonZStringEx2* out, const QonZBuffer<T>& values, const char* format, int32_t limit) {
  // The list replaces the old text, and an empty buffer therefore gives an empty text.
  out->Empty();
  // With 200 values and a limit of 10 the first ten are shown; with limit 0, or fewer values than
  // the limit, all of them are. Nothing in the text marks a cut.
  const int32_t n = limit > 0 && values.GetCount() > limit ? limit : values.GetCount();
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) out->Append(' ');
    // Widening the unsigned elements to 64 bits keeps large ones positive: the 32-bit offset
    // 0x80000000 prints as that and not as a negative number.
    AppendFormat(out, format, int64_t(*values.At(i)));
  }
}

void ByteList(QonZStringEx2* out, const uint8_t* bytes, int32_t count) {
  // Clears the target, so a caller with a prefix already in `out` must build the list in another
  // string and append it. A byte of 10 is written as "0x0A".
  out->Empty();
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) out->Append(' ');
    AppendFormat(out, "0x%02llX", bytes[i]);
  }
}

// The tags the items read by number: of the main IFD, then of the Exif set.
enum ExifTag : uint16_t {
  // The values are the tag numbers as stored in the file. Those up to kTagCopyright are read by
  // MainItemText from the main IFD, the later ones by the item table from the Exif set; a tag has
  // to be asked for in the set that holds it.
  kTagBitsPerSample = 258,
  kTagImageDescription = 270,
  kTagXResolution = 282,
  kTagYResolution = 283,
  kTagPlanarConfiguration = 284,
  kTagTransferFunction = 301,
  kTagArtist = 315,
  kTagWhitePoint = 318,
  kTagPrimaryChromaticities = 319,
  kTagYCbCrCoefficients = 529,
  kTagYCbCrSubSampling = 530,
  kTagYCbCrPositioning = 531,
  kTagReferenceBlackWhite = 532,
  kTagCopyright = 33432,
  kTagSpectralSensitivity = 34852,
  kTagOECF = 34856,
  kTagComponentsConfiguration = 37121,
  kTagCompressedBitsPerPixel = 37122,
  kTagBrightnessValue = 37379,
  kTagExposureBiasValue = 37380,
  kTagMaxApertureValue = 37381,
  kTagSubjectDistance = 37382,
  kTagLightSource = 37384,
  kTagFlash = 37385,
  kTagFocalLength = 37386,
  kTagSubjectArea = 37396,
  kTagUserComment = 37510,
  kTagSubSecTime = 37520,
  kTagFlashpixVersion = 40960,
  kTagColorSpace = 40961,
  kTagRelatedSoundFile = 40964,
  kTagFlashEnergy = 41483,
  kTagSpatialFrequencyResponse = 41484,
  kTagFocalPlaneXResolution = 41486,
  kTagFocalPlaneYResolution = 41487,
  kTagSubjectLocation = 41492,
  kTagExposureIndex = 41493,
  kTagSensingMethod = 41495,
  kTagFileSource = 41728,
  kTagSceneType = 41729,
  kTagCFAPattern = 41730,
  kTagCustomRendered = 41985,
  kTagDigitalZoomRatio = 41988,
  kTagFocalLengthIn35mmFilm = 41989,
  kTagSceneCaptureType = 41990,
  kTagGainControl = 41991,
  kTagContrast = 41992,
  kTagSaturation = 41993,
  kTagSharpness = 41994,
  kTagDeviceSettingDescription = 41995,
  kTagSubjectDistanceRange = 41996,
  kTagImageUniqueID = 42016,
};

// Tag readers of IFD 0 of the main or the Exif set.
struct TagReader {
  // Borrowed from the file record and never released here. The methods use it without a test, so
  // it must not be null.
  QonZTiffExif* exif;
  bool exifSet;

  // Turns the library's status, where 0 is success, into a bool. The 0 in both calls picks the
  // first IFD, the one the whole table describes.
  bool Tag(uint16_t id, QonZTiffExifTag* t) const {
    return (exifSet ? exif->GetExifTag(t, 0, id, nullptr) : exif->GetIfdTag(t, 0, id, nullptr)) == 0;
  }
  // True promises at least one element, which is why callers may use At(0) without a count check
  // of their own. The tag must be fetched first, as the array is read from `t`; a missing tag
  // stops the chain there.
  bool Shorts(uint16_t id, QonZBuffer<uint16_t>* out) const {
    QonZTiffExifTag t;
    return Tag(id, &t) && t.GetShortArray(out) == 0 && out->GetCount() > 0;
  }
  bool Rationals(uint16_t id, QonZBuffer<QonZTiffRational>* out) const {
    QonZTiffExifTag t;
    return Tag(id, &t) && t.GetRationalArray(out) == 0 && out->GetCount() > 0;
  }
  bool SRationals(uint16_t id, QonZBuffer<QonZTiffSRational>* out) const {
    QonZTiffExifTag t;
    return Tag(id, &t) && t.GetSRationalArray(out) == 0 && out->GetCount() > 0;
  }
  // Unlike the array readers above, this one also succeeds with zero bytes. Callers that index the
  // data have to check the count themselves.
  bool Undefined(uint16_t id, QonZBuffer<uint8_t>* out) const {
    QonZTiffExifTag t;
    return Tag(id, &t) && t.GetUndefinedBytes(out) == 0;
  }
  bool Ascii(uint16_t id, QonZStringEx2* out) const {
    QonZTiffExifTag t;
    return Tag(id, &t) && t.GetAscii(out) == 0;
  }
};

// "%d/%d" of the first rational.
int16_t RationalText(const TagReader& r, uint16_t id, QonZStringEx2* out) {
  QonZBuffer<QonZTiffRational> v;
  // `out` is cleared only after the read has worked, so a missing tag leaves the old text in
  // place. The fraction is shown as stored: 720000/10000 is not reduced, and since nothing is
  // divided a zero denominator does no harm.
  if (!r.Rationals(id, &v)) return kFail;
  out->Empty();
  AppendRational(out, v.At(0)->numerator, v.At(0)->denominator);
  return 0;
}

// The first n rationals, one blank between; -1 with fewer.
int16_t RationalsText(const TagReader& r, uint16_t id, int32_t n, QonZStringEx2* out) {
  QonZBuffer<QonZTiffRational> v;
  // The count test keeps At(i) in range in the loop below. Values beyond the first n are ignored.
  if (!r.Rationals(id, &v) || v.GetCount() < n) return kFail;
  out->Empty();
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) out->Append(' ');
    AppendRational(out, v.At(i)->numerator, v.At(i)->denominator);
  }
  return 0;
}

// Writes `value` only on success. Shorts has already ruled out an empty array, so the first
// element exists.
int16_t FirstShort(const TagReader& r, uint16_t id, int32_t* value) {
  QonZBuffer<uint16_t> v;
  if (!r.Shorts(id, &v)) return kFail;
  *value = *v.At(0);
  return 0;
}

int16_t FirstByte(const TagReader& r, uint16_t id, int32_t* value) {
  QonZBuffer<uint8_t> v;
  // The count test is needed here because Undefined accepts a tag without bytes.
  if (!r.Undefined(id, &v) || v.GetCount() < 1) return kFail;
  *value = *v.At(0);
  return 0;
}

// Lists the whole tag with no upper limit, so the text grows by five characters a byte, blank
// included. An empty tag succeeds with an empty text.
int16_t AllBytes(const TagReader& r, uint16_t id, QonZStringEx2* out) {
  QonZBuffer<uint8_t> v;
  if (!r.Undefined(id, &v)) return kFail;
  ByteList(out, v.GetData(), v.GetCount());
  return 0;
}

// For getters that return their text directly: an empty string is how they say there is no value.
// `out` keeps its old text in that case.
int16_t TextOrFail(const QonZStringEx2& text, QonZStringEx2* out) {
  if (text.GetLength() == 0) return kFail;
  *out = text;
  return 0;
}

int16_t IntegerText(int32_t value, QonZStringEx2* out) {
  // INT32_MIN is taken as the mark for a missing value. Any other number, zero and negatives
  // included, is printed.
  if (value == INT32_MIN) return kFail;
  out->Format("%d", value);
  return 0;
}

// Comment bytes from byte 8 on as text, up to the first zero byte.
void AppendCommentText(QonZStringEx2* out, const uint8_t* bytes, int32_t count) {
  // The bound is tested before the byte is read, so data without a zero byte is taken whole. The
  // bytes 'H', 'i', 0, 0 give n = 2 and the text "Hi".
  int32_t n = 0;
  while (n < count && bytes[n] != 0) ++n;
  out->Append(QonZStringEx2(reinterpret_cast<const char*>(bytes), n));
}

int16_t UserCommentText(const TagReader& r, QonZStringEx2* out) {
  QonZBuffer<uint8_t> v;
  // The first eight bytes name the character code. The test covers the memcmp calls below and
  // keeps restCount from going negative; a tag of exactly eight bytes yields just the prefix.
  if (!r.Undefined(kTagUserComment, &v) || v.GetCount() < 8) return kFail;
  const uint8_t* b = v.GetData();
  const uint8_t* rest = b + 8;
  const int32_t restCount = v.GetCount() - 8;
  // A string of its own, because ByteList empties its target and would wipe the prefix already in
  // `out`.
  QonZStringEx2 list;
  // All eight bytes are compared, padding zeros included, so a code name with other bytes after it
  // counts as undefined. memcmp is used since a string compare would stop at the first zero.
  if (std::memcmp(b, "ASCII\0\0\0", 8) == 0) {
    *out = "ASCII: ";
    AppendCommentText(out, rest, restCount);
  } else if (std::memcmp(b, "JIS\0\0\0\0\0", 8) == 0) {
    *out = "JIS: ";
    AppendCommentText(out, rest, restCount);
  } else if (std::memcmp(b, "UNICODE\0", 8) == 0) {
    *out = "Unicode: ";
    // These bytes are not decoded but listed in hex, as are those of an undefined code. Only the
    // ASCII and JIS branches pass the bytes on as text.
    ByteList(&list, rest, restCount);
    out->Append(list);
  } else {
    *out = "Undefined: ";
    ByteList(&list, rest, restCount);
    out->Append(list);
  }
  return 0;
}

// The values have gaps, so the label cannot be worked out by adding an offset: 4 has label 161,
// but the next entry is 9 with 162. Values in a gap get the caller's default.
const Named kLightSources[] = {{0, 150},  {1, 158},  {2, 159},  {3, 160},  {4, 161},  {9, 162},  {10, 163},
                               {11, 164}, {12, 165}, {13, 166}, {14, 167}, {15, 168}, {17, 169}, {18, 170},
                               {19, 171}, {20, 172}, {21, 173}, {22, 174}, {23, 175}, {24, 176}, {255, 177}};
// The whole value is looked up, not its single bits. 0x19 finds label 188, while a combination
// that is not listed, such as 0x02, finds nothing even though its bits occur in other entries.
const Named kFlashes[] = {{0x00, 179}, {0x01, 180}, {0x05, 181}, {0x07, 182}, {0x09, 183}, {0x0D, 184},
                          {0x0F, 185}, {0x10, 186}, {0x18, 187}, {0x19, 188}, {0x1D, 189}, {0x1F, 190},
                          {0x20, 191}, {0x41, 192}, {0x45, 193}, {0x47, 194}, {0x49, 195}, {0x4D, 196},
                          {0x4F, 197}, {0x59, 198}, {0x5D, 199}, {0x5F, 200}};
const Named kMeteringModes[] = {{0, 150}, {1, 151}, {2, 152}, {3, 153}, {4, 154}, {5, 155}, {6, 156}, {255, 157}};
// Shared by ResolutionUnit and FocalPlaneResolutionUnit, so a change here shows in both items.
const Named kUnits[] = {{2, 145}, {3, 146}};

// The items of the main IFD; 1 when the key is none of them.
int16_t MainItemText(QonZTiffExif* exif, bool raw, QonGFileData* record, const QonZStringEx2& key,
                     QonZStringEx2* out) {
  // Reads through the main IFD. Besides 0 and -1 this function can return 1, which tells
  // GetInformationText to try the Exif items next.
  const TagReader r{exif, false};
  // For a raw file the size is that of the developed picture, taken from its rectangle: edges 8
  // and 6008 give a width of 6000. Other files show the size stored in IFD 0.
  if (Is(key, "ImageWidth") || Is(key, "ImageLength")) {
    const bool width = Is(key, "ImageWidth");
    if (raw) {
      QonZRect rect;
      record->GetDefaultDevelopedImageRect(&rect, false);
      out->Format("%d", width ? rect.right - rect.left : rect.bottom - rect.top);
      return 0;
    }
    return IntegerText(width ? exif->GetImageWidth(0) : exif->GetImageLength(0), out);
  }
  if (Is(key, "Orientation")) {
    const int32_t v = exif->GetOrientation(0);
    if (v == -1) return kFail;
    // The default covers values outside 1 to 8. For the rest the label is 129 + v, so 1 uses 130,
    // 6 uses 135 and 8 uses 137; these eight labels must stay together and in order. The value is
    // passed along as a format argument too.
    FormatLabel(out, kReserved, v);
    if (v >= 1 && v <= 8) FormatLabel(out, 129 + v, v);
    return 0;
  }
  if (Is(key, "DateTime")) return TextOrFail(exif->GetDateTimeText(0), out);
  if (Is(key, "Make") || Is(key, "Model")) {
    // Read into a local first, so that a failing getter leaves the caller's text alone.
    QonZStringEx2 text;
    if ((Is(key, "Make") ? exif->GetMakeText(&text, 0) : exif->GetModelText(&text, 0)) != 0) return kFail;
    *out = text;
    return 0;
  }
  // The rest describe the stored image, which a raw file's developed
  // picture does not share.
  static const char* const kNotRaw[] = {"BitsPerSample",
                                        "Compression",
                                        "Photometricinterpretation",
                                        "SamplesPerPixel",
                                        "PlanarConfiguration",
                                        "YCbCrSubSampling",
                                        "YCbCrPositioning",
                                        "XResolution",
                                        "YResolution",
                                        "ResolutionUnit",
                                        "StripOffsets",
                                        "RowsPerStrip",
                                        "StripByteCounts",
                                        "JPEGInterchangeFormat",
                                        "JPEGInterchangeFormatLength",
                                        "TransferFunction",
                                        "WhitePoint",
                                        "PrimaryChromaticities",
                                        "YCbCrCoefficients",
                                        "ReferenceBlackWhite",
                                        "ImageDescription",
                                        "SoftWare",
                                        "Artist",
                                        "Copyright"};
  bool known = false;
  for (const char* k : kNotRaw) known = known || Is(key, k);
  // This test must come before the one for raw files. A key that is not in the list has to leave
  // with 1 so that Exif items such as FNumber are still looked up for raw files; the other way
  // round, they would all end as failures.
  if (!known) return 1;
  if (raw) return kFail;

  QonZBuffer<uint16_t> shorts;
  QonZBuffer<uint32_t> longs;
  int32_t v = 0;
  if (Is(key, "BitsPerSample")) {
    if (!r.Shorts(kTagBitsPerSample, &shorts)) return kFail;
    // Limit 0 shows every sample: three channels of 8 bits give "8 8 8".
    NumberList(out, shorts, "%lld", 0);
    return 0;
  }
  if (Is(key, "Compression")) {
    // -1 is the getter's mark for no value. It has to be caught here, or it would be shown as
    // "reserved(-1)".
    if ((v = exif->GetCompression(0)) == -1) return kFail;
    const Named names[] = {{1, 126}, {6, 127}};
    ReservedOrNamed(out, v, names);
    return 0;
  }
  if (Is(key, "Photometricinterpretation")) {
    if ((v = exif->GetPhotometricInterpretation(0)) == -1) return kFail;
    const Named names[] = {{2, 128}, {6, 129}};
    ReservedOrNamed(out, v, names);
    return 0;
  }
  if (Is(key, "SamplesPerPixel")) return IntegerText(exif->GetSamplesPerPixel(0), out);
  if (Is(key, "PlanarConfiguration")) {
    if (FirstShort(r, kTagPlanarConfiguration, &v) != 0) return kFail;
    const Named names[] = {{1, 138}, {2, 139}};
    ReservedOrNamed(out, v, names);
    return 0;
  }
  if (Is(key, "YCbCrSubSampling")) {
    if (!r.Shorts(kTagYCbCrSubSampling, &shorts) || shorts.GetCount() < 2) return kFail;
    const int32_t h = *shorts.At(0), w = *shorts.At(1);
    // The general label takes both factors; the pairs 2,1 and 2,2 have labels of their own that
    // replace it. A pair such as 4,1 keeps the general text.
    FormatLabel(out, 140, h, w);
    if (h == 2 && w == 1) *out = Label(141);
    if (h == 2 && w == 2) *out = Label(142);
    return 0;
  }
  if (Is(key, "YCbCrPositioning")) {
    if (FirstShort(r, kTagYCbCrPositioning, &v) != 0) return kFail;
    const Named names[] = {{1, 143}, {2, 144}};
    ReservedOrNamed(out, v, names);
    return 0;
  }
  if (Is(key, "XResolution")) return RationalText(r, kTagXResolution, out);
  if (Is(key, "YResolution")) return RationalText(r, kTagYResolution, out);
  if (Is(key, "ResolutionUnit")) {
    if ((v = exif->GetResolutionUnit(0)) == -1) return kFail;
    ReservedOrNamed(out, v, kUnits);
    return 0;
  }
  if (Is(key, "StripOffsets") || Is(key, "StripByteCounts")) {
    const int16_t st = Is(key, "StripOffsets") ? exif->GetStripOffsets(&longs, 0) : exif->GetStripByteCounts(&longs, 0);
    if (st != 0) return kFail;
    // An image can have a great many strips, so ten entries at most are shown, in hex: an offset
    // of 500 appears as "0x1F4".
    NumberList(out, longs, "0x%llX", 10);
    return 0;
  }
  if (Is(key, "RowsPerStrip")) return IntegerText(exif->GetRowsPerStrip(0), out);
  if (Is(key, "JPEGInterchangeFormat")) return IntegerText(exif->GetJpegInterchangeFormat(0), out);
  if (Is(key, "JPEGInterchangeFormatLength")) return IntegerText(exif->GetJpegInterchangeFormatLength(0), out);
  if (Is(key, "TransferFunction")) {
    if (!r.Shorts(kTagTransferFunction, &shorts)) return kFail;
    NumberList(out, shorts, "%lld", 10);
    return 0;
  }
  // The counts here and in the three calls like it are the least the item needs: with fewer
  // rationals in the tag there is no text at all instead of a partial one.
  if (Is(key, "WhitePoint")) return RationalsText(r, kTagWhitePoint, 2, out);
  if (Is(key, "PrimaryChromaticities")) return RationalsText(r, kTagPrimaryChromaticities, 6, out);
  if (Is(key, "YCbCrCoefficients")) return RationalsText(r, kTagYCbCrCoefficients, 3, out);
  if (Is(key, "ReferenceBlackWhite")) return RationalsText(r, kTagReferenceBlackWhite, 6, out);
  if (Is(key, "SoftWare")) return TextOrFail(exif->GetSoftwareText(0), out);
  const uint16_t asciiId = Is(key, "ImageDescription") ? kTagImageDescription
                           : Is(key, "Artist")         ? kTagArtist
                                                       : kTagCopyright;
  return r.Ascii(asciiId, out) ? 0 : kFail;
}

}  // namespace

namespace {

// The Exif set an item reads.
struct ItemSource {
  // The same object that `r` holds. Items use it for the library's own getters and `r` for reading
  // a tag by number.
  QonZTiffExif* exif;
  TagReader r;
};

// One item of the Exif set: its key, the tag it reads (0: through a getter
// of the set), its value names, and how its text is made.
struct ExifItem {
  // `key` is matched by Is(), so its spelling must be that of the table's caller. `text` is a
  // plain function pointer: the lambdas in the table cannot capture anything and get all they need
  // from `s` and `item`. `names` only refers to a list, which has to live as long as the table;
  // the lists used here are static.
  const char* key;
  uint16_t tag;
  int16_t (*text)(const ItemSource& s, const ExifItem& item, QonZStringEx2* out);
  std::span<const Named> names = {};
};

int16_t AsciiItem(const ItemSource& s, const ExifItem& item, QonZStringEx2* out) {
  return s.r.Ascii(item.tag, out) ? 0 : kFail;
}
int16_t BytesItem(const ItemSource& s, const ExifItem& item, QonZStringEx2* out) {
  return AllBytes(s.r, item.tag, out);
}
int16_t RationalItem(const ItemSource& s, const ExifItem& item, QonZStringEx2* out) {
  return RationalText(s.r, item.tag, out);
}
// The first short's name, "reserved(%d)" for a value without one.
int16_t NamedShortItem(const ItemSource& s, const ExifItem& item, QonZStringEx2* out) {
  int32_t v = 0;
  if (FirstShort(s.r, item.tag, &v) != 0) return kFail;
  // A value without a name still shows its number, in contrast to NamedIntegerItem, whose default
  // has none.
  ReservedOrNamed(out, v, item.names);
  return 0;
}
// The integer's name, "reserved" for a value without one.
int16_t NamedIntegerItem(const ItemSource& s, const ExifItem& item, QonZStringEx2* out) {
  int32_t v = 0;
  // Goes through the library's integer reader, not through Shorts, so the tag's type is judged
  // there.
  if (s.exif->GetExifIntegerTag(&v, 0, item.tag) != 0) return kFail;
  PlainReservedOrNamed(out, v, item.names);
  return 0;
}
// " (n/d)" of the tag's first rational after the text, when it has one.
void AppendFirstRational(const ItemSource& s, uint16_t tag, QonZStringEx2* out) {
  QonZBuffer<QonZTiffRational> rationals;
  // A missing fraction is no error: the text made before the call stands alone. The function only
  // appends, so the main text must be in `out` already.
  if (!s.r.Rationals(tag, &rationals)) return;
  out->Append(" (");
  AppendRational(out, rationals.At(0)->numerator, rationals.At(0)->denominator);
  out->Append(")");
}

const Named kColorSpaces[] = {{1, 147}, {65535, 148}};
const Named kSensingMethods[] = {{1, 201}, {2, 202}, {3, 203}, {4, 204}, {5, 205}, {7, 206}, {8, 207}};
const Named kSceneTypes[] = {{1, 208}};
const Named kCustomRendered[] = {{0, 209}, {1, 210}};
const Named kExposureModes[] = {{0, 211}, {1, 212}, {2, 213}};
const Named kWhiteBalances[] = {{0, 214}, {1, 215}};
const Named kSceneCaptureTypes[] = {{0, 217}, {1, 218}, {2, 219}, {3, 220}};
// Label 217, used for 0 in the three lists after this one, is the same entry that
// kSceneCaptureTypes uses for 0. Changing its wording changes four items.
const Named kGainControls[] = {{0, 221}, {1, 222}, {2, 223}, {3, 224}, {4, 225}};
const Named kContrasts[] = {{0, 217}, {1, 226}, {2, 227}};
const Named kSaturations[] = {{0, 217}, {1, 228}, {2, 229}};
const Named kSharpnesses[] = {{0, 217}, {1, 230}, {2, 231}};
const Named kSubjectDistanceRanges[] = {{0, kUnknown}, {1, 232}, {2, 233}, {3, 234}};

using Source = const ItemSource&;
using Item = const ExifItem&;
using Out = QonZStringEx2*;

// Searched from the top by GetExifItemText, so a new item needs only a row here. Lambdas that
// return both kFail and a literal 0 must state int16_t as their return type; the two returns would
// otherwise deduce different types and not compile.
const ExifItem kExifItems[] = {
    {"ExifVersion", 0, [](Source s, Item, Out out) { return TextOrFail(GetExifVersionText(s.exif), out); }},
    {"FlashpixVersion", kTagFlashpixVersion,
     [](Source s, Item item, Out out) -> int16_t {
       QonZBuffer<uint8_t> bytes;
       // The bytes carry their own count into the string, so no closing zero is needed: four bytes
       // '0', '1', '0', '0' give "0100".
       if (!s.r.Undefined(item.tag, &bytes)) return kFail;
       *out = QonZStringEx2(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetCount());
       return 0;
     }},
    {"ColorSpace", kTagColorSpace,
     [](Source s, Item item, Out out) -> int16_t {
       int32_t v = 0;
       if (s.exif->GetExifIntegerTag(&v, 0, item.tag) != 0) return kFail;
       ReservedOrNamed(out, v, item.names);
       return 0;
     },
     kColorSpaces},
    {"ComponentsConfiguration", kTagComponentsConfiguration,
     [](Source s, Item item, Out out) -> int16_t {
       QonZBuffer<uint8_t> bytes;
       if (!s.r.Undefined(item.tag, &bytes) || bytes.GetCount() < 4) return kFail;
       const uint8_t* b = bytes.GetData();
       // The general text shows the four component numbers. The two usual orders then replace it
       // with the labels the photometric item uses for 2 and 6: 4 5 6 0 gives label 128 and 1 2 3
       // 0 gives 129.
       FormatLabel(out, 149, b[0], b[1], b[2], b[3]);
       if (b[0] == 4 && b[1] == 5 && b[2] == 6 && b[3] == 0) *out = Label(128);
       if (b[0] == 1 && b[1] == 2 && b[2] == 3 && b[3] == 0) *out = Label(129);
       return 0;
     }},
    {"CompressedBitsPerPixel", kTagCompressedBitsPerPixel,
     [](Source s, Item item, Out out) -> int16_t {
       double d = 0;
       if (s.exif->GetExifRationalTag(&d, 0, item.tag) != 0) return kFail;
       // %f always writes six decimals, so 4 is shown as "4.000000bit/pel".
       out->Format("%fbit/pel", d);
       return 0;
     }},
    {"PixelXDimension", 0, [](Source s, Item, Out out) { return IntegerText(s.exif->GetPixelXDimension(), out); }},
    {"PixelYDimension", 0, [](Source s, Item, Out out) { return IntegerText(s.exif->GetPixelYDimension(), out); }},
    {"MakerNote", 0,
     [](Source s, Item, Out out) -> int16_t {
       QonZBuffer<uint8_t> bytes;
       if (s.exif->GetMakerNoteData(&bytes) != 0) return kFail;
       // Only the first ten bytes are listed, since a maker note can be very large. Shorter data
       // is shown whole.
       ByteList(out, bytes.GetData(), bytes.GetCount() < 10 ? bytes.GetCount() : 10);
       return 0;
     }},
    {"UserComment", kTagUserComment, [](Source s, Item, Out out) { return UserCommentText(s.r, out); }},
    {"RelatedSoundFile", kTagRelatedSoundFile, AsciiItem},
    {"DateTimeOriginal", 0, [](Source s, Item, Out out) { return TextOrFail(GetDateTimeOriginalText(s.exif), out); }},
    {"DateTimeDigitized", 0,
     [](Source s, Item, Out out) { return TextOrFail(GetDateTimeDigitizedText(s.exif), out); }},
    {"SubSecTime", kTagSubSecTime, AsciiItem},
    {"SubSecTimeOriginal", 0,
     [](Source s, Item, Out out) { return TextOrFail(GetSubSecTimeOriginalText(s.exif), out); }},
    {"SubSecTimeDigitized", 0,
     [](Source s, Item, Out out) { return TextOrFail(GetSubSecTimeDigitizedText(s.exif), out); }},
    {"ExposureTime", 0,
     [](Source s, Item, Out out) -> int16_t {
       const double t = s.exif->GetExposureTime();
       // Both the no-value mark and negative times are stopped before the formatter sees them;
       // zero is passed on.
       if (t == ExifNoValue || t < 0.0) return kFail;
       return TextOrFail(FormatExposureTime(t, nullptr, false, QonZStringEx2()), out);
     }},
    {"FNumber", 0, [](Source s, Item, Out out) { return TextOrFail(GetFNumberText(s.exif), out); }},
    {"ExposureProgram", 0,
     [](Source s, Item, Out out) -> int16_t {
       const int32_t v = s.exif->GetExposureProgram();
       // Of the other values, 1 to 8 map to labels 235 to 242 by the offset 234, so those eight
       // must stay in order. 0 and 9 or more give the "unknown" label and still count as success.
       if (v == -1) return kFail;
       *out = Label(v >= 1 && v <= 8 ? 234 + v : kUnknown);
       return 0;
     }},
    {"SpectralSensitivity", kTagSpectralSensitivity, AsciiItem},
    {"ISOSpeedRatings", 0,
     [](Source s, Item, Out out) -> int16_t {
       const int32_t v = s.exif->GetIsoSpeedRatings();
       // A speed of 0 is treated like a missing one, so "ISO 0" is never shown.
       if (v == INT32_MIN || v == 0) return kFail;
       out->Format("ISO %d", v);
       return 0;
     }},
    {"OECF", kTagOECF, BytesItem},
    {"ShutterSpeedValue", 0,
     [](Source s, Item, Out out) -> int16_t {
       const double tv = s.exif->GetShutterSpeedValue();
       // Written as a negated range so that NaN is refused as well: both comparisons are false for
       // it. The stored value is then converted to an exposure time, so this item reads like
       // ExposureTime.
       if (tv == ExifNoValue || !(tv > -1e9 && tv < 1e9)) return kFail;
       return TextOrFail(FormatExposureTime(ShutterSpeedValueToExposureTime(tv), nullptr, false, QonZStringEx2()),
                         out);
     }},
    {"ApertureValue", 0,
     [](Source s, Item, Out out) -> int16_t {
       // The number is tested first; the text getter is asked only when there is a value.
       if (s.exif->GetApertureValue() == ExifNoValue) return kFail;
       return TextOrFail(GetApertureValueText(s.exif), out);
     }},
    {"BrightnessValue", kTagBrightnessValue,
     [](Source s, Item item, Out out) -> int16_t {
       QonZBuffer<QonZTiffSRational> srationals;
       if (!s.r.SRationals(item.tag, &srationals)) return kFail;
       const QonZTiffSRational b = *srationals.At(0);
       // A numerator of -1, all bits set, marks an unknown brightness whatever the denominator is.
       // Other values are shown as the signed fraction.
       if (b.numerator == -1) {
         *out = Label(kUnknown);
       } else {
         out->Empty();
         AppendRational(out, uint32_t(b.numerator), uint32_t(b.denominator));
       }
       return 0;
     }},
    {"ExposureBiasValue", kTagExposureBiasValue,
     [](Source s, Item item, Out out) -> int16_t {
       const double ev = s.exif->GetExposureBiasValue();
       if (ev == ExifNoValue) return kFail;
       // The sign is written by the format, so the number is negated for the last branch. A bias
       // of -1/3 gives "-0.3EV", and the fraction added below makes it "-0.3EV (-1/3)". Without a
       // readable fraction the EV text stays as it is.
       if (ev == 0.0)
         *out = "0.0EV";
       else if (ev > 0)
         out->Format("+%3.1fEV", ev);
       else
         out->Format("-%3.1fEV", -ev);
       QonZBuffer<QonZTiffSRational> srationals;
       if (s.r.SRationals(item.tag, &srationals)) {
         out->Append(" (");
         AppendRational(out, uint32_t(srationals.At(0)->numerator), uint32_t(srationals.At(0)->denominator));
         out->Append(")");
       }
       return 0;
     }},
    {"MaxApertureValue", kTagMaxApertureValue,
     [](Source s, Item item, Out out) -> int16_t {
       QonZBuffer<QonZTiffRational> rationals;
       if (!s.r.Rationals(item.tag, &rationals)) return kFail;
       const QonZTiffRational a = *rationals.At(0);
       // A zero denominator shows 0.00 instead of being divided by. 28/10 gives "2.80 (28/10)".
       out->Format("%.2f (", a.denominator ? double(a.numerator) / double(a.denominator) : 0.0);
       AppendRational(out, a.numerator, a.denominator);
       out->Append(")");
       return 0;
     }},
    {"SubjectDistance", kTagSubjectDistance,
     [](Source s, Item item, Out out) -> int16_t {
       // TextOrFail replaces the whole text, so it has to run before the fraction is appended.
       // FocalLength works the same way.
       if (TextOrFail(GetSubjectDistanceText(s.exif), out) != 0) return kFail;
       AppendFirstRational(s, item.tag, out);
       return 0;
     }},
    {"FocalLength", kTagFocalLength,
     [](Source s, Item item, Out out) -> int16_t {
       if (TextOrFail(GetFocalLengthText(s.exif), out) != 0) return kFail;
       AppendFirstRational(s, item.tag, out);
       return 0;
     }},
    {"MeteringMode", 0,
     [](Source s, Item item, Out out) -> int16_t {
       const int32_t v = s.exif->GetMeteringMode();
       if (v == -1) return kFail;
       NamedOnly(out, v, item.names);
       return 0;
     },
     kMeteringModes},
    {"LightSource", kTagLightSource, NamedShortItem, kLightSources},
    // Values outside the 96 of the flash table, negative ones included,
    // keep "reserved".
    {"Flash", kTagFlash, NamedIntegerItem, kFlashes},
    {"SubjectArea", kTagSubjectArea,
     [](Source s, Item item, Out out) -> int16_t {
       QonZBuffer<uint16_t> shorts;
       if (!s.r.Shorts(item.tag, &shorts)) return kFail;
       NumberList(out, shorts, "%lld", 0);
       return 0;
     }},
    {"FlashEnergy", kTagFlashEnergy,
     [](Source s, Item item, Out out) -> int16_t {
       // The unit may be added only after success; on failure `out` still holds the caller's old
       // text.
       if (RationalText(s.r, item.tag, out) != 0) return kFail;
       out->Append("BCPS");
       return 0;
     }},
    {"SpatialFrequencyResponse", kTagSpatialFrequencyResponse, BytesItem},
    {"FocalPlaneXResolution", kTagFocalPlaneXResolution, RationalItem},
    {"FocalPlaneYResolution", kTagFocalPlaneYResolution, RationalItem},
    {"FocalPlaneResolutionUnit", 0,
     [](Source s, Item item, Out out) -> int16_t {
       const int32_t v = s.exif->GetFocalPlaneResolutionUnit();
       if (v == -1) return kFail;
       ReservedOrNamed(out, v, item.names);
       return 0;
     },
     kUnits},
    {"SubjectLocation", kTagSubjectLocation,
     [](Source s, Item item, Out out) -> int16_t {
       int32_t v = 0;
       if (FirstShort(s.r, item.tag, &v) != 0) return kFail;
       out->Format("%d", v);
       return 0;
     }},
    {"ExposureIndex", kTagExposureIndex, RationalItem},
    {"SensingMethod", kTagSensingMethod, NamedShortItem, kSensingMethods},
    {"FileSource", kTagFileSource,
     [](Source s, Item item, Out out) -> int16_t {
       int32_t v = 0;
       if (FirstByte(s.r, item.tag, &v) != 0) return kFail;
       // Only 3 has a name, and it is a fixed string that does not change with the language. Any
       // other byte keeps "reserved(%d)" with its number.
       FormatLabel(out, kReserved, v);
       if (v == 3) *out = "DSC";
       return 0;
     }},
    {"SceneType", kTagSceneType,
     [](Source s, Item item, Out out) -> int16_t {
       int32_t v = 0;
       if (FirstByte(s.r, item.tag, &v) != 0) return kFail;
       ReservedOrNamed(out, v, item.names);
       return 0;
     },
     kSceneTypes},
    {"CFAPattern", kTagCFAPattern, BytesItem},
    {"CustomRendered", kTagCustomRendered, NamedShortItem, kCustomRendered},
    {"ExposureMode", 0,
     [](Source s, Item item, Out out) -> int16_t {
       const int32_t v = s.exif->GetExposureMode();
       if (v == -1) return kFail;
       ReservedOrNamed(out, v, item.names);
       return 0;
     },
     kExposureModes},
    {"WhiteBalance", 0,
     [](Source s, Item item, Out out) -> int16_t {
       const int32_t v = s.exif->GetWhiteBalance(0);
       if (v == -1) return kFail;
       NamedOnly(out, v, item.names);
       return 0;
     },
     kWhiteBalances},
    {"DigitalZoomRatio", kTagDigitalZoomRatio,
     [](Source s, Item item, Out out) -> int16_t {
       QonZBuffer<QonZTiffRational> rationals;
       if (!s.r.Rationals(item.tag, &rationals)) return kFail;
       // A zero numerator has a label of its own and is tested without looking at the denominator.
       // Other ratios are shown as the stored fraction.
       if (rationals.At(0)->numerator == 0) {
         *out = Label(216);
       } else {
         out->Empty();
         AppendRational(out, rationals.At(0)->numerator, rationals.At(0)->denominator);
       }
       return 0;
     }},
    {"FocalLengthIn35mmFilm", kTagFocalLengthIn35mmFilm,
     [](Source s, Item item, Out out) -> int16_t {
       int32_t v = 0;
       if (s.exif->GetExifIntegerTag(&v, 0, item.tag) != 0) return kFail;
       // Zero and negative lengths count as unknown, but the item still succeeds with that label.
       if (v > 0)
         out->Format("%dmm", v);
       else
         *out = Label(kUnknown);
       return 0;
     }},
    {"SceneCaptureType", kTagSceneCaptureType, NamedShortItem, kSceneCaptureTypes},
    {"GainControl", kTagGainControl, NamedShortItem, kGainControls},
    {"Contrast", kTagContrast, NamedIntegerItem, kContrasts},
    {"Saturation", kTagSaturation, NamedIntegerItem, kSaturations},
    {"Sharpness", kTagSharpness, NamedIntegerItem, kSharpnesses},
    {"DeviceSettingDescription", kTagDeviceSettingDescription, BytesItem},
    {"SubjectDistanceRange", kTagSubjectDistanceRange, NamedShortItem, kSubjectDistanceRanges},
    {"ImageUniqueID", kTagImageUniqueID, AsciiItem},
};

}  // namespace

int16_t QonGTiffExifData::GetExifItemText(const QonZStringEx2& key, QonZStringEx2* out) {
  // The pointer is not tested here. GetInformationText has made sure of the record and its Exif
  // data before it calls; any other caller must do the same.
  QonZTiffExif* exif = GetFileData()->GetMainTiffExif(false, false);
  const ItemSource source{exif, TagReader{exif, true}};
  for (const ExifItem& item : kExifItems)
    if (Is(key, item.key)) return item.text(source, item, out);
  // Reached when no row has the key, so an unknown key looks the same to the caller as an item
  // without a value.
  return kFail;
}

int16_t QonGTiffExifData::GetInformationText(QonZStringEx2 key, QonZStringEx2* out) {
  QonGFileData* record = GetFileData();
  // Tested before the first use of either pointer; all the branches below rely on it.
  if (record == nullptr || out == nullptr) return kFail;
  const bool raw = record->GetKindFlag() != 0;
  QonYPathSpecA main;
  // The four file items come before the Exif data is fetched, because they need only the record.
  // They work for files that have no Exif data at all.
  if (Is(key, "FileName")) {
    record->GetMainPathA(&main);
    *out = main.GetFileName();
    return 0;
  }
  if (Is(key, "FileSize")) {
    // The 64-bit size: files of 2 GiB and more keep their real size.
    const int64_t s = record->GetMainFileSize(false);
    const double d = double(s);
    // long long matches %lld on every platform, whatever type int64_t stands for.
    const long long n = static_cast<long long>(s);
    // The comparisons are strict, so a file of exactly 1024 bytes is shown as "1024B", while 1536
    // bytes give "1.50KB (1536B)". The larger units must be tested first, as a big file passes the
    // smaller tests too.
    if (d / 1073741824.0 > 1.0)
      out->Format("%.2fGB (%lldB)", d / 1073741824.0, n);
    else if (d / 1048576.0 > 1.0)
      out->Format("%.2fMB (%lldB)", d / 1048576.0, n);
    else if (d / 1024.0 > 1.0)
      out->Format("%.2fKB (%lldB)", d / 1024.0, n);
    else
      out->Format("%lldB", n);
    return 0;
  }
  if (Is(key, "FilePath")) {
    record->GetMainPathA(&main);
    QonYPathSpecDirA folder;
    main.GetFolder(folder);
    // The file-system text whether the folder is held as a text or (for a
    // path found by listing a folder) as an item-ID list, without a
    // trailing "/" except for the root.
    std::string text = folder.GetFolderText();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    *out = text.c_str();
    return 0;
  }
  if (Is(key, "FileUpdateTime")) {
    // -1 is the value handed to SetValue if the record does not write a time.
    int64_t seconds = -1;
    record->GetMainFileTime(seconds, false);
    QonZTime t;
    t.SetValue(seconds);
    int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // A time that cannot be split has no text: the table shows no value.
    if (t.GetLocal(&y, &mo, &d, &h, &mi, &s) != 0) return kFail;
    // Zero padding gives each field a fixed width, as in "2024/03/07 09:05:00".
    out->Format("%04d/%02d/%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return 0;
  }
  QonZTiffExif* exif = record->GetMainTiffExif(false, false);
  // The readers ask for IFD 0, so at least one IFD has to be there.
  if (exif == nullptr || exif->GetIfdCount() < 1) return kFail;
  const int16_t st = MainItemText(exif, raw, record, key, out);
  // Only 1 means the key belongs to someone else. A -1 has to be returned as it is: the key was
  // recognised and has no value, and searching the Exif items for it would be pointless.
  if (st != 1) return st;
  return GetExifItemText(key, out);
}
