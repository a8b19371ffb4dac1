// The FlashPix reader of the general layer: opens a file by path through
// the FlashPix library, lists its resolution levels and hands out 24-bit
// top-down rows, straight from the file at full size or from a rendering of
// the whole image at the output size; also the file's thumbnail as a DIB.
#pragma once

#include <cstdint>

#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/formats/fpx/QonBGDfpx.h"

class QonBGIOR_FPX : public QonBGIOR {
public:
  QonBGIOR_FPX();
  ~QonBGIOR_FPX() override;

  uint32_t GetVersion() override { return 0x301; }
  int16_t GetClassName(char* out) override;
  int16_t SetOutputSize(int32_t width, int32_t height) override;
  int16_t GetOutputSize(int32_t* width, int32_t* height, int32_t mode) override;
  int32_t GetBitmapInfoSize() override { return 40; }
  int16_t FillBitmapInfo(plat::BitmapInfo* out) override;
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  int16_t StartRead() override {
    currentLine_ = 0;
    return 0;
  }
  int32_t GetPropertyCount() override { return 2; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;
  int32_t GetThumbnailSize() override;
  int16_t GetThumbnail(uint8_t* out) override;
  int16_t Open(const QonBSplitPath* path, const uint8_t* data, int32_t size) override;
  int16_t Close() override;
  int16_t BeginRead() override;
  int16_t LoadImage(int32_t index) override;
  int16_t UnloadImage() override {
    SetLastStep(0);
    return 0;
  }

private:
  void FreeOpenState();
  int16_t BuildThumbnail();

  int32_t fileWidth_ = 0, fileHeight_ = 0;
  plat::BitmapInfoHeader header_{};
  QonBFpxImage image_ = nullptr;
  QonBFpxWorld world_ = nullptr;
  int32_t fullSizeLevels_ = 0;
  uint8_t* rendering_ = nullptr;
  int32_t outputRowBytes_ = 0;
  int32_t outputWidth_ = 0, outputHeight_ = 0;
  int32_t bitCount_ = 24;
  uint8_t* lineBuffer_ = nullptr;
  int64_t lineBufferSize_ = 0;
  int32_t thumbnailSize_ = 0;
  uint8_t* thumbnail_ = nullptr;
  QonBFpxLevels levels_;
};
