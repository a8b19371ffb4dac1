// The system's icons of files, folders and drives for the browser's lists,
// trees and menus.
#include "browser/QonNSystemIcons.h"

#include <dirent.h>
#include <fnmatch.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "browser/QonNShellOps.h"
#include "platform/SpecialFolders.h"
#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"
#include "ui/Icon.h"
#include "ui/ImageList.h"
#include "ui/SystemColors.h"

namespace {

// Bounds the width and height read from a PNG header before the pixel buffer is allocated: at 1024
// by 1024 and four bytes a pixel, that buffer is at most 4 MiB.
constexpr int32_t kMaxPngSide = 1024;
constexpr size_t kMaxPngBytes = 4u << 20;
constexpr size_t kMaxTextBytes = 8u << 20;
// Largest side that Picture serves and DecodeIconPng accepts. Pictures are kept per side, so this
// also bounds the size of each kept picture.
constexpr int32_t kMaxPictureSide = 256;
// Counted per theme, over all its folders and base folders together.
constexpr size_t kMaxThemeFiles = 200000;

// Colour with the alpha in the top byte, not premultiplied; Blend and DecodeIconPng rely on this
// layout.
constexpr uint32_t Argb(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Changes ASCII letters only, so UTF-8 bytes pass through and the length stays the same.
// MimeTypeOfName needs that: it applies lengths found in the lowered name to the original one.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// Parts are trimmed and empty ones dropped, so "/a::/b" split at ':' gives two parts, and callers
// may read the first character of a part without a check.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) {
    part = Trim(part);
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

// False when the file cannot be opened or exceeds the limit; in the second case out already holds
// part of the text, so use it only on success.
bool ReadText(const std::string& path, size_t limit, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->clear();
  char buffer[65536];
  // The last block is usually short: read then reports failure but gcount is above zero, and the
  // tail is still appended. The next round reads nothing and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    out->append(buffer, size_t(in.gcount()));
    if (out->size() > limit) return false;
  }
  return true;
}

int32_t ToInt(const std::map<std::string, std::string>& group, const char* key, int32_t otherwise) {
  auto it = group.find(key);
  if (it == group.end()) return otherwise;
  char* end = nullptr;
  const long v = std::strtol(it->second.c_str(), &end, 10);
  // Text with no leading number, a negative value and one above 100000 all give the default.
  // Characters after the number are ignored, so "48px" reads as 48.
  if (end == it->second.c_str() || v < 0 || v > 100000) return otherwise;
  return int32_t(v);
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?[") != std::string::npos; }

// An unset variable and an empty one look the same to the caller.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Folder paths are compared as plain strings, so "/usr/share/" must become "/usr/share". The root
// keeps its only slash.
std::string NoTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// ---- drawn outlines -------------------------------------------------------------

// The built-in set's own pictures: plain shapes, each of its own colour.
QonNIconPicture DrawnPicture(int32_t icon, int32_t side) {
  QonNIconPicture p;
  p.side = side;
  p.argb.assign(size_t(side) * size_t(side), 0);
  // Clips to the square, so the shapes below need no bounds checks of their own at small sides.
  auto put = [&](int32_t x, int32_t y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < side && y < side) p.argb[size_t(y) * size_t(side) + size_t(x)] = c;
  };
  const uint32_t edge = Argb(60, 60, 60);
  // A frame filled with one colour.
  auto box = [&](int32_t l, int32_t t, int32_t r, int32_t b, uint32_t fill) {
    for (int32_t y = t; y <= b; ++y)
      for (int32_t x = l; x <= r; ++x) put(x, y, (x == l || y == t || x == r || y == b) ? edge : fill);
  };
  switch (icon) {
    case kQonNIconFile:
    case kQonNIconImage: {
      // A page, narrower than it is high: at side 16 it covers columns 3 to 12 and rows 1 to 14.
      box(side / 5, 1, side - 1 - side / 5, side - 2, Argb(255, 255, 255));
      if (icon == kQonNIconImage) {
        // A sky over a green hill inside the page.
        for (int32_t y = side / 4; y < side - 3; ++y)
          for (int32_t x = side / 5 + 2; x < side - 2 - side / 5; ++x)
            put(x, y, y < side / 2 + 1 ? Argb(110, 170, 230) : Argb(80, 160, 70));
      }
      break;
    }
    case kQonNIconLinkOverlay: {
      // A small white box with an arrow, bottom left.
      const int32_t n = std::max(5, side / 2);
      // At side 16, n is 8 and the box covers columns 0 to 7 and rows 8 to 15. The rest stays
      // transparent, so the item's own icon shows under the overlay.
      box(0, side - n, n - 1, side - 1, Argb(255, 255, 255));
      // A diagonal rising to the right: at side 16 it runs from (2, 13) to (5, 10), inside the
      // box's frame.
      for (int32_t i = 2; i < n - 2; ++i) put(i, side - 1 - i, edge);
      break;
    }
    case kQonNIconShareOverlay: {
      const int32_t n = std::max(5, side / 2);
      box(0, side - n, n - 1, side - 1, Argb(80, 140, 200));
      break;
    }
    default: {
      // The closed folder has no case below and keeps this colour, as would an index the switch
      // does not know.
      uint32_t fill = Argb(230, 190, 60);
      bool drive = false;
      switch (icon) {
        case kQonNIconFolderOpen: fill = Argb(250, 215, 110); break;
        case kQonNIconDriveFixed: fill = Argb(150, 150, 160); drive = true; break;
        case kQonNIconDriveRemovable: fill = Argb(90, 170, 90); drive = true; break;
        case kQonNIconDriveCdRom: fill = Argb(170, 120, 200); drive = true; break;
        case kQonNIconDriveRemote: fill = Argb(80, 140, 200); drive = true; break;
        case kQonNIconDriveRam: fill = Argb(200, 110, 90); drive = true; break;
        case kQonNIconComputer: fill = Argb(90, 90, 110); break;
        case kQonNIconDesktop: fill = Argb(60, 120, 170); break;
        default: break;
      }
      // Drives are drawn as low boxes: at side 16 their top edge is row 5, against row 2 for
      // folders, the computer and the desktop.
      box(1, drive ? side / 3 : 2, side - 2, side - 2, fill);
      break;
    }
  }
  return p;
}

// The theme names of the built-in set, in the order they are tried.
const std::vector<std::vector<std::string>>& BuiltInNames() {
  // List i belongs to the QonNIconIndex of value i, and LoadLocked makes one entry per list, so
  // the order and number here must follow that enum.
  static const std::vector<std::vector<std::string>> names = {
      {"folder"},
      {"folder-open", "folder"},
      {"drive-harddisk"},
      {"drive-removable-media", "media-removable"},
      {"media-optical", "drive-optical"},
      {"folder-remote", "network-server"},
      {"media-flash", "drive-harddisk"},
      {"computer"},
      {"user-desktop"},
      {"application-x-generic", "text-x-generic"},
      {"image-x-generic"},
      {"emblem-symbolic-link"},
      {"emblem-shared"},
  };
  return names;
}

// Guards only the provider pointer; each provider has its own lock for its tables.
std::mutex& ProcessLock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<QonNSystemIcons>& ProcessProvider() {
  static std::shared_ptr<QonNSystemIcons> p;
  return p;
}

// The process's image lists (small, large): image i is system index i.
struct SharedLists {
  // Guards the creation, filling and clearing of both lists. It is taken before ProcessLock and
  // the provider's lock, never while either of them is held.
  std::mutex lock;
  std::unique_ptr<plat::ImageList> lists[2];
};
SharedLists& Shared() {
  static SharedLists s;
  return s;
}
// Another provider: the lists fill again from it.
void ClearSharedLists() {
  // The list objects themselves are kept, so a pointer that GetSystemImageList gave out earlier
  // still points at a live list.
  SharedLists& s = Shared();
  std::lock_guard<std::mutex> guard(s.lock);
  for (auto& l : s.lists)
    if (l) l->Remove(-1);
}

// Mixes each channel by alpha, rounded to nearest. A channel of 200 at alpha 128 over 100 gives
// (25600 + 12700 + 127) / 255 = 150.
uint32_t Blend(uint32_t argb, plat::ColorRef under) {
  const uint32_t a = argb >> 24;
  const uint32_t r = (((argb >> 16) & 0xFF) * a + plat::RedOf(under) * (255 - a) + 127) / 255;
  const uint32_t g = (((argb >> 8) & 0xFF) * a + plat::GreenOf(under) * (255 - a) + 127) / 255;
  const uint32_t b = ((argb & 0xFF) * a + plat::BlueOf(under) * (255 - a) + 127) / 255;
  return plat::Rgb(r, g, b);
}

// The picture as a colour bitmap blended over background and a 1-bit mask
// (white: transparent where the picture is mostly transparent).
bool MakeBitmaps(const QonNIconPicture& p, plat::ColorRef background, int32_t width, int32_t height,
                 std::shared_ptr<plat::Bitmap>* colour, std::shared_ptr<plat::Bitmap>* mask) {
  *colour = plat::Bitmap::CreateSection(width, height, 32);
  *mask = plat::Bitmap::CreateSection(width, height, 1);
  if (!*colour || !*mask) return false;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // Pixels beyond the picture's square count as transparent: in a 20 by 16 image a 16 pixel
      // picture sits at the top left and the last four columns are masked out.
      const uint32_t c = (x < p.side && y < p.side) ? p.argb[size_t(y) * size_t(p.side) + size_t(x)] : 0;
      // The mask has one bit, so partial alpha must fall to one side. From 128 up the pixel shows,
      // and its softness survives only as a blend with the given background.
      const bool opaque = (c >> 24) >= 128;
      (*colour)->SetPixel(x, y, opaque ? Blend(c, background) : 0);
      (*mask)->SetPixel(x, y, opaque ? 0 : 0xFFFFFF);
    }
  return true;
}

}  // namespace

