// Nikon NEF line reader.
#include "codecs/raw/readers/QonBRawReadNikonNEF.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExifIFD.h"
#include "codecs/raw/readers/QonBRawLinePacking.h"
#include "codecs/raw/readers/QonBRawReaderDevelop.h"
#include "codecs/raw/readers/QonBRawReaderSupport.h"

namespace {

// Turns 12-bit raw data in one of three storage forms into lines of 16-bit samples. Open picks the
// image directory, checks it, collects the develop values and settles mode_ and recordLength_,
// which steer ReadNextLine. Packed and padded rows are found by strip and row, so each is sought
// separately. Compressed rows come from a decompressor that starts at the first image row and must
// then be asked for the rows in order.
constexpr int16_t kFail = -1;

}  // namespace

QonBRawReadBase* CreateQonBRawReadNikonNEF() { return new (std::nothrow) QonBRawReadNikonNEF(); }

QonBRawReadNikonNEF::~QonBRawReadNikonNEF() {
  if (IsOpen()) Close();
  EndDecompressor();
  std::free(line_);
  std::free(packed_);
}

int16_t QonBRawReadNikonNEF::StartDecompressor(QonZStorage* storage) {
  QonZDecompressorNikon* dec = new (std::nothrow) QonZDecompressorNikon();
  if (!dec) return kFail;
  // decompressor_ holds the object before Begin runs, so after a failed start clearing the
  // reference is enough, and DecodeNextRow then reports -1.
  decompressor_.SetLocked(dec);
  int16_t st = dec->Begin(storage, &decodeParam_);
  if (st != 0) decompressor_.SetLocked(nullptr);
  return st;
}

int16_t QonBRawReadNikonNEF::DecodeNextRow(uint16_t* destination, int32_t width) {
  QonZDecompressorNikon* dec = Decompressor();
  return dec ? dec->ReadLine(destination, width) : kFail;
}

int16_t QonBRawReadNikonNEF::EndDecompressor() {
  QonZDecompressorNikon* dec = Decompressor();
  if (!dec) return 0;
  int16_t st = dec->End();
  decompressor_.SetLocked(nullptr);
  return st;
}

