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
  kWmSetRedraw = 0x000B,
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
  kWmGetMinMaxInfo = 0x0024,
  kWmSetFont = 0x0030,
  kWmGetFont = 0x0031,
  kWmWindowPosChanging = 0x0046,
  kWmWindowPosChanged = 0x0047,
  kWmNotify = 0x004E,
  kWmSetIcon = 0x0080,
  kWmNcDestroy = 0x0082,
  kWmNcHitTest = 0x0084,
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
  kWmImeStartComposition = 0x010D,
  kWmImeEndComposition = 0x010E,
  kWmImeComposition = 0x010F,
  kWmCommand = 0x0111,
  kWmTimer = 0x0113,
  kWmHScroll = 0x0114,
  kWmVScroll = 0x0115,
  kWmCtlColorMsgBox = 0x0132,
  kWmCtlColorEdit = 0x0133,
  kWmCtlColorListBox = 0x0134,
  kWmCtlColorBtn = 0x0135,
  kWmCtlColorDlg = 0x0136,
  kWmCtlColorScrollBar = 0x0137,
  kWmCtlColorStatic = 0x0138,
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
  kWmMouseHover = 0x02A1,
  kWmMouseLeave = 0x02A3,
  kWmDestroyClipboard = 0x0307,
  kWmDrawClipboard = 0x0308,
  kWmChangeCbChain = 0x030D,
  kWmClipboardUpdate = 0x031D,
  kWmUser = 0x0400,
  kWmApp = 0x8000,
  // RegisterWindowMessage hands out numbers from here to 0xFFFF.
  kWmRegisteredFirst = 0xC000,
};