// ---- parsers --------------------------------------------------------------------------

std::vector<QonNMimeGlob> ParseMimeGlobs(const std::string& text) {
  // Reads lines of the form weight:type:pattern, with optional flags after a third colon.
  // "50:text/x-c++src:*.C:cs" gives weight 50 and a case-sensitive "*.C". Malformed lines are
  // skipped and the rest still counts.
  std::vector<QonNMimeGlob> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t a = line.find(':');
    if (a == std::string::npos || a == 0) continue;
    const size_t b = line.find(':', a + 1);
    if (b == std::string::npos) continue;
    QonNMimeGlob g;
    char* end = nullptr;
    const std::string weight = line.substr(0, a);
    const long w = std::strtol(weight.c_str(), &end, 10);
    // The whole field must be a number, so "50x" is refused. An empty field was already refused by
    // the test for a colon at position 0.
    if (*end != '\0' || w < 0 || w > 100) continue;
    g.weight = int32_t(w);
    g.type = line.substr(a + 1, b - a - 1);
    const size_t c = line.find(':', b + 1);
    g.pattern = line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
    if (c != std::string::npos)
      for (const std::string& flag : Split(line.substr(c + 1), ','))
        if (flag == "cs") g.caseSensitive = true;
    // A type must have a slash, except on a __NOGLOBS__ line, which LoadMimeLocked treats as a
    // marker and not as a pattern to match.
    if (g.pattern.empty() || (g.type.find('/') == std::string::npos && g.pattern != "__NOGLOBS__")) continue;
    out.push_back(std::move(g));
  }
  return out;
}

