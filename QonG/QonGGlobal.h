// The develop-parameter library's one global data object: where the
// installation and the user's settings lie, the merged settings text, the
// parameter definitions read at the start, the user's default set, the
// settings object and the start's flags.
//
// The library lock is one spin-lock byte that guards the global pointer.
// Whoever reads the global data from a thread other than the main thread
// (the default parameters of a frame, the parameter file of a frame) takes
// the lock for the whole use; a second start swaps the pointer under it and
// destroys the old object only after the swap. The lock is not recursive.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGEnvironment.h"

class QonGGlobal {
public:
  static constexpr const char* kDefaultVersionFormat = "MORVELIN(R) Vantor Version %s";

  QonGGlobal();
  ~QonGGlobal();
  QonGGlobal(const QonGGlobal&) = delete;
  QonGGlobal& operator=(const QonGGlobal&) = delete;

  // The user's default set (engine version 15), null when none is held.
  QonGDevelopParam* GetUserDefault() const { return static_cast<QonGDevelopParam*>(userDefault.object); }
  int32_t GetDefinitionCount() const { return definitions.GetCount(); }
  const QonGDevelopParam* GetDefinitions() const { return definitions.GetData(); }

  QonYPathSpecDirA installFolder;   // holds "MVD15.ini"; the sections' folders are relative to it
  QonYPathSpecDirA userFolder;      // the user's settings folder
  QonYPathSpecA userBasePath;       // userFolder + "MVD15.ini" (a fallback source, never written)
  QonYPathSpecA userSettingsPath;   // userFolder + "MVDUser0.ini" (engine version 10)
  QonYPathSpecA userSettings15Path; // userFolder + "MVDUser1.ini" (engine version 15)
  QonZIniFileIO settings;           // the installation's file with one user file laid over it
  QonZBuffer<QonGDevelopParam> definitions;  // one set per definition file
  QonYPathSpecA userDefaultPath;    // "UserDefault.mvd" (engine version 15)
  QonZObjRef userDefault;           // a QonGDevelopParam, empty when unreadable
  QonGEnvironment environment;      // read from settings
  uint8_t shellOption = 1;          // a view option of the shell; the library leaves it alone
  uint8_t developCache = 1;         // new chains use their caches in automatic mode
  uint8_t useNewEngine = 1;         // raw files develop through the file records' managers
  uint8_t splitThreadDevelop = 1;   // new chains pipeline their stages and split them over threads
  uint8_t writeSettingsAtExit = 1;  // the shell's settings reset clears it
  uint8_t ready = 0;                // 1 after a successful start
  QonYPathSpecA sRGBProfilePath;
  QonYPathSpecA adobeRGBProfilePath;
  QonZStringEx2 versionText;        // read and replaced under its own lock byte
  int32_t engineVersion = 10;
  QonZStringEx2 versionFormat;      // one "%s" takes versionText
  // The user file merged into settings (empty when none was), so that a
  // failed start can set it aside.
  QonZStringEx2 mergedUserFile;
};

// The lock byte of the library.
uint8_t* GetQonGLibraryLock();

// The global data without the lock: for the main thread, which alone starts
// and stops the library. Null before the start and after the exit.
QonGGlobal* GetQonGGlobal();

// Holds the library lock for its scope and gives the global data (null when
// the library has none).
class QonGLibraryLockGuard {
public:
  QonGLibraryLockGuard();
  ~QonGLibraryLockGuard();
  QonGLibraryLockGuard(const QonGLibraryLockGuard&) = delete;
  QonGLibraryLockGuard& operator=(const QonGLibraryLockGuard&) = delete;
  QonGGlobal* Get() const;
};

// Puts next in place of the held global data under the lock and returns the
// object it replaced (null when none) with its owned flag in *wasOwned; the
// caller destroys an owned one. next may be null.
QonGGlobal* QonGSwapGlobal(QonGGlobal* next, bool owned, bool* wasOwned);

// The global data's ready flag; false without global data.
bool IsQonGLibraryReady();
