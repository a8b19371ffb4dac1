// Line reader of headerless dumps of 8-bit RGB pixels (raw kind 1000): one
// 12-bit sample per pixel, the first byte of the pixel through a gamma
// table. The dispatcher sets the dump's size and gamma before Open.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/GammaDecodeTable.h"
#include "codecs/raw/host/QonBRawReadBase.h"

class QonBRawReadRGB : public QonBRawReadBase {
public:
  QonBRawReadRGB() = default;
  ~QonBRawReadRGB() override;

  // A crop area fails with -1; left and top become 0. -1 for a size below
  // 1 x 1 or without memory. The data begin at the storage's position.
  int16_t Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area, int32_t* left,
               int32_t* top) override;
  int16_t Close() override;
  // Null when not open or when the line's pixels cannot all be read (the
  // current line then stays).
  uint16_t* ReadNextLine() override;
  // The dump size; -1 without a storage.
  int16_t GetSize(int32_t* width, int32_t* height) override;
  int32_t GetRawKind() override { return 1000; }

  // Both store their values for the next Open and answer 0.
  virtual int16_t SetGamma(double gamma);
  virtual int16_t SetDumpSize(int32_t width, int32_t height);

  const GammaDecodeTable& GetTable() const { return table_; }
  int32_t GetCurrentLine() const { return currentLine_; }

private:
  uint16_t* line_ = nullptr;
  uint8_t* bytes_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t lineWidth_ = 0;
  int32_t currentLine_ = 0;
  double gamma_ = 1.0;
  GammaDecodeTable table_;
};

// The dispatcher's RGB reader: dump size 352 x 287, gamma 1.0.
QonBRawReadBase* CreateQonBRawReadRGB();
