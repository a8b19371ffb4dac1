// Start and exit of the develop-parameter library.
#include "QonG/QonGLibraryStart.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "QonBasicLibs/QonY/QonYFileKinds.h"
#include "QonBasicLibs/QonY/QonYFolderOperations.h"
#include "QonBasicLibs/colour/QonZInitLibrary.h"
#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonE/devchain/QonEDevelopChainDefaults.h"
#include "QonE/devchain/QonERawKind.h"
#include "QonE/engine/QonE3DCMManager.h"
#include "QonE/engine/QonEEngineStartup.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonG/QonGImageInfo.h"
#include "QonG/QonGLibraryFront.h"
#include "QonG/QonGLibrarySwitches.h"
#include "QonG/QonGSettingsFile.h"
#include "platform/MessageBox.h"

namespace {

std::string FolderWithSeparator(const QonYPathSpecDirA& folder) {
  std::string f = folder.GetFolderText();
  if (!f.empty() && f.back() != '/') f += '/';
  return f;
}

// The file of that name in the folder; an empty path for an empty folder.
QonYPathSpecA MakeFilePath(const QonYPathSpecDirA& folder, const char* name) {
  QonYPathSpecA path;
  std::string base = FolderWithSeparator(folder);
  if (!base.empty()) path.SetPath((base + name).c_str());
  return path;
}

// Where a settings value names a place relative to base.
enum class Place { kInside, kAbsent, kOutside };

// The place as base's text plus the value in *out: kOutside for an empty or
// absolute value, one with a ".." part, or one that resolves (through
// links) outside base; kAbsent for a place inside base that does not exist.
Place ConfinedPlace(const QonYPathSpecDirA& base, const QonZStringEx2& value, std::string* out) {
  const std::string rel = value.GetLength() > 0 ? value.GetString() : "";
  if (rel.empty() || rel[0] == '/' || rel[0] == '\\') return Place::kOutside;
  for (size_t start = 0; start <= rel.size();) {
    size_t end = rel.find_first_of("/\\", start);
    if (end == std::string::npos) end = rel.size();
    if (end - start == 2 && rel.compare(start, 2, "..") == 0) return Place::kOutside;
    start = end + 1;
  }
  const std::string root = FolderWithSeparator(base);
  if (root.empty()) return Place::kOutside;
  std::error_code ec;
  const std::string realRoot = std::filesystem::canonical(root, ec).string();
  if (ec) return Place::kOutside;
  // The links of the part that exists are followed.
  const std::string realPlace = std::filesystem::weakly_canonical(root + rel, ec).string();
  if (ec) return Place::kOutside;
  const std::string prefix = realRoot == "/" ? realRoot : realRoot + "/";
  if (realPlace != realRoot && realPlace.compare(0, prefix.size(), prefix) != 0) return Place::kOutside;
  *out = root + rel;
  return std::filesystem::exists(realPlace, ec) ? Place::kInside : Place::kAbsent;
}

// The folder a "DIRECTORY" key names inside base: 0; the lookup's code for
// a missing key, -1 for a value outside base (both as missing keys); 1 for
// a value inside base that names no folder.
int16_t ConfinedFolder(QonZIniFileIO* settings, const char* section, const QonYPathSpecDirA& base,
                       QonYPathSpecDirA* out) {
  QonZStringEx2 value;
  int16_t st = settings->GetValue(section, "DIRECTORY", &value, nullptr, nullptr);
  if (st != 0) return st;
  std::string place;
  const Place where = ConfinedPlace(base, value, &place);
  if (where == Place::kOutside) return -1;
  if (where == Place::kAbsent || !std::filesystem::is_directory(place)) return 1;
  return out->SetFolderText(place.c_str()) == 0 && out->IsValid() ? 0 : 1;
}

// One profile key: its file inside the installation folder, or an empty path.
QonYPathSpecA ProfilePath(QonGGlobal* g, const char* key) {
  QonYPathSpecA path;
  QonZStringEx2 value;
  std::string place;
  if (g->settings.GetValue("ICC_PROFILE", key, &value, nullptr, nullptr) == 0 &&
      ConfinedPlace(g->installFolder, value, &place) == Place::kInside && std::filesystem::is_regular_file(place))
    path.SetPath(place.c_str());
  return path;
}

// Every ".<kind>" file of the folder itself, in name order without case:
// 0, the walk's failure, or -1 when there is none.
int16_t CollectKind(const QonYPathSpecDirA& folder, const char* extension, QonYPathList* files) {
  QonYPathSpecFileKind kind(extension);
  int16_t st = CollectFilesByKind(*files, folder, &kind, 1, 0);
  if (st < 0) return st;
  return files->GetCount() > 0 ? 0 : -1;
}

// The format with the text in place of its first "%s"; nothing in the
// format is read as a directive.
std::string FormatVersion(const QonZStringEx2& format, const QonZStringEx2& text) {
  std::string f = format.GetLength() > 0 ? format.GetString() : "";
  const size_t at = f.find("%s");
  if (at != std::string::npos) f.replace(at, 2, text.GetLength() > 0 ? text.GetString() : "");
  return f;
}

// Definitions a reader thread takes at least: below that a thread costs
// more than it saves.
constexpr int32_t kDefinitionsPerReader = 4;
// More readers than this gain nothing: they wait on one another's memory
// (measured on 15 processors, paired: 6 readers take 0.82 and 8 readers
// 0.73 of the time of 4, 12 readers no less than 8).
constexpr int32_t kMaxDefinitionReaders = 8;

// Every definition file of the folder into its place of the list, in name
// order. The files are independent of one another, so they are read by up
// to kMaxDefinitionReaders threads (the processors the process may use),
// each taking the next unread file; the result is the same as reading them
// in turn: the code of the first failing file in the list's order.
int16_t ReadDefinitions(QonGGlobal* g) {
  QonYPathSpecDirA folder;
  int16_t st = ConfinedFolder(&g->settings, "MVD_DEFAULT", g->installFolder, &folder);
  if (st != 0) return st > 0 ? -1 : st;
  QonYPathList files;
  st = CollectKind(folder, ".mvd", &files);
  if (st != 0) return st;
  const int32_t n = files.GetCount();
  if (!g->definitions.Alloc(n, true)) return -1;
  // The list walks its elements with a cursor of its own: the threads are
  // handed the paths, not the list.
  std::vector<const QonYPathSpecA*> paths(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) paths[static_cast<size_t>(k)] = files.GetValueAt(k);
  std::vector<int16_t> results(static_cast<size_t>(n), 0);
  // The files every definition includes are read and resolved once.
  QonZStringReplaceShare share;
  std::atomic<int32_t> next{0};
  // What a reader threw (memory that ran out) goes on from this thread, as
  // it would have from a reading in turn.
  std::mutex thrownLock;
  std::exception_ptr thrown;
  auto read = [&] {
    try {
      for (int32_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < n;)
        results[static_cast<size_t>(k)] = g->definitions.At(k)->ReadFile(*paths[static_cast<size_t>(k)], true, &share);
    } catch (...) {
      next.store(n);
      std::lock_guard<std::mutex> hold(thrownLock);
      if (!thrown) thrown = std::current_exception();
    }
  };
  const int32_t readers = std::min({MultiThreadCount(), kMaxDefinitionReaders, n / kDefinitionsPerReader});
  std::vector<std::thread> helpers;
  for (int32_t t = 1; t < readers; ++t) {
    try {
      helpers.emplace_back(read);
    } catch (const std::exception&) {
      break;  // the threads there are (at least this one) read the rest
    }
  }
  read();
  for (std::thread& helper : helpers) helper.join();
  if (thrown) std::rethrow_exception(thrown);
  for (int16_t result : results)
    if (result != 0) return result;
  return 0;
}

// Engine version 15: the user's default set; a missing key fails, an
// unreadable file or folder leaves the set empty.
int16_t ReadUserDefault(QonGGlobal* g) {
  g->userDefault.SetLocked(nullptr);
  QonYPathSpecDirA folder;
  const int16_t st = ConfinedFolder(&g->settings, "MVD_USER_DEFAULT", g->userFolder, &folder);
  if (st != 0) return st > 0 ? 0 : st;
  g->userDefaultPath = MakeFilePath(folder, "UserDefault.mvd");
  auto* set = new (std::nothrow) QonGDevelopParam();
  if (!set) return 0;
  g->userDefault.SetLocked(set);
  if (set->ReadFile(g->userDefaultPath) != 0) g->userDefault.SetLocked(nullptr);
  return 0;
}

// Engine version 15: the 3-D colour maps for the engine.
int16_t ReadColourMaps(QonGGlobal* g) {
  QonYPathSpecDirA folder;
  int16_t st = ConfinedFolder(&g->settings, "M3D_DEFAULT", g->installFolder, &folder);
  if (st != 0) return st > 0 ? -1 : st;
  QonYPathList files;
  st = CollectKind(folder, ".m3d", &files);
  if (st != 0) return st;
  QonZObjRef holder(new (std::nothrow) QonE3DCMManager());
  auto* manager = static_cast<QonE3DCMManager*>(holder.object);
  if (!manager) return -1;
  for (int32_t k = 0; k < files.GetCount(); ++k) {
    st = manager->AddFromFile(*files.GetValueAt(k));
    if (st != 0) return st;
  }
  return SetEngine3DColorMapManager(&holder);
}

int16_t StartEngine(QonGGlobal* g) {
  std::vector<std::string> texts;
  if (g->sRGBProfilePath.IsValid() && g->adobeRGBProfilePath.IsValid()) {
    texts.push_back(g->sRGBProfilePath.GetFullPathText());
    texts.push_back(g->adobeRGBProfilePath.GetFullPathText());
  }
  const char* paths[2] = {texts.size() == 2 ? texts[0].c_str() : nullptr,
                          texts.size() == 2 ? texts[1].c_str() : nullptr};
  // The engine keeps a clone as the prototype of every node's information.
  std::unique_ptr<QonGImageInfo> info(new (std::nothrow) QonGImageInfo());
  if (!info) return -1;
  return InitImageServerEngine(info.get(), nullptr, 0, texts.empty() ? nullptr : paths,
                               static_cast<int32_t>(texts.size()), nullptr, 0);
}

// The start's steps in order; the first failing one's code.
int16_t RunStart(QonGGlobal* g, const QonYPathSpecDirA& installFolder, const QonYPathSpecDirA& userFolder,
                 const char* versionText, int32_t engineVersion) {
  int16_t st = QonZInitLibrary();
  if (st != 0) return st;

  g->installFolder = installFolder;
  g->userFolder = userFolder;
  g->userBasePath = MakeFilePath(userFolder, kQonGInstallSettingsFile);
  g->userSettingsPath = MakeFilePath(userFolder, kQonGUserSettingsFile);
  g->userSettings15Path = MakeFilePath(userFolder, kQonGUserSettingsFile15);
  if (versionText) {
    g->versionText = versionText;
  } else {
    g->versionText.Empty();
  }
  g->engineVersion = engineVersion;
  // The definitions' texts choose their variants by the engine version.
  QonZSetEngineVersion(engineVersion);

  g->settings.Clear();
  const QonYPathSpecA install = MakeFilePath(installFolder, kQonGInstallSettingsFile);
  if (!install.IsValid()) return -1;
  st = g->settings.Read(install.GetFullPathText());
  if (st != 0) return st;
  // A missing or unreadable user file is no failure.
  MergeUserSettingsFile(&g->settings, userFolder, engineVersion, &g->mergedUserFile);

  st = ReadDefinitions(g);
  if (st != 0) return st;
  st = g->environment.ReadFile(&g->settings);
  if (st != 0) return st;
  if (engineVersion == 15) {
    st = ReadUserDefault(g);
    if (st != 0) return st;
  }

  g->sRGBProfilePath = ProfilePath(g, "sRGB");
  g->adobeRGBProfilePath = ProfilePath(g, "adobeRGB");
  if (versionText) SetEngineBanner(FormatVersion(g->versionFormat, g->versionText).c_str());
  SetRawKindSwitches(true, true, g->environment.uDebugFlag != 0);
  SetFileAccessMethod(g, g->environment.FileAccessMethod);
  st = StartEngine(g);
  if (st != 0) return st;
  if (engineVersion == 15) {
    st = ReadColourMaps(g);
    if (st != 0) return st;
  }
  SetDevelopCacheEnabled(g, g->developCache != 0);
  g->splitThreadDevelop = g->environment.UseMultiThread && !g->environment.bSlowDevelopment ? 1 : 0;
  if (g->splitThreadDevelop != 0) {
    SetStagePointDefaults();
    SetMultiThreadDefaults();
  } else {
    ClearStagePointDefaults();
    SetSingleThreadDefaults();
  }
  SetSlowDevelopment(g, g->environment.bSlowDevelopment);
  SetSoftwareVersionText(versionText);
  return 0;
}

// After a failed start: the user's files are renamed aside when one of them
// took part, and one message names the new files.
void SetAsideUserFiles(QonGGlobal* g) {
  if (g->mergedUserFile.GetLength() == 0) return;
  std::string names;
  for (const QonYPathSpecA* path : {&g->userSettings15Path, &g->userSettingsPath, &g->userBasePath}) {
    if (path == &g->userSettings15Path && g->engineVersion != 15) continue;
    if (!path->IsValid() || !PathSpecFileExists(*path)) continue;
    QonZStringEx2 moved;
    if (SetAsideSettingsFile(path->GetFullPathText(), &moved) != 0) continue;
    names += "\n";
    names += moved.GetString();
  }
  g->mergedUserFile.Empty();
  if (names.empty()) return;
  const bool english = GetLanguage() != 0;
  std::string text = english ? "The settings could not be used. The settings files were renamed:"
                             : "設定を使用できませんでした。設定ファイルの名前を次のように変更しました:";
  plat::ShowMessageBox((text + names).c_str(), "MORVELIN Vantor", plat::MessageIcon::Warning);
}

}  // namespace

