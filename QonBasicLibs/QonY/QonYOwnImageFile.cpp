// The program's own container and tiled-image file extensions.
#include "QonBasicLibs/QonY/QonYOwnImageFile.h"

#include <strings.h>

// Compares an extension, case ignored, with a fixed list; null gives false, and "..baf" fails
// because only one leading dot is dropped.
bool IsOwnImageFileExtension(const char* extension) {
  static const char* const kOwn[] = {"baf", "qlf", "qtf", "qbf", "qif", "bci", "blf", "bhf", "qhf", "qmf"};
  if (!extension) return false;
  if (*extension == '.') ++extension;
  for (const char* e : kOwn) {
    if (strcasecmp(extension, e) == 0) return true;
  }
  return false;
}
