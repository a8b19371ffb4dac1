// Dialogs: creation from templates, the modal run, the default processing
// and the dialog keys.
#include "ui/Dialog.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "ui/ControlDrawing.h"
#include "ui/ControlMessages.h"
#include "ui/DataExchange.h"
#include "ui/KeyState.h"
#include "ui/LayerTrace.h"
#include "ui/ModalLoop.h"
#include "ui/SystemColors.h"

namespace plat {
namespace {

// Builds dialogs from templates, runs them modally and turns keys into focus moves and button
// presses. Build creates the window hidden, adds the controls, sends kWmInitDialog, then places
// and shows it; handlers run along the way may destroy the dialog, so its handle is checked again
// after such steps. Keys reach IsDialogMessage through a top-level dialog's hook or a child
// dialog's PreTranslateMessage, and the focused control is asked which keys it wants for itself. A
// pressed button arrives as kWmCommand and passes OnCommand before OnOK or OnCancel ends the
// dialog.
uint32_t DlgCode(Window* w, WParam key, const Message* m) {
  return w ? uint32_t(w->SendMessage(kWmGetDlgCode, key, LParam(m))) : 0;
}

// Shown (inside a dialog that may itself still be hidden) and enabled.
bool CanFocus(Window* w) {
  if (!w || !w->TakesInput()) return false;
  // The climb stops at the first window that is not a child, without testing it. A control on a
  // hidden page therefore fails, while one in a top-level dialog still being built passes.
  for (Window* x = w; x && x->IsChild(); x = Window::FromHandle(x->GetParent()))
    if (!x->IsShown()) return false;
  return true;
}

bool IsButtonKind(Window* w, uint32_t kind) {
  // The type bits mean something else in other control classes, so the control must first report
  // itself as a button.
  return w && (DlgCode(w, 0, nullptr) & kDlgcButton) && (w->Style() & kBsTypeMask) == kind;
}

bool IsRadio(Window* w) { return w && (DlgCode(w, 0, nullptr) & kDlgcRadioButton); }

bool KeyDown(int32_t vk) { return (GetKeyState(vk) & 0x8000) != 0; }

std::string UnitsText(const DialogControlTemplate& c) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%d, %d, %d, %d)", c.x, c.y, c.cx, c.cy);
  return buf;
}

// The part of a control that lies in the dialog: a drop-down combo box's
// height in the template is that of its dropped list, which shows in a
// window of its own and may reach past the dialog; its field is a line.
Rect ClosedRect(const DialogControlTemplate& c, Rect r, int32_t line) {
  // With a template height of 100 pixels and a line of 20, the rectangle tested ends 20 pixels
  // below its top.
  if (c.className == "COMBOBOX" && (c.style & 3u) != kCbsSimple) r.bottom = r.top + std::min(r.Height(), line);
  return r;
}

// Dialogs of one face and size share their font (made once: the font
// lookup and the face's glyphs are kept for the next dialog).
std::shared_ptr<Font> TemplateFont(const std::string& face, int32_t points) {
  static std::mutex mu;
  static auto* fonts = new std::map<std::pair<std::string, int32_t>, std::shared_ptr<Font>>;
  // Held through the font's creation too, so two threads asking for the same font do not both make
  // it.
  std::lock_guard<std::mutex> lock(mu);
  auto key = std::make_pair(face, points);
  auto it = fonts->find(key);
  if (it != fonts->end()) return it->second;
  FontDescription fd;
  fd.height = DialogFontPixels(points);
  fd.faceName = face;
  std::shared_ptr<Font> f = Font::Create(fd);
  // The fallback font is stored under the requested key, so a missing face is not looked up again.
  // Once 64 fonts are held, further ones are returned but not kept.
  if (!f) f = Font::Create(DefaultGuiFontDescription());
  if (f && fonts->size() < 64) (*fonts)[key] = f;
  return f;
}

}  // namespace

