// The bilinear demosaic: raw mosaic (format 17) to colour (format 48). The
// missing colours of a site are the truncated means of the two or four
// nearest sites of that colour. Sites of a layout that is not a Bayer phase
// give black. Its lines are split over the threads in blocks, each line
// whole on one thread.
//
// Clip mode (the analysis scan's): at each rectangle start the source's
// white levels times the clip scale give one clip level per colour; a site
// any of whose used samples reaches the level of its colour gets the
// replacement colour instead of its interpolation.
#pragma once

#include <cstdint>

#include "QonE/develop/QonEDevelopPixels.h"
#include "QonE/develop/QonEISDevelopDemosaicBaseT.h"

class QonEISDevelopDemosaicBL : public QonEISDevelopDemosaicBaseT<uint16_t, 17, _QONZPIXEL48, 48> {
public:
  static constexpr int32_t kClassId = 493;

  int32_t GetClassId() override { return kClassId; }
  int32_t GetMaxThreadCount() override { return kMaxThreads; }
  // Blocks of two lines a thread (BlockLinesFor).
  int32_t GetLinesPerJob(int32_t width) override;
  // One pixel and one line around each site; in clip mode also the clip
  // levels from the source's white levels.
  int16_t GetMargins(int32_t* horizontal, int32_t* vertical, int32_t width) override;
  int16_t DevelopLine(_QONZPIXEL48* output, const uint16_t* const* table, int32_t width, int32_t phase,
                      uint32_t* keep, int32_t part, int32_t threadCount) override;
  int16_t EndDevelop() override { return 0; }

  // With a colour (blue, green, red): clip mode on with that replacement
  // colour and scale. Null: clip mode off, the scale kept. 0.
  virtual int16_t SetClipMode(const uint16_t* colour, double scale);

  bool IsClipMode() const { return clip_ != 0; }
  double GetClipScale() const { return clipScale_; }
  // The levels (blue, green, red) of the current or last rectangle.
  const uint16_t* GetClipLevels() const { return clipLevel_; }

private:
  uint8_t clip_ = 0;
  uint16_t clipColour_[3] = {0, 0, 0};
  double clipScale_ = 1.0;
  uint16_t clipLevel_[3] = {0, 0, 0};
};
