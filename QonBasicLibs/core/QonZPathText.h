// Stored and file-system forms of path texts. Stored path texts use "/" as
// separator; on this platform the file system takes "/" as well. A "\" is
// taken for a separator only where it is a character of its own, never as
// the trail byte of another; every other byte stays as it is, so a name that
// is not text in the process code page still names its file.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStringEx2.h"

// target = the stored form of text: every "\" that is a character of its own
// becomes "/". Returns 0.
int16_t NormalizePathText(QonZStringEx2& target, const char* text);
// target = text without one trailing "/" (the root "/" itself stays), the
// form handed to the file system. Returns 0.
int16_t ToNativePathText(QonZStringEx2& target, const char* text);
// The text with one "/" appended unless it is at most one character long or
// already ends with "/" or a "\" of its own.
QonZStringEx2 GetFolderTextWithSeparator(const char* text);
