// The bases of the codec layer's decoders and encoders: their interfaces
// in slot order, the status values and property ids that pass through
// them, and what the bases do for every format (image count, the bitmap
// header derived from an image, palette questions).
#pragma once

#include <cstdint>

#include "codecs/formats/codec/QonBGFio.h"
#include "platform/BitmapInfo.h"

// Status values of the codec layer.
constexpr int32_t QON_BG_OK = 0;
constexpr int32_t QON_BG_EXCEPTION = 1001;
constexpr int32_t QON_BG_BAD_ARGUMENT = 1002;
constexpr int32_t QON_BG_NOT_OPEN = 1004;
constexpr int32_t QON_BG_NOT_DECODING = 1005;
constexpr int32_t QON_BG_NOT_ENCODING = 1006;
constexpr int32_t QON_BG_ALREADY_OPEN = 1007;
constexpr int32_t QON_BG_ALREADY_DECODING = 1008;
constexpr int32_t QON_BG_ALREADY_ENCODING = 1009;
constexpr int32_t QON_BG_NO_STREAM = 1010;
constexpr int32_t QON_BG_UNSUPPORTED = 1011;
constexpr int32_t QON_BG_LIBRARY_FAILED = 1012;
constexpr int32_t QON_BG_PAST_END = 1013;
constexpr int32_t QON_BG_STREAM_FAILED = 1015;
constexpr int32_t QON_BG_REFUSED = 1016;

// Property ids.
constexpr uint32_t QON_BG_PROP_MASKS = 1;
constexpr uint32_t QON_BG_PROP_EXTENSION_COUNT = 2;
constexpr uint32_t QON_BG_PROP_EXTENSION = 3;
constexpr uint32_t QON_BG_PROP_FILTER_TEXT = 4;
constexpr uint32_t QON_BG_PROP_RESOLUTION = 5;
constexpr uint32_t QON_BG_PROP_OPTION11 = 11;

// Compression code of 16-bit pixels stored two bytes wide.
constexpr int32_t QON_BG_FORMAT_GREY16 = 0x107;

// Single-resolution codecs accept resolution indexes -3 .. 0 for image 0.
inline bool QonBGIsImageZero(int32_t image, int32_t resolution) {
  return image == 0 && resolution >= -3 && resolution <= 0;
}

class QonBGCodecBase {
public:
  QonBGCodecBase() = default;
  virtual ~QonBGCodecBase() = default;
  QonBGCodecBase(const QonBGCodecBase&) = delete;
  QonBGCodecBase& operator=(const QonBGCodecBase&) = delete;
};

class QonBGDecodeBase : public QonBGCodecBase {
public:
  // 1007 when open; DoClose, DoOpen; on failure DoClose again.
  virtual int32_t Open();
  virtual int32_t Close();
  virtual bool IsOpen() { return open_; }
  virtual bool CheckSignature() = 0;
  virtual int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                               int32_t* compression, int32_t image, int32_t resolution) = 0;
  virtual int32_t SetProperty(uint32_t, const void*, int32_t, int32_t, int32_t) { return -1; }
  virtual int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) = 0;
  virtual int32_t BeginDecode(int32_t image, int32_t resolution);
  virtual int32_t EndDecode();
  virtual bool IsDecoding() { return decoding_; }
  virtual int32_t ReadLine(uint8_t* out) = 0;
  virtual int32_t GetLinePosition() { return line_; }
  virtual int32_t SetLinePosition(int32_t line);
  virtual int32_t DoOpen() = 0;
  virtual void DoClose() = 0;
  virtual int32_t ResetDecode();
  // 1 when open (the image count), 1004 when not.
  virtual int32_t GetImageCount();
  virtual int32_t GetResolutionCount(int32_t image);
  virtual uint32_t GetBitmapInfoSize(int32_t image, int32_t resolution);
  // Fills a top-down header and, after it, the colour table or masks.
  virtual int32_t GetBitmapInfo(plat::BitmapInfoHeader* out, int32_t image, int32_t resolution);
  virtual int32_t GetPaletteCount(int32_t, int32_t) { return 0; }
  virtual int32_t GetPalette(uint8_t* out, int32_t image, int32_t resolution);
  virtual bool HasPalette(int32_t image, int32_t resolution);
  // Reads through a codec stream that its creator opens on the file.
  virtual bool UsesStream() { return true; }
  // Wants the whole file in memory.
  virtual bool UsesMemoryImage() { return false; }
  virtual bool Capability26() { return true; }
  virtual int32_t Reserved27(uint32_t, uint32_t, uint32_t, uint32_t) { return -1; }

protected:
  int32_t GetBitmapInfoBody(plat::BitmapInfoHeader* out, int32_t image, int32_t resolution);

  bool open_ = false;
  bool decoding_ = false;
  int32_t line_ = 0;
  int32_t imageCount_ = 1;
  QonBGPalette palette_;
};

class QonBGEncodeBase : public QonBGCodecBase {
public:
  virtual int32_t Open(int32_t mode) = 0;
  virtual int32_t Close() = 0;
  virtual bool IsOpen() = 0;
  virtual int32_t SetImageInfo(int32_t width, int32_t height, int32_t bits, int32_t image) = 0;
  virtual int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits,
                               int32_t* compression, int32_t image, int32_t resolution) = 0;
  virtual int32_t SetProperty(uint32_t id, const void* value, int32_t item, int32_t image, int32_t resolution) = 0;
  virtual int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) = 0;
  virtual int32_t WriteLine(const uint8_t* line) = 0;
  virtual int32_t GetLineBytes() = 0;
  virtual int32_t BeginEncode(int32_t reserved) = 0;
  virtual int32_t EndEncode() = 0;
  virtual bool IsEncoding() = 0;
  virtual int32_t GetLinePosition() = 0;
  // Describes the image from a bitmap header and what follows it; size 0
  // or at least 40.
  virtual int32_t SetBitmapInfo(const plat::BitmapInfo* info, uint32_t size, int32_t image);
  virtual int32_t Reserved15(uint32_t) { return 0; }
  virtual int32_t Reserved16() { return 0; }
  virtual int32_t Reserved17() { return 1; }
  virtual bool IsImageSupported(int32_t image) { return image == 0; }
  virtual uint32_t GetBitmapInfoSize(int32_t image, int32_t resolution);
  virtual int32_t GetBitmapInfo(plat::BitmapInfoHeader* out, int32_t image, int32_t resolution);
  virtual int32_t SetPalette(const uint8_t*, int32_t) { return 0; }
  virtual int32_t GetPaletteCount(int32_t, int32_t) { return 0; }
  virtual int32_t GetPalette(uint8_t*, int32_t, int32_t) { return 0; }
  virtual bool HasPalette(int32_t, int32_t) { return GetPaletteCount(0, -1) > 0; }
  virtual int32_t Reserved25(uint32_t) { return -1; }
  // Writes through a codec stream that its creator opens.
  virtual bool UsesStream() { return true; }
  virtual bool Capability27() { return false; }
  // May be chosen by a file's extension.
  virtual bool FoundByExtension() { return true; }

protected:
  QonBGPalette palette_;
};
