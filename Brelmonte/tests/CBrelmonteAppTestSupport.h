// Helpers of the application's tests: a throwaway folder, environment
// variables set for one test, files written and read whole, and the
// recorded message boxes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/tests/UserFolders.h"

namespace apptest {

// A folder made for one test and removed with its content afterwards.
class Scratch {
public:
  Scratch() {
    const char* base = std::getenv("QON_TEST_TMP");
    std::string root = base && base[0] ? base : "/tmp";
    std::filesystem::create_directories(root);
    std::string templ = root + "/brelmonte-app-XXXXXX";
    if (::mkdtemp(templ.data())) path_ = templ;
  }
  ~Scratch() {
    if (path_.empty()) return;
    std::error_code ec;
    // Folders a test made read-only are opened again first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
    std::filesystem::remove_all(path_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& Path() const { return path_; }
  // The path of name inside, its folder made.
  std::string Folder(const std::string& name) const {
    std::filesystem::create_directories(path_ + "/" + name);
    return path_ + "/" + name + "/";
  }

private:
  std::string path_;
};

// Environment variables for the life of the object (null: unset).
using EnvScope = plat_test::EnvScope;

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return bool(out);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The recorded message boxes since construction.
class Messages {
public:
  Messages() { plat::ClearRecordedMessages(); }
  ~Messages() { plat::ClearRecordedMessages(); }
  int32_t Count() const { return plat::RecordedMessageCount(); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    const int32_t kept = std::min<int32_t>(Count(), plat::kRecordedMessages);
    for (int32_t i = 0; i < kept; ++i) out.push_back(plat::RecordedMessage(i));
    return out;
  }
  plat::MessageIcon Icon(int32_t i) const { return plat::RecordedMessageIcon(i); }
};

}  // namespace apptest
