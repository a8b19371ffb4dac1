// Drawing shared by the standard controls: 3-D edges and faces in the
// system colours, check and radio marks, arrows, icons and bitmaps; the
// WM_CTLCOLOR* question to a control's parent; whether focus cues show;
// mnemonics of control texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"
#include "ui/Icon.h"
#include "ui/Window.h"

namespace plat {

// A raised edge (light top-left, dark bottom-right, two pixels) or a
// sunken one (the other way round) just inside r.
void Draw3dEdge(DeviceContext& dc, const Rect& r, bool sunken);
// A push-button face: the raised edge and the face colour; pressed draws
// it with a one-pixel shadow edge; with a default frame a one-pixel frame
// goes round it first.
void DrawButtonFace(DeviceContext& dc, const Rect& r, bool pressed, bool defaultFrame, ColorRef face);
// The face of a control under the pointer (a light blue).
constexpr ColorRef kHotFaceColour = Rgb(229, 241, 251);

// The record of WM_DRAWITEM (lParam points to it; wParam is the id).
struct DrawItemInfo {
  uint32_t ctlType = 0;  // kOdt*
  int32_t ctlId = 0;
  int32_t itemId = -1;
  uint32_t itemAction = 0;  // kOda*
  uint32_t itemState = 0;   // kOds*
  WindowHandle window;
  DeviceContext* dc = nullptr;
  Rect item;
  uintptr_t itemData = 0;
};
// The record of WM_MEASUREITEM: the handler sets itemHeight (and width).
struct MeasureItemInfo {
  uint32_t ctlType = 0;
  int32_t ctlId = 0;
  int32_t itemId = -1;
  int32_t itemWidth = 0;
  int32_t itemHeight = 0;
  uintptr_t itemData = 0;
};
// The record of WM_COMPAREITEM: the answer is -1, 0 or 1 (item 1 before,
// equal to or after item 2).
struct CompareItemInfo {
  uint32_t ctlType = 0;
  int32_t ctlId = 0;
  WindowHandle window;
  int32_t itemId1 = -1;
  uintptr_t itemData1 = 0;
  int32_t itemId2 = -1;
  uintptr_t itemData2 = 0;
};
// An etched frame (shadow line, highlight line one pixel inside).
void DrawEtchedFrame(DeviceContext& dc, const Rect& r);
// The 13 x 13 check box at (x, y): kBstUnchecked, kBstChecked or
// kBstIndeterminate (a grey check on a light face); pushed darkens the box.
void DrawCheckBox(DeviceContext& dc, int32_t x, int32_t y, uint32_t state, bool pushed, bool disabled);
// The 12 x 12 radio circle at (x, y), its dot when checked.
void DrawRadioButton(DeviceContext& dc, int32_t x, int32_t y, bool checked, bool pushed, bool disabled);
enum class ArrowDirection { Up, Down, Left, Right };
// A small filled triangle centred in r.
void DrawArrow(DeviceContext& dc, const Rect& r, ArrowDirection dir, bool disabled);
// The icon's colour pixels where its mask is clear, its top-left at (x, y).
void DrawIconAt(DeviceContext& dc, int32_t x, int32_t y, const Icon& icon);
// A bitmap copied with its top-left at (x, y).
void DrawBitmapAt(DeviceContext& dc, int32_t x, int32_t y, const std::shared_ptr<Bitmap>& bitmap);

// The answer of a WM_CTLCOLOR* handler: a solid brush of a colour, or a
// hollow one (the control draws no background). 0 is no answer (the
// control's defaults).
LResult CtlColorBrushAnswer(ColorRef colour);
LResult CtlColorHollowAnswer();
// The background a control paints with after asking its parent: message
// is the WM_CTLCOLOR* of its kind, sent with wParam = the dc and lParam =
// the control; the handler may set the dc's text and background colours.
// Sets the dc's text colour (kColorWindowText or kColorGrayText when the
// control is disabled, unless the handler set one) first. Answers whether
// a background should be drawn (false for a hollow brush) and its colour.
// The question goes to the control's parent, or to another window (a
// combo box's list asks the combo's parent).
bool AskControlColours(Window& control, DeviceContext& dc, uint32_t message, ColorRef defaultBack, ColorRef* back,
                       WindowHandle to = {});

// Whether the focus rectangle shows: only after keyboard use in the
// control's dialog (WM_QUERYUISTATE to the parent).
bool FocusCuesShown(const Window& control);

// The mnemonic of a text: the character after a single "&" (ASCII letters
// folded to lower case), 0 for none.
char32_t MnemonicOf(std::string_view text);
// A typed character folded the same way.
char32_t FoldMnemonic(char32_t c);
// Code points as UTF-8 (values that are no character become U+FFFD).
std::string EncodeUtf8(std::u32string_view text);

}  // namespace plat
