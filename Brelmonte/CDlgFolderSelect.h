// The program's folder picker (template 132): a sizeable modal dialog with
// the folder tree, a box of the folders chosen before, a "New" button that
// makes a folder in the selected one and starts its in-place rename, and,
// for opening a folder of images, how deep below it images are searched.
//
// A caller constructs it, optionally sets the caption, the group title,
// the history, the initial folder or path text and the kept window
// rectangle, runs DoModal and after IDOK reads GetSelectedFolder (and the
// process-wide search depth where used); GetLastRect is the rectangle to
// keep whatever the result.
//
// A typed folder name is taken only when QonFolderNameAccepted allows it
// and nothing of that name exists: a rename never moves a folder elsewhere
// and never replaces one. A new folder takes the first free name of
// "新しいﾌｫﾙﾀﾞ", " (2)" and on, also when another process takes a name
// between the test and the create.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Brelmonte/QonFolderTreeCtrl.h"
#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"
#include "QonBasicLibs/core/QonZListTemplate.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonG/QonGEnvironment.h"
#include "browser/QonNResizer.h"
#include "ui/DialogTemplate.h"

class CDlgFolderSelect : public QonNResizeDialog {
public:
  enum : int32_t {
    kIdTree = 2058,
    kIdHistory = 1085,
    kIdGroup = 1084,
    kIdNew = 1022,
    kIdHiddenLabel = 1014,
    kIdHiddenCombo = 1015,
    kIdDepth = 1077,
    kIdDepthLabel = 1171,
  };
  static constexpr uint32_t kTemplateId = 132;
  static constexpr int32_t kDepthCount = 4;
  static constexpr const char* kNewFolderBase = "新しいﾌｫﾙﾀﾞ";
  static plat::DialogTemplate Template132();
  // The tip of a control ("" for none); the dialog answers TTN_NEEDTEXT
  // with it.
  static const char* ToolTipText(int32_t id);
  // The process-wide search depth (0..3) kept from one use to the next.
  static int32_t GetSearchDepth();
  static void SetSearchDepth(int32_t index);
  // The pickers' kept rectangle (slot 0 of the settings' dialog
  // rectangles; empty when none).
  static QonZRect KeptRect(const QonGEnvironment& settings);
  // After a picker: when last differs from kept, slot 0 (tag 0) of a copy
  // of the global settings takes it and the copy is published at once;
  // ownCopy (a caller's private settings, may be null) takes it too, so
  // that publishing that copy later keeps it.
  static void KeepRect(const QonZRect& kept, const QonZRect& last, QonGEnvironment* ownCopy);

  // depthIndex -1 keeps the process-wide index.
  CDlgFolderSelect(bool showSearchDepth, int32_t depthIndex, bool doubleClickSelects, plat::WindowHandle parent);
  ~CDlgFolderSelect() override;

  int32_t DoModal();

  void SetCaption(const std::string& text) { caption_ = text; }
  void SetGroupTitle(const std::string& text) { groupTitle_ = text; }
  // Not owned; kept alive by the caller for the dialog's life.
  void SetHistory(QonZListTemplate<QonYPathSpecDirA>* history) { history_ = history; }
  // A copy of the list is taken.
  void SetInitialFolder(const uint8_t* list);
  void SetPathText(const std::string& text) { pathText_ = text; }
  void SetWindowRect(const QonZRect& r) { rect_ = r; }
  void SetTreeSource(QonFolderTreeCtrl::Source source) { source_ = std::move(source); }

  // The folder chosen: its list when one is held, else the result text.
  QonYPathSpecDirA GetSelectedFolder() const;
  const std::string& GetResultPath() const { return resultPath_; }
  QonZRect GetLastRect() const { return rect_; }

  // The user's operations (also reached through the controls).
  // Selects the path's folder; 1 when a file-system folder was selected.
  int32_t SelectPathText(const std::string& path);
  // Makes the new folder in the selected one and starts its rename; the
  // path made, "" when none.
  std::string OnNewFolder();
  void OnHistorySelChange();
  bool IsEditing() const { return editing_ != 0; }
  bool IsSelectionInvalid() const { return selectionInvalid_ != 0; }
  bool HasTemporaryEntry() const { return temporaryEntry_ != 0; }
  QonFolderTreeCtrl* Tree() const { return tree_; }
  const std::string& PathText() const { return pathText_; }

protected:
  std::unique_ptr<plat::Window> CreateControl(const plat::DialogControlTemplate& c) override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  // Makes one folder; false with errno set (a seam for tests).
  virtual bool MakeFolder(const std::string& path);

private:
  void UpdateSelection();
  void EnableOkAndNew(bool on);
  void OnEndLabelEdit(plat::TvDispInfo* info);
  plat::LResult OnNotify(plat::NotifyHeader* header);
  void AddTemporaryEntry(const std::string& path);
  QonNResizeComboBox* Combo(int32_t id) const;

  bool showDepth_;
  bool doubleClick_;
  plat::WindowHandle parent_;
  QonFolderTreeCtrl::Source source_;
  QonFolderTreeCtrl* tree_ = nullptr;
  int32_t updating_ = 0;
  std::string resultPath_;
  std::string caption_;
  std::string groupTitle_;
  int32_t initialised_ = 0;
  int32_t editing_ = 0;
  int32_t endedByButton_ = 0;
  int32_t selectionInvalid_ = 1;
  uint8_t* current_ = nullptr;  // the selected folder's list, owned
  std::string pathText_;
  int32_t temporaryEntry_ = 0;
  QonZListTemplate<QonYPathSpecDirA>* history_ = nullptr;
  int32_t minWidth_ = -1, minHeight_ = -1;
  QonZRect rect_{0, 0, 0, 0};
};
