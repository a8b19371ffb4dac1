// Develop-parameter files from the main dialog: the file dialog that picks
// them (its place and list view kept in the settings) and the save and load
// with their messages.
#include <cstring>

#include "Brelmonte/BrelmonteFileData.h"
#include "Brelmonte/CDlgFileSelect.h"
#include "Brelmonte/CDlgMainDevelopSave.h"
#include "Brelmonte/QonInterface.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGEnvironment.h"
#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGHistoryList.h"
#include "QonG/QonGLibraryFront.h"
#include "platform/MessageBox.h"

namespace {

bool EndsWithNoCase(const std::string& s, const char* end) {
  const size_t n = std::strlen(end);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); };
    if (lower(static_cast<unsigned char>(s[s.size() - n + i])) != lower(static_cast<unsigned char>(end[i]))) return false;
  }
  return true;
}

BrelmonteFileKind Kind(const char* title, std::initializer_list<const char*> extensions) {
  QonZListTemplate<QonYPathSpecFileKind> none;
  BrelmonteFileKind k(none, title);
  for (const char* e : extensions) k.AddFileKind(QonYPathSpecFileKind(e));
  return k;
}

void Warn(const char* text) { plat::ShowMessageBox(text, "", plat::MessageIcon::Warning); }

}  // namespace

std::string CDlgMainDevelopSave::CurrentFramePath() {
  BrelmonteFileData* record = GetFileData(GetCurrentIndex());
  if (record == nullptr) return "";
  QonYPathSpecA main;
  record->GetMainPathA(&main);
  return main.IsValid() && main.GetFullPathText() ? main.GetFullPathText() : "";
}

