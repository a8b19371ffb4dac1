// ORF Bayer input.
#include "QonE/bayer/QonEISInputBayerORF.h"

#include <strings.h>

#include <algorithm>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "QonBasicLibs/metadata/QonZTiffExifOlympus.h"
#include "QonE/bayer/QonEISInputBayerPacked.h"
#include "QonE/chain/QonERawInfo.h"
#include "QonE/server/QonEImageInfo.h"

namespace {

using namespace QonEPackedLayout;

// Left and top moves from the centred position, by camera type.
struct TypeOffset {
  // Compared without regard to case in VisibleOffset.
  const char* type;
  int32_t dx, dy;
};
// For "SX756" with margins of 16 in both directions, the centred position (8, 8) becomes (1, 7).
const TypeOffset kTypes[] = {{"SX558", -6, 0},  {"SX756", -7, -1}, {"SX757", 4, 0}, {"D4842", -6, -1},
                             {"D4029", 0, 0},   {"D4040", 4, -5},  {"SX852", 3, -1}};

// A visible size from the maker note: its low 16 bits, or the raw size
// less 16 when those are 0 or the tag is absent.
int32_t VisibleSize(int32_t tag, int32_t raw) {
  // The -1 test must come before the mask, which would turn -1 into 65535. A raw width of 2288
  // without a tag gives 2272, and a tag of 0x10800 gives 2048.
  if (tag == -1 || (tag & 0xFFFF) == 0) return raw - 16;
  return tag & 0xFFFF;
}

}  // namespace

QonEISInputBayerORF::QonEISInputBayerORF() {
  QonZTiffExifOlympus fresh;
  SetTiffExif(&fresh);
}

QonEISInputBayerORF::~QonEISInputBayerORF() { Detach(); }

void QonEISInputBayerORF::VisibleOffset(const char* type, int32_t w, int32_t h, int32_t cw, int32_t ch,
                                        int32_t cropLeft, int32_t cropTop, int32_t* left, int32_t* top) {
  // This type is placed by its crop tags, not by centring: a crop left of 30 gives 32, and a
  // missing one, read as -1, gives 37.
  if (type != nullptr && strcasecmp(type, "D4041") == 0) {
    *left = cropLeft == -1 ? 37 : cropLeft + 2;
    *top = cropTop == -1 ? 40 : cropTop + 2;
    return;
  }
  *left = (w - cw) / 2;
  *top = (h - ch) / 2;
  // A type that isn't listed, or a null one, keeps the centred position.
  for (const TypeOffset& t : kTypes) {
    if (type != nullptr && strcasecmp(type, t.type) == 0) {
      *left += t.dx;
      *top += t.dy;
      return;
    }
  }
}

void QonEISInputBayerORF::StripOf(int32_t y, int32_t fields, int64_t strips, int32_t rowsPerStrip, int64_t* strip,
                                  int64_t* row) {
  // Guards the divisions below against a zero or negative count.
  if (rowsPerStrip < 1) rowsPerStrip = 1;
  if (fields >= 2) {
    const int64_t f = y % fields, line = y / fields;
    *strip = f * strips / fields + line / rowsPerStrip;
    *row = line % rowsPerStrip;
  } else {
    *strip = y / rowsPerStrip;
    *row = y % rowsPerStrip;
  }
}

