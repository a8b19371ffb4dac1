// Writes a JFIF JPEG file from 24-bit blue-green-red lines through libjpeg,
// with an optional JPEG-coded thumbnail in a JFXX segment. The image is
// compressed into memory first; Close writes the finished stream to the
// output storage, unchanged or, with a thumbnail, copied losslessly (DCT
// coefficients) into a stream that carries the JFXX segment after the JFIF
// header. QonBGEjpgJFXX offers it as an encoder of the codec layer.
//
// Statuses: -1 wrong state or a libjpeg failure, -2 a format other than 24
// bits, -3 the shrinker refused the sizes, -4 the thumbnail does not fit in
// a segment even at quality 0, -5 out of memory.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "codecs/formats/codec/QonBGCodecBase.h"
#include "codecs/formats/codec/QonB_Thumbnail.h"
#include "codecs/formats/jpeg/QonBJpegGlue.h"

// Largest thumbnail JPEG a JFXX segment takes.
constexpr int32_t QON_JFXX_MAX_THUMBNAIL = 65525;

class QonB_EjpgJFXX {
public:
  explicit QonB_EjpgJFXX(QonZStorage* output) : output_(output) {}
  virtual ~QonB_EjpgJFXX();
  QonB_EjpgJFXX(const QonB_EjpgJFXX&) = delete;
  QonB_EjpgJFXX& operator=(const QonB_EjpgJFXX&) = delete;

  // Resets every setting: box and canvas 160 x 160, quality and thumbnail
  // quality 75, letterbox off in black, exact canvas on, density 0.
  virtual int32_t Open();
  // Writes the file out; answers the first failure (a short write to the
  // output storage included). The writer is closed afterwards in any case.
  virtual int32_t Close();
  virtual bool IsOpen() { return open_; }
  virtual int32_t SetImageFormat(int32_t width, int32_t height, int32_t bits, int32_t extra);
  virtual int32_t GetImageFormat(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits, int32_t* extra);
  virtual int32_t WriteLine(const uint8_t* line);
  virtual int32_t GetRowBytes() { return rowBytes_; }
  virtual int32_t BeginEncode();
  virtual int32_t EndEncode();
  virtual bool IsEncoding() { return encoding_; }
  virtual int32_t GetLinesWritten() { return linesWritten_; }
  virtual int32_t SetQuality(int32_t value);
  // 0 or a negative size turns the thumbnail off.
  virtual int32_t SetThumbnailBox(int32_t width, int32_t height);
  // A negative value takes the image quality.
  virtual int32_t SetThumbnailQuality(int32_t value);
  virtual int32_t SetThumbnailFit(bool letterbox, uint8_t red, uint8_t green, uint8_t blue);
  virtual int32_t SetThumbnailExact(bool exact);
  // Unit mode 1: per inch; 2: per metre; other: no unit.
  virtual int32_t SetDensity(int32_t horizontal, int32_t vertical, int32_t unitMode);

  int32_t GetThumbnailWidth() const { return thumbWidth_; }
  int32_t GetThumbnailHeight() const { return thumbHeight_; }
  int32_t GetCanvasWidth() const { return canvasWidth_; }
  int32_t GetCanvasHeight() const { return canvasHeight_; }

private:
  void ComputeThumbnailSize();
  int32_t EncodeThumbnail(QonB_JpegFIO* sink, const uint8_t* pixels, int32_t quality);
  int32_t WriteOutput();
  void FreeAll();

