// Reader of the JPEG preview embedded in a Pentax raw file: the JPEG that
// the first directory naming one (JPEGInterchangeFormat) points to, decoded
// row by row into 32-bit pixels (blue, green, red, alpha 255). Only colour
// (YCbCr) previews are taken. Not a line reader of the raw base: the
// dispatcher shows it in place of the sensor data when asked.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/core/QonZBuffer.h"

class QonZStorage;
class QonBHJpegReadStorage;
class QonBHJDIBWriter;
struct QonBHJImageInfo;

class QonBRawReadScreenNail {
public:
  QonBRawReadScreenNail();
  virtual ~QonBRawReadScreenNail();
  QonBRawReadScreenNail(const QonBRawReadScreenNail&) = delete;
  QonBRawReadScreenNail& operator=(const QonBRawReadScreenNail&) = delete;

  // -1 when already open, without a preview, for a preview that is not a
  // colour JPEG or cannot be started (nothing is then held); else the
  // metadata's status on failure. The storage (not owned) must stay until
  // Close. Width and height are optional.
  virtual int16_t Open(QonZStorage* storage, int32_t* width, int32_t* height);
  // 0 when it was open, else -1; releases everything either way.
  virtual int16_t Close();
  // The next row of width 4-byte pixels (valid until the next call), or
  // null when not open or no row comes.
  virtual uint8_t* ReadNextLine();

  bool IsOpen() const { return open_ != 0; }
  // True while the reader holds a decoder, a writer, a header or a buffer.
  bool HoldsAnything() const;

private:
  void Release();

  std::unique_ptr<QonBHJpegReadStorage> decoder_;
  std::unique_ptr<QonBHJDIBWriter> writer_;
  std::unique_ptr<QonBHJImageInfo> header_;
  QonZBuffer<uint8_t> row_;
  QonZBuffer<uint8_t> output_;
  int32_t width_ = 0;
  uint8_t open_ = 0;
};
