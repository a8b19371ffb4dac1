// The single instance: lock file, socket, hand-over block.
#include "Brelmonte/CBrelmonteAppInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/PrivateWorkFolder.h"
#include "platform/StopSignals.h"

namespace {

// Shifts fix the byte order as little-endian whatever the machine's own is: 20 becomes 14 00 00
// 00. GetU32 is the inverse.
void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(char((v >> (8 * i)) & 0xFF));
}

uint32_t GetU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void PutU16(std::string* out, uint32_t v) {
  out->push_back(char(v & 0xFF));
  out->push_back(char((v >> 8) & 0xFF));
}

// UTF-8 into UTF-16LE code units; bytes that are not UTF-8 become U+FFFD.
void AppendUtf16(std::string* out, const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = uint8_t(s[i]);
    uint32_t cp = 0xFFFD;
    // A byte that fits no lead pattern, or a sequence cut off by the end of the string, keeps
    // these defaults: one U+FFFD and one byte forward, so the loop always advances.
    size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < s.size()) {
      cp = (c & 0x1F) << 6 | (uint8_t(s[i + 1]) & 0x3F), n = 2;
    } else if ((c >> 4) == 14 && i + 2 < s.size()) {
      cp = (c & 0x0F) << 12 | (uint8_t(s[i + 1]) & 0x3F) << 6 | (uint8_t(s[i + 2]) & 0x3F), n = 3;
    } else if ((c >> 3) == 30 && i + 3 < s.size()) {
      cp = (c & 0x07) << 18 | (uint8_t(s[i + 1]) & 0x3F) << 12 | (uint8_t(s[i + 2]) & 0x3F) << 6 |
           (uint8_t(s[i + 3]) & 0x3F),
      n = 4;
    }
    i += n;
    if (cp >= 0x10000) {
      // Beyond 16 bits a surrogate pair is needed. U+1F600 leaves 0xF600, whose upper ten bits
      // 0x3D give D83D and whose lower ten bits 0x200 give DE00.
      cp -= 0x10000;
      PutU16(out, 0xD800 + (cp >> 10));
      PutU16(out, 0xDC00 + (cp & 0x3FF));
    } else {
      PutU16(out, cp);
    }
  }
}

// The number of bytes follows from the range of cp. U+3042 takes the three-byte branch and becomes
// E3 81 82.
void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(char(cp));
  } else if (cp < 0x800) {
    out->push_back(char(0xC0 | cp >> 6));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(char(0xE0 | cp >> 12));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(char(0xF0 | cp >> 18));
    out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(char(0x80 | (cp & 0x3F)));
  }
}

// The display's name as a file-name part: ":0" → "0", "host:1.0" → "host_1.0".
std::string DisplayPart(const std::string& display) {
  std::string out;
  for (char c : display) {
    if (c == ':' && out.empty()) continue;
    // A slash turns into an underscore as well, so the result stays a single file-name part. The
    // cast keeps the argument in the range isalnum accepts when char is signed.
    out += (std::isalnum(uint8_t(c)) || c == '.' || c == '-') ? c : '_';
  }
  // A display of ":" or an empty one gives "none". The cut at 64 characters helps the socket path
  // fit the limit in FillAddress.
  return out.empty() ? "none" : out.substr(0, 64);
}

// Asks the kernel for the user id of the other end, so the answer does not depend on anything the
// peer sends. Both sides use it: Ask before sending, Serve before reading.
bool PeerIsUs(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == ::getuid();
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // The path must be strictly shorter than the field, so that the zeroed buffer leaves a
  // terminating zero after it.
  if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size());
  return true;
}

