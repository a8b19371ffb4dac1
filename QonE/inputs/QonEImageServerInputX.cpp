// Whole-file input.
#include "QonE/inputs/QonEImageServerInputX.h"

#include "QonE/inputs/QonELoadImageFileToTccb.h"

// Returns the whole-file loader's result unchanged, null on failure included.
QonZTccb* QonEImageServerInputX::LoadFile(const char* path, int32_t option) {
  return LoadImageFileToTccb(path, option);
}
