// The trouble-shooting settings (template 166, "トラブル・シューティング設定"):
// four work-arounds for problems of particular machines: plain instead of
// memory-mapped file access, no parallel processing while developing,
// slow developing, and no maker name in the Exif data of developed files.
//
// It edits a private copy of the settings made at construction; after
// IDOK the caller takes CopySettingsOut and publishes it. The dialog never
// touches the global settings.
#pragma once

#include <cstdint>
#include <memory>

#include "QonG/QonGEnvironment.h"
#include "browser/QonNResizer.h"
#include "ui/DialogTemplate.h"

class CDlgTroubleSetting : public QonNResizeDialog {
public:
  enum : int32_t { kIdPlainAccess = 1026, kIdNoParallel = 1028, kIdStripMaker = 1030, kIdSlow = 1032 };
  static constexpr uint32_t kTemplateId = 166;
  static plat::DialogTemplate Template166();

  CDlgTroubleSetting(const QonGEnvironment& settings, plat::WindowHandle parent);
  int32_t DoModal() { return plat::Dialog::DoModal(Template166(), parent_); }
  std::unique_ptr<QonGEnvironment> CopySettingsOut() const { return std::make_unique<QonGEnvironment>(settings_); }
  const QonGEnvironment& Settings() const { return settings_; }

protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(plat::DataExchange& dx) override;

private:
  plat::WindowHandle parent_;
  QonGEnvironment settings_;
  int32_t stripMaker_ = 0;
  int32_t noParallel_ = 0;
  int32_t plainAccess_ = 0;
};
