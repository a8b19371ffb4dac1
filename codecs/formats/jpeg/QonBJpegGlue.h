// The glue through which the image layers drive libjpeg: the byte source
// and sink interface with its device-stream and storage forms, the callback
// record that stands where libjpeg would take a file, the error manager
// whose error exit returns to a saved jump context, 4,096-byte source and
// destination managers over the record, the decompressor and compressor
// objects, and the lossless rewrite that puts an APP0 segment into a
// finished JPEG stream.
//
// Every operation that calls libjpeg saves the jump context first and keeps
// no object with a destructor in the frames a jump may skip; when libjpeg
// fails, the libjpeg object is destroyed and the operation answers -1 (or
// null).
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "platform/BitmapInfo.h"

class QonBMRead;
class QonZStorage;

// Abstract byte source and sink of the glue.
class QonB_JpegFIO {
public:
  QonB_JpegFIO() = default;
  virtual ~QonB_JpegFIO() = default;
  QonB_JpegFIO(const QonB_JpegFIO&) = delete;
  QonB_JpegFIO& operator=(const QonB_JpegFIO&) = delete;

  virtual int32_t OpenRead() = 0;
  virtual int32_t Close() = 0;
  // Bytes read; 0 at the end or on failure.
  virtual int32_t Read(uint8_t* buffer, int32_t count) = 0;
  virtual int32_t Write(const uint8_t*, int32_t) { return -1; }
  virtual int32_t OpenWrite() { return -1; }
};

// Reads a device read stream (not owned; it stays open at Close).
class QonBGIOR_JPEG3NoDLL_FIO : public QonB_JpegFIO {
public:
  explicit QonBGIOR_JPEG3NoDLL_FIO(QonBMRead* stream) : stream_(stream) {}
  // Seeks the stream to its start.
  int32_t OpenRead() override;
  int32_t Close() override {
    opened_ = false;
    return 0;
  }
  int32_t Read(uint8_t* buffer, int32_t count) override;
  bool IsOpened() const { return opened_; }

private:
  QonBMRead* stream_;
  bool opened_ = false;
};

// Reads and writes a byte storage (not owned) at its position.
class QonB_JpegFIOZStorage : public QonB_JpegFIO {
public:
  explicit QonB_JpegFIOZStorage(QonZStorage* storage) : storage_(storage) {}
  int32_t OpenRead() override { return 0; }
  int32_t Close() override { return 0; }
  int32_t OpenWrite() override { return 0; }
  int32_t Read(uint8_t* buffer, int32_t count) override;
  int32_t Write(const uint8_t* buffer, int32_t count) override;

private:
  QonZStorage* storage_;
};

// Stands where libjpeg would take a file: read function, write function and
// the byte source or sink they work on.
struct JpegFileCallbacks {
  int32_t (*read)(uint8_t* buffer, int32_t count, JpegFileCallbacks* record);
  int32_t (*write)(const uint8_t* buffer, int32_t count, JpegFileCallbacks* record);
  QonB_JpegFIO* fio;
};
int32_t JpegReadCallback(uint8_t* buffer, int32_t count, JpegFileCallbacks* record);
int32_t JpegWriteCallback(const uint8_t* buffer, int32_t count, JpegFileCallbacks* record);

// A libjpeg error manager followed by the saved jump context. With silent
// set the error exit prints nothing.
struct JpegErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf context;
  bool silent;
};
// Installs libjpeg's defaults and the error exit that returns to context.
jpeg_error_mgr* JpegInstallErrorJump(JpegErrorJump* jump, bool silent);

// Bytes of one block the source and destination managers move.
constexpr int32_t QON_JPEG_IO_BLOCK = 4096;
// Source and destination managers over a callback record; their 4,096-byte
// buffers live in libjpeg's permanent pool.
void JpegUseCallbackSource(j_decompress_ptr cinfo, JpegFileCallbacks* record);
void JpegUseCallbackDestination(j_compress_ptr cinfo, JpegFileCallbacks* record);

// Most memory a decompressor takes (libjpeg fails the file beyond it).
constexpr long QON_JPEG_MAX_MEMORY = 512L << 20;

// Dots per metre of a JFIF density (unit 1 per inch, 2 per cm; else 0).
int32_t JpegDensityToPelsPerMeter(int32_t unit, int32_t density);

// Decompresses one JPEG stream from a byte source, one scanline at a time.
// Three-component images come out blue, green, red; CMYK in file order
// (colour mode 4); greyscale as one byte.
class QonBJpegDecompressor {
public:
  explicit QonBJpegDecompressor(QonB_JpegFIO* source);
  ~QonBJpegDecompressor();
  QonBJpegDecompressor(const QonBJpegDecompressor&) = delete;
  QonBJpegDecompressor& operator=(const QonBJpegDecompressor&) = delete;

