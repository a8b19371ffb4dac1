// The develop program on damaged and hostile inputs, run as a child whose
// time, peak memory (wait4) and leftovers are watched:
// - damaged copies of every real raw of the shared corpus that the program
//   develops, made here: cut at ten lengths, and the raw frame's width,
//   height, data offset and data length set to 65535, 0x10000000 and
//   0x7FFFFFFF (found by walking the file's TIFF directories or CIFF heap);
//   each ends in time with a failure that says "damaged", under 400 MiB,
//   with no output and no temporary file;
// - a stop signal during a develop, a FIFO as input, runs killed with
//   SIGKILL followed by a normal run: nothing of the runs is left;
// - the output's extension chooses the writer (a TIFF that tiffinfo reads)
//   and an unknown one is refused.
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
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DevelopTestSupport.h"
#include "platform/tests/RequiredTool.h"

namespace {

namespace fs = std::filesystem;
using developtest::HaveTool;
using developtest::kSanitized;
using developtest::Quote;
using developtest::Shell;
using Clock = std::chrono::steady_clock;

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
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
ChildRun Develop(const std::string& raw, const std::string& out, const RunOptions& o) {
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

uint32_t Get(const std::vector<uint8_t>& d, size_t at, int n, bool be) {
  uint32_t v = 0;
  if (at + size_t(n) > d.size()) return 0;
  for (int i = 0; i < n; ++i) v = be ? (v << 8 | d[at + size_t(i)]) : (v | uint32_t(d[at + size_t(i)]) << (8 * i));
  return v;
}

void Put(std::vector<uint8_t>& d, size_t at, int n, bool be, uint32_t v) {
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

void WalkIfds(const std::vector<uint8_t>& d, bool be, uint32_t off, int depth, std::set<uint32_t>* seen,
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
std::vector<Field> TiffFields(const std::vector<uint8_t>& d) {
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

// The CRW's sensor size (record 0x1031) and raw data record (0x2005, its
// offset and length), found in the CIFF heap.
void WalkCiff(const std::vector<uint8_t>& d, size_t start, size_t length, int depth, std::vector<Field>* out) {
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
    } else if ((tag & 0x3FFF) == 0x2005) {
      // The data run from the record's offset on (its length is not what
      // a reader goes by).
      out->push_back({"raw data offset", e + 6, false, 4, false});
    }
  }
}

std::vector<Field> CiffFields(const std::vector<uint8_t>& d) {
  std::vector<Field> fields;
  const size_t header = Get(d, 2, 4, false);
  if (header < 14 || header >= d.size()) return fields;
  WalkCiff(d, header, d.size() - header, 0, &fields);
  return fields;
}

std::vector<uint8_t> WithField(std::vector<uint8_t> d, const Field& f, uint32_t value) {
  if (f.tiff) {
    Put(d, f.at + 2, 2, f.bigEndian, 4);  // LONG
    Put(d, f.at + 4, 4, f.bigEndian, 1);
    Put(d, f.at + 8, 4, f.bigEndian, value);
  } else {
    Put(d, f.at, f.bytes, f.bigEndian, f.bytes == 2 ? std::min<uint32_t>(value, 0xFFFF) : value);
  }
  return d;
}

struct Case {
  std::string name;
  std::vector<uint8_t> bytes;
  std::string extension;
};

// The damaged copies of one corpus raw.
std::vector<Case> DamagedCopies(const fs::path& raw) {
  std::vector<Case> cases;
  const std::vector<uint8_t> d = ReadBytes(raw);
  if (d.size() < 64) return cases;
  const std::string ext = raw.extension().string();
  const std::string stem = raw.parent_path().filename().string();
  // Ten cuts: inside the header, the directories and all through the data.
  for (double part : {0.0, 0.002, 0.01, 0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 0.99}) {
    const size_t n = std::max<size_t>(16, size_t(double(d.size()) * part));
    cases.push_back({stem + " cut to " + std::to_string(n), std::vector<uint8_t>(d.begin(), d.begin() + long(n)), ext});
  }
  const bool ciff = d[0] == 'I' && d.size() > 14 && std::string(d.begin() + 6, d.begin() + 14) == "HEAPCCDR";
  const std::vector<Field> fields = ciff ? CiffFields(d) : TiffFields(d);
  EXPECT_GE(fields.size(), 3u) << raw << ": the frame's fields were not found";
  for (const Field& f : fields)
    for (uint32_t v : {0xFFFFu, 0x10000000u, 0x7FFFFFFFu}) {
      if (!f.tiff && f.bytes == 2 && v != 0xFFFF) continue;  // a 16-bit record holds 65535 at most
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%X", v);
      cases.push_back({stem + " " + f.name + " " + hex, WithField(d, f, v), ext});
    }
  return cases;
}

std::vector<fs::path> CorpusRaws() {
  std::vector<fs::path> files;
  for (const char* kind : {"NEF", "CRW", "DNG"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(QON_TEST_CORPUS_DIR) / kind, ec))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class DevelopDamage : public ::testing::Test {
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

TEST_F(DevelopDamage, DamagedCopiesOfEveryCorpusRawEndInTimeAsDamaged) {
  const std::vector<fs::path> raws = CorpusRaws();
  if (raws.empty()) GTEST_SKIP() << "no NEF, CRW or DNG files in " << QON_TEST_CORPUS_DIR;
  std::vector<Case> cases;
  for (const fs::path& raw : raws) {
    std::vector<Case> some = DamagedCopies(raw);
    std::move(some.begin(), some.end(), std::back_inserter(cases));
  }
  const double limit = kSanitized ? 60 : 10;
  // Four at a time, each in its own output folder.
  struct Outcome {
    ChildRun run;
    std::vector<std::string> left;
  };
  std::vector<Outcome> outcomes(cases.size());
  const size_t kParallel = 4;
  for (size_t first = 0; first < cases.size(); first += kParallel) {
    std::vector<std::future<void>> running;
    for (size_t i = first; i < std::min(cases.size(), first + kParallel); ++i) {
      running.push_back(std::async(std::launch::async, [&, i] {
        const std::string folder = root_ + "/out/" + std::to_string(i);
        fs::create_directories(folder);
        const std::string raw = root_ + "/case" + std::to_string(i) + cases[i].extension;
        WriteBytes(raw, cases[i].bytes);
        RunOptions o = Options();
        o.limitSeconds = limit + 5;
        outcomes[i].run = Develop(raw, folder + "/developed.jpg", o);
        outcomes[i].left = Names(folder);
        fs::remove(raw);
      }));
    }
    for (auto& r : running) r.get();
  }
  double slowest = 0;
  long largest = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const ChildRun& r = outcomes[i].run;
    slowest = std::max(slowest, r.seconds);
    largest = std::max(largest, r.peakKiB);
    EXPECT_TRUE(r.exited) << "signal " << r.signal << ": " << r.err;
    EXPECT_LT(r.seconds, limit);
    EXPECT_EQ(r.exit, 1) << r.err;
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
    // One line, its status at most once.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.find("(status "), r.err.rfind("(status ")) << r.err;
    if (!kSanitized) {
      EXPECT_LT(r.peakKiB, 400L << 10);
    }
    EXPECT_EQ(outcomes[i].left, std::vector<std::string>()) << "the run wrote into the output folder";
  }
  std::printf("%zu damaged copies: slowest %.2f s, largest peak %ld MiB\n", cases.size(), slowest, largest >> 10);
  EXPECT_EQ(LeftInWorkFolder(), std::vector<std::string>());
}

TEST_F(DevelopDamage, AStopSignalDuringADevelopEndsItWithinASecondLeavingNothing) {
  std::vector<std::string> raws;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(QON_TEST_CORPUS_DIR) / "NEF", ec))
    if (e.is_regular_file()) raws.push_back(e.path().string());
  if (raws.empty()) GTEST_SKIP() << "no NEF files in " << QON_TEST_CORPUS_DIR;
  std::sort(raws.begin(), raws.end());
  // The frame as the camera wrote it, and the same claiming 65535 x 65535.
  const std::vector<uint8_t> d = ReadBytes(raws[0]);
  std::vector<uint8_t> bomb = d;
  for (const Field& f : TiffFields(d))
    if (f.name == "width" || f.name == "height") bomb = WithField(bomb, f, 0xFFFF);
  const std::string bombPath = root_ + "/bomb.nef";
  WriteBytes(bombPath, bomb);
  for (const std::string& raw : {raws[0], bombPath}) {
    for (int signal : {SIGTERM, SIGINT}) {
      SCOPED_TRACE(raw + " signal " + std::to_string(signal));
      RunOptions o = Options();
      o.signalAfterMs = 500;
      o.signal = signal;
      const std::string out = root_ + "/out/stopped.jpg";
      const ChildRun r = Develop(raw, out, o);
      if (r.afterSignal < 0) {
        // It ended before the signal: a refusal, or a develop quicker than
        // half a second; either way it leaves nothing but its output.
        EXPECT_TRUE(r.exit == 0 || r.err.find("damaged") != std::string::npos) << r.err;
        fs::remove(out);
      } else {
        EXPECT_LT(r.afterSignal, kSanitized ? 5.0 : 1.0);
        // The signal may also come while a refusal of a damaged file is
        // on its way out (a slow instrumented start-up): that refusal stands.
        EXPECT_TRUE(r.signal == signal || r.exit == 0 || r.err.find("damaged") != std::string::npos) << r.err;
        if (r.signal == signal && fs::exists(out)) {
          // The signal came after the output had been put in place: then it
          // is the whole picture, never a part of one under the final name.
          const std::vector<uint8_t> jpeg = ReadBytes(out);
          ASSERT_GE(jpeg.size(), 4u);
          EXPECT_TRUE(jpeg[0] == 0xFF && jpeg[1] == 0xD8 && jpeg[jpeg.size() - 2] == 0xFF && jpeg.back() == 0xD9)
              << "a stopped develop left a cut JPEG under the output's name";
        }
        fs::remove(out);
        std::printf("%s: gone %.3f s after signal %d\n", fs::path(raw).filename().c_str(), r.afterSignal, signal);
      }
      EXPECT_EQ(Names(root_ + "/out"), std::vector<std::string>());
      EXPECT_EQ(LeftInWorkFolder(), std::vector<std::string>());
    }
  }
}

TEST_F(DevelopDamage, AFifoAsInputIsRefusedAtOnce) {
  const std::string fifo = root_ + "/input.nef";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  RunOptions o = Options();
  o.limitSeconds = 10;
  const ChildRun r = Develop(fifo, root_ + "/out/fifo.jpg", o);
  EXPECT_TRUE(r.exited) << "signal " << r.signal;
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
  EXPECT_LT(r.seconds, 1.0);
  EXPECT_EQ(Names(root_ + "/out"), std::vector<std::string>());
}

TEST_F(DevelopDamage, RunsKilledAtRandomMomentsLeaveNothingOnceAnotherRunHasWritten) {
  const std::string raw = QON_SAMPLE_RAW;
  if (!fs::exists(raw)) GTEST_SKIP() << "the bundled sample is missing: " << raw;
  const std::string out = root_ + "/out/developed.jpg";
  const ChildRun whole = Develop(raw, out, Options());
  ASSERT_EQ(whole.exit, 0) << whole.err;
  fs::remove(out);
  std::mt19937 random(205);
  const int wholeMs = int(whole.seconds * 1000);
  for (int i = 0; i < 10; ++i) {
    RunOptions o = Options();
    o.signal = SIGKILL;
    o.signalAfterMs = int(random() % unsigned(wholeMs + 1));
    Develop(raw, out, o);
  }
  fs::remove(out);
  const ChildRun last = Develop(raw, out, Options());
  ASSERT_EQ(last.exit, 0) << last.err;
  EXPECT_EQ(Names(root_ + "/out"), std::vector<std::string>{"developed.jpg"});
  EXPECT_EQ(LeftInWorkFolder(), std::vector<std::string>());
}

TEST_F(DevelopDamage, TheOutputsExtensionChoosesTheWriter) {
  const std::string raw = QON_SAMPLE_RAW;
  if (!fs::exists(raw)) GTEST_SKIP() << "the bundled sample is missing: " << raw;
  if (!HaveTool("tiffinfo")) QON_SKIP_WITHOUT_TOOL("tiffinfo", "libtiff-tools");
  const std::string tif = root_ + "/out/developed.TIF";
  const ChildRun r = Develop(raw, tif, Options());
  ASSERT_EQ(r.exit, 0) << r.err;
  const auto info = Shell("tiffinfo " + Quote(tif) + " 2>&1");
  EXPECT_EQ(info.exit, 0) << info.out;
  EXPECT_NE(info.out.find("Image Width: 2272 Image Length: 1704"), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find("rror"), std::string::npos) << info.out;
  fs::remove(tif);
  for (const char* name : {"developed.png", "developed", "developed.jpg.part"}) {
    SCOPED_TRACE(name);
    const ChildRun refused = Develop(raw, root_ + "/out/" + name, Options());
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find(".jpg"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(".tif"), std::string::npos) << refused.err;
    EXPECT_EQ(Names(root_ + "/out"), std::vector<std::string>());
  }
}

TEST_F(DevelopDamage, AnOutputNameAsLongAsTheFileSystemTakesIsWritten) {
  const std::string raw = QON_SAMPLE_RAW;
  if (!fs::exists(raw)) GTEST_SKIP() << "the bundled sample is missing: " << raw;
  const std::string name = std::string(250, 'n') + ".jpg";
  const ChildRun r = Develop(raw, root_ + "/out/" + name, Options());
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(Names(root_ + "/out"), std::vector<std::string>{name});
}

}  // namespace

namespace {

TEST_F(DevelopDamage, AFallbackWorkFolderIsReusedByTheNextRun) {
  // The usual work folder's name is taken by a file: each run falls back
  // to a folder of its own making, the same one every time.
  const std::string usual = root_ + "/tmp/qon-" + std::to_string(::geteuid());
  { std::ofstream(usual) << "not a folder"; }
  const std::string raw = QON_SAMPLE_RAW;
  if (!fs::exists(raw)) GTEST_SKIP() << "the bundled sample is missing: " << raw;
  for (int run = 0; run < 2; ++run) {
    const ChildRun r = Develop(raw, root_ + "/out/x.jpg", Options());
    EXPECT_EQ(r.exit, 0) << r.err;
  }
  std::vector<std::string> fallbacks;
  for (const std::string& name : Names(root_ + "/tmp"))
    if (name.rfind("qon-" + std::to_string(::geteuid()) + "-", 0) == 0) fallbacks.push_back(name);
  EXPECT_EQ(fallbacks.size(), 1u);
  EXPECT_EQ(LeftInWorkFolder(), std::vector<std::string>());
}

}  // namespace
