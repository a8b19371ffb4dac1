// Scopes shared by the develop-parameter items and sets: the method
// enumerations of the seventeen groups (values 0..N-1, each also the index of
// the method's preset) and three data-less mix-ins.
#pragma once

#include <cstdint>

class QonGDPBasicFunctions {};
class QonGDPStringTable {};

class QonGDPTypeDefine {
public:
  // Green balance (4 methods).
  enum _TMC_METHOD : int32_t {};

  // Demosaic (9 methods).
  enum _DA_METHOD : int32_t {};

  // Dark level (4 methods).
  enum _DC_METHOD : int32_t {};

  // Linearisation (2 methods).
  enum _NL_METHOD : int32_t {};

  // Brightness (2 methods).
  enum _BRIGHTNESS_METHOD : int32_t {};

  // White balance (46 methods).
  enum _WB_METHOD : int32_t {};

  // Sharpness (12 methods).
  enum _SHARP_METHOD : int32_t {};

  // Tone (21 methods).
  enum _TONE_METHOD : int32_t {};

  // Colour matrix (45 methods).
  enum _CM_METHOD : int32_t {};

  // Saturation (13 methods).
  enum _SAT_METHOD : int32_t {};

  // Shading (13 methods).
  enum _SHADING_METHOD : int32_t {};

  // Distortion (12 methods).
  enum _DISTORTION_METHOD : int32_t {};

  // User tone curves (2 methods).
  enum _USERTONE_METHOD : int32_t {};

  // Highlight hue saving (5 methods).
  enum _CL_METHOD : int32_t {};

  // Red/blue correction (12 methods).
  enum _RB_METHOD : int32_t {};

  // Hot pixels (6 methods).
  enum _HOTPIXEL_METHOD : int32_t {};

  // Rotation and affine correction (2 methods).
  enum _ROTAFFINE_METHOD : int32_t {};
};

// Result codes of the develop-parameter library.
constexpr int16_t QON_DP_ERR_INDEX = -25001;      // method or preset index outside its group
constexpr int16_t QON_DP_ERR_MANDATORY = -25002;  // missing or unreadable mandatory entry
constexpr int16_t QON_DP_ERR_NO_DEFINITIONS = -25003;
