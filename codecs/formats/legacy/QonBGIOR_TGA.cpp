// The Targa reader.
#include "codecs/formats/legacy/QonBGIOR_TGA.h"

#include <cstring>
#include <new>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/devices/QonBMDevice.h"

namespace {

// Answers size questions from the Targa header, decodes the whole picture on SetOutputSize, then
// copies rows out of memory. Each size call reads the header afresh through a temporary TDec over
// the shared stream, so the stream position is not kept between calls. DecodePicture fills header_
// and pixels_, and FillBitmapInfo and ReadLines work from those two alone. A null pixels_ means
// that there is no picture, so SetOutputSize must succeed before rows can be read. ReadLines
// advances currentLine_ and StartRead sets it back to 0.
constexpr uint32_t kStepNotDecoded = 11000;
constexpr uint32_t kStepRefused = 11001;
constexpr uint32_t kStepNoLine = 11002;
constexpr uint32_t kStepNoMemory = 1003;
constexpr uint32_t kStepBadArgument = 1004;

}  // namespace

// A missing stream and a failed read both come back as 0 bytes, so the decoder sees them as the
// end of the data.
int32_t TDec::Read(uint8_t* buffer, int32_t count) {
  if (stream_ == nullptr) return 0;
  int32_t got = 0;
  int16_t status = 0;
  if (stream_->Read(count, &got, buffer, &status) == nullptr) return 0;
  return got;
}

void TDec::Seek(int32_t offset, int32_t origin) {
  if (stream_ == nullptr) return;
  // The decoder's origins 0 start, 1 current, 2 end.
  const int32_t mapped = origin == 1 ? QON_BM_SEEK_CURRENT : origin == 2 ? QON_BM_SEEK_END : QON_BM_SEEK_START;
  stream_->Seek(offset, mapped);
}

int16_t QonBGIOR_TGA::GetClassName(char* out) {
  if (out == nullptr) return -7;
  // The caller's buffer must hold at least 13 bytes: 12 characters and the closing zero.
  std::strcpy(out, "QonBGIOR_TGA");
  return 0;
}

bool QonBGIOR_TGA::ReadHeader(uint32_t* width, uint32_t* height) {
  QonBMRead* stream = GetStream();
  if (stream == nullptr) return false;
  TDec decoder(stream);
  stream->Seek(0, QON_BM_SEEK_START);
  return decoder.GetInfo(nullptr, nullptr, width, height) == 0;
}

int16_t QonBGIOR_TGA::GetOutputSize(int32_t* width, int32_t* height, int32_t mode) {
  uint32_t w = 0, h = 0;
  if (!ReadHeader(&w, &h)) {
    SetLastStep(kStepRefused);
    return -1;
  }
  // Modes -3 to 0 all get the same size. The header is read first, so a refused header answers -1
  // even when the mode is bad too.
  if (mode < -3 || mode > 0) {
    if (width) *width = 0;
    if (height) *height = 0;
    SetLastStep(kStepBadArgument);
    return -3;
  }
  if (width) *width = static_cast<int32_t>(w);
  if (height) *height = static_cast<int32_t>(h);
  return 0;
}

int16_t QonBGIOR_TGA::SetOutputSize(int32_t width, int32_t height) {
  uint32_t w = 0, h = 0;
  if (!ReadHeader(&w, &h)) {
    SetLastStep(kStepRefused);
    return -1;
  }
  // Compared in 64 bits, so a negative request cannot match a large unsigned size: -1 stays -1 and
  // does not equal 4294967295.
  if (static_cast<int64_t>(w) != width || static_cast<int64_t>(h) != height) {
    SetLastStep(kStepBadArgument);
    return -3;
  }
  return DecodePicture(w, h);
}

