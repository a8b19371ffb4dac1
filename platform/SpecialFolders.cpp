// Special folders from the environment, the user-dirs file and defaults.
#include "platform/SpecialFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace plat {

namespace {

// An environment value that is an absolute path, else "".
std::string AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && v[0] == '/' ? std::string(v) : std::string();
}

// The home folder is looked up only when the variable gives nothing usable. With home /home/u and
// fallback .cache the result is /home/u/.cache; an unknown home gives "" rather than a folder
// directly below the root.
std::string BaseFolder(const char* env, const char* fallback) {
  std::string v = AbsoluteEnv(env);
  if (!v.empty()) return v;
  std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/" + fallback;
}

// A user folder: the environment, then the user-dirs file, then the default
// below home.
std::string UserFolder(const char* key, const char* fallback) {
  std::string v = AbsoluteEnv(key);
  if (!v.empty()) return v;
  std::string home = HomeFolder();
  // The user-dirs file follows XDG_CONFIG_HOME as well, since its folder is resolved the same way.
  std::string config = BaseFolder("XDG_CONFIG_HOME", ".config");
  if (!config.empty()) {
    // A file that cannot be opened leaves text empty, so UserDirsValue returns "" and the default
    // below home applies.
    std::ifstream in(config + "/user-dirs.dirs", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    v = UserDirsValue(text, key, home);
    if (!v.empty()) return v;
  }
  return home.empty() ? std::string() : home + "/" + fallback;
}

}  // namespace

std::string UserDirsValue(const std::string& text, const char* key, const std::string& home) {
  // Ending the prefix in =" keeps a key from matching a longer one that starts with it.
  const std::string prefix = std::string(key) + "=\"";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    if (text.compare(pos, prefix.size(), prefix) == 0 && pos + prefix.size() <= eol) {
      size_t start = pos + prefix.size();
      size_t end = text.find('"', start);
      // The search for the closing quote may run into a later line; a quote beyond eol means this
      // line has none.
      if (end == std::string::npos || end > eol) return {};
      std::string value = text.substr(start, end - start);
      // With home /home/u, "$HOME/Music" becomes /home/u/Music. When home is empty the value keeps
      // its "$" and fails the slash test below.
      if (value.compare(0, 5, "$HOME") == 0 && !home.empty()) value = home + value.substr(5);
      return !value.empty() && value[0] == '/' ? value : std::string();
    }
    // For a last line without a newline eol is text.size(), so this steps past the end and the
    // loop stops.
    pos = eol + 1;
  }
  return {};
}

std::string HomeFolder() {
  std::string v = AbsoluteEnv("HOME");
  if (!v.empty()) return v;
  struct passwd pw, *found = nullptr;
  char buf[4096];
  // A user without an entry gives 0 with found null, so both are tested. pw_dir points into buf
  // and is copied into the returned string before buf goes away.
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

std::string SpecialFolderPath(SpecialFolder which) {
  switch (which) {
    case SpecialFolder::Root: return "/";
    case SpecialFolder::Home: return HomeFolder();
    case SpecialFolder::Desktop: return UserFolder("XDG_DESKTOP_DIR", "Desktop");
    case SpecialFolder::Documents: return UserFolder("XDG_DOCUMENTS_DIR", "Documents");
    case SpecialFolder::Pictures: return UserFolder("XDG_PICTURES_DIR", "Pictures");
    case SpecialFolder::Music: return UserFolder("XDG_MUSIC_DIR", "Music");
    case SpecialFolder::Videos: return UserFolder("XDG_VIDEOS_DIR", "Videos");
    case SpecialFolder::Data: return BaseFolder("XDG_DATA_HOME", ".local/share");
    case SpecialFolder::Config: return BaseFolder("XDG_CONFIG_HOME", ".config");
    case SpecialFolder::Cache: return BaseFolder("XDG_CACHE_HOME", ".cache");
    case SpecialFolder::Trash: {
      // An empty data folder is passed on as it is, so no "/Trash/files" at the root results.
      std::string data = SpecialFolderPath(SpecialFolder::Data);
      return data.empty() ? data : data + "/Trash/files";
    }
  }
  return {};
}

}  // namespace plat
