// Another program for the X11 exchange tests: started without a shell with
// its standard input fed (from a thread, so a large input cannot block us)
// and its output collected while the test pumps its own events; stopped
// (that process only) when the test is done with it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace plat_test {

class PeerProcess {
public:
  PeerProcess() = default;
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;
  ~PeerProcess() { Stop(); }

  bool Start(const std::vector<std::string>& args, std::string input = "") {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
      pid_ = -1;
      ::close(in[1]);
      ::close(out[0]);
      return false;
    }
    out_ = out[0];
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
    int fd = in[1];
    writer_ = std::thread([fd, input = std::move(input)] {
      size_t done = 0;
      while (done < input.size()) {
        ssize_t n = ::write(fd, input.data() + done, input.size() - done);
        if (n <= 0) break;
        done += size_t(n);
      }
      ::close(fd);
    });
    return true;
  }

  // Reads what is there; true once the process has ended.
  bool Poll() {
    Drain();
    if (pid_ > 0 && !exited_) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        exited_ = true;
        status_ = st;
        Drain();
      }
    }
    return exited_;
  }
  // Pumps (the test's event loop step) until the process ends or timeoutMs.
  bool WaitWhile(const std::function<void()>& pump, int timeoutMs);
  void Stop() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGTERM);
      int st;
      ::waitpid(pid_, &st, 0);
      exited_ = true;
    }
    if (writer_.joinable()) writer_.join();
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }
  const std::string& Output() const { return output_; }
  bool ExitedCleanly() const { return exited_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0; }
  pid_t Pid() const { return pid_; }

private:
  void Drain() {
    if (out_ < 0) return;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(out_, buf, sizeof buf)) > 0) output_.append(buf, size_t(n));
  }
  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  int status_ = 0;
  std::string output_;
  std::thread writer_;
};

// Pumps until pred holds or timeoutMs passed; answers pred.
inline bool PumpUntil(const std::function<void()>& pump, const std::function<bool()>& pred, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline bool PeerProcess::WaitWhile(const std::function<void()>& pump, int timeoutMs) {
  return PumpUntil(pump, [this] { return Poll(); }, timeoutMs);
}

}  // namespace plat_test
