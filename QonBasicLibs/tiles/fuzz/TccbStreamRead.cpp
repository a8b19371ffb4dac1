// Fuzz target: tile streams of any bytes inside a container held in memory.
// Byte 0 chooses the container's byte order, a shared save table and how
// many streams follow each other; the rest is the chunk's data. Every read
// image is checked for its rectangle and deleted again.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/core/QonZPairArray.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbStream.h"

namespace {

// Accepts any colour part of 4 bytes or more without writing pixels.
int16_t AcceptJpeg(QonZTccb*, const uint8_t*, int64_t length, int32_t, int32_t, int32_t) {
  return length >= 4 ? 0 : -1;
}

QonZTccbSection* Section() {
  static QonZTccbManager* manager = nullptr;
  static QonZTccbSection* section = nullptr;
  if (!section) {
    // A folder of this process's own: the section's swap file is exclusive.
    static std::string folder =
        (std::filesystem::temp_directory_path() / ("qon-fuzz-stream-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    manager = new QonZTccbManager;
    if (manager->InitRealMemory(int64_t{16384} * 512, nullptr, 0, 16384) != 0) abort();
    section = manager->CreateSection(int64_t{16384} * 64, "fuzz", folder.c_str(), nullptr, int64_t{16384} * 16384);
    if (!section) abort();
    // The store and its folder go with the process.
    std::atexit([] {
      manager->Term();
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    section->SetCodecHooks(AcceptJpeg, nullptr);
  }
  return section;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t flags = data[0];
  const bool swapped = flags & 1, shared = flags & 2;
  const int32_t streams = 1 + ((flags >> 2) & 1);
  std::vector<uint8_t> bytes = QonZFileFormatMemory::OneChunk(kTccbFileChunkImage, data + 1, size - 1, swapped);

  QonZTccbSection* section = Section();
  const int32_t before = section->GetCount();
  QonZFileFormatMemory container(std::move(bytes));
  if (container.OpenRead("memory") != 0) abort();
  int32_t type = 0;
  if (container.ReadNextChunk(&type, nullptr, nullptr) != 0 || type != kTccbFileChunkImage) abort();
  QonZPairArray table;
  for (int32_t i = 0; i < streams; ++i) {
    int32_t encoding = 0;
    QonZRect peeked;
    const bool header = PeekTccbStream(&container, &encoding, &peeked) == 0;
    QonZTccb* t = section->ReadTccb(&container, 0, -1, 1, "fuzz", nullptr, shared ? &table : nullptr);
    if (!t) break;
    if (!header) abort();
    QonZRect r;
    t->GetRect(&r);
    if (!peeked.IsEmpty() && !(r == peeked) && encoding != kTccbStreamJpeg) abort();
    section->DeleteTccb(t);
  }
  if (section->GetCount() != before) abort();
  return 0;
}
