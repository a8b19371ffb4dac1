// Panasonic raw Bayer input.
#include "QonE/bayer/QonEISInputBayerPana.h"

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExifPanasonic.h"
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"
#include "QonBasicLibs/metadata/QonZTiffExifTypeDefine.h"
#include "QonE/bayer/QonEISInputBayerPacked.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"

namespace {

uint16_t Word(const uint8_t* p, bool big) { return big ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[0] | p[1] << 8); }

// The presets of IFD0 tag 19 (a count n, then n entries of kind, red word,
// blue word), used only when its length is exactly 6 n + 2. A later entry
// of a kind overwrites an earlier one.
void FillPresets(QonZTiffExif* exif, QonERawInfo* record) {
  QonZTiffExifTag table;
  // The two bytes of the count must be there before Word reads them.
  if (exif->GetIfdTag(&table, 0, 19, nullptr) != 0 || !table.HasData() || table.GetDataSize() < 2) return;
  const uint8_t* p = table.GetData();
  const bool big = exif->IsBigEndian();
  const int64_t n = Word(p, big);
  // The exact match also bounds the loop below: three entries need 20 bytes, and no entry can
  // reach past the data.
  if (n * 6 + 2 != table.GetDataSize()) return;
  for (int64_t i = 0; i < n; ++i) {
    const uint8_t* e = p + 2 + 6 * i;
    int32_t slot = -1;
    switch (Word(e, big)) {
      case 3: slot = 6; break;   // WB_C_TUNGSTEN
      case 4: slot = 7; break;   // WB_C_FLASH
      case 9: slot = 0; break;   // WB_C_FINE
      case 10: slot = 1; break;  // WB_C_CLOUDY
      // This continue belongs to the for loop, so an unlisted kind skips the entry and slot is not
      // used as an index while it is -1.
      default: continue;
    }
    QonERawBalanceItem& wb = record->presetWB[slot];
    // Gains are stored in 1/256 steps: a word of 384 is a gain of 1.5.
    wb.redGain = Word(e + 2, big) / 256.0;
    wb.blueGain = Word(e + 4, big) / 256.0;
    wb.set = 1;
    record->presetBrightness[slot].value = 1.0;
    record->presetBrightness[slot].set = 1;
  }
}

}  // namespace

QonEISInputBayerPanaRAW::QonEISInputBayerPanaRAW() {
  QonZTiffExifPanasonic fresh;
  SetTiffExif(&fresh);
}

QonEISInputBayerPanaRAW::~QonEISInputBayerPanaRAW() { Detach(); }

// Fills the raw info from the Panasonic metadata first and locates the sample data last.
// ReadFormatLine depends on the dataOffset_, bigEndian_ and row layout established at the end.
int16_t QonEISInputBayerPanaRAW::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                            QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                            QonEImageInfo* info) {
  visibleRect_ = QonZRect(0, 0, 0, 0);
  // Zero marks that no data has been located; ReadFormatLine refuses to read while it stands.
  dataOffset_ = 0;
  int16_t st = QonEISInputBayerBase::ReadHeader(storage, pixelFormat, outFormat, outRect, outMinima, outMaxima, info);
  // Without an info object a successful base result is returned as it is, but dataOffset_ stays 0,
  // so no line can be read afterwards.
  if (st != 0 || info == nullptr) return st;
  if (pixelFormat != -2 && pixelFormat != 16 && pixelFormat != 17) return kFail;
  QonZTiffExif* exif = info->GetTiffExif();
  // Guards the cast below, which does not verify the object's type itself.
  if (exif == nullptr || exif->GetMakerCode() != 110) return kFail;
  auto* pana = static_cast<QonZTiffExifPanasonic*>(exif);
  const int32_t w = pana->GetSensorWidth(), h = pana->GetSensorHeight();
  if (w < 1 || h < 1) return kFail;
  // A frame larger than any sensor is damage.
  if (const int16_t refusal = CheckFrameSize(w, h)) return refusal;
  const QonZRect rawRect(0, 0, w, h);
  if (outRect) *outRect = rawRect;
  // The note's area, cut to the sensor; the whole sensor without one.
  QonZRect visible = rawRect;
  // The status can be ignored because visible already holds the whole sensor as its fallback.
  pana->GetSensorRect(&visible);
  visibleRect_ = QonEPackedLayout::CutVisible(visible, rawRect);

  QonERawInfo record;
  PixelPointList defects;
  if (pana->GetPixelDefects(&defects) == 0) {
    record.defectList.points = defects.GetCount() >= 1 ? defects : PixelPointList();
    record.defectList.set = defects.GetCount() >= 1 ? 1 : 0;
  }
  record.tmc.set = 1;
  record.tmc.first = record.tmc.second = 0;
  record.asShotBrightness.value = 1.0;
  record.asShotBrightness.set = 1;
  double red = 1.0, blue = 1.0;
  // Both gains return to 1 on failure, so a half-written pair is not used.
  if (pana->GetWBGains(&red, &blue) != 0) red = blue = 1.0;
  record.asShotWB.redGain = red;
  record.asShotWB.blueGain = blue;
  record.asShotWB.set = 1;
  FillPresets(exif, &record);
  // The identity leaves colour values unchanged when it is applied.
  record.cameraMatrix[0].matrix = QonZMatrix3::Identity;
  record.cameraMatrix[0].set = 1;
  st = info->SetRawInfo(&record);
  if (st != 0) return st;

  bigEndian_ = exif->IsBigEndian() ? 1 : 0;
  dataOffset_ = pana->GetRawDataOffset();
  int32_t code = -1;
  // A pattern outside 0-3, or one that cannot be read, leaves layout_ at its earlier value.
  if (pana->GetCFAPattern(&code) == 0 && code >= 0 && code <= 3) layout_ = code;
  // Compressed or cut data cannot hold a word per sample: refused rather
  // than served as noise.
  const int64_t need = int64_t{w} * h * 2;
  const int64_t count = pana->GetRawDataSize();
  // A count of 0 is taken as not stated, and then the file size alone decides. A stated count has
  // to cover all samples.
  if (dataOffset_ <= 0 || (count != 0 && count < need) || dataOffset_ + need > storage->GetSize()) return kFail;
  return 0;
}

int16_t QonEISInputBayerPanaRAW::ReadFormatLine(QonZStorage* storage, void* buffer, int32_t,
                                                const QonZRect* imageRect, const QonZRect* currentRect,
                                                const uint16_t*, const uint16_t*, int32_t y) {
  if (buffer == nullptr) return 0;
  if (imageRect == nullptr || currentRect == nullptr || dataOffset_ <= 0) return kFail;
  const int64_t w = imageRect->Width();
  // The data is one unbroken run of rows, so the width of imageRect must equal the sensor width.
  // With a width of 4000 and top 0, row 2 starts 16,000 bytes after dataOffset_.
  const int64_t rowStart = dataOffset_ + 2 * w * (int64_t{y} - imageRect->top);
  // The shift of 4 brings a value from the upper 12 bits down to 0..4095: hex ABC0 becomes ABC.
  return QonEPackedLayout::ReadWordSpan(storage, rowStart, w, int64_t{currentRect->left} - imageRect->left,
                                        currentRect->Width(), bigEndian_ != 0, 4, static_cast<uint16_t*>(buffer));
}
