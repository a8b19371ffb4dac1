// File names of the thumbnail cache and the image cache folder.
#include "imaging/elements/CacheFileNames.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "QonBasicLibs/core/QonZCrc32.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "QonBasicLibs/core/QonZTime.h"
#include "QonBasicLibs/QonY/QonYPathComponents.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace cachenames {

namespace {

// Builds, recognises and lists cache file names, and reads, copies and touches the files behind
// them. A name's head is ten characters: six base-32 digits from the path's CRC plus a position,
// three from the source's length and time, and one for the size class. The two Parse functions
// check that layout again, so a change to a digit count or alphabet must be made on both sides.
// The file helpers report failure through their return values.
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ull;

bool IsBase32Digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'V'); }
bool IsClassChar(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }
bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Every character ClassChar gives for the classes 0 to 245: the cache's
// stores take size classes (16, 64, 128: "G", "w" and the byte 0xB7).
bool IsWideClassChar(char c) {
  // The unsigned comparison matters where char is signed: 0xB7 would be negative there and fall
  // below 'A'.
  return (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= static_cast<unsigned char>('A');
}

// Six, three and one characters of the common head.
bool HasHead(const char* name, size_t length, bool (*isClass)(char) = IsClassChar) {
  if (!name || length < 10) return false;
  for (size_t i = 0; i < 9; ++i)
    if (!IsBase32Digit(name[i])) return false;
  return isClass(name[9]);
}

// On a mismatch the latest star takes one more character and matching resumes after it. "*AB"
// against "AAB": the star first takes nothing, B fails against the second A, then the star takes
// one A and the rest fits. Letter case is ignored for ASCII only.
bool Match(const char* p, const char* pe, const char* n, const char* ne) {
  // Greedy star matching with one back-track point.
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (n < ne) {
    if (p < pe && *p == '*') {
      starP = ++p;
      starN = n;
    } else if (p < pe && (*p == '?' || FoldAscii(*p) == FoldAscii(*n))) {
      ++p;
      ++n;
    } else if (starP) {
      p = starP;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pe && *p == '*') ++p;
  return p == pe;
}

}  // namespace

// Counts 100-nanosecond units from 1601; second 0 gives 116444736000000000.
uint64_t FileTimeOfSeconds(int64_t seconds) {
  return (static_cast<uint64_t>(seconds) + kSecondsFrom1601To1970) * 10000000ull;
}

// Encodes the local clock reading as if it were UTC. Two hours ahead of UTC, second 0 reads 02:00
// and gives FileTimeOfSeconds(7200). If the local fields cannot be had, the seconds are used
// unshifted.
uint64_t FileTimeOfLocalSeconds(int64_t seconds) {
  QonZTime t;
  t.SetValue(seconds);
  int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (t.GetLocal(&y, &mo, &d, &h, &mi, &s) != 0) return FileTimeOfSeconds(seconds);
  // Days from civil (proleptic Gregorian), as the fields stand.
  const int64_t yy = y - (mo <= 2 ? 1 : 0);
  const int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
  const int64_t yoe = yy - era * 400;
  // Years start in March here, so a leap day falls at the end. 1 January 1970: yy 1969, era 4, yoe
  // 369, doy 306, doe 135080, and days comes to 0.
  const int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = era * 146097 + doe - 719468;
  return FileTimeOfSeconds(days * 86400 + h * 3600 + mi * 60 + s);
}

// Five bits per digit, filled from the right and padded with zeros: Base32(33, 3) is "011". Bits
// beyond the requested digits are dropped.
std::string Base32(uint32_t value, int digits) {
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  std::string out(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 5) out[static_cast<size_t>(i)] = kDigits[value & 31];
  return out;
}

// Only the text after the first colon counts, so "C:/a" and "D:/a" give the same value.
// Upper-casing works on a copy and leaves the caller's path alone.
uint32_t PathCrc(const char* path) {
  if (!path) return 0;
  const char* colon = std::strchr(path, ':');
  std::string tail(colon ? colon + 1 : path);
  QonZStrUpperSJIS(tail.data());
  return Crc32OfString(tail.c_str());
}

// Six digits hold 30 bits, so the sum wraps there; consecutive positions of one path give
// consecutive values.
std::string PathDigits(const char* path, uint32_t position) {
  return Base32((PathCrc(path) + position) & 0x3FFFFFFFu, 6);
}

std::string KeyDigits(const SourceKey& key) {
  uint8_t bytes[12];
  // Bytes are laid out lowest first by shifts, so the digits do not depend on the machine's byte
  // order.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(key.length >> (8 * i));
  for (int i = 0; i < 8; ++i) bytes[4 + i] = static_cast<uint8_t>(key.time >> (8 * i));
  const uint32_t c = Crc32(bytes, 12);
  // Folds bits 15 to 29 onto the low 15, the amount three digits can hold.
  return Base32((c ^ (c >> 15)) & 0x7FFFu, 3);
}

std::string ClassChar(int32_t cls) {
  // "?" is also MatchPattern's one-character wildcard, so a name built with a negative class works
  // as a pattern for every class.
  if (cls < 0) return "?";
  if (cls < 10) return std::string(1, static_cast<char>('0' + cls));
  return std::string(1, static_cast<char>('A' + cls - 10));
}

// Reads back classes 0 to 35 only; other characters, such as the "w" of class 64, give -1.
int32_t ClassOfName(const char* name) {
  if (!name || std::strlen(name) < 10) return -1;
  const char c = name[9];
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return -1;
}

int16_t ReadFileKey(const char* path, SourceKey* key) {
  plat::PathStatus st;
  if (!path || !plat::QueryPathStatus(path, &st) || (st.attributes & plat::kAttrDirectory)) return 3;
  if (st.writeTime <= 0) return 4;
  // Keeps the low 32 bits of the size, the width KeyDigits hashes. The key is written only on
  // success.
  key->length = static_cast<uint32_t>(st.size);
  key->time = FileTimeOfSeconds(st.writeTime);
  return 0;
}

bool MatchPattern(const char* pattern, const char* name) {
  if (!pattern || !name) return false;
  const size_t pl = std::strlen(pattern);
  const char* pe = pattern + pl;
  const char* ne = name + std::strlen(name);
  if (Match(pattern, pe, name, ne)) return true;
  // "x.*" also takes "x", as the system's listings do.
  return pl >= 2 && pattern[pl - 2] == '.' && pattern[pl - 1] == '*' && Match(pattern, pe - 2, name, ne);
}

std::vector<std::string> ListMatching(const std::string& folder, const char* pattern) {
  std::vector<std::string> out;
  if (folder.empty()) return out;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  // An error ends the loop without throwing: a missing folder gives an empty list, and a later
  // failure keeps the names found so far.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code fe;
    if (!it->is_regular_file(fe)) continue;
    const std::string name = it->path().filename().string();
    if (MatchPattern(pattern, name.c_str())) out.push_back(name);
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// The data goes to a temporary file beside the target and takes the target's name only once
// complete, so a failed read or write leaves an existing target as it was.
bool CopyFileOver(const char* from, const char* to) {
  if (!from || !to) return false;
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  std::string temp;
  plat::File out;
  if (!plat::CreateTempFileBeside(to, &temp, &out)) return false;
  char buffer[65536];
  int64_t offset = 0;
  bool ok = true;
  while (ok && in) {
    in.read(buffer, sizeof buffer);
    // The last read usually comes up short and sets the fail state, so the count decides what is
    // written.
    const int64_t n = in.gcount();
    if (n > 0) ok = out.WriteAt(offset, buffer, n) == n;
    offset += n;
  }
  // bad() separates a real read error from the normal end of file. The mode must be set while the
  // descriptor is still open.
  ok = ok && !in.bad() && fchmod(out.Descriptor(), 0644) == 0 && out.CloseChecked();
  if (ok) ok = plat::RenameFile(temp.c_str(), to);
  if (!ok) plat::RemoveFile(temp.c_str());
  return ok;
}

bool TouchFile(const char* path) {
  // The first entry keeps the access time, the second sets the modification time to now.
  const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  return path && utimensat(AT_FDCWD, path, times, 0) == 0;
}

std::string ExtensionOf(const char* path) {
  if (!path) return "";
  // Cutting at the last slash first keeps a folder's dot out: "/a.b/c" has no extension.
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  const char* dot = std::strrchr(name, '.');
  return dot ? std::string(dot) : std::string();
}

std::string NormalisedPath(const char* path) {
  if (!path) return "";
  QonYPathComponents parts(path, true);
  std::string whole = parts.Join().GetString();
  if (const char* name = parts.GetFileName()) whole += name;
  while (whole.size() > 1 && whole.back() == '/') whole.pop_back();
  return whole;
}

// After the head the name must end or go on with a dot.
int16_t ParseThumbnailName(const char* name, size_t length) {
  if (!HasHead(name, length)) return kNameForeign;
  if (length == 10 || name[10] == '.') return kNameOk;
  return kNameForeign;
}

// After the head come at least two upper-case hex digits, "_", and two numbers joined by "x", each
// with an optional minus: "012345678G1F_640x-480.jpg" passes. Whatever follows the second number
// is not checked.
int16_t ParseCacheImageName(const char* name, size_t length) {
  if (!HasHead(name, length, IsWideClassChar)) return kNameForeign;
  size_t i = 10;
  size_t hex = 0;
  while (i < length && IsUpperHex(name[i])) ++i, ++hex;
  if (hex < 2 || i >= length || name[i] != '_') return kNameForeign;
  ++i;
  for (int part = 0; part < 2; ++part) {
    if (i < length && name[i] == '-') ++i;
    size_t digits = 0;
    while (i < length && IsDigit(name[i])) ++i, ++digits;
    if (digits == 0) return kNameForeign;
    if (part == 0) {
      if (i >= length || name[i] != 'x') return kNameForeign;
      ++i;
    }
  }
  return kNameOk;
}

}  // namespace cachenames
