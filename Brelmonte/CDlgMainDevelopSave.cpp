// The save dialog of develop and save and the folder write test.
#include "Brelmonte/CDlgMainDevelopSave.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "Brelmonte/BrelmonteFileData.h"
#include "Brelmonte/CDlgFileSelect4Develop.h"
#include "Brelmonte/CProgressDlg.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGLibraryFront.h"
#include "platform/File.h"
#include "ui/ControlMessages.h"
#include "ui/DialogTemplate.h"

namespace {

// Asks where a developed image is to be saved, tests folders for writing and runs the write under
// a progress window. ShowDevelopSaveDialog derives a folder and name from the source path, lets
// AskSavePath put them to the user and keeps the accepted folder in lastSaveFolder_ for the next
// call. AskSavePath also publishes the settings changed in the dialog. WriteDevelopedImage reports
// to the caller's progress object or, without one, to a window of its own.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  // Keeps the slash for a file in the root: "/a.tif" gives "/", not an empty folder, while
  // "/x/a.tif" gives "/x".
  return path.substr(0, slash == 0 ? 1 : slash);
}

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

const char* CDlgMainDevelopSave::ExtensionOf(int32_t fileType) {
  // Relies on the JPEG types lying in one unbroken run of the enum, from EXIF_JPEG422 to JFIF444;
  // a value outside it gets ".tif".
  return fileType >= QonGEnvironment::EXIF_JPEG422 && fileType <= QonGEnvironment::JFIF444 ? ".jpg" : ".tif";
}

std::string CDlgMainDevelopSave::OfferedName(const std::string& source, int32_t fileType) {
  const size_t slash = source.rfind('/');
  std::string base = slash == std::string::npos ? source : source.substr(slash + 1);
  const size_t dot = base.rfind('.');
  // "a.b.raw" becomes "a.b" plus the new extension. A name whose only dot comes first is kept
  // whole, so ".raw" is offered as ".raw.tif".
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base + ExtensionOf(fileType);
}

std::string CDlgMainDevelopSave::StartFolder(const std::string& source) const {
  return lastSaveFolder_.empty() ? FolderOf(source) : lastSaveFolder_;
}

int16_t CDlgMainDevelopSave::ShowDevelopSaveDialog(QonYPathSpecA* out, BrelmonteFileData* record,
                                                   const QonGEnvironment* settings, const QonYPathSpecA* proposed,
                                                   const char* message, int32_t /*reserved*/) {
  if (out == nullptr) return 1;
  // Cleared at once so that a return of 1 leaves no old path behind. For this reason proposed must
  // not be the same object as out.
  out->Clear();
  std::string source;
  if (proposed != nullptr && proposed->IsValid()) {
    source = proposed->GetFullPathText();
  } else if (record != nullptr) {
    QonYPathSpecA main;
    record->GetMainPathA(&main);
    if (main.IsValid()) source = main.GetFullPathText();
  }
  if (source.empty()) return 1;
  const int32_t type = settings != nullptr ? settings->FileType : GetEnvironment().FileType;
  // A proposed path (a name that was taken) keeps its folder and name.
  const std::string folder = proposed != nullptr && proposed->IsValid() ? FolderOf(source) : StartFolder(source);
  const std::string name = OfferedName(source, type);
  std::string path;
  if (!AskSavePath(folder, name, message, &path) || path.empty()) return 1;
  // An answer without a leading slash is taken as relative to the folder that was offered, not to
  // the process's directory.
  if (path.front() != '/') path = Joined(folder, path);
  if (out->SetPath(path.c_str()) != 0 || !out->IsValid()) {
    out->Clear();
    return 1;
  }
  // Reached only with an accepted path, so a cancelled or invalid answer does not move the next
  // start folder.
  lastSaveFolder_ = FolderOf(path);
  return 0;
}

