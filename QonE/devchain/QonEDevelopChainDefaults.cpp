// The develop chain's process-wide defaults and their names.
#include "QonE/devchain/QonEDevelopChainDefaults.h"

#include <algorithm>
#include <atomic>

#include "platform/CpuFeatures.h"

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;

std::atomic<uint8_t> stagePointDefaults[kStagePointCount] = {};
std::atomic<int32_t> threadCountDefaults[kTimedStageCount] = {};
std::atomic<int32_t> splitModeDefaults[kTimedStageCount] = {};
std::atomic<int32_t> cacheModeDefaults[kCacheCount] = {2, 2, 2};
std::atomic<int32_t> preGainModeDefaults[2] = {2, 2};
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
  for (auto& p : stagePointDefaults) p.store(0, kRelaxed);
}

void SetStagePointDefaults() {
  ClearStagePointDefaults();
  // The raw decode runs on a thread of its own, ahead of the demosaic
  // preprocess that shared the thread with it.
  stagePointDefaults[kAfterBayerInput].store(1, kRelaxed);
  stagePointDefaults[kAfterDemosaicPreprocess].store(1, kRelaxed);
  stagePointDefaults[kAfterDemosaic].store(1, kRelaxed);
  // The distortion pair runs on a thread of its own: on the pulling thread
  // it was the longest part of the critical path after the demosaic pair.
  stagePointDefaults[kAfterDc].store(1, kRelaxed);
  stagePointDefaults[kAfterCnrH].store(1, kRelaxed);
  // The stages behind the sharpening (the residual gains, the back end and
  // the 48 -> 32 conversion) on a thread of their own: with the demosaic
  // split over every processor the one thread that ran them beside the
  // sharpening was the critical path.
  stagePointDefaults[kAfterSharp].store(1, kRelaxed);
}

void SetSingleThreadDefaults() {
  for (int k = 0; k < kTimedStageCount; ++k) {
    threadCountDefaults[k].store(1, kRelaxed);
    splitModeDefaults[k].store(1, kRelaxed);
  }
}

int32_t MultiThreadCount() { return std::max(2, plat::UsableProcessorCount()); }

void SetMultiThreadDefaults() {
  SetSingleThreadDefaults();
  const int32_t split[4][2] = {{kTimedMV16, 0}, {kTimedMV17, 0}, {kTimedCnrH, 1}, {kTimedDistortion, 1}};
  const int32_t count = MultiThreadCount();
  for (const auto& t : split) {
    threadCountDefaults[t[0]].store(count, kRelaxed);
    splitModeDefaults[t[0]].store(t[1], kRelaxed);
  }
}

int16_t SetCacheModeDefaults(int32_t first, int32_t second, int32_t third) {
  if (!InModeRange(first) || !InModeRange(second) || !InModeRange(third)) return -1;
  cacheModeDefaults[0].store(first, kRelaxed);
  cacheModeDefaults[1].store(second, kRelaxed);
  cacheModeDefaults[2].store(third, kRelaxed);
  return 0;
}

int16_t SetPreGainModeDefaults(int32_t exposureMode, int32_t whiteBalanceMode) {
  if (!InModeRange(exposureMode) || !InModeRange(whiteBalanceMode)) return -1;
  preGainModeDefaults[0].store(exposureMode, kRelaxed);
  preGainModeDefaults[1].store(whiteBalanceMode, kRelaxed);
  return 0;
}

int16_t GetPreGainModeDefaults(int32_t* exposureMode, int32_t* whiteBalanceMode) {
  if (exposureMode) *exposureMode = preGainModeDefaults[0].load(kRelaxed);
  if (whiteBalanceMode) *whiteBalanceMode = preGainModeDefaults[1].load(kRelaxed);
  return 0;
}

uint8_t GetStagePointDefault(int32_t point) {
  return point >= 0 && point < kStagePointCount ? stagePointDefaults[point].load(kRelaxed) : 0;
}
int32_t GetThreadCountDefault(int32_t kind) {
  return kind >= 0 && kind < kTimedStageCount ? threadCountDefaults[kind].load(kRelaxed) : -1;
}
int32_t GetSplitModeDefault(int32_t kind) {
  return kind >= 0 && kind < kTimedStageCount ? splitModeDefaults[kind].load(kRelaxed) : -1;
}
int32_t GetCacheModeDefault(int32_t index) {
  return index >= 0 && index < kCacheCount ? cacheModeDefaults[index].load(kRelaxed) : -1;
}

const char* GetStagePointName(int32_t point) {
  return point >= 0 && point < kStagePointCount ? kStagePointNames[point] : nullptr;
}
const char* GetTimedStageName(int32_t kind) {
  return kind >= 0 && kind < kTimedStageCount ? kTimedStageNames[kind] : nullptr;
}

void SetTestChartsEnabled(bool on) { gTestCharts.store(on ? 1 : 0, kRelaxed); }
bool GetTestChartsEnabled() { return gTestCharts.load(kRelaxed) != 0; }