// Also used for the GTK settings file, which has the same form of groups and keys. When a key is
// repeated within a group the first value stays, and a group that appears twice is merged.
std::map<std::string, std::map<std::string, std::string>> ParseIconThemeIndex(const std::string& text) {
  std::map<std::string, std::map<std::string, std::string>> out;
  std::istringstream in(text);
  std::string line, group;
  bool inGroup = false;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // A header with no closing bracket or no name ends the current group, so the keys after it
      // are dropped and not added to the group before.
      inGroup = close != std::string::npos && close > 1;
      if (inGroup) {
        group = line.substr(1, close - 1);
        // Creates the group even if no key follows, so that looking it up tells whether the header
        // was there.
        out[group];
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (!inGroup || eq == std::string::npos || eq == 0) continue;
    out[group].emplace(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
  return out;
}

bool DecodeIconPng(const uint8_t* data, size_t size, int32_t side, QonNIconPicture* out) {
  if (!data || size < 8 || !out || side < 1 || side > kMaxPictureSide) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  const int32_t w = int32_t(image.width), h = int32_t(image.height);
  // Checked between the header and the pixels, so an oversized picture costs no allocation.
  if (w < 1 || h < 1 || w > kMaxPngSide || h > kMaxPngSide) {
    // The image's read state is released by hand here because png_image_finish_read has not run on
    // this path.
    png_image_free(&image);
    return false;
  }
  // Asks for four bytes a pixel in the order blue, green, red, alpha, whatever the file holds. The
  // sums below index q by that order.
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  png_image_free(&image);
  // Fitted into the square with its aspect, centred; each target pixel the
  // alpha-weighted mean of the source pixels it covers.
  const int32_t dw = w >= h ? side : std::max(1, int32_t((int64_t(w) * side + h / 2) / h));
  const int32_t dh = h >= w ? side : std::max(1, int32_t((int64_t(h) * side + w / 2) / w));
  const int32_t ox = (side - dw) / 2, oy = (side - dh) / 2;
  QonNIconPicture p;
  p.side = side;
  p.fromTheme = true;
  p.argb.assign(size_t(side) * size_t(side), 0);
  for (int32_t y = 0; y < dh; ++y) {
    const int32_t sy0 = int32_t(int64_t(y) * h / dh);
    // At least one source row, which matters when enlarging: from 8 rows to 16, target row 0 would
    // otherwise cover rows 0 to 0 and be empty.
    const int32_t sy1 = std::max(sy0 + 1, int32_t(int64_t(y + 1) * h / dh));
    for (int32_t x = 0; x < dw; ++x) {
      const int32_t sx0 = int32_t(int64_t(x) * w / dw);
      const int32_t sx1 = std::max(sx0 + 1, int32_t(int64_t(x + 1) * w / dw));
      // Weighting by alpha keeps the hidden colour of transparent pixels out of the result. One
      // opaque red pixel and one transparent one give red 255 at alpha 128, not a darker red.
      uint64_t sa = 0, sr = 0, sg = 0, sb = 0, n = 0;
      for (int32_t sy = sy0; sy < sy1 && sy < h; ++sy)
        for (int32_t sx = sx0; sx < sx1 && sx < w; ++sx) {
          const uint8_t* q = &pixels[(size_t(sy) * size_t(w) + size_t(sx)) * 4];
          sa += q[3];
          sb += uint64_t(q[0]) * q[3];
          sg += uint64_t(q[1]) * q[3];
          sr += uint64_t(q[2]) * q[3];
          ++n;
        }
      // A fully transparent area keeps the zero it was assigned; going on would divide by sa,
      // which is 0.
      if (n == 0 || sa == 0) continue;
      const uint32_t a = uint32_t((sa + n / 2) / n);
      p.argb[size_t(y + oy) * size_t(side) + size_t(x + ox)] =
          Argb(uint32_t((sr + sa / 2) / sa), uint32_t((sg + sa / 2) / sa), uint32_t((sb + sa / 2) / sa), a);
    }
  }
  *out = std::move(p);
  return true;
}

// ---- the source of this system ------------------------------------------------------

QonNIconSource QonNIconSource::OfThisSystem() {
  QonNIconSource s;
  s.home = NoTrailingSlash(Env("HOME"));
  std::string dataHome = Env("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored as if it were unset. Without a home either, the user's
  // data folder is left out.
  if (dataHome.empty() || dataHome[0] != '/') dataHome = s.home.empty() ? std::string() : s.home + "/.local/share";
  std::string dirs = Env("XDG_DATA_DIRS");
  if (dirs.empty()) dirs = "/usr/local/share/:/usr/share/";
  std::vector<std::string> data;
  if (!dataHome.empty()) data.push_back(NoTrailingSlash(dataHome));
  // The order of this list is the order of precedence: the user's folder first, then the system's
  // in the order given. Later lookups keep the first hit.
  for (const std::string& d : Split(dirs, ':'))
    if (d[0] == '/') data.push_back(NoTrailingSlash(d));
  if (!s.home.empty()) s.iconFolders.push_back(s.home + "/.icons");
  for (const std::string& d : data) {
    s.iconFolders.push_back(d + "/icons");
    s.mimeFolders.push_back(d + "/mime");
  }
  s.iconFolders.push_back("/usr/share/pixmaps");
  const std::pair<plat::SpecialFolder, const char*> special[] = {
      {plat::SpecialFolder::Desktop, "user-desktop"},     {plat::SpecialFolder::Documents, "folder-documents"},
      {plat::SpecialFolder::Pictures, "folder-pictures"}, {plat::SpecialFolder::Music, "folder-music"},
      {plat::SpecialFolder::Videos, "folder-videos"}};
  for (const auto& [which, icon] : special) {
    const std::string path = NoTrailingSlash(plat::SpecialFolderPath(which));
    // A special folder that is the home folder itself is left out, since IconIndexOfFolder gives
    // home its own icon before it looks at this table.
    if (!path.empty() && path != s.home) s.folderIcons.emplace_back(path, icon);
  }
  std::string settings;
  const std::string config = plat::SpecialFolderPath(plat::SpecialFolder::Config);
  if (!config.empty() && ReadText(config + "/gtk-3.0/settings.ini", 1u << 20, &settings)) {
    auto groups = ParseIconThemeIndex(settings);
    auto it = groups["Settings"].find("gtk-icon-theme-name");
    if (it != groups["Settings"].end()) {
      std::string name = it->second;
      // The value may be written in quotes, which are not part of the theme's name.
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
      // The name becomes a path component under each icon folder, so one that could lead elsewhere
      // is ignored and the default below applies.
      if (name.find('/') == std::string::npos && name != "." && name != "..") s.theme = name;
    }
  }
  if (s.theme.empty()) s.theme = "Adwaita";
  return s;
}

// ---- the provider -----------------------------------------------------------------------

QonNSystemIcons::QonNSystemIcons(QonNIconSource source) : source_(std::move(source)) {}
QonNSystemIcons::~QonNSystemIcons() = default;

std::shared_ptr<QonNSystemIcons> QonNSystemIcons::Process() {
  // The provider is built on first use. Callers get a shared reference, so one still working with
  // it is not cut off when SetProcessSource puts another in its place.
  std::lock_guard<std::mutex> guard(ProcessLock());
  if (!ProcessProvider()) ProcessProvider() = std::make_shared<QonNSystemIcons>(QonNIconSource::OfThisSystem());
  return ProcessProvider();
}

void QonNSystemIcons::SetProcessSource(const QonNIconSource& source) {
  {
    // This lock must be released before the lists are cleared. SystemImageListIndex holds the list
    // lock while it calls Process, so holding both here in the opposite order could deadlock.
    std::lock_guard<std::mutex> guard(ProcessLock());
    ProcessProvider() = std::make_shared<QonNSystemIcons>(source);
  }
  // Done after the swap: if the lists were cleared first, another thread could fill them again
  // from the old provider.
  ClearSharedLists();
}

void QonNSystemIcons::ResetProcessSource() {
  {
    std::lock_guard<std::mutex> guard(ProcessLock());
    // Nothing is built here; the next call of Process reads the environment afresh.
    ProcessProvider().reset();
  }
  ClearSharedLists();
}

// Loads a theme and then, by recursion, the themes it inherits. A name already loaded returns at
// once, which ends cycles such as two themes that inherit each other; the depth limit bounds long
// chains.
void QonNSystemIcons::LoadTheme(const std::string& name, int32_t depth) {
  if (depth > 8 || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return;
  for (const Theme& t : themes_)
    if (t.name == name) return;
  std::string text;
  // The first base folder with an index.theme describes the theme, but pictures are gathered below
  // from the theme's folders in every base.
  bool found = false;
  for (const std::string& base : source_.iconFolders)
    if (ReadText(base + "/" + name + "/index.theme", 1u << 20, &text)) {
      found = true;
      ++diskReads_;
      break;
    }
  if (!found) return;
  auto groups = ParseIconThemeIndex(text);
  Theme theme;
  theme.name = name;
  const auto& head = groups["Icon Theme"];
  auto dirs = head.find("Directories");
  if (dirs != head.end())
    for (const std::string& sub : Split(dirs->second, ',')) {
      // The subfolder must stay within the theme's own folder, so absolute paths and any ".." are
      // skipped.
      if (sub.find("..") != std::string::npos || sub[0] == '/') continue;
      auto g = groups.find(sub);
      if (g == groups.end()) continue;
      ThemeDir d;
      d.sub = sub;
      d.size = ToInt(g->second, "Size", 0);
      // A folder without a usable size cannot be matched to a side, and those for scaled displays
      // (Scale other than 1) are left out.
      if (d.size < 1 || ToInt(g->second, "Scale", 1) != 1) continue;
      d.minSize = ToInt(g->second, "MinSize", d.size);
      d.maxSize = ToInt(g->second, "MaxSize", d.size);
      d.threshold = ToInt(g->second, "Threshold", 2);
      auto type = g->second.find("Type");
      // 0 is Threshold, also the default for a missing or unknown type, 1 is Fixed and 2 is
      // Scalable. FileOfLocked switches on these numbers.
      d.type = type == g->second.end() ? 0 : type->second == "Fixed" ? 1 : type->second == "Scalable" ? 2 : 0;
      theme.dirs.push_back(d);
    }
  // Every picture the theme's folders hold, folder by folder (the lookup's
  // order), in each base folder.
  size_t total = 0;
  for (size_t i = 0; i < theme.dirs.size(); ++i)
    for (const std::string& base : source_.iconFolders) {
      const std::string folder = base + "/" + name + "/" + theme.dirs[i].sub;
      DIR* dir = ::opendir(folder.c_str());
      if (!dir) continue;
      ++diskReads_;
      while (dirent* e = ::readdir(dir)) {
        const std::string file = e->d_name;
        // Only PNG files are taken, as DecodeIconPng reads nothing else. The length test leaves
        // out a file named just ".png".
        if (file.size() <= 4 || file[0] == '.' || file.compare(file.size() - 4, 4, ".png") != 0) continue;
        if (++total > kMaxThemeFiles) break;
        // Hits of one name are stored in the order of the theme's folders, then of the bases.
        // FileOfLocked returns the first that fits, so this order decides between equals.
        theme.files[file.substr(0, file.size() - 4)].push_back({int32_t(i), folder + "/" + file});
      }
      ::closedir(dir);
    }
  const std::string inherits = head.count("Inherits") ? head.at("Inherits") : std::string();
  // Added before its parents, so that themes_ runs from the most to the least preferred and a
  // parent naming this theme again finds it loaded.
  themes_.push_back(std::move(theme));
  for (const std::string& parent : Split(inherits, ',')) LoadTheme(parent, depth + 1);
}

void QonNSystemIcons::LoadLocked() {
  // The caller holds lock_. The tables are read once for the life of the provider, so icons
  // installed later are not seen by it.
  if (loaded_) return;
  loaded_ = true;
  LoadTheme(source_.theme, 0);
  // The common fallback theme, tried after the chosen theme and its parents. It does nothing when
  // one of them already inherited it.
  LoadTheme("hicolor", 0);
  for (const std::string& base : source_.iconFolders) {
    DIR* dir = ::opendir(base.c_str());
    if (!dir) continue;
    ++diskReads_;
    while (dirent* e = ::readdir(dir)) {
      const std::string file = e->d_name;
      if (file.size() <= 4 || file[0] == '.' || file.compare(file.size() - 4, 4, ".png") != 0) continue;
      // For loose pictures directly in a base folder, the first base that has the name wins.
      unthemed_.emplace(file.substr(0, file.size() - 4), base + "/" + file);
    }
    ::closedir(dir);
  }
  // The built-in set first, at its fixed indices (two of them may show
  // the same picture).
  const auto& names = BuiltInNames();
  // Every built-in gets its entry even if no theme has a picture for it, so the fixed indices hold
  // on any system.
  entries_.resize(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    Entry& e = entries_[i];
    // When two built-ins find the same picture, the lower index stays in the map. If "folder-open"
    // is missing and "folder" is used, a search by name gives index 0, while entry 1 still exists.
    if (FindNamesLocked(names[i], &e.theme, &e.name)) byThemeName_.emplace(std::make_pair(e.theme, e.name), int32_t(i));
  }
}

// Themes are the outer loop: a general name in a preferred theme beats an exact name in a later
// one, which keeps the icons in one style. Loose pictures come last. The outputs are untouched
// when nothing is found.
bool QonNSystemIcons::FindNamesLocked(const std::vector<std::string>& names, int32_t* theme, std::string* name) const {
  for (size_t t = 0; t < themes_.size(); ++t)
    for (const std::string& n : names)
      if (themes_[t].files.count(n)) {
        *theme = int32_t(t);
        *name = n;
        return true;
      }
  for (const std::string& n : names)
    if (unthemed_.count(n)) {
      *theme = kUnthemed;
      *name = n;
      return true;
    }
  return false;
}

// Gives each distinct picture one index. New ones are appended and entries are not removed, so an
// index once handed out stays valid for this provider.
int32_t QonNSystemIcons::IndexOfNamesLocked(const std::vector<std::string>& names, int32_t fallback) {
  Entry found;
  if (!FindNamesLocked(names, &found.theme, &found.name)) return fallback;
  // Takes a copy of the name, because found is moved into entries_ before the key is stored.
  auto key = std::make_pair(found.theme, found.name);
  auto it = byThemeName_.find(key);
  if (it != byThemeName_.end()) return it->second;
  const int32_t index = int32_t(entries_.size());
  entries_.push_back(std::move(found));
  byThemeName_.emplace(key, index);
  return index;
}

void QonNSystemIcons::LoadMimeLocked() {
  if (mimeLoaded_) return;
  mimeLoaded_ = true;
  std::set<std::string> blocked;  // types a folder of higher precedence clears
  std::set<std::string> seenPatterns;
  // Folders come in order of precedence, so the first definition of a pattern, icon or generic
  // icon wins over those in later folders.
  for (const std::string& folder : source_.mimeFolders) {
    std::string text;
    std::vector<QonNMimeGlob> globs;
    if (ReadText(folder + "/globs2", kMaxTextBytes, &text)) {
      ++diskReads_;
      globs = ParseMimeGlobs(text);
    } else if (ReadText(folder + "/globs", kMaxTextBytes, &text)) {
      ++diskReads_;
      // The older form: type:pattern, weight 50.
      std::istringstream in(text);
      std::string line;
      while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
        QonNMimeGlob g;
        g.type = line.substr(0, colon);
        g.pattern = line.substr(colon + 1);
        if (!g.pattern.empty()) globs.push_back(g);
      }
    }
    // Kept apart from blocked until the folder is done: a __NOGLOBS__ line clears the type's
    // patterns from later folders, not those that this same folder defines.
    std::set<std::string> clearedHere;
    for (const QonNMimeGlob& g : globs) {
      if (g.pattern == "__NOGLOBS__") {
        clearedHere.insert(g.type);
        continue;
      }
      // The newline is a sure separator in the key, as both parts come from single lines.
      if (blocked.count(g.type) || !seenPatterns.insert(g.type + "\n" + g.pattern).second) continue;
      // Patterns that ignore case are lowered here, once, and matched against the lowered name;
      // case-sensitive ones keep their spelling.
      Glob glob{g.weight, g.type, g.caseSensitive ? g.pattern : Lower(g.pattern), g.caseSensitive};
      const size_t index = globs_.size();
      globs_.push_back(glob);
      // Patterns are sorted by the cost of matching: plain names and endings such as "*.txt" are
      // found by a map lookup, and only the rest have to be tried one by one with fnmatch.
      if (!HasWildcard(glob.pattern)) {
        literalGlobs_[Lower(glob.pattern)].push_back(index);
      } else if (glob.pattern[0] == '*' && !HasWildcard(glob.pattern.substr(1)) && glob.pattern.size() > 1) {
        // The key is lowered even for a case-sensitive pattern, so one lookup finds both kinds;
        // MimeTypeOfName then checks the exact spelling. "*.tar.gz" is stored under ".tar.gz",
        // length 7.
        const std::string suffix = Lower(glob.pattern.substr(1));
        suffixGlobs_[suffix].push_back(index);
        if (std::find(suffixLengths_.begin(), suffixLengths_.end(), suffix.size()) == suffixLengths_.end())
          suffixLengths_.push_back(suffix.size());
      } else {
        otherGlobs_.push_back(index);
      }
    }
    blocked.insert(clearedHere.begin(), clearedHere.end());
    for (const char* file : {"icons", "generic-icons"}) {
      if (!ReadText(folder + "/" + file, kMaxTextBytes, &text)) continue;
      ++diskReads_;
      auto& table = file[0] == 'i' ? mimeIcons_ : genericIcons_;
      std::istringstream in(text);
      std::string line;
      while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 >= line.size()) continue;
        table.emplace(line.substr(0, colon), Trim(line.substr(colon + 1)));
      }
    }
  }
}

void QonNSystemIcons::Consider(const Glob& g, const Glob** best) {
  // The heavier pattern, then the longer, then a case-sensitive one.
  const Glob* b = *best;
  if (!b || g.weight > b->weight ||
      (g.weight == b->weight && (g.pattern.size() > b->pattern.size() ||
                                 (g.pattern.size() == b->pattern.size() && g.cs && !b->cs))))
    *best = &g;
}

std::string QonNSystemIcons::MimeTypeOfName(const std::string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  LoadMimeLocked();
  const std::string lower = Lower(name);
  // Points into globs_, which no longer grows once loaded, so the pointer holds while the lock
  // does.
  const Glob* best = nullptr;
  auto literal = literalGlobs_.find(lower);
  if (literal != literalGlobs_.end())
    for (size_t i : literal->second)
      if (!globs_[i].cs || globs_[i].pattern == name) Consider(globs_[i], &best);
  // One lookup for each distinct length of ending. For "a.tar.gz" both ".gz" and ".tar.gz" are
  // found, and at equal weight Consider keeps the longer.
  for (size_t length : suffixLengths_) {
    if (length > lower.size()) continue;
    auto it = suffixGlobs_.find(lower.substr(lower.size() - length));
    if (it == suffixGlobs_.end()) continue;
    for (size_t i : it->second) {
      const Glob& g = globs_[i];
      // Compares the end of the name as written with the pattern from its second character, past
      // the star.
      if (g.cs && name.compare(name.size() - length, length, g.pattern, 1, std::string::npos) != 0) continue;
      Consider(g, &best);
    }
  }
  for (size_t i : otherGlobs_) {
    const Glob& g = globs_[i];
    if (::fnmatch(g.pattern.c_str(), g.cs ? name.c_str() : lower.c_str(), 0) == 0) Consider(g, &best);
  }
  return best ? best->type : std::string("application/octet-stream");
}

// Gives the names to try, most exact first. With no table entries "text/x-python" gives
// "text-x-python" and then "text-x-generic".
std::vector<std::string> QonNSystemIcons::IconNamesOfMimeType(const std::string& mime) {
  std::lock_guard<std::mutex> guard(lock_);
  LoadMimeLocked();
  std::vector<std::string> out;
  auto own = mimeIcons_.find(mime);
  if (own != mimeIcons_.end()) {
    out.push_back(own->second);
  } else {
    std::string n = mime;
    std::replace(n.begin(), n.end(), '/', '-');
    out.push_back(n);
  }
  auto generic = genericIcons_.find(mime);
  const size_t slash = mime.find('/');
  const std::string second = generic != genericIcons_.end() ? generic->second
                             : slash != std::string::npos  ? mime.substr(0, slash) + "-x-generic"
                                                           : std::string();
  // A type without a slash and without a generic icon has one name only, and a generic name equal
  // to the first is not repeated.
  if (!second.empty() && second != out.front()) out.push_back(second);
  return out;
}

int32_t QonNSystemIcons::IconIndexOfNames(const std::vector<std::string>& names, int32_t fallback) {
  std::lock_guard<std::mutex> guard(lock_);
  LoadLocked();
  return IndexOfNamesLocked(names, fallback);
}

int32_t QonNSystemIcons::IconIndexOfMimeType(const std::string& mime) {
  {
    // The lock is released before the calls below, as each of them takes it itself and a
    // std::mutex cannot be taken twice by one thread. Two threads may then both work out the same
    // type; they get the same index.
    std::lock_guard<std::mutex> guard(lock_);
    auto it = byMime_.find(mime);
    if (it != byMime_.end()) return it->second;
  }
  const int32_t fallback = mime == "inode/directory"         ? kQonNIconFolder
                           : mime.compare(0, 6, "image/") == 0 ? kQonNIconImage
                                                               : kQonNIconFile;
  const int32_t index = IconIndexOfNames(IconNamesOfMimeType(mime), fallback);
  std::lock_guard<std::mutex> guard(lock_);
  // A fallback is remembered as well, so a type without an icon is not searched for again.
  byMime_.emplace(mime, index);
  return index;
}

int32_t QonNSystemIcons::IconIndexOfFolder(const std::string& path, bool open) {
  // The open form matters only for plain folders. Home and the special folders show one icon
  // either way and use this one only when theirs is missing.
  const int32_t plain = open ? kQonNIconFolderOpen : kQonNIconFolder;
  const std::string folder = NoTrailingSlash(path);
  if (!source_.home.empty() && folder == source_.home) return IconIndexOfNames({"user-home"}, plain);
  for (const auto& [special, icon] : source_.folderIcons)
    if (folder == special) return IconIndexOfNames({icon}, plain);
  std::lock_guard<std::mutex> guard(lock_);
  LoadLocked();
  return plain;
}

int32_t QonNSystemIcons::IconIndexOfPath(const std::string& path, bool open) {
  struct stat st;
  // lstat looks at the link itself, so a dangling link still counts as there; -1 means that no
  // status could be read.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return -1;
  std::string target = path;
  // For a link, stat overwrites st with the target's status, so everything below judges the
  // target. A link that leads nowhere gets the symlink icon.
  if (S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::stat(path.c_str(), &st) != 0 || !::realpath(path.c_str(), resolved))
      return IconIndexOfNames({"inode-symlink"}, kQonNIconFile);
    target = resolved;
  }
  if (S_ISDIR(st.st_mode)) {
    target = NoTrailingSlash(target);
    const size_t slash = target.find_last_of('/');
    const std::string parent = slash == std::string::npos || slash == 0 ? std::string("/") : target.substr(0, slash);
    struct stat up;
    // A folder on another device than its parent is where something is mounted. The root has no
    // parent to compare with and is taken as a mount.
    const bool mount = target == "/" || (::stat(parent.c_str(), &up) == 0 && up.st_dev != st.st_dev);
    if (mount) {
      // Worked out before the lock is taken, so other threads need not wait for the system to be
      // asked.
      const int32_t drive = IconOfDriveKind(GetDriveKind(target, ""));
      std::lock_guard<std::mutex> guard(lock_);
      LoadLocked();
      return drive;
    }
    return IconIndexOfFolder(target, open);
  }
  const size_t slash = target.find_last_of('/');
  // The type comes from the name alone, the target's name for a link; the file's contents are not
  // read.
  return IconIndexOfMimeType(MimeTypeOfName(slash == std::string::npos ? target : target.substr(slash + 1)));
}

