// The about box: the program icon, the version line in a read-only edit
// and OK. Clicking into the version line selects the version number only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "browser/QonNResizer.h"
#include "ui/Bitmap.h"
#include "ui/DialogTemplate.h"

class CAboutDlg : public QonNResizeDialog {
public:
  static constexpr int32_t kVersionEdit = 1294;
  static constexpr int32_t kIconControl = 1293;
  static constexpr const char* kCaption = "MORVELIN Vantor";
  // The label in front of the version; the selection starts after it (its
  // length in characters).
  static constexpr const char* kVersionLabel = "バージョン： ";
  static constexpr int32_t kVersionLabelChars = 7;

  static plat::DialogTemplate Template();
  // The program icon, 32 x 32.
  static std::shared_ptr<plat::Bitmap> ProgramIcon();
  // The version text shown (the application's when one runs).
  static std::string VersionText();

  int32_t DoModal(plat::WindowHandle owner) { return plat::Dialog::DoModal(Template(), owner); }
  bool Create(plat::WindowHandle owner) { return CreateFromTemplate(Template(), owner); }

protected:
  std::unique_ptr<plat::Window> CreateControl(const plat::DialogControlTemplate& c) override;
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
};
