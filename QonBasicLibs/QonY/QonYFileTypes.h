// File-type information from the class root of the registry store: an
// extension's key names its program id, the program id's key holds the
// file-type name, its "DefaultIcon" key the icon, its "shell\open\command"
// key the open command. All reads take default values only.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStringEx2.h"

// The key of the registry store under which the class root lies.
constexpr const char* kQonYClassRoot = "Classes";

// Empty when any step fails.
QonZStringEx2 GetFileTypeName(const char* extension);
// The default value of the key "<program id of extension><subKeyPath>",
// subKeyPath such as "\shell\open\command".
QonZStringEx2 GetExtensionVerbCommand(const char* extension, const char* subKeyPath);
// The default value of "<progId>\DefaultIcon" with %NAME% references
// expanded; when it holds a comma the decimal after the last comma is the
// icon index (else 0) and the path is the text before it.
QonZStringEx2 GetProgIdIconPath(const char* progId, int32_t* iconIndex);
QonZStringEx2 GetExtensionIconPath(const char* extension, int32_t* iconIndex);

// Builds the process-wide table of upper-cased extensions and their type
// names once, sorted by byte order; an empty class root gives an empty,
// built table.
void BuildFileTypeTable();
// Bisection search of the table by exact byte compare; false when the table
// is not built, there is no output or the extension is not listed.
bool FindFileTypeName(const char* extension, QonZStringEx2* name);
// Forgets the table, so that the next build reads the store again.
void ResetFileTypeTable();
