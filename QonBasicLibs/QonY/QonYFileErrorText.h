// Why a file could not be saved, in the words of the program's messages:
// the reason line that follows a message naming the file ("保存先は読み取り
// 専用です。" after the output's path), for the errno value of the failed
// open, write or rename.
#pragma once

#include <string>

// The reason for a want of space (ENOSPC, EDQUOT, EFBIG).
constexpr const char* kQonYDiskFullText = "保存先の空き容量が足りません。";

// The reason line for an errno value: a name too long, a read-only file
// system, no permission, no such folder, a full disk and the others a save
// meets; an errno value without a line of its own is named by the
// system's text for it. "" for 0.
std::string QonYSaveErrorText(int error);
