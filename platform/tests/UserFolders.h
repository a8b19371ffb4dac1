// The user's folders of a test that reads them in its own process: HOME
// set to a folder of the test and every variable the folders are read from
// (the XDG base folders and the user-dirs names) cleared, so that the
// folders follow from that home alone whatever the session sets; Set gives
// one of them a value of the test's. The earlier values come back at the
// end of the scope.
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace plat_test {

inline constexpr const char* kUserFolderVariables[] = {
    "XDG_CONFIG_HOME",  "XDG_DATA_HOME",   "XDG_CACHE_HOME",    "XDG_STATE_HOME",   "XDG_DESKTOP_DIR",
    "XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR", "XDG_MUSIC_DIR",     "XDG_PICTURES_DIR", "XDG_PUBLICSHARE_DIR",
    "XDG_TEMPLATES_DIR", "XDG_VIDEOS_DIR"};

// Environment variables for the life of the object (null: unset); each
// comes back to its earlier value at the end.
class EnvScope {
public:
  EnvScope() = default;
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;
  ~EnvScope() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

  // A variable for the rest of the scope (null: unset).
  void Set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }

private:
  std::map<std::string, std::optional<std::string>> saved_;
};

class UserFoldersScope : public EnvScope {
public:
  explicit UserFoldersScope(const std::string& home) {
    Set("HOME", home.c_str());
    for (const char* name : kUserFolderVariables) Set(name, nullptr);
  }
};

}  // namespace plat_test
