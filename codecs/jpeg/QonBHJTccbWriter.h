// Sink that writes decoded pixels (blue, green, red, alpha 255) straight into
// a tiled image of 4 bytes per pixel, keeping one block locked from one MCU
// to the next.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "codecs/jpeg/QonBHJImageWriter.h"

class QonBHJTccbWriter : public QonBHJImageWriter {
public:
  // Throws 0x1004 for a null frame or image, or an image of another pixel size.
  QonBHJTccbWriter(const QonBHJImageInfo* frame, QonZTccb* tccb);
  ~QonBHJTccbWriter() override;

  // Through a line writer of the image over the clipped rectangle.
  void WriteRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) override;
  // Into the locked blocks the rectangle covers.
  void WriteMcuRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* planes) override;

  // Lets the held block go and widens the image's valid rectangle by what
  // was written; rect (when given) receives that bounding rectangle.
  void Finish(QonZRect* rect);
  // The first failure status of a block lock or line write, 0 when none.
  int16_t GetWriteStatus() const { return writeStatus; }

  QonZTccb* tccb;
  int32_t blockWidth;
  int32_t blockHeight;
  QonZTccbBlockRef block;
  bool holding = false;
  QonZRect written;
  int16_t writeStatus = 0;

private:
  void Note(int16_t status) {
    if (status != 0 && writeStatus == 0) writeStatus = status;
  }
};
