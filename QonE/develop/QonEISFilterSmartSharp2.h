// Sharpening of developed 16-bit colour in two neighbourhood stages.
//
//   QonEISFilterSmartSharp2Preprocess  48 -> 4020: per pixel and channel the
//       detail, the pixel minus the mean of its 20 neighbours in the 5 x 5
//       window without corners
//   QonEISFilterSmartSharp2            4020 -> 48: isolated peaks and dips
//       of the detail are folded back against their 3 x 3 neighbourhood,
//       the detail goes through a three-range response (noise range
//       smoothed, middle range amplified, upper range with its own slope),
//       the channels' enhancements are optionally mixed, and the result is
//       added to the pixel
//
// Details are saturated to -32768..32767 when stored: a bright pixel beside
// dark ones in 16-bit data would otherwise wrap to the other sign and be
// sharpened the wrong way. The response is formed in 64-bit (and 128-bit
// for the products of two settings), so large settings cannot overflow;
// enhancements beyond +-2^48 are limited there, far beyond what changes an
// output word. Each line is computed whole on one thread; a pixel depends
// only on its neighbourhood, so with more than one thread the lines are
// split over them in blocks, each thread with work lines of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "QonE/server/QonEISFilterNxNBase.h"

// Format 4020: the source colour and its signed details, blue, green, red.
struct _QONESS2PPIXEL {
  uint16_t colour[3];
  int16_t detail[3];
};
static_assert(sizeof(_QONESS2PPIXEL) == 12);

constexpr int32_t kFormatSS2P = 4020;

// The most threads a sharpening stage splits its lines over: each thread
// of the main stage has work lines of its own (about 50 bytes a pixel of
// the line), and with four the pair's share of its pipeline thread is
// already below a quarter. (The develop chain gives the pair one thread:
// its pipeline thread carries the last stages, where waiting for the
// block's other threads on a loaded machine cost more than it saved.)
constexpr int32_t kMostSharpenThreads = 4;

class QonEISFilterSmartSharp2Preprocess : public QonEISFilterNxNBase {
public:
  static constexpr int32_t kClassId = 320;

  int32_t GetClassId() override { return kClassId; }
  int32_t GetPixelFormat() override { return kFormatSS2P; }
  int32_t GetBitsPerPixel() override { return 96; }
  int32_t GetBytesPerPixel() override { return 12; }

  // Accepts format 48 or none; another format: -1, not stored.
  int16_t SetSource(QonEImageServer* source) override;
  // (2, 2); -1 when the source is not of format 48.
  int16_t GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t width) override;
  int16_t ComputeLine(void* output, const void* input, int32_t width, uint32_t* diagnostic, int32_t part,
                      int32_t threadCount) override;
  int16_t OnEndRect() override { return 0; }
  int32_t GetMaxThreadCount() override { return kMostSharpenThreads; }
  int32_t GetLinesPerJob(int32_t width) override { return BlockLinesOfWidth(width); }

  // The form of the line kernel as for the main stage below.
  void SetLaneForm(int32_t form) { laneForm_ = form; }
  static int32_t BestLaneForm();

private:
  int32_t laneForm_ = BestLaneForm();
  // Per thread: the sums of lines -2 and +2 and of lines -1..+1 and the
  // centre line, word by word, and the details of a piece of the line.
  struct Work {
    std::vector<int32_t> sums;
    std::vector<int16_t> details;
  };
  std::vector<Work> work_;
};

class QonEISFilterSmartSharp2 : public QonEISFilterNxNBase {
public:
  static constexpr int32_t kClassId = 321;

  int32_t GetClassId() override { return kClassId; }
  int32_t GetPixelFormat() override { return 48; }
  int32_t GetBitsPerPixel() override { return 48; }
  int32_t GetBytesPerPixel() override { return 6; }

  // Accepts format 4020 or none; another format: -1, not stored.
  int16_t SetSource(QonEImageServer* source) override;
  // (1, 1); -1 when the source is not of format 4020.
  int16_t GetNeighbourhood(int32_t* nx, int32_t* ny, int32_t width) override;
  // Takes the thresholds from the node's level at every line (the
  // response table is made on the pulling thread before the line's or the
  // block's kernel runs).
  int16_t ReadLine(void* line) override;
  int16_t ComputeLine(void* output, const void* input, int32_t width, uint32_t* diagnostic, int32_t part,
                      int32_t threadCount) override;
  int16_t OnEndRect() override { return 0; }
  int32_t GetMaxThreadCount() override { return kMostSharpenThreads; }
  int32_t GetLinesPerJob(int32_t width) override { return BlockLinesOfWidth(width); }

  // p0 gain of positive details (1/256), p1 noise threshold and p2 upper
  // threshold (1/4096 of the level), p3 smoothing within the noise range
  // (1/256), p4 slope above the upper threshold (1/256), p5 fold-back
  // threshold (1/4096 of the level), p6 gain of negative details (1/256;
  // negative: p0 applies), p7 colour mixing 0..256. 0.
  virtual int16_t SetParam(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t p6,
                           int32_t p7);
  // Each pointer may be null. 0.
  virtual int16_t GetParam(int32_t* p0, int32_t* p1, int32_t* p2, int32_t* p3, int32_t* p4, int32_t* p5, int32_t* p6,
                           int32_t* p7);

  // The form of the line kernel: 0 pixel by pixel, 1 eight pixels at once
  // in 128-bit words, 2 sixteen at once in 256-bit words (AVX2). All give
  // the same bytes; a form the processor lacks runs as 1. The default is
  // the widest the processor has.
  void SetLaneForm(int32_t form) { laneForm_ = form; }
  static int32_t BestLaneForm();

private:
  // The line through the lane form on thread part, false when the table
  // does not allow it.
  bool LaneLine(uint16_t* out, const uint8_t* const* lines, int32_t width, int32_t part, int64_t t1, int64_t t3,
                int64_t m7);
  // Makes the response table for the settings and level.
  void RefreshTable(int64_t level);

  int32_t laneForm_ = BestLaneForm();
  // The table below in 32 bits when it fits (each word limited to
  // +-65536 without colour mixing, which leaves the sums the same).
  std::vector<int32_t> table32_;
  bool table32Valid_ = false;
  // Per thread: the detail planes of the window's lines by line number,
  // blue, green, red, each with a pixel before the line and a block after
  // it; the colour planes of the centre line and the output planes.
  static constexpr int32_t kSlots = 3;
  struct Work {
    std::vector<int16_t> planes;
    int32_t planeLength = 0;
    int32_t slotLine[kSlots] = {};
    std::vector<int32_t> out;
  };
  std::vector<Work> work_;

private:
  int32_t p_[8] = {0, 0, 0, 0, 0, 0, -1, 0};
  int32_t sourceFormat_ = 0;
  // The enhancement of each folded-back detail -32768..32768 under the
  // settings and the level the table was made for.
  std::vector<int64_t> table_;
  int64_t tableLevel_ = 0;
  bool tableValid_ = false;
};
