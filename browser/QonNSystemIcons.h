// The system's icons of files, folders and drives for the browser's lists,
// trees and menus: an image list of our own whose indices name pictures.
//
// Indices 0 .. kQonNIconCount-1 are the built-in set (QonNIconIndex of
// QonNShellOps.h: folder, open folder, drive kinds, computer, desktop, file,
// image, link and share overlays) and keep their meaning; higher indices are
// handed out, one per icon, as lookups find them, and stay valid for the
// provider's life.
//
// A picture comes from the desktop's icon theme (the freedesktop icon theme
// layout: index.theme, its inherited themes, then "hicolor", then unthemed
// pictures; PNG files only) at 16 (small) or 32 (large) pixels, scaled from
// the nearest size the theme has; a file's icon follows its MIME type as the
// shared MIME database's globs give it (specific icon, then generic icon).
// Without a theme, or when a picture cannot be read, the built-in set's own
// drawn outlines stand in, so every index always has a picture.
//
// Lookups and pictures are cached; nothing here starts a process.
// Everything is safe to call from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/DrawingTypes.h"

namespace plat {
class DeviceContext;
class Icon;
class ImageList;
}  // namespace plat

constexpr int32_t kQonNSmallIconSide = 16;
constexpr int32_t kQonNLargeIconSide = 32;

// Where the pictures and the MIME database are read from.
struct QonNIconSource {
  // Base folders of icon themes in search order (each holds <theme>/ and
  // unthemed <name>.png files).
  std::vector<std::string> iconFolders;
  // The user's theme (searched before its inherited themes and "hicolor");
  // empty: "hicolor" only.
  std::string theme;
  // MIME database folders (each holds globs2, icons, generic-icons), the
  // first taking precedence.
  std::vector<std::string> mimeFolders;
  // Home folder (its icon is the theme's home folder when it has one).
  std::string home;
  // Other folders with icons of their own: path, theme icon name.
  std::vector<std::pair<std::string, std::string>> folderIcons;

  // This system's: $HOME/.icons, <XDG data home and dirs>/icons,
  // /usr/share/pixmaps; the theme of gtk-3.0/settings.ini, else "Adwaita";
  // <XDG data home and dirs>/mime; the XDG desktop, documents, pictures,
  // music and videos folders with their theme icons.
  static QonNIconSource OfThisSystem();
};

// A picture: side x side pixels 0xAARRGGBB (not premultiplied), rows top
// first.
struct QonNIconPicture {
  int32_t side = 0;
  std::vector<uint32_t> argb;
  bool fromTheme = false;  // false: a drawn outline
};

class QonNSystemIcons {
public:
  explicit QonNSystemIcons(QonNIconSource source);
  ~QonNSystemIcons();
  QonNSystemIcons(const QonNSystemIcons&) = delete;
  QonNSystemIcons& operator=(const QonNSystemIcons&) = delete;

  // The process's provider (this system's source unless set).
  static std::shared_ptr<QonNSystemIcons> Process();
  // A provider of this source becomes the process's (for tests; the old one
  // lives on while held).
  static void SetProcessSource(const QonNIconSource& source);
  static void ResetProcessSource();

  const QonNIconSource& Source() const { return source_; }

  // The MIME type of a file name by the database's globs (weights, then the
  // longest pattern; case-sensitive patterns only as written);
  // "application/octet-stream" when no glob matches.
  std::string MimeTypeOfName(const std::string& name);
  // The icon names of a MIME type: its own ("icons", else the type with "/"
  // as "-"), then its generic one ("generic-icons", else "<media>-x-generic").
  std::vector<std::string> IconNamesOfMimeType(const std::string& mime);

  // The index of the first of the names the themes have (theme by theme,
  // each asked for every name); fallback when none has any.
  int32_t IconIndexOfNames(const std::vector<std::string>& names, int32_t fallback);
  int32_t IconIndexOfMimeType(const std::string& mime);
  // A folder's (no file-system access): the home folder's or a special
  // folder's own icon when the theme has it, else the folder or open folder.
  int32_t IconIndexOfFolder(const std::string& path, bool open);
  // What is at the path now: a link counts as its target; "/" and mount
  // points their drive kind's icon, folders as above, anything else by the
  // MIME type of its name. -1 when nothing is there.
  int32_t IconIndexOfPath(const std::string& path, bool open);

  // The number of indices handed out so far.
  int32_t Count();
  // The theme file an index's picture of that side comes from; "" when it
  // is drawn.
  std::string FileOf(int32_t index, int32_t side);
  // A copy of the picture (side 16 or 32; other sides are scaled too, up to
  // 256); side 0 for a bad index.
  QonNIconPicture Picture(int32_t index, int32_t side);

