// The GIF and plain-TIFF writer of the general layer: keeps the 24-bit
// picture it is handed line by line in a sparse tiled image and writes the
// file when it closes, GIF through the colour layer's reducing GIF writer,
// TIFF as one uncompressed RGB strip layout of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "codecs/formats/access/QonBGIOW.h"
#include "codecs/formats/codec/QonBTileImage.h"

constexpr int32_t QON_DC1_FORMAT_GIF = 2;
constexpr int32_t QON_DC1_FORMAT_TIFF = 3;
constexpr uint32_t QON_PROP_QUALITY = 0x73000005;
constexpr uint32_t QON_PROP_INTERLACE = 0x73000006;
constexpr uint32_t QON_PROP_TRANSPARENT = 0x7300000a;
// A TIFF that could not be written, or was written short.
constexpr int16_t QON_DC1_TIFF_FAILED = -10202;

// The phase callbacks' position: 100, 200, 300 or 400 (phases 0, 1, 2, any
// other) plus percent / 4.
int32_t QonBDC1PhasePosition(int32_t phase, int32_t percent);

// Writes the picture's channels 2, 1, 0 as an uncompressed little-endian
// TIFF in strips of 8 rows; callback (100, row * 100 / height) after each
// row (a nonzero answer is passed on but does not stop the write). 0, or
// -10202 when the file cannot be made or a write falls short.
int16_t WriteTiffFile(const char* path, const QonBTileImage* picture, int32_t (*callback)(int32_t, int32_t));

// Marks (channel 3 = 255) the pixels equal to the transparent colour when
// one is given, then writes the GIF. 0 when written, -1 otherwise.
int16_t WriteGifFile(const char* path, QonBTileImage* picture, uint8_t interlace, const uint8_t* colour,
                         int32_t (*callback)(int32_t, int32_t));

class QonBGIOW_DC1 : public QonBGIOW {
public:
  QonBGIOW_DC1();
  ~QonBGIOW_DC1() override;

  // 2 GIF, 3 TIFF; any other index -1.
  int16_t SelectFormat(int32_t index);

  uint32_t GetVersion() override { return 0x301; }
  int16_t GetClassName(char* out) override;
  // Either row order is taken: a positive height is a bottom-up picture.
  bool CheckBitmapInfo(const plat::BitmapInfoHeader* header) override;
  int32_t GetPropertyCount() override { return 4; }
  int16_t GetPropertyByIndex(int32_t index, QonBTypedValue* out) override;
  int16_t GetProperty(uint32_t code, QonBTypedValue* out) override;
  int16_t WriteLines(int32_t count, int32_t* written, const uint8_t* buffer) override;
  int16_t SetBitmapInfo(const plat::BitmapInfo* info, uint32_t size) override;
  int16_t SetImageCount(int32_t n) override { return n == 1 ? 0 : -1; }
  int16_t BeginImage(int32_t index) override;
  int16_t Option17(int32_t value) override;
  void Option18(uint32_t* out) override;
  int16_t EndImage() override {
    pictureOpen_ = false;
    return 0;
  }
  int16_t SetOptionByIndex(int32_t index, const QonBTypedValue* value) override;
  int16_t SetOption(uint32_t code, const QonBTypedValue* value) override;
  int32_t GetBitmapInfoSize() override { return static_cast<int32_t>(infoSize_); }
  int16_t Close() override;
  int16_t ReservedW25(uint32_t) override { return 0; }

  bool IsPictureOpen() const { return pictureOpen_; }
  const QonBTileImage* Picture() const { return picture_.get(); }

private:
  static int32_t GifPhase(int32_t phase, int32_t percent);
  static int32_t TiffPhase(int32_t phase, int32_t percent);

  bool pictureOpen_ = false;
  int32_t option17_ = 0;
  uint32_t infoSize_ = 0;
  std::unique_ptr<uint8_t[]> info_;
  std::unique_ptr<QonBTileImage> picture_;
  int32_t lineBytes_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t received_ = 0;
  bool topDown_ = false;
  int32_t format_ = 0;
  int16_t quality_ = 75;
  uint8_t otherOption_ = 0;
  uint8_t transparent_ = 0;
  uint8_t interlace_ = 0;
  uint8_t colour_[3] = {0, 0, 0};
};
