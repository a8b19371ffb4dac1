// The JPEG writer of the general image layer: drives the codec-layer JPEG
// encoder directly, over a file it creates itself or over a caller's write
// stream. Variants 0 "jpg", 1 "jpeg", 2 "jfif", 3 "jpe"; quality and the
// progressive flag reach the encoder for the first two.
#pragma once

#include <cstdint>

#include "codecs/formats/codec/QonBGFio.h"
#include "codecs/formats/codec/QonBGIOW_G3NoExifDLL.h"
#include "codecs/formats/jpeg/QonBGEjpgv6.h"

// A codec stream over a device write stream (not owned).
class QonBGIOW_G3_JPGNoExifDLL_FIO : public QonBGFioBase {
public:
  explicit QonBGIOW_G3_JPGNoExifDLL_FIO(QonBMWrite* stream) : stream_(stream) {}
  int32_t Read(uint8_t* buffer, int32_t count, const uint8_t** data) override;
  int32_t Write(const uint8_t* buffer, int32_t count) override;
  // Origins 0, 1, 2 of the codec layer; any other answers 0 without a seek.
  int32_t Seek(int32_t offset, int32_t origin) override;
  int32_t GetSize() override;
  bool IsMemory() override { return true; }
  int32_t Tell() override;

private:
  QonBMWrite* stream_;
};

class QonBGIOW_G3_JPGNoExifDLL : public QonBGIOWEncoderWriter {
public:
  QonBGIOW_G3_JPGNoExifDLL() = default;
  ~QonBGIOW_G3_JPGNoExifDLL() override;

  int16_t OpenOnStream(QonBMWrite* stream) override;
  // A path is required: without one the answer is -1.
  int16_t Create(const QonBSplitPath* path, const uint8_t* data, int32_t size) override;
  // -1 when the encoder's close failed or the created file could not be put
  // in place.
  int16_t Close() override;
  int16_t BeginWrite() override;
  int16_t EndWrite() override;

  QonBGEjpgv6* GetEncoder() { return encoder_; }

protected:
  const FormatRow* GetFormatRow() const override;
  int32_t EncoderWriteLine(const uint8_t* line) override;
  int32_t EncoderSetBitmapInfo(const plat::BitmapInfo* info, uint32_t size, int32_t image) override;

private:
  void DropOutput();

  QonBGEjpgv6* encoder_ = nullptr;
  QonBGFio* file_ = nullptr;
  QonBGIOW_G3_JPGNoExifDLL_FIO* adapter_ = nullptr;
};