int32_t QonNSystemIcons::Count() {
  std::lock_guard<std::mutex> guard(lock_);
  LoadLocked();
  return int32_t(entries_.size());
}

std::string QonNSystemIcons::FileOfLocked(const Entry& e, int32_t side) const {
  if (e.theme == kUnthemed) {
    auto it = unthemed_.find(e.name);
    return it == unthemed_.end() ? std::string() : it->second;
  }
  if (e.theme < 0 || size_t(e.theme) >= themes_.size()) return std::string();
  const Theme& t = themes_[size_t(e.theme)];
  auto it = t.files.find(e.name);
  if (it == t.files.end()) return std::string();
  // A Threshold folder of size 48 with threshold 2 serves sides 46 to 50, a Scalable one its whole
  // range, and a Fixed one its exact size.
  auto matches = [&](const ThemeDir& d) {
    switch (d.type) {
      case 1: return d.size == side;
      case 2: return d.minSize <= side && side <= d.maxSize;
      default: return d.size - d.threshold <= side && side <= d.size + d.threshold;
    }
  };
  // How far the side lies outside the range a folder serves. For side 32, a Fixed 48 is 16 away
  // and a Threshold 24 with threshold 2 ends at 26, so it is 6 away and is preferred.
  auto distance = [&](const ThemeDir& d) {
    int32_t low = d.size, high = d.size;
    if (d.type == 2) low = d.minSize, high = d.maxSize;
    if (d.type == 0) low = d.size - d.threshold, high = d.size + d.threshold;
    return side < low ? low - side : side > high ? side - high : 0;
  };
  for (const Hit& h : it->second)
    if (matches(t.dirs[size_t(h.dir)])) return h.file;
  // Reached only when no folder fits the side. The nearest one is taken and the picture is scaled
  // when decoded; on a tie the first stays.
  const Hit* best = nullptr;
  int32_t bestDistance = INT32_MAX;
  for (const Hit& h : it->second) {
    const int32_t d = distance(t.dirs[size_t(h.dir)]);
    if (d < bestDistance) best = &h, bestDistance = d;
  }
  return best ? best->file : std::string();
}

