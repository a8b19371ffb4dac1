// Fuzz target: MV2 pattern table files of any bytes; a table that loads is
// used to develop one line, so that an entry it let through cannot reach
// past the kernel tables.
#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/raw/mv2/QonZMV2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  QonZStorageMemBrowse src(data, int32_t(size));
  QonZMV2 mv2;
  if (mv2.LoadTables(&src) != 0) return 0;
  constexpr int32_t kWidth = 16;
  std::vector<uint16_t> rows(5 * (kWidth + 6));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint16_t(i * 37);
  QonZMV2Rows window;
  for (int r = 0; r < 5; ++r) window.row[r] = &rows[r * (kWidth + 6)];
  uint32_t masks[kWidth], entries[kWidth];
  std::vector<uint16_t> out(4 * kWidth);
  for (int32_t phase = 0; phase < 4; ++phase) {
    mv2.GetJudge().JudgeLine(masks, window, phase, kWidth, 1);
    for (int32_t x = 0; x < kWidth; ++x) {
      const int32_t p = MV2PhaseAt(phase, x);
      const uint32_t* table = mv2.GetTable(p == 1 || p == 2 ? 1 : 0);
      entries[x] = table[masks[x] & (p == 1 || p == 2 ? 1023 : 255)];
    }
    mv2.GetDevelop().DevelopLine(out.data(), window, phase, entries, kWidth, 1);
  }
  return 0;
}
