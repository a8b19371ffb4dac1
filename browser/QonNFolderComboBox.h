// The look-in box: an extended combo box in drop-down-list style (or
// drop-down style, with an edit, when created so) listing
// the folders on the way from the desktop to the current folder, indented
// by depth, with the folder tree's icons. It owns a hidden folder tree that
// finds and selects the folders, copies the tree's remaining items into its
// list, and passes the tree's folder reports on to its parent as code 0
// with a pointer to its own copy of the report (valid while the send runs).
// Every other code from the tree is dropped, and the combo's own selection
// changes never reach the parent as commands.
#pragma once

#include <cstdint>
#include <memory>

#include "browser/QonNFileTree2.h"
#include "browser/QonNMFolderUpdate.h"
#include "browser/QonNResizer.h"
#include "ui/ComboBoxEx.h"
#include "ui/Edit.h"
#include "ui/TreeView.h"

class QonNFolderComboBox : public plat::ComboBoxEx, public QonNResizer {
public:
  QonNFolderComboBox();
  ~QonNFolderComboBox() override;

  // Before Create: where the tree's namespace comes from (tests).
  void SetTreeSource(QonNFileTreeSource source) { source_ = std::move(source); }

  bool Create(uint32_t style, const plat::Rect& rect, plat::WindowHandle parent, int32_t id);
  // Shows the folder of an absolute list (the desktop when the tree cannot
  // select it); with rebuild a new tree is made first. False when nothing
  // could be selected.
  bool SetFolder(const uint8_t* absoluteId, bool rebuild);
  bool NavigateTo(const uint8_t* absoluteId, bool rebuild) { return SetFolder(absoluteId, rebuild); }
  // Shows the parent of the current folder; at the top the list stays and
  // the answer is false.
  bool UpOneLevel();
  bool Up() { return UpOneLevel(); }
  // Selects an entry and lets the tree follow it; CB_SETCURSEL's answer.
  plat::LResult SetCurSel(int32_t index);
  virtual plat::LResult OnNotifyMessage(plat::WParam code, plat::LParam data);

  QonNFileTree2* Tree() { return tree_.get(); }
  // The edit of a drop-down-style box (null for a list).
  plat::Edit* EditControlOf() const;
  plat::TreeItem CurrentTreeItem() const { return currentItem_; }
  int32_t CurrentEntry() const { return currentEntry_; }
  bool OnChildNotify(uint32_t message, plat::WParam w, plat::LParam l, plat::LResult* result) override;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  bool MakeTree();
  void Reset();
  bool Fill();
  bool AddTree(plat::TreeItem item, int32_t indent);
  bool AddItem(plat::TreeItem item, int32_t indent);
  void OnSelChange();
  void ShowPathInEdit();

  QonNFileTreeSource source_;
  std::unique_ptr<plat::TreeView> control_;
  std::unique_ptr<QonNFileTree2> tree_;
  plat::TreeItem currentItem_ = 0;
  int32_t currentEntry_ = -1;
  QonNMFolderUpdate report_;  // what the last forwarded code 0 points at
};
