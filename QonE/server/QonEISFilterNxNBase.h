// Base of the stages that compute each output pixel from an N x N
// neighbourhood of source pixels (distortion, sharpening, chroma noise
// reduction, the red-blue stage). Per pull it asks the stage for its
// half-widths (GetNeighbourhood), sets up the line window of the
// line-buffered base and runs the stage's kernel (ComputeLine) for every
// output line, split over the pulling thread and the stage's workers
// (QonEThread) when the stage has more than one thread. In diagnostic-image mode the
// kernel also fills a line of 32-bit pixels per output line, kept as a tile
// image of the output rectangle until the next BeginRect.
//
// The kernel's input is the source line itself when the stage needs no
// neighbourhood (nx = ny = 0), else the window-line pointer table (p[0] the
// centre line, p[-k] and p[k] k rows away, each with nx valid pixels beyond
// either end). Nothing is allocated per line.
//
// A stage whose kernel depends only on the row it computes may answer more
// than one line from GetLinesPerJob. The window then holds that many lines
// more below its centre, and one job computes the block of lines from the
// requested one on: the split mode walks the block's lines instead of the
// line's pixels (each line whole on one thread: ComputeLine gets thread
// count 1 and the thread's index as part), and the following requests are
// served from the block. The workers are woken once a block, not once a
// line. Only with more than one thread, and not while a diagnostic image is
// recorded.
#pragma once

#include <algorithm>
#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonE/server/QonEImageServerFilterBuffer.h"
#include "QonE/server/QonEThread.h"

class QonEISFilterNxNBase : public QonEImageServerFilterBuffer, public QonEThread {
public:
  QonEISFilterNxNBase() = default;
  // Quits the worker before the members it reads go.
  ~QonEISFilterNxNBase() override;

  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  // A null line moves the window on without running the kernel (the
  // diagnostic line of a skipped row is zero).
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;
  int16_t GetRequestedRect(QonZRect* out) override;

  // The stage's half-widths for lines of width pixels; a non-zero status
  // fails BeginRect.
  virtual int16_t GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t width) = 0;
  // Computes the pixels of the output line that belong to part (0 ..
  // threadCount - 1) under the split mode; diagnostic is null unless an image is recorded.
  virtual int16_t ComputeLine(void* output, const void* input, int32_t width, uint32_t* diagnostic, int32_t part,
                              int32_t threadCount) = 0;
  // The stage's own clean-up at the end of a pull.
  virtual int16_t OnEndRect() = 0;
  // Lines one job computes for lines of width pixels (1: one line, its
  // pixels split over the threads).
  virtual int32_t GetLinesPerJob(int32_t width);

protected:
  // A worker's part of the current line or block.
  int16_t DoWorkerPart(int32_t part) override;
  // The pull row of the line the kernel computes on thread part.
  int32_t KernelRow(int32_t part) const { return part >= 0 && part < kMaxThreads ? kernelRow_[part] : 0; }
  // The rows a kernel may read above and below its centre line.
  int32_t KernelMarginY() const { return GetMarginY() - (blockLines_ - 1); }
  // Drops the computed block: the next line computes a block from its row
  // on (for a stage whose settings changed between lines).
  void DiscardBlock() { blockFirst_ = blockEnd_ = 0; }
  // Lines a job for a stage whose kernel depends only on the row (its output
  // and its window's source pixels counted).
  int32_t BlockLinesOfWidth(int32_t width) {
    return BlockLinesFor(int64_t{width} * (GetBytesPerPixel() + SourceBytesPerPixel()));
  }

  QonZRect pullRect_;
  int32_t pullRow_ = 0;
  int32_t nx_ = 0;
  int32_t ny_ = 0;

private:
  void DropDiagnostic();
  // The block's lines that belong to part under the split mode.
  void ComputeBlockPart(int32_t part);
  // Computes the block that starts at the current row.
  int16_t ComputeBlock();

  QonZBuffer<uint8_t> singleLine_;
  QonZTccbLineAccess diagnosticAccess_;
  QonZBuffer<uint32_t> diagnosticLine_;
  uint8_t recording_ = 0;
  // The current line's kernel arguments, stored before the worker is woken.
  void* argOutput_ = nullptr;
  const void* argInput_ = nullptr;
  int32_t argWidth_ = 0;
  uint32_t* argDiagnostic_ = nullptr;

  // Lines per job in this pull, and the block computed last: rows
  // [blockFirst_, blockEnd_), their bytes and statuses.
  int32_t blockLines_ = 1;
  int32_t blockFirst_ = 0;
  int32_t blockEnd_ = 0;
  int32_t blockLineBytes_ = 0;
  QonZBuffer<uint8_t> block_;
  QonZBuffer<int16_t> blockStatus_;
  int32_t kernelRow_[kMaxThreads] = {};
};
