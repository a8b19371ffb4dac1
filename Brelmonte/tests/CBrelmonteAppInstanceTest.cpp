// The single instance: the hand-over block against python3's struct, the
// listener refusing other users and bad blocks, and the built program
// handing its names to a running instance.
#include "Brelmonte/CBrelmonteAppInstance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <mutex>
#include <thread>

#include "Brelmonte/tests/CBrelmonteAppTestSupport.h"
#include "ui/x11/tests/XvfbServer.h"
#include "platform/tests/RequiredTool.h"

namespace {

using Instance = CBrelmonteAppInstance;

std::string Block(uint32_t offset, uint32_t wide, const std::u16string& text) {
  std::string b;
  for (uint32_t v : {offset, 0u, 0u, 0u, wide})
    for (int i = 0; i < 4; ++i) b.push_back(char((v >> (8 * i)) & 0xFF));
  for (char16_t c : text) {
    b.push_back(char(c & 0xFF));
    b.push_back(char(c >> 8));
  }
  return b;
}

Instance::DecodeStatus Decode(const std::string& b, std::vector<std::string>* names) {
  return Instance::DecodeBlock(reinterpret_cast<const uint8_t*>(b.data()), b.size(), names);
}

TEST(CBrelmonteAppInstance, BlockRoundTripsAndBadBlocksAreRefusedWhole) {
  const std::vector<std::string> names{"/photos/写真 1.CRW", "/a/\xF0\x9F\x93\xB7.nef", "/x"};
  std::vector<std::string> got;
  ASSERT_EQ(Decode(Instance::EncodeBlock(names), &got), Instance::kDecoded);
  EXPECT_EQ(got, names);
  ASSERT_EQ(Decode(Instance::EncodeBlock({}), &got), Instance::kDecoded);
  EXPECT_TRUE(got.empty());
  std::u16string overlong(4096, u'a');
  overlong[0] = u'/';
  struct Case {
    const char* what;
    std::string block;
    Instance::DecodeStatus status;
  };
  const Case cases[] = {
      {"offset 24", Block(24, 1, std::u16string(u"/a\0\0", 4)), Instance::kBadHeader},
      {"narrow names", Block(20, 0, std::u16string(u"/a\0\0", 4)), Instance::kBadHeader},
      {"short", Block(20, 1, u"").substr(0, 19), Instance::kBadHeader},
      {"odd length", Block(20, 1, std::u16string(u"/a\0\0", 4)) + "x", Instance::kOddLength},
      {"no end", Block(20, 1, std::u16string(u"/a\0", 3)), Instance::kNoEnd},
      {"bytes after the end", Block(20, 1, std::u16string(u"/a\0\0/b\0\0", 8)), Instance::kNoEnd},
      {"relative", Block(20, 1, std::u16string(u"/a\0b.CRW\0\0", 10)), Instance::kRelative},
      {"overlong", Block(20, 1, overlong + std::u16string(u"\0\0", 2)), Instance::kOverlong},
      {"lone surrogate", Block(20, 1, std::u16string(u"/\xD800\0\0", 4)), Instance::kBadText},
      {"oversized", Block(20, 1, std::u16string(Instance::kMaxBlock / 2, u'/')), Instance::kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    got = {"left over"};
    EXPECT_EQ(Decode(c.block, &got), c.status);
    EXPECT_TRUE(got.empty());
  }
}

TEST(CBrelmonteAppInstance, NamesAreTakenAgainstTheStartFolderAndGoUpAsTheSystemDoes) {
  // link -> a/b: "link/.." is a, as the system goes up from where the link
  // leads (a name read lexically would give the scratch folder itself).
  apptest::Scratch scratch;
  const std::string top = scratch.Folder("top");
  ASSERT_EQ(::mkdir((top + "a").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((top + "a/b").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((top + "a/c").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((top + "a/b").c_str(), (top + "link").c_str()), 0);
  char real[PATH_MAX];
  ASSERT_NE(::realpath(top.c_str(), real), nullptr);
  const std::string base = std::string(top, 0, top.size() - 1);  // no final slash
  struct Case {
    std::string name, folder, want;
  };
  const Case cases[] = {
      {"photos", "/s", "/s/photos"},
      {"photos/", "/s/", "/s/photos"},
      {"./photos", "/s", "/s/photos"},
      {".", "/s/t", "/s/t"},
      {"..", top + "a", real},
      {"/..", "", "/"},
      {"/abs//x/./y/", "/s", "/abs/x/y"},
      {"/", "", "/"},
      {"rel", "", ""},
      {"rel", "not/absolute", ""},
      {"", "/s", ""},
      {"link/../c", base, std::string(real) + "/a/c"},
      {"link/../c/./", top, std::string(real) + "/a/c"},
      {"none/../x", base, base + "/none/../x"},
      {std::string(PATH_MAX, 'n'), "/s", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Instance::AbsoluteName(c.name, c.folder), c.want) << c.name << " in " << c.folder;
  // The system agrees where it can say: the same folder.
  struct stat byName {}, byResult {};
  ASSERT_EQ(::stat((top + "link/../c").c_str(), &byName), 0);
  ASSERT_EQ(::stat(Instance::AbsoluteName("link/../c", top).c_str(), &byResult), 0);
  EXPECT_EQ(byName.st_ino, byResult.st_ino);
}

// An in-process running instance with a recording receiver.
struct Running {
  apptest::Scratch scratch;
  std::string folder = scratch.Folder("run");
  std::string socket = Instance::SocketPath(folder, ":5");
  Instance instance;
  std::mutex lock;
  std::vector<std::vector<std::string>> received;
  int32_t asked = 0;
  bool Start() {
    return instance.TakeLock(Instance::LockPath(folder, ":5")) &&
           instance.Listen(socket, [this](int32_t request, const std::vector<std::string>& names) {
             std::lock_guard<std::mutex> g(lock);
             if (request == Instance::kAskReady) return ++asked, 1;
             received.push_back(names);
             return 1;
           });
  }
};

// python3: one request built with struct; prints the answer or "none".
const char* kClient = R"(
import socket, struct, sys
kind, names, extra = sys.argv[2], sys.argv[3:], b''
if kind == 'ask':
    msg = struct.pack('<iI', -2, 0)
else:
    body = b''.join(n.encode('utf-16-le') + b'\0\0' for n in names) + b'\0\0'
    offset = 24 if kind == 'offset' else 20
    block = struct.pack('<IiiII', offset, 0, 0, 0, 1) + body
    if kind == 'odd': block += b'x'
    if kind == 'big': block = struct.pack('<IiiII', 20, 0, 0, 0, 1) + b'/\0' * (1 << 20)
    msg = struct.pack('<iI', -3, len(block)) + block
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
try:
    s.connect(sys.argv[1]); s.sendall(msg)
    a = s.recv(4)
    print(struct.unpack('<i', a)[0] if len(a) == 4 else 'none')
except OSError:
    print('none')
)";

// The system's python3 when there is one (a version manager's shim on PATH
// costs half a second a start), else the one on PATH.
std::string Python() {
  if (::access(QON_TEST_PYTHON, X_OK) == 0) return QON_TEST_PYTHON;
  return plat_test::FindOnPath("python3");
}

std::string RunClient(const std::vector<std::string>& args) {
  std::vector<std::string> all{Python(), "-c", kClient};
  all.insert(all.end(), args.begin(), args.end());
  return plat_test::RunAndRead(all);
}

TEST(CBrelmonteAppInstance, Python3ClientHandsNamesOverAndBadRequestsAreRefused) {
  if (plat_test::FindOnPath("python3").empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  Running r;
  ASSERT_TRUE(r.Start());
  // A second lock on the same display is refused while the first lives.
  Instance second;
  EXPECT_FALSE(second.TakeLock(Instance::LockPath(r.folder, ":5")));
  EXPECT_EQ(RunClient({r.socket, "ask"}), "1\n");
  EXPECT_EQ(RunClient({r.socket, "names", "/a/b.CRW", "/写真/c.NEF"}), "1\n");
  const std::string longName = "/" + std::string(4200, 'n');
  struct Case {
    std::vector<std::string> args;
  };
  const Case bad[] = {{{"offset", "/a"}}, {{"odd", "/a"}}, {{"big"}}, {{"names", "relative.CRW"}},
                      {{"names", longName}}};
  for (const Case& c : bad) {
    std::vector<std::string> args{r.socket};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Refused: answer 0, or for the oversized block the connection closed
    // before the client finished sending.
    const std::string answer = RunClient(args);
    EXPECT_TRUE(answer == "0\n" || (c.args[0] == "big" && answer == "none\n")) << c.args[0] << ": " << answer;
  }
  std::lock_guard<std::mutex> g(r.lock);
  ASSERT_EQ(r.received.size(), 1u);
  EXPECT_EQ(r.received[0], (std::vector<std::string>{"/a/b.CRW", "/写真/c.NEF"}));
  EXPECT_EQ(r.instance.Refused(), 5);
}

TEST(CBrelmonteAppInstance, AnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another uid";
  if (plat_test::FindOnPath("setpriv").empty() || plat_test::FindOnPath("python3").empty())
    QON_SKIP_WITHOUT_TOOL("setpriv or python3", "util-linux python3");
  Running r;
  ASSERT_TRUE(r.Start());
  // Open the folder and the socket to everyone, so that only the peer check
  // stands in the way.
  ::chmod(r.scratch.Path().c_str(), 0755);
  ::chmod(r.folder.c_str(), 0755);
  ::chmod(r.socket.c_str(), 0777);
    const std::string out = plat_test::RunAndRead({plat_test::FindOnPath("setpriv"), "--reuid=65534", "--regid=65534",
                                                 "--clear-groups", Python(), "-c", kClient, r.socket,
                                                 "names", "/a"});
  EXPECT_NE(out, "1\n");
  std::lock_guard<std::mutex> g(r.lock);
  EXPECT_TRUE(r.received.empty());
  EXPECT_EQ(r.instance.Refused(), 1);
}

// Runs the program with the environment in folder cwd; its exit status
// within the limit, -1 when it did not end.
int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& cwd,
               std::chrono::milliseconds limit, std::chrono::milliseconds* took, const std::string& errPath = "") {
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  if (!errPath.empty()) posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const auto start = std::chrono::steady_clock::now();
  if (::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) return -2;
  posix_spawn_file_actions_destroy(&fa);
  while (std::chrono::steady_clock::now() - start < limit) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

// Where later starts of the program run: a display of their own, a home
// with the instance folder inside its run folder, the folder they start
// in and their environment.
struct LaterStarts {
  plat_test::XvfbServer server{640, 480};
  apptest::Scratch home;
  std::string run = home.Folder("run");
  std::string folder = run + "brelmonte/";
  std::string cwd = home.Folder("pictures");
  // False without a display or the instance folder.
  bool Ready() const { return !server.Display().empty() && ::mkdir(folder.c_str(), 0700) == 0; }
  std::vector<std::string> Env() {
    return {"DISPLAY=" + server.Display(), "HOME=" + home.Path(),      "XDG_RUNTIME_DIR=" + run,
            "XDG_DATA_HOME=" + home.Path() + "/data", "TMPDIR=" + home.Folder("tmp"), "BRELMONTE_MESSAGES=stderr"};
  }
};

TEST(CBrelmonteAppInstance, TheProgramHandsItsAbsoluteNamesToTheRunningInstanceAndEnds) {
  LaterStarts later;
  if (later.server.Display().empty()) QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
  ASSERT_TRUE(later.Ready());
  const plat_test::XvfbServer& server = later.server;
  apptest::Scratch& home = later.home;
  const std::string& folder = later.folder;
  Instance instance;
  std::mutex lock;
  std::vector<std::vector<std::string>> received;
  ASSERT_TRUE(instance.TakeLock(Instance::LockPath(folder, server.Display())));
  ASSERT_TRUE(instance.Listen(Instance::SocketPath(folder, server.Display()),
                              [&](int32_t request, const std::vector<std::string>& names) {
                                std::lock_guard<std::mutex> g(lock);
                                if (request == Instance::kTakeNames) received.push_back(names);
                                return 1;
                              }));
  const std::string& cwd = later.cwd;
  const std::vector<std::string> env = later.Env();
  std::chrono::milliseconds took{0};
  // Names as a shell user gives them, taken against the folder the start
  // stands in.
  EXPECT_EQ(RunProgram({QON_BRELMONTE_PROGRAM, "IMG_1.CRW", "/abs/two.NEF", "./sub/", "."}, env, cwd,
                       std::chrono::seconds(2), &took),
            0);
  std::printf("hand-over took %lld ms\n", static_cast<long long>(took.count()));
  const std::string here = cwd.substr(0, cwd.size() - 1);
  {
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (std::vector<std::string>{here + "/IMG_1.CRW", "/abs/two.NEF", here + "/sub", here}));
  }
  // More than the running one takes in one block (300 names of 2000
  // bytes, 4002 bytes each in the block): the names that fit go, the rest
  // are counted on standard error.
  std::vector<std::string> many{QON_BRELMONTE_PROGRAM};
  for (int i = 0; i < 300; ++i) many.push_back("/" + std::to_string(1000 + i) + std::string(1995, 'n'));
  const std::string err = home.Path() + "/stderr.txt";
  EXPECT_EQ(RunProgram(many, env, cwd, std::chrono::seconds(5), &took, err), 0);
  const size_t fit = (Instance::kMaxBlock - Instance::kHeaderSize - 2) / 4002;
  std::lock_guard<std::mutex> g(lock);
  ASSERT_EQ(received.size(), 2u);
  ASSERT_EQ(received[1].size(), fit);
  EXPECT_EQ(received[1].back(), many[fit]);
  EXPECT_NE(apptest::ReadFile(err).find(std::to_string(300 - fit) + " of 300 names not handed"), std::string::npos)
      << apptest::ReadFile(err);
}

// A later start against a running one that is busy, refuses or does not
// answer: it ends within a few seconds in every case, saying so on standard
// error, with 0 only when the names were taken (now, or for after the
// running one's current work). A listener whose queue is full (it takes
// no connection) is not answering too.
TEST(CBrelmonteAppInstance, ALaterStartEndsWithinSecondsAndSaysWhatBecameOfItsNames) {
  LaterStarts later;
  if (later.server.Display().empty()) QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
  ASSERT_TRUE(later.Ready());
  const plat_test::XvfbServer& server = later.server;
  const std::string& folder = later.folder;
  const std::string socket = Instance::SocketPath(folder, server.Display());
  const std::vector<std::string> env = later.Env();
  const std::string err = later.home.Path() + "/stderr.txt";
  const std::string& cwd = later.cwd;
  struct Case {
    const char* name;
    int32_t ready, taken;  // the answers to -2 and -3; 99: none before the start gives up
    int code;
    const char* said;      // on standard error ("": nothing)
  };
  const Case cases[] = {
      {"taken", 1, 1, 0, ""},
      {"taken for after the current work", 1, 2, 0, "busy; it opens what was handed over when its current work ends"},
      {"refused", 1, 0, 1, "did not take the names"},
      {"the window did not take the hand-over", 1, Instance::kNotAnswering, 1, "busy or not answering"},
      {"the window did not take the question", Instance::kNotAnswering, 1, 1, "busy or not answering"},
      {"no answer to the question", 99, 1, 1, "busy or not answering"},
      {"no answer to the hand-over", 1, 99, 1, "busy or not answering"},
  };
  Instance instance;
  ASSERT_TRUE(instance.TakeLock(Instance::LockPath(folder, server.Display())));
  std::mutex lock;
  const Case* now = nullptr;
  ASSERT_TRUE(instance.Listen(socket, [&](int32_t request, const std::vector<std::string>&) {
    int32_t answer;
    {
      std::lock_guard<std::mutex> g(lock);
      answer = request == Instance::kAskReady ? now->ready : now->taken;
    }
    if (answer == 99) std::this_thread::sleep_for(std::chrono::milliseconds(Instance::kReplyTimeoutMs + 500));
    return answer;
  }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> g(lock);
      now = &c;
    }
    std::chrono::milliseconds took{0};
    EXPECT_EQ(RunProgram({QON_BRELMONTE_PROGRAM, "/abs/IMG_1.CRW"}, env, cwd, std::chrono::seconds(8), &took, err),
              c.code);
    std::printf("%s: ended after %lld ms\n", c.name, static_cast<long long>(took.count()));
    const std::string said = apptest::ReadFile(err);
    if (c.said[0] != '\0') EXPECT_NE(said.find(c.said), std::string::npos) << said;
    else EXPECT_EQ(said, "");
    // The listener has let the stalled request go before the next case.
    if (c.ready == 99 || c.taken == 99) std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  instance.Stop();

  // A socket that listens and never takes a connection, its queue full.
  ASSERT_TRUE(instance.TakeLock(Instance::LockPath(folder, server.Display())));
  const int stuck = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket.c_str());
  ::unlink(socket.c_str());
  ASSERT_EQ(::bind(stuck, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(stuck, 0), 0);
  std::vector<int> waiting;
  for (int i = 0; i < 4; ++i) {
    const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) waiting.push_back(c);
    else ::close(c);
  }
  std::chrono::milliseconds took{0};
  EXPECT_EQ(RunProgram({QON_BRELMONTE_PROGRAM, "/abs/IMG_1.CRW"}, env, cwd, std::chrono::seconds(12), &took, err), 1);
  std::printf("full queue: ended after %lld ms\n", static_cast<long long>(took.count()));
  EXPECT_NE(apptest::ReadFile(err).find("busy or not answering"), std::string::npos) << apptest::ReadFile(err);
  for (int c : waiting) ::close(c);
  ::close(stuck);
  ::unlink(socket.c_str());
}

// python3 as the running instance: holds the lock, answers -2 with 1, and
// parses the program's block with struct and a UTF-16 split.
const char* kServer = R"(
import fcntl, os, socket, struct, sys
folder, display_part, out = sys.argv[1], sys.argv[2], sys.argv[3]
lk = open(os.path.join(folder, 'display-%s.lock' % display_part), 'w')
fcntl.flock(lk, fcntl.LOCK_EX)
path = os.path.join(folder, 'display-%s.sock' % display_part)
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM); s.bind(path); s.listen(2)
open(out + '.ready', 'w').close()
s.settimeout(10)
for _ in range(2):
    c, _ = s.accept()
    kind, length = struct.unpack('<iI', c.recv(8, socket.MSG_WAITALL))
    data = c.recv(length, socket.MSG_WAITALL) if length else b''
    if kind == -3:
        offset, x, y, nc, wide = struct.unpack('<IiiII', data[:20])
        text = data[offset:].decode('utf-16-le')
        assert text.endswith('\0\0')
        names = text[:-2].split('\0')
        open(out, 'w').write('%d %d %d %d %d\n' % (offset, x, y, nc, wide) + '\n'.join(names))
    c.sendall(struct.pack('<i', 1)); c.close()
)";

TEST(CBrelmonteAppInstance, Python3ServerParsesTheProgramsBlock) {
  plat_test::XvfbServer server(640, 480);
  if (server.Display().empty()) QON_SKIP_WITHOUT_TOOL("Xvfb", "xvfb");
  if (plat_test::FindOnPath("python3").empty()) QON_SKIP_WITHOUT_TOOL("python3", "python3");
  apptest::Scratch home;
  const std::string run = home.Folder("run");
  const std::string folder = run + "brelmonte/";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string out = home.Path() + "/parsed.txt";
  std::string part = server.Display().substr(1);
  std::thread python([&] {
    plat_test::RunAndRead({Python(), "-c", kServer, folder, part, out});
  });
  for (int i = 0; i < 500 && ::access((out + ".ready").c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string cwd = home.Folder("p");
  const std::vector<std::string> env{"DISPLAY=" + server.Display(), "HOME=" + home.Path(), "XDG_RUNTIME_DIR=" + run,
                                     "TMPDIR=" + home.Folder("tmp"), "BRELMONTE_MESSAGES=stderr"};
  std::chrono::milliseconds took{0};
  EXPECT_EQ(RunProgram({QON_BRELMONTE_PROGRAM, "a.CRW", "写真.NEF"}, env, cwd, std::chrono::seconds(5), &took), 0);
  python.join();
  EXPECT_EQ(apptest::ReadFile(out), "20 0 0 0 1\n" + cwd + "a.CRW\n" + cwd + "写真.NEF");
}

}  // namespace
