// The look-in box.
#include "browser/QonNFolderComboBox.h"

#include "browser/QonNBrowserDefs.h"
#include "ui/ControlMessages.h"

// Keeps a combo list and a hidden folder tree in step. SetFolder and UpOneLevel move the tree's
// selection, after which Fill copies the tree's items into the list and selects the entry of the
// current one. A choice in the list goes the other way, through OnSelChange into the tree. The
// tree's reports come in at WindowProc by serial and go on to the parent as report_. Fill, AddTree
// and AddItem use tree_ without a null test, so their callers see to it that there is a tree.
QonNFolderComboBox::QonNFolderComboBox() : QonNResizer(this) {}

QonNFolderComboBox::~QonNFolderComboBox() {
  // The tree goes before the control object it was made into.
  if (tree_ && tree_->IsAlive()) tree_->DestroyWindow();
  tree_.reset();
  if (IsAlive()) DestroyWindow();
  control_.reset();
}

// The tree is given control_ as a raw pointer, so the control has to exist first and outlive it.
// An existing control is used again: a rebuild replaces the tree but not the control object.
bool QonNFolderComboBox::MakeTree() {
  if (!control_) control_ = std::make_unique<plat::TreeView>();
  tree_ = std::make_unique<QonNFileTree2>(control_.get());
  tree_->SetSource(source_);
  return tree_->Create(Handle(), QonNFileTree2::kControlId);
}

bool QonNFolderComboBox::Create(uint32_t style, const plat::Rect& rect, plat::WindowHandle parent, int32_t id) {
  // A drop-down with an edit when asked (a folder typed in), else a list.
  const uint32_t kind = (style & plat::kCbsTypeMask) == plat::kCbsDropDown ? 0u : uint32_t(plat::kCbsDropDownList);
  if (!plat::ComboBoxEx::Create(0, "", style | kind, rect, parent, id)) return false;
  // The index -1 addresses the selection field, not the list rows, so the 16 is the height of the
  // closed box.
  SendMessage(plat::kCbSetItemHeight, plat::WParam(-1), 16);
  control_ = std::make_unique<plat::TreeView>();
  return MakeTree();
}

// AddItem overwrites the -1 when it meets the current item. Without this reset, Fill could select
// a row number left from the old list.
void QonNFolderComboBox::Reset() {
  currentItem_ = 0;
  currentEntry_ = -1;
  SendMessage(plat::kCbResetContent, 0, 0);
}

bool QonNFolderComboBox::SetFolder(const uint8_t* absoluteId, bool rebuild) {
  if (rebuild || !tree_) {
    // The old window goes while its tree object still exists, because MakeTree puts the next tree
    // on the same control_.
    if (tree_ && tree_->IsAlive()) tree_->DestroyWindow();
    tree_.reset();
    if (!MakeTree()) return false;
  }
  Reset();
  bool selected = tree_->SelectIDList(absoluteId, true);
  if (!selected) selected = tree_->SelectItem(tree_->RootItem(), true);
  if (!selected) return false;
  Fill();
  return selected;
}

bool QonNFolderComboBox::UpOneLevel() {
  // At the top nothing changes: the list stays.
  if (!tree_ || !tree_->HasSelectedParent()) return false;
  Reset();
  if (!tree_->SelectParent()) return false;
  return Fill();
}

bool QonNFolderComboBox::Fill() {
  plat::TreeView& control = tree_->Control();
  // Read before the first AddItem, which finds the entry to select by comparing with it. If no
  // entry matches, the root's entry 0 is selected.
  currentItem_ = control.GetNextItem(0, plat::kTvgnCaret);
  if (currentItem_) tree_->PruneToItem(currentItem_, true);
  SendMessage(plat::kCbemSetImageList, 0, plat::LParam(tree_->Images()));
  const plat::TreeItem root = control.GetNextItem(0, plat::kTvgnRoot);
  bool ok = root && AddItem(root, 0);
  if (ok) ok = AddTree(root, 1);
  if (currentEntry_ == -1) currentEntry_ = 0;
  SetCurSel(currentEntry_);
  return ok;
}

