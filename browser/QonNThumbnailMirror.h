// The thumbnail mirror: a process-wide store of JPEG thumbnails in one cache
// folder. This program never switches it on, so it keeps no thumbnails:
// every look-up and store answers kOff and touches neither the disk nor any
// state. The file-dialog preview worker asks it with its cache option 0.
//
// The name of a mirror thumbnail carries its size class as the tenth
// character of the file title, a base-32 digit ("0"-"9" for 0-9, "A"-"V"
// for 10-31); GetSizeClass reads it whether the mirror is on or not.
#pragma once

#include <cstdint>
#include <string>

class QonZTccb;

class QonNThumbnailMirror {
public:
  static constexpr int16_t kOff = 2;
  static constexpr int16_t kNotAFolder = 8;

  static bool IsOn() { return false; }
  // kOff; the out path stays as it was.
  static int16_t FindThumbnail(std::string* outPath, const std::string& imagePath, int32_t sizeClass);
  // kOff; the out path becomes empty.
  static int16_t MakeThumbnail(std::string* outPath, const std::string& imagePath);
  // kOff; the out path becomes empty. Nothing of the source is kept.
  static int16_t StoreThumbnail(std::string* outPath, const std::string& imagePath, QonZTccb* source,
                                int32_t width, int32_t height);
  // kNotAFolder when the path is no existing folder (a regular file, a
  // missing path), otherwise kOff.
  static int16_t MoveFolderThumbnails(const std::string& folder);
  // The tenth character of the name's title (without folder and extension)
  // as a base-32 digit; -1 for a title of nine characters or fewer, or a
  // tenth character that is no such digit.
  static int32_t GetSizeClass(const std::string& name);
};