  // Opens the source, reads the header and starts the decompression; 0,
  // the source's failure, or -1.
  int32_t Start();
  // Builds the BITMAPINFO of the output; 0 or -1.
  int32_t BuildBitmapInfo();
  int32_t GetBitmapInfoSize() const { return infoSize_; }
  int32_t CopyBitmapInfo(uint8_t* out) const;
  const plat::BitmapInfo* GetBitmapInfo() const { return reinterpret_cast<const plat::BitmapInfo*>(info_); }
  int32_t PrepareScanlines();
  // The next row into out (at least GetBytesPerLine bytes); out, or null at
  // the end or on failure.
  uint8_t* ReadScanline(uint8_t* out);
  int32_t EndScanlines();
  // Destroys the libjpeg object and closes the source.
  int32_t Finish();

  int32_t GetWidth() const { return started_ ? static_cast<int32_t>(cinfo_.output_width) : 0; }
  int32_t GetHeight() const { return started_ ? static_cast<int32_t>(cinfo_.output_height) : 0; }
  int32_t GetBytesPerLine() const { return (rowBytes_ + 3) / 4 * 4; }
  bool IsProgressive() const { return started_ && cinfo_.progressive_mode; }
  int32_t GetColourMode() const { return colourMode_; }
  int32_t GetLinesRead() const { return linesRead_; }
  // Density of the JFIF header as dots per metre.
  int32_t GetPelsPerMeterX() const;
  int32_t GetPelsPerMeterY() const;
  void SetStrict(bool on) { strict_ = on; }
  // Decodes at 1/denominator of the size (1, 2, 4 or 8; anything else is
  // taken as 1) from the next Start on; libjpeg scales in its transform.
  void SetScale(int32_t denominator) { scale_ = IsJpegScale(denominator) ? denominator : 1; }
  int32_t GetScale() const { return scale_; }
  static bool IsJpegScale(int32_t denominator) {
    return denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8;
  }

private:
  bool WarningsRefused() const { return strict_ && cinfo_.err->num_warnings > 0; }
  void Destroy();

  QonB_JpegFIO* source_;
  jpeg_decompress_struct cinfo_;
  JpegErrorJump jump_;
  JpegFileCallbacks record_;
  int32_t infoSize_ = 0;
  uint8_t* info_ = nullptr;
  int32_t rowBytes_ = 0;
  int32_t linesRead_ = 0;
  bool opened_ = false;
  bool created_ = false;
  bool started_ = false;
  int32_t colourMode_ = 0;
  bool strict_ = false;
  int32_t scale_ = 1;
};

// One side of a picture decoded at 1/denominator of its size: libjpeg
// rounds up, so a partial block at the edge still gives a pixel.
constexpr int32_t JpegScaledDimension(int32_t full, int32_t denominator) {
  return denominator < 1 || full < 1 ? 0 : static_cast<int32_t>((int64_t{full} + denominator - 1) / denominator);
}

// Compresses 24-bit blue-green-red lines into a byte sink with a JFIF
// header.
class QonBJpegCompressor {
public:
  explicit QonBJpegCompressor(QonB_JpegFIO* sink);
  ~QonBJpegCompressor();
  QonBJpegCompressor(const QonBJpegCompressor&) = delete;
  QonBJpegCompressor& operator=(const QonBJpegCompressor&) = delete;

  int32_t Start();
  int32_t SetImageSize(int32_t width, int32_t height, int32_t bits);
  void SetQuality(int32_t value);
  // Unit mode 1: values per inch; 2: values per metre (written per cm);
  // any other: no unit, density 0.
  void SetDensity(int32_t unitMode, int32_t horizontal, int32_t vertical);
  int32_t StartCompress();
  int32_t WriteLine(const uint8_t* line);
  int32_t FinishCompress();
  int32_t Close();

  int32_t GetQuality() const { return quality_; }
  int32_t GetRowBytes() const { return rowBytes_; }
  int32_t GetLinesWritten() const { return linesWritten_; }

private:
  QonB_JpegFIO* sink_;
  jpeg_compress_struct cinfo_;
  JpegErrorJump jump_;
  JpegFileCallbacks record_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t bits_ = 0;
  int32_t rowBytes_ = 0;
  int32_t quality_ = 75;
  bool opened_ = false;
  bool created_ = false;
  int32_t linesWritten_ = 0;
  int32_t unitMode_ = 0;
  int32_t horizontal_ = 0;
  int32_t vertical_ = 0;
};

// Copies a JPEG stream losslessly (DCT coefficients) from input to output
// with a JFIF 1.02 header and one APP0 segment of the given bytes after it.
struct JpegRewriteRequest {
  QonB_JpegFIO* output;
  QonB_JpegFIO* input;
  const uint8_t* segment;
  int32_t segmentLength;
};
// 0, -1, or the failure of an OpenRead.
int32_t RewriteJpegWithApp0(const JpegRewriteRequest& request);
