// The folder tree worked by hand: its context menu with the tree's own
// rename and refresh, shell verbs, the cut mark that follows the clipboard,
// renaming in place, dragging a folder out, and its part in drops onto it.
#include <sys/stat.h>

#include <algorithm>

#include "browser/QonNAlbumAccess.h"
#include "browser/QonNBrowserDefs.h"
#include "browser/QonNContextMenu.h"
#include "browser/QonNDropData.h"
#include "browser/QonNDropFilename.h"
#include "browser/QonNFileTree2.h"
#include "browser/QonNShellOps.h"
#include "platform/Shell.h"
#include "platform/ShellItemList.h"
#include "ui/Clipboard.h"
#include "ui/Cursor.h"
#include "ui/DataObject.h"

namespace {

// Cuts at the last slash: "/a/b" gives "/a", "/a" gives "/", and "/" gives itself. A name without
// a slash has no parent here and gives "".
std::string ParentPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// stat follows links, so a link to a folder counts as a folder; a path that cannot be read counts
// as none.
bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int32_t QonNAlbumRenameFolder(const std::string&, const std::string& newPath, int32_t) {
  if (!IsFolder(newPath)) return 8;
  if (!QonNAlbumAccess::AlbumFileExists(newPath.c_str(), false)) return 2;
  return 0;
}

void QonNFileTree2::SendToParent(uint32_t code, plat::LParam data) {
  // Sent rather than posted, so the parent has handled the code before the caller's next step. The
  // 18 and 19 around a menu or a verb rely on that order.
  plat::SendMessage(GetParent(), QonNNotifyMessage(), code, data);
}

// ---- the context menu -----------------------------------------------------------------

void QonNFileTree2::TrimItemMenu(QonNContextMenu* menu) {
  if (!menu || !menu->menu) return;
  plat::Menu& m = *menu->menu;
  bool lastSeparator = false;
  // The loop steps forward only past items it keeps: after a removal the next item has moved into
  // pos and must be looked at there.
  for (int32_t pos = 0; pos < m.GetMenuItemCount();) {
    const bool separator = m.Items()[size_t(pos)].IsSeparator();
    const std::string verb = menu->GetVerb(uint32_t(pos), true);
    // The shell's own rename gives way to the tree's, which renames in place.
    if ((separator && lastSeparator) || verb == "link" || verb == "rename") {
      // lastSeparator is left alone on a removal, so in "separator, link, separator" the second
      // separator still counts as doubled and goes too.
      menu->RemoveItem(uint32_t(pos), true);
      continue;
    }
    if (verb == "delete") {
      // With delete at position 4 the rename lands at 5 and the loop goes on at 6, so the new item
      // is never examined itself.
      m.InsertMenu(uint32_t(pos + 1), plat::kMfByPosition | plat::kMfString, kRenameCommand, "名前の変更(&M)");
      pos += 2;
      lastSeparator = false;
      continue;
    }
    lastSeparator = separator;
    ++pos;
  }
  m.AppendMenu(plat::kMfString, kRefreshCommand, "最新の情報に更新(&U)");
  TidySeparators(menu);
}

std::unique_ptr<QonNContextMenu> QonNFileTree2::BuildItemMenu(plat::TreeItem item) {
  const QonNFolderItemData* r = RecordOf(item);
  // "/" is refused along with the virtual items: ParentPath gives it back as its own parent, so
  // there is no parent folder to build a menu from.
  if (!r || r->path.empty() || r->path == "/") return nullptr;
  auto menu = CreateShellContextMenu(Handle(), ParentPath(r->path), {r->path});
  if (!menu) return nullptr;
  // A mount's root is neither deleted, cut nor renamed from the tree.
  if (r->isMount) {
    // This has to come before TrimItemMenu, which adds the tree's rename only where it meets a
    // delete. With delete gone, a mount gets no rename, and the shell's own is dropped there as
    // well.
    const std::vector<std::string> verbs = {"delete", "cut"};
    RemoveVerbs(menu.get(), &verbs, false);
  }
  TrimItemMenu(menu.get());
  return menu;
}

void QonNFileTree2::OnRightClick() {
  // A drop-highlighted row wins over the selected one, so the menu may belong to an item that is
  // not the current folder.
  plat::TreeItem item = control_->GetNextItem(0, plat::kTvgnDropHilite);
  if (!item) item = control_->GetNextItem(0, plat::kTvgnCaret);
  if (!item) return;
  const plat::Point screen = plat::GetCursorPos();
  plat::TvHitTestInfo hit;
  hit.point = control_->ScreenToClient(screen);
  // The hit test only decides whether a menu opens at all; the item stays the one picked above.
  if (!control_->HitTest(&hit) && (hit.flags & 0xF01)) return;
  if (!RecordOf(item)) return;
  // From here on there is no early return, so the closing 19 is sent even when no menu could be
  // built or nothing was chosen.
  SendToParent(18, 0);
  if (auto menu = BuildItemMenu(item)) {
    if (owner_) plat::PostMessage(owner_, QonNNotifyMessage(), 10, plat::LParam(Handle().value));
    const uint32_t command =
        menu->TrackMenu(plat::kTpmRightButton | plat::kTpmReturnCmd, screen.x, screen.y, Handle());
    CarryOutCommand(menu.get(), command, item);
  }
  SendToParent(19, 0);
}

void QonNFileTree2::CarryOutCommand(QonNContextMenu* menu, uint32_t command, plat::TreeItem item) {
  // The tree follows changes on disk, so the item may have gone while the menu was open.
  if (!menu || !control_->Exists(item)) return;
  if (command == kRenameCommand) {
    // This only opens the edit box; the rename itself runs from OnEndLabelEdit once the user has
    // finished typing.
    control_->EditLabel(item);
    return;
  }
  if (command == kRefreshCommand) {
    RefreshFolder(item);
    return;
  }
  // Verb, path and parent are read before the command runs, because a delete can take the item and
  // its record away.
  const std::string verb = menu->GetVerb(command, false);
  const std::string path = GetItemPath(item);
  const plat::TreeItem parent = control_->GetNextItem(item, plat::kTvgnParent);
  const int32_t result = command ? menu->InvokeCommand(command, Handle()) : 0;
  if (verb == "delete") {
    // No watch reports a deletion on an unwatched mount: its parent is
    // refreshed at once.
    const int32_t d = DriveOfPath(path);
    if (d >= 0 && size_t(d) < slots_.size() && !slots_[size_t(d)].Waitable() && parent && control_->Exists(parent))
      RefreshFolder(parent);
  }
  // An item that did not survive the command is passed as 0, which makes MarkCut clear the mark
  // instead of setting it on a dead handle.
  AfterCommand(menu, command, result, control_->Exists(item) ? item : 0);
}

void QonNFileTree2::AfterCommand(QonNContextMenu* menu, uint32_t command, int32_t result, plat::TreeItem item) {
  const std::string verb = menu ? menu->GetVerb(command, false) : "";
  // Only a cut that reported success sets the mark. A failed cut, a copy or a paste takes an
  // earlier mark away.
  if (verb == "cut" && result != 0)
    MarkCut(true, item);
  else if (verb == "paste" || verb == "copy" || verb == "cut")
    MarkCut(false, 0);
}

bool QonNFileTree2::InvokeVerb(const std::string& verb) {
  if (!control_ || !control_->IsAlive()) return false;
  const plat::TreeItem selected = control_->GetNextItem(0, plat::kTvgnCaret);
  const QonNFolderItemData* r = RecordOf(selected);
  if (!r || r->path.empty()) return false;
  SendToParent(18, 0);
  // A copy, since the record r points to may be freed while the verb runs or the tree is
  // refreshed.
  const std::string path = r->path;
  const plat::TreeItem parent = control_->GetNextItem(selected, plat::kTvgnParent);
  const bool ok = ExecuteShellVerb(Handle(), ParentPath(path), {path}, 0, 0, verb) != 0;
  if (verb == "cut" && ok)
    MarkCut(true, selected);
  else if (verb == "paste" || verb == "copy" || verb == "cut")
    MarkCut(false, 0);
  if (verb == "delete" && parent) {
    const int32_t d = DriveOfPath(path);
    const int32_t type = d >= 0 && size_t(d) < driveTypes_.size() ? driveTypes_[size_t(d)] : kQonNDriveTypeUnknown;
    if (type == kQonNDriveTypeRemovable || type == kQonNDriveTypeCdRom) {
      // The selection moves to the parent first, so the refresh does not remove the item that is
      // still selected.
      SelectItem(parent, true);
      RefreshFolder(parent);
    }
  }
  SendToParent(19, 0);
  return ok;
}

// ---- the cut mark ------------------------------------------------------------------------

void QonNFileTree2::MarkCut(bool mark, plat::TreeItem item) {
  // The old mark is taken off when clearing or when another item is cut. Marking the same item
  // again skips both this and the block that sets the state.
  if (cutItem_ && (!mark || item != cutItem_) && control_->Exists(cutItem_)) {
    plat::TvItem set;
    set.mask = plat::kTvifState | plat::kTvifHandle;
    set.item = cutItem_;
    set.state = 0;
    // The mask limits the change to the cut bit, so the empty state above does not touch selection
    // or expansion.
    set.stateMask = plat::kTvisCut;
    control_->SetItem(set);
  }
  if (mark && item) {
    if (item != cutItem_) {
      cutItem_ = item;
      plat::TvItem set;
      set.mask = plat::kTvifState | plat::kTvifHandle;
      set.item = item;
      set.state = plat::kTvisCut;
      set.stateMask = plat::kTvisCut;
      control_->SetItem(set);
    }
    // The window joins the clipboard chain once, however many items are marked in turn, and stays
    // in it until the mark is cleared. That is how OnDrawClipboard hears of new contents.
    if (!clipboardViewer_) {
      clipboardViewer_ = true;
      nextViewer_ = plat::SetClipboardViewer(Handle());
    }
    return;
  }
  // Also reached with mark set but no item. Leaving the chain needs the next viewer's handle, so
  // nextViewer_ is emptied only after the call.
  cutItem_ = 0;
  if (clipboardViewer_) {
    clipboardViewer_ = false;
    plat::ChangeClipboardChain(Handle(), nextViewer_);
    nextViewer_ = {};
  }
}

void QonNFileTree2::OnDrawClipboard() {
  // The mark stays only while the clipboard holds just the cut folder.
  if (cutItem_) {
    std::vector<std::string> paths;
    std::unique_ptr<plat::DataObject> data = plat::GetClipboardObject();
    const bool read = data && GetDropFileList(data.get(), &paths, nullptr);
    // Unreadable contents, several paths or one other path all end the mark; the comparison is
    // exact, case included.
    if (!read || paths.size() != 1 || paths[0] != GetItemPath(cutItem_)) MarkCut(false, 0);
  }
  if (nextViewer_) plat::SendMessage(nextViewer_, plat::kWmDrawClipboard, 0, 0);
}

void QonNFileTree2::OnChangeCbChain(plat::WindowHandle removed, plat::WindowHandle next) {
  // With the chain tree, B, C: when B leaves, C becomes the next viewer; when C leaves, the
  // message is passed to B, which has to relink itself.
  if (removed == nextViewer_)
    nextViewer_ = next;
  else if (nextViewer_)
    plat::SendMessage(nextViewer_, plat::kWmChangeCbChain, plat::WParam(removed.value), plat::LParam(next.value));
}

// ---- rename in place ------------------------------------------------------------------------

plat::LResult QonNFileTree2::OnBeginLabelEdit(plat::TvDispInfo* info) {
  // A result of 1 refuses the edit and 0 lets it start. The busy count is raised only for an edit
  // that starts, because EndBusy(6) runs when the edit ends.
  const QonNFolderItemData* r = info ? RecordOf(info->item.item) : nullptr;
  // Only folders are renamed: not the desktop, the computer or a mount.
  if (!r || r->path.empty() || r->isMount) return 1;
  BeginBusy(6);
  return 0;
}

void QonNFileTree2::OnEndLabelEdit(plat::TvDispInfo* info) {
  // The text is null when the edit was cancelled. The rename is skipped then, but the busy count
  // still has to come down.
  if (info && info->item.text) RenameItem(info->item.item, info->item.text);
  EndBusy(6);
}

// Rebuilds the paths and lists of all loaded items below a renamed one, top down. The item's own
// record must already hold its new path and absoluteId, since each child is derived from its
// parent: after "/a/old" becomes "/a/new", "/a/old/x" becomes "/a/new/x". A child's relativeId
// holds one level only and stays valid.
void QonNFileTree2::MoveDescendants(plat::TreeItem item) {
  const QonNFolderItemData* parent = RecordOf(item);
  if (!parent) return;
  for (plat::TreeItem c : Children(item)) {
    QonNFolderItemData* r = RecordOf(c);
    if (!r || r->path.empty()) continue;
    r->path = parent->path + "/" + plat::ItemListLastName(r->relativeId);
    FreeItemIDList(r->absoluteId);
    r->absoluteId = ConcatItemIDList(parent->absoluteId, r->relativeId);
    // The record holds one reference to its parent's folder, so the old one is released before the
    // new one replaces it.
    if (r->parentFolder) r->parentFolder->Release();
    r->parentFolder = GetFolderOfItemIDList(parent->absoluteId);
    MoveDescendants(c);
  }
}

bool QonNFileTree2::RenameItem(plat::TreeItem item, const std::string& typed) {
  QonNFolderItemData* r = RecordOf(item);
  const plat::TreeItem parent = control_->GetNextItem(item, plat::kTvgnParent);
  if (!r || !parent || r->path.empty() || r->isMount) return false;
  // Kept as a copy, because r->path is overwritten below while the old path is still needed.
  const std::string oldPath = r->path;
  SendToParent(61, 2);
  SendToParent(58, 0);
  // The name goes to the folder's own rename, which refuses "/", "..", and
  // any name already taken (nothing is ever replaced). Links are never
  // listed, so no ".lnk" is added.
  uint8_t* parentList = CopyParentItemIDList(r->absoluteId);
  uint8_t* newChild = nullptr;
  // Nothing in the record has changed up to here, so a refused name leaves the item as it was and
  // only the two lists need freeing.
  const bool ok = parentList && SetNameOf(parentList, r->relativeId, typed, &newChild) && newChild;
  if (!ok) {
    FreeItemIDList(parentList);
    FreeItemIDList(newChild);
    SendToParent(62, 2);
    return false;
  }
  FreeItemIDList(r->relativeId);
  r->relativeId = newChild;
  FreeItemIDList(r->absoluteId);
  // Built from the parent's list and the new child, so parentList can be freed only afterwards.
  // The parent itself has not moved, and parentFolder stays.
  r->absoluteId = ConcatItemIDList(parentList, newChild);
  FreeItemIDList(parentList);
  // The root is handled apart to avoid a double slash: "/old" becomes "/new", not "//new".
  r->path = ParentPath(oldPath) == "/" ? "/" + typed : ParentPath(oldPath) + "/" + typed;
  r->name = typed;
  SetItemText(item, typed);
  // Runs only now that the record holds the new path and list, which the descendants are derived
  // from.
  MoveDescendants(item);
  SortChildren(parent);
  const int32_t slot = SlotOfItem(item);
  // The watch is given its folders by path, so it needs the list again after a rename. The last
  // slot is the desktop's: with watchCount_ 3, slots 0 and 1 are drives and slot 2 lists from the
  // root item, leaving out the computer.
  if (slot >= 0 && size_t(slot) < slots_.size() && slots_[size_t(slot)].Waitable())
    slots_[size_t(slot)].watch->SetFolders(
        LoadedFolders(slot == watchCount_ - 1 ? rootItem_ : driveItems_[size_t(slot)], slot == watchCount_ - 1));
  QonNAlbumRenameFolder(oldPath, r->path, 1);
  if (control_->GetNextItem(0, plat::kTvgnCaret) == item)
    SetCurrentFolder(r->path, item, true);
  else
    plat::PostMessage(GetParent(), QonNNotifyMessage(), 7, 2);
  return true;
}

// ---- drags ----------------------------------------------------------------------------------

uint32_t QonNFileTree2::DragEffectsOf(plat::TreeItem item) {
  if (!item || item == rootItem_) return 0;
  return IsFileSystemPath(GetItemPath(item)) ? 7u : 4u;
}

std::unique_ptr<plat::DataObject> QonNFileTree2::MakeDragData(plat::TreeItem item, plat::Point client) {
  const uint32_t allowed = DragEffectsOf(item);
  if (!allowed) return nullptr;
  const QonNFolderItemData* r = RecordOf(item);
  std::unique_ptr<plat::DataObject> data;
  // A real folder starts with the file list. For a virtual one data is still null here, and the
  // item lists below create the object instead.
  if (allowed == 7) {
    data.reset(CreateHDropSource({GetItemPath(item)}, false));
    if (!data) return nullptr;
  }
  const plat::TreeItem parent = control_->GetNextItem(item, plat::kTvgnParent);
  const QonNFolderItemData* pr = RecordOf(parent);
  if (pr && r) {
    plat::DataObject* d = CreateIDListSource({pr->absoluteId, r->relativeId}, data.get(), false);
    // The result is taken over only when there was no object yet; otherwise the lists went into
    // the one data already owns.
    if (!data) data.reset(d);
  }
  if (!data) return nullptr;
  const plat::Point cursor = control_->ClientToScreen(client);
  plat::Rect row;
  QonNPoint offset;
  if (control_->GetItemRect(item, &row, false)) {
    const plat::Point topLeft = control_->ClientToScreen({row.left, row.top});
    // Measured from the cursor to the row's corner: with the cursor at (500, 300) and the row at
    // (480, 292) it is (-20, -8). Without a row rectangle it keeps its initial value.
    offset = {topLeft.x - cursor.x, topLeft.y - cursor.y};
  }
  CreateObjectOffsetsSource({QonNPoint{cursor.x, cursor.y}, offset}, data.get());
  if (std::unique_ptr<plat::ImageList> image = control_->CreateDragImage(item)) {
    plat::Bytes stream;
    image->Write(&stream);
    CreateDragImageSource(stream, 0, 0, data.get());
  }
  return data;
}

void QonNFileTree2::OnBeginDrag(const plat::NmTreeView& n) {
  const plat::TreeItem item = n.itemNew.item;
  const uint32_t allowed = DragEffectsOf(item);
  if (!allowed) return;
  BeginBusy(4);
  if (std::unique_ptr<plat::DataObject> data = MakeDragData(item, n.dragPoint)) {
    // A drop back onto the tree with Shift alone stays a copy.
    if (dropTarget_) dropTarget_->shiftMoveDisabled = true;
    StartOleDrag(*data, Handle(), allowed, nullptr, nullptr);
    if (dropTarget_) dropTarget_->shiftMoveDisabled = false;
  }
  EndBusy(4);
}

// Each call raises the busy count once and has to be matched by one EndDragOver.
void QonNFileTree2::BeginDragOver() { BeginBusy(4); }

bool QonNFileTree2::AcceptDroppedFile(const std::string&) { return true; }

uint32_t QonNFileTree2::GetAllowedEffects(plat::TreeItem item, uint32_t effects) {
  // The desktop takes drops without the path test. The check for a null item matters while
  // rootItem_ is still 0, as the two would compare equal.
  if (item && item == rootItem_) return effects;
  return IsFileSystemPath(GetItemPath(item)) ? effects : 0;
}

uint32_t QonNFileTree2::DragOverItem(int32_t x, int32_t y, bool track) {
  plat::TvHitTestInfo hit;
  hit.point = {x, y};
  const plat::TreeItem item = control_->HitTest(&hit);
  if (!item) return 0;
  const uint32_t effects = GetAllowedEffects(item, 7);
  // While the pointer stays on the highlighted row nothing below runs, so scrolling is armed only
  // when it reaches another row.
  if (!track || control_->GetNextItem(0, plat::kTvgnDropHilite) == item) return effects;
  control_->SelectItem(item, plat::kTvgnDropHilite);
  // Edge zones of two rows, never past the middle.
  const plat::Rect client = control_->GetClientRect();
  plat::Rect row;
  const int32_t h = control_->GetItemRect(item, &row, false) ? row.Height() : control_->ItemHeight();
  const int32_t middle = (client.top + client.bottom) / 2;
  plat::TreeItem target = 0;
  const plat::TreeItem first = control_->GetNextItem(0, plat::kTvgnFirstVisible);
  // With a client area from 0 to 400 and rows of 20, the zones are y below 40 and y from 360. In
  // one only 60 high both limits become 30, so the zones meet without overlapping. The target is
  // the row that will become the first visible one, so each step scrolls by one row.
  if (y < std::min(client.top + 2 * h, middle))
    target = first ? control_->GetNextItem(first, plat::kTvgnPreviousVisible) : 0;
  else if (y >= std::max(client.bottom - 2 * h, middle))
    target = first ? control_->GetNextItem(first, plat::kTvgnNextVisible) : 0;
  else {
    // A timer already running is left to fire; OnScrollTimer finds no target and does not scroll.
    scrollTarget_ = 0;
    return effects;
  }
  // A new target starts the 300 ms wait afresh, while the same target keeps the timer already
  // running.
  if (target && target != scrollTarget_) {
    KillScrollTimer();
    scrollTarget_ = target;
    // A timer granted under another id is ended at once, because KillScrollTimer knows only
    // kScrollTimer.
    const uintptr_t id = SetTimer(kScrollTimer, 300);
    if (id == kScrollTimer)
      scrollTimerRunning_ = true;
    else if (id)
      KillTimer(id);
  } else if (!target) {
    scrollTarget_ = 0;
  }
  return effects;
}

void QonNFileTree2::OnScrollTimer() {
  // The timer works once per arming. After a scroll another row lies under the pointer, so the
  // next DragOverItem can arm it again, and scrolling goes on while the pointer stays near the
  // edge.
  KillScrollTimer();
  const bool shown = dropTarget_ && dropTarget_->ShowFeedback(false);
  if (scrollTarget_ && control_->Exists(scrollTarget_)) control_->SelectItem(scrollTarget_, plat::kTvgnFirstVisible);
  scrollTarget_ = 0;
  if (shown) {
    // The drop feedback is hidden during the scroll, and the control is painted before it comes
    // back, so it is drawn over the rows in their new places.
    control_->UpdateWindow();
    dropTarget_->ShowFeedback(true);
  }
}

// The caller owns what it asks for: a reference on *folder to release and a copy in *child to
// free. Results it passes no pointer for are given up here. Away from any item both are null and
// the path is "".
std::string QonNFileTree2::GetDropTarget(int32_t x, int32_t y, plat::ShellFolder** folder, uint8_t** child) {
  plat::TvHitTestInfo hit;
  hit.point = {x, y};
  const plat::TreeItem item = control_->HitTest(&hit);
  const QonNFolderItemData* r = RecordOf(item);
  std::string path;
  plat::ShellFolder* f = nullptr;
  uint8_t* c = nullptr;
  if (r) {
    f = r->parentFolder;
    if (f) f->AddRef();
    c = ConcatItemIDList(nullptr, r->relativeId);
    path = GetItemPath(item);
  }
  if (folder)
    *folder = f;
  else if (f)
    f->Release();
  if (child)
    *child = c;
  else
    FreeItemIDList(c);
  return path;
}

void QonNFileTree2::EndDragOver() {
  control_->SelectItem(0, plat::kTvgnDropHilite);
  const plat::TreeItem caret = control_->GetNextItem(0, plat::kTvgnCaret);
  if (caret) control_->SelectItem(caret, plat::kTvgnCaret);
  KillScrollTimer();
  scrollTarget_ = 0;
  EndBusy(4);
}

// Leaves scrollTarget_ alone, because OnScrollTimer stops the timer first and then still needs the
// target. Callers that abandon the scroll clear it themselves.
void QonNFileTree2::KillScrollTimer() {
  if (!scrollTimerRunning_) return;
  scrollTimerRunning_ = false;
  KillTimer(kScrollTimer);
}
