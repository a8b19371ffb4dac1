// Exif display texts: code page 932 words kept as their bytes.
#include "QonBasicLibs/metadata/QonZExifDisplayTexts.h"

#include <locale.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "QonBasicLibs/metadata/QonZExifValues.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"
#include "QonBasicLibs/metadata/QonZTiffExifTypeDefine.h"

namespace {

// Exposure programs.
constexpr char kProgramManual[] = "\x83\x7d\x83\x6a\x83\x85\x83\x41\x83\x8b";
constexpr char kProgramNormal[] = "\x83\x6d\x81\x5b\x83\x7d\x83\x8b\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80";
constexpr char kProgramAperture[] = "\x8d\x69\x82\xe8\x97\x44\x90\xe6";
constexpr char kProgramShutter[] = "\x83\x56\x83\x83\x83\x62\x83\x5e\x81\x5b\x91\xac\x93\x78\x97\x44\x90\xe6";
constexpr char kProgramCreative[] =
    "\x94\xed\x8e\xca\x8a\x45\x90\x5b\x93\x78\x97\x44\x90\xe6\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80";
constexpr char kProgramAction[] =
    "\x8d\x82\x91\xac\x83\x56\x83\x83\x83\x62\x83\x5e\x81\x5b\x97\x44\x90\xe6\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80";
constexpr char kProgramPortrait[] = "\x83\x7c\x81\x5b\x83\x67\x83\x8c\x83\x43\x83\x67\x83\x82\x81\x5b\x83\x68";
constexpr char kProgramLandscape[] = "\x95\x97\x8c\x69\x8e\xca\x90\x5e\x83\x82\x81\x5b\x83\x68";
constexpr char kUnknown[] = "\x95\x73\x96\xbe";
// Metering modes.
constexpr char kMeterAverage[] = "\x95\xbd\x8b\xcf\x91\xaa\x8c\xf5";
constexpr char kMeterCentre[] = "\x92\x86\x89\x9b\x8f\x64\x93\x5f\x95\xbd\x8b\xcf\x91\xaa\x8c\xf5";
constexpr char kMeterSpot[] = "\x83\x58\x83\x7c\x83\x62\x83\x67\x91\xaa\x8c\xf5";
constexpr char kMeterMultiSpot[] = "\x83\x7d\x83\x8b\x83\x60\x83\x58\x83\x7c\x83\x62\x83\x67\x91\xaa\x8c\xf5";
constexpr char kMeterPattern[] = "\x83\x70\x83\x5e\x81\x5b\x83\x93\x91\xaa\x8c\xf5";
constexpr char kMeterPartial[] = "\x95\x94\x95\xaa\x91\xaa\x8c\xf5";
constexpr char kMeterOther[] = "\x93\xc1\x8e\xea\x91\xaa\x8c\xf5";
// Flash.
constexpr char kFlashOff[] = "\x94\xf1\x94\xad\x8c\xf5";
constexpr char kFlashFired[] = "\x94\xad\x8c\xf5";
constexpr char kFlashNoReturn[] = "\x94\xad\x8c\xf5\x28\x83\x8a\x83\x5e\x81\x5b\x83\x93\x82\xc8\x82\xb5\x29";
constexpr char kFlashReturn[] = "\x94\xad\x8c\xf5\x28\x83\x8a\x83\x5e\x81\x5b\x83\x93\x82\xa0\x82\xe8\x29";
// The summary variants are padded with two ASCII characters to six bytes, the length of kFlashOff
// and of the blank text in GetSummaryFlashText. Keep the lengths equal when changing one. The
// character after a hex escape must not be a hex digit, or it would become part of the escape.
constexpr char kFlashFiredSummary[] = "\x94\xad\x8c\xf5  ";
constexpr char kFlashNoReturnSummary[] = "\x94\xad\x8c\xf5NG";
constexpr char kFlashReturnSummary[] = "\x94\xad\x8c\xf5OK";
constexpr char kUnknownSummary[] = "\x95\x73\x96\xbe  ";

// printf in the "C" locale, whatever the process's numeric locale.
QonZStringEx2 FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
QonZStringEx2 FormatC(const char* format, ...) {
  // Created once on the first call and kept for the life of the process. If newlocale fails, the
  // text is formatted in whatever locale is current.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // uselocale switches the calling thread only, so other threads keep their locale; the previous
  // one is put back before returning.
  locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
  char buf[128];
  va_list ap;
  va_start(ap, format);
  // Output is cut at 127 characters plus the terminator, so formats passed here have to stay
  // short.
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (cLocale) uselocale(previous);
  return QonZStringEx2(buf);
}

// Selects which of the two tag directories CopyTag asks.
enum class Ifd { kExif, kInterop };

// The tag's bytes when it has the type and data; null otherwise.
bool CopyTag(QonZTiffExif* exif, Ifd ifd, uint16_t id, uint32_t type, QonZTiffExifTag* tag) {
  if (!exif) return false;
  const int16_t st = ifd == Ifd::kExif ? exif->GetExifTag(tag, 0, id, nullptr) : exif->GetInteropTag(tag, 0, id, nullptr);
  // A tag of another type counts as absent, so numeric data is never shown as text. Callers may
  // rely on at least one byte of data after true.
  return st == 0 && tag->GetType() == type && tag->HasData() && tag->GetDataSize() > 0;
}

// An ASCII tag's first count bytes, cut at the first zero byte.
QonZStringEx2 AsciiText(QonZTiffExif* exif, Ifd ifd, uint16_t id) {
  QonZTiffExifTag tag;
  if (!CopyTag(exif, ifd, id, QON_TIFF_ASCII, &tag)) return QonZStringEx2();
  int32_t n = tag.GetDataSize();
  // The smaller of byte size and count wins: 24 stored bytes with a count of 20 give 20. The size
  // is above zero here, so the unsigned comparison is sound, and a count below it fits an int32_t.
  if (tag.GetCount() < uint32_t(n)) n = int32_t(tag.GetCount());
  return QonZStringEx2(reinterpret_cast<const char*>(tag.GetData()), n);
}

// An undefined tag's bytes as characters, zero bytes left out.
QonZStringEx2 ByteText(QonZTiffExif* exif, Ifd ifd, uint16_t id) {
  QonZStringEx2 s;
  QonZTiffExifTag tag;
  if (!CopyTag(exif, ifd, id, QON_TIFF_UNDEFINED, &tag)) return s;
  // Zero bytes are skipped rather than ending the text, so '0', '2', 0, '1' gives "021". The loop
  // runs by size because such data need not end in a zero.
  for (int32_t i = 0; i < tag.GetDataSize(); ++i)
    if (tag.GetData()[i] != 0) s.Append(char(tag.GetData()[i]));
  return s;
}

QonZStringEx2 DateTimeText(const QonZStringEx2& date, const QonZStringEx2& subSeconds) {
  // Only the full "YYYY:MM:DD HH:MM:SS" form has 19 characters. Any other length gives an empty
  // text, and the sub-seconds are then dropped too.
  if (date.GetLength() != 19) return QonZStringEx2();
  QonZStringEx2 s(date);
  char* p = s.SetLength(19);
  // Only the two date colons change; those of the time at 13 and 16 stay. "2004:05:06 07:08:09"
  // with sub-seconds "12" becomes "2004/05/06 07:08:09.12". If either position holds something
  // else, the date is left as it stands.
  if (p[4] == ':' && p[7] == ':') p[4] = p[7] = '/';
  if (subSeconds.GetLength() > 0) {
    s.Append('.');
    s.Append(subSeconds);
  }
  return s;
}

}  // namespace

