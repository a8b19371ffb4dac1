// Test helpers of the system icons: a scope that gives the process an icon
// provider of its own source (none: drawn outlines only) and restores this
// system's afterwards, and a small icon theme with a MIME database made of
// files the test writes (PNGs by an independent python3 writer).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser/QonNSystemIcons.h"
#include "platform/tests/TempFolder.h"

namespace qon_test {

struct SystemIconsScope {
  explicit SystemIconsScope(const QonNIconSource& source = QonNIconSource()) {
    QonNSystemIcons::SetProcessSource(source);
  }
  ~SystemIconsScope() { QonNSystemIcons::ResetProcessSource(); }
  SystemIconsScope(const SystemIconsScope&) = delete;
  SystemIconsScope& operator=(const SystemIconsScope&) = delete;
};

inline void WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The theme "Custom" (inheriting "Base"), "hicolor", an unthemed picture,
// and two MIME folders (the first taking precedence).
//   Custom 16x16/places: folder (red), user-home (yellow)
//   Custom 48x48/mimetypes: image-jpeg (left half blue, right half green)
//   Custom scalable/places: folder-open.svg (not a PNG: never used)
//   Base 32x32/devices (threshold 2): computer (cyan inside a transparent
//     border a quarter wide), drive-harddisk (grey at alpha 128)
//   hicolor 16x16/apps: x-only-hicolor (green)
//   pixmaps: loose (magenta)
struct IconThemeFixture {
  TempFolder temp;
  std::string icons, pixmaps, mime, mime2, home;
  bool ok = false;

  // The pictures written by the python3 writer, or (copyFrom) copied from
  // another fixture's, so a test can change its own files.
  explicit IconThemeFixture(const IconThemeFixture* copyFrom = nullptr) {
    icons = temp.File("icons");
    pixmaps = temp.File("pixmaps");
    mime = temp.File("mime");
    mime2 = temp.File("mime2");
    home = temp.File("home");
    std::filesystem::create_directories(home);
    WriteText(icons + "/Custom/index.theme",
              "# a comment\n[Icon Theme]\nName=Custom\nInherits=Base\n"
              "Directories=16x16/places,48x48/mimetypes,scalable/places,../escape\n\n"
              "[16x16/places]\nSize=16\nType=Fixed\n\n[48x48/mimetypes]\nSize=48\nType=Fixed\n\n"
              "[scalable/places]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    WriteText(icons + "/Custom/scalable/places/folder-open.svg", "<svg/>");
    WriteText(icons + "/Base/index.theme",
              "[Icon Theme]\nName=Base\nDirectories=32x32/devices\n[32x32/devices]\nSize=32\n");
    WriteText(icons + "/hicolor/index.theme", "[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps\n"
                                              "[16x16/apps]\nSize=16\nType=Threshold\n");
    for (const char* d : {"/Custom/16x16/places", "/Custom/48x48/mimetypes", "/Base/32x32/devices",
                          "/hicolor/16x16/apps"})
      std::filesystem::create_directories(icons + d);
    std::filesystem::create_directories(pixmaps);
    const std::vector<std::string> pngs = {
        icons + "/Custom/16x16/places/folder.png|16|16|solid|ff0000",
        icons + "/Custom/16x16/places/user-home.png|16|16|solid|ffff00",
        icons + "/Custom/48x48/mimetypes/image-jpeg.png|48|48|halves|0000ff,00ff00",
        icons + "/Base/32x32/devices/computer.png|32|32|ring|00ffff",
        icons + "/Base/32x32/devices/drive-harddisk.png|32|32|half|808080",
        icons + "/hicolor/16x16/apps/x-only-hicolor.png|16|16|solid|00ff00",
        pixmaps + "/loose.png|16|16|solid|ff00ff",
    };
    // The writer beside this header, named from the source tree (__FILE__
    // may be relative to the build folder when the compiler cache rewrites
    // paths).
    std::string command = QON_TEST_PYTHON " '" QON_RESOURCES_DIR "/../browser/tests/icon_pngs.py'";
    for (const std::string& p : pngs) command += " '" + p + "'";
    bool pictures = false;
    if (copyFrom && copyFrom->ok) {
      std::error_code ec;
      for (const std::string& p : pngs) {
        const std::string to = p.substr(0, p.find('|'));
        std::filesystem::copy_file(copyFrom->temp.Path() + to.substr(temp.Path().size()), to, ec);
        if (ec) break;
      }
      pictures = !ec;
    } else {
      pictures = std::system(command.c_str()) == 0;
    }
    WriteText(mime + "/globs2",
              "# weight:type:pattern\n50:image/jpeg:*.jpg\n50:image/jpeg:*.jpeg\n50:text/x-c:*.c\n"
              "50:text/x-c++src:*.C:cs\n50:application/x-compressed-tar:*.tar.gz\n50:application/gzip:*.gz\n"
              "80:text/x-heavy:*.hv\n50:text/x-light:*.hv\n50:text/x-readme:README*\n"
              "50:text/x-numbered:*.[0-9]\n60:text/x-literal:Makefile\n50:text/x-hidden:__NOGLOBS__\n"
              "not a glob line\n999:text/x-bad:*.bad\n");
    WriteText(mime + "/generic-icons", "image/jpeg:image-x-generic\n");
    WriteText(mime + "/icons", "text/x-c:text-x-csrc\n");
    WriteText(mime2 + "/globs2", "50:text/x-hidden:*.hid\n50:text/x-c:*.cc\n50:image/jpeg:*.jpg\n");
    ok = temp.Ok() && pictures;
  }

  // One fixture for the process's tests that only read it.
  static const IconThemeFixture& Shared() {
    static const IconThemeFixture shared;
    return shared;
  }

  QonNIconSource Source(const std::string& theme = "Custom") const {
    QonNIconSource s;
    s.iconFolders = {icons, pixmaps};
    s.theme = theme;
    s.mimeFolders = {mime, mime2};
    s.home = home;
    return s;
  }
};

}  // namespace qon_test
