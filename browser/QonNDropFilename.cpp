// The browser's drop target: data, feedback, the effect rules and the drop
// menu; the start of a drag; the drop onto a folder or another item.
#include "browser/QonNDropFilename.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "browser/QonNDropData.h"
#include "browser/QonNImageMgr.h"
#include "browser/QonNPathParts.h"
#include "browser/QonNShellOps.h"
#include "platform/ProcessLaunch.h"
#include "ui/Cursor.h"
#include "ui/DeviceContext.h"
#include "ui/Menu.h"
#include "ui/PopupMenu.h"
#include "ui/WindowMessages.h"

namespace {

// The folder's canonical form when it exists, else the text without
// trailing slashes.
std::string FolderKey(const std::string& folder) {
  // realpath resolves links and dot parts, so two spellings of one folder give the same key and
  // can be compared as text.
  char buffer[PATH_MAX];
  if (::realpath(folder.c_str(), buffer)) return buffer;
  // For a folder that cannot be resolved, "/a/b//" becomes "/a/b", while a lone "/" is kept.
  std::string p = folder;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// False for 0 and for combinations such as copy with move, so a true answer means that the value
// can be carried out as it stands.
bool ExactlyOne(uint32_t e) { return e == plat::kDropEffectCopy || e == plat::kDropEffectMove || e == plat::kDropEffectLink; }

}  // namespace

// Each path must start at the root and hold no "." or ".." part, so its text names its place
// without being resolved. An empty array passes, which is why the callers test for that
// themselves.
bool QonNArePlainAbsolutePaths(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    // A NUL inside the string would make the system calls see a shorter path than the one checked
    // here.
    if (p.empty() || p[0] != '/' || p.find('\0') != std::string::npos) return false;
    size_t at = 0;
    while (at < p.size()) {
      const size_t next = p.find('/', at + 1);
      // The part between the slash at position at and the next one. For "/a/../b" the parts are
      // "a" and then "..", which ends the check. Doubled or trailing slashes give empty parts, and
      // those are accepted.
      const std::string part = p.substr(at + 1, (next == std::string::npos ? p.size() : next) - at - 1);
      if (part == "." || part == "..") return false;
      if (next == std::string::npos) break;
      at = next;
    }
  }
  return true;
}

QonNDropFilename::QonNDropFilename() = default;

QonNDropFilename::~QonNDropFilename() {
  // Comes before Revoke, which clears window_: taking the image or the rectangles off the screen
  // still needs that handle.
  EndFeedback();
  Revoke();
}

bool QonNDropFilename::Register(plat::WindowHandle window) {
  if (!plat::RegisterDragDrop(window, this)) return false;
  window_ = window;
  return true;
}

void QonNDropFilename::Revoke() {
  // The window may be gone before this object is, so it is looked up first. The handle is cleared
  // in either case, which makes a second call harmless.
  if (window_ && plat::Window::FromHandle(window_)) plat::RevokeDragDrop(window_);
  window_ = {};
}

plat::Point QonNDropFilename::ToClient(plat::Point screen) const {
  plat::Window* w = plat::Window::FromHandle(window_);
  return w ? w->ScreenToClient(screen) : screen;
}

plat::WindowHandle QonNDropFilename::FeedbackWindow() const {
  // A window set by the owner wins; otherwise the rectangles are drawn on the top-level window
  // around the registered one.
  if (feedbackWindow) return feedbackWindow;
  plat::Window* w = plat::Window::FromHandle(window_);
  plat::Window* top = w ? w->GetTopLevel() : nullptr;
  return top ? top->Handle() : plat::WindowHandle{};
}

