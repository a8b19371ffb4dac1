// The Targa reader: the whole picture is decoded at once into a bottom-up
// 24-bit bitmap in memory by the Targa decoder, whose reads and seeks go to
// the reader's stream; rows are then handed out in the caller's line
// order. One size is offered, the picture's own.
//
// Last-step codes: 11000 the picture did not decode, 11001 the header was
// refused, 11002 no line left, 1003 out of memory, 1004 bad argument, 0
// after a decoding that succeeded.
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/jpeg/TargaDecoder.h"

// The Targa decoder over a reader's stream (not owned).
class TDec : public TargaDecoder {
public:
  explicit TDec(QonBMRead* stream) : stream_(stream) {}
  int32_t Read(uint8_t* buffer, int32_t count) override;
  void Seek(int32_t offset, int32_t origin) override;

private:
  QonBMRead* stream_;
};

class QonBGIOR_TGA : public QonBGIOR {
public:
  QonBGIOR_TGA() = default;
  ~QonBGIOR_TGA() override = default;

  uint32_t GetVersion() override { return QON_BDLL_BUILTIN_VERSION; }
  int16_t GetClassName(char* out) override;
  // Decodes the picture; only its own size is accepted.
  int16_t SetOutputSize(int32_t width, int32_t height) override;
  int16_t GetOutputSize(int32_t* width, int32_t* height, int32_t mode) override;
  int32_t GetBitmapInfoSize() override { return 40; }
  // -1 until a picture has been decoded.
  int16_t FillBitmapInfo(plat::BitmapInfo* out) override;
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  int16_t StartRead() override {
    currentLine_ = 0;
    return 0;
  }
  int32_t GetPropertyCount() override { return 2; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;

private:
  bool ReadHeader(uint32_t* width, uint32_t* height);
  int16_t DecodePicture(uint32_t width, uint32_t height);

  plat::BitmapInfoHeader header_{};
  std::unique_ptr<uint8_t[]> pixels_;  // bottom-up rows; null until decoded
  std::unique_ptr<uint8_t[]> lineBuffer_;
};
