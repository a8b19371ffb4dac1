// The exposure edit-slider.
#include "Brelmonte/CBrelExposureEditSliderCtrl.h"

#include "Brelmonte/CBrelDialogSupport.h"
#include "Brelmonte/TccbResMgr.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonG/QonGSliderText.h"
#include "ui/PopupMenu.h"

namespace {
// The table is either empty or closed by the null pointer that BuildFractionTable appends. An
// empty vector is passed as null, so the formatter works without presets, and a null result
// becomes an empty string.
std::string SignedText(double value, const std::vector<const char*>& table) {
  QonZStringEx2 s;
  FormatSignedValue(value, &s, table.empty() ? nullptr : table.data());
  return s.GetString() ? s.GetString() : "";
}
constexpr uint32_t kRedrawNow = plat::kRdwInvalidate | plat::kRdwErase | plat::kRdwUpdateNow;
}  // namespace

CBrelExposureEditSliderCtrl::CBrelExposureEditSliderCtrl() : CBrelEditSliderCtrl(cbrel::ExposureSliderTemplate()) {}

// The window goes before the image, because OnInitDialog handed the menu button the pointer to
// this same clone.
CBrelExposureEditSliderCtrl::~CBrelExposureEditSliderCtrl() {
  DestroyWindow();
  delete m_menuButtonImage;
}

bool CBrelExposureEditSliderCtrl::Create(uint32_t id, plat::WindowHandle parent, TccbResMgr* resMgr,
                                         plat::Window* placeholder, const char* format, const char* imageName) {
  // The image has to be in place before the base creates the dialog, since OnInitDialog passes it
  // to the menu button. The object holds a clone of its own, so the manager may replace or free
  // its image later.
  if (resMgr) {
    QonZLayer* image = resMgr->GetImage("MENUBUTTON");
    delete m_menuButtonImage;
    m_menuButtonImage = image ? image->Clone() : nullptr;
  }
  return CBrelEditSliderCtrl::Create(id, parent, resMgr, placeholder, format, imageName);
}

bool CBrelExposureEditSliderCtrl::OnInitDialog() {
  CBrelEditSliderCtrl::OnInitDialog();
  m_menu = plat::Menu::Create();
  if (plat::Window* place = plat::Window::FromHandle(GetDlgItem(kIdMenuButton))) {
    // The template's control only lends its rectangle, id and text. The image button is made over
    // it under the same id, which is why WindowProc also compares the window handle.
    m_menuButton.Create(cbrel::RectInParent(*place), Handle(), kIdMenuButton, m_menuButtonImage);
    m_menuButton.ShowWindow(plat::kSwShow);
    m_menuButton.FitToImage();
    m_menuButton.SetText(place->Text());
  }
  Edit().m_keepTypedText = true;
  return true;
}

void CBrelExposureEditSliderCtrl::AddMenuItem(const std::string& text) {
  if (!m_menu) m_menu = plat::Menu::Create();
  // The id is taken from the count before the append: the first preset gets 0x7000, the second
  // 0x7001. Ids, menu positions and indices in m_menuTexts agree because ClearMenu empties both
  // lists together.
  m_menu->AppendMenu(plat::kMfString, uint32_t(kFirstMenuId + m_menu->GetMenuItemCount()), text);
  // A table built before points at the texts, which stay where they are.
  m_menuTexts.push_back(text);
}

void CBrelExposureEditSliderCtrl::ClearMenu() {
  // Takes position 0 each time, since the remaining items move up after a removal.
  if (m_menu)
    while (m_menu->GetMenuItemCount() > 0) m_menu->RemoveMenu(0, plat::kMfByPosition);
  // The edit must not keep pointers into the texts that go.
  Edit().m_fractionTable = nullptr;
  m_fractionTexts.clear();
  m_menuTexts.clear();
}

// Call it after the last AddMenuItem: a preset added later is missing from the table until the
// next call. The edit gets the vector's address only after the last push_back, as a growing vector
// may move its storage.
void CBrelExposureEditSliderCtrl::BuildFractionTable() {
  m_fractionTexts.clear();
  for (const std::string& t : m_menuTexts) m_fractionTexts.push_back(t.c_str());
  m_fractionTexts.push_back(nullptr);
  Edit().SetFractionTable(m_fractionTexts.data());
}

