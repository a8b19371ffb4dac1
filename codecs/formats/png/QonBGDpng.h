// The PNG decoder of the codec layer, over libpng. It works on a file path
// of its own: decodes the whole picture into a
// packed bitmap when decoding begins and then hands out its rows top row
// first: palette and greyscale pictures as 1-, 4- or 8-bit indices through
// a colour table (16-bit grey as 8-bit), truecolour as 24 bits, and any of
// them with an alpha channel or transparency (at 8 bits and more per
// sample) as 32-bit blue, green, red, alpha.
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/codec/QonBGCodecBase.h"

// libpng's structures could not be made, or the rows not allocated.
constexpr int32_t QON_BG_PNG_NO_MEMORY = 1014;

class QonBGDpng : public QonBGDecodeBase {
public:
  explicit QonBGDpng(const char* path);
  ~QonBGDpng() override;

  bool CheckSignature() override { return false; }
  int32_t Close() override;
  int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits, int32_t* compression,
                       int32_t image, int32_t resolution) override;
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t BeginDecode(int32_t image, int32_t resolution) override;
  int32_t EndDecode() override;
  // 1013 past the last line.
  int32_t ReadLine(uint8_t* out) override;
  int32_t GetLinePosition() override { return open_ && decoding_ ? line_ : 0; }
  int32_t SetLinePosition(int32_t line) override {
    line_ = line;
    return 0;
  }
  int32_t DoOpen() override;
  void DoClose() override;
  int32_t GetPaletteCount(int32_t image, int32_t resolution) override;
  int32_t GetPalette(uint8_t* out, int32_t image, int32_t resolution) override;
  bool HasPalette(int32_t image, int32_t resolution) override;
  bool UsesStream() override { return false; }
  bool UsesMemoryImage() override { return false; }

private:
  int32_t Run(bool decode);

  std::string path_;
  bool hasPath_ = false;
  plat::BitmapInfoHeader header_{};
  QonZDIB dib_;
  int32_t bitsBeforeAlpha_ = 0;
};
