// The skin smoothing filter: every pixel is pulled toward the mean colour of
// the skin-like pixels in a disc around it, the more strongly the more
// skin-like the neighbourhood and the less texture it has; optionally the
// skin colour is then shifted in hue, saturation and value. Skin likeness
// comes from the two HSV weight maps (QonZHsvWeightMaps.h): map 1 is the
// smoothing likelihood, map 2 the colour likelihood.
//
// Formats 48 and 64 bits. The filter's own line reader turns each input
// pixel into an 18-byte record (below) once, and the window holds records.
// The disc sums use the convolution's column differences; of the five
// kernel members (48 bits: full, sparse, unit; 64 bits: full, list) only the
// unit member has other arithmetic (reciprocals and weighted averages in
// place of divisions and ceiling steps), as the convolution chooses them.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "codecs/raw/cpu/QonZCpuFeatures.h"
#include "imaging/filters/GammaEncodeTable.h"
#include "imaging/filters/QonFNxN.h"

// 65 signed 32-bit words.
struct SkinParam {
  int32_t radiusFactor;     // disc radius = radiusFactor x max(imageWidth, imageHeight) / 16384, >= 1 (96)
  int32_t saturationShift;  // colour stage (0)
  int32_t hueShift;         // colour stage, added to the hue modulo 256 (0)
  int32_t smoothControl;    // strength curve and texture damping (25)
  int32_t rowThinning;      // low byte: leave out even rows from thinningSize on (1)
  int32_t thinningSize;     // (7)
  int32_t maxKernelSize;    // 3 .. 63 (21)
  int32_t overlayOutput;    // low byte; 64-bit runs write a coverage layer (0)
  int32_t reserved[57];
};
static_assert(sizeof(SkinParam) == 260);

// The record of one input pixel, 18 bytes.
struct SkinPixel {
  uint16_t colour[3];    // blue, green, red
  uint16_t alpha;        // of 64-bit input (0 for 48-bit)
  uint16_t weighted[3];  // w x colour / 256
  uint16_t difference;   // |db| + |dg| + |dr| to the previous pixel, low 16 bits
  uint8_t smoothing;     // w, map 1
  uint8_t colourWeight;  // map 2
};
static_assert(sizeof(SkinPixel) == 18);

class QonFSkin : public QonFNxN {
public:
  enum class Member { Chosen, Full48, Sparse48, Unit48, Full64, List64 };

  QonFSkin();

  // {0, 260}; the gamma encode table (1.8, gains 255).
  int16_t Init(FilterInfo* info) override;
  int16_t SetDefaultParam(void* block) override;
  // kFilterBadFormat; kFilterNoMemory without the work line; else the status
  // of setting up the window of records.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override;
  int16_t ResetRun() override;
  QonZRect* GetAreaOfEffect(QonZRect* out, const FilterRunDescription* run, const void* params) override;

  // The disc side of a record for an image (maxKernelSize clamped in place).
  static int32_t DiscSide(SkinParam* p, int32_t imageWidth, int32_t imageHeight, double* radius);
  // A knee curve of 256 entries (knee a + c, exponent 1 + 0.02 b, shift c).
  static void KneeCurve(uint8_t* curve, int32_t a, int32_t b, int32_t c);

  const uint8_t* GetStrengthCurve() const { return strength_; }
  const uint8_t* GetHueCurve() const { return hue_; }
  const uint8_t* GetSaturationCurve() const { return saturation_; }
  const uint8_t* GetValueCurve() const { return value_; }
  int32_t GetTapCount() const { return taps_; }
  bool IsColourStageOn() const { return colourStage_; }
  // The member the last line ran with.
  Member GetLastMember() const { return lastMember_; }
  // Tests: run every line with this member (Chosen: as the kernel flags say).
  void ForceMember(Member m) { forced_ = m; }

private:
  static int16_t ReadRecords(void* self, void* buffer);
  void MakeRecords(SkinPixel* out) const;
  template <bool Wide>
  void RunLine(uint8_t* const* window, uint16_t* out, bool unit);

  SkinParam param_{};
  GammaEncodeTable encode_;
  uint8_t hue_[256] = {};
  uint8_t saturation_[256] = {};
  uint8_t value_[256] = {};
  uint8_t strength_[256] = {};
  bool colourStage_ = false;
  int32_t taps_ = 0;
  FilterRunDescription desc_{};
  FilterLineReader runReader_ = nullptr;
  void* lineContext_ = nullptr;
  QonZBuffer<uint16_t> workLine_;
  // Taps of the disc as (window row, column offset), for pixel 0 of a line.
  struct DiscTap {
    int32_t row;
    int32_t dx;
  };
  DiscTap disc_[63 * 63] = {};
  Member forced_ = Member::Chosen;
  Member lastMember_ = Member::Chosen;
  QonZDivisorReciprocal weightDivisor_;
  QonZDivisorReciprocal coverDivisor_;
};