bool QonNDropFilename::ReadDropData(const plat::DataObject& data) {
  paths_.clear();
  uint32_t effects = 0;
  // The answer is not needed: a failed read leaves paths_ empty and effects 0, and both cases go
  // on to the effect block and the user-defined data.
  GetDropFileList(&data, &paths_, &effects);
  sourceEffect_ = effects;
  allowedEffects_ = effects;
  uint32_t first = 0, second = 0;
  // The block's first value replaces the source effect, while the second only adds to the allowed
  // ones. With copy and link from the files (5) and a block of 2 and 2, sourceEffect_ becomes 2
  // and allowedEffects_ becomes 7.
  if (GetDropEffectData(&data, &first, &second)) {
    sourceEffect_ = first;
    allowedEffects_ |= second;
  }
  if (!paths_.empty()) return true;
  std::string name;
  plat::Bytes bytes;
  // Without files the data still counts when it holds a readable user-defined block. The name and
  // bytes read here are dropped, as DragEnter keeps its own copy.
  return GetUserDefinedData(&data, &name, &bytes);
}

bool QonNDropFilename::CanAcceptFiles() {
  if (!acceptFile) return true;
  // Data without files is put to the owner once, with an empty path. With files, a single refusal
  // turns down the whole drag.
  if (paths_.empty()) return acceptFile(owner, std::string());
  for (const std::string& p : paths_)
    if (!acceptFile(owner, p)) return false;
  return true;
}

// Drawing the same rectangles a second time takes them off again, so this one method both shows
// and hides them. That works only while feedbackOffset_ and rects_ are unchanged between the two
// calls. The early returns leave rectsDrawn_ alone, so it keeps matching the screen.
void QonNDropFilename::DrawRects() {
  plat::Window* w = plat::Window::FromHandle(FeedbackWindow());
  if (!w || rects_.empty()) return;
  std::unique_ptr<plat::DeviceContext> dc = w->GetDC();
  if (!dc) return;
  for (const QonZRect& r : rects_)
    dc->DrawFocusRect(plat::Rect{r.left + feedbackOffset_.x, r.top + feedbackOffset_.y, r.right + feedbackOffset_.x,
                                 r.bottom + feedbackOffset_.y});
  w->ReleaseDC(std::move(dc));
  rectsDrawn_ = !rectsDrawn_;
}

bool QonNDropFilename::ShowFeedback(bool show) {
  if (show == feedbackShown_) return false;
  // The wish is recorded even outside a drag, but nothing is drawn then.
  feedbackShown_ = show;
  if (!inDrag_) return false;
  if (imageDrag_) return plat::ImageList::DragShowNolock(show);
  if (rects_.empty()) return false;
  // DrawRects toggles, so it may run only when the screen differs from what is asked.
  if (rectsDrawn_ != show) DrawRects();
  plat::GdiFlush();
  return true;
}

void QonNDropFilename::EndFeedback() {
  // Hiding has to come first: ShowFeedback does nothing once inDrag_ is false, and erasing needs
  // the old offset and rectangles, which are reset further down.
  ShowFeedback(false);
  // Catches rectangles still on the screen although the feedback was already marked as hidden.
  if (rectsDrawn_) DrawRects();
  if (imageDrag_) {
    plat::ImageList::DragLeave(window_);
    // Only an image that DragEnter read from the data was begun by this object. The image of a
    // drag begun elsewhere in the program is left, not ended.
    if (dragImage_) plat::ImageList::EndDrag();
  }
  imageDrag_ = false;
  dragImage_.reset();
  rects_.clear();
  feedbackOffset_ = {};
  inDrag_ = false;
  feedbackShown_ = false;
}

