// One running program per user and X display. The first start holds a
// lock file and listens on a Unix-domain socket, both in a 0700 folder of
// the user ($XDG_RUNTIME_DIR/brelmonte, else inside the private work
// folder). A later start connects, asks whether the running one is ready
// (-2, answer 1) and hands its file names over (-3) in a drop-files block:
// a 20-byte header (name-list offset 20, drop point 0, 0, non-client 0,
// wide 1, all little-endian) and the absolute names in UTF-16LE, each
// ended by a zero character, with one more zero character at the end.
//
// A request on the socket: the request number (int32, -2 or -3) and the
// payload's length (uint32), little-endian, then the payload (the block
// for -3, none for -2). The answer: one int32 (to -2: 1 ready, 0 closing;
// to -3: 0 refused, 1 taken, 2 taken and opened when the running one's
// current work ends; to either, -1 when its window did not take the
// request within kAnswerTimeoutMs). The listener takes only
// peers of the same uid (SO_PEERCRED), and reads one request within a size
// and time limit; anything else is refused whole, and so is a request
// whose sender has given up waiting before it is handed on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/LockFile.h"

class CBrelmonteAppInstance {
public:
  static constexpr int32_t kAskReady = -2;
  static constexpr int32_t kTakeNames = -3;
  static constexpr uint32_t kHeaderSize = 20;
  static constexpr size_t kMaxBlock = size_t{1} << 20;
  static constexpr size_t kMaxNameBytes = 4095;  // UTF-8 bytes of one name
  static constexpr int32_t kReadTimeoutMs = 2000;
  // A later start waits at most this long to be connected, and this long
  // for its answer (the listener reads within kReadTimeoutMs and gives the
  // window kAnswerTimeoutMs to take the request).
  static constexpr int32_t kConnectTimeoutMs = 1000;
  static constexpr int32_t kReplyTimeoutMs = 5000;
  static constexpr int32_t kAnswerTimeoutMs = 2000;
  // The listener's answer when the window did not take the request in time.
  static constexpr int32_t kNotAnswering = -1;

  // How a request went.
  enum AskStatus : int32_t {
    kAnswered = 0,
    kNoListener = 1,  // nothing listens on the socket (or not of our uid)
    kNoAnswer = 2,    // a listener that does not take or answer the request in time
  };

  // Block decoding results.
  enum DecodeStatus : int32_t {
    kDecoded = 0,
    kTooLarge = 1,
    kBadHeader = 2,   // short, offset not 20, or not wide
    kOddLength = 3,
    kNoEnd = 4,       // no final zero character
    kBadText = 5,     // not UTF-16 (a lone surrogate)
    kRelative = 6,
    kOverlong = 7,
    kEmptyName = 8,
  };

  // The block for absolute UTF-8 names.
  static std::string EncodeBlock(const std::vector<std::string>& names);
  // The names of a block, refused whole on any fault.
  static DecodeStatus DecodeBlock(const uint8_t* data, size_t size, std::vector<std::string>* names);
  // The absolute form of a command-line name taken against a folder (an
  // absolute path): "." and empty parts and a final slash dropped, ".."
  // parts gone as the system goes through them (links followed); "" for a
  // relative name without a folder, or a name longer than a path can be.
  static std::string AbsoluteName(const std::string& name, const std::string& folder);

  // The folder of the instance files ("" when none can be had) and the
  // names of this display's socket and lock file inside it.
  static std::string InstanceFolder();
  static std::string SocketPath(const std::string& folder, const std::string& display);
  static std::string LockPath(const std::string& folder, const std::string& display);

  // Client side: one request to the socket, at most tries connections,
  // pauseMs apart. Every step has its limit (connecting, sending, the
  // answer), so the request ends within a few seconds whatever the
  // listener does.
  static AskStatus Ask(const std::string& socketPath, int32_t request, const std::string& payload, int32_t* answer,
                       int32_t tries = 5, int32_t pauseMs = 100);

  // What the listener hands on (called on the listener thread): -2 with no
  // names, -3 with the decoded names; its answer goes back to the peer.
  using Receiver = std::function<int32_t(int32_t request, const std::vector<std::string>& names)>;

  CBrelmonteAppInstance() = default;
  ~CBrelmonteAppInstance();
  CBrelmonteAppInstance(const CBrelmonteAppInstance&) = delete;
  CBrelmonteAppInstance& operator=(const CBrelmonteAppInstance&) = delete;

  // Takes this display's lock; false when a live instance holds it.
  bool TakeLock(const std::string& lockPath);
  // Binds the socket (a stale one is replaced; we hold the lock) and starts
  // the listener thread. False when it cannot listen.
  bool Listen(const std::string& socketPath, Receiver receiver);
  // Stops the listener and removes the socket and the lock file.
  void Stop();
  int32_t Refused() const { return refused_.load(); }

private:
  void Serve(int client);
  void Loop();

  plat::LockFile lock_;
  std::string socketPath_;
  int listenFd_ = -1;
  int stopFd_[2] = {-1, -1};
  std::thread thread_;
  Receiver receiver_;
  std::atomic<int32_t> refused_{0};
};
