// PEF Bayer input.
#include "QonE/bayer/QonEISInputBayerPEF.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonBasicLibs/metadata/QonZTiffExifPentax.h"
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"
#include "QonE/bayer/QonEISInputBayerPacked.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"

namespace {

using namespace QonEPackedLayout;
using Preset = QonZTiffExifPentax::Preset;

// The record's presets 1-8 in order: the maker note's preset and its tag.
struct PresetSlot {
  Preset preset;
  uint16_t tag;
};
// An entry's position here is its index into presetWB, and kFixed refers to the same positions, so
// moving a row would file gains under the wrong preset. The tags do not ascend: slot 1 reads 527
// and slot 2 reads 526.
const PresetSlot kSlots[8] = {
    {QonZTiffExifPentax::kFine, 525},
    {QonZTiffExifPentax::kCloudy, 527},
    {QonZTiffExifPentax::kShady, 526},
    {QonZTiffExifPentax::kFluorescentDaylight, 529},
    {QonZTiffExifPentax::kFluorescentWhite, 531},
    {QonZTiffExifPentax::kFluorescentDayWhite, 530},
    {QonZTiffExifPentax::kTungsten, 528},
    {QonZTiffExifPentax::kFlash, 532},
};

// Presets 1, 2, 3 and 7: the temperatures and tints of family 1, and the
// factors, temperatures and tints of the "*ist DS" firmware.
struct FixedPreset {
  // Zero-based index into kSlots and presetWB, so preset 7 is slot 6.
  int32_t slot;
  double kelvin1, tint1;
  // Red and blue are not final gains: FillPresets divides them by the file's analog gains.
  double red, blue, kelvin, tint;
};
const FixedPreset kFixed[4] = {
    {0, 5295, -0.0023, 2.481617188, 1.619254818, 5705, 0.0043},
    {1, 6188, -0.0034, 2.618106927, 1.501531484, 6500, 0.0037},
    {2, 7593, -0.004, 2.878675938, 1.245098706, 8000, 0.0026},
    {6, 2785, 0.0047, 1.4820316, 3.238511224, 3357, 0.005},
};

// The comparison is an exact strcmp, so the inner and trailing spaces are part of the match.
const char kIstDs[] = "*ist DS     Ver 1.00   ";

// Takes one of three paths. Code 1 reads gains from the maker note and adds the fixed
// temperatures; the matching firmware text derives four presets from kFixed; the rest read gains,
// temperature and tint together. Code 1 is tested first, so it wins over istDs.
void FillPresets(QonZTiffExifPentax* pentax, int32_t code, bool istDs, QonERawInfo* record) {
  QonZTiffExifTag t;
  if (code == 1) {
    for (int32_t k = 0; k < 8; ++k) {
      if (pentax->GetMakerNoteTag(&t, kSlots[k].tag) != 0) continue;
      QonERawBalanceItem& p = record->presetWB[k];
      pentax->GetPresetWBGains(kSlots[k].preset, &p.redGain, &p.blueGain, nullptr);
      p.set = 1;
    }
    for (const FixedPreset& f : kFixed) {
      // The same tag test as in the loop above, so a temperature goes to a slot whose gains were
      // filled there.
      if (pentax->GetMakerNoteTag(&t, kSlots[f.slot].tag) != 0) continue;
      record->presetWB[f.slot].kelvin = f.kelvin1;
      record->presetWB[f.slot].tint = f.tint1;
    }
    return;
  }
  if (istDs) {
    // Starting at 1 keeps the divisions below neutral if the call leaves a value as it is. With r
    // = 2, slot 0 gets a red gain of 2.481617188 / 2 = 1.240808594.
    double r = 1.0, b = 1.0;
    pentax->GetAnalogWBGains(&r, &b, nullptr);
    for (const FixedPreset& f : kFixed) {
      QonERawBalanceItem& p = record->presetWB[f.slot];
      p.redGain = f.red / r;
      p.blueGain = f.blue / b;
      p.kelvin = f.kelvin;
      p.tint = f.tint;
      // No tag is consulted on this path: slots 0, 1, 2 and 6 are marked set, and the other four
      // are left alone.
      p.set = 1;
    }
    return;
  }
  for (int32_t k = 0; k < 8; ++k) {
    if (pentax->GetMakerNoteTag(&t, kSlots[k].tag) != 0) continue;
    QonERawBalanceItem& p = record->presetWB[k];
    pentax->GetWBPreset(kSlots[k].preset, &p.redGain, &p.blueGain, nullptr, &p.kelvin, &p.tint);
    p.set = 1;
  }
}

// 0, 1, 2 as 1, 3, 5 with the flag; other values leave the item unset.
void PictureSetting(int32_t v, QonERawNumberItem* item) {
  // This range test also drops the -1 that ReadHeader preloads before it asks for a setting.
  if (v < 0 || v > 2) return;
  item->value = 2 * v + 1;
  item->set = 1;
}

}  // namespace

