// Olympus ORF line reader.
#include "codecs/raw/readers/QonBRawReadOlympusORF.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExifOlympus.h"
#include "codecs/raw/readers/QonBRawLinePacking.h"
#include "codecs/raw/param/QonBRawReadParam.h"
#include "codecs/raw/readers/QonBRawReaderDevelop.h"
#include "codecs/raw/readers/QonBRawReaderSupport.h"

namespace {

// Serves an Olympus raw frame one row at a time. Open checks the file's layout against the row
// arithmetic, keeps geometry, strip offsets and camera settings in members and allocates the two
// buffers. ReadNextLine then turns the current row number into a strip and byte position, reads
// the stored bytes into packed_ and unpacks them into line_, which the next call overwrites and
// Close frees. PrepareDevelop passes on the settings kept by Open, so it needs an Open that
// succeeded. The packing mode has to match the file before Open, because the size checks there
// depend on it.
constexpr int16_t kFail = -1;

// Bytes of x samples in groups of ten 12-bit samples and a skip byte.
int64_t GroupBytes(int64_t x) { return (x * 12 + (x / 10) * 8 + 7) / 8; }

}  // namespace

QonBRawReadBase* CreateQonBRawReadOlympusORF() { return new (std::nothrow) QonBRawReadOlympusORF(); }

QonBRawReadOlympusORF::~QonBRawReadOlympusORF() {
  // Close leaves both pointers null, which turns the two frees below into no-ops after it.
  if (IsOpen()) Close();
  std::free(line_);
  std::free(packed_);
}

int16_t QonBRawReadOlympusORF::SetPackingMode(int16_t mode) {
  if (mode != 1 && mode != 2) return kFail;
  packingMode_ = mode;
  return 0;
}

// Distance in bytes between stored rows, whatever the crop. For 4000 samples of 12 bits it is 6000
// in mode 1; in mode 2 the 400 skip bytes raise it to 6400.
int32_t QonBRawReadOlympusORF::RowBytes() const {
  return packingMode_ == 2 ? int32_t(GroupBytes(fullWidth_)) : int32_t((int64_t(fullWidth_) * bits_ + 7) / 8);
}

// With 12-bit data x must be even, as a pair fills three bytes: x = 12 gives 18 in mode 1 and 16 +
// 3 = 19 in mode 2.
int32_t QonBRawReadOlympusORF::BytesBefore(int32_t x) const {
  return packingMode_ == 2 ? int32_t(GroupBytes(x)) : int32_t((int64_t(x) * bits_ + 7) / 8);
}

