// The selected frame's shooting information as one line of the status bar:
// the file name, then (with Exif data) date, F-number, exposure time, ISO,
// exposure bias, program, metering mode, focal length, subject distance and
// flash. Parts whose value is absent are left out. The line is UTF-8.
#pragma once

#include <cstdint>
#include <string>

class QonZTiffExif;

class CDlgMainShootingInfo {
public:
  // The line of a frame of that file name (with extension); exif may be
  // null (the line is the file name alone).
  static std::string BuildLine(const std::string& fileName, QonZTiffExif* exif);
  // The short texts of an exposure program (1..8) and a metering mode
  // (1..6, 255); "" for other values.
  static const char* ProgramText(int32_t program);
  static const char* MeteringText(int32_t mode);
  // The support address named on the warning's third line.
  static constexpr const char* kSupportAddress = "support@brelmonte.invalid";
  // The unsupported-camera warning naming that model (printable ASCII of
  // it only; "Unknown" when nothing is left).
  static std::string UnsupportedCameraMessage(const std::string& model);
};
