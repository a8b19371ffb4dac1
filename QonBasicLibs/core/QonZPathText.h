// Stored and file-system forms of path texts. Stored path texts use "/" as
// separator; on this platform the file system takes "/" as well. A path goes
// through the escape form while its separators are worked on, so a trail
// byte that equals "\" is never mistaken for one.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStringEx2.h"

// target = the stored form of text: every "\" that is a character of its own
// becomes "/". target ends up empty when the text does not convert back to
// the process code page. Returns 0.
int16_t NormalizePathText(QonZStringEx2& target, const char* text);
// target = text without one trailing "/" (the root "/" itself stays), the
// form handed to the file system. Returns 0.
int16_t ToNativePathText(QonZStringEx2& target, const char* text);
// The text with one "/" appended unless it is at most one character long or
// already ends with "/" or a "\" of its own; empty when the text does not
// convert back to the process code page.
QonZStringEx2 GetFolderTextWithSeparator(const char* text);