QonEISInputBayerPEF::QonEISInputBayerPEF() {
  QonZTiffExifPentax fresh;
  SetTiffExif(&fresh);
}

// Detach runs here while this class's members still exist and its overrides still apply; in the
// base destructor both would be gone.
QonEISInputBayerPEF::~QonEISInputBayerPEF() { Detach(); }

// Works in two stages: the maker note fills a QonERawInfo that is handed to info, then the strip
// layout is checked and stored for ReadFormatLine. A failure in the second stage returns with the
// raw info already handed over.
int16_t QonEISInputBayerPEF::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                        QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                        QonEImageInfo* info) {
  line_.clear();
  // With no offsets stored, ReadFormatLine fails its strip test until a new header has supplied
  // them.
  stripOffsets_.clear();
  compression_ = -1;
  int16_t st = QonEISInputBayerBase::ReadHeader(storage, pixelFormat, outFormat, outRect, outMinima, outMaxima, info);
  if (st != 0) return st;
  if (info == nullptr) return kFail;
  // ReadFormatLine ignores its format argument and writes 16-bit words, so a request for another
  // format has to be turned down here.
  if (pixelFormat != -2 && pixelFormat != 16 && pixelFormat != 17) return kFail;
  QonZTiffExif* exif = info->GetTiffExif();
  // The maker code must be tested before the cast below, because static_cast does no check at run
  // time.
  if (exif == nullptr || exif->GetMakerCode() != 30) return kFail;
  auto* pentax = static_cast<QonZTiffExifPentax*>(exif);
  uint32_t hp = 0;
  QonZTiffExifIFD* ifd0 = exif->GetIfdPointer(0, &hp);
  if (ifd0 == nullptr) return kFail;
  const int32_t w = ifd0->GetImageWidth(), h = ifd0->GetImageLength();
  if (w < 1 || h < 1) return kFail;
  // A frame larger than any sensor is damage.
  if (const int16_t refusal = CheckFrameSize(w, h)) return refusal;
  const QonZRect rawRect(0, 0, w, h);
  if (outRect) *outRect = rawRect;
  uint16_t left = 0, top = 0, vw = 0, vh = 0;
  if (pentax->GetRawValidTopLeft(&left, &top) != 0 || pentax->GetRawImageSize(&vw, &vh) != 0) return kFail;
  // The note gives a corner and a size, while the rectangle's right and bottom are exclusive: left
  // 10 and width 3000 give right 3010, with 3009 as the last visible column.
  visibleRect_ = CutVisible(QonZRect(left, top, left + vw, top + vh), rawRect);
  // The -1 lies outside 1-3, so a model index that stays unset is refused too unless
  // testChartsEnabled is on.
  int32_t code = -1;
  pentax->GetModelIndex(&code);
  if ((code < 1 || code > 3) && !testChartsEnabled) return kFail;

  QonERawInfo record;
  PixelPointList defects;
  if (pentax->GetPixelDefects(&defects) == 0) {
    if (defects.GetCount() >= 1) {
      record.defectList.points = defects;
      record.defectList.set = 1;
    } else {
      record.defectList.points = PixelPointList();
      record.defectList.set = 0;
    }
  }
  record.tmc.set = 1;
  record.tmc.first = record.tmc.second = 0;
  record.asShotBrightness.value = pentax->GetDevelopGain();
  record.asShotBrightness.set = 1;
  if (pentax->GetWBGain(&record.asShotWB.redGain, &record.asShotWB.blueGain, nullptr) == 0) record.asShotWB.set = 1;
  FillPresets(pentax, code, std::strcmp(exif->GetSoftwareText(0).GetString(), kIstDs) == 0, &record);
  pentax->GetOBCorrect(record.blackLevels);
  record.blackLevelSet = 1;
  const int32_t space = pentax->GetColorSpaceUserSelect();
  // Other values leave the colour space unset, and with it cameraMatrix[0] below.
  if (space == 0 || space == 1) {
    record.colourSpace.value = space;
    record.colourSpace.set = 1;
  }
  QonZMatrix3 a, b;
  pentax->GetColorMatrices(&a, &b);
  // Both matrices are stored at 7 and 8 whatever the user's colour space; entry 0 repeats the one
  // that space selects, a for 0 and b for 1.
  record.cameraMatrix[7].matrix = a;
  record.cameraMatrix[7].set = 1;
  record.cameraMatrix[8].matrix = b;
  record.cameraMatrix[8].set = 1;
  if (space == 0 || space == 1) {
    record.cameraMatrix[0].matrix = space == 0 ? a : b;
    record.cameraMatrix[0].set = 1;
  }
  {
    std::vector<uint8_t> table(4096);
    if (pentax->GetToneTable(table.data()) == 0) {
      std::vector<QonZVector2> points(4096);
      // Both axes are scaled to 0..1: index 4095 maps to x = 1, and a table value of 51 maps to y
      // = 0.2.
      for (int32_t i = 0; i < 4096; ++i) points[size_t(i)] = QonZVector2(i / 4095.0, table[size_t(i)] / 255.0);
      QonZSplineCurve curve;
      curve.SetPoints(points.data(), 4096, false);
      // A curve that kept fewer than two points is replaced by an empty one and flagged as unset.
      record.toneCurve.curve = curve.GetCount() >= 2 ? curve : QonZSplineCurve();
      record.toneCurve.set = curve.GetCount() >= 2 ? 1 : 0;
    }
  }
  int32_t v = -1;
  pentax->GetSaturation(&v);
  PictureSetting(v, &record.pictureSetting1);
  // Reset before each getter, so that a setting the getter does not write cannot inherit the
  // previous one. A saturation of 2 would otherwise be recorded as a sharpness of 5.
  v = -1;
  pentax->GetSharpness(&v);
  PictureSetting(v, &record.pictureSetting2);
  v = -1;
  pentax->GetContrast(&v);
  PictureSetting(v, &record.pictureSetting3);
  st = info->SetRawInfo(&record);
  if (st != 0) return st;

  QonZBuffer<uint32_t> offsets, counts;
  st = ifd0->GetStripOffsets(&offsets);
  if (st != 0) return st;
  if (offsets.GetCount() < 1) return kFail;
  if ((st = CheckSampleTags(ifd0)) != 0) return st;
  rowsPerStrip_ = ifd0->GetRowsPerStrip();
  // rowsPerStrip_ is the divisor in ReadFormatLine, so zero must not get past this point.
  if (rowsPerStrip_ < 1 || ifd0->GetBitsPerSample() != 12 || ifd0->GetSamplesPerPixel() != 1) return kFail;
  compression_ = ifd0->GetCompression();
  // The 32-bit file offsets are widened here, so adding row positions to them later is done in 64
  // bits.
  stripOffsets_.assign(offsets.GetData(), offsets.GetData() + offsets.GetCount());
  // Strips too short for their rows hold data of another kind (compressed).
  std::vector<int64_t> rows(stripOffsets_.size(), 0);
  // Counts the rows each strip has to hold. Height 2000 with 600 rows per strip and five strips
  // gives 600, 600, 600, 200 and 0; the outer max stops the last from becoming -400.
  for (size_t s = 0; s < rows.size(); ++s)
    rows[s] = std::max<int64_t>(0, std::min<int64_t>(rowsPerStrip_, h - int64_t(s) * rowsPerStrip_));
  // For a width of 3008 a row takes 6016 bytes as words and 4512 as pairs.
  const int64_t rowBytes = compression_ == 1 ? 2 * int64_t{w} : PairRowBytes(w);
  // Byte counts are optional: without them CheckStrips tests the strips against the file size
  // alone.
  const bool haveCounts = ifd0->GetStripByteCounts(&counts) == 0;
  if (CheckStrips(storage, stripOffsets_, haveCounts ? &counts : nullptr, rows, rowBytes) != 0) return kFail;
  try {
    // Allocated once for a full row, so reading packed lines need not grow it. A failed allocation
    // becomes a status instead of an exception.
    line_.assign(size_t(LineBufferBytes(w)), 0);
  } catch (const std::bad_alloc&) {
    return kFail;
  }
  return 0;
}

