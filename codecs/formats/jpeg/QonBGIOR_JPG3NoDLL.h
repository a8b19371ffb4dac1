// The JPEG reader of the general image layer. It reads through the reader's
// stream with libjpeg, one scanline at a time, at full size or at one half,
// one quarter or one eighth of the width and height (libjpeg's scaled
// transform; a partial block at an edge still gives a pixel, so 97 x 61
// becomes 13 x 8 at one eighth). Size indices 0 to 3 are those four sizes.
// Rows are top-down only. Statuses of its own run from -10001 to -10131.
#pragma once

#include <cstdint>

#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/formats/jpeg/QonBJpegGlue.h"

// Reader property: a one-byte value; non-zero makes every libjpeg warning
// (corrupt data, premature end) a failure.
constexpr uint32_t QON_PROP_JPEG_STRICT = 0x73000013;

class QonBGIOR_JPG3NoDLL : public QonBGIOR {
public:
  QonBGIOR_JPG3NoDLL();
  ~QonBGIOR_JPG3NoDLL() override;

  // 0 "jpg", 1 "jpeg", 2 "jfif", 3 "jpe"; -10121 for another index.
  int16_t SetFormatIndex(int32_t index);
  static const char* GetExtension(int32_t index);
  static const char* GetFilterText(int32_t index);

  uint32_t GetVersion() override { return QON_BDLL_BUILTIN_VERSION; }
  int16_t GetClassName(char* out) override;
  int16_t SetOutputSize(int32_t width, int32_t height) override;
  int16_t GetOutputSize(int32_t* width, int32_t* height, int32_t resolution) override;
  int32_t GetBitmapInfoSize() override { return info_ ? infoSize_ : 0; }
  int16_t FillBitmapInfo(plat::BitmapInfo* out) override;
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  int16_t StartRead() override;
  int32_t GetPropertyCount() override { return 2; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;
  int16_t SetProperty(uint32_t code, const QonBTypedValue* value) override;
  int32_t GetThumbnailSize() override { return 0; }
  int16_t GetThumbnail(uint8_t*) override { return 0; }
  int16_t Open(const QonBSplitPath* path, const uint8_t* data, int32_t size) override;
  int16_t Close() override;
  int16_t BeginRead() override;
  int16_t EndRead() override;
  int32_t GetSizeCount() override { return info_ ? kSizeCount : 1; }
  int16_t SetLineOrder(int32_t order) override;
  int32_t GetHeight() override;
  int32_t GetWidth() override;
  int32_t GetBytesPerLine() override;
  int32_t GetImageByteSize() override;
  int16_t LoadImage(int32_t index) override;
  bool IsImageLoaded(int32_t) override { return imageOpen_ != 0; }
  int16_t UnloadImage() override;

  bool IsReduced() const { return scale_ != 1; }
  // 1, 2, 4 or 8: the current output size is 1/scale of the full size.
  int32_t GetScale() const { return scale_; }

  // Full size and the three reduced ones.
  static constexpr int32_t kSizeCount = 4;

private:
  int16_t BeginScaledRead();
  void DropDecompressor();
  uint8_t* ReadScaledLines(int32_t count, int32_t* got, uint8_t* buffer);
  // The scale of size index 0..3 (1, 2, 4, 8).
  static int32_t ScaleOfIndex(int32_t index) { return 1 << index; }

  int32_t formatIndex_ = 0;
  QonBGIOR_JPEG3NoDLL_FIO* fio_ = nullptr;
  QonBJpegDecompressor* decompressor_ = nullptr;
  int32_t fullWidth_ = 0;
  int32_t fullHeight_ = 0;
  int32_t fullRowBytes_ = 0;
  uint8_t* info_ = nullptr;
  int32_t imageOpen_ = 0;
  int32_t infoSize_ = 0;
  int32_t line_ = 0;
  int32_t scale_ = 1;
  // Output width, height and padded row bytes at the current scale.
  int32_t outWidth_ = 0;
  int32_t outHeight_ = 0;
  int32_t outRowBytes_ = 0;
  uint8_t* lineBuffer_ = nullptr;
  int64_t lineBufferBytes_ = 0;
  int32_t pelsX_ = 0;
  int32_t pelsY_ = 0;
  bool openByte_ = false;
  bool strict_ = false;
};
