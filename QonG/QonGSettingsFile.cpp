// Settings files.
#include "QonG/QonGSettingsFile.h"

#include <ctime>
#include <string>

#include "platform/File.h"
#include "platform/Trash.h"

namespace {

// Builds the settings text from the installation's file with at most one user file merged over it,
// and passes it to the environment object. Saving goes the other way: the environment writes into
// the text, and a copy without the installation's sections becomes the user's file. The remaining
// functions rename a settings file aside or move the user's files to the Trash. Paths are joined
// here, and an empty result means there is no folder, which callers must check before using the
// path.
std::string InFolder(const QonYPathSpecDirA& folder, const char* name) {
  std::string f = folder.GetFolderText();
  if (f.empty()) return {};
  if (f.back() != '/') f += '/';
  return f + name;
}

}  // namespace

// Deletes sections by name until none is found, so repeated ones go too. Returns the index of the
// first one found, or -1 if there was none.
int32_t QonGDeleteSectionNoCase(QonZIniFileIO* ini, const char* name) {
  int32_t first = -1;
  for (;;) {
    int32_t index = -1;
    QonZIniFileIOSection* s = ini ? ini->FindSection(name, &index, false, true) : nullptr;
    if (!s) return first;
    if (first < 0) first = index;
    // The name is copied because the section it comes from is about to be deleted.
    QonZStringEx2 exact(s->GetName());
    // Stopping on a failed delete matters: the next search would find the same section again,
    // without end.
    if (ini->DeleteSection(exact.GetString()) != 0) return first;
  }
}

QonZStringEx2 GetUserSettingsFilePath(const QonYPathSpecDirA& userFolder, int32_t engineVersion) {
  return InFolder(userFolder, engineVersion == 15 ? kQonGUserSettingsFile15 : kQonGUserSettingsFile).c_str();
}

int16_t ReadSettingsFile(const QonYPathSpecDirA& installFolder, const QonYPathSpecDirA& userFolder,
                         QonGEnvironment* env, int32_t engineVersion, QonZIniFileIO* ini, QonZStringEx2* userFile) {
  if (userFile) userFile->Empty();
  if (!env || !ini) return -1;
  ini->Clear();
  std::string install = InFolder(installFolder, kQonGInstallSettingsFile);
  if (install.empty()) return -1;
  // The installation's file is required, so a failed read ends here, before any user file is
  // considered.
  int16_t status = ini->Read(install.c_str());
  if (status != 0) return status;

  // The result is ignored on purpose, since having no user file is a normal case.
  MergeUserSettingsFile(ini, userFolder, engineVersion, userFile);
  return env->ReadFile(ini);
}

int16_t MergeUserSettingsFile(QonZIniFileIO* ini, const QonYPathSpecDirA& userFolder, int32_t engineVersion,
                              QonZStringEx2* userFile) {
  if (userFile) userFile->Empty();
  if (!ini) return -1;
  QonZIniFileIO user;
  // The order is the priority: the first file that reads is merged and the rest are not looked at.
  // Other engine versions than 15 start with the second name.
  for (const char* name : {kQonGUserSettingsFile15, kQonGUserSettingsFile, kQonGInstallSettingsFile}) {
    // This compares pointers, not text, and works because the list is built from the same
    // constants.
    if (name == kQonGUserSettingsFile15 && engineVersion != 15) continue;
    std::string path = InFolder(userFolder, name);
    if (path.empty() || user.Read(path.c_str()) != 0) continue;
    // Key by key: the user's value replaces the installation's.
    ini->Merge(&user, false, true);
    if (userFile) *userFile = path.c_str();
    return 0;
  }
  return -1;
}

int16_t ReadSettingsFile(const QonYPathSpecDirA& installFolder, const QonYPathSpecDirA& userFolder,
                         QonGEnvironment* env, int32_t engineVersion) {
  QonZIniFileIO ini;
  return ReadSettingsFile(installFolder, userFolder, env, engineVersion, &ini);
}

int16_t WriteSettingsFile(QonZIniFileIO* ini, const QonGEnvironment& env, const QonYPathSpecDirA& userFolder,
                          int32_t engineVersion) {
  if (!ini) return -1;
  // Changes the caller's text; the sections are removed only from the copy below, so the caller
  // keeps them.
  int16_t status = env.WriteFile(ini);
  if (status != 0) return status;
  // The installation's own sections stay out of the user's file.
  QonZIniFileIO copy(*ini);
  for (const char* name : {"MVD_DEFAULT", "ICC_PROFILE", "TRIMMING_ASPECTS"}) QonGDeleteSectionNoCase(&copy, name);
  QonZStringEx2 path = GetUserSettingsFilePath(userFolder, engineVersion);
  if (path.GetLength() == 0) return -1;
  return copy.Save(path.GetString());
}

int16_t SetAsideSettingsFile(const char* path, QonZStringEx2* newPath) {
  if (newPath) newPath->Empty();
  if (!path || !*path) return -1;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return -1;
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string base = std::string(path) + ".broken-" + stamp;
  // The first try uses the plain stamped name, later ones add "-2" up to "-99"; after that the
  // function gives up with -1.
  for (int n = 1; n < 100; ++n) {
    std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    // The rename itself refuses a taken name, so no file can slip in between a check and the move.
    if (plat::RenameFileNoReplace(path, target.c_str())) {
      if (newPath) *newPath = target.c_str();
      return 0;
    }
    // Only a taken name is worth another try.
    if (!plat::PathExistsNoFollow(target.c_str())) return -1;
  }
  return -1;
}

int16_t ResetUserSettingsFiles(const QonYPathSpecDirA& userFolder, int32_t engineVersion) {
  int16_t status = 0;
  for (const char* name : {kQonGInstallSettingsFile, kQonGUserSettingsFile, kQonGUserSettingsFile15}) {
    if (name == kQonGUserSettingsFile15 && engineVersion != 15) continue;
    std::string path = InFolder(userFolder, name);
    // A file that is not there counts as already reset.
    if (path.empty() || !plat::PathExistsNoFollow(path.c_str())) continue;
    // A failure is remembered but does not stop the loop, so the other files are still moved.
    if (!plat::MoveToTrash(path.c_str())) status = -1;
  }
  return status;
}
