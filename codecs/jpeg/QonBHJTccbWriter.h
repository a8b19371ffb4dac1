// Sink that writes decoded pixels (blue, green, red, alpha 255) straight into
// a tiled image of 4 bytes per pixel. The blocks of the block row being
// written stay locked from one MCU to the next, so that each block is locked
// once per block row rather than once per MCU row.
#pragma once

#include <cstdint>
#include <vector>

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
  void WriteMcuSubsampled(int32_t x, int32_t y, int32_t width, int32_t height, const QonBHJMcuPlanes& planes) override;

  // Lets the held block go and widens the image's valid rectangle by what
  // was written; rect (when given) receives that bounding rectangle.
  void Finish(QonZRect* rect);
  // The first failure status of a block lock or line write, 0 when none.
  int16_t GetWriteStatus() const { return writeStatus; }

  QonZTccb* tccb;
  int32_t blockWidth;
  int32_t blockHeight;
  QonZRect written;
  int16_t writeStatus = 0;

private:
  // The locked block at (column, row), locking it (and letting go of the
  // blocks of another row) when needed; null with the status noted when it
  // cannot be had.
  uint8_t* Block(int32_t column, int32_t row);
  void ReleaseBlocks();
  // Converts rows of samples into a block at (ox, oy).
  void ConvertInto(uint8_t* base, int32_t ox, int32_t oy, int32_t rows, int32_t cols, int32_t* const* planes,
                   int64_t offset, int32_t stride, QonBHJConversion form);

  // Calls convert(base, ox, oy, rows, cols, dy, dx) for each block piece of
  // the clipped MCU rectangle (dy, dx: the piece's place in the MCU).
  template <typename F>
  void ForMcuBlocks(int32_t x, int32_t y, int32_t width, int32_t height, F convert);

  struct Held {
    QonZTccbBlockRef ref;
    bool locked = false;
  };
  std::vector<Held> held_;  // by block column, for heldRow_
  int32_t heldRow_ = 0;
  int32_t heldCount_ = 0;
  bool mergeRow_ = false;  // the held row was written by WriteRect
  void Note(int16_t status) {
    if (status != 0 && writeStatus == 0) writeStatus = status;
  }
};
