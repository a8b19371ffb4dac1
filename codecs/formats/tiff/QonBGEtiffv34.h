// The TIFF encoder of the codec layer (encoder id 7, "tif"): writes one
// uncompressed, strip-organised image through libtiff over a caller's
// stream (not owned). It takes 8-bit palette images, 24-bit colour (BGR
// rows, stored as RGB) and 48-bit colour (stored as given), and sets every
// tag itself. Colour maps are written 16-bit (entry x 257).
#pragma once

#include <tiffio.h>

#include <cstdint>

#include "codecs/formats/codec/QonBGCodecBase.h"

// Property 22: the pixel format code (0 plain, 257 YCbCr, 265 48-bit RGB).
constexpr uint32_t QON_TIFF_PROP_PIXEL_FORMAT = 22;

class QonBGEtiffv34 : public QonBGEncodeBase {
public:
  explicit QonBGEtiffv34(QonBGFioBase* stream);
  ~QonBGEtiffv34() override;

  int32_t Open(int32_t mode) override;
  int32_t Close() override;
  bool IsOpen() override { return open_; }
  int32_t SetImageInfo(int32_t width, int32_t height, int32_t bits, int32_t image) override;
  int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits, int32_t* compression,
                       int32_t image, int32_t resolution) override;
  int32_t SetProperty(uint32_t id, const void* value, int32_t item, int32_t image, int32_t resolution) override;
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t WriteLine(const uint8_t* line) override;
  int32_t GetLineBytes() override { return rowBytes_; }
  int32_t BeginEncode(int32_t reserved) override;
  int32_t EndEncode() override;
  bool IsEncoding() override { return encoding_; }
  int32_t GetLinePosition() override { return row_; }
  int32_t SetPalette(const uint8_t* colours, int32_t byteCount) override;
  int32_t GetPaletteCount(int32_t image, int32_t resolution) override;
  int32_t GetPalette(uint8_t* out, int32_t image, int32_t resolution) override;
  bool HasPalette(int32_t, int32_t) override { return palette_.GetCount() > 0; }
  bool UsesStream() override { return true; }
  bool Capability27() override { return false; }
  bool FoundByExtension() override { return false; }

  virtual void DoClose();
  virtual void ResetEncode();

private:
  int32_t SetTags();

  bool open_ = false;
  bool encoding_ = false;
  uint8_t* scanline_ = nullptr;
  int32_t scanlineSize_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t rowBytes_ = 0;
  int32_t bits_ = 0;
  int32_t row_ = 0;
  TIFF* tiff_ = nullptr;
  uint16_t* red_ = nullptr;
  uint16_t* green_ = nullptr;
  uint16_t* blue_ = nullptr;
  int32_t format_ = 0;
  QonBGFioBase* stream_;
};