QonZStringEx2 GetExposureTimeText(QonZTiffExif* exif, int32_t) {
  const double t = exif ? exif->GetExposureTime() : ExifNoValue;
  // The comparison also turns zero, negative and NaN times into an empty text.
  return t > 0 ? FormatExposureTimeText(t) : QonZStringEx2();
}

QonZStringEx2 GetFNumberText(QonZTiffExif* exif, int32_t) {
  const double f = exif ? exif->GetFNumber() : ExifNoValue;
  return f > 0 ? FormatFNumberText(f) : QonZStringEx2();
}

QonZStringEx2 GetExposureProgramText(QonZTiffExif* exif) {
  // Ordered by program number, starting at 1: program 3 reads entry 2, kProgramAperture.
  // Reordering the entries changes the meaning of the stored numbers.
  static const char* const kTexts[] = {kProgramManual,   kProgramNormal, kProgramAperture, kProgramShutter,
                                       kProgramCreative, kProgramAction, kProgramPortrait, kProgramLandscape};
  const int32_t p = exif ? exif->GetExposureProgram() : -1;
  // -1 means no value and gives an empty text, while 0 or 9 is a value outside the table and gives
  // kUnknown.
  if (p == -1) return QonZStringEx2();
  return QonZStringEx2(p >= 1 && p <= 8 ? kTexts[p - 1] : kUnknown);
}

