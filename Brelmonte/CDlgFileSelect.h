// The program's own file dialog (template 139): a look-in box, a toolbar
// (back, up one level, new folder, view menu), a file list showing only
// files of the chosen type, the type box, the name edit, OK and Cancel, an
// optional preview area on the left and five optional extra buttons below.
//
// A caller constructs it, sets the start folder, the initial file, the
// kinds, the view mode and the saved geometry, runs DoModal and after IDOK
// reads the result path, the position, the extra size and the view mode.
// In save mode Enter completes a name without an extension of the type
// and a second Enter accepts; OK appends the type's first extension to a
// name that has another one and asks before an existing file is replaced.
// Nothing here changes the process's current directory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/BrelmonteFileData.h"
#include "Brelmonte/QonFileSelectPreview.h"
#include "browser/QonNEdit.h"
#include "browser/QonNFileList3.h"
#include "browser/QonNFolderComboBox.h"
#include "browser/QonNMFolderUpdate.h"
#include "browser/QonNResizer.h"
#include "ui/DialogTemplate.h"
#include "ui/ToolBar.h"

class CDlgFileSelect;
class QonXLayerDisp;

// The dialog's file list: a file is listed only when its kind is one of
// the filter's (every file with an empty filter); opening the one selected
// file accepts the dialog, opening a folder enters it.
class QonFileSelectList : public QonNFileList3 {
public:
  bool IsImageFile(const std::string& path) override;
  void OnDoubleClick(int32_t item) override;
  // A symbolic link is listed as what it names (a folder, or a file of
  // the chosen type).
  bool AcceptItem(uint32_t attributes, const std::string& path, bool* isImage) override;
  std::vector<QonYPathSpecFileKind> filter;
};

// The preview area: its paint asks the parent (code 4096 with the paint
// device context).
class QonPreviewStatic : public QonNResizeStatic {
protected:
  void OnPaint();
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
};

// The name edit: refuses the characters names cannot hold; Enter goes to
// the owner, Escape cancels it as the dialog's key does elsewhere.
class QonFileNameEdit : public QonNEdit {
public:
  void OnEnterKey() override;
  void OnEscapeKey() override;
  CDlgFileSelect* owner = nullptr;
};

class CDlgFileSelect : public QonNResizeDialog {
public:
  enum : int32_t {
    kIdPreview = 1110,
    kIdLookInLabel = 1114,
    kIdListPlaceholder = 1108,
    kIdNameLabel = 1111,
    kIdName = 1113,
    kIdTypeLabel = 1112,
    kIdType = 1115,
    kIdButton1 = 1246,
    kIdButton5 = 1250,
    kIdFreeText = 1082,
    kIdFolderCombo = 0x1234,
    kIdFileList = 0x1235,
    kIdToolBar = 0x1236,
  };
  enum : int32_t { kCmdBack = 100, kCmdUp = 101, kCmdNewFolder = 102, kCmdViewMenu = 103 };
  static constexpr uint32_t kTemplateId = 139;
  static constexpr size_t kHistoryLimit = 100;
  static constexpr uintptr_t kAddOpenTimer = 0x1234;
  static constexpr const char* kAllFiles = "すべてのファイル(*.*)";
  static constexpr const char* kSaveCaption = "名前を付けて保存";
  static constexpr const char* kOverwriteText = "既にファイルが存在します。上書き保存してよろしいですか？";
  static constexpr const char* kOverwriteCaption = "上書き保存の確認";
  static constexpr const char* kFolderDisplayName = "ﾌｫﾙﾀﾞ";
  static constexpr const char* kOpenText = "開く(&O)";
  static constexpr const char* kSaveText = "保存(&S)";
  static constexpr const char* kAddOpenText = "追加で開く(&O)";
  static const char* const kToolTips[4];

  static plat::DialogTemplate Template139();

  CDlgFileSelect(int32_t saveMode, plat::WindowHandle parent, int32_t previewShown);
  ~CDlgFileSelect() override;

  virtual int32_t DoModal();
  void SetFileKinds(const BrelmonteFileKindList& kinds);
  std::string GetResultPath() const { return m_resultPath; }
  void GetWindowPosition(int32_t* left, int32_t* top) const {
    *left = m_left;
    *top = m_top;
  }
  void GetExtraSize(int32_t* width, int32_t* height) const {
    *width = m_extraWidth;
    *height = m_extraHeight;
  }
  // Where the look-in box's tree takes its namespace from (tests).
  void SetTreeSource(QonNFileTreeSource source) { m_treeSource = std::move(source); }

  // What the caller sets before DoModal.
  std::string m_startFolder;
  // Where to start when the start folder is none and the desktop's folder
  // does not exist (else the home folder).
  std::string m_fallbackFolder;
  std::string m_initialFile;
  std::string m_caption;
  int32_t m_viewMode = 4;  // 2 icons, 4 list, 5 details
  int32_t m_left = -1, m_top = -1;
  int32_t m_extraWidth = 0, m_extraHeight = 0;
  int32_t m_addOpenEnabled = 0;
  int32_t m_addOpenResult = 0;
  int32_t m_extraButtonsShown = 0;  // set by derived dialogs