std::string QonNSystemIcons::FileOf(int32_t index, int32_t side) {
  std::lock_guard<std::mutex> guard(lock_);
  LoadLocked();
  if (index < 0 || size_t(index) >= entries_.size()) return std::string();
  return FileOfLocked(entries_[size_t(index)], side);
}

// The caller holds lock_, has loaded the set and has checked the index and the side. The reference
// points into the entry, so Picture copies it before the lock is released.
const QonNIconPicture& QonNSystemIcons::PictureLocked(int32_t index, int32_t side) {
  Entry& e = entries_[size_t(index)];
  auto it = e.pictures.find(side);
  if (it != e.pictures.end()) return it->second;
  QonNIconPicture p;
  const std::string file = FileOfLocked(e, side);
  std::string bytes;
  bool ok = false;
  if (!file.empty() && ReadText(file, kMaxPngBytes, &bytes)) {
    ++diskReads_;
    ok = DecodeIconPng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), side, &p);
  }
  // A missing, oversized or undecodable file gives a drawn shape. It is kept like any other
  // picture, so the file is not tried again for this side.
  if (!ok) {
    int32_t drawn = index;
    // Entries past the built-in set have no shape of their own and get the image or the plain file
    // one, by the name they were found under.
    if (size_t(index) >= BuiltInNames().size()) drawn = e.name.compare(0, 6, "image-") == 0 ? kQonNIconImage : kQonNIconFile;
    p = DrawnPicture(drawn, side);
  }
  return e.pictures.emplace(side, std::move(p)).first->second;
}

