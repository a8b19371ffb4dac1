// Shared helpers of the side-file tests: file making, times, the size limit
// that makes writes fail as on a full disk, and the python3 checkers.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/tests/FileSizeLimit.h"

namespace qon_test {

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline int64_t ModifiedSeconds(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
}

inline void SetModifiedSeconds(const std::string& path, int64_t seconds) {
  struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), t, 0);
}

inline bool HaveProgram(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The folder of these test sources (the python3 checkers live there),
// from the corpus folder the build names beside the repository.
inline std::string TestSourceFolder() {
  std::string corpus = QON_TEST_CORPUS_DIR;
  const std::string tail = "/../shared/corpus";
  if (corpus.size() > tail.size() && corpus.compare(corpus.size() - tail.size(), tail.size(), tail) == 0)
    return corpus.substr(0, corpus.size() - tail.size()) + "/browser/tests";
  std::string f = __FILE__;
  return f.substr(0, f.find_last_of('/'));
}

// The system's python3 when there is one (a version manager's shim takes
// seconds to start), else the first on the path.
inline std::string Python() { return QON_TEST_PYTHON; }

// Runs a command; its exit status and its output (stdout and stderr).
inline int RunCommand(const std::string& cmd, std::string* output) {
  output->clear();
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) output->append(buf, n);
  int st = pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The independent python3 reader's verdict on a group file: "" when sound
// (or without python3), else its complaint.
inline std::string GroupFileCheck(const std::string& path) {
  if (!HaveProgram("python3")) return "";
  std::string out;
  int st = RunCommand(Python() + " " + TestSourceFolder() + "/check_group_file.py '" + path + "'", &out);
  return st == 0 ? "" : QON_TEST_PYTHON " reader: " + out;
}

}  // namespace qon_test
