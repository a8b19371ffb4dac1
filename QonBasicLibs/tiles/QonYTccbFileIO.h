// Swap-file access the tile store hands to each swap section: the base
// operations and statuses, with the file opened for exclusive random access
// and sized by setting its end, under the object's recursive lock, with
// 64-bit sizes beyond the base's 4 GiB.
#pragma once

#include "QonBasicLibs/core/QonZMemVirtualFileIO.h"

class QonYTccbFileIO : public QonZMemVirtualFileIO {
public:
  // The base's statuses (-10308, -10318, -10319, -10310); random access.
  int16_t Open(const char* path, uint64_t expectedSize) override;
  // Sets the end of the file: 0 when it is there already, -10315 without a
  // file, -10320 on failure.
  int16_t SetSize(uint64_t size) override;
  // Close and open again with any size, under the lock.
  int16_t Reopen() override;
};
