// Diagnostic text file: banner, repeat collapsing, periodic reopening.
#include "QonBasicLibs/core/QonZDebugTextFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "platform/PrivateWorkFolder.h"

namespace {

constexpr const char* kFileName = "QonZDebugLog.txt";
constexpr int64_t kReopenSeconds = 10;

int64_t SystemSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

struct DebugFile {
  uint8_t lock = 0;
  FILE* file = nullptr;
  std::string folder;  // empty: the private work folder
  std::string path;    // fixed at the first opening
  bool dirty = false;
  int64_t openTime = 0;
  QonZStringEx2* lastText = nullptr;
  int32_t repeats = 0;
  int64_t (*clock)() = SystemSeconds;
};

DebugFile& State() {
  static DebugFile* d = new DebugFile;
  return *d;
}

std::string PathOf(const DebugFile& d) {
  std::string folder = d.folder.empty() ? plat::PrivateWorkFolder() : d.folder;
  return folder.empty() ? "" : folder + "/" + kFileName;
}

// Opens for appending; a link in the file's place is refused and a created
// file is the user's alone.
FILE* OpenAppend(const std::string& path) {
  if (path.empty()) return nullptr;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, "a");
  if (!f) ::close(fd);
  return f;
}

void Reopen(DebugFile& d) {
  if (!d.file || !d.dirty) return;
  std::fclose(d.file);
  d.file = OpenAppend(d.path);
  d.dirty = false;
  d.openTime = d.clock();
}

}  // namespace

void QonZDebugVPrintf(const char* format, va_list args) {
  if (!format) return;
  std::unique_ptr<char[]> buf(new char[kQonZDebugFormatBytes]);
  std::vsnprintf(buf.get(), kQonZDebugFormatBytes, format, args);
  QonZDebugWriteText(buf.get());
}

void QonZDebugPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  QonZDebugVPrintf(format, args);
  va_end(args);
}

void QonZDebugWriteText(const char* text) {
  DebugFile& d = State();
  {
    QonZSpinLockGuard guard(&d.lock);
    if (!d.file) {
      if (d.path.empty()) d.path = PathOf(d);
      d.file = OpenAppend(d.path);
      if (!d.file) return;
      std::time_t now = std::time(nullptr);
      std::tm t{};
      localtime_r(&now, &t);
      std::fprintf(d.file, "--- Open Debug File %04d/%02d/%02d %02d:%02d:%02d ---\n", t.tm_year + 1900,
                   t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
      d.dirty = true;
      d.openTime = d.clock();
    }
    if (!text || !*text) return;
    if (!d.lastText) d.lastText = new QonZStringEx2;
    if (*d.lastText == text) {
      std::fputc('.', d.file);
      ++d.repeats;
    } else {
      if (d.repeats > 0) std::fprintf(d.file, "(x%d)\n", d.repeats + 1);
      d.repeats = 0;
      std::fputs(text, d.file);
      *d.lastText = text;
    }
    d.dirty = true;
    // Checked under the lock: another thread's reopening writes the time.
    if (d.clock() - d.openTime > kReopenSeconds) Reopen(d);
  }
}

void QonZDebugFlush() {
  DebugFile& d = State();
  QonZSpinLockGuard guard(&d.lock);
  Reopen(d);
}

void QonZDebugSetFolder(const char* folder) {
  DebugFile& d = State();
  QonZSpinLockGuard guard(&d.lock);
  if (d.file) std::fclose(d.file);
  d.file = nullptr;
  d.folder = folder ? folder : "";
  d.path.clear();
  d.dirty = false;
}

void QonZDebugSetClock(int64_t (*now)()) {
  DebugFile& d = State();
  QonZSpinLockGuard guard(&d.lock);
  d.clock = now ? now : SystemSeconds;
}

std::string QonZDebugFilePath() {
  DebugFile& d = State();
  QonZSpinLockGuard guard(&d.lock);
  return d.path.empty() ? PathOf(d) : d.path;
}
