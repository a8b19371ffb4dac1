// Real-memory sizing and section creation of the program's manager.
#include "QonBasicLibs/tiles/QonYTccbManager.h"

#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "QonBasicLibs/tiles/QonYTccbFileIO.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/TccbSystemServices.h"
#include "platform/FileSystem.h"

namespace {

// The code turns a caller's memory wish into a pool size that the machine can bear, and builds
// sections in absolute folders. InitRealMemory settles size and allocator before the base sets up
// the pool. CreateSection keeps track of who must delete the IO object when the base fails.
constexpr size_t kFolderLimit = 512;

// The folder as an absolute path without a trailing separator; the current
// folder when it cannot be made or is too long.
std::string AbsoluteFolder(const char* folder) {
  std::error_code ec;
  std::string s = folder && *folder ? folder : ".";
  // The overload with ec reports a failure there instead of throwing.
  std::filesystem::path p = std::filesystem::absolute(s, ec);
  std::string out = ec ? std::string() : p.lexically_normal().string();
  if (out.empty() || out.size() >= kFolderLimit) out = plat::CurrentFolder();
  while (out.size() > 1 && (out.back() == '/' || out.back() == '\\')) out.pop_back();
  return out;
}

}  // namespace

// Once the base destructor runs, allocator_ is already destroyed, so the pool has to end here.
QonYTccbManager::~QonYTccbManager() { Term(); }

QonZTccbSection* QonYTccbManager::NewSection(QonZMemVirtual* memory) {
  return new (std::nothrow) QonYTccbSection(memory, writeRate_, rateCap_);
}

int16_t QonYTccbManager::InitRealMemory(int64_t realBytes, QonZMemAlloc* allocator, int64_t limit,
                                        int32_t blockSize) {
  const int64_t available = TccbSystemServices::GetAvailablePhysicalMemory();
  // With 6 GiB available, a request of -1 GiB becomes 5 GiB.
  if (realBytes < 0) realBytes += available;
  if (realBytes > available) {
    // With 8 GiB in total and 3 GiB available, a request of 5 GiB drops to just under 4 GiB, while
    // 3.5 GiB stays.
    const int64_t half = (TccbSystemServices::GetTotalPhysicalMemory() - 524288) / 2;
    if (half < realBytes) realBytes = half;
  }
  if (!allocator) {
    allocator_.SetReserveFactor(-1.0);
    allocator_.SetReservationLimit(limit);
    allocator = &allocator_;
  }
  // The base takes 32 bits; only the embedded allocator sees the full limit.
  const int32_t limit32 = limit > INT32_MAX ? INT32_MAX : static_cast<int32_t>(limit < 0 ? 0 : limit);
  return QonZTccbManager::InitRealMemory(realBytes > kLeastRealMemory ? realBytes : kLeastRealMemory, allocator,
                                         limit32, blockSize);
}

QonYTccbSection* QonYTccbManager::CreateSection(int64_t realBytes, const char* name, const char* folder,
                                                QonZMemVirtualFileIO* io, int64_t virtualBytes) {
  const std::string absolute = AbsoluteFolder(folder);
  QonYTccbFileIO* owned = nullptr;
  if (!io) {
    owned = new (std::nothrow) QonYTccbFileIO;
    if (!owned) return nullptr;
    io = owned;
  }
  // The cast holds only while sections come from NewSection.
  auto* section = static_cast<QonYTccbSection*>(
      QonZTccbManager::CreateSection(realBytes, name, absolute.c_str(), io, virtualBytes));
  if (!section) {
    delete owned;
    return nullptr;
  }
  // Ownership passes only now; null for a lent io.
  section->SetOwnedFileIO(owned);
  return section;
}