int16_t QonBRawReadOlympusORF::Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area,
                                    int32_t* left, int32_t* top) {
  if (IsOpen()) Close();
  AttachStorage(storage);
  if (!storage) return kFail;
  // Failures from here on release the buffers and detach the storage, so no half-opened reader is
  // left behind.
  auto fail = [&](int16_t st) {
    Close();
    currentLine_ = 0;
    return st;
  };
  QonZTiffExifOlympus exif;
  int16_t st = exif.ReadFrom(storage);
  if (st != 0) return fail(st);
  fullWidth_ = exif.GetImageWidth(0);
  fullHeight_ = exif.GetImageLength(0);
  rowsPerStrip_ = exif.GetRowsPerStrip(0);
  bits_ = exif.GetBitsPerSample(0);
  QonZBuffer<uint32_t> offsets;
  if (!QonBRawFrameSizeFits(fullWidth_, fullHeight_)) return fail(kFail);
  // kMaxStrips is the size of stripOffsets_, and the width limit keeps a row's byte count within
  // int32_t.
  if (fullWidth_ <= 0 || fullHeight_ <= 0 || rowsPerStrip_ <= 0 || exif.GetStripOffsets(&offsets, 0) != 0 ||
      offsets.GetCount() < 1 || offsets.GetCount() > kMaxStrips || (bits_ != 12 && bits_ != 16) ||
      exif.GetSamplesPerPixel(0) != 1 || fullWidth_ > INT32_MAX / 32)
    return fail(kFail);
  QonZMatrix3 matrix;
  if (exif.GetWBGains(&gains_[0], &gains_[1]) != 0 || exif.GetColorMatrix(&matrix) != 0 ||
      exif.GetOBCorrect(blackLevels_) != 0 || exif.GetToneMode(&toneSetting_) != 0)
    return fail(kFail);
  for (int32_t i = 0; i < 9; ++i) matrix_[i] = matrix.m[i];
  gains_[2] = 1.0;
  isoSpeed_ = exif.GetIsoSpeedRatings();
  if (isoSpeed_ <= 0) isoSpeed_ = 100;
  stripCount_ = offsets.GetCount();
  for (int32_t i = 0; i < stripCount_; ++i) {
    // SeekData is given a signed 32-bit position.
    if (*offsets.At(i) > uint32_t(INT32_MAX)) return fail(kFail);
    stripOffsets_[i] = int32_t(*offsets.At(i));
  }
  fieldCount_ = exif.GetNumOfField();
  if (fieldCount_ < 1) fieldCount_ = 1;
  cfaPhase_ = ReadCfaPhase(&exif, 0);
  validBits_ = exif.GetValidBitsPerPixel();
  if (validBits_ < 1) validBits_ = 10;
  // Valid samples sit in the upper bits of a 16-bit word: with 12 valid bits shift_ is 4 and mask_
  // 0xFFF, so 0xABC0 reads as 0xABC. The cap keeps shift_ from going negative.
  if (validBits_ > bits_) validBits_ = bits_;
  shift_ = bits_ - validBits_;
  mask_ = (1u << validBits_) - 1;
  bigEndian_ = exif.IsBigEndian();

  // Every field's rows must lie in that field's strips.
  if (stripCount_ == 1) rowsPerStrip_ = fullHeight_;
  // Strips are shared out among the fields, so with fewer strips than fields some field would have
  // none.
  if (fieldCount_ > stripCount_) return fail(kFail);
  for (int32_t field = 0; field < fieldCount_; ++field) {
    // Rows of this field, rounded up: 3001 rows in two fields give 1501 and 1500. With four
    // strips, field 1 owns strips 2 and 3, and its last row must fall before strip 4.
    const int64_t rows = (int64_t(fullHeight_) - field + fieldCount_ - 1) / fieldCount_;
    if (rows <= 0) continue;
    const int64_t first = int64_t(stripCount_) * field / fieldCount_;
    const int64_t end = int64_t(stripCount_) * (field + 1) / fieldCount_;
    if (first + (rows - 1) / rowsPerStrip_ >= end) return fail(kFail);
  }
  // The strips must hold the rows as stored: compressed data are smaller.
  QonZBuffer<uint32_t> counts;
  if (exif.GetStripByteCounts(&counts, 0) != 0) return fail(kFail);
  int64_t stored = 0;
  for (int32_t i = 0; i < counts.GetCount(); ++i) stored += *counts.At(i);
  if (stored < int64_t(RowBytes()) * fullHeight_) return fail(kFail);

  // ReadNextLine seeks for itself; this seek reports an unreachable first strip while Open can
  // still fail.
  if ((st = SeekData(stripOffsets_[0], QON_SEEK_BEGIN)) != 0) return fail(st);
  QonZRect crop(0, 0, fullWidth_, fullHeight_);
  if (area) crop.Intersect(QonZRect(area[0], area[1], area[2], area[3]));
  // An odd left edge would swap the colour columns and start in the middle of a 12-bit pair.
  if (crop.IsEmpty() || (crop.left & 1) != 0) return fail(kFail);
  crop_[0] = crop.left;
  crop_[1] = crop.top;
  crop_[2] = crop.right;
  crop_[3] = crop.bottom;
  if (left) *left = crop.left;
  if (top) *top = crop.top;
  const int32_t w = crop.Width(), h = crop.Height();
  if (width) *width = w;
  if (height) *height = h;
  std::free(line_);
  line_ = static_cast<uint16_t*>(std::malloc(size_t(w) * 2));
  recordLength_ = packingMode_ == 2 ? RowBytes() : bits_ == 16 ? w * 2 : (w * 3 + 1) / 2;
  // Room for either packing, as the mode may change after Open.
  packedSize_ = int32_t(std::max<int64_t>({recordLength_, GroupBytes(fullWidth_), int64_t(w) * 2}));
  std::free(packed_);
  packed_ = static_cast<uint8_t*>(std::malloc(size_t(packedSize_)));
  if (!line_ || !packed_) return fail(kFail);
  // Counts rows of the full image, not of the crop.
  currentLine_ = crop.top;
  return 0;
}

int16_t QonBRawReadOlympusORF::Close() {
  std::free(line_);
  std::free(packed_);
  line_ = nullptr;
  packed_ = nullptr;
  DetachStorage();
  return 0;
}