// Reads exactly n bytes before the deadline; false on end, error or time-out.
bool ReadAll(int fd, uint8_t* data, size_t n, std::chrono::steady_clock::time_point deadline) {
  size_t got = 0;
  while (got < n) {
    // Worked out anew in each round, so a peer that sends byte by byte cannot stretch the total
    // time. Less than a whole millisecond left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, int(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t k = ::read(fd, data + got, n - got);
    if (k < 0 && errno == EINTR) continue;
    // Zero means the peer closed its end before all n bytes came.
    if (k <= 0) return false;
    got += size_t(k);
  }
  return true;
}

// Never negative, because poll takes a negative time as waiting without limit.
int MsLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() <= 0 ? 0 : int(left.count());
}

// Writes n bytes; a socket that does not take them before the deadline (a
// non-blocking one whose peer stopped reading) ends the write with false.
bool WriteAll(int fd, const void* data, size_t n,
              std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max()) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    // Without MSG_NOSIGNAL a peer that has closed would raise SIGPIPE, which by default ends the
    // process. MSG_DONTWAIT makes a blocking socket report EAGAIN too, so the waiting is done by
    // poll below.
    const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The default deadline stands for no limit, which poll expects as -1.
      const int left = deadline == std::chrono::steady_clock::time_point::max() ? -1 : MsLeft(deadline);
      if (left == 0) return false;
      pollfd q{fd, POLLOUT, 0};
      const int r = ::poll(&q, 1, left);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      continue;
    }
    if (k <= 0) return false;
    // send may take only part of the data; the next round goes on with the rest.
    p += k, n -= size_t(k);
  }
  return true;
}

// A non-blocking connection to the socket within the limit: 0 connected
// (the descriptor in *fd), kNoListener when nothing listens, kNoAnswer when
// a listener does not take the connection in time (its queue full).
int32_t ConnectWithin(const sockaddr_un& addr, int timeoutMs, int* fd) {
  *fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (*fd < 0) return CBrelmonteAppInstance::kNoListener;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The descriptor stays non-blocking after success. ReadAll and WriteAll cope with that because
    // they wait in poll.
    if (::connect(*fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return 0;
    if (errno == EINTR) continue;
    // A Unix-domain socket says EAGAIN while the listener's queue is full.
    if (errno == EAGAIN || errno == EINPROGRESS) {
      // Checked only after a failed attempt, so even a limit of 0 gets one try.
      if (MsLeft(deadline) == 0) break;
      ::usleep(20000);
      continue;
    }
    if (errno == EISCONN) return 0;
    ::close(*fd);
    *fd = -1;
    // Other errors, such as a missing socket file or a refused connection, end the attempt at
    // once; Ask decides whether to try again.
    return CBrelmonteAppInstance::kNoListener;
  }
  ::close(*fd);
  *fd = -1;
  return CBrelmonteAppInstance::kNoAnswer;
}

}  // namespace

// Five 32-bit words, then each name in UTF-16LE with a zero unit after it, then one more zero
// unit. The single name "/a" gives the units 002F 0061 0000 0000. No names gives just the final
// zero, which DecodeBlock reads as an empty list. A name must not be empty: its zero would be
// taken for the end of the list and the block rejected with kNoEnd.
std::string CBrelmonteAppInstance::EncodeBlock(const std::vector<std::string>& names) {
  std::string out;
  PutU32(&out, kHeaderSize);
  PutU32(&out, 0);
  PutU32(&out, 0);
  PutU32(&out, 0);
  PutU32(&out, 1);
  for (const std::string& name : names) {
    AppendUtf16(&out, name);
    PutU16(&out, 0);
  }
  PutU16(&out, 0);
  return out;
}

