// The spin edit.
#include "Brelmonte/CBrelEditCtrl.h"

#include "Brelmonte/CBrelDialogSupport.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "ui/SystemColors.h"

namespace {
// Wraps the numeric edit in a child dialog with two step buttons. OnInitDialog puts member windows
// in the place of the template's controls and covers the push buttons with tiles of the same ids,
// so OnCommand turns either id into a Step. Step reads the edit, offers the move to the parent,
// writes the result back and posts kCodeStep; codes sent by the edit are passed on through Post.
// This helper draws one bevel of a push button.
void Frame(plat::DeviceContext& dc, const plat::Rect& r, plat::ColorRef topLeft, plat::ColorRef bottomRight) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  // The top and left strips stop one pixel short, so the other two own the shared corners: on a 10
  // by 10 box the top covers x 0 to 8 and the right column covers x 9 from y 0 to 9.
  dc.FillRect(plat::Rect{r.left, r.top, r.right - 1, r.top + 1}, plat::SolidBrush(topLeft));
  dc.FillRect(plat::Rect{r.left, r.top, r.left + 1, r.bottom - 1}, plat::SolidBrush(topLeft));
  dc.FillRect(plat::Rect{r.right - 1, r.top, r.right, r.bottom}, plat::SolidBrush(bottomRight));
  dc.FillRect(plat::Rect{r.left, r.bottom - 1, r.right, r.bottom}, plat::SolidBrush(bottomRight));
}
}  // namespace

void CBrelButton::PaintButton(plat::DeviceContext& dc) {
  using plat::GetSysColor;
  const plat::Rect r = GetClientRect();
  const plat::ColorRef face = GetSysColor(plat::kColorButtonFace);
  dc.FillRect(r, plat::SolidBrush(face));
  const plat::Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  if (IsPushed()) {
    Frame(dc, r, GetSysColor(plat::kColorButtonShadow), GetSysColor(plat::kColor3dDarkShadow));
    Frame(dc, inner, face, GetSysColor(plat::kColorButtonHighlight));
  } else {
    Frame(dc, r, GetSysColor(plat::kColorButtonHighlight), GetSysColor(plat::kColor3dDarkShadow));
    Frame(dc, inner, face, GetSysColor(plat::kColorButtonShadow));
  }
  const std::string text = Text();
  dc.SetBkColor(face);
  dc.SetTextColor(GetSysColor(TakesInput() ? plat::kColorWindowText : plat::kColorGrayText));
  const plat::Size s = dc.GetTextExtent(text);
  dc.TextOut(r.left + (r.right - r.left - s.cx) / 2, r.top + (r.bottom - r.top - s.cy) / 2, text);
}

CBrelEditCtrl::CBrelEditCtrl() = default;

CBrelEditCtrl::~CBrelEditCtrl() {
  // The window goes first, while the member controls and the images given to the tiles still
  // exist.
  DestroyWindow();
  delete m_incrementImage;
  delete m_decrementImage;
}

bool CBrelEditCtrl::Create(plat::WindowHandle parent) {
  return CreateFromTemplate(cbrel::SpinEditTemplate(), parent);
}

void CBrelEditCtrl::SetButtonImages(QonZLayer* increment, QonZLayer* decrement) {
  delete m_incrementImage;
  delete m_decrementImage;
  // These copies are owned here. OnInitDialog hands them to the tiles once, so a call after
  // creation would free images the tiles were given.
  m_incrementImage = increment ? increment->Clone() : nullptr;
  m_decrementImage = decrement ? decrement->Clone() : nullptr;
}

bool CBrelEditCtrl::EnableControl(bool enable) {
  const bool previous = m_enabled;
  m_enabled = enable;
  for (plat::Window* w : std::initializer_list<plat::Window*>{&m_edit, &m_btnIncrement, &m_btnDecrement,
                                                              &m_tccbIncrement, &m_tccbDecrement})
    if (w->IsAlive()) w->EnableWindow(enable);
  return previous;
}

