// The settings files: the installation's "MVD15.ini" with the user's file
// laid over it key by key, and the user's file written back (through a
// temporary file renamed over the old one). Nothing here deletes a user's
// file: a file that broke a start is set aside under a new name, and only
// the explicit reset moves the user's files to the Trash.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"
#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonG/QonGEnvironment.h"

constexpr const char* kQonGInstallSettingsFile = "MVD15.ini";
constexpr const char* kQonGUserSettingsFile15 = "MVDUser1.ini";  // engine version 15
constexpr const char* kQonGUserSettingsFile = "MVDUser0.ini";    // any other version

// Reads "MVD15.ini" of the installation folder into *ini (its failure is the
// result), merges over it the first readable of "MVDUser1.ini" (engine
// version 15 only), "MVDUser0.ini" and "MVD15.ini" of the user's folder, and
// reads "ENVIRONMENT" into *env: 0 or the first failing status. The path of
// the user file merged (empty when none) goes to *userFile when given.
int16_t ReadSettingsFile(const QonYPathSpecDirA& installFolder, const QonYPathSpecDirA& userFolder,
                         QonGEnvironment* env, int32_t engineVersion, QonZIniFileIO* ini,
                         QonZStringEx2* userFile = nullptr);
// Merges over *ini, key by key, the first readable of "MVDUser1.ini" (engine
// version 15 only), "MVDUser0.ini" and "MVD15.ini" of the user's folder: 0
// with its path in *userFile (when given), or -1 with *ini unchanged and
// *userFile empty when none can be read.
int16_t MergeUserSettingsFile(QonZIniFileIO* ini, const QonYPathSpecDirA& userFolder, int32_t engineVersion,
                              QonZStringEx2* userFile);
// The same into an INI object of its own.
int16_t ReadSettingsFile(const QonYPathSpecDirA& installFolder, const QonYPathSpecDirA& userFolder,
                         QonGEnvironment* env, int32_t engineVersion);

// Writes env into *ini's "ENVIRONMENT", then saves a copy of *ini without
// "MVD_DEFAULT", "ICC_PROFILE" and "TRIMMING_ASPECTS" as the user's file
// ("MVDUser1.ini" for engine version 15, else "MVDUser0.ini"), replacing
// it: 0 or the first failing status.
int16_t WriteSettingsFile(QonZIniFileIO* ini, const QonGEnvironment& env, const QonYPathSpecDirA& userFolder,
                          int32_t engineVersion);

// The user's file of an engine version in the user's folder.
QonZStringEx2 GetUserSettingsFilePath(const QonYPathSpecDirA& userFolder, int32_t engineVersion);

// Renames a settings file aside as "<name>.broken-<YYYYMMDD-HHMMSS>" (with
// "-2", "-3", ... when that name is taken), never replacing a file: 0 with
// the new path in *newPath, or -1.
int16_t SetAsideSettingsFile(const char* path, QonZStringEx2* newPath);

// The explicit reset: moves the user's files ("MVD15.ini", "MVDUser0.ini",
// and "MVDUser1.ini" for engine version 15) to the Trash. 0, or -1 when a
// file that exists could not be moved.
int16_t ResetUserSettingsFiles(const QonYPathSpecDirA& userFolder, int32_t engineVersion);

// Deletes every section whose name equals name ignoring ASCII case: the
// index of the first one removed, or -1 when there was none.
int32_t QonGDeleteSectionNoCase(QonZIniFileIO* ini, const char* name);
