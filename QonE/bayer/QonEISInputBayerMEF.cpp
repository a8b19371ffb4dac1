// MEF Bayer input.
#include "QonE/bayer/QonEISInputBayerMEF.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonBasicLibs/metadata/QonZTiffExifMamiya.h"
#include "QonBasicLibs/metadata/QonZTiffExifTag.h"
#include "QonE/bayer/QonEISInputBayerDNG.h"
#include "QonE/bayer/QonEISInputBayerMEFCurves.h"
#include "QonE/bayer/QonEISInputBayerPacked.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"

namespace {

using namespace QonEPackedLayout;

// Modes 1 and 2 map crosswise to images 2 and 1. SetReadMode keeps the mode within 0 to 2, and
// ReadHeader still compares the index with the number of images found.
int32_t ImageOfMode(int32_t mode) { return mode == 0 ? 0 : (mode == 1 ? 2 : 1); }

QonZMatrix3 Matrix(const double m[9]) { return QonZMatrix3(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]); }

QonZSplineCurve CurveOf(const std::vector<QonZVector2>& points) {
  QonZSplineCurve c;
  c.SetPoints(points.data(), int32_t(points.size()), false);
  return c;
}

// The Exif aperture: ApertureValue, else 1 / FNumber, else 3.
double Aperture(QonZTiffExif* exif) {
  QonZTiffExifTag t;
  double v = 0;
  if (exif->GetExifTag(&t, 0, 37378, nullptr) == 0 && t.GetDoubleAt(&v, 0) == 0) return v;
  // A zero FNumber is skipped, as it would divide by zero, and the default applies. FNumber 4
  // gives 0.25. The result becomes the g of the shading limits in BuildCurves.
  if (exif->GetExifTag(&t, 0, 33437, nullptr) == 0 && t.GetDoubleAt(&v, 0) == 0 && v != 0) return 1.0 / v;
  return 3.0;
}

}  // namespace

QonEISInputBayerMEF::QonEISInputBayerMEF() {
  QonZTiffExifMamiya fresh;
  SetTiffExif(&fresh);
}

QonEISInputBayerMEF::~QonEISInputBayerMEF() { Detach(); }

// Set the mode before ReadHeader: it selects the image, the accepted formats and the size of
// line_, and ReadFormatLine tests it again. A refused value leaves the current mode in place.
int16_t QonEISInputBayerMEF::SetReadMode(int32_t mode) {
  if (mode < 0 || mode > 2) return kFail;
  readMode_ = mode;
  return 0;
}

int32_t QonEISInputBayerMEF::GetReadModeForOptions(uint32_t options) {
  // This bit wins when both are set. Mode 0 is never returned; -1 means that the options name no
  // mode.
  if (options & 0x10000) return 1;
  if (options & 0x100000) return 2;
  return -1;
}

void QonEISInputBayerMEF::MakeLinearisation(uint16_t maximum, std::vector<uint16_t>* table) {
  table->assign(4096, 4095);
  const int32_t top = std::min<int32_t>(maximum, 4095);
  for (int32_t k = 0; k <= top; ++k) {
    const double v = k * 4095.0 / maximum;
    (*table)[size_t(k)] = static_cast<uint16_t>(std::clamp(v, 0.0, 65535.0));
  }
}