// Converts points to pixels at 96 per inch, adding half the divisor to round: 9 points give (864 +
// 36) / 72 = 12, returned as -12. The minus sign marks a character height, not a cell height.
int32_t DialogFontPixels(int32_t points) { return -int32_t((int64_t(std::clamp(points, 1, 1000)) * 96 + 36) / 72); }

Dialog::Dialog() = default;

Dialog::~Dialog() {
  // The derived part of the object is already gone here, so messages sent by this call reach
  // Dialog's own handlers and not a subclass's overrides.
  if (IsAlive()) DestroyWindow();
}

bool Dialog::CreateFromTemplate(const DialogTemplate& t, WindowHandle parent) { return Build(t, parent, false); }

// Returns -1 when the dialog cannot be built, else what the modal loop returns. The template is
// copied so that its visible bit can be cleared: the loop shows the window, not Build.
int32_t Dialog::DoModal(const DialogTemplate& t, WindowHandle owner) {
  DialogTemplate hidden = t;
  hidden.style &= ~kWsVisible;
  hidden.style &= ~kWsChild;
  hidden.style |= kWsPopup;
  // A modal dialog without an owner belongs to the active window, as a
  // message box does: it stays above it (transient for it) and the window
  // takes no input meanwhile.
  if (!owner) owner = GetActiveWindow();
  // A control or page given as owner is replaced by its top-level window.
  if (Window* o = Window::FromHandle(owner)) owner = o->GetTopLevel() ? o->GetTopLevel()->Handle() : owner;
  if (!Build(hidden, owner, true)) return -1;
  WindowHandle self = Handle();
  int32_t r = RunModalLoop(self, kModalDisableOwners | kModalShowWindow);
  // The handle is used because the dialog may already have been destroyed while the loop ran.
  if (IsWindow(self)) DestroyWindow();
  modal_ = false;
  return r;
}

