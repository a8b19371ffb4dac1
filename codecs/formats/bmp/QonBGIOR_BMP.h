// The BMP reader of the general image layer: reads Windows and OS/2 bitmap
// files whole through its read stream, expands RLE data, and hands out the
// rows of a packed bitmap, top row first (line order 1) or bottom row first
// (line order 2). Failures record a step code (QonBBmpFile.h).
#pragma once

#include <cstdint>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/access/QonBGIOR.h"

class QonBGIOR_BMP : public QonBGIOR {
public:
  QonBGIOR_BMP() = default;
  ~QonBGIOR_BMP() override;

  uint32_t GetVersion() override { return QON_BDLL_BUILTIN_VERSION; }
  int16_t GetClassName(char* out) override;
  // The one size of the file; any other size is refused.
  int16_t SetOutputSize(int32_t width, int32_t height) override;
  int16_t GetOutputSize(int32_t* width, int32_t* height, int32_t index) override;
  int32_t GetBitmapInfoSize() override;
  int16_t FillBitmapInfo(plat::BitmapInfo* out) override;
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  int16_t StartRead() override;
  int32_t GetPropertyCount() override { return 2; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;
  int32_t GetLineOrder() override { return orientation_; }
  int16_t SetLineOrder(int32_t order) override;
  int32_t GetHeight() override { return dib_.GetHeight(); }
  int32_t GetWidth() override { return dib_.GetWidth(); }
  int32_t GetBytesPerLine() override { return dib_.GetRowBytes(); }
  int32_t GetImageByteSize() override;
  int16_t LoadImage(int32_t index) override;
  bool IsImageLoaded(int32_t) override { return imageOpen_; }
  int16_t UnloadImage() override;

private:
  int16_t Fail(uint32_t step, int16_t status) {
    SetLastStep(step);
    return status;
  }
  void FreeBlock();

  QonZDIB dib_;
  void* block_ = nullptr;  // header, masks, colours and pixels
  bool imageOpen_ = false;
  int32_t orientation_ = 1;
};