uint32_t QonNDropFilename::DragEnter(plat::WindowHandle window, const plat::DataObject& data, uint32_t keyState,
                                     plat::Point screen, uint32_t allowed) {
  // Clears what an earlier drag may have left, and also sets feedbackShown_ to false, without
  // which the ShowFeedback(true) below would return early.
  EndFeedback();
  const plat::Point p = ToClient(screen);
  enterPoint_ = p;
  // Kept from the entry and not updated by DragOver. Drop passes it on, so the right-button test
  // in DropWithMenu sees the button that was held when the drag came in.
  keyState_ = keyState;
  inDrag_ = true;
  userName_.clear();
  userData_.clear();
  if (onEnter) onEnter(owner);

  plat::Window* w = plat::Window::FromHandle(window);
  plat::Point at = screen;
  if (w) {
    const plat::Rect wr = w->GetWindowRect();
    // Image positions are relative to the window's outer corner, frame included, and not to its
    // client area, so ToClient would be wrong here.
    at = {screen.x - wr.left, screen.y - wr.top};
  }
  plat::Point dragPoint, hot;
  int32_t hotX = 0, hotY = 0;
  plat::Bytes stream;
  if (plat::ImageList::GetDragImage(&dragPoint, &hot) && w) {
    // Our own drag's image: it moves into this window.
    plat::ImageList::DragShowNolock(false);
    // The empty handle stands for the whole screen, which is where StartOleDrag entered the image.
    plat::ImageList::DragLeave({});
    plat::ImageList::DragEnter(window, at);
    imageDrag_ = true;
    const plat::ImageList* image = plat::ImageList::GetDragImage(&dragPoint, &hot);
    const int32_t iw = image ? image->Width() : 0, ih = image ? image->Height() : 0;
    // The image's rectangle as seen from the pointer: a 32 by 32 image with its hot spot at (10,
    // 5) gives -10, -5, 22, 27.
    bounds_ = {-hot.x, -hot.y, iw - hot.x, ih - hot.y};
  } else if (GetDragImageData(&data, &hotX, &hotY, &stream) &&
             (dragImage_ = plat::ImageList::Read(stream.data(), stream.size())) && dragImage_->Count() > 0 &&
             dragImage_->BeginDrag(0, hotX, hotY)) {
    plat::ImageList::DragShowNolock(false);
    plat::ImageList::DragEnter(w ? window : plat::WindowHandle{}, w ? at : screen);
    imageDrag_ = true;
    bounds_ = {-hotX, -hotY, dragImage_->Width() - hotX, dragImage_->Height() - hotY};
  } else {
    // An image may have been read but not begun. It has to go, because EndFeedback takes a set
    // dragImage_ as a sign that EndDrag is due.
    dragImage_.reset();
    rects_.clear();
    if (GetDropRectArray(&data, &rects_) && !rects_.empty()) {
      // Starts from the first rectangle and grows to enclose the others; starting from zero would
      // wrongly include the origin.
      bounds_ = rects_.front();
      for (const QonZRect& r : rects_) {
        bounds_.left = std::min(bounds_.left, r.left);
        bounds_.top = std::min(bounds_.top, r.top);
        bounds_.right = std::max(bounds_.right, r.right);
        bounds_.bottom = std::max(bounds_.bottom, r.bottom);
      }
    }
  }
  plat::Bytes user;
  if (GetUserDefinedData(&data, &userName_, &user)) userData_.assign(user.begin(), user.end());

  accepted_ = window == window_;
  // The order matters: ReadDropData fills paths_, which CanAcceptFiles then goes through.
  if (!ReadDropData(data) || !CanAcceptFiles()) accepted_ = false;
  // Rectangles are first drawn at offset zero here; the DragOver call that follows takes them off
  // and draws them at the pointer.
  ShowFeedback(true);
  return DragOver(window, keyState, screen, allowed);
}

