// Main controller: develop and save of the current frame, the develop and
// write that batch develop shares, and the output path of a batch develop
// from the settings. No output ever replaces one of the frame's own files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "Brelmonte/BrelmonteDevelopTimer.h"
#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGPanelEdits.h"
#include "QonBasicLibs/QonY/QonYFileErrorText.h"
#include "QonBasicLibs/QonY/QonYThreadBase.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonE/bayer/QonEBayerRefusal.h"
#include "platform/File.h"

using Trace = BrelmonteMainTrace;

namespace {

constexpr const char* kImageWriteFailed = "現像結果の書き込みに失敗しました。";
constexpr const char* kFileReadFailed = "Fileの読込に失敗しました";
constexpr const char* kConflictMessage =
    "一括現像処理：　保存先に同一名のファイルが存在します。保存先を決定してください。";
constexpr int32_t kBelowNormalCode = 11;
constexpr int32_t kLastExpansion = 101;

// Lexically normal text of a path ("a//b/./c" is "a/b/c").
std::string Normal(const std::string& text) { return std::filesystem::path(text).lexically_normal().string(); }

// Device and inode numbers decide when both paths exist, so links and different spellings of one
// file match. If either is missing, as with an output not yet written, the normalized texts are
// compared. An empty path matches nothing.
bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return Normal(a) == Normal(b);
}

