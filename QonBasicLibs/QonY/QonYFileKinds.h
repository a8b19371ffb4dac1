// File kind codes: the extension table, the extensions of a base kind, the
// reduction of detailed codes to base kinds and the display names.
//
// 0 means no extension; -1 an unknown extension or a code without base kind.
// Base kinds: 100 TIFF, 101 JPEG, 102 thumbnail, 110 raw, 120 DNG, 150 PSD,
// 202..302 camera raw files, 500..510 develop-parameter files.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/QonYPathFileKind.h"
#include "QonBasicLibs/core/QonZListTemplate.h"
#include "QonBasicLibs/core/QonZStringEx2.h"

// The code of an extension given with its dot, matched whole with ASCII
// letters folded; 0 for an empty one (or null), -1 when unknown.
int32_t QonYKindOfExtension(const char* extension);
// Empties the list, then appends one kind (stored code -1) per extension of
// a base kind between 100 and 302, in table order: 0. -1 with the list left
// empty for any other code or a code without extensions.
int16_t ListExtensionsOfKind(QonZListTemplate<QonYPathSpecFileKind>& list, int32_t baseKind);
// The base kind of a detailed code, or -1.
int32_t NormalizeFileKind(int32_t code);
// The display name of a code ("Unknown" where there is none).
QonZStringEx2 GetFileKindDisplayName(int32_t code);
