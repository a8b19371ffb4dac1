// Base of the filters whose output has another size or geometry than their
// input (zoom, rotate). Execute works out the destination size, the source
// steps per destination pixel (as doubles and in 1/1024, 1/1048576 and
// 1/65536), the legal format pairs and the 16-bit background; a ring of R
// recent source rows lets the subclass's kernels address source pixels by
// column and row relative to the current position while the base reads
// ahead, skips, repeats border lines and rewinds. Source lines come from the
// run's reader or, without one, from a source filter named in the block.
//
// Ring rows -(R - A) .. A - 1 are addressable; row 0 is the row at ring index
// head. One run per object at a time; no locks.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "codecs/raw/cpu/QonZAreaBase.h"
#include "imaging/filters/QonFBase.h"

// The parameter block. It holds pointers, so on 64-bit builds it is larger
// than the 136 bytes Init reports (the block size callers know it by).
struct AreaParam {
  int32_t destWidth;         // -1: derived from scale
  int32_t destHeight;        // read when destWidth is not -1
  int32_t destBitsPerPixel;  // -1: the source's
  int32_t reserved0;
  double scale;  // size factor and step when destWidth is -1; default step
  double angle;  // degrees, read by the rotate filter
  int32_t reserved1[4];
  QonFBase* sourceFilter;  // delivers source lines when the run has no reader
  int32_t mode;            // bits read by the subclass
  int16_t (*rewindCallback)(void* context);             // restarts the source at its first line
  int32_t (*skipCallback)(void* context, int32_t n);    // skips n source lines, answers how many
  void* callbackContext;   // first argument of both callbacks and of the reader
  uint8_t background[4];   // blue, green, red, alpha
  int32_t clampToSource;   // the rotate filter's colour clamp
  int32_t reserved2;
  double originX;  // source position of destination pixel 0 and line 0
  double originY;
  double stepX;  // explicit source steps; -1.0: derived
  double stepY;
  int32_t reserved3;
  uint8_t backgroundMode;    // 0 times 16, 1 through a gamma table, 2 background16
  uint16_t background16[4];  // blue, green, red, alpha
  double backgroundGamma;    // for backgroundMode 1
};

// mode = (mode without the mask bits) | bits; 0.
int16_t AreaParamSetModeBits(AreaParam* params, int32_t mask, int32_t bits);

class QonFAreaBase : public QonFBase, public QonZAreaBase {
public:
  static constexpr uint32_t kParamSize = 136;

  QonFAreaBase();
  ~QonFAreaBase() override;

  // Frees the buffers; {0, 136}; the shared tables.
  int16_t Init(FilterInfo* info) override;
  int16_t SetDefaultParam(void* block) override;
  // Prepares a run (0xFFFF without params; kFilterBadFormat for a format or
  // pair it does not take; 0xFFFF, before anything is allocated, for a
  // destination or source size below 1 or a line past 32 bits; -1 when a
  // buffer cannot be allocated). out gets the destination's size and format.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  // Keeps a non-null line context as the callback context and the line
  // pointer; the subclass produces the line. 0.
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override;
  int16_t ResetRun() override;
  // 8, 24, 32, 48 and 64.
  int16_t CheckBitsPerPixel(int32_t bits) override;

  // Destination side.
  virtual bool SeekLine(int32_t y);
  virtual int32_t SkipLines(int32_t n);
  virtual uint32_t GetPixel(int32_t x, int32_t y);
  virtual bool HasPixelAtOrigin();
  virtual int32_t GetOutputWidth();
  virtual int32_t GetOutputHeight();
  // Source side.
  virtual bool LoadLines(int32_t n);
  virtual int32_t SkipSourceLines(int32_t n);
  virtual bool Rewind();
  virtual int32_t WrapRingIndex(int32_t i);
  virtual uint8_t* GetRingLine(int32_t i);
  virtual uint8_t* GetSourcePixel(int32_t x, int32_t row);
  virtual int32_t GetSample8(int32_t x, int32_t row, int32_t channel);
  virtual void GetPixelSamples(int32_t x, int32_t row, int32_t* destination);
  virtual int32_t GetSample(int32_t x, int32_t row, int32_t channel);
  virtual int16_t ReadSourceLine(void* context, void* buffer);

