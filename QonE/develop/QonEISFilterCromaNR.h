// Chroma noise reduction of developed colour: blotches of false colour go
// while every pixel keeps its luminance c0 + 2 c1 + c2 (c0, c1, c2 the
// colour words in pixel order: blue, green, red).
//
//   QonEISFilterCromaNRPreprocess  any colour source -> 4021: the colour,
//       a guide colour (the pixel blended with its box mean by the
//       effective strength) and a similarity threshold per pixel
//   QonEISFilterCromaNRH           4021 -> 4022: along the line, the mean
//       chromaticity of the neighbours whose guide lies within the
//       threshold of the pixel's own
//   QonEISFilterCromaNRV           4022 -> 48: the same along the column,
//       over the colours of the horizontal pass
//   QonEISFilterCromaNR            4021 -> 48: the square-window form of
//       the same transfer (the chain uses the two passes instead)
//
// Every stage splits its lines over threads: with more than one thread in
// blocks of whole lines, each thread with work lines of its own (the
// horizontal pass and the square-window form over as many threads as they
// are given, the pre-pass and the vertical pass, whose work lines are
// larger, over up to four), else a line's pixels by the split mode. Each
// thread writes only the pixels its walk claims, so the bytes do not depend
// on the thread count or mode.
//
// 8-bit sources (formats 24 and 32) are taken as they are: their samples
// become the 16-bit words unscaled (the develop chain feeds only 4010 and
// 48), so their thresholds and colours stay on the 8-bit scale of their
// level.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonE/server/QonEISFilterNxNBase.h"

// Format 4021: the unfiltered colour, the guide colour, the threshold.
struct _QONECNRPPIXEL {
  uint16_t colour[3];
  uint16_t guide[3];
  uint16_t threshold;
};
static_assert(sizeof(_QONECNRPPIXEL) == 14);

// Format 4022: the colour after the horizontal pass and the threshold.
struct _QONECNRHPIXEL {
  uint16_t colour[3];
  uint16_t threshold;
};
static_assert(sizeof(_QONECNRHPIXEL) == 8);

constexpr int32_t kFormatCNRP = 4021;
constexpr int32_t kFormatCNRH = 4022;

class QonEISFilterCromaNR : public QonEISFilterNxNBase {
public:
  static constexpr int32_t kClassId = 323;

  QonEISFilterCromaNR() = default;
  // The worker reads this stage's members: it goes first.
  ~QonEISFilterCromaNR() override;

  int32_t GetClassId() override { return kClassId; }
  int32_t GetPixelFormat() override { return 48; }
  int32_t GetBitsPerPixel() override { return 48; }
  int32_t GetBytesPerPixel() override { return 6; }
  // A pixel needs nothing but the window: any count.
  int32_t GetMaxThreadCount() override { return kMaxThreads; }
  int32_t GetLinesPerJob(int32_t width) override { return BlockLinesOfWidth(width); }
  // The most threads of the pre-pass and the vertical pass.
  static constexpr int32_t kMostWorkLineThreads = 4;

  // A source of a format the stage does not read: -1 and not stored; none
  // is accepted.
  int16_t SetSource(QonEImageServer* source) override;

  // (radius, radius); -1 when the source's format is not one the kernel
  // reads (BeginRect fails).
  int16_t GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t width) override;
  int16_t ComputeLine(void* output, const void* input, int32_t width, uint32_t* diagnostic, int32_t part,
                      int32_t threadCount) override;
  int16_t OnEndRect() override { return 0; }

  // Strength 0..256 (not kept) and radius 3..9, or -1 for (6 strength +
  // 128) / 256 + 3; the third value is not read. -1 and no change for a
  // value out of range, else 0.
  virtual int16_t SetParam(int32_t strength, int32_t radius, int32_t third);

  // Turns the colour axis on for two values above 0 whose basis can be
  // inverted; otherwise off with both values -1.0. 0.
  int16_t SetColorAxis(double first, double second);

  int32_t GetRadius() const { return radius_; }
  bool IsColorAxisOn() const { return axisOn_ != 0; }
  void GetColorAxis(double* first, double* second) const {
    *first = axis_[0];
    *second = axis_[1];
  }
  // Row-major 3 x 3.
  const double* GetBasis() const { return basis_; }
  const double* GetInverseBasis() const { return inverse_; }

  // The form of the line kernel on one thread: 0 pixel by pixel, 1 in
  // 128-bit words, 2 in 256-bit words (AVX2; run as 1 where the processor
  // lacks it). All give the same bytes; the default is the widest the
  // processor has.
  void SetLaneForm(int32_t form) { laneForm_ = form; }
  static int32_t BestLaneForm();

protected:
  // Whether the kernel reads sources of the format.
  virtual bool Reads(int32_t format) const { return format == kFormatCNRP; }
  // New colour of a pixel whose centre colour is c, from the sums s of the
  // m colours (or guides) taken into its mean; written to out[0..2].
  void Transfer(const int64_t s[3], int32_t m, const int32_t c[3], uint16_t* out) const;

  int32_t radius_ = 5;
  double axis_[2] = {-1.0, -1.0};
  double inverse_[9] = {};
  double basis_[9] = {};
  uint8_t axisOn_ = 0;
  int32_t laneForm_ = BestLaneForm();
  // The source's format as BeginRect found it.
  int32_t sourceFormat_ = 0;
};

