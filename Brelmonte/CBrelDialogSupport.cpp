// Templates of the panel controls and the subclassing of template controls.
#include "Brelmonte/CBrelDialogSupport.h"

#include <algorithm>

#include "ui/ComboBox.h"
#include "ui/ControlMessages.h"

namespace cbrel {

namespace {
// Builds the child-dialog templates of three panel controls in code, and puts windows of the
// caller's own classes in the place of template controls. SubclassDlgItem finds the control by id
// and passes it to SubclassChild, which replaces the window instead of hooking its procedure: it
// reads the old one's state, destroys it and creates the member with that state. ScrolledPosition
// stands apart and turns a scroll code into a position without scrolling anything.
constexpr uint32_t kChildDialog = plat::kWsChild;
}

plat::DialogTemplate SpinEditTemplate() {
  plat::DialogTemplateBuilder b("", 39, 14, kChildDialog);
  b.Font("ＭＳ Ｐゴシック", 9);
  // The edit spans 7 to 31 and the buttons 0 to 8 and 30 to 38, so each button overlaps it by one
  // unit.
  b.Control("EDIT", 1004, "", 7, 0, 24, 14, plat::kWsVisible | plat::kWsTabStop | plat::kEsRight | plat::kEsAutoHScroll);
  b.Control("BUTTON", 1003, "<", 0, 0, 8, 14, plat::kWsVisible | plat::kBsOwnerDraw);
  b.Control("BUTTON", 1002, ">", 30, 0, 8, 14, plat::kWsVisible | plat::kBsOwnerDraw);
  return b.Build();
}

plat::DialogTemplate EditSliderTemplate() {
  plat::DialogTemplateBuilder b("", 160, 54, kChildDialog);
  b.Font("ＭＳ Ｐゴシック", 9);
  // Without kWsVisible the edit is created hidden.
  b.Control("EDIT", 1000, "", 92, 6, 40, 14, plat::kWsTabStop | plat::kEsAutoHScroll);
  // The end labels take the room of texts such as "2000K", "Yellow" or
  // "高画質" beside the slider: the minimum's right-aligned against it.
  b.Control("msctls_trackbar32", 1004, "Slider1", 37, 26, 94, 15,
            plat::kWsVisible | plat::kWsTabStop | plat::kTbsNoTicks);
  // The three texts share kNoControlId, so a lookup by id cannot tell them apart.
  b.Control("STATIC", plat::kNoControlId, "テスト", 20, 7, 70, 10, plat::kWsVisible | plat::kSsLeft);
  b.Control("STATIC", plat::kNoControlId, "弱", 0, 27, 36, 10, plat::kWsVisible | plat::kSsRight);
  b.Control("STATIC", plat::kNoControlId, "強", 132, 27, 28, 10, plat::kWsVisible | plat::kSsLeft);
  return b.Build();
}

plat::DialogTemplate ExposureSliderTemplate() {
  plat::DialogTemplateBuilder b("", 116, 28, kChildDialog);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.Control("EDIT", 1000, "", 77, 0, 38, 14, plat::kWsTabStop | plat::kEsAutoHScroll);
  b.Control("msctls_trackbar32", 1004, "Slider1", 16, 15, 82, 12,
            plat::kWsVisible | plat::kWsTabStop | plat::kTbsNoTicks);
  // The texts a line high, so that no glyph's foot is cut.
  b.Control("STATIC", plat::kNoControlId, "露出補正", 0, 2, 28, 10, plat::kWsVisible | plat::kSsLeft);
  b.Control("STATIC", plat::kNoControlId, "-2.00", 0, 17, 16, 10, plat::kWsVisible | plat::kSsLeft);
  b.Control("STATIC", plat::kNoControlId, "+2.00", 98, 17, 18, 10, plat::kWsVisible | plat::kSsLeft);
  b.Control("BUTTON", 1248, "▼", 68, 0, 10, 13, plat::kBsPushButton);
  b.Control("STATIC", 1249, "", 29, 0, 25, 13, plat::kWsVisible | plat::kSsRight | plat::kSsSunken);
  return b.Build();
}

plat::Rect RectInParent(const plat::Window& child) {
  plat::Rect r = child.GetWindowRect();
  // Only the corner is converted, the size is kept: a 50 x 20 child at screen (110, 220), with the
  // parent's client origin at (100, 200), gives (10, 20, 60, 40).
  if (plat::Window* p = plat::Window::FromHandle(child.GetParent())) {
    const plat::Point tl = p->ScreenToClient({r.left, r.top});
    r = plat::Rect{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
  }
  return r;
}

bool SubclassChild(plat::Window& dialog, plat::WindowHandle placeholder, plat::Window& member) {
  plat::Window* old = plat::Window::FromHandle(placeholder);
  // Refused before anything is touched, so the placeholder is still there after this false.
  if (!old || member.IsAlive()) return false;
  plat::Rect r = RectInParent(*old);
  // A combo box stands a field high; the height it was made with (its
  // template's) is its dropped list's, and the new one keeps it.
  if (dynamic_cast<plat::ComboBox*>(old) != nullptr) {
    plat::Rect dropped{};
    if (old->SendMessage(plat::kCbGetDroppedControlRect, 0, plat::LParam(&dropped)) != 0)
      r.bottom = r.top + std::max(r.Height(), dropped.Height());
  }
  // The visible bit follows what IsShown answers, not the style the placeholder was made with.
  const uint32_t style = (old->Style() & ~plat::kWsVisible) | (old->IsShown() ? uint32_t(plat::kWsVisible) : 0u);
  const uint32_t exStyle = old->ExStyle();
  const std::string text = old->Text();
  const int32_t id = old->GetDlgCtrlID();
  auto font = old->WindowFont();
  // The sibling just before it in the z-order, which is also the dialog's Tab order; where there
  // is one, the new window is put right behind it.
  const plat::WindowHandle before = old->GetWindow(plat::kGwHwndPrev);
  // All that the new window takes over must be read before this. If Create then fails, the
  // placeholder is already gone.
  old->DestroyWindow();
  member.SetWindowFont(font);
  if (!member.Create(exStyle, text, style | plat::kWsChild, r, dialog.Handle(), id)) return false;
  member.SetWindowFont(font);
  member.SetWindowPos(before ? before : plat::kHwndBottom, 0, 0, 0, 0,
                      plat::kSwpNoMove | plat::kSwpNoSize | plat::kSwpNoActivate);
  return true;
}

bool SubclassDlgItem(plat::Window& dialog, int32_t id, plat::Window& member) {
  return SubclassChild(dialog, dialog.GetDlgItem(id), member);
}

bool ScrolledPosition(const plat::ScrollState& s, uint32_t code, int32_t* pos) {
  // A page leaves one line of the old view in sight but never moves less than a line: a page of
  // 100 moves 80, one of 30 moves 20.
  const int32_t line = 20, page = std::max<int32_t>(int32_t(s.Page()) - line, line);
  int32_t p = s.Pos();
  switch (code) {
    // Nothing is limited to the range here: a line up from 10 gives -10, and limiting is left to
    // the caller.
    case plat::kSbLineUp: p -= line; break;
    case plat::kSbLineDown: p += line; break;
    case plat::kSbPageUp: p -= page; break;
    case plat::kSbPageDown: p += page; break;
    case plat::kSbThumbTrack:
    case plat::kSbThumbPosition: p = s.TrackPos(); break;
    case plat::kSbTop: p = 0; break;
    case plat::kSbBottom: p = s.MaxPos(); break;
    // Other codes, such as the end of scrolling, leave *pos untouched.
    default: return false;
  }
  *pos = p;
  return true;
}

}  // namespace cbrel
