// Numbers of dialogs and the standard controls: dialog messages and codes,
// control styles, control messages and notification codes, with the
// published values (code that stores or compares them keeps its meaning).
// The window messages themselves are in WindowMessages.h.
#pragma once

#include <cstdint>

#include "ui/WindowMessages.h"

namespace plat {

// Window messages of dialogs and controls.
constexpr uint32_t kWmNextDlgCtl = 0x0028;
constexpr uint32_t kWmDeleteItem = 0x002D;
constexpr uint32_t kWmVKeyToItem = 0x002E;
constexpr uint32_t kWmCharToItem = 0x002F;
constexpr uint32_t kWmCompareItem = 0x0039;
constexpr uint32_t kWmNcCalcSize = 0x0083;
constexpr uint32_t kWmGetDlgCode = 0x0087;
constexpr uint32_t kWmInitDialog = 0x0110;
constexpr uint32_t kWmChangeUiState = 0x0127;
constexpr uint32_t kWmUpdateUiState = 0x0128;
// FocusCuesShown sends this to the control's parent without parameters and reads the answer as
// kUisf* bits.
constexpr uint32_t kWmQueryUiState = 0x0129;
constexpr uint32_t kWmCut = 0x0300;
constexpr uint32_t kWmCopy = 0x0301;
constexpr uint32_t kWmPaste = 0x0302;
constexpr uint32_t kWmClear = 0x0303;
constexpr uint32_t kWmUndo = 0x0304;

// Dialog messages and the answer of DM_GETDEFID.
constexpr uint32_t kDmGetDefId = kWmUser + 0;
// Numbers from kWmUser up belong to the receiving window's class and are reused: kWmUser + 1 is
// also kPbmSetRange and kCbemInsertItem. Such a message must go only to a window of the kind it is
// meant for, which would otherwise read its parameters as something else.
constexpr uint32_t kDmSetDefId = kWmUser + 1;
// Stands in the high word of the answer with the id in the low word, so default button 1 reads
// 0x534B0001.
constexpr uint32_t kDcHasDefId = 0x534B;

// Command ids of the standard buttons.
constexpr int32_t kIdOk = 1;
// Controls of a dialog share one id space with these, so an id from 1 to 7 on some other control
// would be taken for a standard button.
constexpr int32_t kIdCancel = 2;
constexpr int32_t kIdAbort = 3;
constexpr int32_t kIdRetry = 4;
constexpr int32_t kIdIgnore = 5;
constexpr int32_t kIdYes = 6;
constexpr int32_t kIdNo = 7;

// WM_GETDLGCODE answers.
constexpr uint32_t kDlgcWantArrows = 0x0001;
// These are bits to be combined and tested with &: a default push button can answer kDlgcButton |
// kDlgcDefPushButton, 0x2010, which equals neither constant.
constexpr uint32_t kDlgcWantTab = 0x0002;
constexpr uint32_t kDlgcWantAllKeys = 0x0004;
constexpr uint32_t kDlgcHasSetSel = 0x0008;
constexpr uint32_t kDlgcDefPushButton = 0x0010;
constexpr uint32_t kDlgcUndefPushButton = 0x0020;
constexpr uint32_t kDlgcRadioButton = 0x0040;
constexpr uint32_t kDlgcWantChars = 0x0080;
constexpr uint32_t kDlgcStatic = 0x0100;
constexpr uint32_t kDlgcButton = 0x2000;

// UI state bits (WM_QUERYUISTATE's answer).
constexpr uint32_t kUisfHideFocus = 0x1;
// Both bits say hide, so a parent that answers 0 gets its cues shown.
constexpr uint32_t kUisfHideAccel = 0x2;

// Dialog template styles.
constexpr uint32_t kDsSetFont = 0x0040;
// The low 16 bits of a style mean something different for each window class: kDsControl, 0x0400,
// is kLbsWantKeyboardInput on a list box and kCbsNoIntegralHeight on a combo box. Read them only
// once the class is known.
constexpr uint32_t kDsModalFrame = 0x0080;
constexpr uint32_t kDsControl = 0x0400;
constexpr uint32_t kDsCenter = 0x0800;

// Buttons: styles (the low four bits are the kind), messages, states,
// notifications.
constexpr uint32_t kBsPushButton = 0x0;
// The kinds are numbers, not bits: kBsAutoCheckBox (3) contains the bits of both kBsDefPushButton
// and kBsCheckBox, so testing a kind with & gives false matches.
constexpr uint32_t kBsDefPushButton = 0x1;
constexpr uint32_t kBsCheckBox = 0x2;
constexpr uint32_t kBsAutoCheckBox = 0x3;
constexpr uint32_t kBsRadioButton = 0x4;
constexpr uint32_t kBs3State = 0x5;
constexpr uint32_t kBsAuto3State = 0x6;
constexpr uint32_t kBsGroupBox = 0x7;
constexpr uint32_t kBsAutoRadioButton = 0x9;
constexpr uint32_t kBsOwnerDraw = 0xB;
// Masks a style down to its kind before comparing: 0x1009, a push-like automatic radio button,
// gives 9, kBsAutoRadioButton.
constexpr uint32_t kBsTypeMask = 0xF;
constexpr uint32_t kBsLeftText = 0x20;
constexpr uint32_t kBsIcon = 0x40;
constexpr uint32_t kBsBitmap = 0x80;
constexpr uint32_t kBsLeft = 0x100;
constexpr uint32_t kBsRight = 0x200;
// Equal to kBsLeft | kBsRight, so the two bits are one field: compare style & kBsCenter with each
// value, since a test for kBsLeft alone also holds for a centred button.
constexpr uint32_t kBsCenter = 0x300;
constexpr uint32_t kBsPushLike = 0x1000;
constexpr uint32_t kBsMultiLine = 0x2000;
constexpr uint32_t kBsNotify = 0x4000;
constexpr uint32_t kBmGetCheck = 0x00F0;
constexpr uint32_t kBmSetCheck = 0x00F1;
constexpr uint32_t kBmGetState = 0x00F2;
constexpr uint32_t kBmSetState = 0x00F3;
constexpr uint32_t kBmSetStyle = 0x00F4;
constexpr uint32_t kBmClick = 0x00F5;
constexpr uint32_t kBmGetImage = 0x00F6;
constexpr uint32_t kBmSetImage = 0x00F7;
constexpr uint32_t kBstUnchecked = 0x0;
constexpr uint32_t kBstChecked = 0x1;
// The check state is the low two bits of a button state, and DrawCheckBox compares its argument
// whole. Mask with 3 first: 0x6, indeterminate and pushed, would be drawn as an ordinary check,
// and kBstPushed alone would get a mark.
constexpr uint32_t kBstIndeterminate = 0x2;
constexpr uint32_t kBstPushed = 0x4;
constexpr uint32_t kBstFocus = 0x8;
constexpr uint32_t kBstHot = 0x200;
constexpr uint32_t kBnClicked = 0;
// Notification codes are counted separately for each kind of control: 5 is also kLbnKillFocus and
// kCbnEditChange. A parent has to know which control sent a code before acting on it.
constexpr uint32_t kBnDoubleClicked = 5;
constexpr uint32_t kBnSetFocus = 6;
constexpr uint32_t kBnKillFocus = 7;
// BM_SETIMAGE kinds.
constexpr uint32_t kImageBitmap = 0;
// These name the kind of handle passed and are unrelated to kImageCallback and kImageNone, which
// stand in place of an image index.
constexpr uint32_t kImageIcon = 1;

// Owner drawing: item kinds, actions and states of WM_DRAWITEM.
constexpr uint32_t kOdtListBox = 2;
// The kOdt* values are plain numbers for DrawItemInfo::ctlType, while the kOds* values are bits
// that combine in itemState.
constexpr uint32_t kOdtComboBox = 3;
constexpr uint32_t kOdtButton = 4;
// Tells the closed field of a combo box from a row of its list, for a handler that draws the two
// differently, such as one that indents only in the list.
constexpr uint32_t kOdsComboBoxEdit = 0x1000;
constexpr uint32_t kOdsHotLight = 0x0040;
constexpr uint32_t kOdsNoFocusRect = 0x0200;

// Statics: styles (the low five bits are the kind), messages, notifications.
constexpr uint32_t kSsLeft = 0x00;
constexpr uint32_t kSsCenter = 0x01;
constexpr uint32_t kSsRight = 0x02;
constexpr uint32_t kSsIcon = 0x03;
constexpr uint32_t kSsBlackRect = 0x04;
constexpr uint32_t kSsGrayRect = 0x05;
constexpr uint32_t kSsWhiteRect = 0x06;
constexpr uint32_t kSsBlackFrame = 0x07;
constexpr uint32_t kSsGrayFrame = 0x08;
constexpr uint32_t kSsWhiteFrame = 0x09;
constexpr uint32_t kSsLeftNoWordWrap = 0x0C;
constexpr uint32_t kSsOwnerDraw = 0x0D;
constexpr uint32_t kSsBitmap = 0x0E;
constexpr uint32_t kSsEtchedHorz = 0x10;
constexpr uint32_t kSsEtchedVert = 0x11;
constexpr uint32_t kSsEtchedFrame = 0x12;
// Five bits, one more than for buttons: kSsEtchedFrame is 0x12, and masking it with kBsTypeMask
// would give 0x02, kSsRight.
constexpr uint32_t kSsTypeMask = 0x1F;
constexpr uint32_t kSsNoPrefix = 0x80;
constexpr uint32_t kSsNotify = 0x100;
constexpr uint32_t kSsCenterImage = 0x200;
constexpr uint32_t kSsSunken = 0x1000;
constexpr uint32_t kSsEndEllipsis = 0x4000;
constexpr uint32_t kStmSetIcon = 0x0170;
constexpr uint32_t kStmGetIcon = 0x0171;
constexpr uint32_t kStmSetImage = 0x0172;
constexpr uint32_t kStmGetImage = 0x0173;
constexpr uint32_t kStnClicked = 0;
constexpr uint32_t kStnDblClk = 1;
constexpr uint32_t kStnEnable = 2;
constexpr uint32_t kStnDisable = 3;

// Edits: styles, messages, notifications.
constexpr uint32_t kEsLeft = 0x0000;
// kEsLeft is 0 and cannot be tested with &; left alignment is the absence of both kEsCenter and
// kEsRight.
constexpr uint32_t kEsCenter = 0x0001;
constexpr uint32_t kEsRight = 0x0002;
constexpr uint32_t kEsMultiLine = 0x0004;
constexpr uint32_t kEsUpperCase = 0x0008;
constexpr uint32_t kEsLowerCase = 0x0010;
constexpr uint32_t kEsPassword = 0x0020;
constexpr uint32_t kEsAutoHScroll = 0x0080;
constexpr uint32_t kEsNoHideSel = 0x0100;
constexpr uint32_t kEsReadOnly = 0x0800;
constexpr uint32_t kEsWantReturn = 0x1000;
constexpr uint32_t kEsNumber = 0x2000;
constexpr uint32_t kEmGetSel = 0x00B0;
constexpr uint32_t kEmSetSel = 0x00B1;
constexpr uint32_t kEmScrollCaret = 0x00B7;
constexpr uint32_t kEmGetModify = 0x00B8;
constexpr uint32_t kEmSetModify = 0x00B9;
constexpr uint32_t kEmGetLineCount = 0x00BA;
constexpr uint32_t kEmReplaceSel = 0x00C2;
constexpr uint32_t kEmGetLine = 0x00C4;
constexpr uint32_t kEmLimitText = 0x00C5;
constexpr uint32_t kEmCanUndo = 0x00C6;
constexpr uint32_t kEmUndo = 0x00C7;
constexpr uint32_t kEmSetPasswordChar = 0x00CC;
constexpr uint32_t kEmEmptyUndoBuffer = 0x00CD;
constexpr uint32_t kEmGetFirstVisibleLine = 0x00CE;
constexpr uint32_t kEmSetReadOnly = 0x00CF;
constexpr uint32_t kEmGetPasswordChar = 0x00D2;
constexpr uint32_t kEmSetMargins = 0x00D3;
constexpr uint32_t kEmGetMargins = 0x00D4;
constexpr uint32_t kEmGetLimitText = 0x00D5;
// Bits saying which margins a kEmSetMargins message changes; 0x3 sets both, and a side left out
// keeps its margin.
constexpr uint32_t kEcLeftMargin = 0x1;
constexpr uint32_t kEcRightMargin = 0x2;
constexpr uint32_t kEnSetFocus = 0x0100;
constexpr uint32_t kEnKillFocus = 0x0200;
// The codes look like bits but are numbers: 0x0300 is also kEnSetFocus | kEnKillFocus, so compare
// with ==.
constexpr uint32_t kEnChange = 0x0300;
constexpr uint32_t kEnUpdate = 0x0400;
constexpr uint32_t kEnErrSpace = 0x0500;
constexpr uint32_t kEnMaxText = 0x0501;
constexpr uint32_t kEnHScroll = 0x0601;

// List boxes: styles, messages, answers, notifications.
constexpr uint32_t kLbsNotify = 0x0001;
constexpr uint32_t kLbsSort = 0x0002;
constexpr uint32_t kLbsNoRedraw = 0x0004;
constexpr uint32_t kLbsMultipleSel = 0x0008;
constexpr uint32_t kLbsOwnerDrawFixed = 0x0010;
constexpr uint32_t kLbsOwnerDrawVariable = 0x0020;
constexpr uint32_t kLbsHasStrings = 0x0040;
constexpr uint32_t kLbsNoIntegralHeight = 0x0100;
// With this style the list box asks its owner about keys through kWmVKeyToItem and kWmCharToItem.
constexpr uint32_t kLbsWantKeyboardInput = 0x0400;
constexpr uint32_t kLbsExtendedSel = 0x0800;
constexpr uint32_t kLbsDisableNoScroll = 0x1000;
constexpr uint32_t kLbsNoSel = 0x4000;
constexpr uint32_t kLbAddString = 0x0180;
constexpr uint32_t kLbInsertString = 0x0181;
constexpr uint32_t kLbDeleteString = 0x0182;
constexpr uint32_t kLbResetContent = 0x0184;
constexpr uint32_t kLbSetSel = 0x0185;
constexpr uint32_t kLbSetCurSel = 0x0186;
constexpr uint32_t kLbGetSel = 0x0187;
constexpr uint32_t kLbGetCurSel = 0x0188;
constexpr uint32_t kLbGetText = 0x0189;
constexpr uint32_t kLbGetTextLen = 0x018A;
constexpr uint32_t kLbGetCount = 0x018B;
constexpr uint32_t kLbSelectString = 0x018C;
constexpr uint32_t kLbGetTopIndex = 0x018E;
constexpr uint32_t kLbFindString = 0x018F;
constexpr uint32_t kLbGetSelCount = 0x0190;
constexpr uint32_t kLbGetSelItems = 0x0191;
constexpr uint32_t kLbGetItemRect = 0x0198;
constexpr uint32_t kLbGetItemData = 0x0199;
constexpr uint32_t kLbSetItemData = 0x019A;
constexpr uint32_t kLbSelItemRange = 0x019B;
constexpr uint32_t kLbSetAnchorIndex = 0x019C;
constexpr uint32_t kLbGetAnchorIndex = 0x019D;
constexpr uint32_t kLbSetCaretIndex = 0x019E;
constexpr uint32_t kLbGetCaretIndex = 0x019F;
constexpr uint32_t kLbSetItemHeight = 0x01A0;
constexpr uint32_t kLbGetItemHeight = 0x01A1;
constexpr uint32_t kLbFindStringExact = 0x01A2;
constexpr uint32_t kLbSetTopIndex = 0x0197;
constexpr uint32_t kLbItemFromPoint = 0x01A9;
constexpr int32_t kLbErr = -1;
// A second failure value, so a caller adding strings should test for a negative answer and not
// just for kLbErr.
constexpr int32_t kLbErrSpace = -2;
constexpr uint32_t kLbnSelChange = 1;
constexpr uint32_t kLbnDblClk = 2;
constexpr uint32_t kLbnSelCancel = 3;
constexpr uint32_t kLbnSetFocus = 4;
constexpr uint32_t kLbnKillFocus = 5;

// Combo boxes: styles, messages, answers, notifications.
constexpr uint32_t kCbsSimple = 0x0001;
constexpr uint32_t kCbsDropDown = 0x0002;
// Contains the bits of kCbsSimple and kCbsDropDown, so style & kCbsDropDown also holds for a
// drop-down list. Compare style & kCbsTypeMask instead: 0x0203 gives 3.
constexpr uint32_t kCbsDropDownList = 0x0003;
constexpr uint32_t kCbsTypeMask = 0x0003;
constexpr uint32_t kCbsOwnerDrawFixed = 0x0010;
constexpr uint32_t kCbsOwnerDrawVariable = 0x0020;
constexpr uint32_t kCbsAutoHScroll = 0x0040;
constexpr uint32_t kCbsSort = 0x0100;
// Combo styles do not carry over to the list inside unchanged: owner drawing has the same bits in
// both, but strings are 0x0200 here and 0x0040 in kLbsHasStrings, and 0x0040 here is
// kCbsAutoHScroll. Sorting differs too, 0x0100 against 0x0002.
constexpr uint32_t kCbsHasStrings = 0x0200;
constexpr uint32_t kCbsNoIntegralHeight = 0x0400;
constexpr uint32_t kCbGetEditSel = 0x0140;
constexpr uint32_t kCbLimitText = 0x0141;
constexpr uint32_t kCbSetEditSel = 0x0142;
constexpr uint32_t kCbAddString = 0x0143;
// Also defined as kCbemDeleteItem, so the extended combo box receives both deletions as one
// message.
constexpr uint32_t kCbDeleteString = 0x0144;
constexpr uint32_t kCbGetCount = 0x0146;
constexpr uint32_t kCbGetCurSel = 0x0147;
constexpr uint32_t kCbGetLbText = 0x0148;
constexpr uint32_t kCbGetLbTextLen = 0x0149;
constexpr uint32_t kCbInsertString = 0x014A;
constexpr uint32_t kCbResetContent = 0x014B;
constexpr uint32_t kCbFindString = 0x014C;
constexpr uint32_t kCbSelectString = 0x014D;
constexpr uint32_t kCbSetCurSel = 0x014E;
constexpr uint32_t kCbShowDropDown = 0x014F;
constexpr uint32_t kCbGetItemData = 0x0150;
constexpr uint32_t kCbSetItemData = 0x0151;
constexpr uint32_t kCbGetDroppedControlRect = 0x0152;
constexpr uint32_t kCbSetItemHeight = 0x0153;
constexpr uint32_t kCbGetItemHeight = 0x0154;
constexpr uint32_t kCbGetDroppedState = 0x0157;
constexpr uint32_t kCbFindStringExact = 0x0158;
// The same -1 as the item value that appends in kCbemInsertItem and means the selected entry in
// kCbemGetItem. Check an index for failure before storing it in ComboBoxExItem::item.
constexpr int32_t kCbErr = -1;
constexpr uint32_t kCbnSelChange = 1;
constexpr uint32_t kCbnDblClk = 2;
constexpr uint32_t kCbnSetFocus = 3;
// Codes with like names differ between list and combo: 4 is kLbnSetFocus from a list but
// kCbnKillFocus from a combo. A combo box must translate its list's codes, not pass them on.
constexpr uint32_t kCbnKillFocus = 4;
constexpr uint32_t kCbnEditChange = 5;
constexpr uint32_t kCbnEditUpdate = 6;
constexpr uint32_t kCbnDropDown = 7;
constexpr uint32_t kCbnCloseUp = 8;
constexpr uint32_t kCbnSelEndOk = 9;
constexpr uint32_t kCbnSelEndCancel = 10;

// Scroll bars: styles, bars, SB_* codes, SetScrollInfo masks, messages.
constexpr uint32_t kSbsHorz = 0x0000;
constexpr uint32_t kSbsVert = 0x0001;
constexpr int32_t kSbHorz = 0;
constexpr int32_t kSbVert = 1;
constexpr int32_t kSbCtl = 2;
// Horizontal bars use the same numbers, with up standing for left and down for right.
constexpr uint32_t kSbLineUp = 0;
constexpr uint32_t kSbLineDown = 1;
constexpr uint32_t kSbPageUp = 2;
constexpr uint32_t kSbPageDown = 3;
constexpr uint32_t kSbThumbPosition = 4;
// Sent repeatedly while the thumb is dragged; kSbThumbPosition marks the end of the drag.
constexpr uint32_t kSbThumbTrack = 5;
constexpr uint32_t kSbTop = 6;
constexpr uint32_t kSbBottom = 7;
constexpr uint32_t kSbEndScroll = 8;
constexpr uint32_t kSifRange = 0x0001;
constexpr uint32_t kSifPage = 0x0002;
constexpr uint32_t kSifPos = 0x0004;
constexpr uint32_t kSifDisableNoScroll = 0x0008;
constexpr uint32_t kSifTrackPos = 0x0010;
// The four fields 0x1, 0x2, 0x4 and 0x10 together. kSifDisableNoScroll is left out because it is
// an option and not a value to read or write, so add it explicitly.
constexpr uint32_t kSifAll = 0x0017;
constexpr uint32_t kSbmSetPos = 0x00E0;
constexpr uint32_t kSbmGetPos = 0x00E1;
constexpr uint32_t kSbmSetRange = 0x00E2;
constexpr uint32_t kSbmGetRange = 0x00E3;
constexpr uint32_t kSbmSetScrollInfo = 0x00E9;
constexpr uint32_t kSbmGetScrollInfo = 0x00EA;
// Window styles of the built-in scroll bars.
constexpr uint32_t kWsHScroll = 0x00100000;
// Lies above the 16 bits used by the control styles, so it combines with them: kWsVScroll |
// kLbsNotify is 0x00200001.
constexpr uint32_t kWsVScroll = 0x00200000;
// Width of a vertical and height of a horizontal scroll bar.
constexpr int32_t kSmCxVScroll = 2;
constexpr int32_t kSmCyHScroll = 3;
// The thickness in pixels; kSmCxVScroll and kSmCyHScroll are only indices for asking the system
// metrics, not sizes.
constexpr int32_t kScrollBarSize = 17;

// Up-down control: styles, messages, notification.
constexpr uint32_t kUdsWrap = 0x0001;
constexpr uint32_t kUdsSetBuddyInt = 0x0002;
constexpr uint32_t kUdsAlignRight = 0x0004;
constexpr uint32_t kUdsAlignLeft = 0x0008;
constexpr uint32_t kUdsAutoBuddy = 0x0010;
constexpr uint32_t kUdsArrowKeys = 0x0020;
constexpr uint32_t kUdsHorz = 0x0040;
constexpr uint32_t kUdsNoThousands = 0x0080;
constexpr uint32_t kUdmSetRange = kWmUser + 101;
constexpr uint32_t kUdmGetRange = kWmUser + 102;
constexpr uint32_t kUdmSetPos = kWmUser + 103;
constexpr uint32_t kUdmGetPos = kWmUser + 104;
constexpr uint32_t kUdmSetBuddy = kWmUser + 105;
constexpr uint32_t kUdmGetBuddy = kWmUser + 106;
constexpr uint32_t kUdmSetAccel = kWmUser + 107;
constexpr uint32_t kUdmGetAccel = kWmUser + 108;
// Takes the two limits as separate parameters, where kUdmSetRange packs both into 16-bit halves;
// limits beyond 16 bits need this form.
constexpr uint32_t kUdmSetRange32 = kWmUser + 111;
constexpr uint32_t kUdmGetRange32 = kWmUser + 112;
constexpr uint32_t kUdmSetPos32 = kWmUser + 113;
constexpr uint32_t kUdmGetPos32 = kWmUser + 114;
// The cast wraps to 0xFFFFFD2E, the unsigned form that notification codes have here. It does not
// fit the 16-bit code of a WM_COMMAND, so it travels as a NotifyHeader code.
constexpr uint32_t kUdnDeltaPos = uint32_t(-722);

// Progress bar messages.
constexpr uint32_t kPbmSetRange = kWmUser + 1;
constexpr uint32_t kPbmSetPos = kWmUser + 2;
constexpr uint32_t kPbmDeltaPos = kWmUser + 3;
constexpr uint32_t kPbmSetStep = kWmUser + 4;
constexpr uint32_t kPbmStepIt = kWmUser + 5;
// As with the up-down control, the 32-bit form carries each limit in a parameter of its own.
constexpr uint32_t kPbmSetRange32 = kWmUser + 6;
constexpr uint32_t kPbmGetRange = kWmUser + 7;
constexpr uint32_t kPbmGetPos = kWmUser + 8;
constexpr uint32_t kPbmSetBarColor = kWmUser + 9;

// Tooltip tools: flags, messages, notification codes.
constexpr uint32_t kTtfIdIsHwnd = 0x0001;
constexpr uint32_t kTtfCenterTip = 0x0002;
constexpr uint32_t kTtfSubclass = 0x0010;
constexpr uint32_t kTtmAddTool = kWmUser + 50;
constexpr uint32_t kTtmDelTool = kWmUser + 51;
constexpr uint32_t kTtmGetToolCount = kWmUser + 13;
// The WM_NOTIFY codes of tooltips, the up-down control, the extended combo box and the common kNm*
// set lie in separate ranges (-521 to -530, -722, -800 to -805, -2 to -12). A new code must stay
// clear of these, or a parent switching on the code alone would confuse them.
constexpr uint32_t kTtnGetDispInfo = uint32_t(-530);
constexpr uint32_t kTtnShow = uint32_t(-521);
constexpr uint32_t kTtnPop = uint32_t(-522);

}  // namespace plat