uint32_t QonNDropFilename::DragOver(plat::WindowHandle window, uint32_t keyState, plat::Point screen,
                                    uint32_t allowed) {
  const plat::Point p = ToClient(screen);
  if (imageDrag_) {
    plat::Window* w = plat::Window::FromHandle(window);
    const plat::Rect wr = w ? w->GetWindowRect() : plat::Rect{};
    plat::ImageList::DragMove({screen.x - wr.left, screen.y - wr.top});
  }
  // DrawRects flips rectsDrawn_, so the state is remembered before erasing. The rectangles go off
  // with the old offset and come back with the new one, and effectAtPoint runs in between, when an
  // owner may repaint without drawing over them.
  const bool redraw = rectsDrawn_;
  if (rectsDrawn_) DrawRects();

  // Copy is the starting choice. Another window or data that was not accepted gives none, and the
  // rules below are skipped.
  uint32_t candidate = accepted_ && window == window_ ? plat::kDropEffectCopy : plat::kDropEffectNone;
  uint32_t atPoint = effectAtPoint ? effectAtPoint(owner, p.x, p.y) : kAllEffects;
  if (plat::Window* fw = plat::Window::FromHandle(FeedbackWindow())) feedbackOffset_ = fw->ScreenToClient(screen);
  if (redraw) DrawRects();

  const bool shift = (keyState & plat::kMkShift) != 0, control = (keyState & plat::kMkControl) != 0;
  uint32_t effect = plat::kDropEffectNone;
  // The rules choose among what the data and the dragging source allow.
  const uint32_t allowedNow = allowedEffects_ & (allowed & 7u ? allowed : 7u);
  if (candidate) {
    // What the target takes at this point, the data allows and the dragging source permits. The
    // rules are tried from the most specific to the most general, and the first that fits decides.
    const uint32_t A = atPoint & allowedNow & 7u;
    if (shift && control && (sourceEffect_ & atPoint & plat::kDropEffectLink)) {
      effect = plat::kDropEffectLink;
    } else {
      // Shift only changes the preference; whether a move is possible is still decided below.
      if (shift && !control && !shiftMoveDisabled) candidate = plat::kDropEffectMove;
      // The source's own effect does not fit this point, but the wider allowed set does and the
      // target takes just one effect, so that one is used.
      if (!(sourceEffect_ & atPoint & 7u) && (allowedNow & atPoint & 7u) && ExactlyOne(atPoint & 7u)) {
        effect = atPoint & 7u;
      } else if (ExactlyOne(A)) {
        effect = A;
      } else if (candidate != plat::kDropEffectMove && !control && (A & plat::kDropEffectMove) &&
                 IsSameDrive(p.x, p.y)) {
        // Without Shift or Control, files already on the target's drive are moved rather than
        // copied.
        effect = plat::kDropEffectMove;
      } else {
        // The source effect may narrow the choice to one: with copy and move in A (3) and a source
        // effect of 1, the result is copy. With a source effect of 3 the preference decides: copy,
        // or move when Shift is held.
        const uint32_t B = A & sourceEffect_;
        effect = ExactlyOne(B) ? B : (candidate & A);
      }
    }
  }
  // Never an effect the source does not allow.
  if (!(effect & allowed)) effect = plat::kDropEffectNone;
  lastEffect_ = effect;
  return effect;
}

void QonNDropFilename::DragLeave(plat::WindowHandle) {
  // The feedback goes before the owner is called, so the callback finds the screen without the
  // image or rectangles.
  EndFeedback();
  if (onLeave) onLeave(owner);
}

uint32_t QonNDropFilename::Drop(plat::WindowHandle window, const plat::DataObject& data, uint32_t keyState,
                                plat::Point screen, uint32_t allowed) {
  // Runs the rules once more with the final point and keys; the effect shown last may belong to an
  // earlier position.
  const uint32_t defaultEffect = DragOver(window, keyState, screen, allowed);
  // The image and rectangles must be gone before the menu opens or the owner repaints. accepted_
  // survives this call and is tested next.
  EndFeedback();
  uint32_t result = 0;
  if (window == window_ && accepted_) {
    const plat::Point p = ToClient(screen);
    if (onDrop) {
      if (ReadDropData(data))
        result = onDrop(owner, defaultEffect, allowed & allowedEffects_, p.x, p.y, paths_, data, keyState_);
    } else {
      result = DropWithMenu(data, defaultEffect, allowed, p.x, p.y, keyState_);
    }
  }
  // The ban on moving with Shift lasts until the next drop, accepted or not; leaving the window
  // does not lift it.
  shiftMoveDisabled = false;
  // Called after a drop as well, refused ones included, so the owner can do its cleanup in one
  // place.
  if (onLeave) onLeave(owner);
  return result;
}

bool QonNDropFilename::IsSameDrive(int32_t x, int32_t y) {
  if (!targetFolder || paths_.empty()) return false;
  const std::string folder = targetFolder(owner, x, y);
  if (folder.empty() || folder[0] != '/') return false;
  for (const std::string& p : paths_) {
    const std::string of = QonNFolderOfPath(p);
    // Each item must share the target's root; one from elsewhere, or one without a folder, makes
    // the answer false.
    if (of.empty() || !(GetDriveKind(folder, of) & kQonNDriveSameRoot)) return false;
  }
  return true;
}

