// The develop program against odd outputs, a raw file cut while it is read,
// memory limits and stop signals: it never replaces what is not a file,
// never follows a link at the output, never dies of a signal it did not
// get, and leaves no file of a stopped run behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Under the sanitizers a develop takes many times as long: fewer runs.
constexpr bool kSanitized = QON_DEVELOP_SANITIZED;

struct Outcome {
  bool exited = false;
  int exit = -1;    // when exited
  int signal = 0;   // when ended by a signal
  std::string err;  // standard error
};

struct RunOptions {
  std::string cwd;
  std::string tmpdir;          // TMPDIR of the child when set
  rlim_t addressLimit = 0;     // RLIMIT_AS when set
  int stopAfterMs = -1;        // SIGTERM after this long when >= 0
  int stopSignal = SIGTERM;
  std::string truncate;        // file cut to truncateTo after stopAfterMs
  off_t truncateTo = 0;
};

// Runs the develop program on raw and out (no shell: the names go as they are).
Outcome Develop(const std::string& raw, const std::string& out, const RunOptions& o = {}) {
  Outcome r;
  char errName[] = "/tmp/develop-saving-err-XXXXXX";
  const int errFd = ::mkstemp(errName);
  if (errFd < 0) return r;
  ::unlink(errName);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(errFd, 2);
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, 1);
    if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) ::_exit(120);
    if (!o.tmpdir.empty()) ::setenv("TMPDIR", o.tmpdir.c_str(), 1);
    if (o.addressLimit) {
      struct rlimit lim {o.addressLimit, o.addressLimit};
      ::setrlimit(RLIMIT_AS, &lim);
    }
    ::execl(QON_DEVELOP_PROGRAM, QON_DEVELOP_PROGRAM, raw.c_str(), out.c_str(), static_cast<char*>(nullptr));
    ::_exit(121);
  }
  if (pid < 0) {
    ::close(errFd);
    return r;
  }
  if (o.stopAfterMs >= 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(o.stopAfterMs));
    if (!o.truncate.empty()) {
      EXPECT_EQ(::truncate(o.truncate.c_str(), o.truncateTo), 0);
    } else {
      ::kill(pid, o.stopSignal);
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.exited = WIFEXITED(status);
  r.exit = r.exited ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  char buf[4096];
  ::lseek(errFd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(errFd, buf, sizeof buf)) > 0;) r.err.append(buf, static_cast<size_t>(n));
  ::close(errFd);
  return r;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Everything under a folder, links not followed: kind, size, link target
// and the bytes of regular files.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> m;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string p = it->path().string();
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) continue;
    std::string v = std::to_string(st.st_mode) + ":";
    if (S_ISREG(st.st_mode)) v += ReadAll(p);
    if (S_ISLNK(st.st_mode)) v += fs::read_symlink(p, ec).string();
    m[p.substr(root.size())] = v;
  }
  return m;
}

class DevelopSaving : public ::testing::Test {
protected:
  void SetUp() override {
    raw_ = QON_SAMPLE_RAW;
    if (!fs::exists(raw_)) GTEST_SKIP() << "the bundled sample is missing: " << raw_;
    char templ[] = "/tmp/develop-saving-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    root_ = templ;
    ASSERT_EQ(::mkdir((root_ + "/out").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root_ + "/elsewhere").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root_ + "/tmp").c_str(), 0700), 0);
  }
  void TearDown() override {
    if (root_.empty()) return;
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(root_, ec))
      if (e.is_directory(ec)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }
  // The develop with its work folder inside the test's own folder.
  RunOptions Options() const {
    RunOptions o;
    o.tmpdir = root_ + "/tmp";
    return o;
  }
  // Files the runs left in the work folder besides the private folder itself.
  std::vector<std::string> LeftInWorkFolder() const {
    std::vector<std::string> left;
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(root_ + "/tmp", ec))
      if (!e.is_directory(ec)) left.push_back(e.path().string());
    return left;
  }
  std::string raw_, root_;
};

struct TargetCase {
  const char* name;
  // Makes the target under the test folder; returns its path ("" to skip).
  std::string (*make)(const std::string& root, std::string* skip);
  bool writes;          // the develop succeeds
  const char* message;  // a part of the refusal
};

