// The BMP writer of the general image layer.
#include "codecs/formats/bmp/QonBGIOW_BMP.h"

#include <cstring>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/formats/bmp/QonBBmpFile.h"
#include "codecs/formats/devices/QonBMDevice.h"

namespace {
constexpr uint32_t kAcceptedDepths = 63;
}

int16_t QonBGIOW_BMP::GetClassName(char* out) {
  if (out == nullptr) return -3;
  std::memcpy(out, "QonBGIOW_BMP", sizeof "QonBGIOW_BMP");
  return 0;
}

int16_t QonBGIOW_BMP::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  static const uint32_t kCodes[] = {QON_PROP_EXTENSION, QON_PROP_FILTER_TEXT, QON_PROP_DEPTHS};
  if (index < 0 || index > 2) return -1;
  return GetProperty(kCodes[index], out);
}

int16_t QonBGIOW_BMP::GetProperty(uint32_t code, QonBTypedValue* out) {
  if (out == nullptr) return -3;
  if (code == QON_PROP_EXTENSION) return out->SetTypedValueText("bmp", code);
  if (code == QON_PROP_FILTER_TEXT) return out->SetTypedValueText("Bitmap Image[*.bmp]", code);
  if (code == QON_PROP_DEPTHS) return out->SetTypedValueLong(kAcceptedDepths, code);
  return -1;
}

int16_t QonBGIOW_BMP::BeginImage(int32_t index) {
  // One image at a time: a second BeginImage is refused until EndImage has run.
  if (imageOpen_ || stream_ == nullptr || index != 0) return -1;
  imageOpen_ = true;
  return 0;
}

int16_t QonBGIOW_BMP::Option17(int32_t n) {
  if (n < 1) return -1;
  option17_ = n;
  return 0;
}

// Checks the caller's header and builds the file header and information block in memory. Nothing
// reaches the stream before the first WriteLines.
int16_t QonBGIOW_BMP::SetBitmapInfo(const plat::BitmapInfo* info, uint32_t size) {
  if (!imageOpen_ || info == nullptr || !CheckBitmapInfo(&info->header) || stream_ == nullptr) return -1;
  const plat::BitmapInfoHeader& h = info->header;
  // What follows the header must be in the caller's block.
  const int32_t colours = DIBColorTableLength(h.bitCount, h.clrUsed);
  const uint32_t maskBytes = h.compression == plat::kBitmapBitFields ? 12 : 0;
  // The lower limit keeps the copies below inside the caller's block and size - 40 - maskBytes
  // from wrapping. An 8-bit bitmap with 256 colours needs at least 40 + 1024 = 1064 bytes; the
  // upper limit is 1076.
  if (colours < 0 || DIBIsRLE(&h) || size < 40 + maskBytes + uint32_t(colours) * 4 || size > 40 + 12 + 256 * 4) return -1;
  rowBytes_ = DIBRowBytes(h.width, h.bitCount);
  if (rowBytes_ <= 0) return -1;
  callerHeight_ = h.height;
  rows_ = h.height < 0 ? -h.height : h.height;
  width_ = h.width;
  // Widened before multiplying, so a large picture cannot overflow ahead of the limit check below.
  imageSize_ = int64_t{rows_} * rowBytes_;
  // The 14 bytes are the file header. The sum is also the file offset of the pixels, 54 for a bare
  // 40-byte header.
  const uint32_t blockSize = 14 + size;
  if (imageSize_ + blockSize > kDIBMaxTotal) return -1;
  infoSize_ = size;
  block_.assign(blockSize, 0);
  QonBBmpPutFileHeader(block_.data(), uint32_t(imageSize_ + blockSize), blockSize);
  // The file is bottom-up: its height is positive.
  QonBBmpPutInfoHeader(block_.data() + 14, h.width, rows_, h.bitCount, h.compression, uint32_t(imageSize_),
                       h.xPelsPerMeter, h.yPelsPerMeter, h.clrUsed, h.clrImportant);
  const uint8_t* after = reinterpret_cast<const uint8_t*>(info) + 40;
  if (maskBytes) {
    for (int i = 0; i < 3; ++i) {
      uint32_t m;
      // Copied through memcpy because the bytes after the caller's header are reached through a
      // byte pointer. The stored masks begin at 14 + 40 = 54.
      std::memcpy(&m, after + 4 * i, 4);
      QonBBmpPut32(block_.data() + 54 + 4 * i, m);
    }
  }
  // Takes the colour table and whatever else the caller's size covers, so the block keeps exactly
  // the announced length.
  std::memcpy(block_.data() + 54 + maskBytes, after + maskBytes, size - 40 - maskBytes);
  // New information starts the file again: the next WriteLines seeks to 0 and writes the header
  // anew.
  headerWritten_ = false;
  linesWritten_ = 0;
  return 0;
}

int16_t QonBGIOW_BMP::WriteLines(int32_t count, int32_t* written, const uint8_t* buffer) {
  int32_t dummy = 0;
  if (written == nullptr) written = &dummy;
  if (buffer == nullptr || count < 1 || linesWritten_ >= rows_ || !imageOpen_ || stream_ == nullptr ||
      block_.empty()) {
    *written = -1;
    return -1;
  }
  if (!headerWritten_) {
    progress_->SetRange(0, rows_);
    int16_t status = stream_->SeekTo(0);
    int32_t n = 0;
    if (status == 0) status = stream_->Write(int32_t(block_.size()), &n, block_.data());
    // A short write counts as a failure even when the stream reports success.
    if (status == 0 && n != int32_t(block_.size())) status = -1;
    if (status != 0) {
      *written = -1;
      return status;
    }
    // Set only after a complete write, so a failed header is written again by the next call.
    headerWritten_ = true;
  }
  // Lines past the last row are not written.
  if (count > rows_ - linesWritten_) count = rows_ - linesWritten_;
  const uint32_t pixelOffset = uint32_t(block_.size());
  int32_t done = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (progress_->Step(linesWritten_ + i) != 0) break;
    // Top-down lines are placed from the end of the file backwards. With 3 rows of 24 bytes and
    // pixels at 54, the first line goes to 54 + 2 * 24 = 102 and the last to 54. Lines of a
    // positive height already come bottom row first and are appended without a seek, so the stream
    // must not be moved between calls.
    if (callerHeight_ <= 0) {
      const int64_t at = pixelOffset + int64_t{rows_ - linesWritten_ - i - 1} * rowBytes_;
      if (stream_->SeekTo(int32_t(at)) != 0) {
        *written = -1;
        return -1;
      }
    }
    int32_t n = 0;
    if (stream_->Write(int32_t(rowBytes_), &n, buffer + int64_t{i} * rowBytes_) != 0 || n != rowBytes_) {
      *written = -1;
      return -1;
    }
    ++done;
  }
  *written = done;
  linesWritten_ += done;
  if (linesWritten_ >= rows_) progress_->Step(rows_);
  return 0;
}

int32_t QonBGIOW_BMP::GetHeight() { return rows_; }
// Answers -1 until SetBitmapInfo has built the block, and again after EndImage.
int32_t QonBGIOW_BMP::GetWidth() { return block_.empty() ? -1 : width_; }
int32_t QonBGIOW_BMP::GetBytesPerLine() { return block_.empty() ? -1 : int32_t(rowBytes_); }

int16_t QonBGIOW_BMP::EndImage() {
  // An empty block is what makes WriteLines refuse further lines, even if a new image is begun
  // without new bitmap information.
  block_.clear();
  imageOpen_ = false;
  return 0;
}
