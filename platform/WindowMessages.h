// Numbers of the window layer: message numbers, styles, window-position and
// show flags, virtual-key codes, mouse-key flags, system metrics and the
// parameter packing of messages. The values are the published ones, so
// code that stores or compares them keeps its meaning.
#pragma once

#include <cstdint>

namespace plat {

// Message parameters and results are pointer-sized.
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

constexpr uint16_t LoWord(uintptr_t v) { return uint16_t(v & 0xFFFF); }
constexpr uint16_t HiWord(uintptr_t v) { return uint16_t((v >> 16) & 0xFFFF); }
constexpr LParam MakeLParam(uint32_t lo, uint32_t hi) { return LParam(uint32_t((lo & 0xFFFF) | (hi & 0xFFFF) << 16)); }
constexpr WParam MakeWParam(uint32_t lo, uint32_t hi) { return WParam(uint32_t((lo & 0xFFFF) | (hi & 0xFFFF) << 16)); }
// Signed coordinates packed in the low and high 16 bits of a mouse message.
constexpr int32_t XFromLParam(LParam l) { return int16_t(uint16_t(uintptr_t(l) & 0xFFFF)); }
constexpr int32_t YFromLParam(LParam l) { return int16_t(uint16_t((uintptr_t(l) >> 16) & 0xFFFF)); }
// The wheel turn of WM_MOUSEWHEEL: the signed high word of wParam.
constexpr int32_t WheelDeltaFromWParam(WParam w) { return int16_t(HiWord(w)); }
constexpr int32_t kWheelDelta = 120;  // one notch

// Message numbers.
enum : uint32_t {
  kWmNull = 0x0000,
  kWmCreate = 0x0001,
  kWmDestroy = 0x0002,
  kWmMove = 0x0003,
  kWmSize = 0x0005,
  kWmActivate = 0x0006,
  kWmSetFocus = 0x0007,
  kWmKillFocus = 0x0008,
  kWmEnable = 0x000A,
  kWmSetText = 0x000C,
  kWmGetText = 0x000D,
  kWmGetTextLength = 0x000E,
  kWmPaint = 0x000F,
  kWmClose = 0x0010,
  kWmQuit = 0x0012,
  kWmEraseBkgnd = 0x0014,
  kWmShowWindow = 0x0018,
  kWmSetCursor = 0x0020,
  kWmMouseActivate = 0x0021,
  kWmSetFont = 0x0030,
  kWmGetFont = 0x0031,
  kWmWindowPosChanging = 0x0046,
  kWmWindowPosChanged = 0x0047,
  kWmNotify = 0x004E,
  kWmNcDestroy = 0x0082,
  kWmNcMouseMove = 0x00A0,
  kWmKeyFirst = 0x0100,
  kWmKeyDown = 0x0100,
  kWmKeyUp = 0x0101,
  kWmChar = 0x0102,
  kWmDeadChar = 0x0103,
  kWmSysKeyDown = 0x0104,
  kWmSysKeyUp = 0x0105,
  kWmSysChar = 0x0106,
  kWmSysDeadChar = 0x0107,
  kWmKeyLast = 0x0108,
  kWmCommand = 0x0111,
  kWmTimer = 0x0113,
  kWmHScroll = 0x0114,
  kWmVScroll = 0x0115,
  kWmMouseFirst = 0x0200,
  kWmMouseMove = 0x0200,
  kWmLButtonDown = 0x0201,
  kWmLButtonUp = 0x0202,
  kWmLButtonDblClk = 0x0203,
  kWmRButtonDown = 0x0204,
  kWmRButtonUp = 0x0205,
  kWmRButtonDblClk = 0x0206,
  kWmMButtonDown = 0x0207,
  kWmMButtonUp = 0x0208,
  kWmMButtonDblClk = 0x0209,
  kWmMouseWheel = 0x020A,
  kWmMouseLast = 0x020A,
  kWmCaptureChanged = 0x0215,
  kWmUser = 0x0400,
};

// Window styles.
enum : uint32_t {
  kWsOverlapped = 0x00000000,
  kWsTabStop = 0x00010000,
  kWsBorder = 0x00800000,
  kWsDisabled = 0x08000000,
  kWsVisible = 0x10000000,
  kWsChild = 0x40000000,
  kWsPopup = 0x80000000,
};
// Extended window styles.
enum : uint32_t {
  kWsExTopmost = 0x00000008,
  kWsExToolWindow = 0x00000080,
  kWsExNoActivate = 0x08000000,
};

// SetWindowPos flags and the insert-after handles (as raw values).
enum : uint32_t {
  kSwpNoSize = 0x0001,
  kSwpNoMove = 0x0002,
  kSwpNoZOrder = 0x0004,
  kSwpNoRedraw = 0x0008,
  kSwpNoActivate = 0x0010,
  kSwpFrameChanged = 0x0020,
  kSwpShowWindow = 0x0040,
  kSwpHideWindow = 0x0080,
  kSwpNoOwnerZOrder = 0x0200,
};

// ShowWindow commands.
enum : int32_t {
  kSwHide = 0,
  kSwShowNormal = 1,
  kSwShowNoActivate = 4,
  kSwShow = 5,
  kSwShowNA = 8,
};

// WM_ACTIVATE states (low word of wParam).
enum : uint32_t {
  kWaInactive = 0,
  kWaActive = 1,
  kWaClickActive = 2,
};

// WM_SIZE kinds.
enum : uint32_t { kSizeRestored = 0 };

// Mouse-key flags of mouse messages (wParam).
enum : uint32_t {
  kMkLButton = 0x0001,
  kMkRButton = 0x0002,
  kMkShift = 0x0004,
  kMkControl = 0x0008,
  kMkMButton = 0x0010,
};

// Peek options.
enum : uint32_t {
  kPmNoRemove = 0x0000,
  kPmRemove = 0x0001,
};

// System metrics.
enum : int32_t {
  kSmCxScreen = 0,
  kSmCyScreen = 1,
  kSmCxBorder = 5,
  kSmCyBorder = 6,
  kSmCxCursor = 13,
  kSmCyCursor = 14,
  kSmSwapButton = 23,
};

// Virtual-key codes. Letters and digits are their upper-case ASCII codes.
enum : int32_t {
  kVkLButton = 0x01,
  kVkRButton = 0x02,
  kVkCancel = 0x03,
  kVkMButton = 0x04,
  kVkBack = 0x08,
  kVkTab = 0x09,
  kVkReturn = 0x0D,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,
  kVkPause = 0x13,
  kVkCapital = 0x14,
  kVkEscape = 0x1B,
  kVkSpace = 0x20,
  kVkPrior = 0x21,
  kVkNext = 0x22,
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkInsert = 0x2D,
  kVkDelete = 0x2E,
  kVkNumpad0 = 0x60,
  kVkMultiply = 0x6A,
  kVkAdd = 0x6B,
  kVkSubtract = 0x6D,
  kVkDecimal = 0x6E,
  kVkDivide = 0x6F,
  kVkF1 = 0x70,
  kVkF12 = 0x7B,
  kVkLShift = 0xA0,
  kVkRShift = 0xA1,
  kVkLControl = 0xA2,
  kVkRControl = 0xA3,
  kVkLMenu = 0xA4,
  kVkRMenu = 0xA5,
};

// Tooltip control: styles, messages and delay kinds.
enum : uint32_t {
  kTtsAlwaysTip = 0x01,
  kTtsNoPrefix = 0x02,
};
enum : uint32_t {
  kTtmActivate = kWmUser + 1,
  kTtmSetDelayTime = kWmUser + 3,
  kTtmRelayEvent = kWmUser + 7,
  kTtmWindowFromPoint = kWmUser + 16,
  kTtmGetDelayTime = kWmUser + 21,
  kTtmSetMaxTipWidth = kWmUser + 24,
  kTtmGetMaxTipWidth = kWmUser + 25,
  kTtmPop = kWmUser + 28,
  kTtmUpdate = kWmUser + 29,
};
enum : uint32_t {
  kTtdtAutomatic = 0,
  kTtdtReshow = 1,
  kTtdtAutoPop = 2,
  kTtdtInitial = 3,
};

// Trackbar control: styles, messages and notification codes (the low word
// of the WM_HSCROLL / WM_VSCROLL it sends its parent).
enum : uint32_t {
  kTbsHorz = 0x0000,
  kTbsAutoTicks = 0x0001,
  kTbsVert = 0x0002,
  kTbsBoth = 0x0008,
  kTbsNoTicks = 0x0010,
};
enum : uint32_t {
  kTbmGetPos = kWmUser,
  kTbmGetRangeMin = kWmUser + 1,
  kTbmGetRangeMax = kWmUser + 2,
  kTbmSetPos = kWmUser + 5,
  kTbmSetRange = kWmUser + 6,
  kTbmSetRangeMin = kWmUser + 7,
  kTbmSetRangeMax = kWmUser + 8,
  kTbmSetPageSize = kWmUser + 21,
  kTbmGetPageSize = kWmUser + 22,
  kTbmSetLineSize = kWmUser + 23,
  kTbmGetLineSize = kWmUser + 24,
  kTbmGetThumbRect = kWmUser + 25,
  kTbmGetChannelRect = kWmUser + 26,
};
enum : uint32_t {
  kTbLineUp = 0,
  kTbLineDown = 1,
  kTbPageUp = 2,
  kTbPageDown = 3,
  kTbThumbPosition = 4,
  kTbThumbTrack = 5,
  kTbTop = 6,
  kTbBottom = 7,
  kTbEndTrack = 8,
};

}  // namespace plat