int16_t LoadParameterDefinitions(QonGGlobal* global, const QonYPathSpecDirA& installFolder,
                                 const QonYPathSpecDirA& userFolder, const char* versionText,
                                 int32_t engineVersion) {
  if (!global) return QON_G_ERR_NO_MEMORY;
  global->ready = 0;
  const int16_t st = RunStart(global, installFolder, userFolder, versionText, engineVersion);
  if (st != 0) {
    SetAsideUserFiles(global);
    return st;
  }
  global->ready = 1;
  return 0;
}

int16_t InitQonGLibrary(const QonYPathSpecDirA& installFolder, const QonYPathSpecDirA& userFolder,
                        const char* versionText, int32_t engineVersion, const char* versionFormat) {
  auto* next = new (std::nothrow) QonGGlobal();
  if (next && versionFormat) next->versionFormat = versionFormat;
  // The new data is filled before it is put in place, so that readers under
  // the lock see either the old start's data or the new one's.
  const int16_t st = LoadParameterDefinitions(next, installFolder, userFolder, versionText, engineVersion);
  bool wasOwned = false;
  QonGGlobal* previous = QonGSwapGlobal(next, true, &wasOwned);
  if (wasOwned) delete previous;
  if (!next) QonZSetEngineVersion(-1);
  return st;
}

