// Start and exit of the develop-parameter library: the settings text (the
// installation's "MVD15.ini" with one user file laid over it), the parameter
// definitions of the installation, the engine start with the installation's
// ICC profiles and the engine switches taken from the settings; the user's
// settings file written at the exit; the names of a frame's parameter and
// cache files.
//
// A failed start deletes nothing. When a user file was merged before the
// failure, the user's settings files of this engine version are renamed
// aside ("MVDUser0.ini.broken-<date>-<time>", never over a file) and one
// message names the new files, so that the shell's retry starts from the
// installation's settings. Only the explicit reset (DeleteSettingsFiles)
// removes the user's files, into the Trash.
//
// Folder and file values of the settings ("DIRECTORY", "ICC_PROFILE") must
// be relative and stay inside their base folder: an absolute text, a ".."
// part or a place that resolves outside counts as a missing key.
//
// ReadSettingsFile (the reader the shell uses before the start) is declared
// in QonG/QonGSettingsFile.h.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonG/QonGGlobal.h"

// Result of a start that could not even make its global data.
constexpr int16_t QON_G_ERR_NO_MEMORY = -1;

// Makes new global data, runs LoadParameterDefinitions on it and puts it in
// place of the data of an earlier start (under the library lock; the old
// object is destroyed afterwards). versionFormat (null: keep the default)
// holds one "%s" for the version text. The code of LoadParameterDefinitions:
// 0 on success.
int16_t InitQonGLibrary(const QonYPathSpecDirA& installFolder, const QonYPathSpecDirA& userFolder,
                        const char* versionText, int32_t engineVersion, const char* versionFormat);

// The start proper on the given global data: 0 and ready set, or the code
// of the failing step with ready 0 (what earlier steps built stays).
int16_t LoadParameterDefinitions(QonGGlobal* global, const QonYPathSpecDirA& installFolder,
                                 const QonYPathSpecDirA& userFolder, const char* versionText,
                                 int32_t engineVersion);

// Writes the user's settings file when the start succeeded and the shell
// did not reset the settings, releases the engine's objects and destroys the
// global data. The write's code, 0 when nothing was written, -1 without
// global data.
int16_t ExitQonGLibrary();

// The settings object into the settings text, then the text without the
// installation's sections ("MVD_DEFAULT", "ICC_PROFILE", "TRIMMING_ASPECTS")
// saved as "MVDUser1.ini" (engine version 15) or "MVDUser0.ini". -1 for null.
int16_t WriteSettingsFile(QonGGlobal* global);

// The explicit reset: moves the user's "MVD15.ini", "MVDUser0.ini" and, for
// engine version 15, "MVDUser1.ini" to the Trash. 0, or -1 when one that
// exists could not be moved (or without global data).
int16_t DeleteSettingsFiles(QonGGlobal* global);
int16_t DeleteSettingsFiles();

// The frame's parameter file: its path with ".mvd" (a raw kind that is
// switched on), ".mvj" (JPEG class), ".mvt" (TIFF class) or ".mvo" (any
// other kind); a ".mvd", ".mvt" or ".mvj" path is given back as it is. A file
// of that name differing only in case that lies there already is named as
// it is spelt. Returns out.
QonYPathSpecA* GetDevelopParamFilePath(QonYPathSpecA* out, const QonYPathSpecA& frame);
// The frame's cache file (".mvi", the same rule for the spelling). Returns out.
QonYPathSpecA* GetDevelopCacheFilePath(QonYPathSpecA* out, const QonYPathSpecA& frame);

// Engine switches the start sets from the settings.
// The flag into developCache; the default cache modes of new chains
// automatic (on) or off (off). 0, -1 without global data.
int16_t SetDevelopCacheEnabled(QonGGlobal* global, bool on);
// The method into the settings object and the engine's storages. 0, -1
// without global data.
int16_t SetFileAccessMethod(QonGGlobal* global, int32_t method);
// The engine's processor share "CPULoadOnSlow" per cent (on) or 100 (off),
// with a period of 50000; the flag into the settings object. 0, -1 without
// global data.
int16_t SetSlowDevelopment(QonGGlobal* global, bool on);