uint16_t* QonBRawReadOlympusORF::ReadNextLine() {
  if (!IsOpen() || !line_ || !packed_) return nullptr;
  // A column shift puts a 0 in front and moves the samples right by one, which drops the last
  // sample.
  const int32_t start = CfaColumnShift(cfaPhase_) ? 1 : 0;
  int32_t r = currentLine_ - (CfaRowShift(cfaPhase_) ? 1 : 0);
  // Row -1 is served by row 1, which has the same colour phase.
  if (r < 0) r = -r % 2;
  if (r >= fullHeight_) return nullptr;
  int32_t strip, row;
  if (fieldCount_ >= 2) {
    // Row 5 of two fields is row 2 of field 1. With four strips of two rows each, that is strip 2
    // + 2 / 2 = 3, row 0.
    const int32_t field = r % fieldCount_, q = r / fieldCount_;
    strip = int32_t(int64_t(stripCount_) * field / fieldCount_) + q / rowsPerStrip_;
    row = q % rowsPerStrip_;
  } else {
    strip = r / rowsPerStrip_;
    row = r % rowsPerStrip_;
  }
  if (strip >= stripCount_) return nullptr;
  const int32_t cropLeft = crop_[0], w = crop_[2] - crop_[0];
  const int32_t leftBytes = BytesBefore(cropLeft);
  // Mode 2 reads what the row holds from the crop's left edge on.
  const int32_t length = packingMode_ == 2 ? RowBytes() - leftBytes : std::min(recordLength_, packedSize_);
  const int64_t at = int64_t(stripOffsets_[strip]) + int64_t(RowBytes()) * row + leftBytes;
  if (at > INT32_MAX || length > packedSize_) return nullptr;
  int32_t n = 0;
  // A failed or short read leaves currentLine_ alone, so the next call tries the same row again.
  if (SeekData(int32_t(at), QON_SEEK_BEGIN) != 0 || ReadData(packed_, length, &n) != 0 || n != length)
    return nullptr;
  if (start) line_[0] = 0;
  if (bits_ == 12) {
    UnpackBigEndian12(packed_, length, line_, start, w);
  } else if (bigEndian_ || packingMode_ != 2) {
    // k counts stored words from the crop's left edge, while i starts after the leading 0 if there
    // is one.
    for (int32_t i = start, k = 0; i < w; ++i, ++k) {
      const uint8_t* p = packed_ + 2 * k;
      const uint32_t word = bigEndian_ ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[0] | p[1] << 8);
      line_[i] = uint16_t((word >> shift_) & mask_);
    }
  } else {
    // Groups of ten samples in 16 bytes: five little-endian pairs, a skip
    // byte after the pair that ends a group.
    int32_t pos = 0, sample = cropLeft % 10, i = start;
    for (; i < w - 1 && pos + 3 <= length; i += 2) {
      // Bytes 34 12 AB (hex) give 0x234 and 0xAB1.
      const uint8_t* p = packed_ + pos;
      line_[i] = uint16_t((p[1] & 15) << 8 | p[0]);
      line_[i + 1] = uint16_t(p[2] << 4 | p[1] >> 4);
      pos += 3;
      sample += 2;
      if (sample == 10) {
        sample = 0;
        ++pos;
      }
    }
    // Pairs are written whole, so a single sample left over becomes 0, as do samples beyond the
    // bytes read.
    for (; i < w; ++i) line_[i] = 0;
  }
  ++currentLine_;
  return line_;
}

int16_t QonBRawReadOlympusORF::GetSize(int32_t* width, int32_t* height) {
  if (!IsOpen()) return kFail;
  if (width) *width = crop_[2] - crop_[0];
  if (height) *height = crop_[3] - crop_[1];
  return 0;
}

int16_t QonBRawReadOlympusORF::GetFullSize(int32_t* width, int32_t* height) {
  if (!IsOpen()) return kFail;
  if (width) *width = fullWidth_;
  if (height) *height = fullHeight_;
  return 0;
}

int16_t QonBRawReadOlympusORF::PrepareDevelop(QonFDevelopParam* record, const QonBRawReadParam* param, int32_t* flag) {
  // Lines need both buffers; without them no defaults are handed on.
  if (!line_ || !packed_) {
    if (flag) *flag = -1;
    return kFail;
  }
  QonBRawCameraDevelop camera;
  camera.family = QonBRawDevelopFamily::kOlympus;
  camera.gains[0] = gains_[0];
  camera.gains[1] = gains_[1];
  for (int i = 0; i < 9; ++i) camera.matrix[i] = matrix_[i];
  for (int i = 0; i < 4; ++i) camera.black[i] = blackLevels_[i];
  // The call with null asks whether the parameters carry levels of their own; if so, they replace
  // the file's.
  if (param && param->GetChannelLevels(nullptr) != 0) param->GetChannelLevels(camera.black);
  // 12 valid bits give 4095; a count outside 1 to 16 is taken as 12, which keeps the shift in
  // range.
  camera.white = int32_t((1u << (validBits_ > 0 && validBits_ <= 16 ? validBits_ : 12)) - 1);
  camera.isoSpeed = isoSpeed_;
  camera.toneSetting = toneSetting_;
  return PrepareCameraDevelop(camera, record, param, flag);
}