// Window styles.
enum : uint32_t {
  kWsOverlapped = 0x00000000,
  kWsTabStop = 0x00010000,
  kWsGroup = 0x00020000,
  kWsMaximizeBox = 0x00010000,
  kWsMinimizeBox = 0x00020000,
  kWsThickFrame = 0x00040000,
  kWsSysMenu = 0x00080000,
  kWsDlgFrame = 0x00400000,
  kWsBorder = 0x00800000,
  kWsCaption = 0x00C00000,  // kWsBorder | kWsDlgFrame
  kWsMaximize = 0x01000000,
  kWsDisabled = 0x08000000,
  kWsVisible = 0x10000000,
  kWsChild = 0x40000000,
  kWsPopup = 0x80000000,
};
// Extended window styles.
enum : uint32_t {
  kWsExDlgModalFrame = 0x00000001,
  kWsExTopmost = 0x00000008,
  kWsExTransparent = 0x00000020,  // never under the pointer (a drag image)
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

// Class styles (Window::SetClassStyle).
enum : uint32_t {
  kCsDblClks = 0x0008,  // the window gets double-click messages
};

// GetWindow relations.
enum : uint32_t {
  kGwHwndFirst = 0,
  kGwHwndLast = 1,
  kGwHwndNext = 2,
  kGwHwndPrev = 3,
  kGwOwner = 4,
  kGwChild = 5,
};

// Hit-test codes of WM_NCHITTEST (the low word of WM_SETCURSOR's lParam).
enum : int32_t {
  kHtError = -2,
  kHtTransparent = -1,
  kHtNowhere = 0,
  kHtClient = 1,
  kHtCaption = 2,
  kHtBorder = 18,
};

// RedrawWindow flags.
enum : uint32_t {
  kRdwInvalidate = 0x0001,
  kRdwInternalPaint = 0x0002,
  kRdwErase = 0x0004,
  kRdwValidate = 0x0008,
  kRdwNoErase = 0x0020,
  kRdwNoChildren = 0x0040,
  kRdwAllChildren = 0x0080,
  kRdwUpdateNow = 0x0100,
  kRdwEraseNow = 0x0200,
  kRdwFrame = 0x0400,
};

// ScrollWindowEx flags.
enum : uint32_t {
  kSwScrollChildren = 0x0001,
  kSwInvalidate = 0x0002,
  kSwErase = 0x0004,
};

// TrackMouseEvent flags.
enum : uint32_t {
  kTmeHover = 0x00000001,
  kTmeLeave = 0x00000002,
  kTmeCancel = 0x80000000,
};
constexpr uint32_t kHoverDefault = 0xFFFFFFFF;

// ShowWindow commands.
enum : int32_t {
  kSwHide = 0,
  kSwShowNormal = 1,
  kSwShowMaximized = 3,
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
enum : uint32_t { kSizeRestored = 0, kSizeMaximized = 2 };

// Mouse-key flags of mouse messages (wParam).
enum : uint32_t {
  kMkLButton = 0x0001,
  kMkRButton = 0x0002,
  kMkShift = 0x0004,
  kMkControl = 0x0008,
  kMkMButton = 0x0010,
  kMkAlt = 0x0020,  // drag-and-drop key states only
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
  kSmCxDoubleClk = 36,
  kSmCyDoubleClk = 37,
  kSmCxDrag = 68,  // how far a press must move before a drag starts
  kSmCyDrag = 69,
  kSmCxMouseHoverWidth = 44,  // layer's own index numbers from here
  kSmCyMouseHoverWidth = 45,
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
  kVkKana = 0x15,
  kVkKanji = 0x19,
  kVkEscape = 0x1B,
  kVkConvert = 0x1C,
  kVkNonConvert = 0x1D,
  kVkSpace = 0x20,
  kVkPrior = 0x21,
  kVkNext = 0x22,
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkSelect = 0x29,
  kVkPrint = 0x2A,
  kVkSnapshot = 0x2C,
  kVkInsert = 0x2D,
  kVkDelete = 0x2E,
  kVkHelp = 0x2F,
  kVkLWin = 0x5B,
  kVkRWin = 0x5C,
  kVkApps = 0x5D,
  kVkNumpad0 = 0x60,
  kVkNumpad9 = 0x69,
  kVkMultiply = 0x6A,
  kVkAdd = 0x6B,
  kVkSeparator = 0x6C,
  kVkSubtract = 0x6D,
  kVkDecimal = 0x6E,
  kVkDivide = 0x6F,
  kVkF1 = 0x70,
  kVkF12 = 0x7B,
  kVkF24 = 0x87,
  kVkNumLock = 0x90,
  kVkScroll = 0x91,
  kVkLShift = 0xA0,
  kVkRShift = 0xA1,
  kVkLControl = 0xA2,
  kVkRControl = 0xA3,
  kVkLMenu = 0xA4,
  kVkRMenu = 0xA5,
  kVkOem1 = 0xBA,       // ;: on a US keyboard
  kVkOemPlus = 0xBB,    // =+
  kVkOemComma = 0xBC,   // ,<
  kVkOemMinus = 0xBD,   // -_
  kVkOemPeriod = 0xBE,  // .>
  kVkOem2 = 0xBF,       // /?
  kVkOem3 = 0xC0,       // `~
  kVkOem4 = 0xDB,       // [{
  kVkOem5 = 0xDC,       // \|
  kVkOem6 = 0xDD,       // ]}
  kVkOem7 = 0xDE,       // '"
  kVkOem102 = 0xE2,     // the extra key beside the left Shift
  kVkProcessKey = 0xE5, // a key an input method took
  kVkPacket = 0xE7,     // a key that types one character (InjectText)
};

// WM_COMMAND's wParam: the control's id in the low word, the notification
// code in the high word; lParam the control's handle.
constexpr WParam MakeCommandWParam(uint32_t id, uint32_t code) { return MakeWParam(id, code); }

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
  kTbsNoThumb = 0x0080,  // the thumb is not drawn (a slider that shows no value)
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

// Menus: messages, item flags, TrackPopupMenu flags and WM_MENUSELECT's
// "menu closed" value.
enum : uint32_t {
  kWmDrawItem = 0x002B,
  kWmMeasureItem = 0x002C,
  kWmInitMenu = 0x0116,
  kWmInitMenuPopup = 0x0117,
  kWmMenuSelect = 0x011F,
  kWmEnterMenuLoop = 0x0211,
  kWmExitMenuLoop = 0x0212,
  kWmEnterIdle = 0x0121,  // wParam kMsgfMenu, lParam the popup's handle
};
constexpr uint32_t kMsgfMenu = 2;
enum : uint32_t {
  kMfByCommand = 0x0000,
  kMfString = 0x0000,
  kMfEnabled = 0x0000,
  kMfUnchecked = 0x0000,
  kMfGrayed = 0x0001,
  kMfDisabled = 0x0002,
  kMfChecked = 0x0008,
  kMfPopup = 0x0010,
  kMfMenuBarBreak = 0x0020,
  kMfMenuBreak = 0x0040,
  kMfHilite = 0x0080,
  kMfOwnerDraw = 0x0100,
  kMfRadioCheck = 0x0200,  // MFT_RADIOCHECK: a check shown as a dot
  kMfByPosition = 0x0400,
  kMfSeparator = 0x0800,
  kMfDefault = 0x1000,     // MFS_DEFAULT: drawn bold
};
constexpr uint32_t kMenuClosed = 0xFFFF;  // WM_MENUSELECT flags when the menu closes
enum : uint32_t {
  kTpmLeftButton = 0x0000,
  kTpmRightButton = 0x0002,
  kTpmLeftAlign = 0x0000,
  kTpmCenterAlign = 0x0004,
  kTpmRightAlign = 0x0008,
  kTpmTopAlign = 0x0000,
  kTpmVCenterAlign = 0x0010,
  kTpmBottomAlign = 0x0020,
  kTpmVertical = 0x0040,
  kTpmNoNotify = 0x0080,
  kTpmReturnCmd = 0x0100,
};

// Owner drawing (WM_MEASUREITEM, WM_DRAWITEM): control kinds, actions and
// item states.
enum : uint32_t {
  kOdtMenu = 1,
  kOdtStatic = 5,
};
enum : uint32_t {
  kOdaDrawEntire = 0x0001,
  kOdaSelect = 0x0002,
  kOdaFocus = 0x0004,
};
enum : uint32_t {
  kOdsSelected = 0x0001,
  kOdsGrayed = 0x0002,
  kOdsDisabled = 0x0004,
  kOdsChecked = 0x0008,
  kOdsFocus = 0x0010,
  kOdsDefault = 0x0020,
};

// Accelerator entry flags.
enum : uint8_t {
  kFVirtKey = 0x01,
  kFNoInvert = 0x02,
  kFShift = 0x04,
  kFControl = 0x08,
  kFAlt = 0x10,
};

// Toolbar: styles, button styles and states, messages and notifications.
enum : uint32_t {
  kTbStyleTooltips = 0x0100,
  kTbStyleFlat = 0x0800,
};
enum : uint8_t {
  kBtnsButton = 0x00,
  kBtnsSep = 0x01,
  kBtnsCheck = 0x02,
  kBtnsGroup = 0x04,
  kBtnsCheckGroup = 0x06,
  kBtnsDropDown = 0x08,
  kBtnsWholeDropDown = 0x80,
};
enum : uint8_t {
  kTbStateChecked = 0x01,
  kTbStatePressed = 0x02,
  kTbStateEnabled = 0x04,
  kTbStateHidden = 0x08,
  kTbStateIndeterminate = 0x10,
};
enum : uint32_t {
  kTbStyleExDrawDdArrows = 0x0001,
};
enum : uint32_t {
  kTbEnableButton = kWmUser + 1,
  kTbCheckButton = kWmUser + 2,
  kTbPressButton = kWmUser + 3,
  kTbHideButton = kWmUser + 4,
  kTbIsButtonChecked = kWmUser + 10,
  kTbSetState = kWmUser + 17,
  kTbGetState = kWmUser + 18,
  kTbButtonCount = kWmUser + 24,
  kTbCommandToIndex = kWmUser + 25,
  kTbGetItemRect = kWmUser + 29,
  kTbGetHotItem = kWmUser + 71,
  kTbSetExtendedStyle = kWmUser + 84,
  kTbGetExtendedStyle = kWmUser + 85,
};
constexpr uint32_t kTbnDropDown = uint32_t(-700 - 10);
constexpr uint32_t kTtnNeedText = uint32_t(-530);
enum : int32_t { kTbDdRetDefault = 0, kTbDdRetNoDefault = 1 };

// Status bar: the size-grip style, messages and text kinds.
enum : uint32_t {
  kSbarsSizeGrip = 0x0100,
};
enum : uint32_t {
  kSbSetText = kWmUser + 1,
  kSbGetText = kWmUser + 2,
  kSbGetTextLength = kWmUser + 3,
  kSbSetParts = kWmUser + 4,
  kSbGetParts = kWmUser + 6,
  kSbGetRect = kWmUser + 10,
};
enum : uint32_t {
  kSbtNoBorders = 0x0100,
  kSbtPopOut = 0x0200,
  kSbtOwnerDraw = 0x1000,
};

// Hit-test code of a size grip; ShowWindow's restore command.
enum : int32_t { kHtBottomRight = 17 };
enum : int32_t { kSwRestore = 9 };

}  // namespace plat