QonZStringEx2 GetIsoSpeedRatingsText(QonZTiffExif* exif) {
  const int32_t iso = exif ? exif->GetIsoSpeedRatings() : INT32_MIN;
  // The number is left-aligned in at least four places: 100 gives "ISO100 " with a trailing space,
  // 1600 gives "ISO1600", and 12800 simply runs longer. INT32_MIN from a null exif fails the test
  // and gives an empty text.
  return iso > 0 ? FormatC("ISO%-4.0f", double(iso)) : QonZStringEx2();
}

// The version is an undefined-type tag and is read through ByteText; the two dates below are ASCII
// tags, so a tag stored with the other type yields an empty text.
QonZStringEx2 GetExifVersionText(QonZTiffExif* exif) { return ByteText(exif, Ifd::kExif, 36864); }
QonZStringEx2 GetDateTimeOriginalText(QonZTiffExif* exif) { return AsciiText(exif, Ifd::kExif, 36867); }
QonZStringEx2 GetDateTimeDigitizedText(QonZTiffExif* exif) { return AsciiText(exif, Ifd::kExif, 36868); }

QonZStringEx2 GetShutterSpeedValueText(QonZTiffExif* exif, int32_t) {
  const double tv = exif ? exif->GetShutterSpeedValue() : ExifNoValue;
  // The stored value is a base-2 logarithm: 7 gives 2^-7 = 1/128 s and -1 gives 2 s. Zero and
  // negative values are therefore valid, which is why absence is tested by equality with
  // ExifNoValue and not by sign.
  return tv == ExifNoValue ? QonZStringEx2() : FormatExposureTimeText(std::pow(2.0, -tv));
}

QonZStringEx2 GetApertureValueText(QonZTiffExif* exif, int32_t) {
  const double av = exif ? exif->GetApertureValue() : ExifNoValue;
  // An aperture value of 0 is valid and means F1, so only ExifNoValue counts as absent. The
  // f-number is 2^(Av/2), so Av 4 gives 4.
  if (av == ExifNoValue) return QonZStringEx2();
  // Av 5 is the nominal F5.6, not the exact 2^2.5 = 5.66.
  return FormatFNumberText(av == 5.0 ? 5.6 : std::pow(2.0, av * 0.5));
}

QonZStringEx2 GetExposureBiasValueText(QonZTiffExif* exif, int32_t) {
  const double b = exif ? exif->GetExposureBiasValue() : ExifNoValue;
  // A bias of 0 is a real value and is formatted here, unlike in GetSummaryProgramBiasText, which
  // leaves it blank.
  return b == ExifNoValue ? QonZStringEx2() : FormatExposureBiasText(b);
}

