// Conversions of the white-balance picker: a position on the picker (a
// rectangle spanning a window of the CIE 1976 u'v' plane), its chromaticity
// and the sRGB-encoded colour of that chromaticity (channels 0 blue,
// 1 green, 2 red, 0..255). It also carries the sRGB transfer curve as
// piecewise-linear tables, floating and fixed point.
//
// Every conversion fails with 0xFFFF until a source object is set; the
// picker's size, window, reference chromaticity and radius table are set
// by whoever configures the picker.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZVector2.h"
#include "QonE/engine/QonZLinearTable.h"

class QonEWBTargetCalc : public QonZObjContents {
public:
  // The transfer curve (256 points on [0, 1]) and the three tables.
  QonEWBTargetCalc();
  bool CanDelete() override { return true; }

  // Setters of the picker (none of them checks its values).
  void SetSource(QonZObjRef source) { source_ = source; }
  void SetPickerSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
  }
  // u' at the left edge, u' span, v' at the top edge, v' span.
  void SetWindow(double uLeft, double uSpan, double vTop, double vSpan) {
    window_[0] = uLeft;
    window_[1] = uSpan;
    window_[2] = vTop;
    window_[3] = vSpan;
  }
  void SetReference(const QonZVector2& uv) { reference_ = uv; }
  // Points (squared u'v' distance from the reference, brightness factor).
  int16_t SetRadiusTable(const QonZVector2* points, int32_t count) { return radius_.Build(points, count); }

  // position (x, y) -> chromaticity -> colour; the chromaticity is handed
  // out when asked for.
  int16_t PositionToColor(double colour[3], const QonZVector2& position, QonZVector2* uvOut);
  int16_t ChromaticityToPosition(QonZVector2* position, const QonZVector2& uv);
  int16_t ColorToPosition(QonZVector2* position, const double colour[3]);
  // 0xFFFF also for a chromaticity outside the sRGB gamut by more than
  // 0.0001 (after the colour is written).
  int16_t ChromaticityToColor(const QonZVector2& uv, double colour[3]);
  int16_t ColorToChromaticity(const double colour[3], QonZVector2* uv);

  const QonZSplineCurve& GetTransferCurve() const { return curve_; }
  QonZLinearTable& GetEncodeTable() { return encode_; }
  QonZLinearTableFixed& GetEncodeTableFixed() { return encodeFixed_; }
  QonZLinearTable& GetDecodeTable() { return decode_; }

private:
  QonZObjRef source_;
  QonZSplineCurve curve_;
  QonZLinearTable encode_;
  QonZLinearTableFixed encodeFixed_;
  QonZLinearTable decode_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  double window_[4] = {0, 0, 0, 0};
  QonZVector2 reference_;
  QonZLinearTable radius_;
};
