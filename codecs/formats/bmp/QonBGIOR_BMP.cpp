// The BMP reader of the general image layer.
#include "codecs/formats/bmp/QonBGIOR_BMP.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/formats/bmp/QonBBmpFile.h"
#include "codecs/formats/devices/QonBMDevice.h"

namespace {
const char kExtension[] = "bmp";
const char kFilter[] = "Bitmap Image[*.bmp]";
}  // namespace

QonBGIOR_BMP::~QonBGIOR_BMP() { FreeBlock(); }

void QonBGIOR_BMP::FreeBlock() {
  // dib_ is a view of block_, attached in LoadImage, so it is released before the memory under it
  // goes.
  dib_.FreeOwned();
  DIBFree(block_);
  block_ = nullptr;
}

int16_t QonBGIOR_BMP::GetClassName(char* out) {
  if (out == nullptr) return -3;
  // sizeof counts the terminating zero, so out must have room for 13 bytes.
  std::memcpy(out, "QonBGIOR_BMP", sizeof "QonBGIOR_BMP");
  return 0;
}

int16_t QonBGIOR_BMP::SetOutputSize(int32_t width, int32_t height) {
  if (!imageOpen_) return Fail(QON_BMP_STEP_NO_IMAGE, -1);
  return width == dib_.GetWidth() && height == dib_.GetHeight() ? 0 : Fail(QON_BMP_STEP_BAD_ARGUMENT, -3);
}

int16_t QonBGIOR_BMP::GetOutputSize(int32_t* width, int32_t* height, int32_t index) {
  // The indexes -3 to 0 all answer the same size, that of the one bitmap. Either output pointer
  // may be null.
  if (index < -3 || index > 0) return Fail(QON_BMP_STEP_BAD_ARGUMENT, -1);
  if (!dib_.IsValid()) return Fail(QON_BMP_STEP_NO_HEADER, -1);
  if (width) *width = dib_.GetWidth();
  if (height) *height = dib_.GetHeight();
  return 0;
}

int32_t QonBGIOR_BMP::GetBitmapInfoSize() {
  if (!imageOpen_) return Fail(QON_BMP_STEP_NO_IMAGE, -1);
  // The offset of the pixels in the packed bitmap is also the size of the header, masks and
  // colours before them, which is what FillBitmapInfo copies.
  int32_t offset = dib_.GetBitsOffset(3);
  return offset < 0 ? Fail(QON_BMP_STEP_NO_HEADER, -1) : offset;
}

int16_t QonBGIOR_BMP::FillBitmapInfo(plat::BitmapInfo* out) {
  if (out == nullptr) return -7;
  int32_t size = GetBitmapInfoSize();
  // Also catches the -1 of a failed GetBitmapInfoSize, which would turn into a huge length in the
  // size_t cast below. The caller's block must hold the full size, not just the header.
  if (size < 40) return -1;
  std::memcpy(out, dib_.GetHeader(), size_t(size));
  const int32_t h = dib_.GetHeight();
  // The sign tells the caller the order in which ReadLines hands out rows, whatever the order in
  // memory: a bitmap of 6 rows is described as -6 in line order 1 and as 6 in order 2.
  out->header.height = orientation_ == 1 ? -h : h;
  return 0;
}

int16_t QonBGIOR_BMP::StartRead() {
  if (stream_ == nullptr) return Fail(QON_BMP_STEP_NO_STREAM, -1);
  currentLine_ = 0;
  return 0;
}

int16_t QonBGIOR_BMP::GetPropertyByIndex(int32_t index, QonBTypedValue* out) {
  if (index == 0) return GetProperty(QON_PROP_EXTENSION, out);
  if (index == 1) return GetProperty(QON_PROP_FILTER_TEXT, out);
  return -1;
}

int16_t QonBGIOR_BMP::GetProperty(uint32_t code, QonBTypedValue* out) {
  if (out == nullptr) return -3;
  if (code == QON_PROP_EXTENSION) return out->SetTypedValueText(kExtension, code);
  if (code == QON_PROP_FILTER_TEXT) return out->SetTypedValueText(kFilter, code);
  return -1;
}

int16_t QonBGIOR_BMP::SetLineOrder(int32_t order) {
  if (order != 1 && order != 2) return Fail(QON_BMP_STEP_BAD_ARGUMENT, -3);
  orientation_ = order;
  return 0;
}

int32_t QonBGIOR_BMP::GetImageByteSize() {
  const int64_t n = dib_.GetImageSize();
  // A size that does not fit the 32-bit result is answered as 0 and not cut short.
  return n > INT32_MAX ? 0 : int32_t(n);
}

