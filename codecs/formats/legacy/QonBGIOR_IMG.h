// The reader of the collage program's ".img" pictures: 24-bit rows read one
// by one from the stream and handed out top row first.
//
// Last-step codes: 7000 rewind refused, 7001 loading begins, 7003 the
// decoder has no input, 7004 no stream, 7005 a row read failed, 7006 no row
// left, 7007 header not read or file size does not match the header, 1003
// out of memory, 1004 bad argument, 0 after an unload.
#pragma once

#include <cstdint>
#include <memory>

#include "codecs/formats/access/QonBGIOR.h"
#include "codecs/formats/legacy/QonBDecodeIMG.h"

// The decoder's input over the reader's stream (not owned).
class QonBGIOR_IMG_QonBDecodeIMGFIO : public QonBDecodeIMGFIO {
public:
  explicit QonBGIOR_IMG_QonBDecodeIMGFIO(QonBMRead* stream) : stream_(stream) {}
  int32_t Read(uint8_t* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, int32_t origin) override;
  int32_t GetSize() override;

private:
  QonBMRead* stream_;
};

class QonBGIOR_IMG : public QonBGIOR {
public:
  QonBGIOR_IMG() = default;
  ~QonBGIOR_IMG() override = default;

  uint32_t GetVersion() override { return QON_BDLL_BUILTIN_VERSION; }
  int16_t GetClassName(char* out) override;
  int16_t SetOutputSize(int32_t width, int32_t height) override;
  int16_t GetOutputSize(int32_t* width, int32_t* height, int32_t mode) override;
  int32_t GetBitmapInfoSize() override { return 40; }
  int16_t FillBitmapInfo(plat::BitmapInfo* out) override;
  uint8_t* ReadLines(int32_t count, int32_t* got, uint8_t* buffer) override;
  int16_t StartRead() override;
  int32_t GetPropertyCount() override { return 2; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;
  int16_t BeginRead() override;
  int16_t EndRead() override;
  int16_t LoadImage(int32_t index) override;
  int16_t UnloadImage() override;

private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t rowBytes_ = 0;
  std::unique_ptr<QonBGIOR_IMG_QonBDecodeIMGFIO> input_;
  std::unique_ptr<QonBDecodeIMG> decoder_;
  std::unique_ptr<uint8_t[]> lineBuffer_;
  int64_t lineBufferSize_ = 0;
};
