// Line reader or writer over a rectangle of a tiled image, top to bottom,
// through a band buffer of one block row, so that each block is locked once
// per band. Writers combine each line with the image by a transfer mode
// (TccbTransferPixels.h) and may merge identical blocks when done. One
// accessor belongs to one thread; no block stays locked between calls.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"

class QonZTccb;
class LookUpTableSet;

class QonZTccbSequential {
public:
  // Use QonZTccb::OpenSequential, which also prepares the virtual memory.
  QonZTccbSequential(QonZTccb* tccb, const QonZRect& rect, bool write, uint8_t optimizeMode, uint8_t compare,
                     int32_t transferMode, const uint8_t* colour, const LookUpTableSet* table);
  // A writer flushes its last band and merges when asked to.
  virtual ~QonZTccbSequential();
  QonZTccbSequential(const QonZTccbSequential&) = delete;
  QonZTccbSequential& operator=(const QonZTccbSequential&) = delete;

  // False when the rectangle's band cannot be sized (the accessor is unusable).
  bool IsValid() const { return valid_; }

  // The next line's pixels (valid until the next call), or null: writer, no
  // memory, a block that cannot be read, or past the last line.
  const uint8_t* ReadLine();
  // Writes the next line (null skips it: the image keeps its pixels there).
  // 55129 for a reader, 55533 without band memory, a block failure of the
  // band flush, -1 past the last line.
  int16_t WriteLine(const void* pixels);
  // Reads the block row under the next line into the band.
  int16_t FillBand();
  // Writes the band's pending lines into the blocks.
  int16_t FlushBand();

  int32_t GetLineIndex() const { return lineIndex_; }

private:
  bool AllocBand();
  int16_t FillBandAt(int64_t y);

  QonZTccb* tccb_;
  QonZRect rect_;
  QonZRect blocks_;  // x0, y0, x1, y1
  bool write_;
  uint8_t optimizeMode_;
  uint8_t compare_;
  int32_t mode_;
  uint8_t colour_[4] = {0, 0, 0, 0};
  const LookUpTableSet* table_;
  int32_t blockWidth_ = 0;
  int32_t blockHeight_ = 0;
  int32_t width_ = 0;
  int32_t bytesPerPixel_ = 0;
  int64_t bandWidth_ = 0;  // pixels
  int64_t xOffset_ = 0;
  std::unique_ptr<uint8_t[]> band_;
  std::vector<uint8_t> skipped_;  // per band row: a skipped line
  int64_t bandTop_ = 0;
  int32_t lineIndex_ = 0;
  bool valid_ = false;
};
