// The PNG encoder of the codec layer, over libpng: it collects 8-bit
// (palette) or 24-bit lines and writes the file when encoding ends, with
// IHDR, PLTE (256 entries at 8 bits), pHYs 0 x 0 per metre, unfiltered
// rows, IDAT and IEND, through a temporary file beside the target renamed
// over it.
#pragma once

#include <cstdint>
#include <string>

#include "codecs/formats/codec/QonBGCodecBase.h"

class QonBGEpng : public QonBGEncodeBase {
public:
  explicit QonBGEpng(const char* path);
  ~QonBGEpng() override;

  int32_t Open(int32_t mode) override;
  // Ends encoding (writing the file) when encoding; its failure is answered.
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
  int32_t GetLinePosition() override { return linesWritten_; }
  int32_t SetPalette(const uint8_t* colours, int32_t byteCount) override;
  int32_t GetPaletteCount(int32_t image, int32_t resolution) override;
  int32_t GetPalette(uint8_t* out, int32_t image, int32_t resolution) override;
  bool HasPalette(int32_t image, int32_t resolution) override { return GetPaletteCount(image, resolution) > 0; }
  bool UsesStream() override { return false; }

  void Reset();
  void ResetEncode();

private:
  int32_t WriteFile();

  std::string path_;
  bool open_ = false;
  bool encoding_ = false;
  uint8_t* image_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t rowBytes_ = 0;
  int32_t bits_ = 0;
  int32_t linesWritten_ = 0;
};
