// The display settings: colour management of the display on or off, the
// monitor profile the system reports (its description, else its path; the
// template text without one), and the side of the develop panel. It works
// on a copy of the settings: every click is stored in the copy at once, the
// caller publishes the copy after OK; Cancel publishes nothing.
#pragma once

#include <cstdint>

#include "QonG/QonGEnvironment.h"
#include "browser/QonNResizer.h"
#include "ui/DialogTemplate.h"

class CDlgDispSetting : public QonNResizeDialog {
public:
  enum : int32_t { kIdPanelLeft = 1008, kIdPanelRight = 1009, kIdColorManagement = 1074, kIdProfile = 1076 };
  static constexpr uint32_t kTemplateId = 410;
  static constexpr const char* kNoProfileText = "(規定値が設定されていません)";

  static plat::DialogTemplate Template410();
  CDlgDispSetting(const QonGEnvironment& settings, plat::WindowHandle parent = {});
  int32_t DoModal() { return plat::Dialog::DoModal(Template410(), parent_); }
  const QonGEnvironment& GetSettings() const { return settings_; }
  bool IsInitialised() const { return initialised_ != 0; }

protected:
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  void DoDataExchange(plat::DataExchange& dx) override;

private:
  int32_t initialised_ = 0;
  QonGEnvironment settings_;
  int32_t check_ = 0;
  int32_t side_ = -1;
  plat::WindowHandle parent_;
};