int16_t WriteSettingsFile(QonGGlobal* global) {
  if (!global) return -1;
  return WriteSettingsFile(&global->settings, global->environment, global->userFolder, global->engineVersion);
}

int16_t ExitQonGLibrary() {
  QonGGlobal* g = GetQonGGlobal();
  if (!g) return -1;
  int16_t result = 0;
  if (g->writeSettingsAtExit && g->ready) result = WriteSettingsFile(g);
  SetMonitorProfile(nullptr);
  TermImageServerEngine();
  g->ready = 0;
  bool wasOwned = false;
  QonGGlobal* previous = QonGSwapGlobal(nullptr, false, &wasOwned);
  if (wasOwned) delete previous;
  QonZSetEngineVersion(-1);
  return result;
}

int16_t DeleteSettingsFiles(QonGGlobal* global) {
  if (!global) return -1;
  return ResetUserSettingsFiles(global->userFolder, global->engineVersion);
}

int16_t DeleteSettingsFiles() { return DeleteSettingsFiles(GetQonGGlobal()); }

int16_t SetDevelopCacheEnabled(QonGGlobal* global, bool on) {
  if (!global) return -1;
  global->developCache = on ? 1 : 0;
  // Mode 2 lets each cache decide by the chain it sits in.
  const int32_t mode = on ? 2 : 0;
  return SetCacheModeDefaults(mode, mode, mode);
}

