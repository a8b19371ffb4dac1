// Doubling of the lines of 16-bit colour (format 48): even output lines copy
// a source line, odd ones lie between two source lines, as their mean (mode
// 0) or, in mode 1, through the fine six-line cubic where the column is not
// smooth. Output line 2k + 1 always lies between source lines k and k + 1,
// whichever line a rectangle starts at.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/geometry/CubicSegment.h"
#include "QonE/server/QonEISFilterResizeBase.h"

class QonEISFilter2xV : public QonEISFilterResizeBase {
public:
  static constexpr int32_t kClassId = 330;

  QonEISFilter2xV() = default;

  int32_t GetClassId() override { return kClassId; }
  // A source of another format than 48: -1 and not stored; none is accepted.
  int16_t SetSource(QonEImageServer* source) override;

  // Top and bottom doubled.
  int16_t MapFromSource(QonZRect* out, const QonZRect& source, const QonZRect& reference) override;
  // Top and bottom halved (truncating toward zero).
  int16_t MapToSource(QonZRect* out, const QonZRect& output, const QonZRect& reference) override;

  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;

  // -1 and no change for a mode other than 0 and 1.
  virtual int16_t SetMode(int32_t mode);
  virtual int16_t GetMode(int32_t* mode);

  // One word between s[2] and s[3] of six samples (s[0..5] the source lines
  // -2 .. +3 around the upper one) in the mode.
  static uint16_t Interpolate(const int32_t* s, int32_t mode, CubicSegment* cubic);

private:
  QonZRect outRect_;
  int32_t nextOutputLine_ = 0;
  int32_t mode_ = 0;
  CubicSegment cubic_;
};
