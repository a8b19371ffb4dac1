// Mapped views over mmap.
#include "platform/MappedFile.h"

#include <sys/mman.h>
#include <unistd.h>

namespace plat {

// The smallest doubling of 64 KiB that is a multiple of the page size, worked out once: 4 KiB
// pages give 65536, 256 KiB pages give 262144. Offsets aligned to it therefore suit mmap.
int64_t AllocationGranularity() {
  static const int64_t value = [] {
    long page = ::sysconf(_SC_PAGESIZE);
    int64_t g = 65536;
    while (page > 0 && g % page != 0) g *= 2;
    return g;
  }();
  return value;
}

MappedView::~MappedView() { Unmap(); }

MappedView::MappedView(MappedView&& other) noexcept
    : data_(other.data_), offset_(other.offset_), length_(other.length_) {
  // The source must forget the mapping, or both destructors would unmap it.
  other.data_ = nullptr;
  other.offset_ = other.length_ = 0;
}

MappedView& MappedView::operator=(MappedView&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = other.data_;
    offset_ = other.offset_;
    length_ = other.length_;
    other.data_ = nullptr;
    other.offset_ = other.length_ = 0;
  }
  return *this;
}

// Drops the old view first, so a failed call leaves the object empty.
bool MappedView::Map(const File& file, int64_t offset, int64_t length) {
  Unmap();
  if (!file.IsOpen() || offset < 0 || length < 1 || offset % AllocationGranularity() != 0) return false;
  int64_t size = file.Size();
  // Pages beyond the end of the file would raise SIGBUS when touched.
  if (size < 0 || offset > size || length > size - offset) return false;
  // The mapping outlives the descriptor, which the file may close later.
  File::DescriptorUse use(file);
  if (use.Get() < 0) return false;
  void* p = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, use.Get(), static_cast<off_t>(offset));
  if (p == MAP_FAILED) return false;
  data_ = static_cast<const uint8_t*>(p);
  offset_ = offset;
  length_ = length;
  return true;
}

// An empty file has no view: its length 0 fails Map's check.
bool MappedView::MapWhole(const File& file) { return Map(file, 0, file.Size()); }

void MappedView::Unmap() {
  // data_ is null when nothing is mapped, which makes repeated calls harmless.
  if (data_) ::munmap(const_cast<uint8_t*>(data_), static_cast<size_t>(length_));
  data_ = nullptr;
  offset_ = length_ = 0;
}

}  // namespace plat