// The indent is that of the item's siblings; children get one more. The recursion runs along
// siblings too, so its depth grows with their number, and the first failed insertion ends the
// whole walk.
bool QonNFolderComboBox::AddTree(plat::TreeItem item, int32_t indent) {
  plat::TreeView& control = tree_->Control();
  // Depth first: the children one level in, then the siblings.
  if (const plat::TreeItem child = control.GetNextItem(item, plat::kTvgnChild)) {
    if (!AddItem(child, indent + 1) || !AddTree(child, indent + 1)) return false;
  }
  if (const plat::TreeItem next = control.GetNextItem(item, plat::kTvgnNext)) {
    if (!AddItem(next, indent) || !AddTree(next, indent)) return false;
  }
  return true;
}

bool QonNFolderComboBox::AddItem(plat::TreeItem item, int32_t indent) {
  plat::TvItem tv;
  tv.mask = plat::kTvifHandle | plat::kTvifImage;
  tv.item = item;
  if (!tree_->Control().GetItem(&tv)) return false;
  std::string text = tree_->Control().ItemText(item);
  plat::ComboBoxExItem e;
  e.mask = plat::kCbeifText | plat::kCbeifImage | plat::kCbeifSelectedImage | plat::kCbeifIndent | plat::kCbeifLParam;
  e.item = Count();
  e.text = text.data();
  e.image = e.selectedImage = tv.image;
  e.indent = indent;
  // The tree item travels as the entry's parameter, which is how OnSelChange gets back from a row
  // to the tree.
  e.param = plat::LParam(item);
  const int32_t index = InsertItem(e);
  if (index < 0) return false;
  if (item == currentItem_) currentEntry_ = index;
  return true;
}

plat::LResult QonNFolderComboBox::SetCurSel(int32_t index) {
  const plat::LResult r = SendMessage(plat::kCbSetCurSel, plat::WParam(index), 0);
  // CB_SETCURSEL sends no selection-change notice, so the tree is brought along by hand.
  OnSelChange();
  return r;
}

void QonNFolderComboBox::OnSelChange() {
  const plat::LResult index = SendMessage(plat::kCbGetCurSel, 0, 0);
  if (index < 0 || !tree_) return;
  plat::ComboBoxExItem e;
  e.mask = plat::kCbeifLParam;
  e.item = intptr_t(index);
  if (!GetItem(&e)) return;
  tree_->SelectItem(plat::TreeItem(e.param), true);
  ShowPathInEdit();
}

void QonNFolderComboBox::ShowPathInEdit() {
  // An edit shows the folder's whole path, ready to be typed over.
  plat::Edit* edit = EditControlOf();
  // Equal text is left alone, which keeps the user's caret and selection in the edit.
  if (edit && !report_.path.empty() && report_.path[0] == '/' && edit->Text() != report_.path) {
    edit->SendMessage(plat::kWmSetText, 0, plat::LParam(report_.path.c_str()));
    edit->SendMessage(plat::kEmSetSel, 0, plat::LParam(-1));
  }
}

plat::Edit* QonNFolderComboBox::EditControlOf() const {
  return dynamic_cast<plat::Edit*>(
      plat::Window::FromHandle(plat::WindowHandle{uint64_t(const_cast<QonNFolderComboBox*>(this)->SendMessage(
          plat::kCbemGetEditControl, 0, 0))}));
}

bool QonNFolderComboBox::OnChildNotify(uint32_t message, plat::WParam w, plat::LParam l, plat::LResult* result) {
  // The combo's own selection change is handled here and never reaches the parent.
  if (message == plat::kWmCommand && plat::HiWord(w) == plat::kCbnSelChange) {
    OnSelChange();
    if (result) *result = 0;
    return true;
  }
  return plat::ComboBoxEx::OnChildNotify(message, w, l, result);
}

plat::LResult QonNFolderComboBox::OnNotifyMessage(plat::WParam code, plat::LParam data) {
  if (code != 0 || !tree_) return 0;
  // The tree's report by its serial, copied into the combo's record, which
  // stays as it is until the parent has handled the send.
  QonNMFolderUpdate copy;
  if (!tree_->CopyReport(uint64_t(data), &copy)) return 0;
  report_.Set(&copy);
  ShowPathInEdit();
  plat::SendMessage(GetParent(), QonNNotifyMessage(), 0, plat::LParam(&report_));
  return 0;
}

plat::LResult QonNFolderComboBox::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == QonNNotifyMessage()) return OnNotifyMessage(w, l);
  return plat::ComboBoxEx::WindowProc(message, w, l);
}