// Returns false if the window already exists, cannot be created, or is destroyed by a handler
// before the end. A control that fails to be created is logged and skipped.
bool Dialog::Build(const DialogTemplate& t, WindowHandle parent, bool modal) {
  if (IsAlive()) return false;
  // Dialog units derive from the font, so it is settled before the template's rectangle is mapped.
  // Without a font, units of 7 by 13 are used.
  font_ = TemplateFont(t.faceName, t.pointSize);
  base_ = font_ ? DialogBaseUnitsOf(*font_) : DialogBaseUnits{7, 13};
  Rect px = MapDialogRect(Rect{t.x, t.y, int32_t(t.x) + t.cx, int32_t(t.y) + t.cy});
  int32_t border = (t.style & kWsBorder) ? 1 : 0;
  int32_t cw = std::clamp(px.Width(), 0, kMaxDialogPixels), ch = std::clamp(px.Height(), 0, kMaxDialogPixels);
  if (cw != px.Width() || ch != px.Height())
    LayerTrace("dialog \"" + t.caption + "\": its size " + std::to_string(t.cx) + " x " + std::to_string(t.cy) +
               " units is cut to " + std::to_string(cw) + " x " + std::to_string(ch) + " pixels");
  // The template gives the inner size, so a border adds a pixel on each side: 200 wide becomes
  // 202.
  int32_t w = cw + 2 * border, h = ch + 2 * border;
  Rect rect{px.left, px.top, px.left + w, px.top + h};
  bool child = (t.style & kWsChild) != 0;
  Window* owner = Window::FromHandle(parent);
  // A top-level dialog is centred over its owner or the screen, or else offset from the owner's
  // client corner. A child keeps its mapped position, which is relative to its parent.
  if (!child) {
    if (t.style & kDsCenter) {
      Rect around = owner ? owner->GetWindowRect()
                          : Rect{0, 0, GetSystemMetrics(kSmCxScreen), GetSystemMetrics(kSmCyScreen)};
      int32_t x = around.left + (around.Width() - w) / 2, y = around.top + (around.Height() - h) / 2;
      rect = Rect{x, y, x + w, y + h};
    } else if (owner) {
      Point o = owner->ClientToScreen({0, 0});
      rect = Rect{rect.left + o.x, rect.top + o.y, rect.right + o.x, rect.bottom + o.y};
    }
  }
  // Reset on each build, so the same object can open again after its window is gone.
  modal_ = modal;
  result_ = 0;
  cues_ = false;
  defId_ = 0;
  controls_.clear();
  SetBackgroundColor(GetSysColor(kColorButtonFace));
  SetWindowFont(font_);
  uint32_t style = t.style & ~kWsVisible;
  if (!Window::Create(t.exStyle, t.caption, style, rect, parent, 0)) return false;
  WindowHandle self = Handle();
  if (!child) {
    // The hook holds the handle, not the object's address, so a dialog that no longer exists is
    // simply not found. Child dialogs install no hook.
    hook_ = MessageQueue::Current().AddPreTranslateHook([self](Message& m) {
      Dialog* d = dynamic_cast<Dialog*>(Window::FromHandle(self));
      return d && d->IsDialogMessage(m);
    });
  }
  Rect client = GetClientRect();
  for (const DialogControlTemplate& c : t.controls) {
    std::unique_ptr<Window> ctrl = CreateControl(c);
    if (!ctrl) {
      LayerTrace("dialog \"" + t.caption + "\": control " + std::to_string(c.id) + " has the unknown class \"" +
                 c.className + "\"; created as a plain window");
      ctrl = std::make_unique<Window>();
    }
    Rect r = MapDialogRect(Rect{c.x, c.y, int32_t(c.x) + c.cx, int32_t(c.y) + c.cy});
    if (c.cx <= 0 || c.cy <= 0 || r.IsEmpty())
      LayerTrace("dialog \"" + t.caption + "\": control " + std::to_string(c.id) + " (" + c.className + ") has no size " +
                 UnitsText(c));
    else if (Rect field = ClosedRect(c, r, MapDialogRect(Rect{0, 0, 0, 12}).Height());
             field.left < 0 || field.top < 0 || field.right > client.right || field.bottom > client.bottom)
      LayerTrace("dialog \"" + t.caption + "\": control " + std::to_string(c.id) + " (" + c.className +
                 ") lies outside the dialog " + UnitsText(c));
    // No control is larger than its dialog (its pixels would be kept for
    // nothing, and a hostile template could ask for gigabytes).
    r.right = r.left + std::clamp(r.Width(), 0, std::max(client.Width(), 0));
    r.bottom = r.top + std::clamp(r.Height(), 0, std::max(client.Height(), 0));
    // Set before creation so the font is there while the control sets itself up, and again
    // afterwards so that the dialog's font is the one that stands.
    ctrl->SetWindowFont(font_);
    if (!ctrl->Create(c.exStyle, c.text, c.style | kWsChild, r, self, c.id)) {
      LayerTrace("dialog \"" + t.caption + "\": control " + std::to_string(c.id) + " (" + c.className +
                 ") refused its creation");
      if (!IsWindow(self)) return false;
      continue;
    }
    ctrl->SetWindowFont(font_);
    // The first default push button in template order wins; later ones do not replace it.
    if (!defId_ && (DlgCode(ctrl.get(), 0, nullptr) & kDlgcButton) && (c.style & kBsTypeMask) == kBsDefPushButton)
      defId_ = c.id;
    controls_.push_back(std::move(ctrl));
    // Creating a control can run handlers that destroy the dialog, and then no further control may
    // be added.
    if (!IsWindow(self)) return false;
  }
  // Handle and id are noted now because the handler may delete this control. After the message,
  // first is only compared with null and not followed.
  Window* first = NextTabItem(nullptr, false);
  WindowHandle firstHandle = first ? first->Handle() : WindowHandle{};
  const int32_t firstId = first ? first->GetDlgCtrlID() : 0;
  // A nonzero answer asks for the focus to be set here; zero means the handler leaves the focus as
  // it is.
  if (SendMessage(kWmInitDialog, WParam(firstHandle.value), 0) && IsWindow(self)) {
    // The initialisation of a dialog that opens may have replaced that
    // control by one of the same id (a subclassing member made in its
    // place): the focus goes there, else to the first tab stop there is
    // now. A child dialog (a composite control, a page) takes no focus but
    // its first control's.
    Window* target = Window::FromHandle(firstHandle);
    if (!target && !child) {
      if (firstId != 0) target = Window::FromHandle(GetDlgItem(firstId));
      if (target && !CanFocus(target)) target = nullptr;
      if (!target && first) target = NextTabItem(nullptr, false);
    }
    if (target) GotoControl(target->Handle());
  }
  if (!IsWindow(self)) return false;
  // A modal dialog that did not place itself while it was initialised
  // opens centred over its owner.
  if (!child && modal && !(t.style & kDsCenter)) {
    const Rect now = GetWindowRect();
    // Still at the position it was created at means that the handler did not move it.
    if (now.left == rect.left && now.top == rect.top) CentreOver(Window::FromHandle(parent));
  }
  if (!child) MoveIntoWorkArea();
  // Reads the template's style, since the local copy has lost the visible bit. A child is shown
  // without being activated.
  if (t.style & kWsVisible) ShowWindow(child ? kSwShowNA : kSwShow);
  return IsWindow(self);
}

