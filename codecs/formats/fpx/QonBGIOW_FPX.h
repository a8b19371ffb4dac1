// The FlashPix writer of the general layer: 24- or 32-bit top-down rows
// into a new FlashPix file, JPEG-compressed at a settable quality.
#pragma once

#include <cstdint>

#include "codecs/formats/access/QonBGIOW.h"
#include "codecs/formats/fpx/QonBFpxLibrary.h"

// The writer's open file.
class QonBFpxFile {
public:
  int32_t Create(const char* path, int32_t width, int32_t height, int32_t bitCount);
  int32_t WriteLine(const uint8_t* line);
  int32_t SetQuality(int32_t quality);
  // Above 4096 columns the missing lines are written as zero lines first.
  int32_t Close();
  int32_t AskForInitialisation();
  int32_t LinesWritten() const { return linesWritten_; }

private:
  int32_t width_ = 0, height_ = 0;
  QonBFpxImage image_ = nullptr;
  int32_t bitCount_ = 0;
  bool open_ = false;
  bool asked_ = false;
  int32_t linesWritten_ = 0;
};

// The writer option of the JPEG quality.
constexpr uint32_t QON_PROP_FPX_QUALITY = 0x73000005;

class QonBGIOW_FPX : public QonBGIOW {
public:
  QonBGIOW_FPX() = default;
  ~QonBGIOW_FPX() override;

  uint32_t GetVersion() override { return 0x301; }
  int16_t GetClassName(char* out) override;
  int32_t GetPropertyCount() override { return 2; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;
  int16_t WriteLines(int32_t count, int32_t* written, const uint8_t* buffer) override;
  int16_t SetBitmapInfo(const plat::BitmapInfo* info, uint32_t size) override;
  int16_t SetOption(uint32_t code, const QonBTypedValue* value) override;
  int32_t GetBitmapInfoSize() override { return static_cast<int32_t>(headerSize_); }
  int16_t FillBitmapInfo(plat::BitmapInfo* out) override;
  int16_t Create(const QonBSplitPath* path, const uint8_t* data, int32_t size) override;
  int16_t Close() override;
  int16_t BeginWrite() override;

  int32_t GetQuality() const { return quality_; }

private:
  int32_t width_ = 0, height_ = 0;
  QonBFpxFile file_;
  int32_t quality_ = 75;
  uint8_t* header_ = nullptr;
  uint32_t headerSize_ = 0;
  int32_t linesWritten_ = 0;
};