// The caller's list is filled only when the whole block is valid; on any other status it is left
// empty.
CBrelmonteAppInstance::DecodeStatus CBrelmonteAppInstance::DecodeBlock(const uint8_t* data, size_t size,
                                                                       std::vector<std::string>* names) {
  names->clear();
  if (size > kMaxBlock) return kTooLarge;
  // The shortest list is the final zero unit, hence the 2. The size is tested before the header
  // words so that they are not read past the end.
  if (!data || size < kHeaderSize + 2 || GetU32(data) != kHeaderSize || GetU32(data + 16) != 1) return kBadHeader;
  if ((size - kHeaderSize) % 2 != 0) return kOddLength;
  std::vector<std::string> out;
  std::string name;
  const size_t units = (size - kHeaderSize) / 2;
  const uint8_t* p = data + kHeaderSize;
  bool ended = false;
  for (size_t i = 0; i < units; ++i) {
    // Put together from bytes, so the block needs no particular alignment.
    uint32_t u = uint32_t(p[2 * i]) | uint32_t(p[2 * i + 1]) << 8;
    if (u == 0) {
      if (name.empty()) {
        // The list's end must be the block's end.
        if (i + 1 != units) return kNoEnd;
        ended = true;
        break;
      }
      // The sender must make names absolute first, since the receiving process may stand in
      // another folder.
      if (name[0] != '/') return kRelative;
      out.push_back(name);
      name.clear();
      continue;
    }
    if (u >= 0xD800 && u < 0xDC00) {
      if (i + 1 >= units) return kBadText;
      const uint32_t low = uint32_t(p[2 * i + 2]) | uint32_t(p[2 * i + 3]) << 8;
      if (low < 0xDC00 || low >= 0xE000) return kBadText;
      // The reverse of AppendUtf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The low
      // half is then skipped; on its own it would be rejected as bad text.
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (u >= 0xDC00 && u < 0xE000) {
      return kBadText;
    }
    AppendUtf8(&name, u);
    // Tested after each character, so a name without an end cannot grow past the limit by more
    // than one character.
    if (name.size() > kMaxNameBytes) return kOverlong;
  }
  // The units ran out before the zero that ends the list.
  if (!ended) return kNoEnd;
  *names = std::move(out);
  return kDecoded;
}

// Turns a name into an absolute path without "." or doubled slashes, taking a relative one against
// folder. The name need not exist. Empty means it cannot be done: no name, no absolute folder to
// start from, or a path too long.
std::string CBrelmonteAppInstance::AbsoluteName(const std::string& name, const std::string& folder) {
  if (name.empty() || (name[0] != '/' && (folder.empty() || folder[0] != '/'))) return "";
  const std::string joined = name[0] == '/' ? name : folder + "/" + name;
  // Measured before the path is shortened; PATH_MAX includes the terminating zero.
  if (joined.size() >= PATH_MAX) return "";
  // The parts, "." and empty ones dropped.
  std::vector<std::string> parts;
  size_t lastUp = 0;  // parts up to and including the last ".."
  for (size_t at = 0; at <= joined.size();) {
    size_t end = joined.find('/', at);
    if (end == std::string::npos) end = joined.size();
    const std::string part = joined.substr(at, end - at);
    if (!part.empty() && part != ".") {
      // ".." is kept as a part instead of removing the one before it, because that one may be a
      // symbolic link.
      parts.push_back(part);
      if (part == "..") lastUp = parts.size();
    }
    at = end + 1;
  }
  const auto join = [&](size_t from) {
    std::string out;
    for (size_t i = from; i < parts.size(); ++i) out += "/" + parts[i];
    return out;
  };
  std::string out;
  if (lastUp > 0) {
    // ".." goes to the parent of where the link leads: the system says
    // where the part up to it ends. When it does not exist neither does
    // the name, which is kept as written.
    std::string head;
    for (size_t i = 0; i < lastUp; ++i) head += "/" + parts[i];
    char real[PATH_MAX];
    // With /home/u/link leading to /data/pics, "/home/u/link/../x.png" resolves its head to /data
    // and gives /data/x.png; plain text folding would give /home/u/x.png. Links after the last
    // ".." stay as written.
    if (::realpath(head.c_str(), real) != nullptr) {
      out = real;
      // The parts bring their own slash, so a root kept here would give "//x".
      if (out == "/") out.clear();
      out += join(lastUp);
    } else {
      out = join(0);
    }
  } else {
    out = join(0);
  }
  return out.empty() ? "/" : out;
}

// Both starts must arrive at the same folder to find each other. The runtime folder counts only
// when its path is absolute and the private folder can be made in it; otherwise the work folder is
// used. Empty when neither works.
std::string CBrelmonteAppInstance::InstanceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    const std::string folder = std::string(runtime) + "/brelmonte/";
    if (plat::MakePrivateFolder(folder)) return folder;
  }
  std::string work = plat::PrivateWorkFolder();
  if (work.empty()) return "";
  if (work.back() != '/') work += '/';
  const std::string folder = work + "instance/";
  return plat::MakePrivateFolder(folder) ? folder : "";
}

