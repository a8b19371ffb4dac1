// Sources of the JPEG encoder. A source describes the frame and delivers
// the samples of one component over a small area: level-shifted and scaled
// by 256 (a luminance of 0..255 gives -32768..32512), 32-bit signed.
// QonBHJTccbReader reads a tiled image of blue, green, red bytes per pixel;
// QonBHJRowReader the rows of such pixels that a caller hands over in order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "codecs/jpeg/QonBHJImageInfo.h"
#include "codecs/jpeg/QonBHJProductTables.h"

class QonBHJImageReader {
public:
  virtual ~QonBHJImageReader() = default;
  // width x height samples of the component, row by row, for the area whose
  // top-left corner is (x, y) in frame coordinates; 0 or a storage status.
  virtual int16_t ReadBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component,
                            int32_t* out) = 0;
  virtual bool GetFrameInfo(QonBHJImageInfo* info) = 0;
  virtual void SetDensity(int32_t vertical, int32_t horizontal) {
    yDensity = vertical;
    xDensity = horizontal;
  }
  // The samples of components 0, 1 and 2 over one area in one pass, each
  // as ReadBlock gives them; false when this source cannot (the caller then
  // uses ReadBlock), else true with 0 or a storage status in *status.
  virtual bool ReadComponents(int32_t, int32_t, int32_t, int32_t, int32_t* const*, int16_t*) { return false; }

  int32_t yDensity = 72;
  int32_t xDensity = 72;
};

// The standard quantisation tables (ITU-T T.81 K.1 luminance, K.2
// chrominance), natural order.
extern const uint16_t kJpegStandardLuminanceQuant[64];
extern const uint16_t kJpegStandardChrominanceQuant[64];

class QonBHJTccbReader : public QonBHJImageReader {
public:
  // Throws QonBHJXERR 0x1000 for a null image.
  explicit QonBHJTccbReader(QonZTccb* tccb);
  ~QonBHJTccbReader() override;
  QonBHJTccbReader(const QonBHJTccbReader&) = delete;
  QonBHJTccbReader& operator=(const QonBHJTccbReader&) = delete;

  int16_t ReadBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component, int32_t* out) override;
  // With the computed products, for an area inside one block of the image.
  bool ReadComponents(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* out,
                      int16_t* status) override;
  // Three components (1: 1 x 1, tables 0; 2 and 3: 2 x 2, tables 1), the
  // standard tables, YCbCr; false for a null info.
  bool GetFrameInfo(QonBHJImageInfo* info) override;
  // That frame for a given size and density.
  static void FillStandardFrame(QonBHJImageInfo* info, int32_t width, int32_t height, int32_t xDensity,
                                int32_t yDensity);
  // Lets go of the block held between reads.
  void ReleaseBlock();
  bool UsesDirectAccess() const { return direct_; }

private:
  int16_t Acquire(int32_t column, int32_t row);

  QonZTccb* tccb_;
  QonZRect rect_;
  int32_t bytesPerPixel_ = 0;
  int32_t blockWidth_ = 0;
  int32_t blockHeight_ = 0;
  int32_t bytesPerBlockRow_ = 0;
  bool direct_ = true;
  QonZTccbBlockRef ref_;
  int32_t heldColumn_ = -1;
  int32_t heldRow_ = -1;
  bool holding_ = false;
  uint8_t* private_ = nullptr;
  const uint8_t* data_ = nullptr;
  // Products per component computed instead of looked up (same values).
  bool computed_ = false;
  QonBHJProductForm forms_[3][3] = {};
  bool signsKnown_ = true;
  // The forms' shifts are those of the AVX2 kernel.
  bool usualShifts_ = false;
};

// Rows of 4-byte pixels (blue, green, red, unused) pulled in order, top to
// bottom, each once, as the areas asked for reach them; a window of the last
// rows is kept. The band form of the encoder asks for one MCU row of areas
// after the other, so the window always holds what it reads; an area above
// the window is a read failure, never other samples. The samples are the
// tiled reader's for the same pixels.
class QonBHJRowReader : public QonBHJImageReader {
public:
  // Fills the next row (width pixels); 0 or a status, which every later read
  // answers too.
  using Pull = std::function<int16_t(uint8_t* row)>;
  static constexpr int32_t kWindowRows = 32;

  // Throws QonBHJXERR 0x1000 for a size below 1 or a missing pull, and the
  // memory error when the window cannot be had.
  QonBHJRowReader(int32_t width, int32_t height, Pull pull);
  ~QonBHJRowReader() override;
  QonBHJRowReader(const QonBHJRowReader&) = delete;
  QonBHJRowReader& operator=(const QonBHJRowReader&) = delete;

  int16_t ReadBlock(int32_t x, int32_t y, int32_t width, int32_t height, int32_t component, int32_t* out) override;
  bool ReadComponents(int32_t x, int32_t y, int32_t width, int32_t height, int32_t* const* out,
                      int16_t* status) override;
  // The tiled reader's frame for the size.
  bool GetFrameInfo(QonBHJImageInfo* info) override;
  int32_t RowsPulled() const { return pulled_; }

private:
  // Pulls rows until row last is in; 0, the pull's status, or a read
  // failure when row first has left the window.
  int16_t Reach(int32_t first, int32_t last);
  const uint8_t* Row(int32_t y) const { return window_.get() + size_t(y % kWindowRows) * size_t(rowBytes_); }

  int32_t width_;
  int32_t height_;
  size_t rowBytes_;
  Pull pull_;
  std::unique_ptr<uint8_t[]> window_;
  int32_t pulled_ = 0;
  int16_t status_ = 0;
  bool computed_ = false;
  QonBHJProductForm forms_[3][3] = {};
  bool signsKnown_ = true;
};
