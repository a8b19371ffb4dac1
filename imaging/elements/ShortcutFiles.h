// Shortcut files (".lnk"): our own reader and writer of the public shell-link
// file format (the 76-byte header, the link-target item list skipped, the
// link information with its local and network paths, and the string data).
// No shell is involved: a loaded link is the target path stored in the file,
// never searched for or resolved further. Targets read back with "/"
// separators ("\\server\share\x" becomes "//server/share/x"). Shortcut files
// come from any medium: every size and offset is checked against the file,
// and a malformed file gives a null link and an empty target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class ShellLinkData {
public:
  static constexpr uint32_t kHeaderSize = 0x4C;
  // Path flag of GetShellLinkPath: the network form when the link has one.
  static constexpr uint32_t kPreferNetworkPath = 2;
  // Files above this size are not taken for shortcuts.
  static constexpr size_t kMaxFileSize = 1 << 20;

  // The link from the bytes of a shortcut file: false (the link left empty)
  // for anything malformed.
  bool Parse(const uint8_t* bytes, size_t size);
  // The bytes of a shortcut file naming the target (local path) with the
  // description.
  std::vector<uint8_t> Serialize() const;

  void SetPath(const char* target) { local_ = target ? target : ""; network_.clear(); }
  void SetDescription(const char* text) { description_ = text ? text : ""; }
  const std::string& GetLocalPath() const { return local_; }
  const std::string& GetNetworkPath() const { return network_; }
  const std::string& GetDescription() const { return description_; }
  // The target: the network form with kPreferNetworkPath when there is one,
  // else the local form; "" when there is none.
  std::string GetPath(uint32_t flags) const;
  void Release() { delete this; }

private:
  std::string local_;
  std::string network_;
  std::string description_;
};

ShellLinkData* CreateShellLink();
// A link loaded from a shortcut file, or null.
ShellLinkData* ResolveShortcut(const char* path);
std::string GetShellLinkPath(const ShellLinkData* link, uint32_t flags);
std::string ResolveShortcutPath(const char* path);
std::string GetShortcutTarget(const char* path);
// Sets target and description and writes the link to the file (an existing
// file is replaced through a temporary file beside it). False without a link
// or when the file cannot be written.
bool SaveShortcut(ShellLinkData* link, const char* target, const char* shortcutPath, const char* description);
bool SaveShellLink(ShellLinkData* link, const char* shortcutPath);