class QonEISFilterCromaNRPreprocess : public QonEISFilterCromaNR {
public:
  static constexpr int32_t kClassId = 322;

  QonEISFilterCromaNRPreprocess() { radius_ = 1; }

  int32_t GetClassId() override { return kClassId; }
  int32_t GetPixelFormat() override { return kFormatCNRP; }
  int32_t GetBitsPerPixel() override { return 112; }
  int32_t GetBytesPerPixel() override { return 14; }

  // Also takes the reference level: the truncated mean of the source
  // level's first three words.
  int16_t GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t width) override;
  int16_t ComputeLine(void* output, const void* input, int32_t width, uint32_t* diagnostic, int32_t part,
                      int32_t threadCount) override;

  // Strength 0..256; radius 1 or 2, or -1 for (strength + 128) / 256 + 1;
  // sensitivity 0..256, or -1 for min(4 strength, 256). -1 and no change
  // for a value out of range, else 0.
  int16_t SetParam(int32_t strength, int32_t radius, int32_t sensitivity) override;
  int32_t GetMaxThreadCount() override { return kMostWorkLineThreads; }

  int32_t GetStrength() const { return strength_; }
  int32_t GetSensitivity() const { return sensitivity_; }
  int32_t GetReferenceLevel() const { return level_; }

protected:
  bool Reads(int32_t format) const override;

private:
  template <class Sample, int32_t Stride, int32_t R, bool Mv1x>
  void Run(uint16_t* out, const uint8_t* const* lines, int32_t part, int32_t threadCount);

  int32_t strength_ = 128;
  int32_t sensitivity_ = 128;
  int32_t level_ = 0;
  uint8_t prefetch_ = 0;
  // Column sums of the box, four words (three channels) per column, a row
  // per part.
  QonZBuffer<int32_t> columns_;
  int32_t columnStride_ = 0;
  int32_t columnRows_ = 0;
  // Per thread, for whole lines in lanes: the sums of the box's lines word
  // by word and the box means of the line; the first four words of each
  // MV1x pixel of the window's lines, by line number, so that the box sums
  // run over four words a pixel, not seven.
  static constexpr int32_t kSlots = 6;
  struct Work {
    std::vector<int32_t> vertical;
    std::vector<uint16_t> means;
    std::vector<uint16_t> compact;
    int32_t compactLength = 0;
    int32_t compactLine[kSlots] = {};
  };
  std::vector<Work> work_;
};

class QonEISFilterCromaNRH : public QonEISFilterCromaNR {
public:
  static constexpr int32_t kClassId = 324;

  int32_t GetClassId() override { return kClassId; }
  int32_t GetPixelFormat() override { return kFormatCNRH; }
  int32_t GetBitsPerPixel() override { return 64; }
  int32_t GetBytesPerPixel() override { return 8; }

  // Each part has planes of its own: any count.
  int32_t GetMaxThreadCount() override { return kMaxThreads; }
  // A line depends only on its own source line: blocks of whole lines.
  int32_t GetLinesPerJob(int32_t width) override { return BlockLinesOfWidth(width); }

  // (radius, 0).
  int16_t GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t width) override;
  int16_t ComputeLine(void* output, const void* input, int32_t width, uint32_t* diagnostic, int32_t part,
                      int32_t threadCount) override;

private:
  // The guides of a run as three planes of 32-bit words, per part (parts_
  // of them), so that
  // four pixels are compared with a neighbour at once.
  QonZBuffer<int32_t> planes_;
  int32_t planeLength_ = 0;
  int32_t parts_ = 0;
};

class QonEISFilterCromaNRV : public QonEISFilterCromaNR {
public:
  static constexpr int32_t kClassId = 325;

  int32_t GetClassId() override { return kClassId; }

  // (0, radius).
  int16_t GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t width) override;
  int16_t ComputeLine(void* output, const void* input, int32_t width, uint32_t* diagnostic, int32_t part,
                      int32_t threadCount) override;
  int32_t GetMaxThreadCount() override { return kMostWorkLineThreads; }

protected:
  bool Reads(int32_t format) const override { return format == kFormatCNRH; }

private:
  // The line on one thread (part) through its planes below.
  void VectorLine(uint16_t* out, const uint8_t* const* lines, int32_t width, int32_t part);
  // Per thread, for whole lines: the colours of the window's lines as three
  // planes of 32-bit words each, made once a line and kept by line number
  // for the rectangle in 2 radius + 2 slots, so that four pixels are
  // compared with a neighbour at once.
  static constexpr int32_t kSlots = 20;
  QonZBuffer<int32_t> planes_;
  int32_t planeLength_ = 0;
  int32_t slots_ = 0;
  int32_t parts_ = 0;
  int32_t slotLine_[kMostWorkLineThreads][kSlots] = {};
};
