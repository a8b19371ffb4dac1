// While it lives, writes to files beyond the size limit fail as on a full
// disk (RLIMIT_FSIZE, with SIGXFSZ ignored); the old limit and signal
// disposition come back when it ends.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace qon_test {

class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit r = saved_;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
  rlimit saved_{};
  sighandler_t old_;
};

}  // namespace qon_test