std::string CDlgMainDevelopSave::CurrentFrameFolder() {
  const std::string text = CurrentFramePath();
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

int32_t CDlgMainDevelopSave::ListViewOfCode(int32_t code) {
  switch (code) {
    case 0: return 2;
    case 1: return 4;
    case 2: return 5;
    default: return 4;
  }
}

int32_t CDlgMainDevelopSave::CodeOfListView(int32_t view, int32_t previous) {
  switch (view) {
    case 2: return 0;
    case 4: return 1;
    case 5: return 2;
    default: return previous;
  }
}

bool CDlgMainDevelopSave::AskParamFile(ParamFileChoice* choice) {
  CDlgFileSelect dialog(choice->save ? 1 : 0, IsAlive() ? Handle() : plat::WindowHandle{}, choice->save ? 0 : 1);
  if (choice->kinds != nullptr) dialog.SetFileKinds(*choice->kinds);
  dialog.m_startFolder = choice->folder;
  dialog.m_fallbackFolder = CurrentFrameFolder();
  dialog.m_initialFile = choice->name;
  dialog.m_viewMode = choice->view;
  dialog.m_left = choice->left;
  dialog.m_top = choice->top;
  dialog.m_extraWidth = choice->extraWidth;
  dialog.m_extraHeight = choice->extraHeight;
  if (dialog.DoModal() != plat::kIdOk) return false;
  choice->path = dialog.GetResultPath();
  choice->view = dialog.m_viewMode;
  dialog.GetWindowPosition(&choice->left, &choice->top);
  dialog.GetExtraSize(&choice->extraWidth, &choice->extraHeight);
  return !choice->path.empty();
}

std::string CDlgMainDevelopSave::RunFileDialog(ParamFileChoice* choice, bool keepParamFolder) {
  const QonGGlobal* g = GetQonGGlobal();
  // The settings as they were before the dialog, changed by it on OK.
  QonGEnvironment copy;
  if (g != nullptr) {
    copy.Assign(g->environment);
    choice->view = ListViewOfCode(g->environment.FileDlgListType);
    choice->left = g->environment.FileDlgPos.left;
    choice->top = g->environment.FileDlgPos.top;
    choice->extraWidth = g->environment.FileDlgPos.right;
    choice->extraHeight = g->environment.FileDlgPos.bottom;
  }
  if (!AskParamFile(choice)) return std::string();
  QonYPathSpecDirA chosen;
  const size_t slash = choice->path.rfind('/');
  const bool hasFolder = keepParamFolder && slash != std::string::npos &&
                         chosen.SetFolderText(choice->path.substr(0, slash + 1).c_str()) == 0;
  // The controller's folder first: it publishes a copy of its own settings,
  // which the copy taken before the dialog then replaces.
  if (hasFolder) SetParamFileFolder(chosen);
  if (g != nullptr) {
    copy.FileDlgListType = CodeOfListView(choice->view, copy.FileDlgListType);
    copy.FileDlgPos.left = choice->left;
    copy.FileDlgPos.top = choice->top;
    copy.FileDlgPos.right = choice->extraWidth;
    copy.FileDlgPos.bottom = choice->extraHeight;
    if (hasFolder) copy.DefaultMvdFolder = chosen;
    SetGlobalEnvironment(copy);
  }
  return choice->path;
}

std::string CDlgMainDevelopSave::RunParamFileDialog(bool save) {
  ParamFileChoice choice;
  choice.save = save;
  BrelmonteFileKindList kinds = {Kind("現像ParameterFile(*.mvd)", {".mvd"})};
  if (!save) kinds.push_back(Kind("現像結果Image(*.jpg, *.tif)", {".tif", ".jpg"}));
  choice.kinds = &kinds;
  QonYPathSpecDirA folder;
  GetParamFileFolder(&folder);
  if (folder.IsValid()) {
    choice.folder = FolderWithSlash(folder);
  } else if (QonGGlobal* g = GetQonGGlobal()) {
    // Else the folder of the newest file of the history.
    const QonYPathSpecA newest = ReadFileHistoryEntry(&g->settings, 0);
    const std::string text = newest.IsValid() && newest.GetFullPathText() ? newest.GetFullPathText() : "";
    const size_t slash = text.rfind('/');
    if (slash != std::string::npos) choice.folder = text.substr(0, slash + 1);
  }
  return RunFileDialog(&choice, true);
}

int32_t CDlgMainDevelopSave::EngineCompatibilityCode(const QonGDevelopParam& set) {
  return set.paramVersion > QonGDevelopParam::kVersion10 ? set.paramVersion : 0;
}

int16_t CDlgMainDevelopSave::SaveDevelopParamFile(QonGDevelopParam* set) {
  if (set == nullptr) return -1;
  QonZObjRef copy(set->Dup());
  auto* dup = dynamic_cast<QonGDevelopParam*>(static_cast<QonZObjContents*>(copy.object));
  if (dup == nullptr) return -1;
  const QonGGlobal* g = GetQonGGlobal();
  const bool plain = g != nullptr && (g->environment.uDebugFlag & 1) != 0;
  const std::string chosen = RunParamFileDialog(true);
  if (chosen.empty()) return -1;
  QonYPathSpecA path;
  if (path.SetText(chosen.c_str()) != 0) return -1;
  const int16_t status = dup->WriteFile(path, !plain);
  if (status != 0) plat::ShowMessageBox(kParamSaveFailedText, "", plat::MessageIcon::None);
  return status;
}

int16_t CDlgMainDevelopSave::LoadDevelopParamFile(QonGDevelopParam* set) {
  if (set == nullptr) return -1;
  const std::string chosen = RunParamFileDialog(false);
  if (chosen.empty()) return -1;
  QonYPathSpecA path;
  if (path.SetText(chosen.c_str()) != 0) return -1;
  if (EndsWithNoCase(chosen, ".mvd")) {
    const int16_t status = set->ReadFile(path);
    if (status != 0) {
      Warn(kParamReadFailedText);
      return status;
    }
    // A file holds no preset that the definitions give (the temperature
    // presets of white balance among them): they come from the definition
    // for the set's camera, as for a frame's own file.
    QonGDevelopParam defaults;
    if (set->isRaw != 0 && GetDefaultDevelopParam(&defaults, set->GetAppendix(), nullptr) == 0)
      set->MergePresets(&defaults);
  } else {
    QonZObjRef holder;
    const int16_t status = LoadDevelopParamFromMakerNote(&holder, path);
    auto* read = dynamic_cast<QonGDevelopParam*>(static_cast<QonZObjContents*>(holder.object));
    if (status != 0 || read == nullptr) {
      Warn(kNoParamInImageText);
      return status != 0 ? status : int16_t(-1);
    }
    *set = *read;
  }
  // A set of another engine generation cannot be developed here.
  if (GetEngineVersion() == 10 && EngineCompatibilityCode(*set) != 0) {
    Warn(kParamReadFailedText);
    return -1;
  }
  if (set->isRaw == 0) {
    Warn(kNotForRawText);
    return -1;
  }
  return 0;
}