// While typed text is kept, the edit is given only a text, made here from the clamped value;
// otherwise it takes the value itself. The thumb follows the clamped value in both cases.
void CBrelExposureEditSliderCtrl::SetExposureValue(double value) {
  if (!Edit().m_keepTypedText) Edit().SetValue(value);
  const double v = Edit().ClampValue(value);
  if (Edit().m_keepTypedText) Edit().SetText(SignedText(v, m_fractionTexts));
  if (m_slider.IsAlive()) {
    m_slider.ShowThumb(true);
    m_slider.SendMessage(plat::kTbmSetPos, 1, ValueToPos(v));
  }
}

void CBrelExposureEditSliderCtrl::SetValueFromPos(int32_t pos) {
  CBrelEditSliderCtrl::SetValueFromPos(pos);
  Edit().SetText(SignedText(Edit().GetValue(true), m_fractionTexts));
}

// Clearing counts only together with disabling: (true, true) leaves both texts as they are. This
// two-argument form hides the base's one-argument EnableControl for calls made through this class.
bool CBrelExposureEditSliderCtrl::EnableControl(bool enable, bool clear) {
  if (!enable && clear) {
    Edit().SetText("");
    if (plat::Window* info = plat::Window::FromHandle(GetDlgItem(kIdInfo))) info->SetText("");
  }
  if (m_menuButton.IsAlive()) m_menuButton.EnableWindow(enable);
  return CBrelEditSliderCtrl::EnableControl(enable);
}

void CBrelExposureEditSliderCtrl::SetInfoText(const std::string& text) {
  if (plat::Window* info = plat::Window::FromHandle(GetDlgItem(kIdInfo))) {
    info->SetText(text);
    // Repaints before returning, so the text appears even if the caller goes on working without
    // handling messages.
    info->RedrawWindow(nullptr, nullptr, kRedrawNow);
  }
}

void CBrelExposureEditSliderCtrl::OnMenuButton() {
  plat::Window* place = plat::Window::FromHandle(GetDlgItem(kIdMenuButton));
  if (!m_menu || !place) return;
  const plat::Rect r = place->GetWindowRect();
  // The menu opens with its top left corner at the control's bottom left, in screen coordinates.
  // The choice comes back to this window as a command without a control handle, which WindowProc
  // passes to OnMenuCommand.
  plat::TrackPopupMenu(m_menu, plat::kTpmLeftAlign | plat::kTpmTopAlign, r.left, r.bottom, Handle());
}

bool CBrelExposureEditSliderCtrl::OnMenuCommand(int32_t id) {
  // With three presets, 0x7000 to 0x7002 are accepted and 0x7003 is refused, so the command goes
  // on to the base.
  if (!m_menu || id < kFirstMenuId || id >= kFirstMenuId + m_menu->GetMenuItemCount()) return false;
  const std::string text = m_menu->GetMenuString(uint32_t(id), plat::kMfByCommand);
  if (text.empty()) return false;
  double value = 0;
  // The order matters: SetExposureValue writes a text of its own, which the preset's exact text
  // then replaces. A preset that doesn't parse is still shown, but the thumb stays. The panel is
  // told last, when edit and thumb are up to date.
  if (ParseFractionText(text.c_str(), &value) == 0) SetExposureValue(value);
  Edit().SetText(text);
  NotifyParent(kCodeMenu);
  m_menuButton.SetState(0);
  return true;
}

plat::LResult CBrelExposureEditSliderCtrl::OnMenuSelect(plat::WParam w, plat::LParam l) {
  const plat::LResult r = CBrelEditSliderCtrl::WindowProc(plat::kWmMenuSelect, w, l);
  if (plat::HiWord(w) == 0xFFFF && l == 0) m_menuButton.SetState(m_menuButton.GetState() & ~2u);
  return r;
}

plat::LResult CBrelExposureEditSliderCtrl::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmCommand: {
      const int32_t id = int32_t(plat::LoWord(w));
      const plat::WindowHandle from = plat::ControlOfLParam(l);
      if (id == kIdMenuButton && from == m_menuButton.Handle()) {
        OnMenuButton();
        return 0;
      }
      // A null control handle marks a menu command, so a control whose id falls in the preset
      // range is not taken for one.
      if (!from && OnMenuCommand(id)) return 0;
      break;
    }
    case plat::kWmMenuSelect: return OnMenuSelect(w, l);
    default: break;
  }
  return CBrelEditSliderCtrl::WindowProc(message, w, l);
}
