// The develop chain's process-wide defaults and their names.
#include "QonE/devchain/QonEDevelopChainDefaults.h"

#include <algorithm>
#include <atomic>

#include "platform/CpuFeatures.h"

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;

std::atomic<uint8_t> gStagePoints[kStagePointCount] = {};
std::atomic<int32_t> gThreadCounts[kTimedStageCount] = {};
std::atomic<int32_t> gSplitModes[kTimedStageCount] = {};
std::atomic<int32_t> gCacheModes[kCacheCount] = {2, 2, 2};
std::atomic<int32_t> gPreGainModes[2] = {2, 2};
std::atomic<uint8_t> gTestCharts{0};

const char* const kStagePointNames[kStagePointCount] = {
    "AFTER_BAYER_INPUT", "AFTER_TMC", "AFTER_NR",       "AFTER_DEMOSAIC_PREPROCESS", "AFTER_DEMOSAIC", "AFTER_DC",
    "AFTER_CNR_PREPROCESS", "AFTER_CNRH", "AFTER_CNR", "AFTER_SHARP", "AFTER_2XV"};
const char* const kTimedStageNames[kTimedStageCount] = {
    "DEMOSAIC_MV15", "DEMOSAIC_MV16", "DEMOSAIC_MV17",          "DEMOSAIC_MV20", "CNR_PREPROCESS",
    "CNRH",          "CNRV",          "SMARTSHARP2_PREPROCESS", "SMARTSHARP2",   "DISTORTION"};

bool InModeRange(int32_t v) { return v >= 0 && v <= 2; }
}  // namespace

void ClearStagePointDefaults() {
  for (auto& p : gStagePoints) p.store(0, kRelaxed);
}

void SetStagePointDefaults() {
  ClearStagePointDefaults();
  // The raw decode runs on a thread of its own, ahead of the demosaic
  // preprocess that shared the thread with it.
  gStagePoints[kAfterBayerInput].store(1, kRelaxed);
  gStagePoints[kAfterDemosaicPreprocess].store(1, kRelaxed);
  gStagePoints[kAfterDemosaic].store(1, kRelaxed);
  // The distortion pair runs on a thread of its own: on the pulling thread
  // it was the longest part of the critical path after the demosaic pair.
  gStagePoints[kAfterDc].store(1, kRelaxed);
  gStagePoints[kAfterCnrH].store(1, kRelaxed);
}

void SetSingleThreadDefaults() {
  for (int k = 0; k < kTimedStageCount; ++k) {
    gThreadCounts[k].store(1, kRelaxed);
    gSplitModes[k].store(1, kRelaxed);
  }
}

int32_t MultiThreadCount() { return std::max(2, plat::UsableProcessorCount()); }

void SetMultiThreadDefaults() {
  SetSingleThreadDefaults();
  const int32_t split[4][2] = {{kTimedMV16, 0}, {kTimedMV17, 0}, {kTimedCnrH, 1}, {kTimedDistortion, 1}};
  const int32_t count = MultiThreadCount();
  for (const auto& t : split) {
    gThreadCounts[t[0]].store(count, kRelaxed);
    gSplitModes[t[0]].store(t[1], kRelaxed);
  }
}

int16_t SetCacheModeDefaults(int32_t first, int32_t second, int32_t third) {
  if (!InModeRange(first) || !InModeRange(second) || !InModeRange(third)) return -1;
  gCacheModes[0].store(first, kRelaxed);
  gCacheModes[1].store(second, kRelaxed);
  gCacheModes[2].store(third, kRelaxed);
  return 0;
}

int16_t SetPreGainModeDefaults(int32_t exposureMode, int32_t whiteBalanceMode) {
  if (!InModeRange(exposureMode) || !InModeRange(whiteBalanceMode)) return -1;
  gPreGainModes[0].store(exposureMode, kRelaxed);
  gPreGainModes[1].store(whiteBalanceMode, kRelaxed);
  return 0;
}

int16_t GetPreGainModeDefaults(int32_t* exposureMode, int32_t* whiteBalanceMode) {
  if (exposureMode) *exposureMode = gPreGainModes[0].load(kRelaxed);
  if (whiteBalanceMode) *whiteBalanceMode = gPreGainModes[1].load(kRelaxed);
  return 0;
}

uint8_t GetStagePointDefault(int32_t point) {
  return point >= 0 && point < kStagePointCount ? gStagePoints[point].load(kRelaxed) : 0;
}
int32_t GetThreadCountDefault(int32_t kind) {
  return kind >= 0 && kind < kTimedStageCount ? gThreadCounts[kind].load(kRelaxed) : -1;
}
int32_t GetSplitModeDefault(int32_t kind) {
  return kind >= 0 && kind < kTimedStageCount ? gSplitModes[kind].load(kRelaxed) : -1;
}
int32_t GetCacheModeDefault(int32_t index) {
  return index >= 0 && index < kCacheCount ? gCacheModes[index].load(kRelaxed) : -1;
}

const char* GetStagePointName(int32_t point) {
  return point >= 0 && point < kStagePointCount ? kStagePointNames[point] : nullptr;
}
const char* GetTimedStageName(int32_t kind) {
  return kind >= 0 && kind < kTimedStageCount ? kTimedStageNames[kind] : nullptr;
}

void SetTestChartsEnabled(bool on) { gTestCharts.store(on ? 1 : 0, kRelaxed); }
bool GetTestChartsEnabled() { return gTestCharts.load(kRelaxed) != 0; }
