// The HPI decoder of the codec layer (format id 13, "hpi"): uncompressed
// 24-bit or 32-bit pixels after a 32-byte header, read one row per
// ReadLine from a stream the caller owns. Rows come out blue, green, red.
#pragma once

#include <cstdint>

#include "codecs/formats/codec/QonBGCodecBase.h"

class QonBGDhpi : public QonBGDecodeBase {
public:
  explicit QonBGDhpi(QonBGFioBase* stream);
  ~QonBGDhpi() override;

  int32_t Open() override;
  int32_t Close() override;
  bool CheckSignature() override { return false; }
  int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits, int32_t* compression,
                       int32_t image, int32_t resolution) override;
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t BeginDecode(int32_t image, int32_t resolution) override;
  int32_t EndDecode() override;
  // Reads the next row; 1013 at the height, -1 for a short row (the line
  // does not advance).
  int32_t ReadLine(uint8_t* out) override;
  int32_t GetLinePosition() override { return open_ && decoding_ ? line_ : 0; }
  // 1002 outside 0 .. height.
  int32_t SetLinePosition(int32_t line) override;
  int32_t DoOpen() override;
  void DoClose() override;
  // Keeps the line and the stream position: a later BeginDecode goes on
  // with the next row.
  int32_t ResetDecode() override {
    decoding_ = false;
    return 0;
  }

private:
  QonBGFioBase* stream_;
  int32_t width_ = 0;
  int32_t rowBytes_ = 0;
  int32_t height_ = 0;
  int32_t pixelBytes_ = 3;
  int32_t dataOffset_ = 32;
};
