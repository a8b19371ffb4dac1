// The tone-curve editor for a master curve and three channel curves
// (master, red, green, blue), one of them shown and edited at a time, with
// a marker colour that can be added to all four as control points.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Brelmonte/TccbToneCurve.h"

class TccbToneCurveRGB : public TccbToneCurve {
public:
  enum : int32_t { kMaster = 0, kRed = 1, kGreen = 2, kBlue = 3 };

  int16_t Setup(const QonZRect& rect) override;
  // Shows and edits another curve (0..3).
  void SelectCurve(int32_t curve, bool redraw);
  int32_t ShownCurve() const { return shown_; }
  // The points of a curve (the shown one as edited).
  std::vector<TccbCurvePoint> GetCurve(int32_t curve) const;
  // The colour picked in the preview; the flag says whether it is shown.
  void SetMarker(uint8_t red, uint8_t green, uint8_t blue, bool flag);
  // Adds the marker colour to each curve at its input (the master at the
  // luma 0.299 R + 0.587 G + 0.114 B, the channels at their component,
  // each / 255 within 0.002..0.999) with the output the curve gives there;
  // a point that would fall outside the display rectangle is not added.
  // Then the new point of the shown curve, when hit and not the first,
  // becomes current through DragPoint.
  void AddMarkerPoints(plat::Window* window);

  // Stored blue, green, red, then the flag.
  uint8_t m_marker[4] = {0, 0, 0, 0};

private:
  std::array<std::vector<TccbCurvePoint>, 4> curves_;
  int32_t shown_ = kMaster;
};
