// File names of the thumbnail cache and the image cache folder: both begin
// with six base-32 digits of the CRC-32 of the upper-cased source path
// (from behind its first ":"), three base-32 digits of a 15-bit hash of the
// source's length and time, and a class character. Also the ASCII-caseless
// listing patterns of the two caches and the grammar that guards their trims.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cachenames {

// The source key: L, the low 32 bits of the length, and T, a 64-bit count of
// 100 ns since 1601.
struct SourceKey {
  uint32_t length = 0;
  uint64_t time = 0;
};

// Seconds since 1970 as 100 ns since 1601.
uint64_t FileTimeOfSeconds(int64_t seconds);
// Seconds since 1970 split into local fields and taken back as a file time
// without a time-zone step.
uint64_t FileTimeOfLocalSeconds(int64_t seconds);

// Base-32 digits "0".."9", "A".."V", most significant first.
std::string Base32(uint32_t value, int digits);
// CRC-32 of the path from behind its first ":", upper-cased (Shift-JIS
// double-byte characters unchanged).
uint32_t PathCrc(const char* path);
// Six digits of the low 30 bits of PathCrc(path) + position.
std::string PathDigits(const char* path, uint32_t position = 0);
// Three digits of the 15-bit fold of the 12-byte key.
std::string KeyDigits(const SourceKey& key);
// "0".."9" for 0..9, "A" + k - 10 from 10 on; "?" for -1.
std::string ClassChar(int32_t cls);
// The class a file name carries at index 9 ("0".."9", "A".."Z"), or -1.
int32_t ClassOfName(const char* name);

// The key of an existing file from its modification time. 3 when the file
// does not exist, 4 when it has no time; 0 otherwise.
int16_t ReadFileKey(const char* path, SourceKey* key);

// Whether name matches pattern: "*" any run, "?" any one character, ASCII
// letters without regard to case; a pattern ending in ".*" also matches
// names without a dot there.
bool MatchPattern(const char* pattern, const char* name);
// The names (not folders) of folder that match pattern, in sorted order.
std::vector<std::string> ListMatching(const std::string& folder, const char* pattern);

// Copies from onto to (replacing it) through a temporary beside it; the
// copy is the user's to write. False when anything fails (to is unchanged).
bool CopyFileOver(const char* from, const char* to);
// Sets a file's modification time to now, its access time unchanged.
bool TouchFile(const char* path);
// The extension of a path's file name with its dot, or "".
std::string ExtensionOf(const char* path);
// Path text normalised whole ("." and ".." removed, no trailing separator).
std::string NormalisedPath(const char* path);

// Statuses of the name readers.
constexpr int16_t kNameOk = 0;
constexpr int16_t kNameForeign = 1;
// Whether a file name is one of the thumbnail cache's: six and three base-32
// digits, a class character, then the end or an extension.
int16_t ParseThumbnailName(const char* name, size_t length);
// Whether a file name is one of the image cache's: six and three base-32
// digits, a class character ("0".."9", or "A" and any character above it,
// as the stores write classes up to 245), then "%02X_%dx%d" (and any
// suffix).
int16_t ParseCacheImageName(const char* name, size_t length);

}  // namespace cachenames