bool CDlgMainDevelopSave::AskSavePath(const std::string& folder, const std::string& name, const char* message,
                                      std::string* path) {
  // The program's file dialog for developed output, with its save-format
  // button; a changed format is published on OK.
  const QonGEnvironment& settings = GetEnvironment();
  CDlgFileSelect4Develop dialog(settings, 1, Handle(), 0);
  dialog.SetFileKinds(CDlgFileSelect4Develop::MakeKinds(settings));
  dialog.m_startFolder = folder;
  dialog.m_initialFile = name;
  dialog.m_caption = message && *message ? std::string(kTitle) + " - " + message : kTitle;
  if (dialog.DoModal() != plat::kIdOk || dialog.GetResultPath().empty()) return false;
  *path = dialog.GetResultPath();
  // The format chosen in the dialog is the one written: the controller's
  // copy of the settings follows the published one.
  const std::unique_ptr<QonGEnvironment> chosen = dialog.CopySettingsOut();
  // The path has been filled in by now but false is returned, so callers must not use it without a
  // true result.
  if (chosen == nullptr) return false;
  SetGlobalEnvironment(*chosen);
  SetEnvironment(*chosen);
  return true;
}

bool CDlgMainDevelopSave::TestFolderWrite(const std::string& folder) {
  return !folder.empty() && plat::FolderWriteError(folder.c_str()) == 0;
}

int32_t CDlgMainDevelopSave::FolderWriteError(const QonYPathSpecDirA& folder) {
  // A folder without text is refused here, neither tested nor counted in writeTests.
  if (!folder.IsValid() || folder.GetFolderText() == nullptr || *folder.GetFolderText() == '\0') return ENOENT;
  const std::string text = folder.GetFolderText();
  // A refusal is not stored, so a folder that becomes writable is noticed at the next call. A
  // stored success is answered without touching the disk again.
  if (writable_.count(text) != 0) return 0;
  ++writeTests;
  const int32_t error = plat::FolderWriteError(text.c_str());
  if (error == 0) writable_[text] = true;
  return error;
}

bool CDlgMainDevelopSave::IsFolderWritable(const QonYPathSpecDirA& folder) { return FolderWriteError(folder) == 0; }

// ---- the write under a progress window ------------------------------------------------------

std::string CDlgMainDevelopSave::ProgressCaption(int32_t frame, int32_t count) {
  std::string caption = "現像処理中...";
  // Frame 2 of 5 adds " (2 of 5)"; a count of 1 or less adds nothing.
  if (count > 1) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, " (%d of %d)", frame, count);
    caption += suffix;
  }
  return caption;
}

int16_t CDlgMainDevelopSave::WriteDevelopedImage(int32_t index, const QonYPathSpecA& target,
                                                 const QonGEnvironment* settings, QonZProgress* progress,
                                                 int32_t sequence, int32_t total, int32_t option) {
  // With the caller's progress object no window is made, sequence and total go unused and the
  // record is not looked up here.
  if (progress != nullptr) return WriteUnderProgress(index, target, settings, progress, option);
  BrelmonteFileData* record = RecordToWrite(index);
  if (record == nullptr) return -1;
  CBrelSProgressDlg dialog;
  dialog.SetCaption(ProgressCaption(sequence, total));
  // Without a living window of its own, the dialog creates the progress window with an empty owner
  // handle.
  plat::Window* top = IsAlive() ? GetTopLevel() : nullptr;
  if (!dialog.Create(top != nullptr ? top->Handle() : plat::WindowHandle{})) return -2;
  QonYPathSpecA source;
  record->GetMainPathA(&source);
  const QonZStringEx2 from = source.GetFileName(), to = target.GetFileName();
  dialog.SetStatus(std::string(from.GetString() ? from.GetString() : "") + " → " + (to.GetString() ? to.GetString() : ""));
  dialog.SetRange(0, 100);
  // WriteUnderProgress calls the CDlgMain version by its qualified name; a virtual call would come
  // back into this method.
  const int16_t status = WriteUnderProgress(index, target, settings, &dialog, option);
  // Read while the window still exists, before it is destroyed below.
  const bool cancelled = dialog.IsCancelled();
  // The window may already have gone during the write, so it is destroyed only while alive.
  if (dialog.IsAlive()) dialog.DestroyWindow();
  // A cancel outranks the write's own result: 5 is returned even if the status was 0.
  return cancelled ? int16_t(5) : status;
}
