// History lists of the settings: recent folders ("DIRECTORY"), recent files
// ("FILE") and the last copy and move destinations ("DIRECTORY_COPY",
// "DIRECTORY_MOVE"). Entry i is the key "HISTORY" with i in two digits,
// newest first; a list ends at its first missing or invalid entry and holds
// at most 21 entries. Each operation works on the settings INI object it is
// given; nothing reaches a file before the settings are saved.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZListTemplate.h"

constexpr int32_t kQonGHistoryMaxEntries = 21;

// Puts the folder at the front, dropping an equal older entry and the
// entries past 20: the status of the last entry written, or -1 (nothing
// changed) for a folder that is not set or cannot be stored.
int16_t AddFolderHistory(QonZIniFileIO* ini, const QonYPathSpecDirA& folder);
// Deletes the section. 0.
int16_t ClearFolderHistory(QonZIniFileIO* ini);
// The entry's folder; empty when the key is missing or unusable.
QonYPathSpecDirA ReadFolderHistoryEntry(QonZIniFileIO* ini, int32_t index);
// Empties the list, then appends entries 0, 1, ... up to the first invalid
// one: 0, or -1 (and an empty list) when entry 0 is not valid.
int16_t ReadFolderHistory(QonZIniFileIO* ini, QonZListTemplate<QonYPathSpecDirA>* list);

int16_t AddFileHistory(QonZIniFileIO* ini, const QonYPathSpecA& file);
int16_t ClearFileHistory(QonZIniFileIO* ini);
QonYPathSpecA ReadFileHistoryEntry(QonZIniFileIO* ini, int32_t index);
int16_t ReadFileHistory(QonZIniFileIO* ini, QonZListTemplate<QonYPathSpecA>* list);

int16_t AddCopyFolderHistory(QonZIniFileIO* ini, const QonYPathSpecDirA& folder);
int16_t ClearCopyFolderHistory(QonZIniFileIO* ini);
QonYPathSpecDirA ReadCopyFolderHistoryEntry(QonZIniFileIO* ini, int32_t index);
int16_t ReadCopyFolderHistory(QonZIniFileIO* ini, QonZListTemplate<QonYPathSpecDirA>* list);

int16_t AddMoveFolderHistory(QonZIniFileIO* ini, const QonYPathSpecDirA& folder);
int16_t ClearMoveFolderHistory(QonZIniFileIO* ini);
QonYPathSpecDirA ReadMoveFolderHistoryEntry(QonZIniFileIO* ini, int32_t index);
int16_t ReadMoveFolderHistory(QonZIniFileIO* ini, QonZListTemplate<QonYPathSpecDirA>* list);
