// The program's folder picker (template 132).
#include "Brelmonte/CDlgFolderSelect.h"

#include <sys/stat.h>

#include <cerrno>

#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "browser/QonNContextMenu.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/ShellItemList.h"
#include "platform/SpecialFolders.h"
#include "ui/ToolTipControl.h"

namespace {

// Lets the user pick a folder in a tree, with a box of earlier choices beside it. A change in the
// tree arrives in WindowProc as kAppSelChanged and goes to UpdateSelection, which brings current_,
// pathText_, the box and the OK and New buttons into line with the tree. Picking an earlier folder
// or making a new one therefore just moves the tree's selection. In-place renames are tracked by
// editing_, which makes OK and Cancel end the edit first instead of closing the dialog. The search
// depth is shared by the whole process and outlives each dialog.
int32_t gSearchDepth = 0;

// stat follows symbolic links, so a link to a folder counts as one. An empty path and any stat
// failure, such as no permission, count as no folder.
bool IsDir(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "/a/b" gives "/a", while "/a" and a text without a slash give "/".
std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// The root already ends in its slash; without the special case "/" and "x" would give "//x".
std::string Joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Cuts closing slashes so that paths can be compared as plain text: "/a/b/" gives "/a/b". The size
// test keeps the root as "/", and a null text gives "".
std::string FolderPathOf(const QonYPathSpecDirA& f) {
  const char* t = f.GetFolderText();
  std::string s = t ? t : "";
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

int32_t CDlgFolderSelect::GetSearchDepth() { return gSearchDepth; }
// Stored as given; OnInitDialog puts an index outside 0..3 back to 0 when it fills the depth box.
void CDlgFolderSelect::SetSearchDepth(int32_t index) { gSearchDepth = index; }

QonZRect CDlgFolderSelect::KeptRect(const QonGEnvironment& e) {
  return e.DialogRect.GetCount() > 0 ? *e.DialogRect.At(0) : QonZRect(0, 0, 0, 0);
}

void CDlgFolderSelect::KeepRect(const QonZRect& kept, const QonZRect& last, QonGEnvironment* ownCopy) {
  if (last.left == kept.left && last.top == kept.top && last.right == kept.right && last.bottom == kept.bottom) return;
  // Writes the rectangle and its tag together or not at all: both lists must already have a slot
  // 0, as no slot is added here.
  auto store = [&last](QonGEnvironment& e) {
    if (e.DialogRect.GetCount() < 1 || e.DialogTag.GetCount() < 1) return false;
    *e.DialogRect.At(0) = last;
    *e.DialogTag.At(0) = 0;
    return true;
  };
  if (ownCopy) store(*ownCopy);
  if (QonGGlobal* g = GetQonGGlobal()) {
    // The change is made on a copy and published as a whole, and just when the copy had a slot to
    // take it.
    QonGEnvironment copy;
    copy.Assign(g->environment);
    if (store(copy)) SetGlobalEnvironment(copy);
  }
}

const char* CDlgFolderSelect::ToolTipText(int32_t id) {
  if (id == kIdNew) return "新しいフォルダの作成";
  if (id == kIdHistory) return "今までに選択したフォルダからの選択";
  return "";
}

// Positions and sizes are in dialog units, so their pixels depend on the font set here.
// OnInitDialog scales the children once more after creation.
plat::DialogTemplate CDlgFolderSelect::Template132() {
  using namespace plat;
  DialogTemplateBuilder b("処理対象Folderの選択", 210, 207, kWsPopup | kWsCaption | kWsSysMenu | kWsThickFrame);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.GroupBox(kIdGroup, "フォルダの選択", 7, 4, 196, 146);
  b.ComboBox(kIdHistory, 14, 16, 160, 100, kCbsDropDownList | kWsVScroll | kWsTabStop);
  b.PushButton(kIdNew, "New", 180, 15, 18, 14, kWsTabStop);
  b.Control("SysTreeView32", kIdTree, "", 14, 34, 182, 110,
            kWsVisible | kWsBorder | kWsTabStop | kWsVScroll | kTvsHasButtons | kTvsHasLines | kTvsLinesAtRoot |
                kTvsShowSelAlways);
  b.Control("STATIC", kIdHiddenLabel, "SaveQuality", 7, 152, 40, 8, kSsLeft);
  b.Control("COMBOBOX", kIdHiddenCombo, "", 50, 152, 40, 40, kCbsDropDownList);
  b.Label(kIdDepthLabel, "処理対象画像の検索先の指定", 7, 155, 150, 11);
  b.ComboBox(kIdDepth, 7, 168, 150, 36, kCbsDropDownList | kWsVScroll | kWsTabStop);
  b.DefPushButton(kIdOk, "OK", 99, 186, 50, 14, kWsTabStop);
  b.PushButton(kIdCancel, "ｷｬﾝｾﾙ", 153, 186, 50, 14, kWsTabStop);
  return b.Build();
}

CDlgFolderSelect::CDlgFolderSelect(bool showSearchDepth, int32_t depthIndex, bool doubleClickSelects,
                                   plat::WindowHandle parent)
    : showDepth_(showSearchDepth), doubleClick_(doubleClickSelects), parent_(parent) {
  // Takes effect at construction, whether or not the dialog is run or confirmed afterwards.
  if (depthIndex >= 0) gSearchDepth = depthIndex;
}

// current_ belongs to the dialog: SetInitialFolder and UpdateSelection free the list they replace,
// and the last one is freed here.
CDlgFolderSelect::~CDlgFolderSelect() { plat::ItemListFree(current_); }

int32_t CDlgFolderSelect::DoModal() { return plat::Dialog::DoModal(Template132(), parent_); }

// Null clears the folder, and OnInitDialog then goes on to the path text.
void CDlgFolderSelect::SetInitialFolder(const uint8_t* list) {
  plat::ItemListFree(current_);
  current_ = list ? plat::ItemListCopy(list) : nullptr;
}

// current_ follows the tree while the dialog runs, also before a Cancel, so the answer is a choice
// only after kIdOk. A list that has no file-system path falls back to the text OnOK stored; with
// neither, the result is left as constructed.
QonYPathSpecDirA CDlgFolderSelect::GetSelectedFolder() const {
  QonYPathSpecDirA out;
  std::string path;
  if (current_ && plat::ItemListToPath(current_, &path)) {
    // The wrapper is given a copy of its own, so current_ stays with the dialog.
    QonYshShellItemIDList list(plat::ItemListCopy(current_));
    out.SetItemIDList(&list);
    out.SetFolderText(path.c_str());
  } else if (!resultPath_.empty()) {
    out.SetFolderText(resultPath_.c_str());
  }
  return out;
}

std::unique_ptr<plat::Window> CDlgFolderSelect::CreateControl(const plat::DialogControlTemplate& c) {
  switch (c.id) {
    case kIdTree: {
      auto t = std::make_unique<QonFolderTreeCtrl>();
      // A plain pointer beside the owning one that is returned. It stays null if the tree is never
      // created, which is why the other methods test it.
      tree_ = t.get();
      return t;
    }
    case kIdHistory:
    case kIdHiddenCombo:
    case kIdDepth: return std::make_unique<QonNResizeComboBox>();
    case kIdHiddenLabel:
    case kIdDepthLabel: return std::make_unique<QonNResizeStatic>();
    case plat::kIdOk:
    case plat::kIdCancel:
    case kIdNew:
    case kIdGroup: return std::make_unique<QonNResizeButton>();
    default: return plat::Dialog::CreateControl(c);
  }
}

QonNResizeComboBox* CDlgFolderSelect::Combo(int32_t id) const { return dynamic_cast<QonNResizeComboBox*>(Control(id)); }

bool CDlgFolderSelect::OnInitDialog() {
  QonNResizeDialog::OnInitDialog();
  if (!tree_) {  // no tree: nothing to choose from
    initialised_ = 1;
    EndDialog(plat::kIdCancel);
    return false;
  }
  tree_->SetSource(source_);
  EnableToolTips(true);
  plat::Window* depth = Control(kIdDepth);
  plat::Window* depthLabel = Control(kIdDepthLabel);
  if (!showDepth_) {
    if (depth) depth->ShowWindow(plat::kSwHide);
    if (depthLabel) depthLabel->ShowWindow(plat::kSwHide);
    if (depth) {
      const plat::Point origin = ClientToScreen({0, 0});
      const plat::Rect d = depth->GetWindowRect();
      const plat::Rect t = tree_->GetWindowRect();
      // The tree is to end 7 pixels above the hidden box's bottom: with bottoms at 300 and 240 it
      // grows by 53. The group box grows by the same amount and so keeps its margin around the
      // tree.
      const int32_t grow = d.bottom - t.bottom - 7;
      for (plat::Window* w : {static_cast<plat::Window*>(tree_), Control(kIdGroup)}) {
        if (!w) continue;
        // GetWindowRect answers in screen coordinates but a child is placed in its parent's, hence
        // the subtraction of the client origin.
        const plat::Rect r = w->GetWindowRect();
        w->plat::Window::SetWindowPos({}, r.left - origin.x, r.top - origin.y, r.Width(), r.Height() + grow,
                                      plat::kSwpNoZOrder | plat::kSwpNoActivate);
      }
    }
  } else if (depth) {
    static const char* const kDepths[kDepthCount] = {"指定フォルダのみ参照", "１段下の子フォルダまで参照",
                                                     "２段下の孫フォルダまで参照", "全てのサブフォルダを参照"};
    for (const char* t : kDepths) depth->SendMessage(plat::kCbAddString, 0, plat::LParam(t));
    // The index may come from SetSearchDepth or a constructor argument, neither of which checks
    // the upper end.
    if (gSearchDepth < 0 || gSearchDepth >= kDepthCount) gSearchDepth = 0;
    depth->SendMessage(plat::kCbSetCurSel, plat::WParam(gSearchDepth));
  }
  if (plat::Window* hidden = Control(kIdHiddenCombo))
    for (const char* t : {"100", "90", "75", "50"}) hidden->SendMessage(plat::kCbAddString, 0, plat::LParam(t));

  // The layout: the controls scaled so that the group box becomes 345 x 212
  // pixels, the window fitted to the new client size.
  QonNResizer::DispatchToChildren(0, this, false);
  if (plat::Window* group = Control(kIdGroup)) {
    const plat::Rect g = group->GetWindowRect();
    // Guards the two divisions below. A group of 230 x 106 pixels gives the factors 1.5 and 2.0.
    // It is measured after any growth above, so the final size is the same with and without the
    // depth box.
    if (g.Width() > 0 && g.Height() > 0) {
      const plat::Rect outer = GetWindowRect();
      const plat::Rect inner = GetClientRect();
      const plat::Size client = QonNResizer::ScaleChildren(this, 345.0 / g.Width(), 212.0 / g.Height(), true);
      // The frame and caption are the difference between outer and inner size: an outer width of
      // 400 over an inner of 384 adds 16 to the new client width.
      if (client.cx > 0 && client.cy > 0)
        plat::Window::SetWindowPos({}, 0, 0, client.cx + outer.Width() - inner.Width(),
                                   client.cy + outer.Height() - inner.Height(),
                                   plat::kSwpNoMove | plat::kSwpNoZOrder | plat::kSwpNoActivate);
    }
  }
  tree_->Init();
  // Without this style the tree refuses in-place editing, on which both renaming and the New
  // button rely.
  tree_->ModifyStyle(0, plat::kTvsEditLabels);
  if (!caption_.empty()) plat::Window::SetText(caption_);
  if (!groupTitle_.empty())
    if (plat::Window* g = Control(kIdGroup)) g->plat::Window::SetText(groupTitle_);

  // The history: each entry's text, its place + 1 as item data.
  plat::Window* combo = Control(kIdHistory);
  if (history_ && combo)
    for (int32_t i = 0; i < history_->GetCount(); ++i)
      if (const QonYPathSpecDirA* f = history_->GetValueAt(i)) {
        const plat::LResult at = combo->SendMessage(plat::kCbAddString, 0, plat::LParam(FolderPathOf(*f).c_str()));
        // Data 0 is left free to mark the temporary entry. Lookups go by this data and not by the
        // line, because lines shift when a temporary entry is put in at the top.
        if (at >= 0) combo->SendMessage(plat::kCbSetItemData, plat::WParam(at), plat::LParam(i + 1));
      }

  // The first selection that succeeds.
  bool selected = false;
  // The first history entry goes before the caller's initial folder, and that before the path
  // text. Each later one is tried just when those before it could not be selected.
  if (history_ && history_->GetCount() > 0)
    if (const QonYPathSpecDirA* f = history_->GetValueAt(0)) {
      const std::string p = FolderPathOf(*f);
      selected = IsDir(p) && tree_->SelectPath(p, true);
    }
  if (!selected && current_) selected = tree_->SelectItemIDList(current_) == 1;
  if (!selected && !pathText_.empty()) selected = SelectPathText(pathText_) == 1;
  // Then the pictures, the documents and the home folder; never the file
  // system's root, where New would make a folder for everyone.
  for (plat::SpecialFolder f :
       {plat::SpecialFolder::Pictures, plat::SpecialFolder::Documents, plat::SpecialFolder::Home}) {
    if (selected) break;
    const std::string p = plat::SpecialFolderPath(f);
    selected = IsDir(p) && p != "/" && SelectPathText(p) == 1;
  }

  // Resizing.
  auto attach = [this](int32_t id, uint16_t anchor) {
    // A control that is absent or cannot resize is passed over, since the cast then gives null.
    if (auto* r = dynamic_cast<QonNResizer*>(Control(id))) r->Attach(anchor, this, false);
  };
  for (int32_t id : {int32_t(kIdDepth), int32_t(kIdDepthLabel), int32_t(kIdHiddenLabel)}) attach(id, 0x100);
  attach(kIdNew, 0x001);
  for (int32_t id : {int32_t(kIdHistory), int32_t(kIdHiddenCombo)}) attach(id, 0x002);
  tree_->Attach(0x202, this, false);
  attach(kIdGroup, 0x202);
  attach(plat::kIdOk, 0x101);
  attach(plat::kIdCancel, 0x101);

  const plat::Rect now = GetWindowRect();
  // Taken after the scaling and before the kept rectangle is applied, so that the laid-out size is
  // the minimum and not the size of the last use.
  minWidth_ = now.Width();
  minHeight_ = now.Height();
  if (rect_.right - rect_.left > 0 && rect_.bottom - rect_.top > 0)
    plat::Window::SetWindowPos({}, rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top,
                               plat::kSwpNoZOrder);
  // Until this is set, WindowProc turns every request to show the window into one to hide it, so
  // the unfinished layout is not seen.
  initialised_ = 1;
  plat::SetFocus(tree_->Handle());
  // False tells the dialog manager that the focus has been set here; true would let it move the
  // focus to its default control.
  return false;
}

void CDlgFolderSelect::EnableOkAndNew(bool on) {
  if (plat::Window* b = Control(plat::kIdOk)) b->EnableWindow(on);
  if (plat::Window* b = Control(kIdNew)) b->EnableWindow(on);
}

// Does nothing while UpdateSelection is at work. When the selected item turns out to be no folder,
// the text is still stored and OK and New are disabled before 0 is returned.
int32_t CDlgFolderSelect::SelectPathText(const std::string& path) {
  if (updating_ != 0 || !tree_) return 0;
  // The tree never searches a path on a removable or network mount.
  if (!tree_->SelectPath(path, true)) return 0;
  bool notFolder = true;
  pathText_ = tree_->GetSelectedPath(&notFolder);
  selectionInvalid_ = notFolder ? 1 : 0;
  EnableOkAndNew(!notFolder);
  return notFolder ? 0 : 1;
}

void CDlgFolderSelect::AddTemporaryEntry(const std::string& path) {
  plat::Window* combo = Control(kIdHistory);
  if (!combo) return;
  if (temporaryEntry_ != 0) {
    combo->SendMessage(plat::kCbDeleteString, 0);
    temporaryEntry_ = 0;
  }
  const int32_t n = int32_t(combo->SendMessage(plat::kCbGetCount));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t data = int32_t(combo->SendMessage(plat::kCbGetItemData, plat::WParam(i)));
    // Data 0 gives no history entry; 1 stands for place 0.
    const QonYPathSpecDirA* f = history_ && data > 0 ? history_->GetValueAt(data - 1) : nullptr;
    if (f && FolderPathOf(*f) == path) {
      combo->SendMessage(plat::kCbSetCurSel, plat::WParam(i));
      return;
    }
  }
  // By now an earlier temporary entry is already gone, so an empty path just leaves the history.
  if (path.empty()) return;
  combo->SendMessage(plat::kCbInsertString, 0, plat::LParam(path.c_str()));
  combo->SendMessage(plat::kCbSetItemData, 0, 0);
  combo->SendMessage(plat::kCbSetCurSel, 0);
  temporaryEntry_ = 1;
}

void CDlgFolderSelect::UpdateSelection() {
  if (updating_ != 0 || !tree_) return;
  // Blocks a nested call of this method or of SelectPathText until all the state below agrees
  // again.
  updating_ = 1;
  const plat::TreeItem item = tree_->Selected();
  if (QonFolderItemData* d = item ? tree_->DataOf(item) : nullptr) {
    plat::ItemListFree(current_);
    // A copy, because the item's own list belongs to the tree's data. An item without data leaves
    // the former list in place.
    current_ = plat::ItemListCopy(d->absolute);
  }
  bool notFolder = true;
  pathText_ = tree_->GetSelectedPath(&notFolder);
  AddTemporaryEntry(pathText_);
  selectionInvalid_ = notFolder ? 1 : 0;
  EnableOkAndNew(!notFolder);
  updating_ = 0;
}

void CDlgFolderSelect::OnHistorySelChange() {
  plat::Window* combo = Control(kIdHistory);
  if (!combo || !tree_) return;
  const int32_t sel = int32_t(combo->SendMessage(plat::kCbGetCurSel));
  // Nothing is chosen, or it is the temporary entry, which already names the tree's folder.
  if (sel < 0 || (sel == 0 && temporaryEntry_ != 0)) return;
  const int32_t data = int32_t(combo->SendMessage(plat::kCbGetItemData, plat::WParam(sel)));
  const QonYPathSpecDirA* f = history_ && data > 0 ? history_->GetValueAt(data - 1) : nullptr;
  const std::string path = f ? FolderPathOf(*f) : "";
  // A folder that is gone is no choice, even when the tree still shows it.
  if (IsDir(path) && tree_->SelectPath(path, true)) return;
  combo->SendMessage(plat::kCbSetCurSel, 0);
  // The dead entry leaves the box but not history_, so the data of the remaining lines still
  // points at the right places.
  combo->SendMessage(plat::kCbDeleteString, plat::WParam(sel));
}

bool CDlgFolderSelect::MakeFolder(const std::string& path) { return plat::MakeDirectory(path.c_str()); }

// Makes the folder on disk first, then finds or inserts its tree item and opens the label for
// editing. The returned path is the one created; a name typed afterwards is not in it.
std::string CDlgFolderSelect::OnNewFolder() {
  if (!tree_) return "";
  const plat::TreeItem parent = tree_->Selected();
  if (!parent) return "";
  bool notFolder = true;
  const std::string folder = tree_->GetItemPath(parent, &notFolder);
  // Items that stand for no file-system folder cannot hold a new one.
  if (notFolder || folder.empty()) return "";
  // Remembered so that a failure can close a branch that was closed before.
  const bool wasExpanded = tree_->IsItemExpanded(parent);
  const std::string base = Joined(folder, kNewFolderBase);
  std::string made;
  // A name another process takes between the test and the create gives
  // the next number.
  for (int32_t attempt = 0; attempt < 100 && made.empty(); ++attempt) {
    const std::string candidate = MakeUniqueFileName(base, "");
    if (candidate.empty()) break;
    // errno is read straight after the failed call, before anything else can change it. Just
    // EEXIST earns another try, up to 100 in all; other errors, such as a missing permission,
    // would come back each time.
    if (MakeFolder(candidate)) made = candidate;
    else if (errno != EEXIST) break;
  }
  plat::TreeItem item = 0;
  if (!made.empty()) {
    // Looked up first, since the tree may already show the new folder and an insert would list it
    // twice.
    item = tree_->FindChild(parent, made);
    if (!item) {
      QonFolderItemData* d = tree_->DataOf(parent);
      std::string parentPath;
      if (d && plat::ItemListToPath(d->absolute, &parentPath)) {
        uint8_t* list = plat::ItemListFromPath(parentPath.c_str());
        plat::ShellFolder* root = plat::ShellFolder::Desktop();
        plat::ShellFolder* bound = nullptr;
        // The parent is bound from the desktop by its full list, and the new item is then
        // described relative to it by its last name alone: "/a/b" gives "b".
        if (root && list) root->BindToObject(list, &bound);
        if (root) root->Release();
        // Freed whether or not the binding worked.
        plat::ItemListFree(list);
        if (bound) {
          const std::string name = made.substr(made.find_last_of('/') + 1);
          uint8_t* relative = plat::ItemListOfName(name.data(), name.size());
          item = tree_->InsertChild(parent, bound, relative);
          plat::ItemListFree(relative);
          bound->Release();
        }
      }
    }
  }
  if (!item) {
    if (!wasExpanded) tree_->Expand(parent, plat::kTveCollapse);
    return "";
  }
  // The order matters: the parent is opened so that the item can be seen, and as in Win32 the tree
  // needs the focus before a label edit can start.
  tree_->Expand(parent, plat::kTveExpand);
  tree_->SelectItem(item);
  plat::SetFocus(tree_->Handle());
  tree_->EditLabel(item);
  return made;
}

void CDlgFolderSelect::OnEndLabelEdit(plat::TvDispInfo* info) {
  // The flag is read and both are cleared before any return, so no outcome leaves the dialog
  // believing that an edit is still open.
  const bool byButton = endedByButton_ != 0;
  editing_ = 0;
  endedByButton_ = 0;
  // A null text means that the edit was cancelled in the tree itself; byButton means that Cancel
  // ended it, and then the typed name is dropped.
  if (byButton || !info || !info->item.text || !tree_) return;
  const plat::TreeItem item = info->item.item;
  if (!tree_->GetNextItem(item, plat::kTvgnParent)) return;
  const std::string name = info->item.text;
  const std::string old = tree_->GetItemPath(item);
  if (old.empty() || old == "/") return;
  if (name == old.substr(old.find_last_of('/') + 1)) return;
  // Only a name in the same folder, never over an existing one.
  if (!QonFolderNameAccepted(name)) return;
  // "/a/old" and "new" give "/a/new". The disk is renamed first and the tree's record follows only
  // on success, so a refused rename leaves the old label.
  const std::string target = Joined(ParentOf(old), name);
  if (!plat::RenameFileNoReplace(old.c_str(), target.c_str())) return;
  tree_->RenameItemRecord(item, target);
  // The selection has not moved although its path has, so the refresh is called directly.
  if (tree_->Selected() == item) UpdateSelection();
}

void CDlgFolderSelect::OnOK() {
  // The first press just gives the focus back to the tree, which ends the edit and keeps the typed
  // name; a second press closes the dialog.
  if (editing_ != 0) {
    if (tree_) plat::SetFocus(tree_->Handle());
    return;
  }
  resultPath_ = tree_ ? tree_->GetResultPath() : "";
  EndDialog(plat::kIdOk);
}

void CDlgFolderSelect::OnCancel() {
  if (editing_ != 0) {
    // Set before the focus moves, because the end of the edit is reported during that move and
    // OnEndLabelEdit reads the flag there.
    endedByButton_ = 1;
    if (tree_) plat::SetFocus(tree_->Handle());
    return;
  }
  EndDialog(plat::kIdCancel);
}

bool CDlgFolderSelect::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (id == kIdNew && code == plat::kBnClicked) {
    OnNewFolder();
    return true;
  }
  if (id == kIdHistory && code == plat::kCbnSelChange) {
    OnHistorySelChange();
    return true;
  }
  if (id == kIdDepth && code == plat::kCbnSelChange) {
    // Stored at each change, so a later Cancel does not bring the former depth back.
    if (plat::Window* d = Control(kIdDepth)) gSearchDepth = int32_t(d->SendMessage(plat::kCbGetCurSel));
    return true;
  }
  return QonNResizeDialog::OnCommand(id, code, control);
}

plat::LResult CDlgFolderSelect::OnNotify(plat::NotifyHeader* header) {
  if (!tree_ || header->from != tree_->Handle()) return 0;
  switch (header->code) {
    case plat::kTvnBeginLabelEdit: {
      auto* info = reinterpret_cast<plat::TvDispInfo*>(header);
      // The desktop and the computer keep their names.
      if (!tree_->GetNextItem(info->item.item, plat::kTvgnParent) || info->item.item == tree_->ComputerItem())
        return 1;
      // Set just for edits that are allowed; the return of 1 above refuses the edit and leaves the
      // flag alone.
      editing_ = 1;
      return 0;
    }
    case plat::kTvnEndLabelEdit:
      OnEndLabelEdit(reinterpret_cast<plat::TvDispInfo*>(header));
      return 0;  // the label is set by the rename itself
    case plat::kNmDblClk:
      // OnOK is called without going through the OK button, so its disabled state would not hold
      // this back; the selection is tested instead. As in Win32, the 1 keeps the tree from also
      // opening or closing the item.
      if (doubleClick_ && selectionInvalid_ == 0) {
        OnOK();
        return 1;
      }
      return 0;
    default: return 0;
  }
}

plat::LResult CDlgFolderSelect::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case QonFolderTreeCtrl::kAppSelChanged:
      if (tree_ && w == plat::WParam(tree_->Handle().value)) UpdateSelection();
      return 0;
    case plat::kWmNotify:
      if (l != 0 && reinterpret_cast<plat::NotifyHeader*>(l)->code == plat::kTtnNeedText) {
        auto* di = reinterpret_cast<plat::ToolTipDispInfo*>(l);
        // A tool is registered by window handle or by plain id, and the flag tells which one
        // idFrom holds; a handle is turned into its control id first.
        const plat::WindowHandle tool = (di->flags & plat::kTtfIdIsHwnd) != 0
                                            ? plat::WindowHandle{uint64_t(di->hdr.idFrom)}
                                            : plat::WindowHandle{};
        di->text = ToolTipText(tool ? plat::GetDlgCtrlID(tool) : int32_t(di->hdr.idFrom));
        return 0;
      }
      if (l != 0 && tree_ && reinterpret_cast<plat::NotifyHeader*>(l)->from == tree_->Handle())
        return OnNotify(reinterpret_cast<plat::NotifyHeader*>(l));
      break;
    case plat::kWmWindowPosChanging:
      if (initialised_ == 0 && l != 0) {
        auto* p = reinterpret_cast<plat::WindowPos*>(l);
        if (p->flags & plat::kSwpShowWindow) p->flags = (p->flags & ~uint32_t(plat::kSwpShowWindow)) | plat::kSwpHideWindow;
      }
      break;
    case plat::kWmGetMinMaxInfo:
      // Both are -1 until OnInitDialog has measured the window, so sizes during the set-up are not
      // limited.
      if (minWidth_ > 0 && minHeight_ > 0 && l != 0) {
        auto* mm = reinterpret_cast<plat::MinMaxInfo*>(l);
        mm->minTrackSize = plat::Point{minWidth_, minHeight_};
        return 0;
      }
      break;
    case plat::kWmSize: {
      // The base class handles the new size first, then the children are laid out for the
      // resulting client area.
      const plat::LResult r = QonNResizeDialog::WindowProc(message, w, l);
      const plat::Rect c = GetClientRect();
      QonNResizer::OnParentSize(this, c.Width(), c.Height());
      return r;
    }
    case plat::kWmDestroy: {
      // The last moment at which the window still has a rectangle. Both OK and Cancel come through
      // here, so GetLastRect holds the final screen position after DoModal.
      const plat::Rect r = GetWindowRect();
      rect_ = QonZRect(r.left, r.top, r.right, r.bottom);
      break;
    }
    default: break;
  }
  return QonNResizeDialog::WindowProc(message, w, l);
}
