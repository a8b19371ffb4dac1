// Auto-scroll of the file list while something is dragged over it, the
// drop target of the list and the drag of its selection.
#include <algorithm>

#include "browser/QonNDropData.h"
#include "browser/QonNFileList3.h"
#include "browser/QonNShellNamespace.h"
#include "browser/QonNShellOps.h"
#include "ui/Cursor.h"
#include "ui/PopupMenu.h"
#include "ui/WindowMessages.h"

void QonNFileList3::DragOverScroll(plat::Point p) {
  const plat::Rect c = list_.GetClientRect();
  const int32_t zoneY = std::min(22, c.Height() / 2), zoneX = std::min(22, c.Width() / 2);
  uint32_t d = 0;
  if (p.y < c.top + zoneY)
    d |= 1;
  else if (p.y >= c.bottom - zoneY)
    d |= 2;
  if (p.x < c.left + zoneX)
    d |= 4;
  else if (p.x >= c.right - zoneX)
    d |= 8;
  scrollDirections_ = d;
  if (d && !scrollTimer_) {
    scrollTimer_ = SetTimer(kAutoScrollTimer, kAutoScrollMs) == kAutoScrollTimer;
    if (!scrollTimer_) KillTimer(kAutoScrollTimer);
  }
}

void QonNFileList3::StopAutoScroll() {
  if (scrollTimer_) KillTimer(kAutoScrollTimer);
  scrollTimer_ = false;
}

void QonNFileList3::OnAutoScrollTimer() {
  StopAutoScroll();  // one tick per arming
  if (!scrollDirections_) return;
  plat::Rect first{0, 0, 0, 0};
  if (list_.GetItemCount() > 0) list_.GetItemRect(0, &first, plat::kLvirBounds);
  const int32_t h = std::max(first.Height(), 32), w = std::max(first.Width(), 64);
  int32_t dx = 0, dy = 0;
  if (scrollDirections_ & 1) dy = -h;
  if (scrollDirections_ & 2) dy = h;
  if (scrollDirections_ & 4) dx = -w;
  if (scrollDirections_ & 8) dx = w;
  list_.Scroll(dx, dy);
  list_.UpdateWindow();
  scrollDirections_ = 0;
}

// ---- drops on the list and drags out of it ------------------------------------------

std::string QonNFileList3::GetDropTarget(uint32_t, int32_t x, int32_t y) {
  if (virtualFolder_ || folder_.empty()) return std::string();
  plat::LvHitTestInfo hit;
  hit.point = {x, y};
  const int32_t item = list_.HitTest(&hit);
  if (QonNFileList3Item* r = item >= 0 ? RecordAt(item) : nullptr)
    if ((r->flags & kQonNFileFolder) && !(r->flags & kQonNListVirtual)) return r->path;
  return folder_;
}

uint32_t QonNFileList3::GetDropEffect(uint32_t effects, uint32_t* flag, uint32_t* defaultEffect) {
  *flag = 0;
  for (int32_t i = list_.GetNextItem(-1, plat::kLvniSelected); i >= 0; i = list_.GetNextItem(i, plat::kLvniSelected))
    if (QonNFileList3Item* r = RecordAt(i); r && (r->flags & kQonNListVirtual)) {
      // Outside the file system: no copy, a link by default.
      *flag = 1;
      *defaultEffect = plat::kDropEffectLink;
      return effects & (plat::kDropEffectMove | plat::kDropEffectLink);
    }
  return effects;
}

uint32_t QonNFileList3::OnDragOverItem(int32_t x, int32_t y) {
  DragOverScroll({x, y});
  if (GetDropTarget(7, x, y).empty()) {
    SetDropHighlight(-1);
    return 0;
  }
  plat::LvHitTestInfo hit;
  hit.point = {x, y};
  const int32_t item = list_.HitTest(&hit);
  QonNFileList3Item* r = item >= 0 ? RecordAt(item) : nullptr;
  // Only a folder item is highlighted; over a file the drop goes to the
  // listed folder.
  SetDropHighlight(r && (r->flags & kQonNFileFolder) && !(r->flags & kQonNListVirtual) ? item : -1);
  return QonNDropFilename::kAllEffects;
}

int32_t QonNFileList3::ItemOfRecord(const QonNFileList3Item* record) {
  if (!record) return -1;
  plat::LvFindInfo find;
  find.flags = plat::kLvfiParam;
  find.lParam = plat::LParam(record);
  return list_.FindItem(find);
}

int32_t QonNFileList3::DropHighlightItem() { return ItemOfRecord(dropHighlight_); }

