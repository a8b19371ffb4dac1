// The BMP writer of the general image layer: writes the file header and
// the caller's BITMAPINFO once, then places each top-down line at its row
// of the bottom-up file.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/formats/access/QonBGIOW.h"

class QonBGIOW_BMP : public QonBGIOW {
public:
  uint32_t GetVersion() override { return QON_BDLL_BUILTIN_VERSION; }
  int16_t GetClassName(char* out) override;
  int32_t GetPropertyCount() override { return 3; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;
  int16_t SetImageCount(int32_t n) override { return n == 1 ? 0 : -1; }
  // Begins image 0 (the writer's only image).
  int16_t BeginImage(int32_t index) override;
  int16_t SetBitmapInfo(const plat::BitmapInfo* info, uint32_t size) override;
  int16_t Option17(int32_t n) override;
  void Option18(uint32_t* out) override {
    if (out && imageOpen_) *out = 0;
  }
  int16_t WriteLines(int32_t count, int32_t* written, const uint8_t* buffer) override;
  int32_t GetBitmapInfoSize() override { return int32_t(infoSize_); }
  int32_t GetHeight() override;
  int32_t GetWidth() override;
  int32_t GetBytesPerLine() override;
  int16_t EndImage() override;

private:
  bool imageOpen_ = false;
  uint32_t infoSize_ = 0;
  int64_t rowBytes_ = 0;
  int64_t imageSize_ = 0;
  int32_t callerHeight_ = 0;
  int32_t option17_ = 0;
  bool headerWritten_ = false;
  std::vector<uint8_t> block_;  // file header and BITMAPINFO as stored
  int32_t width_ = 0;
  int32_t rows_ = 0;
  int32_t linesWritten_ = 0;
};
