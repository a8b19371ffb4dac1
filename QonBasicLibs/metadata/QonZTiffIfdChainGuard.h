// Guards the walk over the IFDs of one TIFF structure (next-IFD chain,
// Exif, SubIFD and other IFD pointers): an IFD offset is admitted once, only
// when at least its entry count lies inside the data, and at most kMaxIfds
// IFDs are admitted, so a file whose offsets point back at an IFD already
// read, or past its end, ends the walk with a status instead of looping.
#pragma once

#include <cstdint>
#include <vector>

class QonZStorage;

class QonZTiffIfdChainGuard {
public:
  static constexpr int32_t kMaxIfds = 4096;

  // dataSize: bytes of the storage, or -1 when unknown; headerPos: the
  // storage position of the TIFF header.
  QonZTiffIfdChainGuard(int64_t dataSize, int32_t headerPos) : dataSize_(dataSize), headerPos_(headerPos) {}
  // The same with the size the storage reports (when it knows one).
  QonZTiffIfdChainGuard(QonZStorage* storage, int32_t headerPos);

  // 0 and the offset remembered; -1 for an offset met before (a loop), one
  // whose entry count lies outside the data or the 32-bit positions, or one
  // IFD too many.
  int16_t Admit(uint32_t ifdOffset);
  int32_t GetAdmittedCount() const { return static_cast<int32_t>(seen_.size()); }

private:
  int64_t dataSize_;
  int32_t headerPos_;
  std::vector<uint32_t> seen_;
};