void Dialog::CentreOver(const Window* owner) {
  const Rect r = GetWindowRect();
  // Round a shown owner, else in the work area.
  if (!r.IsEmpty()) MoveTopLeftTo(PlacedOver(owner, r.Width(), r.Height()));
}

void Dialog::MoveIntoWorkArea() {
  const Rect r = GetWindowRect();
  if (!r.IsEmpty()) MoveTopLeftTo(KeptInWorkArea(r));
}

void Dialog::MoveTopLeftTo(const Rect& to) {
  const Rect r = GetWindowRect();
  // Only the corner of the given rectangle counts. An unchanged position sends nothing.
  if (to.left != r.left || to.top != r.top)
    SetWindowPos({}, to.left, to.top, 0, 0, kSwpNoSize | kSwpNoZOrder | kSwpNoActivate);
}

std::unique_ptr<Window> Dialog::CreateControl(const DialogControlTemplate& c) { return MakeControlOfClass(c.className); }

// Searches the template's controls first, passing over destroyed ones that the list still holds,
// then any child with that id, such as one created during initialisation.
Window* Dialog::Control(int32_t id) const {
  for (const auto& c : controls_)
    if (c->IsAlive() && c->Id() == id) return c.get();
  Window* w = Window::FromHandle(GetDlgItem(id));
  return w;
}

bool Dialog::EndDialog(int32_t result) {
  if (!IsAlive()) return false;
  result_ = result;
  // Ending the loop lets DoModal return and destroy the window. A dialog outside a modal loop is
  // only hidden and stays alive.
  if (modal_ && IsInModalLoop(Handle())) return EndModalLoop(Handle(), result);
  ShowWindow(kSwHide);
  return true;
}

// Moves the default look from the old button to the new one. Only plain push buttons change their
// style, but the id is stored whatever control it names.
void Dialog::SetDefaultId(int32_t id) {
  Window* old = Control(defId_);
  if (old && (DlgCode(old, 0, nullptr) & kDlgcButton) && (old->Style() & kBsTypeMask) == kBsDefPushButton) {
    old->SendMessage(kBmSetStyle, kBsPushButton | (old->Style() & ~kBsTypeMask & 0xFFFF), 1);
  }
  defId_ = id;
  Window* now = Control(id);
  if (now && (DlgCode(now, 0, nullptr) & kDlgcButton) && (now->Style() & kBsTypeMask) == kBsPushButton)
    now->SendMessage(kBmSetStyle, kBsDefPushButton | (now->Style() & ~kBsTypeMask & 0xFFFF), 1);
}

// Nested dialogs share one setting, kept by the outermost dialog of the chain, so a page and its
// frame agree on showing the focus.
bool Dialog::KeyboardCues() const {
  if (IsChild())
    if (auto* p = dynamic_cast<Dialog*>(Window::FromHandle(GetParent()))) return p->KeyboardCues();
  return cues_;
}

