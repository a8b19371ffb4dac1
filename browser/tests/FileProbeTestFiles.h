// Fixtures of the file record and probe tests: JPEGs made by cjpeg with a
// chosen sampling, tagged by exiftool, and the answers of exiftool and
// ImageMagick's identify about them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "codecs/formats/jpeg/tests/JpegTestFiles.h"

namespace qon_test {

inline bool HaveProbeTools() {
  return HaveJpegTools() && Sh("command -v exiftool && command -v identify && command -v tiffinfo");
}

// Trailing white space cut.
inline std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// A textured JPEG of the size made by cjpeg with the options (such as
// "-sample 2x1 -progressive"); with exif, exiftool gives it an Exif block.
inline bool MakeJpeg(const std::string& path, int width, int height, const std::string& options, bool exif) {
  const std::string ppm = path + ".ppm";
  if (!MakePpm(ppm, width, height)) return false;
  if (!Sh("cjpeg " + options + " " + ppm + " > '" + path + "'")) return false;
  Sh("rm -f " + ppm);
  return !exif ||
         Sh("exiftool -q -overwrite_original -Make=Probe -Model=ProbeCam '-DateTimeOriginal=2021:03:04 05:06:07' '" +
            path + "'");
}

// exiftool's value of one tag ("" when absent).
inline std::string Exiftool(const std::string& tag, const std::string& path) {
  return Trimmed(OutputAnyStatus("exiftool -s3 -" + tag + " '" + path + "'"));
}

inline std::string Identify(const std::string& format, const std::string& path) {
  return Trimmed(OutputAnyStatus("identify -format '" + format + "' '" + path + "[0]'"));
}

}  // namespace qon_test
