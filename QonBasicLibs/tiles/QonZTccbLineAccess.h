// Line reader or writer over a rectangle of a tiled image in one of eight
// orientations, numbered like the Exif orientation values: orientation n
// starts at the corner where Exif orientation n puts the first stored pixel.
//
//   n  first pixel               pixel step  line step  line length
//   1  (left, top)               (1, 0)      (0, 1)     width
//   2  (right - 1, top)          (-1, 0)     (0, 1)     width
//   3  (right - 1, bottom - 1)   (-1, 0)     (0, -1)    width
//   4  (left, bottom - 1)        (1, 0)      (0, -1)    width
//   5  (left, top)               (0, 1)      (1, 0)     height
//   6  (right - 1, top)          (0, 1)      (-1, 0)    height
//   7  (right - 1, bottom - 1)   (0, -1)     (-1, 0)    height
//   8  (left, bottom - 1)        (0, -1)     (1, 0)     height
//
// The blocks the current line crosses stay locked between calls while the
// lines stay in them, so a rotation locks each block once per block row or
// column; a writer keeps them write-locked until it moves on or closes.
// Where it writes a block in place (a block the image alone holds) it
// changes the bytes a line at a time under the image's lock, so that a
// reader of the image on another thread sees whole lines (one that locks a
// block the writer holds reads a copy of it as it is); private copies of
// shared or never written blocks are seen by nobody until they are let go.
//
// One access object serves one thread at a time (it may pass between
// threads that hand it over). A call that comes while another thread is
// inside the same object is refused with QON_TCCB_LINE_ACCESS (a debug build
// stops there) instead of corrupting the state both would share.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonZTccb.h"

class QonZTccbLineAccess {
public:
  QonZTccbLineAccess() = default;
  ~QonZTccbLineAccess() { Close(); }
  QonZTccbLineAccess(const QonZTccbLineAccess&) = delete;
  QonZTccbLineAccess& operator=(const QonZTccbLineAccess&) = delete;

  // rect null: the image's valid rectangle. 0xFFFF for a null image or an
  // empty rectangle, -1 for an orientation outside 1..8.
  int16_t Open(QonZTccb* tccb, int32_t orientation, bool write, const QonZRect* rect);
  // Starts at the first pixel with the given line length; -1 for a null
  // image, a length below 1 or a bad orientation.
  int16_t OpenAt(QonZTccb* tccb, int32_t firstX, int32_t firstY, int32_t lineLength, int32_t orientation,
                 bool write);
  // Copies the next line (line length pixels) out / in and steps on; -1 in
  // the wrong direction of use. On a block failure the start still advances.
  int16_t ReadLine(void* buffer);
  int16_t WriteLine(const void* pixels);
  // Brings the blocks of the current line into the cache: the byte offset of
  // the start in its block and where the line enters the following blocks.
  int16_t LockBlocks(int64_t* firstOffset, int64_t* otherOffset);
  // Unlocks the cached blocks, widens a written image's valid rectangle.
  int16_t Close();

  int32_t GetLineLength() const { return lineLength_; }
  int32_t GetBlocksPerLine() const { return blocksPerLine_; }
  int32_t GetFirst() const { return first_; }
  int32_t GetMiddle() const { return middle_; }
  int32_t GetLast() const { return last_; }

private:
  int16_t OpenAtUnguarded(QonZTccb* tccb, int32_t firstX, int32_t firstY, int32_t lineLength,
                          int32_t orientation, bool write);
  int16_t LockBlocksUnguarded(int64_t* firstOffset, int64_t* otherOffset);
  void CloseUnguarded();
  int16_t Transfer(uint8_t* buffer, bool toImage);
  void UnlockCache();

  std::atomic<bool> inUse_{false};

  QonZTccb* tccb_ = nullptr;
  int64_t startX_ = 0, startY_ = 0;
  int32_t blockWidth_ = 0, blockHeight_ = 0;
  int32_t lineLength_ = 0;
  int32_t blocksPerLine_ = 0;
  std::vector<QonZTccbBlockRef> cache_;
  int32_t dx_ = 0, dy_ = 0;
  int32_t bytesPerPixel_ = 0;
  int64_t byteStep_ = 0;
  int32_t first_ = 0, middle_ = 0, last_ = 0;
  int32_t lx_ = 0, ly_ = 0;
  int32_t write_ = 0;
  bool inPlace_ = false;  // a cached block is written in its own memory
  QonZRect written_{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
};

// The rectangle an oriented copy of rect occupies: moved to (0, 0) first with
// toOrigin; width and height exchanged for orientations 5 to 8.
QonZRect* TccbOrientedRect(QonZRect* out, const QonZRect& rect, int32_t orientation, bool toOrigin);

// Copies rect of the source (null: its valid rectangle) into the destination
// turned by the orientation: with orientOnReading the source is read in the
// orientation and written upright (display form back to stored form),
// otherwise read upright and written in the orientation (stored form to
// display form, as a viewer applies an Exif orientation). -1 for a missing
// image or no line memory; else the first line failure.
int16_t TccbCopyOriented(QonZTccb* dst, QonZTccb* src, int32_t orientation, const QonZRect* rect, bool toOrigin,
                         bool orientOnReading);
