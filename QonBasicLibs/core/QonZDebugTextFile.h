// The process-wide diagnostic text file "QonZDebugLog.txt" in the user's
// private work folder. It is opened (created without following links) on
// the first text with a banner giving the date and time, runs of identical
// texts are collapsed into dots and a "(xN)" line, and the file is closed
// and reopened at most every ten seconds so that its content reaches the
// disk while the program runs. Any thread may write.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// Formatting buffer: longer results are cut to its size less one.
constexpr int32_t kQonZDebugFormatBytes = 32768;

void QonZDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void QonZDebugVPrintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// Writes the text unchanged (no line end added).
void QonZDebugWriteText(const char* text);
// Closes and reopens the file when texts were written since it was opened.
void QonZDebugFlush();

// The folder of the file: null puts back the private work folder. Closes an
// open file, so the next text opens the file in the new folder.
void QonZDebugSetFolder(const char* folder);
// The clock of the reopening rule, in seconds; null puts back the system's.
void QonZDebugSetClock(int64_t (*now)());
// The full path of the file ("" when no folder can be had).
std::string QonZDebugFilePath();
