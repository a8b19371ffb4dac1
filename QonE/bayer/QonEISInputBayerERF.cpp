// ERF Bayer input.
#include "QonE/bayer/QonEISInputBayerERF.h"

#include <algorithm>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExifEpson.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonE/bayer/QonEISInputBayerDNG.h"
#include "QonE/bayer/QonEISInputBayerPacked.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"

namespace {
using namespace QonEPackedLayout;
}  // namespace

// Turns the packed strips of an ERF file into lines of samples. ReadHeader checks the metadata and
// the strips and keeps the strip offsets, the rows per strip and a line buffer; ReadFormatLine
// uses these to find and unpack one row per call. It therefore needs a successful ReadHeader
// first, and fails again once CloseFormat has emptied the buffer.
QonEISInputBayerERF::QonEISInputBayerERF() {
  QonZTiffExifEpson fresh;
  SetTiffExif(&fresh);
}

QonEISInputBayerERF::~QonEISInputBayerERF() { Detach(); }

int16_t QonEISInputBayerERF::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                        QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                        QonEImageInfo* info) {
  // Emptied before the first check that can fail, so a refused header leaves no strips or buffer
  // of an earlier file for ReadFormatLine to use.
  line_.clear();
  stripOffsets_.clear();
  int16_t st = QonEISInputBayerBase::ReadHeader(storage, pixelFormat, outFormat, outRect, outMinima, outMaxima, info);
  if (st != 0) return st;
  if (info == nullptr) return kFail;
  if (pixelFormat != -2 && pixelFormat != 16 && pixelFormat != 17) return kFail;
  QonZTiffExif* exif = info->GetTiffExif();
  // The maker code must be tested before the cast below, which has no check of its own.
  if (exif == nullptr || exif->GetMakerCode() != 90) return kFail;
  auto* epson = static_cast<QonZTiffExifEpson*>(exif);
  std::vector<QonZTiffExifIFD*> images;
  QonEISInputBayerDNG::ListImageIfds(exif, &images);
  if (images.empty()) return kFail;
  QonZTiffExifIFD* raw = images[0];
  const int32_t w = raw->GetImageWidth(), h = raw->GetImageLength();
  if (w < 1 || h < 1) return kFail;
  // A frame larger than any sensor is damage.
  if (const int16_t refusal = CheckFrameSize(w, h)) return refusal;
  const QonZRect rawRect(0, 0, w, h);
  if (outRect) *outRect = rawRect;
  // Without the note's size the whole frame is visible.
  const int32_t vw = epson->GetMainImageXDimension(), vh = epson->GetMainImageYDimension();
  if (vw < 1 || vh < 1) {
    visibleRect_ = rawRect;
  } else {
    // Half of the surplus goes to each side: a frame 3040 wide with a visible width of 3008 gives
    // left 16 and right 3024. An odd surplus of 33 gives 16 on the left and 17 on the right. A
    // note size above the frame's makes left or top negative.
    const int32_t left = (w - vw) / 2, top = (h - vh) / 2;
    visibleRect_ = CutVisible(QonZRect(left, top, left + vw, top + vh), rawRect);
  }

  QonERawInfo record;
  record.tmc.set = 1;
  record.tmc.first = record.tmc.second = 0;
  record.asShotBrightness.value = 1.0;
  record.asShotBrightness.set = 1;
  record.asShotWB.redGain = record.asShotWB.blueGain = 1.0;
  record.asShotWB.set = 1;
  uint16_t black[4] = {0, 0, 0, 0};
  if (epson->GetReferenceBlack(black) == 0) {
    std::copy(black, black + 4, record.blackLevels);
    record.blackLevelSet = 1;
  }
  st = info->SetRawInfo(&record);
  if (st != 0) return st;

  QonZBuffer<uint32_t> offsets, counts;
  st = raw->GetStripOffsets(&offsets);
  if (st != 0) return st;
  if (offsets.GetCount() < 1) return kFail;
  rowsPerStrip_ = raw->GetRowsPerStrip();
  if ((st = CheckSampleTags(raw)) != 0) return st;
  bits_ = raw->GetBitsPerSample();
  if (rowsPerStrip_ < 1 || bits_ != 12 || raw->GetSamplesPerPixel() != 1) return kFail;
  const int32_t pattern = raw->GetCFAPatternCode();
  // Codes 1 to 3 are kept; any other answer, a negative one included, becomes layout 0 and is not
  // refused.
  layout_ = pattern >= 1 && pattern <= 3 ? pattern : 0;
  const int32_t compression = raw->GetCompression();
  if (compression != -1 && compression != 32769) return kFail;
  stripOffsets_.assign(offsets.GetData(), offsets.GetData() + offsets.GetCount());
  std::vector<int64_t> rows(stripOffsets_.size(), 0);
  // The last strip may be short and surplus strips count 0 rows: 2000 rows in strips of 768 give
  // 768, 768, 464, then 0. The 64-bit product cannot overflow on a large strip index.
  for (size_t s = 0; s < rows.size(); ++s)
    rows[s] = std::max<int64_t>(0, std::min<int64_t>(rowsPerStrip_, h - int64_t(s) * rowsPerStrip_));
  // Missing byte counts are no failure; CheckStrips then gets null in their place.
  const bool haveCounts = raw->GetStripByteCounts(&counts) == 0;
  if (CheckStrips(storage, stripOffsets_, haveCounts ? &counts : nullptr, rows, GroupRowBytes(w)) != 0) return kFail;
  try {
    line_.assign(size_t(LineBufferBytes(w)), 0);
  } catch (const std::bad_alloc&) {
    return kFail;
  }
  return 0;
}

int16_t QonEISInputBayerERF::ReadFormatLine(QonZStorage* storage, void* buffer, int32_t, const QonZRect* imageRect,
                                            const QonZRect* currentRect, const uint16_t*, const uint16_t*,
                                            int32_t y) {
  if (buffer == nullptr) return 0;
  if (imageRect == nullptr || currentRect == nullptr || rowsPerStrip_ < 1) return kFail;
  // With 768 rows per strip, row 1600 is row 64 of strip 2.
  const int64_t s = y / rowsPerStrip_, r = y % rowsPerStrip_;
  if (s < 0 || s >= int64_t(stripOffsets_.size()) || line_.empty()) return kFail;
  // The row stride comes from the width of imageRect, while ReadHeader checked the strips with the
  // frame's width, so the two must be equal. x0 is the first wanted sample within that row.
  const int64_t x0 = int64_t{currentRect->left} - imageRect->left, w = imageRect->Width();
  return ReadGroupSpan(storage, stripOffsets_[size_t(s)] + r * GroupRowBytes(w), w, x0, currentRect->Width(), false,
                       &line_, static_cast<uint16_t*>(buffer));
}

int16_t QonEISInputBayerERF::CloseFormat() {
  line_.clear();
  // clear() alone would keep the memory allocated.
  line_.shrink_to_fit();
  return 0;
}

int16_t QonEISInputBayerERF::OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif, uint32_t flags,
                                                 int32_t targetSize) {
  return OpenEmbeddedOrFirstJpeg(out, storage, exif, flags, targetSize, kJpegPreviewFlags);
}