QonZStringEx2 GetSubjectDistanceText(QonZTiffExif* exif) {
  const double d = exif ? exif->GetSubjectDistance() : ExifNoValue;
  if (d == ExifNoValue) return QonZStringEx2();
  // Two decimals below 10 m, one from there on: 2.5 gives "2.50m" and 12.34 gives "12.3m". The
  // choice is made before rounding, so 9.996 comes out as "10.00m".
  return d < 10 ? FormatC("%4.2fm", d) : FormatC("%4.1fm", d);
}

QonZStringEx2 GetMeteringModeText(QonZTiffExif* exif) {
  const int32_t m = exif ? exif->GetMeteringMode() : -1;
  // -1, also used for a null exif, gives an empty text; 0 and the numbers between 6 and 255 fall
  // to kUnknown.
  switch (m) {
    case -1: return QonZStringEx2();
    case 1: return QonZStringEx2(kMeterAverage);
    case 2: return QonZStringEx2(kMeterCentre);
    case 3: return QonZStringEx2(kMeterSpot);
    case 4: return QonZStringEx2(kMeterMultiSpot);
    case 5: return QonZStringEx2(kMeterPattern);
    case 6: return QonZStringEx2(kMeterPartial);
    case 255: return QonZStringEx2(kMeterOther);
    default: return QonZStringEx2(kUnknown);
  }
}

QonZStringEx2 GetFlashText(QonZTiffExif* exif) {
  const int32_t f = exif ? exif->GetFlash(nullptr, nullptr, nullptr) : -1;
  // The whole returned value is compared, not single bits: a 9, for example, matches no case and
  // gives kUnknown.
  switch (f) {
    case -1: return QonZStringEx2();
    case 0: return QonZStringEx2(kFlashOff);
    case 1: return QonZStringEx2(kFlashFired);
    case 5: return QonZStringEx2(kFlashNoReturn);
    case 7: return QonZStringEx2(kFlashReturn);
    default: return QonZStringEx2(kUnknown);
  }
}

QonZStringEx2 GetFocalLengthText(QonZTiffExif* exif) {
  const double f = exif ? exif->GetFocalLength() : ExifNoValue;
  // Written as a negation so that NaN is rejected along with zero and negative lengths.
  if (!(f > 0)) return QonZStringEx2();
  // Precision falls as the length grows, to keep the number about four characters wide: 5.8 gives
  // "5.80mm", 50 gives "50.0mm". The last format pads on the right, so 200 gives "200 mm".
  if (f < 10) return FormatC("%-4.2fmm", f);
  if (f < 100) return FormatC("%-4.1fmm", f);
  return FormatC("%-4.0fmm", f);
}

QonZStringEx2 GetSubSecTimeOriginalText(QonZTiffExif* exif) { return AsciiText(exif, Ifd::kExif, 37521); }
QonZStringEx2 GetSubSecTimeDigitizedText(QonZTiffExif* exif) { return AsciiText(exif, Ifd::kExif, 37522); }

QonZStringEx2 GetEffectiveExposureTimeText(QonZTiffExif* exif, int32_t) {
  const double t = exif ? exif->GetEffectiveExposureTime() : ExifNoValue;
  return t > 0 ? FormatExposureTimeText(t) : QonZStringEx2();
}

QonZStringEx2 GetEffectiveFNumberText(QonZTiffExif* exif, int32_t) {
  const double f = exif ? exif->GetEffectiveFNumber() : ExifNoValue;
  return f > 0 ? FormatFNumberText(f) : QonZStringEx2();
}

QonZStringEx2 GetShootingDateTimeText(QonZTiffExif* exif) {
  // The sub-seconds must come from the tag paired with the date: 37521 belongs to 36867, and 37522
  // to 36868 in the function below.
  return DateTimeText(GetDateTimeOriginalText(exif), GetSubSecTimeOriginalText(exif));
}

QonZStringEx2 GetDigitizedDateTimeText(QonZTiffExif* exif) {
  return DateTimeText(GetDateTimeDigitizedText(exif), GetSubSecTimeDigitizedText(exif));
}

