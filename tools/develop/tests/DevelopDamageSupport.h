// The develop program run as a child on damaged copies of raw files: its
// time, peak memory (wait4), exit and message; and the walk of a TIFF
// file's directories that finds where the copies are damaged.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace developdamage {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ---- the child -------------------------------------------------------------

struct ChildRun {
  bool exited = false;
  int exit = -1;
  int signal = 0;
  double seconds = 0;       // start to end
  double afterSignal = -1;  // the stop signal to the end
  long peakKiB = 0;
  std::string err;
};

struct RunOptions {
  std::string tmpdir;        // TMPDIR of the child
  int signalAfterMs = -1;    // sends signal this long after the start
  int signal = SIGTERM;
  double limitSeconds = 30;  // SIGKILL after this long
};

// Runs the develop program on raw and out; stderr is kept.
inline ChildRun Develop(const std::string& raw, const std::string& out, const RunOptions& o) {
  ChildRun r;
  char errName[] = "/tmp/develop-damage-err-XXXXXX";
  const int errFd = ::mkstemp(errName);
  if (errFd < 0) return r;
  ::unlink(errName);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(errFd, 2);
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    if (!o.tmpdir.empty()) ::setenv("TMPDIR", o.tmpdir.c_str(), 1);
    ::execl(QON_DEVELOP_PROGRAM, QON_DEVELOP_PROGRAM, raw.c_str(), out.c_str(), static_cast<char*>(nullptr));
    ::_exit(121);
  }
  int status = 0;
  struct rusage usage {};
  bool signalled = false;
  Clock::time_point signalAt;
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid || done < 0) break;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!signalled && o.signalAfterMs >= 0 && ms >= o.signalAfterMs) {
      ::kill(pid, o.signal);
      signalled = true;
      signalAt = Clock::now();
    }
    if (ms > o.limitSeconds * 1000) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto end = Clock::now();
  r.seconds = std::chrono::duration<double>(end - start).count();
  if (signalled) r.afterSignal = std::chrono::duration<double>(end - signalAt).count();
  r.exited = WIFEXITED(status);
  r.exit = r.exited ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  r.peakKiB = usage.ru_maxrss;
  char buf[4096];
  ::lseek(errFd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(errFd, buf, sizeof buf)) > 0;) r.err.append(buf, size_t(n));
  ::close(errFd);
  return r;
}

// ---- the directories of a TIFF file ---------------------------------------

inline uint32_t Get(const std::vector<uint8_t>& d, size_t at, int n, bool be) {
  uint32_t v = 0;
  if (at + size_t(n) > d.size()) return 0;
  for (int i = 0; i < n; ++i) v = be ? (v << 8 | d[at + size_t(i)]) : (v | uint32_t(d[at + size_t(i)]) << (8 * i));
  return v;
}

inline void Put(std::vector<uint8_t>& d, size_t at, int n, bool be, uint32_t v) {
  for (int i = 0; i < n; ++i) d[at + size_t(i)] = uint8_t(be ? v >> (8 * (n - 1 - i)) : v >> (8 * i));
}

// The directories of a TIFF file (IFD chain and SubIFDs), each as its
// entries' positions by tag.
struct Ifd {
  std::vector<std::pair<uint16_t, size_t>> entries;
  size_t Entry(uint16_t tag) const {
    for (const auto& e : entries)
      if (e.first == tag) return e.second;
    return 0;
  }
};

inline void WalkIfds(const std::vector<uint8_t>& d, bool be, uint32_t off, int depth, std::set<uint32_t>* seen,
              std::vector<Ifd>* out) {
  while (off >= 8 && off + 2 <= d.size() && depth < 6 && seen->insert(off).second) {
    const uint32_t n = Get(d, off, 2, be);
    Ifd ifd;
    for (uint32_t i = 0; i < n && off + 2 + 12 * (i + 1) <= d.size(); ++i) {
      const size_t e = off + 2 + 12 * size_t(i);
      const uint16_t tag = uint16_t(Get(d, e, 2, be));
      ifd.entries.push_back({tag, e});
      if (tag == 330) {  // SubIFDs
        const uint32_t count = Get(d, e + 4, 4, be), value = Get(d, e + 8, 4, be);
        for (uint32_t k = 0; k < count && k < 8; ++k)
          WalkIfds(d, be, count == 1 ? value : Get(d, value + 4 * size_t(k), 4, be), depth + 1, seen, out);
      }
    }
    out->push_back(ifd);
    off = Get(d, off + 2 + 12 * size_t(n), 4, be);
  }
}

}  // namespace developdamage