void Dialog::ShowKeyboardCues() {
  Dialog* top = this;
  while (top->IsChild()) {
    auto* p = dynamic_cast<Dialog*>(Window::FromHandle(top->GetParent()));
    if (!p) break;
    top = p;
  }
  if (top->cues_) return;
  top->cues_ = true;
  if (Window* f = Window::FromHandle(plat::GetFocus())) f->InvalidateRect(nullptr, true);
}

// Lists the controls in child order, with a nested dialog replaced by its own items so that Tab
// runs through pages as if they were one dialog. A nested dialog that cannot take focus adds
// nothing; other hidden or disabled controls are listed, and callers must test them.
std::vector<Window*> Dialog::Items() const {
  std::vector<Window*> out;
  for (WindowHandle h : Children()) {
    Window* w = Window::FromHandle(h);
    if (!w) continue;
    if (auto* d = dynamic_cast<Dialog*>(w)) {
      if (CanFocus(d)) {
        std::vector<Window*> inner = d->Items();
        out.insert(out.end(), inner.begin(), inner.end());
      }
      continue;
    }
    out.push_back(w);
  }
  return out;
}

// Climbs from a window to the listed item that contains it, so the inner window of a composite
// control stands for that control.
Window* Dialog::ItemOf(WindowHandle h) const {
  std::vector<Window*> items = Items();
  for (Window* w = Window::FromHandle(h); w; w = w->IsChild() ? Window::FromHandle(w->GetParent()) : nullptr)
    if (std::find(items.begin(), items.end(), w) != items.end()) return w;
  return nullptr;
}

Window* Dialog::NextTabItem(Window* from, bool backward) const {
  std::vector<Window*> items = Items();
  if (items.empty()) return nullptr;
  int32_t n = int32_t(items.size());
  int32_t at = -1;
  for (int32_t i = 0; i < n; ++i)
    if (items[size_t(i)] == from) at = i;
  for (int32_t step = 1; step <= n; ++step) {
    // Wraps at both ends: with 5 items, forward from 4 gives 0 and backward from 0 gives (-1 + 5)
    // % 5 = 4. Without a starting item the search begins at the first or last one. The final step
    // returns to the start, so a lone tab stop finds itself.
    int32_t i = at < 0 ? (backward ? n - step : step - 1) : ((at + (backward ? -step : step)) % n + n) % n;
    Window* w = items[size_t(i)];
    if ((w->Style() & kWsTabStop) && CanFocus(w)) {
      // A radio group is entered at its checked button.
      if (IsRadio(w)) {
        // Goes back to the item that opens the group, then forward to the next group mark in
        // search of the checked button. If none is checked, the tab stop itself is used.
        int32_t start = i;
        while (start > 0 && !(items[size_t(start)]->Style() & kWsGroup)) --start;
        for (int32_t j = start; j < n; ++j) {
          if (j > start && (items[size_t(j)]->Style() & kWsGroup)) break;
          Window* r = items[size_t(j)];
          if (IsRadio(r) && CanFocus(r) && r->SendMessage(kBmGetCheck) == kBstChecked) return r;
        }
      }
      return w;
    }
  }
  return nullptr;
}

Window* Dialog::NextGroupItem(Window* from, bool backward) const {
  std::vector<Window*> items = Items();
  auto it = std::find(items.begin(), items.end(), from);
  if (it == items.end()) return nullptr;
  int32_t i = int32_t(it - items.begin()), n = int32_t(items.size());
  // A group runs from the item with the group mark at or before this one up to the next mark.
  int32_t start = i;
  while (start > 0 && !(items[size_t(start)]->Style() & kWsGroup)) --start;
  int32_t end = i + 1;
  while (end < n && !(items[size_t(end)]->Style() & kWsGroup)) ++end;
  int32_t len = end - start;
  for (int32_t step = 1; step < len; ++step) {
    // Wraps inside the group: for items 2 to 4, forward from 4 gives 2 + (2 + 1) % 3 = 2. The item
    // itself is left out, so a group of one gives null.
    int32_t j = start + ((i - start + (backward ? -step : step)) % len + len) % len;
    Window* w = items[size_t(j)];
    if (CanFocus(w) && !(DlgCode(w, 0, nullptr) & kDlgcStatic)) return w;
  }
  return nullptr;
}