const TargetCase kTargets[] = {
    {"fifo",
     [](const std::string& root, std::string*) {
       const std::string p = root + "/out/pipe.jpg";
       return ::mkfifo(p.c_str(), 0644) == 0 ? p : std::string();
     },
     false, "device, FIFO or socket"},
    {"device",
     [](const std::string& root, std::string* skip) {
       // The null device made in the test's folder (needs root); never the
       // system's own node.
       const std::string p = root + "/out/null.jpg";
       if (::mknod(p.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
         *skip = "cannot make a device node here (not root)";
         return std::string();
       }
       return p;
     },
     false, "device, FIFO or socket"},
    {"folder",
     [](const std::string& root, std::string*) {
       const std::string p = root + "/out/folder.jpg";
       return ::mkdir(p.c_str(), 0755) == 0 ? p : std::string();
     },
     false, "is a folder"},
    {"dot", [](const std::string& root, std::string*) { return root + "/out/."; }, false, "is a folder"},
    {"dotdot", [](const std::string& root, std::string*) { return root + "/out/.."; }, false, "is a folder"},
    {"link to a file elsewhere",
     [](const std::string& root, std::string*) {
       const std::string p = root + "/out/link.jpg";
       return ::symlink("../elsewhere/keep.jpg", p.c_str()) == 0 ? p : std::string();
     },
     true, nullptr},
    {"name with byte 0xFF", [](const std::string& root, std::string*) { return root + "/out/a\xff" "b.jpg"; },
     true, nullptr},
    {"read-only folder",
     [](const std::string& root, std::string* skip) {
       if (::geteuid() == 0) {
         *skip = "running as root: permissions do not stop root's writes";
         return std::string();
       }
       const std::string folder = root + "/out/locked";
       if (::mkdir(folder.c_str(), 0555) != 0) return std::string();
       return folder + "/x.jpg";
     },
     false, "/out/locked is not writable"},
};

TEST_F(DevelopSaving, OutputTargetsAreReplacedOnlyWhenTheyAreFilesOrLinks) {
  const std::string keep = root_ + "/elsewhere/keep.jpg";
  const std::string keepBytes = "the test's own file, not to be touched\n";
  std::ofstream(keep, std::ios::binary) << keepBytes;
  for (const TargetCase& c : kTargets) {
    SCOPED_TRACE(c.name);
    std::string skip;
    const std::string target = c.make(root_, &skip);
    if (target.empty()) {
      ASSERT_FALSE(skip.empty()) << "the case could not be set up";
      std::printf("[ SKIPPED  ] %s: %s\n", c.name, skip.c_str());
      continue;
    }
    struct stat before {};
    const bool existed = ::lstat(target.c_str(), &before) == 0;
    auto snapshot = Snapshot(root_ + "/out");
    const auto elsewhere = Snapshot(root_ + "/elsewhere");
    const Outcome r = Develop(raw_, target, Options());
    ASSERT_TRUE(r.exited) << "signal " << r.signal;
    EXPECT_EQ(Snapshot(root_ + "/elsewhere"), elsewhere);
    EXPECT_EQ(ReadAll(keep), keepBytes);
    if (c.writes) {
      ASSERT_EQ(r.exit, 0) << r.err;
      struct stat st {};
      ASSERT_EQ(::lstat(target.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      const std::string bytes = ReadAll(target);
      ASSERT_GT(bytes.size(), 2u);
      EXPECT_EQ(bytes.substr(0, 2), "\xff\xd8");
      // Nothing but the target changed, under exactly its name.
      snapshot.erase(target.substr((root_ + "/out").size()));
      auto after = Snapshot(root_ + "/out");
      after.erase(target.substr((root_ + "/out").size()));
      EXPECT_EQ(after, snapshot);
    } else {
      EXPECT_EQ(r.exit, 1);
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(Snapshot(root_ + "/out"), snapshot);
      struct stat after {};
      if (existed) {
        ASSERT_EQ(::lstat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
      }
    }
    ::unlink(target.c_str());
  }
  EXPECT_EQ(LeftInWorkFolder(), std::vector<std::string>());
}

TEST_F(DevelopSaving, AFolderNobodyCanWriteIsNamed) {
  // procfs takes no new files, not even from root.
  const Outcome r = Develop(raw_, "/proc/self/develop-saving.jpg", Options());
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit, 1);
  EXPECT_NE(r.err.find("output folder /proc/"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not writable"), std::string::npos) << r.err;
}

// The time of one whole develop of the sample (measured once), to fit the
// moments of the timing tests into it.
int DevelopMilliseconds(const std::string& raw, const std::string& out, const RunOptions& o) {
  static int measured = -1;
  if (measured >= 0) return measured;
  const auto t0 = std::chrono::steady_clock::now();
  const Outcome r = Develop(raw, out, o);
  EXPECT_EQ(r.exit, 0) << r.err;
  ::unlink(out.c_str());
  measured = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
  return measured;
}

TEST_F(DevelopSaving, ARawFileCutWhileItIsReadIsADamagedFile) {
  const std::string input = root_ + "/elsewhere/in.crw";
  const std::string out = root_ + "/out/cut.jpg";
  fs::copy_file(raw_, input);
  const off_t size = static_cast<off_t>(fs::file_size(input));
  const int whole = DevelopMilliseconds(input, out, Options());
  std::mt19937 random(193);
  int refused = 0;
  const int tries = kSanitized ? 2 : 6;
  for (int i = 0; i < tries; ++i) {
    fs::copy_file(raw_, input, fs::copy_options::overwrite_existing);
    RunOptions o = Options();
    o.stopAfterMs = static_cast<int>(random() % static_cast<unsigned>(whole + 1));
    o.truncate = input;
    o.truncateTo = static_cast<off_t>(random() % static_cast<unsigned>(size / 2));
    SCOPED_TRACE("cut to " + std::to_string(o.truncateTo) + " after " + std::to_string(o.stopAfterMs) + " ms");
    const Outcome r = Develop(input, out, o);
    ASSERT_TRUE(r.exited) << "signal " << r.signal << ": " << r.err;
    if (r.exit == 0) {  // the cut came after the raw data was read
      ::unlink(out.c_str());
      continue;
    }
    ++refused;
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(r.err.find("changed while it was read") != std::string::npos ||
                r.err.find("damaged") != std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
  std::printf("%d of %d cut inputs refused (a whole develop: %d ms)\n", refused, tries, whole);
  EXPECT_EQ(LeftInWorkFolder(), std::vector<std::string>());
}

TEST_F(DevelopSaving, AMemoryLimitGivesAMessageNeverAnAbort) {
#if QON_DEVELOP_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#endif
  const std::string out = root_ + "/out/limited.jpg";
  for (rlim_t mb : {100, 200, 280, 400}) {
    RunOptions o = Options();
    o.addressLimit = mb << 20;
    SCOPED_TRACE(std::to_string(mb) + " MB");
    const Outcome r = Develop(raw_, out, o);
    ASSERT_TRUE(r.exited) << "signal " << r.signal << ": " << r.err;
    EXPECT_NE(r.exit, 134);
    if (r.exit != 0) {
      EXPECT_EQ(r.exit, 1);
      EXPECT_NE(r.err.find("develop: "), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(out));
    }
    ::unlink(out.c_str());
    EXPECT_EQ(LeftInWorkFolder(), std::vector<std::string>());
  }
}

TEST_F(DevelopSaving, AStopSignalLeavesNoFileOfTheRun) {
  const std::string out = root_ + "/out/stopped.jpg";
  const int whole = DevelopMilliseconds(raw_, out, Options());
  const int signals[] = {SIGTERM, SIGINT, SIGHUP};
  int i = 0;
  const std::vector<int> moments = kSanitized ? std::vector<int>{0, 50} : std::vector<int>{0, 10, 30, 60, 90};
  for (int percent : moments) {
    RunOptions o = Options();
    o.stopAfterMs = whole * percent / 100;
    o.stopSignal = signals[i++ % 3];
    SCOPED_TRACE("signal " + std::to_string(o.stopSignal) + " after " + std::to_string(o.stopAfterMs) + " ms");
    const Outcome r = Develop(raw_, out, o);
    if (r.exited) {
      EXPECT_EQ(r.exit, 0) << r.err;  // done before the signal came
    } else {
      EXPECT_EQ(r.signal, o.stopSignal);
      EXPECT_FALSE(fs::exists(out)) << "a run ended by its signal left its output";
    }
    // The output, when there is one, is whole: it was renamed into place
    // before the signal came, and the run ended with exit 0.
    if (fs::exists(out)) {
      const std::string bytes = ReadAll(out);
      ASSERT_GT(bytes.size(), 4u);
      EXPECT_EQ(bytes.substr(bytes.size() - 2), "\xff\xd9");
    }
    ::unlink(out.c_str());
    EXPECT_EQ(Snapshot(root_ + "/out"), (std::map<std::string, std::string>{}));
    EXPECT_EQ(LeftInWorkFolder(), std::vector<std::string>());
  }
}

}  // namespace