int16_t QonEISInputBayerORF::ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat,
                                        QonZRect* outRect, uint16_t outMinima[4], uint16_t outMaxima[4],
                                        QonEImageInfo* info) {
  // Both are emptied before the first check, so after a failed header ReadFormatLine finds no
  // strip and refuses the line.
  line_.clear();
  stripOffsets_.clear();
  int16_t st = QonEISInputBayerBase::ReadHeader(storage, pixelFormat, outFormat, outRect, outMinima, outMaxima, info);
  if (st != 0) return st;
  if (info == nullptr) return kFail;
  if (pixelFormat != -2 && pixelFormat != 16 && pixelFormat != 17) return kFail;
  QonZTiffExif* exif = info->GetTiffExif();
  // Only Olympus metadata may reach the cast below, which isn't checked at run time.
  if (exif == nullptr || exif->GetMakerCode() != 20) return kFail;
  auto* olympus = static_cast<QonZTiffExifOlympus*>(exif);
  QonZStringEx2 type;
  const bool haveType = olympus->GetCameraType(&type) == 0;
  const char* t = haveType ? type.GetString() : "";
  uint32_t hp = 0;
  QonZTiffExifIFD* ifd0 = exif->GetIfdPointer(0, &hp);
  if (ifd0 == nullptr) return kFail;
  const int32_t w = ifd0->GetImageWidth(), h = ifd0->GetImageLength();
  if (w < 1 || h < 1) return kFail;
  // A frame larger than any sensor is damage.
  if (const int16_t refusal = CheckFrameSize(w, h)) return refusal;
  const QonZRect rawRect(0, 0, w, h);
  if (outRect) *outRect = rawRect;
  const int32_t cw = VisibleSize(olympus->GetOutputImageWidth(), w);
  const int32_t ch = VisibleSize(olympus->GetOutputImageHeight(), h);
  int32_t left = 0, top = 0;
  VisibleOffset(t, w, h, cw, ch, olympus->GetStartOffsetX(), olympus->GetStartOffsetY(), &left, &top);
  QonZBuffer<uint32_t> offsets, counts;
  const bool haveCounts = ifd0->GetStripByteCounts(&counts) == 0;
  const int32_t taggedRows = ifd0->GetRowsPerStrip();
  packedGroups_ = 0;
  // The layout is recognised by its exact size: at width 100 a row is 10 groups of 16 bytes, so 50
  // rows need a first count of 8000. The tests for a count and for positive rows come first, so
  // nothing is read from an empty list.
  if (strcasecmp(t, "D4041") == 0 && haveCounts && counts.GetCount() >= 1 && taggedRows >= 1 &&
      int64_t{*counts.At(0)} == GroupRowBytes(w) * taggedRows)
    packedGroups_ = 1;
  const int32_t l16 = left & 0xFFFF, t16 = top & 0xFFFF;
  visibleRect_ = CutVisible(QonZRect(l16, t16, l16 + (cw & 0xFFFF), t16 + (ch & 0xFFFF)), rawRect);

  QonERawInfo record;
  record.tmc.set = 1;
  record.tmc.first = record.tmc.second = 0;
  double gain = 1.0;
  // Set again on failure, in case the call changed the value before it failed.
  if (olympus->GetGainBase(&gain) != 0) gain = 1.0;
  record.asShotBrightness.value = gain;
  record.asShotBrightness.set = 1;
  olympus->GetWBGains(&record.asShotWB.redGain, &record.asShotWB.blueGain);
  record.asShotWB.set = 1;
  uint16_t black[4] = {0, 0, 0, 0};
  olympus->GetOBCorrect(black);
  // Levels scale to 12 bits; without the valid-bits tag they are taken as
  // 12-bit already.
  const int32_t valid = olympus->GetValidBitsPerPixel();
  // A positive shift moves levels up: 10 valid bits give 2, so 64 becomes 256. With 14 valid bits
  // the shift is -2 and 256 becomes 64.
  const int32_t shift = valid == -1 ? 0 : 12 - valid;
  // Shifts of 16 or more give 0, which also keeps a damaged bit count from shifting by more than
  // the integer's width.
  for (int i = 0; i < 4; ++i) {
    if (shift > 0)
      record.blackLevels[i] = uint16_t(shift < 16 ? black[i] << shift : 0);
    else
      record.blackLevels[i] = uint16_t(-shift < 16 ? black[i] >> -shift : 0);
  }
  record.blackLevelSet = 1;
  QonZMatrix3 m = QonZMatrix3::Zero;
  olympus->GetColorMatrix(&m);
  for (int k : {0, 7}) {
    record.cameraMatrix[k].matrix = m;
    record.cameraMatrix[k].set = 1;
  }
  st = info->SetRawInfo(&record);
  if (st != 0) return st;

  st = ifd0->GetStripOffsets(&offsets);
  if (st != 0) return st;
  if (offsets.GetCount() < 1) return kFail;
  stripOffsets_.assign(offsets.GetData(), offsets.GetData() + offsets.GetCount());
  // One strip of groups holds the whole frame whatever the tag says, so with h rows per strip
  // StripOf always answers strip 0.
  if (packedGroups_ && stripOffsets_.size() == 1) {
    rowsPerStrip_ = h;
  } else {
    rowsPerStrip_ = taggedRows;
    if (rowsPerStrip_ < 1) return kFail;
  }
  if ((st = CheckSampleTags(ifd0)) != 0) return st;
  bits_ = ifd0->GetBitsPerSample();
  if (bits_ != 12 && bits_ != 16) return kFail;
  if (ifd0->GetSamplesPerPixel() != 1) return kFail;
  // A missing or nonpositive field count means lines are stored in plain order.
  fields_ = std::max(1, olympus->GetNumOfField());
  const int32_t pattern = ifd0->GetCFAPatternCode();
  // Codes other than 1 to 3, negative ones included, fall back to layout 0.
  layout_ = pattern >= 1 && pattern <= 3 ? pattern : 0;
  bigEndian_ = exif->IsBigEndian() ? 1 : 0;

  // Strips too short for the rows they hold are data of another kind.
  std::vector<int64_t> rows(stripOffsets_.size(), 0);
  // Finds how many rows each strip must hold, as the highest row used plus one. The field count
  // and rows per strip must be final by now, because ReadFormatLine maps lines with the same
  // values.
  for (int32_t y = 0; y < h; ++y) {
    int64_t s = 0, r = 0;
    StripOf(y, fields_, int64_t(stripOffsets_.size()), rowsPerStrip_, &s, &r);
    if (s < int64_t(rows.size())) rows[size_t(s)] = std::max(rows[size_t(s)], r + 1);
  }
  // The order of choice, groups first and then the bit depth, must match ReadFormatLine, or the
  // strips would be checked against one row size and read with another.
  const int64_t rowBytes = packedGroups_ ? GroupRowBytes(w) : (bits_ == 16 ? 2 * int64_t{w} : PairRowBytes(w));
  if (CheckStrips(storage, stripOffsets_, haveCounts ? &counts : nullptr, rows, rowBytes) != 0) return kFail;
  try {
    line_.assign(size_t(LineBufferBytes(w)), 0);
  } catch (const std::bad_alloc&) {
    return kFail;
  }
  return 0;
}

