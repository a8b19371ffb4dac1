// Shared drawing of the standard controls.
#include "ui/ControlDrawing.h"

#include <algorithm>

#include "ui/ControlMessages.h"
#include "ui/SystemColors.h"

namespace plat {
namespace {

// Paints the pieces of the standard controls as solid rectangles in the caller's DeviceContext,
// and settles what a control asks its parent before painting. Edges, frames and button faces come
// down to Bevel and its one-pixel strips, where a rectangle's right and bottom coordinates lie
// outside it. CtlColorBrushAnswer and CtlColorHollowAnswer pack a handler's reply into an LResult
// that AskControlColours unpacks. No function keeps state between calls.
void HLine(DeviceContext& dc, int32_t x0, int32_t x1, int32_t y, ColorRef c) {
  dc.FillRect(Rect{x0, y, x1, y + 1}, SolidBrush(c));
}
void VLine(DeviceContext& dc, int32_t x, int32_t y0, int32_t y1, ColorRef c) {
  dc.FillRect(Rect{x, y0, x + 1, y1}, SolidBrush(c));
}

// Top-left in a, bottom-right in b, one pixel inside r.
void Bevel(DeviceContext& dc, const Rect& r, ColorRef a, ColorRef b) {
  // Callers shrink rectangles without looking at their size, so the test is made here: a 2 x 2
  // edge leaves the inner rectangle {1, 1, 1, 1}, which draws nothing.
  if (r.IsEmpty()) return;
  // The strips in a stop one pixel short, so both mixed corners take b: in {0, 0, 10, 10} these
  // are (9, 0) and (0, 9).
  HLine(dc, r.left, r.right - 1, r.top, a);
  VLine(dc, r.left, r.top, r.bottom - 1, a);
  HLine(dc, r.left, r.right, r.bottom - 1, b);
  VLine(dc, r.right - 1, r.top, r.bottom, b);
}

// The flags lie above the 32 bits of a ColorRef, so an answer of black (colour 0) still differs
// from 0, no answer. This needs a 64-bit LResult.
constexpr LResult kBrushFlag = LResult(1) << 32;
constexpr LResult kHollowFlag = LResult(2) << 32;

}  // namespace

void Draw3dEdge(DeviceContext& dc, const Rect& r, bool sunken) {
  Rect in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  if (sunken) {
    Bevel(dc, r, GetSysColor(kColorButtonShadow), GetSysColor(kColorButtonHighlight));
    Bevel(dc, in, GetSysColor(kColor3dDarkShadow), GetSysColor(kColor3dLight));
  } else {
    Bevel(dc, r, GetSysColor(kColor3dLight), GetSysColor(kColor3dDarkShadow));
    Bevel(dc, in, GetSysColor(kColorButtonHighlight), GetSysColor(kColorButtonShadow));
  }
}

void DrawButtonFace(DeviceContext& dc, const Rect& rect, bool pressed, bool defaultFrame, ColorRef face) {
  Rect r = rect;
  if (defaultFrame) {
    Bevel(dc, r, GetSysColor(kColorWindowFrame), GetSysColor(kColorWindowFrame));
    r = Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  // The fill covers the whole of r, so it must come before the edges or it would paint over them.
  dc.FillRect(r, SolidBrush(face));
  if (pressed) {
    Bevel(dc, r, GetSysColor(kColorButtonShadow), GetSysColor(kColorButtonShadow));
  } else {
    Draw3dEdge(dc, r, false);
  }
}

void DrawEtchedFrame(DeviceContext& dc, const Rect& r) {
  Rect in{r.left + 1, r.top + 1, r.right, r.bottom};
  Rect out{r.left, r.top, r.right - 1, r.bottom - 1};
  // The two frames cross, and the shadow drawn last wins there: in {0, 0, 10, 10} at (8, 1) and
  // (1, 8).
  Bevel(dc, in, GetSysColor(kColorButtonHighlight), GetSysColor(kColorButtonHighlight));
  Bevel(dc, out, GetSysColor(kColorButtonShadow), GetSysColor(kColorButtonShadow));
}

void DrawCheckBox(DeviceContext& dc, int32_t x, int32_t y, uint32_t state, bool pushed, bool disabled) {
  Rect box{x, y, x + 13, y + 13};
  ColorRef face = (pushed || disabled || state == kBstIndeterminate) ? GetSysColor(kColorButtonFace) : GetSysColor(kColorWindow);
  dc.FillRect(box, SolidBrush(face));
  Draw3dEdge(dc, box, true);
  if (state == kBstUnchecked) return;
  ColorRef mark = (disabled || state == kBstIndeterminate) ? GetSysColor(kColorGrayText) : GetSysColor(kColorWindowText);
  // A check of 7 columns: down 2 from (3, 5), then up 4.
  static const int8_t rows[7] = {5, 6, 7, 6, 5, 4, 3};
  // Each column is three pixels high: i = 2 fills x + 5 from y + 7 to y + 9. The whole mark stays
  // within 3 to 9 both ways, clear of the two-pixel edge.
  for (int32_t i = 0; i < 7; ++i) dc.FillRect(Rect{x + 3 + i, y + rows[i], x + 4 + i, y + rows[i] + 3}, SolidBrush(mark));
}

void DrawRadioButton(DeviceContext& dc, int32_t x, int32_t y, bool checked, bool pushed, bool disabled) {
  // Row spans of a 12 x 12 circle: outer ring and inside.
  static const int8_t outer[12][2] = {{4, 8}, {2, 10}, {1, 11}, {1, 11}, {0, 12}, {0, 12},
                                      {0, 12}, {0, 12}, {1, 11}, {1, 11}, {2, 10}, {4, 8}};
  ColorRef shadow = GetSysColor(kColorButtonShadow), light = GetSysColor(kColorButtonHighlight);
  ColorRef inside = (pushed || disabled) ? GetSysColor(kColorButtonFace) : GetSysColor(kColorWindow);
  for (int32_t r = 0; r < 12; ++r) {
    int32_t a = outer[r][0], b = outer[r][1];
    dc.FillRect(Rect{x + a, y + r, x + b, y + r + 1}, SolidBrush(r < 6 ? shadow : light));
    // Refilling all but the end pixels leaves the ring: row 2 spans 1 to 10 and keeps 1 and 10.
    // Rows 0 and 11 stay ring throughout.
    if (r > 0 && r < 11) dc.FillRect(Rect{x + a + 1, y + r, x + b - 1, y + r + 1}, SolidBrush(inside));
  }
  if (checked) {
    ColorRef dot = disabled ? GetSysColor(kColorGrayText) : GetSysColor(kColorWindowText);
    // A 2 x 4 and a 4 x 2 bar cross into a 4 x 4 dot without its corners.
    dc.FillRect(Rect{x + 5, y + 4, x + 7, y + 8}, SolidBrush(dot));
    dc.FillRect(Rect{x + 4, y + 5, x + 8, y + 7}, SolidBrush(dot));
  }
}

void DrawArrow(DeviceContext& dc, const Rect& r, ArrowDirection dir, bool disabled) {
  // A third of the shorter side, held to 1 to 4: a 17 x 17 rectangle gives 4, a 10 x 6 one gives
  // 2.
  int32_t size = std::max(1, std::min(4, std::min(r.Width(), r.Height()) / 3));
  int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  Brush b = SolidBrush(disabled ? GetSysColor(kColorGrayText) : GetSysColor(kColorButtonText));
  for (int32_t i = 0; i < size; ++i) {
    switch (dir) {
      // Step i counts from the tip to the base and is 2i + 1 pixels wide, so size 4 gives 1, 3, 5,
      // 7.
      case ArrowDirection::Up: dc.FillRect(Rect{cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1}, b); break;
      case ArrowDirection::Down: dc.FillRect(Rect{cx - i, cy + size / 2 - i, cx + i + 1, cy + size / 2 - i + 1}, b); break;
      case ArrowDirection::Left: dc.FillRect(Rect{cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1}, b); break;
      case ArrowDirection::Right: dc.FillRect(Rect{cx + size / 2 - i, cy - i, cx + size / 2 - i + 1, cy + i + 1}, b); break;
    }
  }
}

void DrawIconAt(DeviceContext& dc, int32_t x, int32_t y, const Icon& icon) {
  IconInfo info = icon.GetInfo();
  if (!info.mask || !info.colour) return;
  auto mask = DeviceContext::CreateMemory();
  auto colour = DeviceContext::CreateMemory();
  mask->SelectBitmap(info.mask);
  colour->SelectBitmap(info.colour);
  // Pixels whose mask is not 0 are skipped, which leaves the destination showing through.
  for (int32_t j = 0; j < icon.Height(); ++j)
    for (int32_t i = 0; i < icon.Width(); ++i)
      if (mask->GetPixel(i, j) == 0) dc.SetPixel(x + i, y + j, colour->GetPixel(i, j));
}

void DrawBitmapAt(DeviceContext& dc, int32_t x, int32_t y, const std::shared_ptr<Bitmap>& bitmap) {
  if (!bitmap) return;
  auto src = DeviceContext::CreateMemory();
  src->SelectBitmap(bitmap);
  dc.BitBlt(x, y, bitmap->Width(), bitmap->Height(), src.get(), 0, 0, kSrcCopy);
}

LResult CtlColorBrushAnswer(ColorRef colour) { return kBrushFlag | LResult(colour & 0xFFFFFF); }
LResult CtlColorHollowAnswer() { return kHollowFlag; }

bool AskControlColours(Window& control, DeviceContext& dc, uint32_t message, ColorRef defaultBack, ColorRef* back,
                       WindowHandle to) {
  // The defaults go into the dc before the parent is asked; set afterwards they would wipe out the
  // handler's colours.
  dc.SetTextColor(control.TakesInput() ? GetSysColor(kColorWindowText) : GetSysColor(kColorGrayText));
  dc.SetBkColor(defaultBack);
  *back = defaultBack;
  WindowHandle parent = to ? to : control.IsChild() ? control.GetParent() : WindowHandle{};
  if (!parent) return true;
  LResult r = plat::SendMessage(parent, message, WParam(&dc), control.Handle().ToLParam());
  // An answer with neither flag leaves *back at defaultBack, even if its low bits look like a
  // colour.
  if (r & kHollowFlag) return false;
  if (r & kBrushFlag) *back = ColorRef(r & 0xFFFFFF);
  return true;
}

bool FocusCuesShown(const Window& control) {
  WindowHandle parent = control.GetParent();
  if (!parent) return true;
  return (plat::SendMessage(parent, kWmQueryUiState) & kUisfHideFocus) == 0;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // Surrogates and values past U+10FFFF are replaced first, so the branches below need no
    // checks: U+20AC becomes E2 82 AC.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

char32_t FoldMnemonic(char32_t c) { return (c >= U'A' && c <= U'Z') ? c - U'A' + U'a' : c; }

char32_t MnemonicOf(std::string_view text) {
  // Writing i + 1 < size() keeps text[i + 1] in range, passes over a trailing "&", and does not
  // wrap for an empty text.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      // Skips the second "&" as well, so it cannot start a mnemonic: "A&&B&C" answers 'c'.
      ++i;
      continue;
    }
    // Four bytes hold the longest UTF-8 character; a following one may be cut, but only rest[0] is
    // used.
    std::u32string rest = DecodeUtf8(text.substr(i + 1, 4));
    return rest.empty() ? 0 : FoldMnemonic(rest[0]);
  }
  return 0;
}

}  // namespace plat
