// Read-only memory-mapped views of files: a whole file or a window of it.
// Windows start on multiples of the allocation granularity, which is
// 65536 bytes here (a multiple of the page size on every machine we build
// for), so view offsets line up the same on every system.
#pragma once

#include <cstdint>

#include "platform/File.h"

namespace plat {

// The alignment of view offsets: 65536, or the page size when larger.
int64_t AllocationGranularity();

class MappedView {
public:
  MappedView() = default;
  ~MappedView();
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;
  MappedView(MappedView&& other) noexcept;
  MappedView& operator=(MappedView&& other) noexcept;

  // Maps length bytes of the open file from offset, which must be a
  // multiple of AllocationGranularity; the range must lie inside the file.
  // A previous view is released first. False when the system refuses.
  bool Map(const File& file, int64_t offset, int64_t length);
  // Maps the whole file (an empty file cannot be mapped).
  bool MapWhole(const File& file);
  void Unmap();

  const uint8_t* Data() const { return data_; }
  int64_t Offset() const { return offset_; }
  int64_t Length() const { return length_; }
  bool IsMapped() const { return data_ != nullptr; }

private:
  const uint8_t* data_ = nullptr;
  int64_t offset_ = 0;
  int64_t length_ = 0;
};

}  // namespace plat