QonNIconPicture QonNSystemIcons::Picture(int32_t index, int32_t side) {
  std::lock_guard<std::mutex> guard(lock_);
  LoadLocked();
  // A bad index or side gives a default picture; callers notice by comparing its side with the one
  // they asked for.
  if (index < 0 || size_t(index) >= entries_.size() || side < 1 || side > kMaxPictureSide) return QonNIconPicture();
  return PictureLocked(index, side);
}

// Counts files read and folders opened by this provider. It stays the same while requests are
// answered from what is kept.
int64_t QonNSystemIcons::DiskReads() {
  std::lock_guard<std::mutex> guard(lock_);
  return diskReads_;
}

// ---- what the windows call -------------------------------------------------------------------

int32_t GetSystemIconIndex(const std::string& path, bool open) {
  return QonNSystemIcons::Process()->IconIndexOfPath(path, open);
}

std::shared_ptr<plat::Icon> GetSystemImageListIcon(int32_t index, bool small) {
  if (index < 0) return nullptr;
  const int32_t side = small ? kQonNSmallIconSide : kQonNLargeIconSide;
  const QonNIconPicture p = QonNSystemIcons::Process()->Picture(index, side);
  if (p.side != side) return nullptr;
  plat::IconInfo info;
  if (!MakeBitmaps(p, plat::GetSysColor(plat::kColorWindow), side, side, &info.colour, &info.mask)) return nullptr;
  return plat::Icon::Create(info);
}

