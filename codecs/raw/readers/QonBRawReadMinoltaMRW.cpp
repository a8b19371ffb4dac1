// Minolta MRW line reader.
#include "codecs/raw/readers/QonBRawReadMinoltaMRW.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/metadata/QonZTiffExifMinolta.h"
#include "codecs/raw/readers/QonBRawLinePacking.h"
#include "codecs/raw/readers/QonBRawReaderDevelop.h"
#include "codecs/raw/readers/QonBRawReaderSupport.h"

namespace {

// Delivers rows of big-endian 16-bit samples, moved down and right by a zero row or column where
// the colour filter phase asks for it. Open takes size and data position from the metadata, proves
// that all rows fit in the storage and seeks to the first one. ReadNextLine then reads records
// strictly in sequence, so nothing else may move the storage position between calls.
constexpr int16_t kFail = -1;
// The rows follow the MRM block: its 8-byte tag and length, then length bytes.
constexpr int32_t kBlockHeader = 8;

}  // namespace

QonBRawReadBase* CreateQonBRawReadMinoltaMRW() { return new (std::nothrow) QonBRawReadMinoltaMRW(); }

QonBRawReadMinoltaMRW::~QonBRawReadMinoltaMRW() {
  if (IsOpen()) Close();
  std::free(line_);
  std::free(packed_);
}

int16_t QonBRawReadMinoltaMRW::Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area,
                                    int32_t* left, int32_t* top) {
  if (BeginUncroppedOpen(storage, area, left, top) != 0) return kFail;
  // Cleans up and passes on the given status, so callers see the metadata's or storage's own code
  // where there is one.
  auto fail = [&](int16_t st) {
    Close();
    currentLine_ = 0;
    return st;
  };
  QonZTiffExifMinolta exif;
  int16_t st = exif.ReadFrom(storage);
  if (st != 0) return fail(st);
  width_ = exif.GetRawImageWidth();
  height_ = exif.GetRawImageHeight();
  const int32_t length = exif.GetRawImageOffset();
  // The upper limit on length keeps the addition of kBlockHeader below from overflowing.
  if (width_ <= 0 || height_ <= 0 || length <= 0 || length > INT32_MAX - kBlockHeader) return fail(kFail);
  if (!QonBRawFrameSizeFits(width_, height_)) return fail(kFail);
  dataOffset_ = length + kBlockHeader;
  // Unpacked rows must all be there; packed storage is smaller.
  const int64_t need = int64_t(dataOffset_) + int64_t(width_) * height_ * 2;
  // The offset counts from the start position, so the bytes before that are taken off the storage
  // size first.
  if (int64_t(storage->GetSize()) - GetStartPosition() < need) return fail(kFail);
  // Set again on each Open, so that a reused reader starts from neutral develop values.
  for (double& g : gains_) g = 1.0;
  SetIdentityMatrix(matrix_);
  std::memset(blackLevels_, 0, sizeof blackLevels_);
  cfaPhase_ = ReadCfaPhase(&exif, -1);
  if ((st = SeekData(dataOffset_, QON_SEEK_BEGIN)) != 0) return fail(st);
  int32_t w = 0, h = 0;
  if (GetSize(&w, &h) != 0 || w < 1 || h < 1) return fail(kFail);
  recordLength_ = w * 2;
  line_ = static_cast<uint16_t*>(std::malloc(size_t(recordLength_)));
  packed_ = static_cast<uint8_t*>(std::malloc(size_t(recordLength_)));
  if (!line_ || !packed_) return fail(kFail);
  currentLine_ = 0;
  if (width) *width = w;
  if (height) *height = h;
  return 0;
}

int16_t QonBRawReadMinoltaMRW::Close() {
  std::free(line_);
  std::free(packed_);
  line_ = nullptr;
  packed_ = nullptr;
  DetachStorage();
  return 0;
}

uint16_t* QonBRawReadMinoltaMRW::ReadNextLine() {
  if (!IsOpen() || !line_) return nullptr;
  const bool columnShift = CfaColumnShift(cfaPhase_);
  if (CfaRowShift(cfaPhase_) && currentLine_ == 0) {
    std::memset(line_, 0, size_t(width_) * 2);
    ++currentLine_;
    return line_;
  }
  int32_t n = 0;
  // The whole record is read even though not all its words are used; otherwise the next call would
  // start in the middle of a row.
  if (ReadData(packed_, recordLength_, &n) != 0 || n != recordLength_) return nullptr;
  int32_t i = 0;
  if (columnShift) line_[i++] = 0;
  // For a width of 6, a column shift gives 0, w0, w1, w2, w3, 0, and no shift gives w0 to w4, then
  // 0.
  for (int32_t k = 0; i < width_ - 1; ++i, ++k) line_[i] = uint16_t(packed_[2 * k] << 8 | packed_[2 * k + 1]);
  for (; i < width_; ++i) line_[i] = 0;
  ++currentLine_;
  return line_;
}

int16_t QonBRawReadMinoltaMRW::GetSize(int32_t* width, int32_t* height) {
  if (!IsOpen()) return kFail;
  if (width) *width = width_;
  if (height) *height = height_;
  return 0;
}

int16_t QonBRawReadMinoltaMRW::PrepareDevelop(QonFDevelopParam* record, const QonBRawReadParam* param, int32_t* flag) {
  QonBRawCameraDevelop camera;
  for (int i = 0; i < 3; ++i) camera.gains[i] = gains_[i];
  for (int i = 0; i < 9; ++i) camera.matrix[i] = matrix_[i];
  return PrepareCameraDevelop(camera, record, param, flag);
}