// Builds the record locally and hands it over in one call at the end. A maker note tag that is
// missing or too short leaves its part of the record unset and does not stop the load; the only
// status returned is that of SetRawInfo.
int16_t QonEISInputBayerMEF::FillRecord(QonEImageInfo* info, QonZTiffExifMamiya* mamiya) {
  QonERawInfo record;
  record.tmc.set = 1;
  record.tmc.first = record.tmc.second = 0;
  // As-shot balance from the table entry of the camera's setting.
  {
    MamiyaWBCalcTable table;
    int32_t setting = -1;
    int16_t fine = 0;
    double red = 1.0, blue = 1.0, green = 1.0;
    // The steps run in order and stop at the first failure. All three gains then fall back to 1.0
    // together, so a half-computed balance never reaches the record.
    const bool have = mamiya->GetWBCalcTable(&table) == 0 && mamiya->GetWhiteBalanceKelvin(&setting) == 0 &&
                      mamiya->GetWhiteBalanceFine(&fine) == 0 &&
                      CalcWhiteBalanceFromTable(table, setting, fine, &red, &blue, &green) == 0;
    record.asShotBrightness.value = have ? green : 1.0;
    record.asShotWB.redGain = have ? red : 1.0;
    record.asShotWB.blueGain = have ? blue : 1.0;
    record.asShotBrightness.set = record.asShotWB.set = 1;
  }
  for (uint16_t& b : record.blackLevels) b = 0;
  record.blackLevelSet = 1;
  int32_t space = -1;
  // 40961 is the Exif ColorSpace tag, where 1 means sRGB. A missing tag counts as not sRGB; the
  // choice also picks the matrix for slot 0 below.
  const bool srgb = mamiya->GetExifIntegerTag(&space, 0, 40961) == 0 && space == 1;
  record.colourSpace.value = srgb ? 0 : 1;
  record.colourSpace.set = 1;
  // Tag 153: an sRGB and another matrix for each of the indices 0-3.
  QonZTiffExifTag t;
  if (mamiya->GetMakerNoteTag(&t, 153) == 0) {
    for (int32_t index = 0; index < 4; ++index) {
      // A short tag still yields the indices it covers. They need 180, 216, 252 and 288 bytes, so
      // a tag of 220 bytes gives indices 0 and 1.
      if (t.GetDataSize() < 144 + 36 * (index + 1)) continue;
      double a[9], b[9];
      mamiya->GetColorSpaceMatrices(a, b, index);
      // Index 0 goes to slots 7 and 8, index 1 to 1 and 2, index 2 to 3 and 4, index 3 to 5 and 6.
      // No two pairs overlap, and slot 0 stays free for the copy made below.
      const int32_t first = index == 0 ? 7 : 2 * index - 1;
      record.cameraMatrix[first].matrix = Matrix(a);
      record.cameraMatrix[first + 1].matrix = Matrix(b);
      record.cameraMatrix[first].set = record.cameraMatrix[first + 1].set = 1;
      if (index == 0) {
        // Slot 0 repeats one matrix of index 0, the one that fits the colour space of the file.
        record.cameraMatrix[0].matrix = Matrix(srgb ? a : b);
        record.cameraMatrix[0].set = 1;
      }
    }
  }
  if (mamiya->GetMakerNoteTag(&t, 176) == 0 && t.GetDataSize() >= 108) {
    double m[3][9];
    mamiya->GetExtColorSet(m[0], m[1], m[2]);
    for (int j = 0; j < 3; ++j) {
      record.furtherMatrix[j].matrix = Matrix(m[j]);
      record.furtherMatrix[j].set = 1;
    }
  }
  int32_t defect = 0;
  if (mamiya->GetMakerNoteTag180Value(&defect) == 0) {
    record.defectCorrection.set = 1;
    // Values 2 and 3 select mode 3 with 0.8 and 0.3; any other value gives mode 0 with 1.0 and
    // 0.0. The entry is marked as set in both cases.
    record.defectCorrection.mode = defect == 2 || defect == 3 ? 3 : 0;
    const double v[3] = {defect == 2 || defect == 3 ? 0.8 : 1.0, defect == 2 || defect == 3 ? 0.3 : 0.0, 0.0};
    std::copy(v, v + 3, record.defectCorrection.values);
  }
  uint16_t noise = 0;
  if (mamiya->GetMakerNoteTag181Value(&noise) == 0) {
    record.chromaNoiseLevel.value = noise;
    record.chromaNoiseLevel.set = 1;
  }
  if (mamiya->GetMakerNoteTag(&t, 177) == 0) {
    QonZBuffer<uint16_t> tables[9];
    if (mamiya->GetExtToneSet(tables) == 0) {
      for (int s = 0; s < 3; ++s) {
        QonZSplineCurveSet3& set = record.curveSet[s].curves;
        for (int c = 0; c < 3; ++c) {
          // The nine tables lie in groups of three, one group for each curve set: set 1, curve 2
          // is table 5.
          const QonZBuffer<uint16_t>& tb = tables[3 * s + c];
          std::vector<QonZVector2> points(size_t(tb.GetCount()));
          // Position and value are both divided by 4095, so a table of 4096 entries spans x from 0
          // to 1. A shorter table ends before 1.
          for (int32_t k = 0; k < tb.GetCount(); ++k) points[size_t(k)] = QonZVector2(k / 4095.0, *tb.At(k) / 4095.0);
          set.curves[c].SetPoints(points.data(), int32_t(points.size()), false);
        }
        record.curveSet[s].set = set.HasCurves() ? 1 : 0;
      }
    }
  }
  QonZBuffer<uint8_t> block;
  if (mamiya->GetLenzData(&block) == 0) {
    // The block may be short, since Field reads the bytes past its end as 0. The aperture affects
    // only the shading curve.
    const QonEMEFCurves::Curves curves =
        QonEMEFCurves::BuildCurves(QonEMEFCurves::ReadCalibration(block.GetData(), block.GetCount()), Aperture(mamiya));
    // There is one shading curve, and every curve of the set receives it.
    for (QonZSplineCurve& c : record.shadingCurves.curves) c = CurveOf(curves.curve7);
    record.shadingCurves.set = 1;
    record.distortionTables.tables[0] = curves.curve0;
    record.distortionTables.tables[1] = curves.curve3;
    record.distortionTables.set = 1;
    record.lateralColourCurves.curves[0] = CurveOf(curves.curve5);
    record.lateralColourCurves.curves[1] = CurveOf(curves.curve6);
    record.lateralColourCurves.set = 1;
  }
  return info->SetRawInfo(&record);
}

