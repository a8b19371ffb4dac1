// Image writers of the older JPEG decoder. The decoder hands rectangles of
// samples, one plane per component (width x height signed 32-bit values,
// four times the sample and centred on zero); JDIBWriter converts them to
// blue, green, red bytes of a caller's bottom-up 24-bit DIB.
#pragma once

#include <cstdint>

#include "codecs/jpeg/JDIBHeader.h"
#include "codecs/jpeg/JPEGDecoder.h"

class JImageWriter {
public:
  JImageWriter() = default;
  virtual ~JImageWriter();
  JImageWriter(const JImageWriter&) = delete;
  JImageWriter& operator=(const JImageWriter&) = delete;

  virtual void WriteRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) = 0;
};

class JDIBWriter : public JImageWriter {
public:
  // header must describe an uncompressed 24-bit bitmap of positive width and
  // height (else JXERR 1); bits hold height rows of JDIBRowStride24(width)
  // bytes. Neither is owned. Writes are clipped to the smaller of the frame
  // and the bitmap.
  JDIBWriter(const JImageInfo* info, const JDIBHeader* header, uint8_t* bits);

  void WriteRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) override;

  int32_t GetStride() const { return stride_; }

private:
  const JImageInfo* info_;
  uint8_t* bits_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t stride_ = 0;
  int32_t colourKind_ = 0;
};
