// The four-curve tone-curve surface: master, red, green and blue curves, of
// which the current channel is edited and drawn on top with its markers in
// the channel's colour, and a sampled colour (the indicator) marked on the
// current curve.
#pragma once

#include <array>
#include <cstdint>

#include "Brelmonte/TccbToneCurve.h"

class TccbToneCurveRGB : public TccbToneCurve {
public:
  enum : int32_t { kMaster = 0, kRed = 1, kGreen = 2, kBlue = 3 };

  TccbToneCurveRGB();

  // Rounds the input to 255 from 255 x >= 254.5.
  QonZPoint* GetCurveValue(QonZPoint* out, double x) override;
  void Draw() override;
  void Create(const QonZRect& rect) override;
  // The four marker images in the current channel's colour (the given
  // images are not used).
  void CreateMarkerImages(QonZTccb* normal, QonZTccb* selected, QonZTccb* disabled) override;

  void SetChannel(int32_t channel, bool paint);
  int32_t GetChannel() const { return m_channel; }
  void ResetAllCurves(bool paint);
  using TccbToneCurve::GetCurve;
  using TccbToneCurve::SetCurve;
  // A channel's curve; -1 for a null out or a channel outside 0..3.
  int16_t GetCurve(QonZSplineCurve* out, int32_t channel);
  int16_t SetCurve(const QonZSplineCurve* source, int32_t channel, bool paint);
  // AddPoint on a given channel's curve.
  int32_t AddPointToChannel(int32_t channel, const QonZPoint& pixel, bool paint);
  // The colour as blue, green, red.
  void SetIndicator(const uint8_t colour[3], bool show, bool paint);
  QonZPoint* GetIndicatorPoint(QonZPoint* out, int32_t channel);
  // A point at each channel's indicator position; then the current
  // channel's point there, when hit at an index above 0, is dragged.
  void AddIndicatorPoints(plat::Window* window);
  QonZTccb* GetIndicatorImage() { return m_markerImage[kMarkerIndicator]; }
  // The channel's colour as a pixel.
  static uint32_t ChannelColor(int32_t channel);

  uint8_t m_indicatorColor[3] = {0, 0, 0};
  uint8_t m_showIndicator = 0;

protected:
  QonZSplineCurve& Curve() override { return m_curves[size_t(m_channel)]; }

private:
  int32_t m_channel = kMaster;
  std::array<QonZSplineCurve, 4> m_curves;
};
