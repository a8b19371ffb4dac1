// The TIFF decoder of the codec layer (format id 31, "tif"): reads the
// first image of a TIFF file through libtiff over a codec stream. It takes
// uncompressed, PackBits, CCITT and the other codecs libtiff reads, except
// LZW, JPEG and deflate, which it refuses (1016). Rows come out top first:
// 1, 8, 12 and 16-bit samples and 48-bit RGB as stored, 24-bit RGB as BGR,
// 32-bit RGBA as BGRA; grey and palette images get a palette.
//
// Built on a path it maps the file itself; built on a caller's stream it
// reads that stream (not owned).
#pragma once

#include <tiffio.h>

#include <cstdint>

#include "codecs/formats/codec/QonBGCodecBase.h"

// Pixel format codes of GetImageInfo's last field.
constexpr int32_t QON_TIFF_FORMAT_PLAIN = 0;
constexpr int32_t QON_TIFF_FORMAT_GREY16 = 263;
constexpr int32_t QON_TIFF_FORMAT_GREY12 = 264;
constexpr int32_t QON_TIFF_FORMAT_RGB48 = 265;
constexpr int32_t QON_TIFF_FORMAT_YCBCR = 257;

class QonBGDtiffv34 : public QonBGDecodeBase {
public:
  explicit QonBGDtiffv34(const char* path);
  explicit QonBGDtiffv34(QonBGFioBase* stream);
  ~QonBGDtiffv34() override;

  int32_t Open() override;
  bool IsOpen() override { return open_; }
  int32_t Close() override;
  // True when the file's first two bytes are a TIFF byte-order mark
  // ("II" or "MM"); false for a decoder built on a stream.
  bool CheckSignature() override;
  int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits, int32_t* compression,
                       int32_t image, int32_t resolution) override;
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t BeginDecode(int32_t image, int32_t resolution) override;
  int32_t EndDecode() override;
  bool IsDecoding() override { return decoding_; }
  int32_t ReadLine(uint8_t* out) override;
  int32_t GetLinePosition() override { return open_ && decoding_ ? line_ : 0; }
  int32_t SetLinePosition(int32_t row) override {
    line_ = row;
    return 0;
  }
  int32_t DoOpen() override;
  void DoClose() override;
  int32_t ResetDecode() override;
  int32_t GetPaletteCount(int32_t image, int32_t resolution) override;
  int32_t GetPalette(uint8_t* out, int32_t image, int32_t resolution) override;
  bool HasPalette(int32_t image, int32_t resolution) override;
  bool UsesStream() override { return true; }
  bool UsesMemoryImage() override { return false; }
  bool Capability26() override { return false; }

  // Last error number: 0 none, 1 not open or no stream, 2 already open,
  // 3 not decoding, 4 already decoding, 5 libtiff cannot open or read,
  // 6 compression refused, 7 bits per sample refused, 8 samples per pixel
  // or layout refused, 9 photometric interpretation refused or colour map
  // missing, 10 bad argument.
  int32_t GetLastError() const { return error_; }
  int32_t GetSamplesPerPixel() const { return samples_; }
  int32_t GetBitsPerSample() const { return bitsPerSample_; }
  int32_t GetPhotometric() const { return photometric_; }

private:
  int32_t Fail(int32_t status, int32_t error) {
    error_ = error;
    return status;
  }
  void BuildGreyRamp(bool whiteIsZero);
  int32_t BuildColourMap();

  char* path_ = nullptr;
  TIFF* tiff_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bits_ = 0;
  int32_t format_ = -1;
  int32_t samples_ = 0;
  int32_t bitsPerSample_ = 0;
  int32_t photometric_ = 0;
  int32_t rowBytes_ = 0;
  uint8_t* scanline_ = nullptr;
  int32_t scanlineSize_ = 0;
  QonBGFioBase* stream_ = nullptr;
  QonBGFioMemMap* ownStream_ = nullptr;
  int32_t error_ = 0;
};