int16_t QonBRawReadNikonNEF::Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area,
                                  int32_t* left, int32_t* top) {
  if (BeginUncroppedOpen(storage, area, left, top) != 0) return kFail;
  auto fail = [&](int16_t st) {
    Close();
    currentLine_ = 0;
    return st;
  };
  QonZTiffExifNikon exif;
  int16_t st = exif.ReadFrom(storage);
  if (st != 0) return fail(st);

  // Older files keep the raw image as the second image of the chain, newer
  // ones as the first SubIFD of IFD0.
  uint32_t headerPos = 0;
  QonZTiffExifIFD* raw = exif.GetIfdPointer(1, &headerPos);
  rawIsIfd1_ = raw && raw->GetBitsPerSample() == 12 && raw->GetSamplesPerPixel() == 1;
  if (!rawIsIfd1_) raw = exif.GetSubIfdPointer(0, &headerPos);
  if (!raw) return fail(kFail);
  width_ = raw->GetImageWidth();
  height_ = raw->GetImageLength();
  rowsPerStrip_ = raw->GetRowsPerStrip();
  QonZBuffer<uint32_t> offsets;
  // A frame larger than any sensor, or than the file can hold at a bit a
  // sample, is damage.
  if (!QonBRawFrameSizeFits(width_, height_, storage->GetSize(), 64)) return fail(kFail);
  // Bits and samples are tested again because a SubIFD, unlike IFD1, was chosen without looking at
  // them.
  if (width_ <= 0 || height_ <= 0 || rowsPerStrip_ <= 0 || raw->GetStripOffsets(&offsets) != 0 ||
      offsets.GetCount() < 1 || offsets.GetCount() > kMaxStrips || raw->GetBitsPerSample() != 12 ||
      raw->GetSamplesPerPixel() != 1)
    return fail(kFail);
  stripCount_ = offsets.GetCount();
  // Every row must lie in a strip the file names.
  if ((int64_t(height_) + rowsPerStrip_ - 1) / rowsPerStrip_ > stripCount_) return fail(kFail);

  // Only negative results are failures here; positive ones are accepted.
  if (exif.GetWhiteBalance(&gains_[0], &gains_[1], &gains_[2]) < 0 || exif.GetColorMatrix(matrix_) < 0 ||
      exif.GetBlackLevels(blackLevels_) < 0)
    return fail(kFail);
  // The gain factor goes into the third value only, so it must be applied after GetWhiteBalance
  // has filled the array.
  gains_[2] *= exif.GetGainFactor();

  for (int32_t i = 0; i < stripCount_; ++i) {
    if (*offsets.At(i) > uint32_t(INT32_MAX)) return fail(kFail);
    stripOffsets_[i] = int32_t(*offsets.At(i));
  }
  cfaPhase_ = rawIsIfd1_ ? ReadCfaPhase(&exif, 1) : exif.GetSubIfdCFAArrangement(0);
  // A phase outside 0..3 is treated as 0.
  if (cfaPhase_ < 0 || cfaPhase_ > 3) cfaPhase_ = 0;

  if ((st = SeekData(stripOffsets_[0], QON_SEEK_BEGIN)) != 0) return fail(st);
  int32_t w = 0, h = 0;
  // The width limit keeps w * 3 + 1 below from overflowing.
  if (GetSize(&w, &h) != 0 || w < 1 || h < 1 || w > (INT32_MAX - 1) / 3) return fail(kFail);
  std::free(line_);
  // One sample more than the width, because with a column shift a full row is written starting at
  // position 1.
  line_ = static_cast<uint16_t*>(std::malloc((size_t(w) + 1) * 2));
  if (!line_) return fail(kFail);
  // Two 12-bit samples take three bytes, and an odd last sample is rounded up to a whole byte: 5
  // samples need 8 bytes.
  recordLength_ = (w * 3 + 1) / 2;

  const int32_t compression = raw->GetCompression();
  if (compression == -1 || compression == 1) {
    mode_ = kModePacked;
  } else if (compression == kModeCompressed) {
    mode_ = kModeCompressed;
    QonZBuffer<uint32_t> counts;
    if (raw->GetStripByteCounts(&counts) != 0 || counts.GetCount() != 1) return fail(kFail);
    // Each group of 15 data bytes, even a partly filled one, takes 16 bytes. A width of 3040 has
    // 4560 data bytes, which is 304 groups or 4864 bytes.
    const int64_t padded = int64_t((recordLength_ + 14) / 15) * 16;
    // Padded files carry the same compression value as compressed ones. They are told apart by the
    // strip's byte count, which must be exactly the height times the padded row length.
    if (exif.GetMakerNoteVersionNumber() >= 200 && int64_t(*counts.At(0)) == int64_t(height_) * padded) {
      mode_ = kModePadded;
      recordLength_ = int32_t(padded);
    } else {
      // Without the seeds and the curve the decoded values are no picture.
      if (exif.GetLinearizationTable(&linearization_) != 0 || linearization_.curve.GetCount() < 1) return fail(kFail);
      for (int k = 0; k < 4; ++k) decodeParam_.seeds[k] = linearization_.values[k];
      // Points into linearization_, which must therefore stay unchanged while the decompressor is
      // in use.
      decodeParam_.curve = linearization_.curve.GetData();
      decodeParam_.curveLength = linearization_.curve.GetCount();
    }
  } else {
    return fail(kFail);
  }
  std::free(packed_);
  packed_ = static_cast<uint8_t*>(std::malloc(size_t(recordLength_)));
  if (!packed_) return fail(kFail);
  currentLine_ = 0;
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int16_t QonBRawReadNikonNEF::Close() {
  std::free(line_);
  std::free(packed_);
  line_ = nullptr;
  packed_ = nullptr;
  // The decompressor is ended while the storage it was started on is still attached.
  EndDecompressor();
  DetachStorage();
  return 0;
}

uint16_t* QonBRawReadNikonNEF::ReadNextLine() {
  if (!IsOpen() || !line_ || !packed_) return nullptr;
  const int32_t start = CfaColumnShift(cfaPhase_) ? 1 : 0;
  const int32_t r = currentLine_ - (CfaRowShift(cfaPhase_) ? 1 : 0);
  if (r < 0) {
    std::memset(line_, 0, size_t(width_) * 2);
  } else if (mode_ == kModeCompressed) {
    if (r == 0 && (SeekData(stripOffsets_[0], QON_SEEK_BEGIN) != 0 || StartDecompressor(GetStorage()) != 0))
      return nullptr;
    // Needed with a column shift, where decoding starts at position 1; without one the decoder
    // writes over it.
    line_[0] = 0;
    if (DecodeNextRow(line_ + start, width_) != 0) return nullptr;
    QonZDecompressorNikon* dec = Decompressor();
    // Damage is checked after each row, since a decode call can return 0 although the data ran
    // out.
    if (!dec || dec->GetDamage() != 0) return nullptr;
  } else {
    const int32_t strip = r / rowsPerStrip_;
    if (strip >= stripCount_) return nullptr;
    // With 300 rows per strip, row 650 is row 50 of strip 2. The sum is taken in 64 bits and
    // checked before it is narrowed for the seek.
    const int64_t at = int64_t(stripOffsets_[strip]) + int64_t(recordLength_) * (r % rowsPerStrip_);
    if (at > INT32_MAX) return nullptr;
    int32_t n = 0;
    if (SeekData(int32_t(at), QON_SEEK_BEGIN) != 0 || ReadData(packed_, recordLength_, &n) != 0 ||
        n != recordLength_)
      return nullptr;
    if (start) line_[0] = 0;
    // The last argument tells the unpacker whether the record holds padding bytes.
    UnpackBigEndian12(packed_, recordLength_, line_, start, width_, mode_ == kModePadded);
  }
  ++currentLine_;
  return line_;
}

int16_t QonBRawReadNikonNEF::GetSize(int32_t* width, int32_t* height) {
  if (!IsOpen()) return kFail;
  if (width) *width = width_;
  if (height) *height = height_;
  return 0;
}

int16_t QonBRawReadNikonNEF::PrepareDevelop(QonFDevelopParam* record, const QonBRawReadParam* param, int32_t* flag) {
  // Hands over the values that Open read from the maker note, so it depends on an earlier
  // successful Open; before that they are neutral.
  QonBRawCameraDevelop camera;
  for (int i = 0; i < 3; ++i) camera.gains[i] = gains_[i];
  for (int i = 0; i < 9; ++i) camera.matrix[i] = matrix_[i];
  return PrepareCameraDevelop(camera, record, param, flag);
}
