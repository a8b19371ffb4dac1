// Run-time libraries over dlopen, confined to the program folder.
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace plat {
namespace {

// Finds the folder the running program lives in and hands a library to dlopen only when its
// resolved path lies there. A load goes through the file test, which follows links, checks kind,
// mode and owner, then puts the holding folder through its own test. The folder override and its
// flag are shared by all threads and are read and written under the mutex.
std::mutex g_folderMutex;
std::string g_testFolder;
// Kept apart from the string so that an empty override still counts as set: ProgramFolder then
// answers "" and each path test fails.
bool g_hasTestFolder = false;

std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

// The resolved form of path, "" when it names nothing.
std::string Resolve(const char* path) {
  if (path == nullptr || path[0] != '/') return {};
  char buf[PATH_MAX];
  if (realpath(path, buf) == nullptr) return {};
  return buf;
}

bool OwnedAndClosed(const struct stat& st) {
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
  return st.st_uid == geteuid() || st.st_uid == 0;
}

// True when resolved (no trailing "/") is the program folder or below it.
bool InsideProgramFolder(const std::string& resolved) {
  std::string folder = ProgramFolder();
  if (folder.empty()) return false;
  std::string root = Resolve(folder.c_str());
  if (root.empty()) return false;
  if (resolved == root) return true;
  // The added slash keeps siblings out: with root /opt/app, the path /opt/app2/x.so does not begin
  // with /opt/app/.
  std::string prefix = WithSlash(root);
  return resolved.compare(0, prefix.size(), prefix) == 0;
}

bool CheckFolderResolved(const std::string& resolved) {
  struct stat st;
  if (resolved.empty() || stat(resolved.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return OwnedAndClosed(st) && InsideProgramFolder(resolved);
}

}  // namespace

std::string ProgramFolder() {
  {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    if (g_hasTestFolder) return g_testFolder;
  }
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string below is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return exe.substr(0, slash + 1);
}

void SetProgramFolderForTesting(const char* folder) {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  g_hasTestFolder = folder != nullptr;
  g_testFolder = folder ? WithSlash(folder) : std::string();
}

bool IsTrustedLibraryFolder(const char* path) { return CheckFolderResolved(Resolve(path)); }

bool IsTrustedLibraryFile(const char* path) {
  std::string resolved = Resolve(path);
  struct stat st;
  if (resolved.empty() || stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!OwnedAndClosed(st)) return false;
  size_t slash = resolved.rfind('/');
  // For a file directly under "/" the slash is at 0 and substr would give an empty name.
  std::string folder = slash == 0 ? std::string("/") : resolved.substr(0, slash);
  return CheckFolderResolved(folder);
}

void* LoadLibraryFromProgramFolder(const char* path) {
  if (!IsTrustedLibraryFile(path)) return nullptr;
  std::string resolved = Resolve(path);
  // RTLD_NOW makes a missing symbol fail here rather than at its first call.
  return dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindLibrarySymbol(void* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}

bool FreeDynamicLibrary(void* library) {
  if (library == nullptr) return false;
  return dlclose(library) == 0;
}

}  // namespace plat