  // How many theme folders and pictures were read (for cache checks).
  int64_t DiskReads();

private:
  struct ThemeDir {
    std::string sub;
    int32_t size = 0, minSize = 0, maxSize = 0, threshold = 2;
    int32_t type = 0;  // 0 threshold, 1 fixed, 2 scalable
  };
  struct Hit {
    int32_t dir;
    std::string file;
  };
  struct Theme {
    std::string name;
    std::vector<ThemeDir> dirs;
    std::unordered_map<std::string, std::vector<Hit>> files;  // by icon name
  };
  struct Entry {
    int32_t theme = -1;  // -1: drawn; kUnthemed: an unthemed picture
    std::string name;
    std::map<int32_t, QonNIconPicture> pictures;
  };
  struct Glob {
    int32_t weight;
    std::string type;
    std::string pattern;  // lower-cased unless cs
    bool cs;
  };
  static constexpr int32_t kUnthemed = 1 << 20;

  void LoadLocked();
  void LoadTheme(const std::string& name, int32_t depth);
  void LoadMimeLocked();
  bool FindNamesLocked(const std::vector<std::string>& names, int32_t* theme, std::string* name) const;
  int32_t IndexOfNamesLocked(const std::vector<std::string>& names, int32_t fallback);
  std::string FileOfLocked(const Entry& e, int32_t side) const;
  const QonNIconPicture& PictureLocked(int32_t index, int32_t side);
  static void Consider(const Glob& g, const Glob** best);

  QonNIconSource source_;
  std::mutex lock_;
  bool loaded_ = false;
  bool mimeLoaded_ = false;
  std::vector<Theme> themes_;
  std::map<std::string, std::string> unthemed_;  // name -> file
  std::vector<Entry> entries_;
  std::map<std::pair<int32_t, std::string>, int32_t> byThemeName_;
  std::map<std::string, int32_t> byMime_;
  std::vector<Glob> globs_;
  std::unordered_map<std::string, std::vector<size_t>> literalGlobs_;
  std::unordered_map<std::string, std::vector<size_t>> suffixGlobs_;
  std::vector<size_t> suffixLengths_;
  std::vector<size_t> otherGlobs_;
  std::map<std::string, std::string> mimeIcons_, genericIcons_;
  int64_t diskReads_ = 0;
};

// ---- the parsers (outside text and bytes) -------------------------------------
// One line "weight:type:pattern[:flags]" each; lines that are not are
// skipped. __NOGLOBS__ entries come back with that pattern.
struct QonNMimeGlob {
  int32_t weight = 50;
  std::string type;
  std::string pattern;
  bool caseSensitive = false;
};
std::vector<QonNMimeGlob> ParseMimeGlobs(const std::string& text);
// The groups of an index.theme ([group] then key=value lines).
std::map<std::string, std::map<std::string, std::string>> ParseIconThemeIndex(const std::string& text);
// A PNG of at most 1024 x 1024 pixels scaled to side x side (aspect kept,
// centred); false for anything else.
bool DecodeIconPng(const uint8_t* data, size_t size, int32_t side, QonNIconPicture* out);

// ---- what the lists, trees and menus call ------------------------------------------
// The system image index of what is at the path (open: a folder's opened
// picture); -1 when nothing is there.
int32_t GetSystemIconIndex(const std::string& path, bool open);
// A new icon of the index (16 or 32 pixels), its edges blended over the
// window colour, transparent where the picture is mostly transparent; null
// for a negative or unknown index.
std::shared_ptr<plat::Icon> GetSystemImageListIcon(int32_t index, bool small);
// Draws the picture blended over what the device context holds (disabled:
// a light grey copy); false for a bad index.
bool DrawSystemIcon(plat::DeviceContext& dc, int32_t index, int32_t x, int32_t y, int32_t side, bool disabled);
// Whether the index's picture of that side comes from the theme.
bool IsThemedSystemIcon(int32_t index, int32_t side);
// Appends the index's picture (the list's size) to an image list, its edges
// blended over background, with a mask; the list's index or -1.
int32_t AddSystemIconToImageList(plat::ImageList& list, int32_t index, plat::ColorRef background);
// The process's image list of system icons at 16 (small) or 32 pixels,
// image i showing system index i (blended over the window colour); the list
// lives as long as the process and empties when the process's provider
// changes. For window controls: a tree or list view may take it as its
// image list.
plat::ImageList* GetSystemImageList(bool small);
// Fills the list up to index: the index (its image in the list), or -1.
int32_t SystemImageListIndex(int32_t index, bool small);
