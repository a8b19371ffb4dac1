// The program's section manager: its real-memory pool sits on the embedded
// working-set allocator, its sections are QonYTccbSection objects in
// absolute folders, each with a swap-file IO object of its own unless the
// caller lends one.
#pragma once

#include <cstdint>

#include "QonBasicLibs/tiles/QonYMemAllocReal.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"

class QonYTccbSection;

class QonYTccbManager : public QonZTccbManager {
public:
  static constexpr int32_t kDefaultWriteRate = 100;
  static constexpr int32_t kDefaultRateCap = 500;
  static constexpr int64_t kLeastRealMemory = int64_t{4} << 20;

  QonYTccbManager() = default;
  // Ends every section and the pool while the embedded allocator lives.
  ~QonYTccbManager() override;

  QonZTccbSection* NewSection(QonZMemVirtual* memory) override;

  // Negative bytes: the available memory less that much. A request above the
  // available memory is held to half of (total - 512 KiB) when that is
  // smaller; at least 4 MiB. Without an allocator the embedded one reserves
  // as much address space as the physical memory, capped by limit.
  int16_t InitRealMemory(int64_t realBytes, QonZMemAlloc* allocator, int64_t limit, int32_t blockSize);
  // The folder is made absolute (the current folder when that fails) without
  // a trailing separator. Without io, a new QonYTccbFileIO that the section
  // owns; with one, the section uses it and leaves it to the caller.
  QonYTccbSection* CreateSection(int64_t realBytes, const char* name, const char* folder, QonZMemVirtualFileIO* io,
                                 int64_t virtualBytes);

  QonYMemAllocReal& GetAllocator() { return allocator_; }

private:
  QonYMemAllocReal allocator_;
  int32_t writeRate_ = kDefaultWriteRate;
  int32_t rateCap_ = kDefaultRateCap;
};
