// Scan nodes: filters that hand every line on unchanged and gather
// statistics of the pixels that pass, so that they can stand at the end of
// a chain; Scan pulls a whole rectangle through the node to complete them.
// The statistics live in a separate counted result object that the caller
// takes over, so the node can go at once.
//
// QonEISScanHist keeps three histograms with per-channel minimum and
// maximum. Channels of three-sample pixels are samples 0 (blue), 1 (green),
// 2 (red). Bayer data (format 17) count by 2 x 2 cell c = ((y & 1) x 2 +
// (x & 1)) XOR pattern: cell 3 into histogram 0, cells 1 and 2 into
// histogram 1, cell 0 into histogram 2; minimum and maximum keep the green
// of the red rows (cell 1) apart in component 3.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/engine/QonEAnalysisColors.h"
#include "QonE/server/QonEImageServerFilter.h"

class QonEISScan : public QonEImageServerFilter {
public:
  int32_t GetClassId() override = 0;

  // Resolves the rectangle (null: GetRect, unclipped), takes the source's
  // pixel format and calls BeginScan; its failure is returned before the
  // source is asked. Then opens the source on the rectangle.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  // The source's next line into the buffer, then ScanLine on it. A null
  // buffer is read into the node's own line so the statistics stay whole.
  int16_t ReadLine(void* line) override;
  // EndScan (its status is not passed on), then the source's EndRect.
  int16_t EndRect() override;

  virtual int16_t BeginScan(const QonZRect& rect, int32_t format);
  virtual int16_t ScanLine(const void* pixels, const QonZRect& rect, int32_t row, int32_t format);
  virtual int16_t EndScan(const QonZRect& rect, int32_t format);
  // Pulls the rectangle (null: GetRect) through the node line by line,
  // stopping at the first failing line, or with kCancelled once a stop is
  // asked (QonZStopRequested, or the progress's cancel), looked at before
  // every line; EndRect always follows a successful BeginRect. The first
  // failing status, 0xFFFF when no line buffer can be had, else 0.
  virtual int16_t Scan(const QonZRect* rect, QonZProgress* progress);

protected:
  QonZRect scanRect_;
  int32_t scanLine_ = 0;
  int32_t scanFormat_ = 0;

private:
  std::vector<uint8_t> ownLine_;
};

class QonEISScanHistResult : public QonZObjContents {
public:
  bool CanDelete() override { return true; }

  struct Channel {
    int32_t pixelCount = 0;
    QonZBuffer<uint32_t> bins;
  };
  Channel channels[3];
  QonZColor4I minimum;
  QonZColor4I maximum;
};

class QonEISScanHist : public QonEISScan {
public:
  static constexpr int32_t kClassId = 602;

  int32_t GetClassId() override { return kClassId; }
  // n < 2: 0xFFFF, nothing changed.
  virtual int16_t SetBinCount(int32_t n);
  // 0xFFFF before any scan has begun; otherwise the holder takes a
  // reference to the current result.
  virtual int16_t GetResult(QonZObjRef* holder);

  // Formats 17, 24, 32, 48 and 64; a fresh result with zeroed bins.
  int16_t BeginScan(const QonZRect& rect, int32_t format) override;
  // Value v goes into bin B - 1 when v >= F (the largest of the source's
  // first three maximum values), else v x (B - 1) / F.
  int16_t ScanLine(const void* pixels, const QonZRect& rect, int32_t row, int32_t format) override;

private:
  int32_t binCount_ = 256;
  QonZObjRef result_;
  // Bin of every sample value under the full scale and bin count it was
  // made for (256 entries for 8-bit samples, 65536 for 16-bit).
  std::vector<uint32_t> binOf_;
  int64_t binOfFull_ = -1;
  int32_t binOfCount_ = 0;
};