int16_t QonEISInputBayerMEF::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                        QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                        QonEImageInfo* info) {
  // Drops what an earlier open left behind. line_ is filled again only as the last step below, so
  // after any early return it is empty and ReadFormatLine refuses to fill a buffer.
  CloseFormat();
  stripOffsets_.clear();
  stripByteCounts_.Alloc(0, true);
  compression_ = photometric_ = -1;
  visibleRect_ = QonZRect(0, 0, 0, 0);
  int16_t st = QonEISInputBayerBase::ReadHeader(storage, pixelFormat, outFormat, outRect, outMinima, outMaxima, info);
  if (st != 0 || info == nullptr) return st;
  int32_t format = pixelFormat;
  if (readMode_ == 0) {
    // -2 asks for the default of the mode: 17 for the mosaic, which also accepts 16, and 48 for
    // the renderings, which accept nothing else.
    if (format == -2) format = 17;
    if (format != 17 && format != 16) return kFail;
  } else {
    if (format == -2) format = 48;
    if (format != 48) return kFail;
  }
  if (outFormat) *outFormat = format;
  QonZTiffExif* exif = info->GetTiffExif();
  // The maker code must be tested before the cast below, which does no check of its own.
  if (exif == nullptr || exif->GetMakerCode() != 40) return kFail;
  auto* mamiya = static_cast<QonZTiffExifMamiya*>(exif);
  std::vector<QonZTiffExifIFD*> images;
  QonEISInputBayerDNG::ListImageIfds(exif, &images);
  const int32_t index = ImageOfMode(readMode_);
  if (index >= int32_t(images.size())) return kFail;
  QonZTiffExifIFD* image = images[size_t(index)];
  const int32_t w = image->GetImageWidth(), h = image->GetImageLength();
  if (w < 1 || h < 1) return kFail;
  // A frame larger than any sensor is damage.
  if (const int16_t refusal = CheckFrameSize(w, h)) return refusal;
  const QonZRect rawRect(0, 0, w, h);
  if (outRect) *outRect = rawRect;
  if (readMode_ == 0) {
    // Without usable margins in the maker note, 8 pixels are cut from each side.
    QonZRect v(8, 8, w - 8, h - 8);
    QonZBuffer<uint8_t> margins;
    if (mamiya->GetOmissionPixel(&margins) == 0 && margins.GetCount() >= 4) {
      const uint8_t* b = margins.GetData();
      // The bytes are the top, bottom, left and right margins. In a frame of 4000 x 3000, the
      // bytes 4, 6, 10, 12 give left 10, top 4, right 3988 and bottom 2994.
      v = QonZRect(b[2], b[0], w - b[3], h - b[1]);
    }
    visibleRect_ = CutVisible(v, rawRect);
  } else {
    visibleRect_ = rawRect;
  }
  // A white level below 1 would divide by zero: it is ignored.
  uint16_t maximum = 0;
  if (mamiya->GetWTLevelLinear(&maximum) == 0 && maximum >= 1 && maximum <= 4095) sampleMaximum_ = maximum;
  try {
    MakeLinearisation(sampleMaximum_, &table_);
  } catch (const std::bad_alloc&) {
    return kFail;
  }
  st = FillRecord(info, mamiya);
  if (st != 0) return st;

  QonZBuffer<uint32_t> offsets;
  st = image->GetStripOffsets(&offsets);
  if (st != 0) return st;
  if (offsets.GetCount() < 1) return kFail;
  // Widened to 64 bits, so that adding a row position to a large 32-bit offset in ReadFormatLine
  // cannot wrap.
  stripOffsets_.assign(offsets.GetData(), offsets.GetData() + offsets.GetCount());
  rowsPerStrip_ = image->GetRowsPerStrip();
  if ((st = CheckSampleTags(image)) != 0) return st;
  bits_ = image->GetBitsPerSample();
  // ReadFormatLine divides the row number by rowsPerStrip_, so it must be at least 1.
  if (rowsPerStrip_ < 1 || (bits_ != 8 && bits_ != 12 && bits_ != 16)) return kFail;
  if (image->GetSamplesPerPixel() != (readMode_ == 0 ? 1 : 3)) return kFail;
  const int32_t pattern = image->GetCFAPatternCode();
  layout_ = pattern >= 1 && pattern <= 3 ? pattern : 0;
  bigEndian_ = exif->IsBigEndian() ? 1 : 0;
  compression_ = image->GetCompression();
  photometric_ = image->GetPhotometricInterpretation();
  const bool haveCounts = image->GetStripByteCounts(&stripByteCounts_) == 0;
  if (!haveCounts) stripByteCounts_.Alloc(0, true);
  if (readMode_ == 0) {
    if (compression_ == 65000 && photometric_ == 32803 && !haveCounts) return kFail;
    // The mosaic is read as packed rows: strips that cannot hold them
    // (coded data among them) are refused.
    if (bits_ == 12) {
      std::vector<int64_t> rows(stripOffsets_.size(), 0);
      for (size_t s = 0; s < rows.size(); ++s)
        rows[s] = std::max<int64_t>(0, std::min<int64_t>(rowsPerStrip_, h - int64_t(s) * rowsPerStrip_));
      // The rows say how much each strip has to hold. With height 100 and 32 rows per strip they
      // are 32, 32, 32 and 4; a fifth strip would start past the image and count 0. Without byte
      // counts a null pointer is passed in their place.
      if (CheckStrips(storage, stripOffsets_, haveCounts ? &stripByteCounts_ : nullptr, rows, PairRowBytes(w)) != 0)
        return kFail;
    }
  } else {
    if ((photometric_ != 2 && photometric_ != 6) || (compression_ != 65000 && compression_ != 1)) return kFail;
    // This leaves 8 and 16 bits for the renderings, which gives the 3 or 6 bytes per pixel used
    // below.
    if (bits_ == 12) return kFail;
  }
  try {
    // One row: two bytes per pixel for the mosaic, whose packed form takes one and a half, and 3
    // or 6 for a rendering, with 3 bytes to spare. A 16-bit rendering 4000 wide gets 24003 bytes.
    line_.assign(size_t(readMode_ == 0 ? 2 * int64_t{w} : (bits_ == 16 ? 6 : 3) * int64_t{w}) + 3, 0);
  } catch (const std::bad_alloc&) {
    return kFail;
  }
  return 0;
}