void CBrelEditCtrl::PlaceOver(plat::Window* placeholder) {
  if (!placeholder || !placeholder->IsAlive() || !IsAlive()) return;
  plat::Rect r = placeholder->GetWindowRect();
  if (plat::Window* p = plat::Window::FromHandle(GetParent())) {
    const plat::Point tl = p->ScreenToClient({r.left, r.top});
    r = plat::Rect{tl.x, tl.y, tl.x + (r.right - r.left), tl.y + (r.bottom - r.top)};
  }
  SetWindowPos(plat::kHwndTop, r.left, r.top, r.right - r.left, r.bottom - r.top, plat::kSwpShowWindow);
  if (placeholder->Style() & plat::kWsTabStop) ModifyStyle(0, plat::kWsTabStop);
}

bool CBrelEditCtrl::OnInitDialog() {
  plat::Dialog::OnInitDialog();
  cbrel::SubclassDlgItem(*this, kIdIncrement, m_btnIncrement);
  cbrel::SubclassDlgItem(*this, kIdDecrement, m_btnDecrement);
  cbrel::SubclassDlgItem(*this, kIdEdit, m_edit);
  m_edit.m_notifyMessage = CTLM_EDITNOTIFY;
  m_edit.SetValue(0.0);
  struct Pair {
    CBrelButton& button;
    CBrelTccbButton& tile;
    QonZLayer* image;
  } pairs[] = {{m_btnIncrement, m_tccbIncrement, m_incrementImage},
               {m_btnDecrement, m_tccbDecrement, m_decrementImage}};
  for (Pair& p : pairs) {
    if (!p.button.IsAlive()) continue;
    // The tile takes the id, place and text of the button, which stays alive but hidden. A button
    // that could not be subclassed gets no tile.
    p.tile.Create(cbrel::RectInParent(p.button), Handle(), p.button.GetDlgCtrlID(), p.image);
    p.tile.SetText(p.button.Text());
    p.button.ShowWindow(plat::kSwHide);
  }
  return true;
}

void CBrelEditCtrl::OnOK() {
  // Clamps and reformats the current value. The base handler is not called, so an OK does not
  // close the child dialog.
  m_edit.SetValue(m_edit.GetValue(true));
  Post(CBrelEdit::kCodeCommit);
}

bool CBrelEditCtrl::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (id == kIdIncrement) {
    OnIncrement();
    return true;
  }
  if (id == kIdDecrement) {
    OnDecrement();
    return true;
  }
  return plat::Dialog::OnCommand(id, code, control);
}

void CBrelEditCtrl::Step(bool up) {
  double value = m_edit.GetValue(true);
  const plat::WindowHandle parent = GetParent();
  plat::LResult taken = 0;
  // Sent, not posted, because the parent gets a pointer to this local. After a non-zero answer
  // whatever it left in value is used; otherwise the step is added, so 0.4 with a step of 0.1 goes
  // to 0.5.
  if (parent && plat::IsWindow(parent))
    taken = plat::SendMessage(parent, up ? CTLM_STEPUP : CTLM_STEPDOWN, reinterpret_cast<plat::WParam>(&value), 0);
  if (taken == 0) value += up ? m_step : -m_step;
  // SetValue clamps, so a step up at the maximum changes nothing, yet kCodeStep is still posted.
  m_edit.SetValue(value);
  Post(kCodeStep);
}

void CBrelEditCtrl::Post(uint32_t code) {
  const plat::WindowHandle parent = GetParent();
  if (m_notifyMessage == 0 || !parent || !plat::IsWindow(parent)) return;
  // Queued, so the parent reacts after the current handler has returned and reads the value then.
  plat::PostMessage(parent, m_notifyMessage, code, Handle().ToLParam());
}

// One step per message, whatever the size of the turn; a negative turn goes up.
void CBrelEditCtrl::OnMouseWheel(int16_t delta) { Step(delta <= 0); }

void CBrelEditCtrl::OnEditNotify(uint32_t code) { Post(code); }

plat::LResult CBrelEditCtrl::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    // The signed cast matters: a high word of 0xFF88 is -120, a step up.
    case plat::kWmMouseWheel:
      // Taken here: the turn that stepped the value scrolls no parent.
      OnMouseWheel(int16_t(plat::HiWord(w)));
      return 1;
    case CTLM_EDITNOTIFY: OnEditNotify(uint32_t(w)); return 0;
    default: return plat::Dialog::WindowProc(message, w, l);
  }
}
