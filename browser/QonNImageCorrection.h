// The image-correction functions of the browser's image library: reset a
// file's correction record, measure its automatic colour correction, fill in
// the hue-selective (PGE) values, turn a record into the parameter blocks of
// the colour filter (QonFCMY3) and the PGE filter (QonFPGE7), and run those
// filters over an image. Every run builds its own filter context over the
// process-wide gamma tables, so any thread may call them. Results are 1 or 0.
#pragma once

#include <cstdint>

#include "browser/QonNAlbumAccess.h"
#include "imaging/filters/FilterGammaContext.h"

struct CMY3Param;
struct PGE7Param;
class QonZTccb;

// Every field to its reset value (the record's defaults; of the nineteen
// further fields, the six from the fifth on are left as they are).
void ResetCorrection(QonNAlbumCorrection* record);
// Whether the record changes colour or brightness: CORRECT, a manual value,
// CONTRAST other than 256, CENTER other than 2043, or an automatic contrast
// or brightness (the automatic colour values alone do not count).
bool HasColorCorrection(const QonNAlbumCorrection* record);
// Measures the whole image with the colour filter: the automatic values and
// CENTER taken, AUTO_VALIDPARAM 1 (CORRECT unchanged). A failed measurement
// leaves the record as it was.
int32_t MeasureAutoCorrection(QonZTccb* image, QonNAlbumCorrection* record);
// PGE0 to PGE6 from the PGE filter's defaults and PGE_VALIDPARAM 1; the
// image is not read and PGE_ENABLE stays.
int32_t SetDefaultPgeValues(const QonZTccb* image, QonNAlbumCorrection* record);
// The seven strengths to the filter's defaults and the first byte of each of
// the seven rule paths to 0; the rest of the block stays.
void ResetPgeParams(PGE7Param* block);
int32_t CorrectionToPgeParams(const QonNAlbumCorrection* record, PGE7Param* block);
// The filter's defaults, the manual values, and with CORRECT and
// AUTO_VALIDPARAM the automatic ones added (the contrasts combined as
// slopes).
int32_t CorrectionToColorParams(const QonNAlbumCorrection* record, CMY3Param* block);
// The colour filter alone over the whole image (block null: the filter's
// defaults; measure: derive the block from the image first).
int32_t ApplyColorCorrection(QonZTccb* image, CMY3Param* block, bool measure);
// Both filters over the whole image, with the progress function (a nonzero
// answer stops the run, which then answers 0).
int32_t ApplyCorrections(QonZTccb* image, CMY3Param* colour, PGE7Param* pge, FilterProgressCallback progress,
                         void* progressValue);

// The album's correction services over these functions and the browser's
// image-size probe. InstallImageCorrectionServices hands the one
// process-wide instance to the album (once at start-up).
class QonNImageCorrectionServices : public QonNCorrectionServices {
public:
  bool GetImageFileSize(const char* path, int32_t* width, int32_t* height) override;
  // The image is a QonZTccb.
  bool MeasureAutoCorrection(const void* image, QonNAlbumCorrection* record) override;
  bool SetDefaultPgeValues(const void* image, QonNAlbumCorrection* record) override;
};
QonNImageCorrectionServices* InstallImageCorrectionServices();
