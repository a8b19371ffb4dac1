// Fuzz target: the lossless decoder over arbitrary bytes. The first byte
// chooses the output mode (row modes and the two tiled layouts); frames are
// capped in size so that each input stays quick.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbManager.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "codecs/jpeg/QonBHJLossLessDecoder.h"

namespace {

// Created on first use and shared by all later inputs. If the memory setup fails the pointer stays
// null for the rest of the run, as the initialiser is not tried again.
QonZTccbSection* Section() {
  static QonZTccbManager manager;
  static QonZTccbSection* section = [] {
    std::string dir = std::filesystem::temp_directory_path().string() + "/qon-lossless-fuzz";
    std::filesystem::create_directories(dir);
    if (manager.InitRealMemory(int64_t{65536} * 64, nullptr, 0, 65536) != 0) return static_cast<QonZTccbSection*>(nullptr);
    return manager.CreateSection(int64_t{65536} * 16, "fuzz", dir.c_str(), nullptr, int64_t{65536} * 4096);
  }();
  return section;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const int32_t modes[] = {0, 1, 2, 3, 4, 5, -1};
  // For example, a first byte of 13 leaves 6 and picks -1.
  int32_t mode = modes[data[0] % 7];
  QonZStorageMemBrowse storage(data + 1, static_cast<int32_t>(size - 1));
  QonBHJLossLessDecoder d;
  if (!d.AttachWithMode(&storage, mode, 1)) return 0;
  // Widened before multiplying, so large frame dimensions do not overflow ahead of the cap of
  // 4194304 samples.
  int64_t samples = int64_t{d.FrameWidth()} * d.FrameHeight() * d.info.componentCount;
  if (samples > (1 << 22)) return 0;
  if (mode == 2 || mode == 4) {
    QonZTccbSection* sec = Section();
    if (!sec) return 0;
    QonZTccb* t = sec->CreateTccb(2, nullptr, 0, -1, 0, nullptr);
    if (!t) return 0;
    d.DecodeToTccb(t);
    // Deleted after every input, even when decoding failed, so images do not pile up in the shared
    // section.
    sec->DeleteTccb(t);
    return 0;
  }
  std::vector<uint16_t> row(static_cast<size_t>(3 * d.FrameWidth() + 3));
  // Mode 1 asks for two values per frame column; the buffer has room for three.
  int32_t count = mode == 1 ? 2 * d.FrameWidth() : d.FrameWidth();
  // Reading goes on past the frame height on purpose: a height of 10 allows up to 21 calls. A
  // failed row ends the loop only once the entropy decoder has reached the last row, so rows after
  // an earlier failure are still tried.
  for (int32_t y = 0; y <= 2 * d.FrameHeight(); ++y) {
    if (!d.ReadRow(row.data(), 0, count) && d.entropy && d.entropy->RowIndex() >= d.FrameHeight()) break;
  }
  return 0;
}
