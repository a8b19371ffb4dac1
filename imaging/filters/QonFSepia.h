// The sepia point filters: every pixel takes one fixed hue, its saturation
// is mapped linearly into [saturationLow, saturationHigh] and its value
// darkened by 10 (values up to 10 become black), through the 8-bit hue,
// saturation and value model. 16-bit samples are looked at as
// min(sample / 16, 255) and come back as min(b x 16 + 7, 4087). The fourth
// sample never changes. Formats 24, 32, 48 and 64 bits per pixel.
// QonFSepia2 differs only in its defaults.
#pragma once

#include <cstdint>

#include "imaging/filters/QonFPointFilter.h"

// 67 signed 32-bit words.
struct SepiaParam {
  int32_t sepiaHue;        // 8-bit hue
  int32_t saturationLow;   // output saturation of a grey pixel
  int32_t saturationHigh;  // output saturation of a fully saturated pixel
  int32_t reserved[64];
};
static_assert(sizeof(SepiaParam) == 268);

class QonFSepia : public QonFPointFilter {
public:
  // {0, 268}.
  int16_t Init(FilterInfo* info) override;
  // Hue 23, saturations 64 .. 255.
  int16_t SetDefaultParam(void* block) override;
  // The format check, the block (null: this class's defaults), the tables.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessLine(void* pixels, int32_t count) override;

  // The saturation and value tables of the last Execute.
  const uint8_t* GetSaturationTable() const { return st_; }
  const uint8_t* GetValueTable() const { return vt_; }

private:
  // Fills the colour of every (largest, smallest) sample pair.
  void BuildTables();

  SepiaParam param_{};
  uint8_t st_[256] = {};
  uint8_t vt_[256] = {};
  // The output colour (blue, green, red) by (largest << 8 | smallest)
  // sample of the input: the hue is fixed, and saturation and value follow
  // from those two.
  uint8_t colour_[256 * 256][3] = {};
};

class QonFSepia2 : public QonFSepia {
public:
  // Hue 20, saturations 80 .. 90.
  int16_t SetDefaultParam(void* block) override;
};
