// The image-correction functions over the colour and PGE filters and the
// filter drivers of the shared gamma tables.
#include "browser/QonNImageCorrection.h"

#include <cmath>
#include <cstring>

#include "browser/QonNImageFunctions.h"
#include "imaging/filters/QonFCMY3.h"
#include "imaging/filters/QonFPGE7.h"

namespace {

// A context for one call over the process-wide tables (not owned).
struct CallContext {
  CallContext() : context(GetFilterGammaContext().decodeTable, GetFilterGammaContext().encodeTable) {}
  // Without both gamma tables no filter can run, and the functions that use this context answer 0.
  bool Ok() const { return context.decodeTable && context.encodeTable; }
  FilterGammaContext context;
};

// The defaults belong to the filter, so one is built just to fill in the block.
void ColourDefaults(CMY3Param* block) {
  QonFCMY3 filter;
  filter.SetDefaultParam(block);
}

}  // namespace

void ResetCorrection(QonNAlbumCorrection* record) {
  if (!record) return;
  int32_t kept[6];
  // Assigning a fresh record overwrites everything, so further[4] to further[9] are copied out
  // before it and put back after.
  std::memcpy(kept, record->further + 4, sizeof kept);
  *record = QonNAlbumCorrection{};
  std::memcpy(record->further + 4, kept, sizeof kept);
}

bool HasColorCorrection(const QonNAlbumCorrection* r) {
  if (!r) return false;
  // 256 is the neutral contrast, a slope of 1 in CorrectionToColorParams, so it counts as no
  // change.
  return r->correct != 0 || r->cyan != 0 || r->magenta != 0 || r->yellow != 0 || r->bright != 0 ||
         r->contrast != 256 || r->center != 2043 || r->autoContrast != 0 || r->autoBright != 0;
}

int32_t MeasureAutoCorrection(QonZTccb* image, QonNAlbumCorrection* record) {
  if (!image || !record) return 0;
  CallContext call;
  if (!call.Ok()) return 0;
  QonFCMY3 filter;
  CMY3Param block{};
  filter.SetDefaultParam(&block);
  // The pre-scan puts its results into the local block. The record is touched only after it
  // succeeds, which keeps earlier automatic values through a failure.
  if (call.context.RunFilterPreScan(image, &filter, &block, nullptr, nullptr) != 0) return 0;
  record->autoCyan = block.cyan;
  record->autoMagenta = block.magenta;
  record->autoYellow = block.yellow;
  record->autoBright = block.brightness;
  record->autoContrast = block.contrastGain;
  record->center = block.contrastCentre;
  record->autoValidParam = 1;
  return 1;
}

int32_t SetDefaultPgeValues(const QonZTccb* image, QonNAlbumCorrection* record) {
  // The image is merely tested for null; a null image still makes the call fail.
  if (!image || !record) return 0;
  PGE7Param block;
  QonFPGE7 filter;
  filter.SetDefaultParam(&block);
  for (int i = 0; i < PGE7Param::kGroups; ++i) record->pge[i] = block.strength[i];
  record->pgeValidParam = 1;
  return 1;
}

void ResetPgeParams(PGE7Param* block) {
  if (!block) return;
  // This table is kept here by hand, whereas SetDefaultPgeValues asks the filter itself. A change
  // of the filter's defaults does not reach it.
  static const uint16_t kDefaults[PGE7Param::kGroups] = {255, 0, 0, 255, 255, 255, 255};
  for (int i = 0; i < PGE7Param::kGroups; ++i) {
    block->strength[i] = kDefaults[i];
    block->path[i][0] = 0;
  }
}

int32_t CorrectionToPgeParams(const QonNAlbumCorrection* record, PGE7Param* block) {
  if (!record || !block) return 0;
  // The reset is there for the rule paths, which the record does not supply; the strengths it sets
  // are all replaced by the next step. PGE_VALIDPARAM is not consulted.
  ResetPgeParams(block);
  for (int i = 0; i < PGE7Param::kGroups; ++i) block->strength[i] = record->pge[i];
  return 1;
}

