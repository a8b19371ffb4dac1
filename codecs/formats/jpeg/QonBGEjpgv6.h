// The JPEG encoder of the codec layer: compresses blue-green-red lines with
// libjpeg straight into a codec stream, one scanline at a time. Options:
// quality (Reserved15), resolution (property 5), progressive output
// (property 11) and the camera layout without JFIF header whose tables sit
// in one DQT and one DHT segment (property 21). Every failure answers -1;
// after a libjpeg failure the encoder must be opened again.
#pragma once

#include <cstdint>

#include "codecs/formats/codec/QonBGCodecBase.h"
#include "codecs/formats/jpeg/QonBJpegGlue.h"

constexpr uint32_t QON_BG_PROP_EXIF_LAYOUT = 21;

// Properties 2 (extension count 2), 3 and 4 (item 0 "jpg", 1 "jpeg" and
// their filter texts) of the JPEG encoders; -1 for another item or id, or
// without out.
int32_t QonBGJpegTextProperty(uint32_t id, void* out, int32_t item);

// A JPEG sink over a codec stream (not owned).
class QonBGFioJpegSink : public QonB_JpegFIO {
public:
  explicit QonBGFioJpegSink(QonBGFioBase* stream) : stream_(stream) {}
  int32_t OpenRead() override { return 0; }
  int32_t Close() override { return 0; }
  int32_t OpenWrite() override { return 0; }
  int32_t Read(uint8_t* buffer, int32_t count) override {
    return stream_ ? stream_->Read(buffer, count, nullptr) : 0;
  }
  int32_t Write(const uint8_t* buffer, int32_t count) override { return stream_ ? stream_->Write(buffer, count) : 0; }

private:
  QonBGFioBase* stream_;
};

class QonBGEjpgv6 : public QonBGEncodeBase {
public:
  explicit QonBGEjpgv6(QonBGFioBase* stream);
  ~QonBGEjpgv6() override;

  int32_t Open(int32_t mode) override;
  int32_t Close() override;
  bool IsOpen() override { return open_; }
  // 24 bits: rows padded to 4 bytes; 32 bits: 4 bytes a pixel, the fourth
  // byte is not coded.
  int32_t SetImageInfo(int32_t width, int32_t height, int32_t bits, int32_t image) override;
  int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits, int32_t* compression,
                       int32_t image, int32_t resolution) override;
  int32_t SetProperty(uint32_t id, const void* value, int32_t item, int32_t image, int32_t resolution) override;
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t WriteLine(const uint8_t* line) override;
  int32_t GetLineBytes() override { return rowBytes_; }
  int32_t BeginEncode(int32_t reserved) override;
  int32_t EndEncode() override;
  bool IsEncoding() override { return encoding_; }
  int32_t GetLinePosition() override { return linesWritten_; }
  // The quality, clamped to 1 .. 100.
  int32_t Reserved15(uint32_t value) override;

  int32_t GetQuality() const { return quality_; }
  bool IsProgressive() const { return progressive_ != 0; }

private:
  int32_t Fail();
  void WriteCombinedTables();

  QonBGFioBase* stream_;
  QonBGFioJpegSink sink_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bits_ = 24;
  int32_t linesWritten_ = 0;
  int32_t rowBytes_ = 0;
  int32_t quality_ = 80;
  bool open_ = false;
  bool created_ = false;
  jpeg_compress_struct cinfo_;
  JpegErrorJump jump_;
  JpegFileCallbacks record_;
  int32_t progressive_ = 0;
  QonBGResolution resolution_;
  bool encoding_ = false;
  bool exifLayout_ = false;
  // The first line writes the camera layout's tables.
  bool tablesPending_ = false;
};
