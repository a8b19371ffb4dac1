// What the list, tree, header and extended combo controls share: the
// common notification codes (WM_NOTIFY with a NotifyHeader first), the
// custom-draw record and its stages and answers, the callback markers of
// item texts and images, and the bounded copy a text callback answers
// with.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/DeviceContext.h"
#include "ui/DrawingTypes.h"
#include "ui/Window.h"

namespace plat {

// Common notification codes (the code of a NotifyHeader).
constexpr uint32_t kNmClick = uint32_t(-2);
constexpr uint32_t kNmDblClk = uint32_t(-3);
constexpr uint32_t kNmReturn = uint32_t(-4);
constexpr uint32_t kNmRClick = uint32_t(-5);
constexpr uint32_t kNmRDblClk = uint32_t(-6);
constexpr uint32_t kNmSetFocus = uint32_t(-7);
constexpr uint32_t kNmKillFocus = uint32_t(-8);
constexpr uint32_t kNmCustomDraw = uint32_t(-12);

// Custom-draw stages: the whole control before and after painting, each
// item (kCddsItem added) and, in a list's report view, each sub-item
// (kCddsSubItem added as well).
constexpr uint32_t kCddsPrePaint = 0x00000001;
constexpr uint32_t kCddsPostPaint = 0x00000002;
constexpr uint32_t kCddsPreErase = 0x00000003;
constexpr uint32_t kCddsPostErase = 0x00000004;
constexpr uint32_t kCddsItem = 0x00010000;
constexpr uint32_t kCddsItemPrePaint = kCddsItem | kCddsPrePaint;
constexpr uint32_t kCddsItemPostPaint = kCddsItem | kCddsPostPaint;
constexpr uint32_t kCddsSubItem = 0x00020000;

// Custom-draw answers.
constexpr LResult kCdrfDoDefault = 0x00;
constexpr LResult kCdrfNewFont = 0x02;        // the handler selected a font into the dc
constexpr LResult kCdrfSkipDefault = 0x04;    // the handler drew the item itself
constexpr LResult kCdrfNotifyPostPaint = 0x10;
constexpr LResult kCdrfNotifyItemDraw = 0x20;
constexpr LResult kCdrfNotifySubItemDraw = 0x20;
constexpr LResult kCdrfNotifyPostErase = 0x40;

// Item states of a custom-draw record.
constexpr uint32_t kCdisSelected = 0x0001;
constexpr uint32_t kCdisGrayed = 0x0002;
constexpr uint32_t kCdisDisabled = 0x0004;
constexpr uint32_t kCdisChecked = 0x0008;
constexpr uint32_t kCdisFocus = 0x0010;
constexpr uint32_t kCdisDefault = 0x0020;
constexpr uint32_t kCdisHot = 0x0040;
constexpr uint32_t kCdisMarked = 0x0080;

// The colour a custom-draw handler leaves to the control.
constexpr ColorRef kClrDefault = 0xFF000000;
constexpr ColorRef kClrNone = 0xFFFFFFFF;

// lParam of NM_CUSTOMDRAW from a list or a tree. The handler may change
// textColour and textBackColour (and select a font, answering
// kCdrfNewFont) in the item stages.
struct CustomDrawRecord {
  NotifyHeader header;
  uint32_t drawStage = 0;
  DeviceContext* dc = nullptr;
  Rect rect;                // the item's (or the control's) rectangle, client coordinates
  uintptr_t itemSpec = 0;   // the item index (list) or the item handle (tree)
  uint32_t itemState = 0;   // kCdis*
  LParam itemParam = 0;     // the item's data
  ColorRef textColour = kClrDefault;
  ColorRef textBackColour = kClrDefault;
  int32_t subItem = 0;      // list report view: the column's sub-item
  int32_t level = 0;        // tree: the item's depth
};

// An item text the control asks its parent for (the text pointer of an
// item record), and an image or child count likewise.
inline char* const kTextCallback = reinterpret_cast<char*>(intptr_t(-1));
constexpr int32_t kImageCallback = -1;
constexpr int32_t kImageNone = -2;

// The text of a display request: copies text into the request's buffer of
// capacity bytes (its terminating zero included), cut at a whole UTF-8
// character when it is longer. Answers the bytes copied (no zero); nothing
// is written for a null buffer or a capacity below 1.
int32_t CopyCallbackText(char* buffer, int32_t capacity, std::string_view text);
// What a control keeps of a display request's answer: the text at answer
// (the request's own buffer of capacity bytes, or a text the handler
// pointed to instead), never read past capacity - 1 bytes in the first
// case, and cut to capacity - 1 bytes (at a whole character) in both.
std::string_view BoundedCallbackText(const char* answer, const char* buffer, int32_t capacity);

}  // namespace plat