void QonNFileList3::SetDropHighlight(int32_t item) {
  // The highlight follows its record, so a rescan that removes or adds rows
  // meanwhile never leaves it on another row.
  const QonNFileList3Item* record = item >= 0 ? RecordAt(item) : nullptr;
  if (record == dropHighlight_) return;
  const int32_t old = ItemOfRecord(dropHighlight_);
  if (old >= 0) list_.SetItemState(old, 0, plat::kLvisDropHilited);
  dropHighlight_ = record;
  if (record) list_.SetItemState(item, plat::kLvisDropHilited, plat::kLvisDropHilited);
  list_.UpdateWindow();
}

void QonNFileList3::EndDragFeedback() {
  SetDropHighlight(-1);
  StopAutoScroll();
  scrollDirections_ = 0;
}

void QonNFileList3::SetUpDropTarget() {
  dropTarget_.owner = this;
  dropTarget_.effectAtPoint = [](void* o, int32_t x, int32_t y) -> uint32_t {
    return static_cast<QonNFileList3*>(o)->OnDragOverItem(x, y);
  };
  dropTarget_.targetFolder = [](void* o, int32_t x, int32_t y) {
    return static_cast<QonNFileList3*>(o)->GetDropTarget(7, x, y);
  };
  dropTarget_.onLeave = [](void* o) { static_cast<QonNFileList3*>(o)->EndDragFeedback(); };
  dropTarget_.onDrop = [](void* o, uint32_t defaultEffect, uint32_t allowed, int32_t x, int32_t y,
                          const std::vector<std::string>& paths, const plat::DataObject&, uint32_t keyState) {
    return static_cast<QonNFileList3*>(o)->DoDrop(defaultEffect, allowed, x, y, paths, keyState);
  };
  dropTarget_.Register(list_.Handle());
}

uint32_t QonNFileList3::DoDrop(uint32_t defaultEffect, uint32_t allowed, int32_t x, int32_t y,
                               const std::vector<std::string>& paths, uint32_t keyState) {
  EndDragFeedback();
  // The list's own items dropped on its folder (not on a folder item).
  if (ownDrag_ && GetDropTarget(7, x, y) == folder_) return DropOnOwnFolder(allowed, x, y, paths, keyState);
  // No move into the files' own folder.
  if (dropTarget_.IsAnyInTargetFolder(x, y)) allowed &= ~plat::kDropEffectMove;
  if (!(defaultEffect & allowed)) defaultEffect = allowed & plat::kDropEffectCopy;
  const plat::Point p = ScreenToClient(list_.ClientToScreen({x, y}));
  ShowDropMenu(defaultEffect, allowed & 7u, p.x, p.y, paths, (keyState & plat::kMkRButton) ? kDropRightButton : 0u);
  return defaultEffect & allowed;
}

void QonNFileList3::AddItemIdArray(const std::vector<int32_t>& items, plat::DataObject* data) {
  // Entry 0 the listed folder, then each item relative to it; one item of a
  // file-system folder takes its own parent.
  std::vector<uint8_t*> lists;
  bool complete = !virtualFolder_ && !folder_.empty();
  if (complete) lists.push_back(ParsePathToItemIDList(folder_));
  complete = complete && lists[0];
  for (const int32_t i : items) {
    if (!complete) break;
    const QonNFileList3Item* r = RecordAt(i);
    if (!r) {
      complete = false;
    } else if (r->flags & kQonNListVirtual) {
      lists.push_back(MakeVirtualItemIDList(kQonNVirtualComputer));
    } else {
      uint8_t* absolute = ParsePathToItemIDList(r->ownPath);
      const uint8_t* last = absolute ? FindLastItemID(absolute) : nullptr;
      lists.push_back(last ? CopyItemIDList(last) : nullptr);
      if (items.size() == 1 && absolute && !showsDesktop_)
        if (uint8_t* parent = CopyParentItemIDList(absolute)) {
          FreeItemIDList(lists[0]);
          lists[0] = parent;
        }
      FreeItemIDList(absolute);
    }
    complete = complete && lists.back();
  }
  if (complete) {
    const std::vector<const uint8_t*> view(lists.begin(), lists.end());
    CreateIDListSource(view, data, false);
  }
  for (uint8_t* l : lists)
    if (l) FreeItemIDList(l);
}

