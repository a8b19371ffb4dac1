// A private folder for one test under $QON_TEST_TMP (else /tmp), removed
// with everything in it when the test ends.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qon_test {

class TempFolder {
public:
  TempFolder() : TempFolder(getenv("QON_TEST_TMP") && *getenv("QON_TEST_TMP") ? getenv("QON_TEST_TMP") : "/tmp") {}
  // Under the given root instead (another file system, for instance).
  explicit TempFolder(const std::string& root) {
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    std::string templ = root + "/qon-XXXXXX";
    if (mkdtemp(templ.data())) path_ = templ;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool Ok() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

// The whole content of a file ("" when it cannot be read).
inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace qon_test
