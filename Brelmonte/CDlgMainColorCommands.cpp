// The main dialog's colour-matching commands: the dialog hands its
// controller, its standard panel, itself as owner and the host's
// installation folder to the colour-matching procedure.
#include "Brelmonte/CDlgMain.h"

#include "ui/Cursor.h"

CDlgMainColorMatching::Host CDlgMain::ColorMatchingHost() {
  CDlgMainColorMatching::Host h;
  h.controller = this;
  h.standardPanel = standardPanel_;
  h.owner = Handle();
  h.installFolder = host_->GetInstallFolder();
  h.askSettings = [this](CDlgMainColorMatching::Settings* s) { return AskColorMatchSettings(s); };
  h.askChartFile = [this](std::string* path) { return AskChartFile(path); };
  h.waitCursor = [](bool on) {
    const int32_t n = plat::WaitCursorCount() + (on ? 1 : -1);
    plat::SetWaitCursorCount(n < 0 ? 0 : n);
  };
  return h;
}

bool CDlgMain::AskColorMatchSettings(CDlgMainColorMatching::Settings* s) {
  return CDlgMainColorMatching::AskWithDialog(Handle(), s);
}

bool CDlgMain::AskChartFile(std::string* path) { return CDlgMainColorMatching::AskChartFileWithDialog(Handle(), path); }

int16_t CDlgMain::ShowColorMatching() { return CDlgMainColorMatching(ColorMatchingHost()).ShowColorMatching(); }

int16_t CDlgMain::AutoColorMatching() {
  CDlgMainColorMatching c(ColorMatchingHost());
  const int16_t r = c.AutoColorMatching();
  for (int32_t space = 0; space < 2; ++space) colorMatchingFiles_[space] = c.WrittenFile(space);
  return r;
}
