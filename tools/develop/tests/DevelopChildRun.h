// The develop program run as a child whose time, peak memory (wait4) and
// stderr are watched, and where a raw file's frame fields lie (TIFF
// directories, CIFF heap): the harness of the tests that damage raw files.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

namespace developtest {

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
  long long tempBytes = -1; // what the temporary output held when the signal went (signalOnTempIn)
  long peakKiB = 0;
  std::string err;
};

struct RunOptions {
  std::string tmpdir;        // TMPDIR of the child
  int signalAfterMs = -1;    // sends signal this long after the start
  // Sends signal once a temporary output file (".qon-*") in this folder
  // holds at least signalAtTempBytes bytes (the writer has begun).
  std::string signalOnTempIn;
  long long signalAtTempBytes = 1;
  int signal = SIGTERM;
  double limitSeconds = 30;  // SIGKILL after this long
  long fileSizeLimit = -1;   // RLIMIT_FSIZE of the child in bytes (ulimit -f)
};

// The bytes of the largest temporary output file (".qon-*") in folder; -1
// when there is none.
inline long long TempOutputBytes(const std::string& folder) {
  long long most = -1;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (e.path().filename().string().rfind(".qon-", 0) != 0) continue;
    std::error_code sizeError;
    const auto n = fs::file_size(e.path(), sizeError);
    if (!sizeError) most = std::max(most, static_cast<long long>(n));
  }
  return most;
}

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
    if (o.fileSizeLimit >= 0) {
      const struct rlimit limit {rlim_t(o.fileSizeLimit), rlim_t(o.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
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
    const bool watching = !signalled && !o.signalOnTempIn.empty();
    long long temp = -1;
    if (watching) temp = TempOutputBytes(o.signalOnTempIn);
    if (!signalled && ((o.signalAfterMs >= 0 && ms >= o.signalAfterMs) || (watching && temp >= o.signalAtTempBytes))) {
      ::kill(pid, o.signal);
      signalled = true;
      signalAt = Clock::now();
      r.tempBytes = temp;
    }
    if (ms > o.limitSeconds * 1000) ::kill(pid, SIGKILL);
    // The writer's phase lasts tens of milliseconds: it is watched closely.
    std::this_thread::sleep_for(watching ? std::chrono::microseconds(250) : std::chrono::microseconds(2000));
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

// ---- where the frame's fields are ------------------------------------------

// One 32-bit value of the file the damage replaces: a TIFF entry (its type
// becomes LONG, count 1) or a CIFF word.
struct Field {
  std::string name;
  size_t at = 0;     // the TIFF entry, or the CIFF value
  bool tiff = true;
  int bytes = 4;     // CIFF values: 2 or 4
  bool bigEndian = false;
};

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

// The raw frame's fields of a TIFF-based raw: the directory with the
// largest width x height (the sensor data, not a preview).
inline std::vector<Field> TiffFields(const std::vector<uint8_t>& d) {
  const bool be = d.size() > 8 && d[0] == 'M';
  std::vector<Ifd> ifds;
  std::set<uint32_t> seen;
  WalkIfds(d, be, Get(d, 4, 4, be), 0, &seen, &ifds);
  const Ifd* best = nullptr;
  uint64_t bestArea = 0;
  for (const Ifd& ifd : ifds) {
    const size_t w = ifd.Entry(256), h = ifd.Entry(257);
    if (!w || !h) continue;
    auto value = [&](size_t e) { return Get(d, e + 8, Get(d, e + 2, 2, be) == 3 ? 2 : 4, be); };
    const uint64_t area = uint64_t(value(w)) * value(h);
    if (area > bestArea) best = &ifd, bestArea = area;
  }
  std::vector<Field> fields;
  if (!best) return fields;
  const std::pair<uint16_t, const char*> kTags[] = {{256, "width"},      {257, "height"},         {273, "strip offset"},
                                                    {279, "strip bytes"}, {324, "tile offset"},     {325, "tile bytes"}};
  for (const auto& t : kTags) {
    const size_t e = best->Entry(t.first);
    if (!e) continue;
    // A one-value entry holds the value in place; of a longer LONG array
    // the first value is damaged.
    const uint32_t count = Get(d, e + 4, 4, be);
    if (count == 1) {
      fields.push_back({t.second, e, true, 4, be});
    } else if (Get(d, e + 2, 2, be) == 4 && Get(d, e + 8, 4, be) + 4 <= d.size()) {
      fields.push_back({std::string("first ") + t.second, Get(d, e + 8, 4, be), false, 4, be});
    }
  }
  return fields;
}

// The CRW's sensor size (record 0x1031), camera name record (0x080a, its
// offset and first bytes) and raw data record (0x2005, its offset), found
// in the CIFF heap.
inline void WalkCiff(const std::vector<uint8_t>& d, size_t start, size_t length, int depth, std::vector<Field>* out) {
  if (length < 4 || start + length > d.size() || depth > 4) return;
  const size_t table = start + Get(d, start + length - 4, 4, false);
  if (table + 2 > d.size()) return;
  const uint32_t n = Get(d, table, 2, false);
  for (uint32_t i = 0; i < n && table + 2 + 10 * (i + 1) <= d.size(); ++i) {
    const size_t e = table + 2 + 10 * size_t(i);
    const uint16_t tag = uint16_t(Get(d, e, 2, false));
    const uint32_t size = Get(d, e + 2, 4, false), offset = Get(d, e + 6, 4, false);
    const int kind = (tag >> 8) & 0x38;
    if ((tag & 0xC000) == 0 && (kind == 0x28 || kind == 0x30)) {
      WalkCiff(d, start + offset, size, depth + 1, out);
    } else if ((tag & 0x3FFF) == 0x1031 && (tag & 0xC000) == 0) {
      out->push_back({"sensor width", start + offset + 2, false, 2, false});
      out->push_back({"sensor height", start + offset + 4, false, 2, false});
    } else if ((tag & 0x3FFF) == 0x080a && (tag & 0xC000) == 0) {
      // The camera name record (maker and model, each ended by a NUL).
      out->push_back({"camera name offset", e + 6, false, 4, false});
      out->push_back({"camera name", start + offset, false, 4, false});
    } else if ((tag & 0x3FFF) == 0x2005) {
      // The data run from the record's offset on (its length is not what
      // a reader goes by).
      out->push_back({"raw data offset", e + 6, false, 4, false});
    }
  }
}

inline std::vector<Field> CiffFields(const std::vector<uint8_t>& d) {
  std::vector<Field> fields;
  const size_t header = Get(d, 2, 4, false);
  if (header < 14 || header >= d.size()) return fields;
  WalkCiff(d, header, d.size() - header, 0, &fields);
  return fields;
}

inline std::vector<uint8_t> WithField(std::vector<uint8_t> d, const Field& f, uint32_t value) {
  if (f.tiff) {
    Put(d, f.at + 2, 2, f.bigEndian, 4);  // LONG
    Put(d, f.at + 4, 4, f.bigEndian, 1);
    Put(d, f.at + 8, 4, f.bigEndian, value);
  } else {
    Put(d, f.at, f.bytes, f.bigEndian, f.bytes == 2 ? std::min<uint32_t>(value, 0xFFFF) : value);
  }
  return d;
}

// A test's own folder: root_/out for outputs, root_/tmp as the children's
// TMPDIR (where their work folders go).
class RunFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    char templ[] = "/tmp/develop-damage-test-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    root_ = templ;
    fs::create_directories(root_ + "/out");
    ASSERT_EQ(::mkdir((root_ + "/tmp").c_str(), 0700), 0);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  RunOptions Options() const {
    RunOptions o;
    o.tmpdir = root_ + "/tmp";
    return o;
  }
  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // What the runs left in the work folder: settings folders and the like.
  std::vector<std::string> LeftInWorkFolder() const {
    std::vector<std::string> left;
    for (const std::string& work : Names(root_ + "/tmp"))
      for (const std::string& name : Names(root_ + "/tmp/" + work))
        if (name.rfind("develop-settings-", 0) == 0) left.push_back(work + "/" + name);
    return left;
  }

  std::string root_;
};

}  // namespace developtest