void Dialog::GotoControl(WindowHandle control) {
  Window* w = Window::FromHandle(control);
  if (!w) return;
  plat::SetFocus(control);
  // Selects the whole text, so typing replaces it.
  if (DlgCode(w, 0, nullptr) & kDlgcHasSetSel) w->SendMessage(kEmSetSel, 0, -1);
}

void Dialog::PressButton(int32_t id) {
  Window* b = Control(id);
  // A button that takes no input swallows the press. With no such button the command is still
  // sent, so Enter and Escape work in dialogs without OK or Cancel buttons.
  if (b && !b->TakesInput()) return;
  SendCommand(Handle(), id, kBnClicked, b ? b->Handle() : WindowHandle{});
}

bool Dialog::Mnemonic(char32_t c, Window* from) {
  c = FoldMnemonic(c);
  std::vector<Window*> items = Items();
  int32_t n = int32_t(items.size());
  if (n == 0 || c == 0) return false;
  int32_t at = -1;
  for (int32_t i = 0; i < n; ++i)
    if (items[size_t(i)] == from) at = i;
  // Starts behind the current item and reaches it last, so pressing a letter shared by several
  // controls steps through them.
  for (int32_t step = 1; step <= n; ++step) {
    int32_t i = ((at + step) % n + n) % n;
    Window* w = items[size_t(i)];
    uint32_t code = DlgCode(w, 0, nullptr);
    // These labels show an ampersand as plain text, so they have no mnemonic.
    if ((code & kDlgcStatic) && (w->Style() & kSsNoPrefix)) continue;
    if (!w->IsShown() || MnemonicOf(w->Text()) != c) continue;
    if (code & kDlgcStatic) {
      // The label's control: the next one that takes the focus.
      for (int32_t k = 1; k < n; ++k) {
        Window* t = items[size_t((i + k) % n)];
        uint32_t tc = DlgCode(t, 0, nullptr);
        if ((tc & kDlgcStatic) || !CanFocus(t)) continue;
        if (tc & kDlgcButton) {
          GotoControl(t->Handle());
          t->SendMessage(kBmClick);
        } else {
          GotoControl(t->Handle());
        }
        return true;
      }
      // A label with no control to lead to still uses up the key.
      return true;
    }
    if (!CanFocus(w)) continue;
    if (code & kDlgcButton) {
      uint32_t kind = w->Style() & kBsTypeMask;
      if (kind == kBsGroupBox) continue;
      // Push buttons are clicked without this step moving the focus to them; other kinds, such as
      // check boxes, get it first.
      if (kind != kBsPushButton && kind != kBsDefPushButton && kind != kBsOwnerDraw) GotoControl(w->Handle());
      w->SendMessage(kBmClick);
    } else {
      GotoControl(w->Handle());
    }
    return true;
  }
  return false;
}

bool Dialog::PreTranslateMessage(Message& m) {
  if (m.message != kWmKeyDown || m.wParam != WParam(kVkTab) || !IsChild() || KeyDown(kVkControl) ||
      KeyDown(kVkMenu))
    return Window::PreTranslateMessage(m);
  // A dialog above this one, or a top-level dialog's own hook, takes it.
  for (Window* p = Window::FromHandle(GetParent()); p; p = p->IsChild() ? Window::FromHandle(p->GetParent()) : nullptr)
    if (dynamic_cast<Dialog*>(p) != nullptr) return Window::PreTranslateMessage(m);
  return IsDialogMessage(m) || Window::PreTranslateMessage(m);
}