int16_t SetFileAccessMethod(QonGGlobal* global, int32_t method) {
  if (!global) return -1;
  global->environment.FileAccessMethod = method;
  ImageServerFileAccessMethod.store(method, std::memory_order_relaxed);
  return 0;
}

int16_t SetSlowDevelopment(QonGGlobal* global, bool on) {
  if (!global) return -1;
  global->environment.bSlowDevelopment = on;
  return SetThrottleSettings(on ? global->environment.CPULoadOnSlow : 100, 50000);
}

// --- A frame's side files ----------------------------------------------------

namespace {

// The frame's path with the extension; a file of that name differing only
// in case that lies there is named as it is spelt.
QonYPathSpecA* SideFile(QonYPathSpecA* out, const QonYPathSpecA& frame, const char* extension) {
  QonYPathSpecA wanted(frame);
  wanted.SetFileKind(QonYPathSpecFileKind(extension));
  // The name as spelt lies there: it is the one, and the folder (hundreds
  // of names, each looked up) need not be listed for it.
  struct stat st;
  const char* text = wanted.GetFullPathText();
  const std::string exact = text != nullptr ? text : "";
  if (!exact.empty() && ::stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    *out = wanted;
    return out;
  }
  QonYPathList group;
  if (ListFilesWithBaseName(frame, group) == 0) {
    const QonYPathSpecFileKind kind(extension);
    for (int32_t i = 0; i < group.GetCount(); ++i) {
      if (group.GetValueAt(i)->GetFileKind().IsEqual(kind)) {
        wanted = *group.GetValueAt(i);
        break;
      }
    }
  }
  *out = wanted;
  return out;
}

}  // namespace

QonYPathSpecA* GetDevelopParamFilePath(QonYPathSpecA* out, const QonYPathSpecA& frame) {
  if (!out) return out;
  const int32_t kind = frame.GetKindCode() >= 0 ? frame.GetKindCode() : frame.GetFileKind().GetKind();
  if (kind == 500 || kind == 501 || kind == 502) {
    *out = frame;
    return out;
  }
  const char* extension = ".mvo";
  if (IsRawKindEnabled(kind)) {
    extension = ".mvd";
  } else if (NormalizeFileKind(kind) == 101) {
    extension = ".mvj";
  } else if (NormalizeFileKind(kind) == 100) {
    extension = ".mvt";
  }
  return SideFile(out, frame, extension);
}

QonYPathSpecA* GetDevelopCacheFilePath(QonYPathSpecA* out, const QonYPathSpecA& frame) {
  if (!out) return out;
  return SideFile(out, frame, ".mvi");
}