bool IsThemedSystemIcon(int32_t index, int32_t side) {
  // Asks for the picture itself and not just for its file, so an icon whose file does not decode
  // counts as not themed.
  return QonNSystemIcons::Process()->Picture(index, side).fromTheme;
}

bool DrawSystemIcon(plat::DeviceContext& dc, int32_t index, int32_t x, int32_t y, int32_t side, bool disabled) {
  const QonNIconPicture p = QonNSystemIcons::Process()->Picture(index, side);
  if (p.side != side) return false;
  for (int32_t j = 0; j < side; ++j)
    for (int32_t i = 0; i < side; ++i) {
      uint32_t c = p.argb[size_t(j) * size_t(side) + size_t(i)];
      uint32_t a = c >> 24;
      if (a == 0) continue;
      if (disabled) {
        // A light grey copy at half strength.
        const uint32_t l = (((c >> 16) & 0xFF) * 30 + ((c >> 8) & 0xFF) * 59 + (c & 0xFF) * 11) / 100;
        const uint32_t v = 128 + l / 2;
        a /= 2;
        c = Argb(v, v, v, a);
      }
      const plat::ColorRef under = dc.GetPixel(x + i, y + j);
      // With no colour to blend with, a pixel is either drawn at full strength or left out,
      // decided at half alpha as in MakeBitmaps.
      if (under == plat::kInvalidColor) {
        if (a >= 128) dc.SetPixel(x + i, y + j, Blend(c | 0xFF000000u, 0));
        continue;
      }
      dc.SetPixel(x + i, y + j, Blend(c, under));
    }
  return true;
}