// The display is part of the name, so each display can have its own running instance. LockPath
// builds its name the same way.
std::string CBrelmonteAppInstance::SocketPath(const std::string& folder, const std::string& display) {
  return folder + "display-" + DisplayPart(display) + ".sock";
}

std::string CBrelmonteAppInstance::LockPath(const std::string& folder, const std::string& display) {
  return folder + "display-" + DisplayPart(display) + ".lock";
}

// Sends one request and waits for the 32-bit answer. The answer is written only for kAnswered.
// kNoAnswer does not prove that the request never arrived.
CBrelmonteAppInstance::AskStatus CBrelmonteAppInstance::Ask(const std::string& socketPath, int32_t request,
                                                            const std::string& payload, int32_t* answer,
                                                            int32_t tries, int32_t pauseMs) {
  sockaddr_un addr;
  if (!FillAddress(socketPath, &addr) || payload.size() > kMaxBlock) return kNoListener;
  for (int32_t t = 0; t < tries; ++t) {
    // The pause comes between tries only: three tries with 100 ms make two pauses, 200 ms in all.
    if (t > 0) ::usleep(useconds_t(pauseMs) * 1000);
    int fd = -1;
    // Tried again only while nothing listens (the running one may be about
    // to): a listener that does not take or answer the request has had its
    // time.
    const int32_t connected = ConnectWithin(addr, kConnectTimeoutMs, &fd);
    if (connected == kNoAnswer) return kNoAnswer;
    if (connected != 0) continue;
    // A socket held by another user's process counts as nobody listening, and no names are sent to
    // it.
    if (!PeerIsUs(fd)) {
      ::close(fd);
      continue;
    }
    std::string message;
    // Serve reads this same layout: request, payload length, payload.
    PutU32(&message, uint32_t(request));
    PutU32(&message, uint32_t(payload.size()));
    message += payload;
    uint8_t reply[4];
    // One deadline covers both the sending and the reply.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    const bool ok = WriteAll(fd, message.data(), message.size(), deadline) && ReadAll(fd, reply, 4, deadline);
    ::close(fd);
    if (!ok) return kNoAnswer;
    *answer = int32_t(GetU32(reply));
    return kAnswered;
  }
  return kNoListener;
}

CBrelmonteAppInstance::~CBrelmonteAppInstance() { Stop(); }

// Must succeed before Listen. Calling it again while the lock is held changes nothing.
bool CBrelmonteAppInstance::TakeLock(const std::string& lockPath) {
  if (lock_.IsHeld()) return true;
  if (!lock_.Create(lockPath.c_str()) && !lock_.LockExisting(lockPath.c_str())) return false;
  // A stop signal that ends the process before Stop removes it too.
  plat::RegisterWorkFile(lockPath.c_str());
  return true;
}

