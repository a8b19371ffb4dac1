// The definitions every browser window, record and thread shares.
#include "browser/QonNBrowserDefs.h"

#include "ui/Window.h"

namespace {

// Holds the browser's fixed tables and hands them out through small accessors, and registers the
// notification message once for the process. The tables are constant, so readers need no lock.
// Their order is part of the contract: column numbers and verb positions pick entries directly.
const char* const kShellVerbs[] = {"properties", "cut",     "copy",    "paste",   "link",
                                   "delete",     "open",    "default", "explore", "find"};

const char* const kColumnTitles[kQonNColumnCount] = {
    "名前", "画素数", "サイズ", "種類", "更新日時", "属性", "", "露出", "焦点距離", "ISO", "露出モード", "ﾌﾗｯｼｭ", "カメラ名"};

const char* const kSystemExtensions[] = {".386", ".DLL", ".DRV", ".PNF", ".SYS", ".VXD"};

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Registered before the application starts, so a window made later
// already knows the number.
const uint32_t g_registeredAtStart = QonNNotifyMessage();

}  // namespace

uint32_t QonNNotifyMessage() {
  // Being local to the function, the number is ready even for a caller in another file's static
  // initialisation that runs before this file's.
  static const uint32_t number = plat::RegisterWindowMessage("QONNM_RDM_NOTIFY_MESSAGE");
  return number;
}

const char* const* QonNShellVerbs(int32_t* count) {
  if (count) *count = int32_t(sizeof kShellVerbs / sizeof kShellVerbs[0]);
  return kShellVerbs;
}

const char* QonNColumnTitle(int32_t column) {
  return column >= 0 && column < kQonNColumnCount ? kColumnTitles[column] : "";
}

const char* const* QonNSystemExtensions(int32_t* count) {
  if (count) *count = int32_t(sizeof kSystemExtensions / sizeof kSystemExtensions[0]);
  return kSystemExtensions;
}

bool QonNIsSystemExtension(std::string_view fileName) {
  (void)g_registeredAtStart;
  // A dot in a folder name must not count: "/a.sys/readme" is cut to "readme", which has no dot
  // and answers false.
  const size_t slash = fileName.find_last_of('/');
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  const size_t dot = fileName.find_last_of('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = fileName.substr(dot);
  for (const char* sys : kSystemExtensions) {
    const std::string_view s(sys);
    if (s.size() != ext.size()) continue;
    bool same = true;
    // The table is upper case already, so only the name's side is folded.
    for (size_t i = 0; i < s.size() && same; ++i) same = AsciiUpper(ext[i]) == s[i];
    if (same) return true;
  }
  return false;
}