int16_t QonEISInputBayerPEF::ReadFormatLine(QonZStorage* storage, void* buffer, int32_t, const QonZRect* imageRect,
                                            const QonZRect* currentRect, const uint16_t*, const uint16_t*,
                                            int32_t y) {
  if (buffer == nullptr) return 0;
  if (imageRect == nullptr || currentRect == nullptr || rowsPerStrip_ < 1) return kFail;
  // Row 1250 with 600 rows per strip is row 50 of strip 2.
  const int64_t s = y / rowsPerStrip_, r = y % rowsPerStrip_;
  if (s < 0 || s >= int64_t(stripOffsets_.size())) return kFail;
  // The width of imageRect sets the row stride, so it must be the full raw width; a narrower
  // rectangle would shift each row after a strip's first.
  const int64_t x0 = int64_t{currentRect->left} - imageRect->left, w = imageRect->Width();
  const int32_t n = currentRect->Width();
  uint16_t* out = static_cast<uint16_t*>(buffer);
  // Words are read as big-endian whatever the file's own byte order, and the shift of 0 keeps the
  // value as stored. This path does not use line_.
  if (compression_ == 1) return ReadWordSpan(storage, stripOffsets_[size_t(s)] + r * 2 * w, w, x0, n, true, 0, out);
  // CloseFormat empties line_, so packed rows cannot be read after it until ReadHeader succeeds
  // again.
  if (line_.empty()) return kFail;
  return ReadPairSpan(storage, stripOffsets_[size_t(s)] + r * PairRowBytes(w), w, x0, n, &line_, out);
}

