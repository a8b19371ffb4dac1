// The definitions every browser window, record and thread shares: the
// shell verbs, the file list's column titles, the extensions of system
// files the list never shows, and the registered notification message
// "QONNM_RDM_NOTIFY_MESSAGE" (wParam a notification code, lParam its data).
//
// All are set up by static initialisation, the message registration
// included, and only read afterwards, from any thread.
#pragma once

#include <cstdint>
#include <string_view>

// The process's number of the browser's notification message (one
// registration serves every browser source; registering the name again
// anywhere answers the same number).
uint32_t QonNNotifyMessage();

// The ten shell verbs the browser's menus name, in their fixed order.
const char* const* QonNShellVerbs(int32_t* count);
enum : int32_t {
  kQonNVerbProperties = 0,
  kQonNVerbCut,
  kQonNVerbCopy,
  kQonNVerbPaste,
  kQonNVerbLink,
  kQonNVerbDelete,
  kQonNVerbOpen,
  kQonNVerbDefault,
  kQonNVerbExplore,
  kQonNVerbFind,
};

// The file list's thirteen column titles by column number (column 6 has
// an empty title); "" outside 0..12.
constexpr int32_t kQonNColumnCount = 13;
const char* QonNColumnTitle(int32_t column);

// The six extensions of system files, with their dot, upper case.
const char* const* QonNSystemExtensions(int32_t* count);
// Whether a file name's last extension is one of them, ASCII case
// ignored ("DRIVER.dll" and "driver.Vxd" are, "photo.dll.jpg" is not).
bool QonNIsSystemExtension(std::string_view fileName);