  // The state a test or a derived dialog reads.
  const std::string& CurrentFolder() const { return m_currentFolder; }
  const std::vector<std::string>& History() const { return m_history; }
  const std::vector<std::string>& CurrentExtensions() const { return m_currentExtensions; }
  const std::vector<std::string>& SelectedPaths() const { return m_selectedPaths; }
  int32_t MinWidth() const { return m_minWidth; }
  int32_t MinHeight() const { return m_minHeight; }
  int32_t SaveMode() const { return m_saveMode; }
  QonFileSelectList& FileList() { return m_list; }
  QonNFolderComboBox& FolderCombo() { return m_folderCombo; }
  plat::ToolBar& ToolBar() { return m_toolBar; }
  using PreviewWorker = QonPreviewWorker<QonNThumbThread4>;
  // The preview's state, its worker, its requests and the display that
  // paints it (tests).
  const QonPreviewState& Preview() const { return m_previewState; }
  QonNThumbThread4* Worker() { return m_worker.get(); }
  QonXLayerDisp* LayerDisplay() { return m_layerDisplay.get(); }
  const QonPreviewRequestList& Requests() const { return m_requests; }
  plat::Window& PreviewArea() { return m_preview; }

  // The user's operations (also reached through the controls).
  void OnToolbarCommand(int32_t command);
  void OnFileNameEnter();
  // The new folder: "新しいﾌｫﾙﾀﾞ", then " (2)" and on; the path made or "".
  std::string CreateNewFolder();
  // The view menu's choice 1, 2, 3 (icons, list, details) applied.
  void ApplyViewChoice(int32_t choice);

protected:
  bool OnInitDialog() override;
  void OnOK() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

  // The template the dialog is made from (139 here).
  virtual plat::DialogTemplate MakeTemplate() const { return Template139(); }
  virtual void OnInitExtraControls() {}
  // After a change of the type box has been applied.
  virtual void OnTypeChanged() {}
  // OK's first steps: a selected folder is entered (false), in open mode
  // nothing selected is nothing to accept (false); else the path to accept
  // (the save name completed with the type's extension) and whether it
  // exists.
  bool ResolveResult(std::string* path, bool* exists);
  // Keeps the result, the place and the size and ends with IDOK.
  void Accept(const std::string& path);
  virtual void OnButton1() {}
  virtual void OnButton2() {}
  virtual void OnButton3() {}
  virtual void OnButton4() {}
  virtual void OnButton5() {}
  // Makes one folder; false with errno set (a seam for tests).
  virtual bool MakeFolder(const std::string& path);
  // The view menu at the button; the command chosen (0 for none).
  virtual int32_t ShowViewMenu();
  // The preview's thumbnail worker, a QonPreviewWorker (a seam for tests).
  virtual std::unique_ptr<QonNThumbThread4> MakeWorker() { return std::make_unique<PreviewWorker>(); }
  // After a selection change has been read: the preview follows it (one
  // file, not a folder, not a parameter file, while the preview is shown).
  virtual void UpdatePreview();
  // Clears the preview and drops the worker's requests; when wanted, shows
  // the area and asks the worker for the path's thumbnail.
  void RestartPreview(bool wanted, const std::string& path);

  plat::LResult OnNotifyMessage(plat::WParam code, plat::LParam data);
  void OnFolderChanged(const QonNMFolderUpdate* update);
  void OnSelectionChanged();
  void OnSelchangeFileType();
  void OnChangeFileName();
  void ApplyFileKind(int32_t index);
  void EnableToolbar();
  void DrawPreview(plat::DeviceContext& dc);
  void OnDestroyDialog();
  // Empties the worker's queue of the dialog's requests and lets it settle.
  void DropPreviewRequests();
  void ResetPreview();
  void OnThumbnailReady(plat::LParam data);
  void OnRequestFinished(plat::LParam data);
  bool IsCurrentExtension(const std::string& extension) const;
  // A typed path made absolute: from "/", from the home folder for "~",
  // else from the current folder; normalised, no trailing "/".
  std::string TypedPath(const std::string& text) const;
  // Shows a folder; false when the path is none.
  bool EnterFolder(const std::string& path);
  // The name box's text when it is a path (or "..") naming a folder: the
  // folder is shown and the box emptied (true).
  bool TakeTypedFolder();
  // Enter in the look-in box: a typed folder is shown; a typed file's
  // folder is shown and its name put in the name box.
  void TakeTypedLocation();
  std::string NameText() const;
  void SetNameText(const std::string& text);

  int32_t m_saveMode;
  int32_t m_previewShown;
  plat::WindowHandle m_parent;
  BrelmonteFileKindList m_kinds;
  std::string m_currentFolder;
  std::string m_resultPath;
  std::vector<std::string> m_selectedPaths;
  std::vector<std::string> m_currentExtensions;
  std::vector<std::string> m_history;  // newest first
  bool m_firstFolderPending = true;
  bool m_folderInFileSystem = false;
  bool m_folderSelected = false;
  bool m_typing = false;
  bool m_settingName = false;  // SetNameText at work
  bool m_previewWanted = false;
  int32_t m_addOpenState = 0;
  uintptr_t m_timer = 0;
  int32_t m_minWidth = -1, m_minHeight = -1;
  QonNMFolderUpdate m_folderUpdate;
  QonNFileTreeSource m_treeSource;
  std::unique_ptr<QonNThumbThread4> m_worker;
  std::unique_ptr<QonXLayerDisp> m_layerDisplay;
  QonPreviewRequestList m_requests{&QonPreviewWorkerAccess::HoldsOf};
  QonPreviewState m_previewState;

  QonFileSelectList m_list;
  QonNFolderComboBox m_folderCombo;
  plat::ToolBar m_toolBar;
  QonPreviewStatic m_preview;
  QonFileNameEdit m_nameEdit;
  QonNResizeStatic m_lookInLabel, m_nameLabel, m_typeLabel, m_placeholder, m_freeText;
  QonNResizeComboBox m_typeCombo;
  QonNResizeButton m_ok, m_cancel;
  QonNResizeButton m_extra[5];
};