bool QonNDropFilename::IsAnyInTargetFolder(int32_t x, int32_t y) {
  // An unknown target counts as the files' own folder, the cautious answer, since DropWithMenu
  // then withholds the move.
  if (!targetFolder) return true;
  if (paths_.empty()) return false;
  const std::string folder = targetFolder(owner, x, y);
  if (folder.empty()) return false;
  // Canonical keys are compared, so a target reached through a link is still recognised as the
  // files' folder.
  const std::string key = FolderKey(folder);
  for (const std::string& p : paths_)
    if (FolderKey(QonNFolderOfPath(p)) == key) return true;
  return false;
}

uint32_t QonNDropFilename::DropWithMenu(const plat::DataObject& data, uint32_t defaultEffect, uint32_t allowedEffects,
                                        int32_t x, int32_t y, uint32_t keyState) {
  if (!ReadDropData(data)) return 0;
  uint32_t offered = allowedEffects & allowedEffects_ & 7u;
  // One item already lying in the target takes the move away from the whole group.
  if (IsAnyInTargetFolder(x, y)) offered &= ~plat::kDropEffectMove;
  const std::string folder = targetFolder ? targetFolder(owner, x, y) : std::string();
  if (folder.empty()) return 0;
  // Without the right button no menu appears and the effect worked out by DragOver stands.
  uint32_t effect = defaultEffect;
  if (keyState & plat::kMkRButton) {
    plat::MenuPtr menu = plat::Menu::Create();
    // The command ids have to equal the effect values: the chosen command is used below as the
    // effect, and defaultEffect picks the default entry by its id.
    if (offered & plat::kDropEffectMove) menu->AppendMenu(plat::kMfString, kMoveHere, "ここに移動(&M)");
    if (offered & plat::kDropEffectCopy) menu->AppendMenu(plat::kMfString, kCopyHere, "ここにｺﾋﾟｰ(&C)");
    if (offered & plat::kDropEffectLink) menu->AppendMenu(plat::kMfString, kLinkHere, "ｼｮｰﾄｶｯﾄをここに作成(&S)");
    menu->AppendSeparator();
    menu->AppendMenu(plat::kMfString, 0xFFFF, "ｷｬﾝｾﾙ");
    if (defaultEffect) menu->SetMenuDefaultItem(defaultEffect, false);
    plat::Window* w = plat::Window::FromHandle(window_);
    // x and y are client coordinates, while the menu is placed in screen coordinates.
    const plat::Point screen = w ? w->ClientToScreen({x, y}) : plat::Point{x, y};
    effect = uint32_t(
        plat::TrackPopupMenu(menu, plat::kTpmRightButton | plat::kTpmReturnCmd, screen.x, screen.y, window_));
    // Cancel becomes 0, the same as closing the menu without a choice, and the test below then
    // ends the drop.
    if (effect == 0xFFFF) effect = 0;
  }
  // Only what was offered is carried out (no move into the files' own
  // folder).
  if (!ExactlyOne(effect) || !(effect & offered)) return 0;
  return DropFilesOnFolder(window_, paths_, folder, effect);
}

void QonNOleDropSource::GiveFeedback(uint32_t effect) {
  // Lets a caller that passed its own source to StartOleDrag see afterwards whether the drag got
  // as far as giving feedback.
  started = true;
  plat::DropSource::GiveFeedback(effect);
}

uint32_t StartOleDrag(const plat::DataObject& data, plat::WindowHandle sourceWindow, uint32_t allowed,
                      const plat::Rect* startRect, QonNOleDropSource* source) {
  QonNOleDropSource local;
  // The local source is enough when the caller passes none, since DoDragDrop returns only when the
  // drag is over.
  QonNOleDropSource* s = source ? source : &local;
  s->sourceWindow = sourceWindow;
  plat::Point at, hot;
  // An image the caller has already begun is put on the whole screen, so it can follow the pointer
  // outside the source window. Its position is converted from that window's client coordinates.
  if (plat::ImageList::GetDragImage(&at, &hot)) {
    plat::Window* w = plat::Window::FromHandle(sourceWindow);
    const plat::Point screen = w ? w->ClientToScreen(at) : at;
    plat::ImageList::DragEnter({}, {screen.x, screen.y});
  }
  return plat::DoDragDrop(data, allowed, startRect, s);
}

