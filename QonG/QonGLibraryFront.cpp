// The develop library's front.
#include "QonG/QonGLibraryFront.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/colour/QonXcmsTransform.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/devchain/QonEDevelopChainDefaults.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonG/QonGDefaultSelection.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryStart.h"
#include "QonG/QonGMakerNoteParam.h"
#include "display/QonXDisplayTransforms.h"
#include "display/QonXcmsProfile.h"
#include "platform/ColorManagement.h"

namespace {

// The chain's pipelining and thread defaults for a thread setting.
void ApplyThreadDefaults(bool multiThread) {
  // Each branch sets both defaults, so switching over leaves nothing of the earlier setting
  // behind.
  if (multiThread) {
    SetStagePointDefaults();
    SetMultiThreadDefaults();
  } else {
    ClearStagePointDefaults();
    SetSingleThreadDefaults();
  }
}

// Whether an appendix names a camera or holds a shot value.
bool HasShotData(const QonGDevelopParamAppendix* a) {
  // One filled field is enough: an empty camera name with iso 100 passes. Zero and negative values
  // count as not recorded, and a null appendix gives false.
  return a && (a->cameraName.GetLength() > 0 || a->iso > 0.0 || a->exposureTime > 0.0 || a->fNumber > 0.0 ||
               a->focalLength > 0.0);
}

}  // namespace

// ---- default parameters -----------------------------------------------------------

int16_t GetDefaultDevelopParam(QonGDevelopParam* set, const QonGDevelopParamAppendix* appendix,
                               const QonERawInfo* info) {
  if (set == nullptr) return -1;
  // Worker threads call this too: the lock keeps the global data (and a
  // second start's swap) away for the whole run.
  QonGLibraryLockGuard guard;
  QonGGlobal* g = guard.Get();
  // A library that is not started gives the same status as an empty definition list.
  if (g == nullptr || g->GetDefinitionCount() < 1) return QON_G_ERR_NO_DEFAULTS;
  // The selection's own -1 does not tell a camera nothing fits from a later
  // stage's miss; the caller needs to know which.
  QonGDefinitionList forCamera;
  // The filtered list serves only as a test; the selection below starts again from the full list.
  if (FilterDefinitionsByCamera(&forCamera, g->GetDefinitions(), g->GetDefinitionCount(), appendix) != 0)
    return QON_G_ERR_NO_CAMERA_DEFAULTS;
  int16_t st = SelectDefaultDefinition(set, g->GetDefinitions(), g->GetDefinitionCount(), appendix);
  if (st != 0) return st;
  // Any engine version other than 10 or 15 leaves the version that came with the chosen
  // definition.
  if (g->engineVersion == 10)
    set->paramVersion = QonGDevelopParam::kVersion10;
  else if (g->engineVersion == 15)
    set->paramVersion = QonGDevelopParam::kVersion15;
  if (info || appendix) {
    st = set->SetupCameraPresets(info, true, appendix);
    if (st != 0) return st;
  }
  // Without a camera record the user default is left out, so LoadDevelopParamFromMakerNote, which
  // passes none, gets the plain camera defaults.
  if (info) {
    QonZObjRef held;
    // This reference keeps the user default alive while it is read, even if SaveDevelopParamFile
    // puts another one in the holder meanwhile.
    held.Assign(g->userDefault);
    if (const auto* user = static_cast<const QonGDevelopParam*>(held.object)) {
      // The user default overrides the chosen set only where the copy rules
      // allow, and keeps the chosen set's presets.
      QonGDevelopParam overlay(*user);
      // The merge changes its target, so it works on a copy and the shared user default stays as
      // it was. It has to come before CopyGroups, which then carries the chosen set's own presets
      // back into it.
      overlay.MergePresets(set);
      set->CopyGroups(&overlay, info, nullptr, nullptr);
    }
  }
  return 0;
}

int16_t GetUserDefaultDevelopParam(QonGDevelopParam* set) {
  if (set == nullptr) return -1;
  // Declared outside the locked block: the reference is taken under the lock, and the copy is made
  // after the lock is released.
  QonZObjRef held;
  {
    QonGLibraryLockGuard guard;
    if (guard.Get() == nullptr) return -1;
    held.Assign(guard.Get()->userDefault);
  }
  const auto* user = static_cast<const QonGDevelopParam*>(held.object);
  if (user == nullptr) return -1;
  *set = *user;
  return 0;
}

