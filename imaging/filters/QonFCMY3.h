// The colour and brightness auto-correction point filter. A prescan reads
// the image once, measures 15 x 15 blocks and derives a parameter record
// (brightness shift, contrast gain and centre, cyan, magenta and yellow
// corrections, a shadow lift), writing a report of every decision it takes.
// A run turns a record (derived or given) into one 4096-entry tone table per
// colour channel and maps every line through them.
//
// Formats 48 and 64 bits per pixel: blue, green, red (and a fourth word that
// never changes) on the 12-bit linear scale; words above 4095 go through the
// tone formula instead of the tables. Arithmetic is on integers with
// divisions that truncate toward zero; sums that could leave 32 bits are
// kept in 64 bits, and a division by zero (an empty block, settings words of
// 0 used as divisors) gives 0.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/filters/QonFParamClasses.h"
#include "imaging/filters/QonFPointFilter.h"

// 70 signed 32-bit words (the block of filter id 1002).
struct CMY3Param {
  int32_t cyan;              // positive lowers red
  int32_t magenta;           // positive lowers green
  int32_t yellow;            // positive lowers blue
  int32_t brightness;        // shift
  int32_t contrastGain;      // 256 = unchanged
  int32_t contrastCentre;    // level, 2043
  int32_t levelOffset;       // added after the shift
  int32_t shadowLift512;     // at level 512; 0 = no lift at all
  int32_t shadowLift1536;
  int32_t shadowLift2560;
  int32_t reserved[60];
};
static_assert(sizeof(CMY3Param) == 280);

// What the prescan aims at: 89 signed 32-bit words, words 28 .. 88 unread.
struct CMY3CorrectionSettings {
  int32_t minBrightnessRange;    // brightest - darkest block must exceed it (127)
  int32_t lowerBrightness;       // brighten below (1634)
  int32_t upperBrightness;       // darken above (3065)
  int32_t minBrightnessShift;    // (-2043)
  int32_t maxBrightnessShift;    // (2043)
  int32_t brightnessStrength;    // x / 256 (256)
  int32_t lowerContrast;         // lowest acceptable measured contrast (170)
  int32_t upperContrast;         // highest (219)
  int32_t centreOffset;          // added to the contrast centre (0)
  int32_t minContrastGain;       // (128)
  int32_t maxContrastGain;       // (512)
  int32_t contrastStrength;      // x / 256 (256)
  int32_t neutralSharePercent;   // share of neutral blocks for a colour correction (5)
  int32_t neutralSaturation;     // a neutral block's saturation is below (583)
  int32_t neutralBrightness;     // and its brightness above (2724)
  int32_t colourStrength;        // x / 256 (256)
  int32_t cyanOffset;            // added to the corrections (0, 0, 0)
  int32_t magentaOffset;
  int32_t yellowOffset;
  int32_t textureWeight;         // of the block weight (192)
  int32_t saturationWeight;      // (64)
  int32_t busyFactor;            // x / 256 of the mean weight (64)
  int32_t highlightTextureDivisor;  // texture x 256 / this (256)
  int32_t maxShadowLift;         // 0 switches the lift off (0)
  int32_t shadowStartPercent;    // dark-block share where the lift starts (0)
  int32_t shadowFullPercent;     // and where it is full (0)
  int32_t lift1536Percent;       // of the lift at level 1536 (71)
  int32_t lift2560Percent;       // at level 2560 (42)
  int32_t reserved[61];

  // The defaults above.
  static CMY3CorrectionSettings Defaults();
};
static_assert(sizeof(CMY3CorrectionSettings) == 89 * 4);

// One block of the prescan: sums while sampling, means afterwards.
struct CMY3BlockStat {
  int32_t blue, green, red;
  int32_t count;
  int32_t brightness;  // L = ((B + 6 G + 3 R) / 10 + max) / 2
  int32_t saturation;  // S
  int32_t texture;     // T
  int32_t weight;      // W
};

class QonFCMY3 : public QonFPointFilter {
public:
  static constexpr int32_t kBlocks = 15;
  static constexpr int32_t kLevels = 4096;

  ~QonFCMY3() override = default;

  // {1, 280}; the default settings, sample steps 1, 1 and targets 300, 300.
  int16_t Init(FilterInfo* info) override;
  // Measures the image (lines read through reader) and writes the derived
  // record into result (a CMY3Param). Images below 30 pixels either way give
  // the defaults. A failed read ends the prescan with its status, result at
  // the defaults and an empty report.
  int16_t PreScan(const FilterRunDescription* run, FilterLineReader reader, void* lineContext, void* result,
                  uint32_t reserved) override;
  // Zero, gain 256, centre 2043.
  int16_t SetDefaultParam(void* block) override;
  // The format check, the record (null: the defaults), the tables.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t EndRun() override;
  // Frees the report.
  int16_t ResetRun() override;
  // 48 and 64 only.
  int16_t CheckBitsPerPixel(int32_t bits) override;
  int16_t ProcessLine(void* pixels, int32_t count) override;

  // All 89 words; null installs the defaults.
  int16_t SetCorrectionSettings(const CMY3CorrectionSettings* settings);
  // Zero or negative steps are automatic: dimension / target, 1 .. 16.
  int16_t SetSampleStep(int32_t x, int32_t y);
  int16_t SetSampleTarget(int32_t x, int32_t y);
  // The prescan's report (UTF-8), or null when it is empty.
  const char* GetReport() const { return report_.empty() ? nullptr : report_.c_str(); }

  // Whether the record changes an image: brightness, a colour correction,
  // a gain other than 256 or a level offset (the shadow lift alone does not).
  static bool IsParamActive(const CMY3Param& p);
  static void ResetParam(CMY3Param* p);

  // The tone of x (any 16-bit word) for channel 0 blue, 1 green, 2 red under
  // record p, with or without the shadow lift.
  static int32_t Tone(const CMY3Param& p, int32_t channel, int32_t x, bool lift);
  const uint16_t* GetToneTable(int32_t channel) const { return tone_[channel]; }
  bool IsActive() const { return active_ != 0; }
  const CMY3BlockStat& GetBlock(int32_t i) const { return blocks_[i]; }

private:
  void BuildTables();
  void Append(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int32_t ToneOf(int32_t x) const { return Tone(param_, 1, x, false); }

  CMY3Param param_{};
  CMY3CorrectionSettings settings_ = CMY3CorrectionSettings::Defaults();
  int32_t stepX_ = 1, stepY_ = 1;
  int32_t targetX_ = 300, targetY_ = 300;
  int32_t bytesPerPixel_ = 0;
  uint16_t tone_[3][kLevels] = {};
  CMY3BlockStat blocks_[kBlocks * kBlocks] = {};
  uint8_t active_ = 0;
  std::string report_;
};

// The parameter class of filter id 1002.
class QonFCMY3ParamClass : public QonFFixedParamClass<kFilterIdCMY3, 280> {
public:
  QonFBase* CreateFilter() override;
  // Words 0, 1, 2 of the stored block; the first failing status.
  int16_t SetColorCorrection(int32_t cyan, int32_t magenta, int32_t yellow);
  // Words 3, 4, 5.
  int16_t SetBrightnessContrast(int32_t brightness, int32_t gain, int32_t centre);
};