int32_t CorrectionToColorParams(const QonNAlbumCorrection* r, CMY3Param* block) {
  if (!r || !block) return 0;
  // The defaults come first because the block has fields that the record's values below do not
  // set.
  ColourDefaults(block);
  block->cyan = r->cyan;
  block->magenta = r->magenta;
  block->yellow = r->yellow;
  block->brightness = r->bright;
  block->contrastGain = r->contrast;
  // Both are needed: AUTO_VALIDPARAM says that values were measured, CORRECT that they are wanted.
  // With cyan 10 and automatic cyan -4 the block gets 6, otherwise 10.
  if (r->autoValidParam != 0 && r->correct != 0) {
    // Wrapping sums of stored values are the stored values' business, not
    // undefined behaviour.
    auto add = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); };
    block->cyan = add(r->cyan, r->autoCyan);
    block->magenta = add(r->magenta, r->autoMagenta);
    block->yellow = add(r->yellow, r->autoYellow);
    block->brightness = add(r->bright, r->autoBright);
    // Zero means no automatic contrast. Put through the formula it would count as a flat slope and
    // turn a manual 256 into 106.
    if (r->autoContrast != 0) {
      // Contrasts are slopes times 256, combined as angles: half of the automatic angle's distance
      // from 45 degrees is added to the manual angle. Manual 256 (45 degrees) with automatic 512
      // (63.43) gives 54.22 degrees, a slope of 1.387 and so 355. An automatic 256 changes
      // nothing.
      const double slope =
          std::tan(std::atan(r->contrast / 256.0) + (std::atan(r->autoContrast / 256.0) - M_PI / 4) * 0.5) * 256.0;
      // A slope beyond the word (an angle near a right angle) saturates.
      block->contrastGain = std::isfinite(slope) && std::fabs(slope) < 2147483647.0
                                ? int32_t(slope)
                                : (slope < 0 ? INT32_MIN : INT32_MAX);
    }
  }
  return 1;
}

int32_t ApplyColorCorrection(QonZTccb* image, CMY3Param* block, bool measure) {
  if (!image) return 0;
  CallContext call;
  if (!call.Ok()) return 0;
  // AutoCorrectTccb answers 0 for success, which is turned into this library's 1. The null PGE
  // block leaves that filter out.
  return call.context.AutoCorrectTccb(image, block, measure ? 1 : 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                      0, nullptr, nullptr, nullptr) == 0
             ? 1
             : 0;
}

int32_t ApplyCorrections(QonZTccb* image, CMY3Param* colour, PGE7Param* pge, FilterProgressCallback progress,
                         void* progressValue) {
  if (!image) return 0;
  CallContext call;
  if (!call.Ok()) return 0;
  // The callee takes the progress value before the progress function, the reverse of this
  // function's own parameters. The 0 after the colour block means no measuring: the values are
  // used as given.
  return call.context.AutoCorrectTccb(image, colour, 0, pge, 0, nullptr, progressValue, progress, nullptr, 0,
                                      nullptr, nullptr, nullptr) == 0
             ? 1
             : 0;
}

bool QonNImageCorrectionServices::GetImageFileSize(const char* path, int32_t* width, int32_t* height) {
  if (!path || !width || !height) return false;
  // The probe's own result is not looked at, so these zeros are what reveals a failure. The
  // caller's variables are written only when both sides are positive.
  int32_t w = 0, h = 0;
  ::GetImageFileSize(path, nullptr, nullptr, &w, &h);
  if (w <= 0 || h <= 0) return false;
  *width = w;
  *height = h;
  return true;
}

bool QonNImageCorrectionServices::MeasureAutoCorrection(const void* image, QonNAlbumCorrection* record) {
  // The leading :: reaches the free function; without it the name would find this member. The
  // const is cast away because the filter run takes a mutable image.
  return ::MeasureAutoCorrection(static_cast<QonZTccb*>(const_cast<void*>(image)), record) == 1;
}

bool QonNImageCorrectionServices::SetDefaultPgeValues(const void* image, QonNAlbumCorrection* record) {
  return ::SetDefaultPgeValues(static_cast<const QonZTccb*>(image), record) == 1;
}

QonNImageCorrectionServices* InstallImageCorrectionServices() {
  // Built at the first call and alive until the program ends, so the album can hold the pointer.
  // Repeated calls install the same object.
  static QonNImageCorrectionServices services;
  QonNAlbumAccess::SetCorrectionServices(&services);
  return &services;
}
