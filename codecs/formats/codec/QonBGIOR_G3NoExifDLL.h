// The reader of the general image layer for the formats that have a
// codec-layer decoder but no reader of their own (HPI, MAG, Q0, RGB, TRP,
// PNG, TIFF, GIF): it holds a decoder front end and maps the reader
// interface onto the decoder interface. The format id, set right after
// construction, selects the decoder (0: by extension, then content) and
// the texts the reader hands out. TIFF images deeper than the callers take
// (16-bit grey, 32 and 48 bits) are refused at Open.
#pragma once

#include <cstdint>

#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/formats/codec/QonBGDecodeNoExifDLL.h"

class QonBGIOR_G3NoExifDLL : public QonBGIOR {
public:
  QonBGIOR_G3NoExifDLL();
  ~QonBGIOR_G3NoExifDLL() override;

  void SetFormatId(int32_t id) { formatId_ = id; }
  int32_t GetFormatId() const { return formatId_; }

  uint32_t GetVersion() override { return 0x401; }
  int16_t GetClassName(char* out) override;
  int16_t SetOutputSize(int32_t width, int32_t height) override;
  int16_t GetOutputSize(int32_t* width, int32_t* height, int32_t index) override;
  int32_t GetBitmapInfoSize() override;
  int16_t FillBitmapInfo(plat::BitmapInfo* out) override;
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  int16_t StartRead() override;
  int32_t GetPropertyCount() override { return 1; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;
  int16_t Open(const QonBSplitPath* path, const uint8_t* data, int32_t size) override;
  int16_t Close() override;
  int16_t BeginRead() override;
  int16_t EndRead() override;
  int32_t GetLineOrder() override { return 1; }
  int32_t GetImageCount() override { return decoder_.GetImageCount(); }
  int32_t GetSizeCount() override { return decoder_.GetResolutionCount(image_); }
  int16_t GetResolution(int32_t* x, int32_t* y) override;
  int16_t SetLineOrder(int32_t order) override;
  int32_t GetHeight() override;
  int32_t GetWidth() override;
  int32_t GetBytesPerLine() override;
  int32_t GetImageByteSize() override;
  int16_t LoadImage(int32_t index) override;
  bool IsImageLoaded(int32_t* index);
  bool IsImageLoaded(int32_t) override { return imageLoaded_; }
  int16_t UnloadImage() override;

  QonBGDecodeNoExifDLL& GetFrontEnd() { return decoder_; }

private:
  bool CurrentInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits);
  void FreeLineBuffer();

  QonBGDecodeNoExifDLL decoder_;
  int32_t image_ = 0;
  int32_t resolution_ = -1;
  bool imageLoaded_ = false;
  int32_t lineBytes_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t formatId_ = 0;
  uint8_t* lineBuffer_ = nullptr;
  QonBReadBGFio* adapter_ = nullptr;
};