bool IsFolder(const std::string& text) {
  struct stat st {};
  return !text.empty() && ::stat(text.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Uses lstat so that a symbolic link whose target is gone still counts as a name in use.
bool Exists(const std::string& text) {
  struct stat st {};
  return ::lstat(text.c_str(), &st) == 0;
}

// Whether a file of this name can exist in the folder at all.
bool NameFits(const std::string& folder, const std::string& name) {
  // pathconf gives -1 on an error or when there is no fixed limit; NAME_MAX then stands in.
  long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (most <= 0) most = NAME_MAX;
  // Sizes are in bytes, so a kana in UTF-8 counts as three. The 1 is the slash, and the strict
  // comparison leaves room for the terminating null that PATH_MAX includes.
  return name.size() <= size_t(most) && folder.size() + 1 + name.size() < size_t(PATH_MAX);
}

// Stops at one character so that the root stays "/": "/a//" becomes "/a", but "//" becomes "/".
std::string WithoutTrailingSlash(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

// Decides whether the output or the raw file is to blame, then builds the matching message.
// ofOutput, when given, receives that decision.
std::string BrelmonteMain::DevelopFailureText(BrelmonteFileData* record, const QonYPathSpecA& target, int16_t status,
                                              bool* ofOutput) {
  const std::string out = target.IsValid() ? target.GetFullPathText() : "";
  QonYPathSpecA source;
  if (record != nullptr) record->GetMainPathA(&source);
  const std::string raw = source.IsValid() ? source.GetFullPathText() : "";
  // A write that met a full disk said so; a develop that found no memory
  // is no fault of either file.
  int error = 0;
  // A status that names its own cause comes first; only without one is the target probed for an
  // error.
  if (status == QON_STORAGE_ERR_DISK_FULL)
    error = ENOSPC;
  else if (status == QON_STORAGE_ERR_MEMORY || status == QONY_ERR_THREAD_CREATE)
    error = ENOMEM;
  else if (!out.empty())
    error = plat::SaveTargetError(out.c_str());
  // Without a raw path there is no source file to name, so the failure is reported as one of the
  // output.
  const bool write = error != 0 || status == QON_STORAGE_ERR_WRITE || raw.empty();
  if (ofOutput != nullptr) *ofOutput = write;
  if (write) return WriteFailureText(out, error);
  return std::string(kFileReadFailed) + "\n" + raw + "\n" + RawFailureReason(raw, status);
}

std::string BrelmonteMain::WriteFailureText(const std::string& target, int error) {
  std::string text = kImageWriteFailed;
  if (!target.empty()) text += "\n" + target;
  if (error != 0) text += "\n" + QonYSaveErrorText(error);
  return text;
}

// Opens the raw file again to tell a file that is missing or unreadable now from one whose content
// failed. The develop's status is consulted only if the open succeeds.
std::string BrelmonteMain::RawFailureReason(const std::string& raw, int16_t status) {
  // O_NONBLOCK keeps the open from waiting when the path is a named pipe without a writer.
  const int fd = ::open(raw.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, because later calls may change errno.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return kRawMissingText;
    if (error == EACCES || error == EPERM) return kRawNotReadableText;
    return std::string("ファイルを開けません（") + std::strerror(error) + "）。";
  }
  ::close(fd);
  // The ranges rely on the numeric order of the codes: a new code placed between two bounds counts
  // as damage too. This test precedes the refusal lookup, so a code known to both is reported as
  // damage.
  const bool damaged = (status >= QON_STORAGE_ERR_END && status <= QON_STORAGE_ERR_READ) ||
                       status == kBayerRefusedDamaged || status == kBayerDamagedData ||
                       (status >= kBayerDamagedCameraName && status <= kBayerDamagedFilterPattern);
  if (damaged) return kRawDamagedText;
  if (QonEBayerRefusalText(status) != nullptr) return kRawFormNotReadText;
  return kRawNotDevelopedText;
}

// Compares the target with the record's path list and with its main, parameter and thumbnail
// paths. A null record or invalid path yields false, which here means "not known as its own".
bool BrelmonteMain::IsOwnFileOfRecord(BrelmonteFileData* record, const QonYPathSpecA& path) {
  if (record == nullptr || !path.IsValid()) return false;
  const std::string target = path.GetFullPathText();
  for (const QonYPathSpecA& p : record->GetPathList())
    if (p.IsValid() && SameFile(target, p.GetFullPathText())) return true;
  QonYPathSpecA own[3];
  record->GetMainPathA(&own[0]);
  record->GetDevelopParamPath(&own[1]);
  record->GetDevelopedThumbnailPath(&own[2]);
  for (const QonYPathSpecA& p : own)
    if (p.IsValid() && SameFile(target, p.GetFullPathText())) return true;
  return false;
}

// Nothing changes in the record until the dialog has returned a valid target that is not one of
// the frame's own files.
void BrelmonteMain::ExecuteDevelop(QonZProgress* progress) {
  Trace t("BrelmonteMain::ExecuteDevelop", __LINE__);
  QonGDevelopParam* panel = GetPanelDevelopParam();
  if (panel == nullptr) return;
  const QonGEnvironment& settings = settings_;
  BrelmonteFileData* record = GetCurrentFileData();
  QonYPathSpecA target;
  ShowDevelopSaveDialog(&target, record, &settings, nullptr, nullptr, 0);
  if (!target.IsValid()) return;
  // The camera's own JPEG beside its raw file, or the frame's side files,
  // are never overwritten by a developed image.
  if (IsOwnFileOfRecord(record, target)) {
    ShowErrorMessageId(kImageWriteFailed);
    return;
  }
  // The develop below is given only the index, so the panel's set must already be in the record.
  ModifyDevelopParam(current_, panel, 1, false);
  if (record != nullptr && WriteDevelopParam(record) < 0) ShowParamWriteFailure(record);
  BrelmonteDevelopTimer timer;
  // Start may refuse, depending on the timing mode; hence the IsRunning test before the report is
  // shown.
  timer.Start("現像＆保存時間\n");
  const int16_t status = WriteDevelopedImage(current_, target, &settings, progress, 0, 0, 0);
  if (status < 0) {
    ShowErrorMessageId(DevelopFailureText(record, target, status).c_str());
  } else if (status == 0 && debugReport_ > 0 && timer.IsRunning()) {
    timer.Stop(true);
  }
  // Ends the timing on the paths that showed no report; after Stop(true) it has no effect.
  timer.Stop();
}

int16_t BrelmonteMain::WriteDevelopedImage(int32_t index, const QonYPathSpecA& target, const QonGEnvironment* settings,
                                           QonZProgress* progress, int32_t /*sequence*/, int32_t /*total*/,
                                           int32_t /*option*/) {
  Trace t("BrelmonteMain::WriteDevelopedImage", __LINE__);
  BrelmonteFileData* record = GetFileData(index);
  if (record == nullptr || !record->GetKindFlag()) return -1;
  // Checked here as well as in ExecuteDevelop, because callers can arrive with a target of their
  // own.
  if (IsOwnFileOfRecord(record, target)) return -1;
  const QonGEnvironment& s = settings != nullptr ? *settings : settings_;
  // Put back after the develop whether or not it was lowered. A return added in between would have
  // to restore it first.
  const int32_t saved = GetDevelopThreadPriority();
  if (s.bLowPrioriy) SetDevelopThreadPriority(kBelowNormalCode);
  const int16_t status = record->WriteDevelopedImage(target, s, nullptr, progress, nullptr);
  SetDevelopThreadPriority(saved);
  return status;
}

// An invalid result means no output for this frame. cancelled becomes 1 only when the conflict
// dialog returns no path, so a caller can tell that from a frame passed over.
QonYPathSpecA BrelmonteMain::GetTargetPath2(BrelmonteFileData* record, const QonGEnvironment* settings,
                                            uint8_t* cancelled) {
  Trace t("BrelmonteMain::GetTargetPath2", __LINE__);
  if (cancelled != nullptr) *cancelled = 0;
  QonYPathSpecA result;
  if (record == nullptr) return result;
  const QonGEnvironment& s = settings != nullptr ? *settings : settings_;
  const char* extension =
      s.FileType >= QonGEnvironment::EXIF_JPEG422 && s.FileType <= QonGEnvironment::JFIF444 ? ".jpg" : ".tif";
  QonYPathSpecA main;
  record->GetMainPathA(&main);
  if (!main.IsValid()) return result;
  const std::string mainText = main.GetFullPathText();
  const size_t slash = mainText.rfind('/');
  if (slash == std::string::npos) return result;
  // For a file directly under the root, the slash itself is kept as the folder instead of an empty
  // text.
  const std::string mainFolder = mainText.substr(0, slash == 0 ? 1 : slash);
  std::string base = mainText.substr(slash + 1);
  const size_t dot = base.rfind('.');
  // Only the last extension goes, so "a.b.raw" gives "a.b". A leading dot is part of the name and
  // stays.
  if (dot != std::string::npos && dot > 0) base.erase(dot);

  std::string folder;
  if (s.ResultFolderType == QonGEnvironment::RELATIVE) {
    QonZStringEx2 relative;
    s.ResultRelativeFolder.GetText(relative);
    const std::string r = relative.GetString() != nullptr ? relative.GetString() : "";
    folder = WithoutTrailingSlash(r.empty() ? mainFolder : mainFolder + "/" + r);
  } else if (s.ResultFolderType == QonGEnvironment::ABSOLUTE) {
    // An unusable absolute folder ends as an empty text, which IsFolder refuses below; there is no
    // fallback to the raw file's folder.
    const char* text = s.ResultAbsoluteFolder.IsValid() ? s.ResultAbsoluteFolder.GetFolderText() : nullptr;
    folder = WithoutTrailingSlash(text != nullptr ? text : "");
  } else {
    folder = mainFolder;
  }
  // The folder must already exist; it is not created here.
  if (!IsFolder(folder)) return result;

  auto pathOf = [&](const std::string& name) { return folder == "/" ? "/" + name : folder + "/" + name; };
  std::string name = base + extension;
  // A name the file system cannot hold is never cut to fit: no output.
  if (!NameFits(folder, name)) return result;
  std::string path = pathOf(name);
  QonYPathSpecA candidate;
  // Sets the result only for a valid path that is not one of the record's own files; otherwise the
  // result stays invalid.
  auto accept = [&](const std::string& text) {
    if (candidate.SetPath(text.c_str()) == 0 && candidate.IsValid() && !IsOwnFileOfRecord(record, candidate))
      result = candidate;
    return result;
  };
  // Comes before the existence test, so an existing file may be the target, though accept still
  // refuses the frame's own files.
  if (s.ResultAutoRename == QonGEnvironment::OVERWRITE) return accept(path);
  if (!Exists(path)) return accept(path);
  if (s.ResultAutoRename == QonGEnvironment::AUTO_EXPAND) {
    // With "a.jpg" and "a_1.jpg" present the result is "a_2.jpg". If every suffix up to "_101" is
    // taken, there is no output.
    for (int32_t n = 1; n <= kLastExpansion; ++n) {
      name = base + "_" + std::to_string(n) + extension;
      // The suffix lengthens the name, so one that fitted before may now exceed the limit.
      if (!NameFits(folder, name)) return result;
      path = pathOf(name);
      if (!Exists(path)) return accept(path);
    }
    return result;
  }
  if (s.ResultAutoRename == QonGEnvironment::SKIP) return result;
  QonYPathSpecA proposed, answer;
  proposed.SetPath(path.c_str());
  // Reached for the remaining rename settings: the user decides, starting from the conflicting
  // path.
  ShowDevelopSaveDialog(&answer, record, &s, &proposed, kConflictMessage, 0);
  if (!answer.IsValid()) {
    if (cancelled != nullptr) *cancelled = 1;
    return result;
  }
  // Choosing one of the frame's own files gives no output but does not count as cancelling.
  if (!IsOwnFileOfRecord(record, answer)) result = answer;
  return result;
}
