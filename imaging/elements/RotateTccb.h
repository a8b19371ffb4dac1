// Turning a 32-bit tiled image, or a rectangle of it, by any angle into
// another 32-bit tiled image. Quarter turns (90, 180, 270 degrees within a
// relative 1e-10) copy pixels exactly; modes 0 and 3 take the nearest source
// pixel in fixed point (mode 0 as a coarse preview computing one pixel in
// sixteen); every other mode resamples through the rotate filter (mode 1
// alpha-weighted bilinear, others the alpha-weighted spline).
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "imaging/filters/QonFRotate.h"
#include "imaging/filters/RotatedGeometry.h"
#include "imaging/filters/ZoomedRendering.h"

// The background of the nearest-pixel way: white, fully transparent
// (blue, green, red, alpha in memory).
inline constexpr uint32_t kRotateBackgroundPixel = 0x00FFFFFFu;

// Feeds a QonFRotate from a rectangle of a tiled image. Lives on its
// caller's stack for one run.
class RotateLineSource {
public:
  RotateLineSource() = default;
  ~RotateLineSource();
  RotateLineSource(const RotateLineSource&) = delete;
  RotateLineSource& operator=(const RotateLineSource&) = delete;

  // Starts the filter's run over sourceRect of source (32-bit) into a square
  // of side, centred on (centreX, centreY) in source coordinates. Mode 1
  // takes the alpha-weighted bilinear kernel, any other the alpha-weighted
  // spline. False when the run or the reader cannot start.
  bool Begin(QonZTccb* source, const QonZRect& sourceRect, int32_t side, double centreX, double centreY,
             double angle, int32_t mode);
  // The filter's line reader: lineBytes bytes of the next source line; 0,
  // or -10409 when the reader gives none.
  static int16_t ReadSourceLine(void* lineSource, void* buffer);

  QonFRotate& Filter() { return rotate_; }
  int32_t GetSide() const { return side_; }

private:
  QonZTccb* source_ = nullptr;
  QonFRotate rotate_;
  QonZTccbSequential* reader_ = nullptr;
  int32_t lineBytes_ = 0;
  uint8_t running_ = 0;
  int32_t side_ = 0;
  FilterRunDescription run_{};
  AreaParam params_{};
};

// Renders source (or sourceRect of it, null: its valid rectangle and centre)
// turned by angle degrees (counter-clockwise on the screen) about
// (centreX, centreY) into dest, the centre landing on (pointX, pointY);
// destRect null: the turned rectangle's bounds, the point the truncated
// centre. Progress goes to callback in bands of 32 lines; its non-zero
// answer stops the work and is stored through status. True when everything
// requested was written. A quarter turn needs a destRect of the turned
// rectangle's size (else false, nothing written); other turns need the
// point inside destRect.
bool RotateTccb(QonZTccb* source, const QonZRect* sourceRect, double centreX, double centreY, QonZTccb* dest,
                const QonZRect* destRect, int32_t pointX, int32_t pointY, double angle, int32_t mode, void* userArg,
                ZoomBandCallback callback, int16_t* status);

// 90, 180 or 270 when angle is a quarter turn, else 0.
int32_t QuarterTurnOf(double angle);
