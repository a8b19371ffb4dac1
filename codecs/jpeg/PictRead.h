// PICT decoder over a byte stream and a QonZDIB: an 8-bit bitmap with
// palette for indexed pictures (PackBitsRect), a 24-bit one otherwise.
// Rows outside the bitmap are clipped.
#pragma once

#include <cstdint>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "codecs/jpeg/CMacPictDecoder.h"

// The bytes of a picture, from its start.
class PictStream {
public:
  virtual ~PictStream();
  // Reads up to count bytes into buffer; answers the number read.
  virtual int32_t Read(uint8_t* buffer, int32_t count) = 0;
  // Back to the first byte; false when that fails.
  virtual bool Rewind() = 0;
};

// Receives the decode's progress as a percentage.
class PictProgressSink {
public:
  virtual ~PictProgressSink();
  virtual void Percent(int32_t percent) = 0;
};

class PictRead : public CMacPictDecoder {
public:
  PictRead();
  ~PictRead() override;

  void SetStream(PictStream* stream) { stream_ = stream; }
  void SetProgressSink(PictProgressSink* sink) { sink_ = sink; }

  // (Re)creates the bitmap: 8 bits per pixel when the indexed flag is set
  // (after GetInfo found a PackBitsRect), else 24; a negative height gives a
  // top-down bitmap. Null on failure.
  QonZDIB* CreateBitmap(int32_t width, int32_t height);
  QonZDIB* GetBitmap() { return &bitmap_; }

  void Progress(int32_t totalRows, int32_t rowsDone) override;
  void SetResolution(int32_t dpi) override;
  void PutRow48(const uint16_t* pixels, int32_t x, int32_t y, int32_t count) override;
  void PutRow8(const uint8_t* indexes, int32_t x, int32_t y, int32_t count) override;
  void SetPaletteEntry(int32_t index, const PictColor& colour) override;
  void Begin() override;
  void Read(int32_t count, uint8_t* buffer) override;
  void AlignWord() override;
  void End() override;

private:
  QonZDIB bitmap_;
  plat::RgbQuad palette_[256] = {};
  PictProgressSink* sink_ = nullptr;
  PictStream* stream_ = nullptr;
  uint32_t position_ = 0;
};