uint32_t DropFilesOnFolder(plat::WindowHandle owner, const std::vector<std::string>& paths, const std::string& folder,
                           uint32_t effect) {
  if (paths.empty() || folder.empty() || !QonNArePlainAbsolutePaths(paths) || !QonNArePlainAbsolutePaths({folder}))
    return 0;
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  // The low byte holds the effect, and 0x100 and 0x200 are flags above it. 0x100 replaces the code
  // by a merging copy whatever the effect was, and 0x200 is added to either code.
  const uint32_t base = effect & 0xFFu;
  if (!ExactlyOne(base)) return 0;
  int32_t code = int32_t(base);
  if (effect & 0x100u) code = QonNImageMgr::kMergeCopy;
  if (effect & 0x200u) code |= QonNImageMgr::kWithCompanions;
  // The transfer names a copy " (n)" when its first item lies in the target
  // folder: so the items of the target folder and the others go apart, and
  // no copy ever lands on its own file.
  const std::string key = FolderKey(folder);
  std::vector<std::string> own, others;
  for (const std::string& p : paths) (FolderKey(QonNFolderOfPath(p)) == key ? own : others).push_back(p);
  // Nothing is ever replaced, so a transfer that brought something shows
  // as more entries in the folder.
  auto entries = [&] {
    std::vector<std::string> list;
    QonNImageMgr::ListFolderItems(&list, key.c_str());
    return list.size();
  };
  // Counted before the first transfer, because the answer at the end rests on the difference.
  const size_t before = entries();
  bool ran = false;
  for (const std::vector<std::string>* group : {&others, &own}) {
    if (group->empty()) continue;
    // A move or link of items onto their own folder has nothing to do.
    if (group == &own && (code & 0xFF) != QonNImageMgr::kCopy && code != QonNImageMgr::kMergeCopy &&
        (code & ~QonNImageMgr::kWithCompanions) != QonNImageMgr::kLink)
      continue;
    int32_t aborted = 0;
    // The canonical folder is passed, the same text that the grouping and the entry count use. One
    // group that ran is enough for ran.
    if (QonNImageMgr::FileOperation(owner, *group, key.c_str(), code, nullptr, &aborted)) ran = true;
    // An abort in the first group also cancels the second.
    if (aborted) break;
  }
  // A move of an item onto a folder of its name joins the two: the source
  // is gone then.
  bool movedAway = false;
  if ((code & 0xFF) == QonNImageMgr::kMove)
    for (const std::string& p : others)
      if (::access(p.c_str(), F_OK) != 0) movedAway = true;
  // A transfer that ran but brought nothing answers 0. Otherwise the effect comes back whole,
  // flags included, even if only some of the items arrived.
  return ran && (entries() > before || movedAway) ? effect : 0;
}

namespace {

// The one effect a drop target of a folder picks from the offered ones:
// Control and Shift together link, Control copies, Shift moves (0 when not
// offered); without keys the only one offered, else a move when every item
// lies on the folder's mount, else a copy, else a move, else a link.
uint32_t FolderDropEffect(uint32_t offered, uint32_t keyState, bool sameMount) {
  const bool control = (keyState & plat::kMkControl) != 0, shift = (keyState & plat::kMkShift) != 0;
  uint32_t wanted = 0;
  if (control && shift) wanted = plat::kDropEffectLink;
  else if (control) wanted = plat::kDropEffectCopy;
  else if (shift) wanted = plat::kDropEffectMove;
  // Held keys are binding: when their effect is not offered the answer is 0, with no fallback to
  // another one.
  if (wanted) return (offered & wanted) ? wanted : 0;
  if (ExactlyOne(offered)) return offered;
  // With copy and move offered (3) and no keys, items on the folder's mount give move (2), and
  // others fall through to copy (1).
  if (sameMount && (offered & plat::kDropEffectMove)) return plat::kDropEffectMove;
  for (uint32_t e : {plat::kDropEffectCopy, plat::kDropEffectMove, plat::kDropEffectLink})
    if (offered & e) return e;
  return 0;
}

}  // namespace

