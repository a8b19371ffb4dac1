// The develop-and-save file dialog: the program's file dialog with its
// fifth extra button "保存設定" (the save-format settings) and a line that
// describes the current save format. It edits a private copy of the
// settings made at construction; after IDOK the caller takes the result
// path and CopySettingsOut. A changed output format gives the proposed
// name the new extension and the one file kind its new pattern.
#pragma once

#include <cstdint>
#include <memory>

#include "Brelmonte/CDlgFileSelect.h"
#include "QonG/QonGEnvironment.h"

class CDlgFormatSetting;

class CDlgFileSelect4Develop : public CDlgFileSelect {
public:
  static constexpr const char* kKindPattern = "現像結果保存Image(*%s)";
  static constexpr const char* kButtonText = "保存設定";

  CDlgFileSelect4Develop(const QonGEnvironment& settings, int32_t saveMode, plat::WindowHandle parent,
                         int32_t previewShown);
  std::unique_ptr<QonGEnvironment> CopySettingsOut() const { return std::make_unique<QonGEnvironment>(settings_); }
  const QonGEnvironment& Settings() const { return settings_; }
  // The one kind of developed output for the settings' file type.
  static BrelmonteFileKindList MakeKinds(const QonGEnvironment& settings);
  // The type box's texts and the name edit's text (tests).
  std::vector<std::string> TypeTexts() const;
  std::string NameEditText() const { return NameText(); }
  std::string DescriptionText() const;

  void OnButton5() override;

protected:
  void OnInitExtraControls() override;
  virtual int32_t RunFormat(CDlgFormatSetting& format);

private:
  void RebuildKinds();

  QonGEnvironment settings_;
};