// True means the message is used up and must not be dispatched. Messages for windows outside this
// dialog are refused at once.
bool Dialog::IsDialogMessage(const Message& m) {
  if (!IsAlive()) return false;
  bool inside = false;
  for (Window* w = Window::FromHandle(m.window); w; w = w->IsChild() ? Window::FromHandle(w->GetParent()) : nullptr)
    if (w == this) inside = true;
  if (!inside) return false;
  if (m.message != kWmKeyDown && m.message != kWmSysKeyDown && m.message != kWmChar && m.message != kWmSysChar)
    return false;
  WindowHandle self = Handle();
  Window* focus = Window::FromHandle(m.window);
  // The message goes along with the query, so a control can decide by the particular key.
  uint32_t code = DlgCode(focus, m.wParam, &m);
  // The query may have destroyed the dialog; the message is then used up because its target may be
  // gone.
  if (!IsWindow(self)) return true;
  if (code & kDlgcWantAllKeys) return false;
  Window* item = ItemOf(m.window);
  if (m.message == kWmKeyDown) {
    switch (int32_t(m.wParam)) {
      case kVkTab: {
        if (code & kDlgcWantTab) return false;
        ShowKeyboardCues();
        if (Window* next = NextTabItem(item, KeyDown(kVkShift))) GotoControl(next->Handle());
        return true;
      }
      case kVkLeft:
      case kVkRight:
      case kVkUp:
      case kVkDown: {
        if (code & kDlgcWantArrows) return false;
        ShowKeyboardCues();
        bool back = m.wParam == WParam(kVkLeft) || m.wParam == WParam(kVkUp);
        Window* next = item ? NextGroupItem(item, back) : nullptr;
        if (next) {
          GotoControl(next->Handle());
          // An arrow key also selects the radio button it moves to.
          if (IsRadio(next)) next->SendMessage(kBmClick);
        }
        return true;
      }
      case kVkReturn: {
        // A focused push button is pressed itself; otherwise Enter goes to the default id, or to
        // kIdOk if there is none.
        if (item && (DlgCode(item, 0, nullptr) & (kDlgcDefPushButton | kDlgcUndefPushButton)) &&
            (IsButtonKind(item, kBsPushButton) || IsButtonKind(item, kBsDefPushButton))) {
          PressButton(item->Id());
          return true;
        }
        LResult def = SendMessage(kDmGetDefId);
        if (HiWord(uintptr_t(def)) == kDcHasDefId) PressButton(int32_t(LoWord(uintptr_t(def))));
        else PressButton(kIdOk);
        return true;
      }
      case kVkEscape:
        PressButton(kIdCancel);
        return true;
      default:
        return false;
    }
  }
  // Characters: Tab, Enter and Escape were keys handled above.
  if (m.wParam == '\t' || m.wParam == '\r' || m.wParam == 0x1B) return !(code & kDlgcWantChars) || m.message == kWmSysChar;
  // A control that wants characters gets plain ones as typing, while those typed with Alt still go
  // on to the mnemonic search.
  if (m.message == kWmChar && (code & kDlgcWantChars)) return false;
  if (Mnemonic(char32_t(m.wParam), item)) {
    if (m.message == kWmSysChar) ShowKeyboardCues();
    return true;
  }
  return m.message == kWmSysChar;
}

bool Dialog::UpdateData(bool save) {
  // True copies from the controls into the members, false the other way; the result is false when
  // the exchange failed.
  DataExchange dx(*this, save);
  DoDataExchange(dx);
  return !dx.Failed();
}

bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::OnOK() {
  // A failed exchange leaves the dialog open.
  if (!UpdateData(true)) return;
  EndDialog(kIdOk);
}

void Dialog::OnCancel() { EndDialog(kIdCancel); }

bool Dialog::OnCommand(int32_t id, uint32_t code, WindowHandle control) {
  (void)id, (void)code, (void)control;
  return false;
}

void Dialog::DoDataExchange(DataExchange& dx) { (void)dx; }