int16_t SaveDevelopParamFile(const QonGDevelopParam* set) {
  QonGGlobal* g = GetQonGGlobal();
  if (g == nullptr) return -1;
  if (set == nullptr) {
    // The path is filled only by a start with engine version 15. Without one there is no file to
    // delete, and only the set in memory is dropped.
    if (g->userDefaultPath.IsValid()) {
      const char* path = g->userDefaultPath.GetFullPathText();
      // Returning before the set is dropped keeps file and memory in step when the delete fails.
      if (path && unlink(path) != 0 && errno != ENOENT) return -1;
    }
    g->userDefault.SetLocked(nullptr);
    return 0;
  }
  // The library gets its own duplicate, so later changes to the caller's set do not reach the user
  // default.
  QonGDevelopParam* copy = set->Dup();
  if (copy == nullptr) return -1;
  QonZObjRef held(copy);
  // Only bit 0 counts: flags 0 and 2 write compressed, 1 and 3 uncompressed.
  const bool compress = (g->environment.uDebugFlag & 1) == 0;
  // The writer saves through a new file renamed over the old one: a failed
  // save keeps the old file, and the old user default stays with it.
  const int16_t st = copy->WriteFile(g->userDefaultPath, compress);
  // Only a negative status stops here; with a positive one the copy still becomes the user
  // default, and the caller sees that status.
  if (st < 0) return st;
  g->userDefault.Assign(held);
  return st;
}

const QonYPathSpecA* GetColorSpaceProfilePath(int32_t colorSpace) {
  QonGGlobal* g = GetQonGGlobal();
  if (g == nullptr) return nullptr;
  // The result points into the global data and ends with it at a restart or exit. It can be an
  // empty path when the settings name no usable profile, so callers test IsValid.
  if (colorSpace == 0) return &g->sRGBProfilePath;
  if (colorSpace == 1) return &g->adobeRGBProfilePath;
  return nullptr;
}

int16_t LoadDevelopParamFile(QonGDevelopParam* set, const QonYPathSpecA& image,
                             const QonGDevelopParamAppendix* appendix, const QonERawInfo* info,
                             uint8_t* defaultsUsed) {
  if (set == nullptr) return -1;
  QonGDevelopParam defaults;
  int16_t defaultsStatus = -1;
  // Without an appendix the status stays -1, and an unreadable file then leads to a reset set.
  if (appendix) defaultsStatus = GetDefaultDevelopParam(&defaults, appendix, info);

  QonYPathSpecA file;
  GetDevelopParamFilePath(&file, image);
  int16_t st = set->ReadFile(file);
  if (st != 0) {
    if (defaultsStatus == 0)
      *set = defaults;
    else
      set->Reset();
    // The read failure ends here, so the fit to the camera record below still runs on the fallback
    // values.
    st = 0;
    if (defaultsUsed) *defaultsUsed = 1;
  } else {
    if (defaultsUsed) *defaultsUsed = 0;
    if (appendix) {
      // With a given appendix, missing defaults are passed over: the set keeps the file's presets
      // and the status stays 0. Only the branch for a stored appendix reports that failure.
      if (defaultsStatus == 0) set->MergePresets(&defaults);
    } else if (HasShotData(set->GetAppendix())) {
      const QonGDevelopParamAppendix stored(*set->GetAppendix());
      st = GetDefaultDevelopParam(&defaults, &stored, info);
      if (st == 0) set->MergePresets(&defaults);
    }
  }
  if (st == 0 && info) st = set->SetupCameraPresets(info, false, nullptr);
  return st;
}

int16_t LoadDevelopParamFromMakerNote(QonZObjRef* holder, const QonYPathSpecA& image) {
  if (holder == nullptr) return -1;
  auto* read = new (std::nothrow) QonGDevelopParam();
  if (read == nullptr) return -1;
  QonZObjRef local(read);
  int16_t st = ImportParamFromMakerNote(read, image);
  if (st != 0) return st;
  // The holder gets the set before the defaults are looked up, so a later failure status still
  // leaves the imported values with the caller. The merge below changes this same object.
  holder->Assign(local);
  if (!HasShotData(read->GetAppendix())) return -1;
  QonGDevelopParam defaults;
  st = GetDefaultDevelopParam(&defaults, read->GetAppendix(), nullptr);
  return st == 0 ? read->MergePresets(&defaults) : st;
}

// ---- develop-chain switches -----------------------------------------------------------

int16_t SetDevelopChainCache(bool on) { return SetDevelopCacheEnabled(GetQonGGlobal(), on); }

int16_t SetDevelopChainModeA(int32_t mode) {
  // The setter takes both modes at once, so the one to keep is fetched first.
  int32_t second = 2;
  GetPreGainModeDefaults(nullptr, &second);
  return SetPreGainModeDefaults(mode, second);
}

