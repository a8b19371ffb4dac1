// The user's special folders: the home folder and the XDG folders (data,
// configuration, cache, desktop, documents, pictures, music, videos), found
// through the environment and the user-dirs file as the desktop does.
#pragma once

#include <string>

namespace plat {

enum class SpecialFolder {
  Root,        // the namespace root "/"
  Home,
  Desktop,     // XDG_DESKTOP_DIR, else ~/Desktop
  Documents,   // XDG_DOCUMENTS_DIR, else ~/Documents
  Pictures,    // XDG_PICTURES_DIR, else ~/Pictures
  Music,       // XDG_MUSIC_DIR, else ~/Music
  Videos,      // XDG_VIDEOS_DIR, else ~/Videos
  Data,        // $XDG_DATA_HOME, else ~/.local/share
  Config,      // $XDG_CONFIG_HOME, else ~/.config
  Cache,       // $XDG_CACHE_HOME, else ~/.cache
  Trash,       // the home trash's folder of trashed files
};

// $HOME, else the user database's home folder; "" when neither is known.
std::string HomeFolder();
// The folder's absolute path ("" when it cannot be formed); it may not exist.
std::string SpecialFolderPath(SpecialFolder which);

// The folder the user-dirs text gives for the key (a line KEY="$HOME/..."
// or KEY="/absolute"), "$HOME" replaced by home; "" when the first line of
// the key is malformed or names no absolute folder.
std::string UserDirsValue(const std::string& text, const char* key, const std::string& home);

}  // namespace plat