bool DropDataOnShellItem(const plat::DataObject* data, const uint8_t* parentFolder, const uint8_t* child,
                         plat::WindowHandle window, uint32_t effect, uint32_t keyState, int32_t /*x*/, int32_t /*y*/,
                         uint32_t* outEffect) {
  if (!data || !child) return false;
  // The target: an existing folder (a link to one counts as that folder) or
  // an executable file; a virtual item or anything else takes no drop.
  std::string target;
  if (!GetDisplayNameOf(parentFolder, child, kQonNNameForParsing, &target) || !IsFileSystemPath(target)) return false;
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return false;
  const bool folder = S_ISDIR(st.st_mode);
  // For a program, an execute bit for the owner, group or others is enough; whether this user may
  // run it shows only at the start.
  if (!folder && !(S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))) return false;
  // Entering: the data's items and the effects they allow.
  std::vector<std::string> paths;
  uint32_t allowed = 0;
  if (!GetDropFileList(data, &paths, &allowed) || paths.empty() || !QonNArePlainAbsolutePaths(paths)) return false;
  // The caller's effects are cut down to what the data allows. A plain dropped-file list allows
  // copy and move, so a caller offering only a link gets 0 here and the drop is refused.
  const uint32_t offered = effect & allowed & 7u;
  uint32_t chosen = 0;
  std::string where = target;
  if (folder) {
    char buffer[PATH_MAX];
    // The resolved folder is used for the mount test and the transfer; the given path stays when
    // it cannot be resolved.
    if (::realpath(target.c_str(), buffer)) where = buffer;
    bool sameMount = true;
    for (const std::string& p : paths)
      if (!(GetDriveKind(p, where) & kQonNDriveSameRoot)) sameMount = false;
    // The keys and the mount reduce the offered effects to one, as DropFilesOnFolder refuses a
    // combination.
    chosen = FolderDropEffect(offered, keyState, sameMount);
  } else {
    // A program takes the items as its arguments: a copy.
    chosen = offered & plat::kDropEffectCopy;
  }
  if (!chosen) return false;
  // The drop.
  uint32_t done = 0;
  if (folder) {
    done = DropFilesOnFolder(window, paths, where, chosen) != 0 ? chosen : 0;
  } else {
    // The program itself is the first argument, followed by one argument per item in the data's
    // order.
    std::vector<std::string> argv{target};
    argv.insert(argv.end(), paths.begin(), paths.end());
    // Success means that the program was started; its outcome is not waited for.
    done = plat::SpawnDetached(argv) ? chosen : 0;
  }
  // Written once a drop was tried, with 0 if it failed. The earlier refusals leave the caller's
  // value untouched.
  if (outEffect) *outEffect = done;
  return done != 0;
}

bool DropItemsOnShellItem(const std::vector<std::string>& paths, const std::string& item, uint32_t effect) {
  if (paths.empty() || item.empty() || !QonNArePlainAbsolutePaths(paths)) return false;
  // The items as a drag of them carries them, dropped on the item of its
  // folder.
  plat::DataObject data;
  data.SetFileList(paths);
  uint8_t* full = ParsePathToItemIDList(item);
  if (!full) return false;
  uint8_t* parent = CopyParentItemIDList(full);
  // last points into full, so full has to stay until the child has been copied from it.
  const uint8_t* last = FindLastItemID(full);
  uint8_t* child = last ? CopyItemIDList(last) : nullptr;
  // An effect of 0 stands for copy, and the key state carries neither Shift nor Control, so the
  // rules without keys apply. A failed copy makes done false instead of returning early, so the
  // three lists are released in one place.
  const bool done = parent && child &&
                    DropDataOnShellItem(&data, parent, child, {}, effect ? effect : plat::kDropEffectCopy,
                                        plat::kMkLButton, 0, 0, nullptr);
  FreeItemIDList(child);
  FreeItemIDList(parent);
  FreeItemIDList(full);
  return done;
}
