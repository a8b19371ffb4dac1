// The tone stage of the raw domain: every sample goes through one lookup
// table per colour channel, built per rectangle from a curve per channel
// (linearisation, black level and white-balance gain in one step). It works
// in place on the caller's line, for raw mosaics (format 17, the channel of
// each sample from the source's layout code), 16-bit colour (48) and MV1x
// pixels (4010), and optionally repairs highlights where one or two
// channels pass the level all three can still reach.
//
// Curves map the normalised level x = sample / level to y; a table entry is
// y x level, truncated into 0..65535 (a non-finite value gives 0). An empty
// curve is the identity.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/server/QonEImageServerFilter.h"

class QonEISDevelopNonlinear : public QonEImageServerFilter {
public:
  static constexpr int32_t kClassId = 471;
  enum { kBlue = 0, kGreen = 1, kRed = 2 };

  QonEISDevelopNonlinear() = default;
  ~QonEISDevelopNonlinear() override = default;

  int32_t GetClassId() override { return kClassId; }
  // 0xFFFF for a source of a format other than 17, 48 and 4010.
  int16_t SetSource(QonEImageServer* source) override;
  // The source's level, the three channels mapped through their curves at
  // 1.0 (all three the smallest of them while highlight repair is on).
  int16_t GetMaxPixel(uint16_t out[4]) override;

  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;

  // Curves from black levels (normalised, 0..1) and gains: each channel is 0
  // up to its black level and rises by its gain (red: gainRed x k, green:
  // k, blue: gainBlue x k, k = gain, divided by 1 - the largest black level
  // when normalise is set) above it; a linearisation curve per channel (blue,
  // green, red) with two or more points goes first. -1 and nothing changed
  // when normalising with a largest black level of 1 or more.
  virtual int16_t SetParam(double blackRed, double blackGreen, double blackBlue, double gainRed, double gainBlue,
                           double gain, uint8_t normalise, const QonZSplineCurve* linearisation);
  // Copies the points of each curve as they are; null empties a channel. 0.
  virtual int16_t SetCurves(const QonZSplineCurve* blue, const QonZSplineCurve* green, const QonZSplineCurve* red);
  // a, b: shares (of 256) of a channel's excess over the common level
  // counted in the pixel sum and kept in the channel; c: boost of the grey
  // fill in sixteenths (below 1: no boost). a or b negative switch repair
  // off; either above 256 gives -1 without change.
  virtual int16_t SetHighlight(int32_t a, int32_t b, int32_t c);

  const QonZSplineCurve& GetCurve(int32_t channel) const { return curves_[channel]; }
  // The channel's table of the current rectangle (null before BeginRect).
  const QonZBuffer<uint16_t>& GetTable(int32_t channel) const { return tables_[channel]; }
  bool IsHighlightRepairOn() const { return repair_ != 0; }

  // The repair of one pixel (words blue, green, red after the tables) under
  // the common level L and the settings.
  static void RepairPixel(uint16_t* w, int32_t L, int32_t a, int32_t b, int32_t c);

private:
  static bool Accepts(int32_t format) { return format == 17 || format == 48 || format == 4010; }
  int16_t BuildTable(int32_t channel, int32_t level);

  QonZSplineCurve curves_[3];
  QonZBuffer<uint16_t> tables_[3];
  QonZRect rect_;
  int32_t line_ = 0;
  int32_t format_ = 0;
  int32_t code_ = 0;
  uint8_t repair_ = 0;
  int32_t a_ = 0;
  int32_t b_ = 0;
  int32_t c_ = 0;
};