int32_t AddSystemIconToImageList(plat::ImageList& list, int32_t index, plat::ColorRef background) {
  // The picture is square, so in an oblong list it takes the shorter side and MakeBitmaps leaves
  // the remainder transparent.
  const int32_t side = std::min(list.Width(), list.Height());
  const QonNIconPicture p = QonNSystemIcons::Process()->Picture(index, side);
  if (p.side != side) return -1;
  std::shared_ptr<plat::Bitmap> colour, mask;
  if (!MakeBitmaps(p, background, list.Width(), list.Height(), &colour, &mask)) return -1;
  return list.Add(*colour, mask.get());
}

plat::ImageList* GetSystemImageList(bool small) {
  SharedLists& s = Shared();
  std::lock_guard<std::mutex> guard(s.lock);
  std::unique_ptr<plat::ImageList>& l = s.lists[small ? 0 : 1];
  const int32_t side = small ? kQonNSmallIconSide : kQonNLargeIconSide;
  // Created on first request and then kept. The list stays owned here, so the caller must not free
  // it.
  if (!l) l = plat::ImageList::Create(side, side, plat::kIlcColor32 | plat::kIlcMask, 16, 16);
  return l.get();
}

int32_t SystemImageListIndex(int32_t index, bool small) {
  if (index < 0) return -1;
  // Called before the lock below is taken, because it takes the same lock itself.
  plat::ImageList* l = GetSystemImageList(small);
  if (!l) return -1;
  SharedLists& s = Shared();
  std::lock_guard<std::mutex> guard(s.lock);
  // Fills every gap in order, so that the position in the list equals the system index. With 3
  // images and index 5 it adds 3, 4 and 5. An index past the known icons stops at the first that
  // has no picture and gives -1.
  while (l->Count() <= index)
    if (AddSystemIconToImageList(*l, l->Count(), plat::GetSysColor(plat::kColorWindow)) < 0) return -1;
  return index;
}
