// The BMP and DIB decoders of the codec layer, and the BMP encoder.
// QonBGDbmp reads a Windows or OS/2 bitmap through a codec stream with the
// rules of QonBBmpFile.h and hands out its rows top row first from a packed
// bitmap of its own (the pixels are always copied out of the stream, so no
// stream's block has to outlive the read). QonBGDdib only describes its
// format and opens nothing. QonBGEbmp writes a bottom-up Windows bitmap to
// a codec stream.
#pragma once

#include <cstdint>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/codec/QonBGCodecBase.h"

class QonBGDbmp : public QonBGDecodeBase {
public:
  explicit QonBGDbmp(QonBGFioBase* stream);
  ~QonBGDbmp() override;

  bool CheckSignature() override;
  int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits, int32_t* compression,
                       int32_t image, int32_t resolution) override;
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t ReadLine(uint8_t* out) override;
  int32_t DoOpen() override;
  void DoClose() override;
  int32_t GetPaletteCount(int32_t image, int32_t resolution) override;
  int32_t GetPalette(uint8_t* out, int32_t image, int32_t resolution) override;

private:
  QonBGFioBase* stream_;
  void* block_ = nullptr;
  QonZDIB dib_;
};

class QonBGDdib : public QonBGDecodeBase {
public:
  bool CheckSignature() override { return false; }
  int32_t Open() override;
  int32_t Close() override;
  int32_t GetImageInfo(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t image, int32_t resolution) override;
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t BeginDecode(int32_t image, int32_t resolution) override;
  int32_t EndDecode() override;
  int32_t ReadLine(uint8_t* out) override;
  int32_t DoOpen() override { return QON_BG_EXCEPTION; }
  void DoClose() override { ResetDecode(); }
  bool UsesStream() override { return false; }
};

class QonBGEbmp : public QonBGEncodeBase {
public:
  explicit QonBGEbmp(QonBGFioBase* stream) : stream_(stream) {}

  int32_t Open(int32_t mode) override;
  int32_t Close() override;
  bool IsOpen() override { return open_; }
  int32_t SetImageInfo(int32_t width, int32_t height, int32_t bits, int32_t image) override;
  int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits, int32_t* compression,
                       int32_t image, int32_t resolution) override;
  int32_t SetProperty(uint32_t id, const void* value, int32_t item, int32_t image, int32_t resolution) override;
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t WriteLine(const uint8_t* line) override;
  int32_t GetLineBytes() override;
  // Writes the file header, the information header, masks and palette.
  int32_t BeginEncode(int32_t reserved) override;
  int32_t EndEncode() override {
    encoding_ = false;
    return 0;
  }
  bool IsEncoding() override { return encoding_; }
  int32_t GetLinePosition() override { return linesWritten_; }
  int32_t SetPalette(const uint8_t* colours, int32_t byteCount) override;
  int32_t GetPaletteCount(int32_t image, int32_t resolution) override;
  int32_t GetPalette(uint8_t* out, int32_t image, int32_t resolution) override;

private:
  QonBGFioBase* stream_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bits_ = 0;
  int32_t xPelsPerMeter_ = 0;
  int32_t yPelsPerMeter_ = 0;
  int32_t linesWritten_ = 0;
  bool open_ = false;
  uint32_t pixelOffset_ = 0;
  bool bitFields_ = false;
  bool encoding_ = false;
  uint32_t masks_[3] = {0xFF0000, 0xFF00, 0xFF};
};
