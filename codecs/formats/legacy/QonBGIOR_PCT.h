// The PICT reader: the picture's frame is read when the image is loaded, the
// whole picture is decoded into the decoder's 24-bit bitmap when reading
// begins, and rows of that bitmap are handed out (top row first in line
// order 1, bottom row first in line order 2). Palette pictures are refused.
// Variant 0 answers "pic" texts, variant 1 "pct" texts.
//
// Last-step codes: 9000 base image check failed or unload without an
// image, 9001 frame not read or no bitmap, 9002 no stream, 9003 decoding
// begins, 9004 no size, 9005 the picture did not decode, 9006 no bitmap to
// read, 9007 palette pictures are refused, 1004 bad argument, 0 after an
// unload.
#pragma once

#include <cstdint>

#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/jpeg/PictRead.h"

class QonBGIOR_PCT : public QonBGIOR {
public:
  QonBGIOR_PCT();
  ~QonBGIOR_PCT() override;

  // 0 or 1; -1 for any other value.
  int16_t SetVariant(int32_t variant);

  uint32_t GetVersion() override { return QON_BDLL_BUILTIN_VERSION; }
  int16_t GetClassName(char* out) override;
  int16_t SetOutputSize(int32_t width, int32_t height) override;
  int16_t GetOutputSize(int32_t* width, int32_t* height, int32_t mode) override;
  int32_t GetBitmapInfoSize() override { return 40; }
  // This reader's own copy of the bitmap's header.
  const plat::BitmapInfo* GetBitmapInfo() override;
  int16_t FillBitmapInfo(plat::BitmapInfo* out) override;
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  int16_t StartRead() override {
    currentLine_ = 0;
    return 0;
  }
  int32_t GetPropertyCount() override { return 2; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;
  // Decodes the whole picture.
  int16_t BeginRead() override;
  int16_t EndRead() override;
  int16_t LoadImage(int32_t index) override;
  int16_t UnloadImage() override;

private:
  // The reader's stream as the decoder's byte source.
  class Source : public PictStream {
  public:
    QonBMRead* stream = nullptr;
    int32_t Read(uint8_t* buffer, int32_t count) override;
    bool Rewind() override;
  };
  // The decoder's percentages as steps of the reader's progress object.
  class Sink : public PictProgressSink {
  public:
    QonBProgress* progress = nullptr;
    int32_t height = 0;
    void Percent(int32_t percent) override;
  };
  // The bitmap row of a line: line order 2 hands out the bottom row first.
  int32_t RowOf(int32_t line) const { return lineOrder_ == 2 ? height_ - 1 - line : line; }
  QonZDIB* MakeBitmap();

  PictRead decoder_;
  Source source_;
  Sink sink_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  QonZDIB* bitmap_ = nullptr;
  int32_t variant_ = 0;
  plat::BitmapInfoHeader info_{};
};
