// The batch-develop dialog (template 154, "一括現像処理"): where the
// results go (the raw file's folder, a subfolder of it, or a chosen
// folder), what happens when a file of that name exists, whether the
// develop reservation marks stay, and the save-format settings.
//
// It edits a private copy of the settings made at construction; after
// IDOK the caller takes CopySettingsOut and publishes it. The subfolder
// name refuses the eleven characters names cannot hold, typed or pasted,
// and the names "." and ".." (which would put the results into the raw
// file's own folder or its parent).
#pragma once

#include <cstdint>
#include <memory>

#include "QonG/QonGEnvironment.h"
#include "browser/QonNEdit.h"
#include "browser/QonNResizer.h"
#include "ui/DialogTemplate.h"

class CDlgFolderSelect;
class CDlgFormatSetting;

// A name edit that also refuses the whole names "." and "..".
class QonFolderNameEdit : public QonNEdit {
public:
  bool OnChildNotify(uint32_t message, plat::WParam w, plat::LParam l, plat::LResult* result) override;
};

class CDlgDevelop : public QonNResizeDialog {
public:
  // The folder picker's title when it picks the output folder.
  static constexpr const char* kPickerCaption = "保存先フォルダの選択";
  enum : int32_t {
    kIdDescription = 1082,
    kIdBrowse = 1098,
    kIdAutoExposure = 1187,
    kIdFolderModeFirst = 1203,  // 1203..1205
    kIdSubfolder = 1206,
    kIdFolder = 1207,
    kIdCollisionFirst = 1209,  // 1209..1212
    kIdFormat = 1245,
    kIdKeepMarks = 1256,
  };
  static constexpr uint32_t kTemplateId = 154;
  static constexpr const char* kNoSubfolder = "サブフォルダが設定されていません";
  static constexpr const char* kNoFolder = "保存先フォルダが設定されていません";
  // After the folder's path: a typed folder that does not exist.
  static constexpr const char* kNotFoundSuffix = " が見つかりません。";
  static plat::DialogTemplate Template154();

  CDlgDevelop(const QonGEnvironment& settings, plat::WindowHandle parent);
  int32_t DoModal() { return plat::Dialog::DoModal(Template154(), parent_); }
  std::unique_ptr<QonGEnvironment> CopySettingsOut() const { return std::make_unique<QonGEnvironment>(settings_); }
  const QonGEnvironment& Settings() const { return settings_; }
  const QonYPathSpecDirA& AbsoluteFolder() const { return folder_; }

  void OnBrowse();
  void OnFormatSettings();

protected:
  std::unique_ptr<plat::Window> CreateControl(const plat::DialogControlTemplate& c) override;
  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  void DoDataExchange(plat::DataExchange& dx) override;
  // The modal runs of the picker and the format dialog (seams for tests).
  virtual int32_t RunPicker(CDlgFolderSelect& picker);
  virtual int32_t RunFormat(CDlgFormatSetting& format);

private:
  void ShowFolder();
  void ShowDescription();
  bool Checked(int32_t id) const;
  void OnFolderEdit(uint32_t code);
  // The folder typed into the box, when it was typed (true); false with a
  // message when it names no folder.
  bool TakeTypedFolder();

  plat::WindowHandle parent_;
  QonGEnvironment settings_;
  QonYPathSpecDirA folder_;
  int32_t collision_ = -1;
  int32_t folderMode_ = -1;
  bool folderTyped_ = false;     // the box's text is the user's
  bool settingFolderText_ = false;
};

// UTF-8 of a description the settings give in code page 932.
std::string QonSaveFormatText(const QonGEnvironment& settings, bool longForm);