int16_t SetDevelopChainModeB(int32_t mode) {
  int32_t first = 2;
  GetPreGainModeDefaults(&first, nullptr);
  return SetPreGainModeDefaults(first, mode);
}

int16_t SetUseMultiThread(bool on) {
  // Applied even when the library is not started; only storing the setting depends on it. The
  // switch behind GetSplitThreadDevelop is not touched.
  ApplyThreadDefaults(on);
  QonGLibraryLockGuard guard;
  if (guard.Get()) guard.Get()->environment.UseMultiThread = on;
  return 0;
}

bool GetUseMultiThread() {
  QonGLibraryLockGuard guard;
  return guard.Get() && guard.Get()->environment.UseMultiThread;
}

int16_t SetSplitThreadDevelop(bool on) {
  {
    QonGLibraryLockGuard guard;
    // Checked before the defaults are applied, so a -1 has changed nothing.
    if (!guard.Get()) return -1;
    guard.Get()->splitThreadDevelop = on ? 1 : 0;
  }
  ApplyThreadDefaults(on);
  return 0;
}

bool GetSplitThreadDevelop() {
  QonGLibraryLockGuard guard;
  return guard.Get() && guard.Get()->splitThreadDevelop != 0;
}

// Calls the two-argument overload that takes the global data, not itself.
int16_t SetFileAccessMethod(int32_t method) { return SetFileAccessMethod(GetQonGGlobal(), method); }

int16_t SetSlowDevelopment(bool on) { return SetSlowDevelopment(GetQonGGlobal(), on); }

int16_t SetGlobalEnvironment(const QonGEnvironment& settings) {
  bool multiThread;
  int32_t method;
  {
    // Develop threads read the settings (StripMakeTag) under the lock.
    QonGLibraryLockGuard guard;
    QonGGlobal* g = guard.Get();
    if (g == nullptr) return -1;
    g->environment.Assign(settings);
    // Slow development wins: with both settings on, the chains get the single-thread defaults
    // while UseMultiThread stays stored as on.
    multiThread = g->environment.UseMultiThread && !g->environment.bSlowDevelopment;
    method = g->environment.FileAccessMethod;
  }
  ApplyThreadDefaults(multiThread);
  ImageServerFileAccessMethod.store(method, std::memory_order_relaxed);
  return 0;
}

bool GetGlobalStripMakeTag() {
  QonGLibraryLockGuard guard;
  return guard.Get() && guard.Get()->environment.StripMakeTag;
}

// ---- display transforms ------------------------------------------------------------------

int16_t SetMonitorProfile(const QonYPathSpecA* monitorProfile) {
  if (monitorProfile == nullptr) {
    DisplayTransformSRGB.SetLocked(nullptr);
    DisplayTransformAdobeRGB.SetLocked(nullptr);
    return 0;
  }
  // The monitor profile lives only while the transforms are made.
  QonXcmsProfile monitor(new (std::nothrow) QonXcmsProfileData(monitorProfile->GetFullPathText()));
  // Each transform is complete before a reader can take it from its holder.
  auto* srgb = new (std::nothrow) QonXcmsTransform();
  QonZObjRef srgbHeld(srgb);
  if (srgb == nullptr || !srgb->Create(&monitor, nullptr, plat::kColorTransformBestMode, false, nullptr)) {
    DisplayTransformSRGB.SetLocked(nullptr);
    DisplayTransformAdobeRGB.SetLocked(nullptr);
    return 1;
  }
  // Published before the Adobe RGB transform is tried, so a failure there leaves the new sRGB
  // transform in use.
  DisplayTransformSRGB.Assign(srgbHeld);

  const QonYPathSpecA* adobePath = GetColorSpaceProfilePath(1);
  auto* adobe = new (std::nothrow) QonXcmsTransform();
  QonZObjRef adobeHeld(adobe);
  // The path is null when the library is not started; the sRGB transform above does not need it.
  if (adobe == nullptr || adobePath == nullptr || !adobePath->IsValid() ||
      !adobe->Create(&monitor, nullptr, plat::kColorTransformBestMode, true, adobePath)) {
    DisplayTransformAdobeRGB.SetLocked(nullptr);
    return 1;
  }
  DisplayTransformAdobeRGB.Assign(adobeHeld);
  return 0;
}

int16_t GetDefaultICCFile(QonZObjRef* holder, int32_t colorSpace) {
  if (holder == nullptr) return 0;
  // Space 7 gives the sRGB transform here, whereas GetColorSpaceProfilePath gives null for it. The
  // status is 0 even when no transform exists, so callers must check the holder.
  holder->Assign(colorSpace == 1 ? DisplayTransformAdobeRGB : DisplayTransformSRGB);
  return 0;
}