  // Sets the ring geometry and allocates R rows of one source row stride
  // each (the subclass calls it in its Execute); false when memory runs out.
  bool SetRing(int32_t lines, int32_t ahead);

  // What the kernels read.
  int32_t GetRingLines() const { return ringLines_; }
  int32_t GetLinesAhead() const { return linesAhead_; }
  int32_t GetRingHead() const { return ringHead_; }
  int32_t GetNextSourceLine() const { return nextSourceLine_; }
  int32_t GetCurrentLine() const { return currentLine_; }
  double GetSourcePosition() const { return sourcePosition_; }
  double GetStepX() const { return stepX_; }
  double GetStepY() const { return stepY_; }
  int32_t GetStepX1024() const { return stepX1024_; }
  int32_t GetStepY1024() const { return stepY1024_; }
  int32_t GetStepX20() const { return stepX20_; }
  int32_t GetStepY20() const { return stepY20_; }
  int32_t GetStepX16() const { return stepX16_; }
  bool IsSource8() const { return source8_ != 0; }
  bool IsDest8() const { return dest8_ != 0; }
  int32_t GetDestBitsPerPixel() const { return destBits_; }
  const uint8_t* GetBackground8() const { return background8_; }
  const uint16_t* GetBackground16() const { return background16_; }
  bool HasMmx() const { return mmx_; }
  bool HasSse() const { return sse_; }

protected:
  void ClearRunState();
  void FreeBuffers();

  // 1. The run.
  const FilterRunDescription* source_ = nullptr;
  FilterRunDescription* dest_ = nullptr;
  FilterLineReader reader_ = nullptr;
  const AreaParam* params_ = nullptr;
  // 2, 3. From the block.
  int16_t (*rewindCallback_)(void*) = nullptr;
  int32_t (*skipCallback_)(void*, int32_t) = nullptr;
  void* callbackContext_ = nullptr;
  QonFBase* sourceFilter_ = nullptr;
  // 4, 5.
  int32_t ringLines_ = 6;
  int32_t linesAhead_ = 3;
  bool mmx_ = false;
  bool sse_ = false;
  // 6. Source geometry.
  int32_t rowStride_ = 0;
  int32_t sourceWidth_ = 0;
  int32_t sourceHeight_ = 0;
  int32_t sourceBytesPerPixel_ = 0;
  int32_t lineBytes_ = 0;
  int32_t lastPixelOffset_ = 0;
  // 7.
  int32_t nextSourceLine_ = 0;
  int32_t sourceBits_ = 0;
  double sourcePosition_ = 0;
  int32_t channels_ = 0;
  // 8. Destination.
  int32_t currentLine_ = 0;
  int32_t destHeight_ = 0;
  int32_t destWidth_ = 0;
  int32_t destBits_ = 0;
  int32_t destBytesPerPixel_ = 0;
  void* outLine_ = nullptr;
  // 9. Work line, ring.
  QonZBuffer<uint8_t> workLine_;
  int32_t ringHead_ = 0;
  QonZBuffer<uint8_t*> ringPointers_;
  QonZBuffer<uint8_t> ringRows_;
  // 10.
  uint8_t source8_ = 1;
  uint8_t dest8_ = 1;
  // 11. Steps.
  double stepY_ = 0;
  double stepX_ = 0;
  int32_t stepY1024_ = 0;
  int32_t stepX1024_ = 0;
  int32_t stepY20_ = 0;
  int32_t stepX20_ = 0;
  int32_t stepX16_ = 0;
  // 12.
  QonZBuffer<int32_t> columnOffsets_;
  // 13.
  uint8_t firstLoad_ = 1;
  // 14.
  uint8_t background8_[4] = {};
  uint16_t background16_[4] = {};

private:
  void CopyRingRow(int32_t to, int32_t from);
};
