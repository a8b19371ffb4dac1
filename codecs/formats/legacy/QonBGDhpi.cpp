// The HPI decoder: header flags, then rows straight from the stream.
#include "codecs/formats/legacy/QonBGDhpi.h"

#include <vector>

#include "codecs/formats/legacy/QonBGCodecTexts.h"
#include "codecs/formats/legacy/QonBGLegacyRows.h"

namespace {

// Serves raw pixel rows from a stream, with red and blue swapped on the way out. DoOpen parses the
// header and leaves the stream at dataOffset_. BeginDecode only switches decoding on and does not
// seek, so ReadLine relies on the position left by DoOpen, SetLinePosition or the row before.
// line_ and the stream position therefore have to move together.
constexpr uint16_t kFourBytePixels = 0x0080;
constexpr uint16_t kExtraBlock = 0x1000;
// One of these bits is enough for DoOpen to refuse the file. Bits 0x0100, 0x0020 and 0x000F are
// neither refused nor used.
constexpr uint16_t kRefusedFlags = 0x8000 | 0x4000 | 0x2000 | 0x0800 | 0x0400 | 0x0200 | 0x0040 | 0x0010;
constexpr int32_t kHeaderBytes = 32;
constexpr int32_t kExtraBlockBytes = 12000;

}  // namespace

QonBGDhpi::QonBGDhpi(QonBGFioBase* stream) : stream_(stream) { DoClose(); }

QonBGDhpi::~QonBGDhpi() {
  // EndDecode answers an error once open_ is false, so it runs before Close.
  if (decoding_) EndDecode();
  if (open_) Close();
  DoClose();
}

int32_t QonBGDhpi::Open() {
  if (open_) return QON_BG_ALREADY_OPEN;
  DoClose();
  int32_t status;
  try {
    status = DoOpen();
  } catch (...) {
    status = QON_BG_EXCEPTION;
  }
  if (status != 0) {
    DoClose();
    return status;
  }
  open_ = true;
  return 0;
}

int32_t QonBGDhpi::Close() {
  if (!open_) return QON_BG_NOT_OPEN;
  DoClose();
  return 0;
}

int32_t QonBGDhpi::GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                                int32_t* compression, int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  if (width) *width = width_;
  if (height) *height = height_;
  if (rowBytes) *rowBytes = rowBytes_;
  if (bits) *bits = pixelBytes_ * 8;
  if (compression) *compression = 0;
  return 0;
}

int32_t QonBGDhpi::GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) {
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  return QonBGAnswerNameProperty(id, out, item, "hpi", "Device Independent Bitmap[*.hpi]");
}

int32_t QonBGDhpi::BeginDecode(int32_t image, int32_t resolution) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (decoding_) return QON_BG_ALREADY_DECODING;
  if (!QonBGIsImageZero(image, resolution)) return QON_BG_BAD_ARGUMENT;
  ResetDecode();
  decoding_ = true;
  return 0;
}

int32_t QonBGDhpi::EndDecode() {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  ResetDecode();
  return 0;
}

int32_t QonBGDhpi::ReadLine(uint8_t* out) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  if (out == nullptr) return QON_BG_BAD_ARGUMENT;
  if (line_ >= height_) return QON_BG_PAST_END;
  // Stream rows carry no padding, unlike the row size GetImageInfo reports: 5 pixels of 3 bytes
  // read 15 bytes, while rowBytes_ is 16. The padding byte in out is left as it was.
  const int32_t bytes = width_ * pixelBytes_;
  if (stream_->Read(out, bytes, nullptr) != bytes) return -1;
  QonBGSwapRedBlue(out, width_, pixelBytes_);
  ++line_;
  return 0;
}

int32_t QonBGDhpi::SetLinePosition(int32_t line) {
  if (!open_) return QON_BG_NOT_OPEN;
  if (!decoding_) return QON_BG_NOT_DECODING;
  // The height itself is accepted; the next ReadLine then answers QON_BG_PAST_END.
  if (line < 0 || line > height_) return QON_BG_BAD_ARGUMENT;
  const int64_t at = dataOffset_ + static_cast<int64_t>(line) * width_ * pixelBytes_;
  if (at > INT32_MAX) return -1;
  int32_t status = stream_->Seek(static_cast<int32_t>(at), QON_BG_SEEK_START);
  if (status != 0) return status;
  line_ = line;
  return 0;
}

int32_t QonBGDhpi::DoOpen() {
  dataOffset_ = kHeaderBytes;
  pixelBytes_ = 3;
  line_ = 0;
  if (stream_ == nullptr) return QON_BG_NO_STREAM;
  int32_t status = stream_->Seek(0, QON_BG_SEEK_START);
  if (status != 0) return status;
  uint8_t header[kHeaderBytes];
  if (stream_->Read(header, kHeaderBytes, nullptr) != kHeaderBytes) return -1;
  const uint16_t flags = static_cast<uint16_t>(header[0] | header[1] << 8);
  if (flags & kRefusedFlags) return -1;
  if (flags & kExtraBlock) dataOffset_ = kHeaderBytes + kExtraBlockBytes;
  if (flags & kFourBytePixels) pixelBytes_ = 4;
  width_ = header[2] | header[3] << 8;
  height_ = header[4] | header[5] << 8;
  rowBytes_ = static_cast<int32_t>(QonBGDibRowBytes(width_, pixelBytes_ * 8));
  return stream_->Seek(dataOffset_, QON_BG_SEEK_START);
}

void QonBGDhpi::DoClose() {
  ResetDecode();
  open_ = false;
}