  QonZStorage* output_;
  QonB_JpegFIOZStorage* sink_ = nullptr;
  QonBJpegCompressor* compressor_ = nullptr;
  QonZStorageMemoryWrite* memory_ = nullptr;
  bool encoding_ = false;
  bool open_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bits_ = 0;
  int32_t extra_ = 0;
  int32_t linesWritten_ = 0;
  int32_t rowBytes_ = 0;
  int32_t quality_ = 75;
  QonB_Thumbnail* scaler_ = nullptr;
  int32_t boxWidth_ = 160;
  int32_t boxHeight_ = 160;
  int32_t canvasWidth_ = 160;
  int32_t canvasHeight_ = 160;
  int32_t thumbWidth_ = 0;
  int32_t thumbHeight_ = 0;
  int32_t thumbQuality_ = 75;
  bool letterbox_ = false;
  uint8_t red_ = 0;
  uint8_t green_ = 0;
  uint8_t blue_ = 0;
  bool exact_ = true;
  int32_t horizontal_ = 0;
  int32_t vertical_ = 0;
  int32_t unitMode_ = 0;
};

// A storage that writes to a codec stream (not owned).
class QonBGEjpgJFXXStorage : public QonZStorage {
public:
  explicit QonBGEjpgJFXXStorage(QonBGFioBase* stream) : stream_(stream) {}
  // -1 when nothing was written; otherwise *length becomes the bytes
  // written, which may be fewer than asked.
  int16_t Write(const void* src, int32_t* length) override;

private:
  QonBGFioBase* stream_;
};

class QonBGEjpgJFXX : public QonBGEncodeBase {
public:
  explicit QonBGEjpgJFXX(QonBGFioBase* stream);
  ~QonBGEjpgJFXX() override;

  int32_t Open(int32_t) override { return inner_.Open(); }
  int32_t Close() override { return inner_.Close(); }
  bool IsOpen() override { return inner_.IsOpen(); }
  int32_t SetImageInfo(int32_t width, int32_t height, int32_t bits, int32_t) override {
    return inner_.SetImageFormat(width, height, bits, 0);
  }
  int32_t GetImageInfo(int32_t* width, int32_t* height, int32_t* rowBytes, int32_t* bits, int32_t* compression,
                       int32_t, int32_t) override {
    return inner_.GetImageFormat(width, height, rowBytes, bits, compression);
  }
  int32_t SetProperty(uint32_t, const void*, int32_t, int32_t, int32_t) override { return 0; }
  int32_t GetProperty(uint32_t id, void* out, int32_t item, int32_t image, int32_t resolution) override;
  int32_t WriteLine(const uint8_t* line) override { return inner_.WriteLine(line); }
  int32_t GetLineBytes() override { return inner_.GetRowBytes(); }
  int32_t BeginEncode(int32_t) override { return inner_.BeginEncode(); }
  int32_t EndEncode() override { return inner_.EndEncode(); }
  bool IsEncoding() override { return inner_.IsEncoding(); }
  int32_t GetLinePosition() override { return inner_.GetLinesWritten(); }
  int32_t Reserved15(uint32_t value) override { return inner_.SetQuality(static_cast<int32_t>(value)); }
  virtual int32_t SetThumbnailBox(int32_t width, int32_t height) { return inner_.SetThumbnailBox(width, height); }
  virtual int32_t SetThumbnailQuality(int32_t value) { return inner_.SetThumbnailQuality(value); }
  virtual int32_t SetThumbnailFit(bool letterbox, uint8_t red, uint8_t green, uint8_t blue) {
    return inner_.SetThumbnailFit(letterbox, red, green, blue);
  }
  virtual int32_t SetThumbnailExact(bool exact) { return inner_.SetThumbnailExact(exact); }
  // Unit 0, 1 or 2; any other value is taken as 0.
  virtual int32_t SetDensity(int32_t horizontal, int32_t vertical, int32_t unit) {
    return inner_.SetDensity(horizontal, vertical, unit == 1 || unit == 2 ? unit : 0);
  }

  QonB_EjpgJFXX& GetWriter() { return inner_; }
  QonBGFioBase* GetStream() { return stream_; }

private:
  QonBGFioBase* stream_;
  QonBGEjpgJFXXStorage storage_;
  QonB_EjpgJFXX inner_;
};
