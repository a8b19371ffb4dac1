// The resampling area filter: resizes a source region line by line.
// Execute checks the run and chooses one of the resampling kernels by the
// steps, the depths and the mode of the parameter block; ProcessNextLine then
// writes one destination line per call, top to bottom; EndRun frees the
// kernel's state.
//
// Modes (bit 0 ignored): 0 spline enlargement and exact-coverage reduction;
// 2 and 32 alpha-weighted (four channels only); 4 nearest neighbour; 8 and 64
// linear enlargement; 10 alpha-weighted linear enlargement; 16 linear
// enlargement and no exact coverage for 8-bit reductions.
//
// Fixed point: positions and fractions in 1/1024 (and 16.16 or 1/1048576
// horizontal positions), coverage weights in 1/256; integer divisions
// truncate toward zero. One thread at a time; nothing is locked.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "imaging/filters/QonFAreaBase.h"

class QonFZoom : public QonFAreaBase {
public:
  enum class Kernel : int32_t {
    None,
    CopyLine,
    NearestNeighbour,
    EnlargeSpline,
    EnlargeSplineAlpha,
    EnlargeSpline8,
    EnlargeBilinear8,
    AreaCoverage,
    AreaCoverageRgb,
    AreaCoverageAlpha,
    AreaCoverageWide,
    AreaBox,
    AreaBoxRgb,
    AreaBoxAlpha,
    AreaCoverageRgb16,
    AreaCoverageWide16,
    AreaBoxRgb16,
    Halve8,
  };

  QonFZoom();
  ~QonFZoom() override;

  // 0 when the run is ready; the base's status when it refuses the run; -1
  // for a step below 1/1024, a negative origin, a reduction whose columns
  // start past the source, or memory.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  // The next destination line into outLine: 0, or -1 when the kernel fails,
  // no kernel is chosen or every destination line was produced.
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override;
  int32_t SkipLines(int32_t n) override;
  // Execute, or for a large reduction a chain of sub-zooms that halve the
  // source until one last reduction reaches the target. A destination size
  // below 1 is refused with -1.
  int16_t ExecutePyramid(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                         const void* params);

  Kernel GetKernel() const { return kernel_; }
  // The sub-zoom of a pyramid run (null for a plain run).
  QonFZoom* GetSubZoom() const { return subZoom_; }
  // Whether the chosen kernel runs its MMX (EnlargeBilinear8) or SIMD
  // (Halve8) form.
  bool UsesSimdForm() const;
  // Replaces the processor flags read at construction (tests force each form).
  void SetProcessorFlags(bool mmx, bool sse) {
    mmx_ = mmx;
    sse_ = sse;
  }

  // Row of the quotient table: entry [n][s] = min(255, s div n), row 0 zeros.
  static const uint8_t* AreaQuotientRow(int32_t n);

private:
  void ResetKernelState();
  void FreePyramid();
  bool BuildColumnTables(bool exact, bool wide);
  bool AllocateKernelBuffers();

  bool RunKernel(uint8_t* out);
  bool CopyLineKernel(uint8_t* out);
  bool NearestKernel(uint8_t* out);
  bool AreaKernel(uint8_t* out);
  bool HalveKernel(uint8_t* out);
  bool EnlargeKernel(uint8_t* out);
  template <int CH, bool S16>
  void AreaCoverageRows(uint8_t* out);
  template <int CH, bool S16>
  void AreaBoxRows(uint8_t* out);
  void AreaAlphaRows(uint8_t* out, bool exact);
  void AreaWideRows(uint8_t* out);
  void VerticalPass(int32_t fy);
  void HorizontalPass(const int32_t* row, uint8_t* out);
  void HorizontalBilinear8(const int32_t* row, uint8_t* out);
  void HorizontalSpline8(const int32_t* row, uint8_t* out);
  void HorizontalGeneral(const int32_t* row, uint8_t* out);
  void StoreOutput(uint8_t* out, int32_t index, int32_t value, bool samples8) const;

  Kernel kernel_ = Kernel::None;
  int32_t rowLength_ = 0;
  int32_t cachedRowsLeft_ = 0;
  int32_t* nextCachedRow_ = nullptr;
  QonZBuffer<int32_t> rowCache_;
  QonZBuffer<int32_t> fractions_;
  QonZBuffer<int32_t> complements_;
  uint8_t linear_ = 0;
  double originX_ = 0;
  double originY_ = 0;
  int32_t originX1024_ = 0;
  uint8_t alphaWeighting_ = 0;
  // 64 bits: an origin past column 2048 (32768) leaves 32 bits in these units.
  int64_t originX20_ = 0;
  int64_t originX16_ = 0;
  int32_t mode_ = 0;
  QonZBuffer<int32_t> accumulators_;
  QonZBuffer<int32_t> columnWeights_;
  QonZBuffer<int32_t> columnStarts_;
  QonZBuffer<double> accumulatorsWide_;
  QonZBuffer<double> columnWeightsWide_;
  QonZBuffer<int32_t> windows_;
  QonZBuffer<uint8_t> smooth_;
  QonZBuffer<uint8_t> conversionLine_;
  // Pyramid runs.
  AreaParam* pyramidParam_ = nullptr;
  AreaParam* levelParam_ = nullptr;
  QonFZoom* subZoom_ = nullptr;
  FilterRunDescription* levelSource_ = nullptr;
};