int16_t QonBGIOR_TGA::DecodePicture(uint32_t width, uint32_t height) {
  // The old picture goes first, so after any failure below the reader holds no picture instead of
  // the previous one.
  pixels_.reset();
  header_ = {};
  // The header holds 16-bit sizes: the image size is reckoned in 64 bits.
  const int64_t rowBytes = JDIBRowStride24(static_cast<int32_t>(width));
  const int64_t imageBytes = rowBytes * height;
  // A height of 0 gives 0 bytes and is turned away here as well, with the out-of-memory step.
  if (imageBytes <= 0 || imageBytes > kDIBMaxTotal) {
    SetLastStep(kStepNoMemory);
    return -1;
  }
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[static_cast<size_t>(imageBytes)]());
  if (!pixels) {
    SetLastStep(kStepNoMemory);
    return -1;
  }
  JDIBHeader target;
  target.width = static_cast<int32_t>(width);
  target.height = static_cast<int32_t>(height);
  target.bitCount = 24;
  TDec decoder(GetStream());
  TargaDIBWriter writer(&target, pixels.get());
  // ReadHeader has moved the stream, and the decoder must start at the first header byte.
  GetStream()->Seek(0, QON_BM_SEEK_START);
  if (decoder.Decode(&writer) != 0) {
    // A picture that did not decode is not handed out half-filled.
    SetLastStep(kStepNotDecoded);
    return -1;
  }
  SetLastStep(0);
  header_.size = 40;
  header_.width = static_cast<int32_t>(width);
  header_.height = static_cast<int32_t>(height);
  header_.planes = 1;
  header_.bitCount = 24;
  header_.sizeImage = static_cast<uint32_t>(imageBytes);
  header_.xPelsPerMeter = header_.yPelsPerMeter = 1000;
  // Handed over last, when header_ is complete, because a non-null pixels_ tells the other methods
  // that header_ is valid.
  pixels_ = std::move(pixels);
  return 0;
}

int16_t QonBGIOR_TGA::FillBitmapInfo(plat::BitmapInfo* out) {
  if (out == nullptr) return -7;
  if (!pixels_) return -1;
  out->header = header_;
  // A negative height marks a top-down bitmap, matching the order in which ReadLines hands out
  // rows for line order 1.
  if (GetLineOrder() == 1) out->header.height = -header_.height;
  return 0;
}

uint8_t* QonBGIOR_TGA::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  if (!pixels_) return nullptr;
  const int32_t height = header_.height;
  const int64_t rowBytes = JDIBRowStride24(header_.width);
  if (currentLine_ >= height) {
    SetLastStep(kStepNoLine);
    return nullptr;
  }
  if (count < 1) {
    SetLastStep(kStepBadArgument);
    return nullptr;
  }
  // At least one line is left at this point, so the count stays 1 or more after the cut.
  if (count > height - currentLine_) count = height - currentLine_;
  if (buffer == nullptr) {
    // The reader owns this block; the next call without a buffer replaces it, and the earlier
    // pointer is then dead.
    lineBuffer_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(rowBytes * count)]);
    if (!lineBuffer_) {
      if (got) *got = -2;
      SetLastStep(kStepNoMemory);
      return nullptr;
    }
    buffer = lineBuffer_.get();
  }
  if (GetLineOrder() == 2) {
    std::memcpy(buffer, pixels_.get() + rowBytes * currentLine_, static_cast<size_t>(rowBytes * count));
  } else {
    // Rows are stored bottom-up, so the top row is the last one in memory. With height 10,
    // currentLine_ 2 and count 3, stored rows 7, 6 and 5 are copied in that order.
    for (int32_t i = 0; i < count; ++i)
      std::memcpy(buffer + rowBytes * i, pixels_.get() + rowBytes * (height - 1 - currentLine_ - i),
                  static_cast<size_t>(rowBytes));
  }
  if (got) *got = count;
  currentLine_ += count;
  return buffer;
}

int16_t QonBGIOR_TGA::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  if (index == 0) return GetProperty(QON_PROP_EXTENSION, out);
  if (index == 1) return GetProperty(QON_PROP_FILTER_TEXT, out);
  return 0;
}

int16_t QonBGIOR_TGA::GetProperty(uint32_t code, QonBTypedValue* out) {
  if (out == nullptr) return -1;
  if (code == QON_PROP_EXTENSION) return out->SetTypedValueText("tga", code) == 0 ? 0 : -1;
  if (code == QON_PROP_FILTER_TEXT) return out->SetTypedValueText("Targa[*.tga]", code) == 0 ? 0 : -1;
  return -1;
}