int16_t QonEISInputBayerORF::ReadFormatLine(QonZStorage* storage, void* buffer, int32_t, const QonZRect* imageRect,
                                            const QonZRect* currentRect, const uint16_t*, const uint16_t*,
                                            int32_t y) {
  if (buffer == nullptr) return 0;
  if (imageRect == nullptr || currentRect == nullptr) return kFail;
  int64_t s = 0, r = 0;
  StripOf(y, fields_, int64_t(stripOffsets_.size()), rowsPerStrip_, &s, &r);
  // Lines that map past the last strip, which the check in ReadHeader leaves out, are refused here
  // before the offset is looked up.
  if (s < 0 || s >= int64_t(stripOffsets_.size())) return kFail;
  const int64_t x0 = int64_t{currentRect->left} - imageRect->left, w = imageRect->Width();
  const int32_t n = currentRect->Width();
  uint16_t* out = static_cast<uint16_t*>(buffer);
  const int64_t at = stripOffsets_[size_t(s)];
  if (packedGroups_) {
    // Groups and pairs are unpacked through line_, so they fail once CloseFormat has emptied it;
    // 16-bit rows don't use it.
    if (line_.empty()) return kFail;
    return ReadGroupSpan(storage, at + r * GroupRowBytes(w), w, x0, n, true, &line_, out);
  }
  // Rows of words lie 2 * w bytes apart: at w = 3000, row 10 starts 60000 bytes into its strip.
  if (bits_ == 16) return ReadWordSpan(storage, at + r * 2 * w, w, x0, n, bigEndian_ != 0, 4, out);
  if (line_.empty()) return kFail;
  return ReadPairSpan(storage, at + r * PairRowBytes(w), w, x0, n, &line_, out);
}

// Gives back only the scratch row; the strip offsets and layout fields stay until the next
// ReadHeader.
int16_t QonEISInputBayerORF::CloseFormat() {
  line_.clear();
  line_.shrink_to_fit();
  return 0;
}