std::unique_ptr<plat::DataObject> QonNFileList3::CreateSelectionData(plat::Point client) {
  std::vector<std::string> paths;
  CollectSelectedPaths(&paths, false);
  if (paths.empty()) return nullptr;
  std::unique_ptr<plat::DataObject> data(CreateHDropSource(paths, false));
  if (data) data.reset(CreateHDropSource(paths, true, data.release()));
  if (!data) return nullptr;
  std::vector<int32_t> items;
  for (int32_t i = list_.GetNextItem(-1, plat::kLvniSelected); i >= 0; i = list_.GetNextItem(i, plat::kLvniSelected))
    items.push_back(i);
  AddItemIdArray(items, data.get());
  // The drag's outline: one item's picture (its hot spot the point), or for
  // several items each one's icon and a 2-pixel band through the middle of
  // its label, relative to the point.
  bool pictured = false;
  if (items.size() == 1) {
    plat::Point upperLeft;
    if (std::unique_ptr<plat::ImageList> image = list_.CreateDragImage(items[0], &upperLeft)) {
      plat::Bytes stream;
      image->Write(&stream);
      pictured = CreateDragImageSource(stream, client.x - upperLeft.x, client.y - upperLeft.y, data.get()) != nullptr;
    }
  }
  if (!pictured) {
    std::vector<QonZRect> rects;
    for (const int32_t i : items) {
      plat::Rect icon, label;
      if (!list_.GetItemRect(i, &icon, plat::kLvirIcon) || !list_.GetItemRect(i, &label, plat::kLvirLabel)) continue;
      const int32_t middle = (label.top + label.bottom) / 2;
      rects.emplace_back(icon.left - client.x, icon.top - client.y, icon.right - client.x, icon.bottom - client.y);
      rects.emplace_back(label.left - client.x, middle - 1 - client.y, label.right - client.x, middle + 1 - client.y);
    }
    if (!rects.empty()) CreateRectArraySource(rects, data.get());
  }
  uint32_t flag = 0, defaultEffect = 7u;
  const uint32_t allowed = GetDropEffect(7u, &flag, &defaultEffect);
  CreateDropEffectSource(flag ? defaultEffect : 7u, allowed, data.get());
  return data;
}

void QonNFileList3::BeginOwnDrag(plat::Point client) {
  ownDrag_ = true;
  ownDragStart_ = client;
  ownDragOrigin_ = list_.GetOrigin();
}

void QonNFileList3::EndOwnDrag() { ownDrag_ = false; }

uint32_t QonNFileList3::DropOnOwnFolder(uint32_t allowed, int32_t x, int32_t y, const std::vector<std::string>& paths,
                                        uint32_t keyState) {
  uint32_t command = plat::kDropEffectMove;
  if (keyState & plat::kMkRButton) {
    // Move here (the default), copy here, a shortcut here, cancel.
    const plat::Point screen = list_.ClientToScreen({x, y});
    command = uint32_t(plat::TrackPopupMenu(BuildDropMenu(plat::kDropEffectMove, (allowed & 7u) | plat::kDropEffectMove),
                                            plat::kTpmReturnCmd | plat::kTpmRightButton, screen.x, screen.y, Handle()));
    if (command == 0xFFFF || command == 0) return 0;
  }
  if (command == plat::kDropEffectMove) {
    // A move within the folder moves only the icons.
    const plat::Point origin = list_.GetOrigin();
    const int32_t dx = x - ownDragStart_.x + origin.x - ownDragOrigin_.x;
    const int32_t dy = y - ownDragStart_.y + origin.y - ownDragOrigin_.y;
    for (int32_t i = list_.GetNextItem(-1, plat::kLvniSelected); i >= 0; i = list_.GetNextItem(i, plat::kLvniSelected)) {
      plat::Point p;
      if (list_.GetItemPosition(i, &p)) list_.SetItemPosition(i, {p.x + dx, p.y + dy});
    }
    return plat::kDropEffectMove;
  }
  // A copy (" (n)" names) or shortcuts, carried out after the drag (code 57).
  const plat::Point p = ScreenToClient(list_.ClientToScreen({x, y}));
  ShowDropMenu(command, allowed & 7u, p.x, p.y, paths, 0);
  return command & 7u;
}

uint32_t QonNFileList3::StartDrag(bool rightButton, const plat::Point* start) {
  if (labelEditing_ || list_.GetEditControl()) return 0;
  const plat::Point client = start ? *start : list_.ScreenToClient(plat::GetCursorPos());
  CloseImageInfo();
  std::unique_ptr<plat::DataObject> data = CreateSelectionData(client);
  if (!data) return 0;
  QonNOleDropSource source;
  source.button = rightButton ? plat::kMkRButton : plat::kMkLButton;
  uint32_t flag = 0, defaultEffect = 0;
  const uint32_t allowed = GetDropEffect(7u, &flag, &defaultEffect);
  SuspendWatch();
  BeginOwnDrag(client);
  const uint32_t effect = StartOleDrag(*data, list_.Handle(), allowed, nullptr, &source);
  EndOwnDrag();
  if (effect & (plat::kDropEffectMove | plat::kDropEffectLink)) NoteFolderChange();
  ResumeWatch();
  return effect;
}
