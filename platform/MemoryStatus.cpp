// Memory figures from /proc/meminfo and sysconf.
#include "platform/MemoryStatus.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {
namespace {

// Zero stands for "unknown" here: sysconf answers -1 for a figure it cannot give, which would
// become a huge number once cast to unsigned.
uint64_t PagesToBytes(long pages) {
  long size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

bool ReadMeminfo(const char* name, uint64_t* bytes) {
  FILE* f = std::fopen("/proc/meminfo", "re");
  if (!f) return false;
  char text[8192];
  // One byte of the buffer is kept back for the terminator, so at most 8191 bytes are searched.
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  return ParseMeminfoValue(text, name, bytes);
}

}  // namespace

bool ParseMeminfoValue(const char* text, const char* name, uint64_t* bytes) {
  if (!text || !name || !bytes) return false;
  const size_t len = std::strlen(name);
  for (const char* line = text; *line;) {
    // The colon must follow at once, so "Mem" does not match the line "MemTotal:".
    if (std::strncmp(line, name, len) == 0 && line[len] == ':') {
      const char* p = line + len + 1;
      while (*p == ' ' || *p == '\t') ++p;
      // strtoull would accept a minus sign and wrap the value, so a digit is demanded first.
      if (*p < '0' || *p > '9') return false;
      errno = 0;
      char* end = nullptr;
      unsigned long long v = std::strtoull(p, &end, 10);
      if (errno != 0) return false;
      while (*end == ' ' || *end == '\t') ++end;
      uint64_t unit = std::strncmp(end, "kB", 2) == 0 ? 1024 : 1;
      // Dividing the limit tests for overflow before the product is formed; "2048 kB" passes and
      // gives 2097152.
      if (v > UINT64_MAX / unit) return false;
      *bytes = v * unit;
      return true;
    }
    const char* nl = std::strchr(line, '\n');
    if (!nl) break;
    line = nl + 1;
  }
  return false;
}

uint64_t TotalPhysicalMemory() {
  uint64_t b = PagesToBytes(sysconf(_SC_PHYS_PAGES));
  // One GiB stands in when both sources fail, and again below when the line itself reads 0.
  if (b == 0 && !ReadMeminfo("MemTotal", &b)) b = uint64_t{1} << 30;
  return b ? b : uint64_t{1} << 30;
}

uint64_t AvailablePhysicalMemory() {
  uint64_t b = 0;
  if (ReadMeminfo("MemAvailable", &b)) return b;
  return PagesToBytes(sysconf(_SC_AVPHYS_PAGES));
}

}  // namespace plat