bool CBrelmonteAppInstance::Listen(const std::string& socketPath, Receiver receiver) {
  if (!lock_.IsHeld() || listenFd_ >= 0) return false;
  sockaddr_un addr;
  if (!FillAddress(socketPath, &addr)) return false;
  // We hold the lock: a socket left there belongs to an instance that ended.
  struct stat st;
  // bind fails on an existing path, so the leftover has to go first. Only a socket is removed, and
  // lstat does not follow a link; anything else found there stays and makes bind fail.
  if (::lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(socketPath.c_str());
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return false;
  // The mask gives the socket file owner-only access from the moment bind creates it. It applies
  // to the whole process, so it is put back right after.
  const mode_t old = ::umask(0077);
  const bool bound = ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::umask(old);
  if (!bound || ::listen(listenFd_, 8) != 0 || ::pipe2(stopFd_, O_CLOEXEC) != 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  socketPath_ = socketPath;
  plat::RegisterWorkFile(socketPath_.c_str());
  receiver_ = std::move(receiver);
  // Started last, because Loop reads the descriptors and the receiver without a lock.
  thread_ = std::thread([this] { Loop(); });
  return true;
}

// Ends the thread before closing the descriptors it polls. It must not be called from the
// receiver, which runs on that thread and would be joining itself. After a first call, or without
// Listen, the tests leave nothing to do.
void CBrelmonteAppInstance::Stop() {
  if (thread_.joinable()) {
    const char c = 1;
    (void)!::write(stopFd_[1], &c, 1);
    thread_.join();
  }
  for (int& fd : stopFd_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    ::unlink(socketPath_.c_str());
    plat::UnregisterWorkFile(socketPath_.c_str());
  }
  // The lock goes last: released earlier, it would let a new instance bind its socket at this
  // path, and the unlink above would remove that one.
  if (lock_.IsHeld()) {
    const std::string lockPath = lock_.GetPath();
    lock_.Remove();
    plat::UnregisterWorkFile(lockPath.c_str());
  }
}

// Runs on the listening thread and serves one client at a time, so Stop waits for a request in
// progress.
void CBrelmonteAppInstance::Loop() {
  for (;;) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {stopFd_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the socket, so a stop request wins over a waiting client.
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Serve(client);
    ::close(client);
  }
}

// Handles one connection; Loop closes it. A foreign peer or an incomplete head gets no reply,
// while a request refused later is answered with 0.
void CBrelmonteAppInstance::Serve(int client) {
  int32_t answer = 0;
  if (!PeerIsUs(client)) {
    ++refused_;
    return;
  }
  // Covers the head and the names together, not each of them.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
  uint8_t head[8];
  if (!ReadAll(client, head, 8, deadline)) {
    ++refused_;
    return;
  }
  const int32_t request = int32_t(GetU32(head));
  const uint32_t length = GetU32(head + 4);
  std::vector<std::string> names;
  bool ok = false;
  if (request == kAskReady && length == 0) {
    ok = true;
  } else if (request == kTakeNames && length <= kMaxBlock) {
    // The length comes from the sender, so it is checked against kMaxBlock before this memory is
    // set aside.
    std::vector<uint8_t> block(length);
    ok = ReadAll(client, block.data(), block.size(), deadline) &&
         DecodeBlock(block.data(), block.size(), &names) == kDecoded;
  }
  // A sender that has given up meanwhile (it closed its end) was told
  // nothing was done: nothing is.
  pollfd gone{client, POLLRDHUP, 0};
  // The zero time-out only looks and does not wait. Ask keeps its connection whole until it has
  // the reply, so a closed end means it has given up. Acting on its names now could open them
  // twice if that start went on alone.
  if (ok && ::poll(&gone, 1, 0) > 0 && (gone.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) ok = false;
  if (!ok) {
    ++refused_;
  } else if (receiver_) {
    // Called on the listening thread, not on the one that called Listen. Without a receiver a
    // valid request is answered with 0.
    answer = receiver_(request, names);
  }
  uint8_t reply[4];
  // Same byte order as PutU32; Ask reads it back with GetU32, so negative answers survive.
  for (int i = 0; i < 4; ++i) reply[i] = uint8_t((uint32_t(answer) >> (8 * i)) & 0xFF);
  WriteAll(client, reply, 4);
}
