// The function settings (template 431, "機能設定"): where the rotation of
// JPEG, TIFF and DNG files is kept, the one-click exposure level, the
// highlight and shadow warning levels, saving of develop parameters, the
// double-click choice of the folder picker, the continuous eyedropper, the
// preview cache and its level, and the temporary folder.
//
// It edits a private copy of the settings made at construction; after
// IDOK the caller takes CopySettingsOut and publishes it. The one thing
// published while it is open is the rectangle of the temporary-folder
// picker (slot 0 of the dialog rectangles), moved or not confirmed. OK is
// disabled while the temporary folder is switched on without a folder.
#pragma once

#include <cstdint>
#include <memory>

#include "QonG/QonGEnvironment.h"
#include "browser/QonNResizer.h"
#include "ui/DialogTemplate.h"

class CDlgFolderSelect;

class CDlgFuncSetting : public QonNResizeDialog {
public:
  enum : int32_t {
    kIdRotationFirst = 1100,  // 1100, 1101
    kIdOneClick = 1104,
    kIdHighlight = 1105,
    kIdShadow = 1106,
    kIdPreviewCache = 1157,
    kIdTempFolderCheck = 1158,
    kIdSaveParams = 1187,
    kIdGroup = 1244,
    kIdDoubleClick = 1247,
    kIdSpuit = 1248,
    kIdCacheFirst = 1261,  // 1261, 1262
    kIdFolderEdit = 1317,
    kIdBrowse = 1318,
  };
  static constexpr uint32_t kTemplateId = 431;
  static constexpr const char* kRestartMessage =
      "変更されたテンポラリ・フォルダの設定は、次回起動時から有効となります。";
  static constexpr const char* kPickerCaption = "テンポラリ・フォルダの設定";
  static plat::DialogTemplate Template431();

  CDlgFuncSetting(const QonGEnvironment& settings, plat::WindowHandle parent);
  int32_t DoModal() { return plat::Dialog::DoModal(Template431(), parent_); }
  std::unique_ptr<QonGEnvironment> CopySettingsOut() const { return std::make_unique<QonGEnvironment>(settings_); }
  const QonGEnvironment& Settings() const { return settings_; }
  const QonYPathSpecDirA& TempFolder() const { return tempFolder_; }

  void UpdateControls();
  // The preview-cache and temporary-folder checks enable what hangs on them.
  void OnCheckClicked() { UpdateControls(); }
  void OnBrowseTempFolder();

protected:
  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  void DoDataExchange(plat::DataExchange& dx) override;
  // Runs the temporary-folder picker; its result (a seam for tests, which
  // drive the picker themselves).
  virtual int32_t RunPicker(CDlgFolderSelect& picker);

private:
  bool Checked(int32_t id) const;
  int32_t ComboSel(int32_t id) const;
  void ShowFolder();

  plat::WindowHandle parent_;
  QonGEnvironment settings_;
  QonYPathSpecDirA tempFolder_;
  int32_t rotation_ = -1;
  int32_t cache_ = -1;
};