LResult Dialog::WindowProc(uint32_t message, WParam w, LParam l) {
  switch (message) {
    case kWmInitDialog:
      return OnInitDialog() ? 1 : 0;
    case kWmCommand: {
      int32_t id = int32_t(LoWord(w));
      uint32_t code = HiWord(w);
      // A subclass that returns true from OnCommand also keeps OK and Cancel from their default
      // handling.
      if (OnCommand(id, code, ControlOfLParam(l))) return 0;
      if (code == kBnClicked && id == kIdOk) OnOK();
      else if (code == kBnClicked && id == kIdCancel) OnCancel();
      return 0;
    }
    case kWmClose: {
      Window* cancel = Control(kIdCancel);
      // Closing takes the same path as the Cancel button, so a disabled one also blocks the close.
      if (cancel && !cancel->TakesInput()) return 0;
      SendCommand(Handle(), kIdCancel, kBnClicked, cancel ? cancel->Handle() : WindowHandle{});
      return 0;
    }
    case kDmGetDefId:
      // The mark in the high word tells a real id from no answer.
      return defId_ ? LResult(MakeLParam(uint32_t(defId_), kDcHasDefId)) : 0;
    case kDmSetDefId:
      SetDefaultId(int32_t(w));
      return 1;
    case kWmQueryUiState:
      return KeyboardCues() ? 0 : LResult(kUisfHideFocus);
    case kWmNextDlgCtl: {
      // With l set, w is the handle of the control to go to; otherwise a nonzero w means backward.
      if (l) GotoControl(WindowHandle{uint64_t(w)});
      else if (Window* n = NextTabItem(ItemOf(plat::GetFocus()), w != 0)) GotoControl(n->Handle());
      return 0;
    }
    case kWmEraseBkgnd: {
      auto* dc = reinterpret_cast<DeviceContext*>(w);
      if (!dc) return 0;
      ColorRef back = GetSysColor(kColorButtonFace);
      LResult r = SendMessage(kWmCtlColorDlg, w, Handle().ToLParam());
      // Bit 32 marks a valid answer, which lets black, whose value is 0, differ from no answer:
      // 0x1000000FF gives the colour 0x0000FF.
      if (r & (LResult(1) << 32)) back = ColorRef(r & 0xFFFFFF);
      dc->FillRect(GetClientRect(), SolidBrush(back));
      return 1;
    }
    case kWmSetFocus: {
      // The dialog passes the focus on to its saved or first control.
      Window* target = Window::FromHandle(savedFocus_);
      // The saved control may have been destroyed, disabled or moved elsewhere since, so all three
      // are checked before it gets the focus back.
      if (!target || !CanFocus(target) || !ItemOf(savedFocus_)) target = NextTabItem(nullptr, false);
      if (target) plat::SetFocus(target->Handle());
      return 0;
    }
    case kWmActivate:
      if (LoWord(w) == kWaInactive) {
        // Saved only when the focus lies on one of this dialog's items, so a focus elsewhere does
        // not overwrite the last good one.
        if (ItemOf(plat::GetFocus())) savedFocus_ = plat::GetFocus();
        return 0;
      }
      break;
    case kWmGetDlgCode:
      return 0;
    case kWmDestroy:
      // Clearing the id keeps the hook from being removed twice.
      if (hook_) {
        MessageQueue::Current().RemovePreTranslateHook(hook_);
        hook_ = 0;
      }
      break;
    case kWmNcDestroy:
      // The list owns the control objects; releasing them here keeps them reachable while
      // kWmDestroy is handled.
      controls_.clear();
      break;
    default:
      break;
  }
  return Window::WindowProc(message, w, l);
}

// The functions taking a handle return false when it does not belong to a live dialog.
bool EndDialog(WindowHandle dialog, int32_t result) {
  auto* d = dynamic_cast<Dialog*>(Window::FromHandle(dialog));
  return d && d->EndDialog(result);
}

bool IsDialogMessage(WindowHandle dialog, const Message& m) {
  auto* d = dynamic_cast<Dialog*>(Window::FromHandle(dialog));
  return d && d->IsDialogMessage(m);
}

bool MapDialogRect(WindowHandle dialog, Rect* rect) {
  auto* d = dynamic_cast<Dialog*>(Window::FromHandle(dialog));
  if (!d || !rect) return false;
  *rect = d->MapDialogRect(*rect);
  return true;
}

}  // namespace plat
