// Process-wide defaults of the develop chain: the stage points after which a
// pipelining thread node follows, the thread count and split mode of each
// timed stage kind, and the cache and pre-gain modes. A new manager copies
// the defaults of that moment; managers that exist keep their copies.
//
// Every default is a relaxed atomic: the settings layer changes them on the
// user-interface thread while builds on worker threads may copy them.
#pragma once

#include <cstdint>

constexpr int32_t kStagePointCount = 11;
constexpr int32_t kTimedStageCount = 10;
constexpr int32_t kCacheCount = 3;

// Stage point indexes.
enum QonEStagePoint : int32_t {
  kAfterBayerInput = 0,
  kAfterTmc = 1,
  kAfterNr = 2,
  kAfterDemosaicPreprocess = 3,
  kAfterDemosaic = 4,
  kAfterDc = 5,
  kAfterCnrPreprocess = 6,
  kAfterCnrH = 7,
  kAfterCnr = 8,
  kAfterSharp = 9,
  kAfter2xV = 10,
};

// Timed stage kinds.
enum QonETimedStage : int32_t {
  kTimedMV15 = 0,
  kTimedMV16 = 1,
  kTimedMV17 = 2,
  kTimedMV20 = 3,
  kTimedCnrPreprocess = 4,
  kTimedCnrH = 5,
  kTimedCnrV = 6,
  kTimedSharpPreprocess = 7,
  kTimedSharp = 8,
  kTimedDistortion = 9,
};

// The eleven default stage points off.
void ClearStagePointDefaults();
// All off, then 0, 3, 4, 5 and 7 on.
void SetStagePointDefaults();
// Every default count 1 and every default mode 1.
void SetSingleThreadDefaults();
// As single, then MV16 and MV17 ODD_EVEN, CNRH and DISTORTION LEFT_RIGHT,
// each with MultiThreadCount threads (a stage takes as many of them as its
// kernel can: two where its bytes depend on where a line is split).
void SetMultiThreadDefaults();
// The thread count of a splitting stage in multi-thread mode: the
// processors the process may use, at least 2.
int32_t MultiThreadCount();
// -1 (nothing stored) when any lies outside 0..2; else stored, 0.
int16_t SetCacheModeDefaults(int32_t first, int32_t second, int32_t third);
int16_t SetPreGainModeDefaults(int32_t exposureMode, int32_t whiteBalanceMode);
// Each through its pointer when not null. 0.
int16_t GetPreGainModeDefaults(int32_t* exposureMode, int32_t* whiteBalanceMode);

// Snapshots of the defaults, for a new manager.
uint8_t GetStagePointDefault(int32_t point);
int32_t GetThreadCountDefault(int32_t kind);
int32_t GetSplitModeDefault(int32_t kind);
int32_t GetCacheModeDefault(int32_t index);

// "AFTER_BAYER_INPUT" ... "AFTER_2XV" for 0..10, null otherwise.
const char* GetStagePointName(int32_t point);
// "DEMOSAIC_MV15" ... "DISTORTION" for 0..9, null otherwise.
const char* GetTimedStageName(int32_t kind);

// The debug switch that lets the manager replace a chart file's source.
void SetTestChartsEnabled(bool on);
bool GetTestChartsEnabled();