QonZStringEx2 GetInteroperabilityIndexText(QonZTiffExif* exif) { return AsciiText(exif, Ifd::kInterop, 1); }
QonZStringEx2 GetInteroperabilityVersionText(QonZTiffExif* exif) { return ByteText(exif, Ifd::kInterop, 2); }

QonZStringEx2 GetSummaryApertureShutterText(QonZTiffExif* exif, int32_t option) {
  QonZStringEx2 s;
  const QonZStringEx2 f = GetEffectiveFNumberText(exif, option);
  if (f.GetLength() > 0) {
    s.Append(f);
    s.Append(' ');
  } else {
    // A missing part is replaced by blanks, six here and seven for the time, so the result is
    // never empty: with both missing it is 13 spaces.
    s.Append("      ");
  }
  const QonZStringEx2 e = GetEffectiveExposureTimeText(exif, option);
  if (e.GetLength() > 0) {
    s.Append(e);
    s.Append(' ');
  } else {
    s.Append("       ");
  }
  return s;
}

QonZStringEx2 GetSummaryProgramBiasText(QonZTiffExif* exif, int32_t) {
  // The first entry is ten characters long, which equals a three-character entry plus the seven
  // blanks used for no bias. A manual program can thus return early without a bias and still fill
  // the same width.
  static const char* const kAbbreviations[] = {"Manual    ", "P  ", "Av ", "Tv ", "Cre", "Act", "Por", "Lan"};
  const int32_t p = exif ? exif->GetExposureProgram() : -1;
  QonZStringEx2 s(p >= 1 && p <= 8 ? kAbbreviations[p - 1] : "   ");
  if (p == 1) return s;
  const double b = exif ? exif->GetExposureBiasValue() : ExifNoValue;
  // Bias 0 and values beyond 9.9 either way are shown as blanks. NaN needs its own test, since it
  // fails the other comparisons and would reach the formatter.
  if (b == 0 || b < -9.9 || b > 9.9 || std::isnan(b))
    s.Append("       ");
  else
    s.Append(FormatExposureBiasText(b));
  return s;
}

QonZStringEx2 GetSummaryDateTimeText(QonZTiffExif* exif) { return GetShootingDateTimeText(exif); }

QonZStringEx2 GetSummaryCameraText(QonZTiffExif* exif) {
  QonZStringEx2 a, b;
  if (exif) {
    // A failed read empties the text, so nothing a failing call may have left in it is shown.
    if (exif->GetMakeText(&a, 0) != 0) a.Empty();
    if (exif->GetModelText(&b, 0) != 0) b.Empty();
  }
  if (a.GetLength() == 0) return b;
  if (b.GetLength() == 0) return a;
  // When the model already begins with the make, ignoring case, the make is not repeated: "ABC"
  // and "abc X1" give "abc X1", while "ABC" and "X1" give "ABC X1".
  if (a.GetLength() < b.GetLength() && b.Left(a.GetLength()).CompareNoCase(a.GetString()) == 0) return b;
  return a + " " + b;
}

QonZStringEx2 GetSummaryFlashText(QonZTiffExif* exif) {
  const int32_t f = exif ? exif->GetFlash(nullptr, nullptr, nullptr) : -1;
  // Same cases as GetFlashText, but each result is six bytes long, and a missing value gives six
  // spaces instead of an empty text.
  switch (f) {
    case -1: return QonZStringEx2("      ");
    case 0: return QonZStringEx2(kFlashOff);
    case 1: return QonZStringEx2(kFlashFiredSummary);
    case 5: return QonZStringEx2(kFlashNoReturnSummary);
    case 7: return QonZStringEx2(kFlashReturnSummary);
    default: return QonZStringEx2(kUnknownSummary);
  }
}

QonZStringEx2 GetSummaryFocalLengthText(QonZTiffExif* exif) { return GetFocalLengthText(exif); }
