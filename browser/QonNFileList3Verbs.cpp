// Verbs on the file list's selection: cut, copy, paste and delete through
// the clipboard's file list and the window layer's file operations, with
// explicit paths only; the cut marks and their end when the clipboard
// changes.
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "browser/QonNBrowserDefs.h"
#include "browser/QonNContextMenu.h"
#include "browser/QonNDropData.h"
#include "browser/QonNFileList3.h"
#include "platform/FileOperations.h"
#include "platform/MessageBox.h"
#include "platform/ProcessLaunch.h"
#include "ui/Clipboard.h"

// Carries out clipboard and file verbs for the selection and keeps the cut marks true to the
// clipboard. InvokeVerb gathers the selected paths, runs the operation with the watch suspended
// and notes a change before resuming. MarkCutItems ties the marks to a clipboard listener, and
// OnClipboardChange drops them once the clipboard no longer holds just those files.
int32_t QonNFileList3::CutCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < list_.GetItemCount(); ++i)
    if (list_.GetItemState(i, plat::kLvisCut)) ++n;
  return n;
}

// With cut true the marks become exactly the selection, so those of an earlier cut go; with false
// all go. The listener is removed before the marks are cleared and added only after they are set.
void QonNFileList3::MarkCutItems(bool cut) {
  if (!cut && clipboardListening_) {
    plat::RemoveClipboardFormatListener(Handle());
    clipboardListening_ = false;
  }
  for (int32_t i = 0; i < list_.GetItemCount(); ++i) {
    const bool marked = list_.GetItemState(i, plat::kLvisCut) != 0;
    const bool keep = cut && list_.GetItemState(i, plat::kLvisSelected) != 0;
    if (marked != keep) list_.SetItemState(i, keep ? plat::kLvisCut : 0, plat::kLvisCut);
  }
  if (cut && !clipboardListening_) clipboardListening_ = plat::AddClipboardFormatListener(Handle());
}

void QonNFileList3::OnClipboardChange() {
  if (!clipboardListening_) return;
  bool keep = false;
  if (plat::GetClipboardOwner() == Handle()) {
    std::vector<std::string> onClipboard;
    uint32_t effects = 0;
    std::unique_ptr<plat::DataObject> data = plat::GetClipboardObject();
    if (data && GetDropFileList(data.get(), &onClipboard, &effects)) {
      for (std::string& p : onClipboard) p = QonNFileData::LookupKey(p);
      std::sort(onClipboard.begin(), onClipboard.end());
      keep = true;
      for (int32_t i = 0; i < list_.GetItemCount() && keep; ++i) {
        if (!list_.GetItemState(i, plat::kLvisCut)) continue;
        QonNFileList3Item* r = RecordAt(i);
        const std::string key = r ? QonNFileData::LookupKey(r->ownPath) : std::string();
        auto found = std::lower_bound(onClipboard.begin(), onClipboard.end(), key);
        if (!r || found == onClipboard.end() || *found != key)
          keep = false;
        else
          onClipboard.erase(found);
      }
      // Marks stay only if the clipboard list and the marked items match one to one. With a and b
      // on the clipboard and only a marked, b is left over and the marks go.
      keep = keep && onClipboard.empty();
    }
  }
  if (!keep) MarkCutItems(false);
}

bool QonNFileList3::InvokeVerb(const std::string& verb) {
  SuspendWatch();
  bool done = false;
  bool changed = false;
  if (verb == "cut" || verb == "copy") {
    std::vector<std::string> paths;
    CollectSelectedPaths(&paths, false);
    done = QonNPutFilesOnClipboard(paths, verb == "cut", Handle());
    OnShellCommand(verb, done);
  } else if (verb == "paste") {
    // A cut moves what is not here yet; anything else copies (a copy onto
    // its own folder takes " (2)" names).
    done = !folder_.empty() && !virtualFolder_ && QonNPasteFiles(Handle(), folder_);
    OnShellCommand(verb, done);
    changed = true;
  } else if (verb == "default" || verb == "open") {
    std::vector<std::string> paths;
    CollectSelectedPaths(&paths, true);
    // Folders were left out above; unless exactly one path remains, nothing is opened and the
    // result is false.
    if (paths.size() == 1) {
      struct stat st;
      // One execute bit of the three on a regular file is enough to bring up the question; other
      // files open unasked. stat follows links, so a link to a program counts as one.
      const bool executable = ::stat(paths[0].c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                              (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
      plat::MessageBoxRequest ask;
      ask.text = kOpenExecutableQuestion;
      ask.caption = "開く";
      ask.icon = plat::MessageIcon::Question;
      ask.buttons = plat::MessageButtons::YesNo;
      ask.defaultButton = 2;
      if (!executable || plat::ShowMessageBox(ask) == plat::kAnswerYes) done = plat::OpenWithDesktop(paths[0]);
    }
  } else if (verb == "delete" || verb == "delete-for-good") {
    // Into the trash; for good only after a confirmation. The files' image
    // information and group entries go with them.
    std::vector<std::string> paths;
    CollectSelectedPaths(&paths, false);
    done = !paths.empty() && QonNDeleteFiles(Handle(), paths, verb == "delete-for-good");
    changed = true;
  } else if (verb == "link") {
    std::vector<std::string> paths;
    CollectSelectedPaths(&paths, false);
    done = !paths.empty() && QonNLinkFiles(Handle(), paths, folder_);
    changed = true;
  }
  // A paste, delete or link is noted even when it failed, since some of the files may have been
  // handled before the failure.
  if (changed) NoteFolderChange();
  ResumeWatch();  // applies the change
  return done;
}
