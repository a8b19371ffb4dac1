// The seventeen develop-parameter groups, in the member order of a frame's
// complete parameter set: preset count, default method, INI names.
#pragma once

#include <cstdint>

struct QonGDPGroupInfo {
  const char* itemClass;      // preset item class
  const char* setClass;       // preset set class
  int32_t count;              // N: methods and presets
  int32_t defaultMethod;      // M
  const char* defaultPreset;  // preset sub-section of method M
  const char* methodSection;  // the group's method section
  const char* prefix;         // shared beginning of its preset sub-sections
  const char* methodKey;      // key of the method in the method section
  int32_t autoMethod;         // method filled by the automatic scan, -1 none
};

constexpr int32_t QON_DP_GROUP_COUNT = 17;

// Index of each group in the table below.
enum QonGDPGroup : int32_t {
  QON_DP_TMC = 0,
  QON_DP_DA,
  QON_DP_DC,
  QON_DP_NONLINEAR,
  QON_DP_BRIGHTNESS,
  QON_DP_WB,
  QON_DP_SHARP,
  QON_DP_TONE,
  QON_DP_CM,
  QON_DP_SAT,
  QON_DP_SHAD,
  QON_DP_DIST,
  QON_DP_USERTONE,
  QON_DP_CL,
  QON_DP_RB,
  QON_DP_HOTPIXEL,
  QON_DP_ROTAFFINE,
};

extern const QonGDPGroupInfo QonGDPGroupTable[QON_DP_GROUP_COUNT];