int16_t QonEISInputBayerPEF::CloseFormat() {
  line_.clear();
  // clear() alone keeps the capacity; this asks for the memory to be given back.
  line_.shrink_to_fit();
  return 0;
}

// Tries the sources in the order 0x1000, 0x100, 0x1 and stops at the first that supplies an
// offset, so a kind of 0x1101 prefers IFD2.
int16_t QonEISInputBayerPEF::LocatePreview(QonZBuffer<uint8_t>* out, int32_t kind) {
  QonEImageInfo* info = GetImageInfo();
  QonZTiffExif* exif = info ? info->GetTiffExif() : nullptr;
  if (out == nullptr || exif == nullptr || exif->GetMakerCode() != 30 || storage_ == nullptr) return kFail;
  auto* pentax = static_cast<QonZTiffExifPentax*>(exif);
  int32_t offset = -1, length = -1;
  // Writes offset and length just when it succeeds, so a failed attempt leaves nothing behind for
  // the next source.
  auto fromIfd = [&](int32_t index) {
    uint32_t hp = 0;
    QonZTiffExifIFD* ifd = index < exif->GetIfdCount() ? exif->GetIfdPointer(index, &hp) : nullptr;
    int32_t o = -1, l = -1;
    if (ifd == nullptr || ifd->GetIntegerTag(&o, 513) != 0) return false;
    if (o < 0) return false;
    // A missing length still counts as found; the -1 then fails the length test after the search.
    if (ifd->GetIntegerTag(&l, 514) != 0) l = -1;
    offset = o;
    length = l;
    return true;
  };
  bool found = false;
  if (kind & 0x1000) found = fromIfd(2);
  if (!found && (kind & 0x100)) {
    const int32_t o = pentax->GetEmbeddedImageOffset();
    if (o >= 0) {
      offset = o;
      length = pentax->GetEmbeddedImageSize();
      found = true;
    }
  }
  if (!found && (kind & 0x1)) found = fromIfd(1);
  if (!found || offset <= 0 || length <= 0) return kFail;
  // The span must lie in the file before anything is allocated for it.
  if (int64_t{offset} + length > storage_->GetSize()) return kFail;
  if (out->Alloc(length, true) == nullptr) return kFail;
  return ReadAt(storage_, offset, out->GetData(), length);
}
