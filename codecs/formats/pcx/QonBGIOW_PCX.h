// The PCX writer, also the DCX writer in DCX mode: 1-, 4-, 8- and 24-bit
// top-down pictures, coded row by row as they come. In DCX mode the page
// table goes first and is written again with the page offsets on Close.
//
// Per page: SetBitmapInfo and BeginImage (either order), WriteLines until
// every row is written, EndImage.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/formats/access/QonBGIOW.h"
#include "codecs/formats/pcx/QonBPcxCodec.h"

class QonBGIOW_PCX : public QonBGIOW {
public:
  QonBGIOW_PCX();
  ~QonBGIOW_PCX() override = default;

  void SetDcxMode(uint8_t on) { dcx_ = on != 0; }

  uint32_t GetVersion() override { return QON_BDLL_BUILTIN_VERSION; }
  int16_t GetClassName(char* out) override;
  int32_t GetPropertyCount() override { return 3; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;
  int16_t WriteLines(int32_t count, int32_t* written, const uint8_t* buffer) override;
  int16_t SetBitmapInfo(const plat::BitmapInfo* info, uint32_t size) override;
  int16_t SetImageCount(int32_t n) override;
  int32_t GetImageCount() override { return imageCount_; }
  int16_t ReservedW13(uint32_t) override { return -1; }
  int16_t BeginImage(int32_t index) override;
  int16_t Option17(int32_t value) override {
    option17_ = value;
    return value > 0 ? 0 : -1;
  }
  void Option18(uint32_t* out) override {
    if (begun_ && out) *out = static_cast<uint32_t>(imageCount_);
  }
  int16_t EndImage() override;
  int32_t GetBitmapInfoSize() override { return 0; }
  int16_t ReservedW25(uint32_t) override { return -1; }
  int16_t Close() override;
  int16_t ReservedW58(uint32_t) override { return 0; }
  int16_t ReservedW59(uint32_t) override { return 0; }
  int32_t GetHeight() override { return height_; }
  int32_t GetWidth() override { return width_; }
  int32_t GetBytesPerLine() override { return sourceRowBytes_; }

private:
  bool WriteAll(const uint8_t* bytes, int32_t n);
  int32_t CodeRow(const uint8_t* row);
  void FreeImage();

  uint32_t table_[1 + QON_DCX_MAX_PAGES] = {};  // magic, then the page offsets
  bool dcx_ = false;
  int32_t currentPage_ = -1;
  uint32_t pageStart_ = 0;
  bool begun_ = false;
  int32_t sourceRowBytes_ = 0;
  int32_t option17_ = 0;
  uint32_t pageBytes_ = 0;
  int32_t rowsWritten_ = 0;
  QonBPcxHeader header_;
  bool headerReady_ = false;
  std::unique_ptr<uint8_t[]> info_;
  std::unique_ptr<QonZDIB> bitmap_;  // attached to info_
  std::unique_ptr<uint8_t[]> plane_;  // one row's planes before coding
  std::unique_ptr<uint8_t[]> coded_;  // 8 x the source row
  bool headerWritten_ = false;
  int32_t width_ = 0, height_ = 0, bitCount_ = 0;
  int32_t bytesPerLine_ = 0, planes_ = 0, bitsPerPixel_ = 0;
  bool invertBits_ = false;
};
