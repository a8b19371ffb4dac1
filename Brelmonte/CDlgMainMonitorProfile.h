// The monitor's colour profile: the ICC bytes the X server's root window
// carries in its _ICC_PROFILE property (read through the system's Xlib,
// loaded when needed, on a connection of its own). The bytes, at most
// kMaxBytes, are written to a fresh file of the private work folder
// (created exclusively, never through a link); its path stands for the
// system's profile name. Without the property there is none.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDlgMainMonitorProfile {
public:
  static constexpr size_t kMaxBytes = 16u << 20;

  // The property's bytes: false without a display, the property, or when
  // it is larger than the limit or not of 8-bit items.
  static bool ReadRootProperty(std::vector<uint8_t>* out);
  // Replaces how the bytes are read (null: the X server's root window).
  static void SetReader(std::function<bool(std::vector<uint8_t>*)> reader);
  // The profile file of the monitor ("" when there is none); the file
  // written by the call before is removed, the last one when the process
  // exits.
  static std::string GetProfilePath();
  // The profile's description ("desc" tag) text, "" when it has none.
  static std::string DescriptionOf(const std::string& path);
};
