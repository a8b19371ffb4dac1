// The about box.
#include "Brelmonte/CAboutDlg.h"

#include <cmath>
#include <string>

#include "Brelmonte/CBrelmonteApp.h"
#include "ui/ControlMessages.h"
#include "ui/DeviceContext.h"
#include "ui/SystemColors.h"
#include "ui/WindowMessages.h"

// Puts up a small dialog from a template built in memory and fills it at run time. CreateControl
// turns the empty label into an AboutIcon, which paints the bitmap ProgramIcon draws once and
// keeps, and OnInitDialog writes the label and VersionText into the edit. When the edit gains the
// focus, OnCommand posts kWmApp to the dialog, and WindowProc answers it by selecting the text
// behind the label.
plat::DialogTemplate CAboutDlg::Template() {
  plat::DialogTemplateBuilder b(kCaption, 200, 62);
  b.Label(kIconControl, "", 10, 10, 21, 20);
  b.Edit(kVersionEdit, 40, 14, 150, 12, plat::kEsAutoHScroll | plat::kEsReadOnly);
  b.DefPushButton(plat::kIdOk, "OK", 75, 40, 50, 14);
  plat::DialogTemplate t = b.Build();
  t.style |= plat::kDsCenter;
  return t;
}

std::shared_ptr<plat::Bitmap> CAboutDlg::ProgramIcon() {
  // An aperture: a dark ring round six blades in two blues, drawn once.
  static std::shared_ptr<plat::Bitmap> icon;
  if (icon) return icon;
  // A failure is not kept: icon stays null and the next call tries again.
  icon = plat::Bitmap::CreateSection(32, 32, 32);
  if (!icon) return icon;
  const double pi = 3.14159265358979323846;
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      // The centre 15.5 lies between pixels 15 and 16, which keeps the rings symmetric; corner (0,
      // 0) has r of about 21.9 and stays button-face.
      const double dx = x - 15.5, dy = y - 15.5, r = std::sqrt(dx * dx + dy * dy);
      plat::ColorRef c = plat::GetSysColor(plat::kColorButtonFace);
      if (r <= 15.5 && r > 12.5) c = plat::Rgb(40, 40, 48);
      else if (r <= 12.5 && r > 4.5) {
        const double a = std::atan2(dy, dx) + pi;
        // Six sectors of pi/3 alternate by parity: pixel (25, 16) gives a of about 3.19, sector 3,
        // the darker blue.
        c = (int32_t(a / (pi / 3)) & 1) ? plat::Rgb(30, 90, 200) : plat::Rgb(90, 150, 240);
      } else if (r <= 4.5) c = plat::Rgb(10, 10, 20);
      icon->SetPixel(x, y, c);
    }
  return icon;
}

std::string CAboutDlg::VersionText() {
  if (CBrelmonteApp* app = CBrelmonteApp::Current()) return app->GetVersionText();
  const auto& v = CBrelmonteApp::kVersion;
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

namespace {

// The icon's place: the program icon, never the focus.
class AboutIcon : public plat::Window {
protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override {
    // Claims the erasing as done, since kWmPaint fills the whole client area; erasing first would
    // flicker.
    if (message == plat::kWmEraseBkgnd) return 1;
    if (message == plat::kWmPaint) {
      plat::PaintContext pc(*this);
      pc.Dc().FillRect(GetClientRect(), plat::SolidBrush(plat::GetSysColor(plat::kColorButtonFace)));
      if (auto icon = CAboutDlg::ProgramIcon()) {
        auto memory = plat::DeviceContext::CreateMemory(&pc.Dc());
        memory->SelectBitmap(icon);
        pc.Dc().BitBlt(0, 0, icon->Width(), icon->Height(), memory.get(), 0, 0, plat::kSrcCopy);
      }
      return 0;
    }
    return plat::Window::WindowProc(message, w, l);
  }
};

}  // namespace

std::unique_ptr<plat::Window> CAboutDlg::CreateControl(const plat::DialogControlTemplate& c) {
  if (c.id == kIconControl) return std::make_unique<AboutIcon>();
  return QonNResizeDialog::CreateControl(c);
}

bool CAboutDlg::OnInitDialog() {
  QonNResizeDialog::OnInitDialog();
  if (plat::Window* e = Control(kVersionEdit)) {
    const std::string text = std::string(kVersionLabel) + VersionText();
    e->SendMessage(plat::kWmSetText, 0, plat::LParam(text.c_str()));
  }
  // The focus starts on OK, so that the first click into the line selects.
  if (plat::Window* ok = Control(plat::kIdOk)) plat::SetFocus(ok->Handle());
  // False says the focus is already placed; true would let the dialog give it to its default
  // control, undoing SetFocus.
  return false;
}

bool CAboutDlg::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (id == kVersionEdit && code == plat::kEnSetFocus) {
    // Posted, not sent: a click gives the edit the focus before the edit places its caret, which
    // would drop a selection made at once.
    PostMessage(plat::kWmApp, plat::MakeWParam(uint16_t(id), uint16_t(code)), control.ToLParam());
    return true;
  }
  return QonNResizeDialog::OnCommand(id, code, control);
}

plat::LResult CAboutDlg::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == plat::kWmApp) {
    if (plat::Window* e = Control(kVersionEdit)) {
      // -1 takes the selection from behind the 7 label characters to the end of the text.
      e->SendMessage(plat::kEmSetSel, plat::WParam(kVersionLabelChars), plat::LParam(-1));
      e->SendMessage(plat::kEmScrollCaret);
    }
    return 0;
  }
  return QonNResizeDialog::WindowProc(message, w, l);
}