int16_t QonEISInputBayerMEF::ReadFormatLine(QonZStorage* storage, void* buffer, int32_t, const QonZRect* imageRect,
                                            const QonZRect* currentRect, const uint16_t*, const uint16_t*,
                                            int32_t y) {
  if (buffer == nullptr) return 0;
  if (imageRect == nullptr || currentRect == nullptr || rowsPerStrip_ < 1) return kFail;
  // Splits the row number into a strip and a row within it: with 32 rows per strip, row 70 is row
  // 6 of strip 2.
  const int64_t s = y / rowsPerStrip_, r = y % rowsPerStrip_;
  if (s < 0 || s >= int64_t(stripOffsets_.size())) return kFail;
  // w also sets the distance between rows in the file, so imageRect must span the full width of
  // the image and not just the wanted part.
  const int64_t x0 = int64_t{currentRect->left} - imageRect->left, w = imageRect->Width();
  const int32_t n = currentRect->Width();
  if (x0 < 0 || n < 0 || x0 + n > w || line_.empty() || table_.size() != 4096) return kFail;
  uint16_t* out = static_cast<uint16_t*>(buffer);
  const int64_t strip = stripOffsets_[size_t(s)];
  if (bits_ == 12 && readMode_ == 0) {
    const int16_t st = ReadPairSpan(storage, strip + PairRowBytes(w) * r, w, x0, n, &line_, out);
    if (st != 0) return st;
    // The mask keeps the index within the 4096 entries of the table.
    for (int32_t i = 0; i < n; ++i) out[i] = table_[out[i] & 4095];
    return 0;
  }
  if (readMode_ == 0 || (bits_ != 16 && bits_ != 8)) return kFail;
  const int64_t bytesPerPixel = bits_ == 16 ? 6 : 3;
  // Reads just the wanted span. In an 8-bit image 2000 wide, r = 6 and x0 = 10 start (12000 + 10)
  // x 3 = 36030 bytes into the strip.
  const int16_t st = ReadAt(storage, strip + (w * r + x0) * bytesPerPixel, line_.data(), bytesPerPixel * n);
  if (st != 0) return st;
  for (int32_t i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) {
      uint16_t v;
      if (bits_ == 16) {
        // 2 - k reverses the channels: the first output value comes from the third sample of the
        // pixel.
        const uint8_t* q = line_.data() + 6 * size_t(i) + 2 * size_t(2 - k);
        v = bigEndian_ ? uint16_t(q[0] << 8 | q[1]) : uint16_t(q[0] | q[1] << 8);
        // Brings 16 bits down to a table index: 65535 gives 4095, the last entry, and 32768 gives
        // 2047. The product stays below 2^28, so it fits an int.
        v = table_[v * 4095 / 65535];
      } else {
        // Stretches 8 bits to the same range: 255 gives 4095 and 128 gives 2055.
        v = uint16_t(line_[3 * size_t(i) + size_t(2 - k)] * 4095 / 255);
      }
      // A pixel takes three values in a row, so the caller's buffer must hold 3 x n of them.
      out[3 * i + k] = v;
    }
  }
  return 0;
}

// Releases the row buffer alone; the strip lists and the table stay until the next ReadHeader
// replaces them.
int16_t QonEISInputBayerMEF::CloseFormat() {
  line_.clear();
  line_.shrink_to_fit();
  return 0;
}
