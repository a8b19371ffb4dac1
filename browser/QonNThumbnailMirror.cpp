// The thumbnail mirror.
#include "browser/QonNThumbnailMirror.h"

#include <sys/stat.h>

// Answers look-ups and stores with a fixed code without reading their inputs; MoveFolderThumbnails
// alone consults the disk, and GetSizeClass works purely on the text of the name.
int16_t QonNThumbnailMirror::FindThumbnail(std::string* /*outPath*/, const std::string& /*imagePath*/,
                                           int32_t /*sizeClass*/) {
  return kOff;
}

int16_t QonNThumbnailMirror::MakeThumbnail(std::string* outPath, const std::string& /*imagePath*/) {
  if (outPath) outPath->clear();
  return kOff;
}

int16_t QonNThumbnailMirror::StoreThumbnail(std::string* outPath, const std::string& /*imagePath*/,
                                            QonZTccb* /*source*/, int32_t /*width*/, int32_t /*height*/) {
  if (outPath) outPath->clear();
  return kOff;
}

int16_t QonNThumbnailMirror::MoveFolderThumbnails(const std::string& folder) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder passes as one, while any stat failure
  // counts as no folder.
  if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kNotAFolder;
  return kOff;
}

int32_t QonNThumbnailMirror::GetSizeClass(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  std::string title = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = title.rfind('.');
  if (dot != std::string::npos) title.resize(dot);
  if (title.size() <= 9) return -1;
  // "/c/abcdefghiC.jpg" has the title "abcdefghiC", whose index 9 holds 'C', giving 12. Lower-case
  // letters are not digits here and end in -1.
  const char c = title[9];
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'V') return c - 'A' + 10;
  return -1;
}
