// The short texts a shot's Exif values are shown with: fixed code page 932
// words and printf numbers under the "C" locale, and six fixed-width summary
// columns for one-line lists. Each reads the first Exif IFD (and the first
// interoperability IFD) of the object; an empty text means absent or not
// shown. The trailing option is accepted for the callers and ignored.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStringEx2.h"

class QonZTiffExif;

QonZStringEx2 GetExposureTimeText(QonZTiffExif* exif, int32_t option = 0);
QonZStringEx2 GetFNumberText(QonZTiffExif* exif, int32_t option = 0);
QonZStringEx2 GetExposureProgramText(QonZTiffExif* exif);
QonZStringEx2 GetIsoSpeedRatingsText(QonZTiffExif* exif);
QonZStringEx2 GetExifVersionText(QonZTiffExif* exif);
QonZStringEx2 GetDateTimeOriginalText(QonZTiffExif* exif);
QonZStringEx2 GetDateTimeDigitizedText(QonZTiffExif* exif);
QonZStringEx2 GetShutterSpeedValueText(QonZTiffExif* exif, int32_t option = 0);
QonZStringEx2 GetApertureValueText(QonZTiffExif* exif, int32_t option = 0);
QonZStringEx2 GetExposureBiasValueText(QonZTiffExif* exif, int32_t option = 0);
QonZStringEx2 GetSubjectDistanceText(QonZTiffExif* exif);
QonZStringEx2 GetMeteringModeText(QonZTiffExif* exif);
QonZStringEx2 GetFlashText(QonZTiffExif* exif);
QonZStringEx2 GetFocalLengthText(QonZTiffExif* exif);
QonZStringEx2 GetSubSecTimeOriginalText(QonZTiffExif* exif);
QonZStringEx2 GetSubSecTimeDigitizedText(QonZTiffExif* exif);
QonZStringEx2 GetEffectiveExposureTimeText(QonZTiffExif* exif, int32_t option = 0);
QonZStringEx2 GetEffectiveFNumberText(QonZTiffExif* exif, int32_t option = 0);
// "2005/07/07 12:34:56.25": the date's colons become slashes, the
// sub-second text follows a dot; empty unless the date has 19 characters.
QonZStringEx2 GetShootingDateTimeText(QonZTiffExif* exif);
QonZStringEx2 GetDigitizedDateTimeText(QonZTiffExif* exif);
QonZStringEx2 GetInteroperabilityIndexText(QonZTiffExif* exif);
QonZStringEx2 GetInteroperabilityVersionText(QonZTiffExif* exif);

// Summary columns: F-number (or six blanks) and exposure (or seven blanks),
// each followed by a blank.
QonZStringEx2 GetSummaryApertureShutterText(QonZTiffExif* exif, int32_t option = 0);
// Program abbreviation (3 bytes, "Manual    " 10) and, but for manual, the
// bias in 7 bytes (blanks for 0 and outside -9.9..9.9).
QonZStringEx2 GetSummaryProgramBiasText(QonZTiffExif* exif, int32_t option = 0);
QonZStringEx2 GetSummaryDateTimeText(QonZTiffExif* exif);
// Make and model, the make left out when the model starts with it.
QonZStringEx2 GetSummaryCameraText(QonZTiffExif* exif);
// Six bytes.
QonZStringEx2 GetSummaryFlashText(QonZTiffExif* exif);
QonZStringEx2 GetSummaryFocalLengthText(QonZTiffExif* exif);