int16_t QonBGIOR_BMP::LoadImage(int32_t index) {
  if (index != 0) return Fail(QON_BMP_STEP_BAD_ARGUMENT, -1);
  if (imageOpen_) return Fail(QON_BMP_STEP_IMAGE_OPEN, -1);
  if (stream_ == nullptr) return Fail(QON_BMP_STEP_NO_STREAM, -1);
  // The whole file; only the bitmap made from it is kept.
  int32_t size = 0;
  std::vector<uint8_t> copy;
  const uint8_t* data = QonBBmpReadWhole(stream_, &size, &copy);
  if (data == nullptr) return Fail(QON_BMP_STEP_STREAM, -1);
  FreeBlock();
  QonBBmpLayout layout;
  QonBBmpResult r = QonBBmpParse(data, size, &layout);
  // The parser supplies both the step and the status, so the caller learns the exact reason of the
  // refusal.
  if (!r.Ok()) return Fail(r.step, r.status);
  int64_t total = 0;
  block_ = QonBBmpMakeDIB(layout, data, &total, &r);
  if (block_ == nullptr) return Fail(r.step, r.status);
  // total is the size that QonBBmpMakeDIB reported for the block. If the view cannot be attached,
  // the block is freed at once so that no pixels stay behind without an open image.
  if (!dib_.Attach(block_, size_t(total))) {
    FreeBlock();
    return Fail(QON_BMP_STEP_NOT_BMP, -1);
  }
  progress_->SetRange(0, dib_.GetHeight());
  // Set only after all that can fail, so a failed load leaves the image closed and LoadImage may
  // be called again.
  imageOpen_ = true;
  loaded_ = true;
  currentLine_ = 0;
  SetLastStep(0);
  return 0;
}

int16_t QonBGIOR_BMP::UnloadImage() {
  imageOpen_ = false;
  loaded_ = false;
  FreeBlock();
  SetLastStep(0);
  return 0;
}

// Without a buffer it returns a pointer into the bitmap, valid until the image is unloaded. With
// one it copies rows and returns the place after the last copied row.
uint8_t* QonBGIOR_BMP::ReadLines(int32_t count, int32_t* got, uint8_t* buffer) {
  int32_t dummy = 0;
  if (got == nullptr) got = &dummy;
  const int32_t height = dib_.GetHeight();
  if (!imageOpen_ || currentLine_ >= height || currentLine_ < 0 || count < 1) {
    *got = -1;
    SetLastStep(QON_BMP_STEP_NOTHING_TO_READ);
    return nullptr;
  }
  // With 6 rows and currentLine_ at 4, a request for 5 lines is cut to 2.
  if (count > height - currentLine_) count = height - currentLine_;
  if (buffer == nullptr) {
    // The bitmap's own row; with bottom-up rows in memory only one row is
    // contiguous with the next in the caller's direction, so hand out one.
    uint8_t* row = dib_.GetRowPointer(orientation_ == 1 ? currentLine_ : height - 1 - currentLine_);
    // A negative signed height means top-down rows in memory. A top-down bitmap in order 1 and a
    // bottom-up one in order 2 can give several rows at once; in the mixed cases the next line
    // lies before this one in memory.
    const bool contiguous = (dib_.GetHeightSigned() < 0) == (orientation_ == 1);
    if (!contiguous) count = 1;
    currentLine_ += count;
    *got = count;
    return row;
  }
  const int32_t rowBytes = dib_.GetRowBytes();
  int32_t copied = 0;
  for (int32_t i = 0; i < count; ++i) {
    // A nonzero answer stops the copy early without an error: got holds the lines done so far, and
    // the next call goes on from there.
    if (progress_->Step(currentLine_ + i) != 0) break;
    const int32_t line = currentLine_ + i;
    const int32_t row = orientation_ == 1 ? line : height - 1 - line;
    if (!dib_.ReadRow(row, buffer + int64_t{i} * rowBytes)) {
      SetLastStep(orientation_ == 1 ? QON_BMP_STEP_COPY_TOP_DOWN : QON_BMP_STEP_COPY_BOTTOM_UP);
      // The rows copied before the failing one still count, so the position and got agree.
      currentLine_ += copied;
      *got = copied;
      return nullptr;
    }
    ++copied;
  }
  currentLine_ += copied;
  *got = copied;
  if (currentLine_ >= height) progress_->Step(height);
  return buffer + int64_t{copied} * rowBytes;
}
