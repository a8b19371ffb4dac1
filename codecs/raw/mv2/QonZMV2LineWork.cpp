// MV2 root object: the table check and the line work of the demosaic stage.
#include "codecs/raw/mv2/QonZMV2.h"

#include <algorithm>

int16_t QonZMV2::CheckTables() const {
  for (int32_t kind = 0; kind < 2; ++kind)
    if (patterns.tables[kind].GetCount() != GetJudge().GetTableSize(kind)) return -1;
  return 0;
}

int16_t QonZMV2::DevelopLine(uint16_t* output, const uint16_t* const* window, int32_t phase, int32_t width,
                             int32_t step) {
  if (output == nullptr || window == nullptr || width < 1) return -1;
  std::lock_guard<std::mutex> hold(lineLock_);
  if (linePatterns_.GetCount() < width && linePatterns_.Alloc(width, true) == nullptr) return -1;
  if (lineKernels_.GetCount() < width && lineKernels_.Alloc(width, true) == nullptr) return -1;
  QonZMV2Rows rows;
  for (int32_t k = 0; k < 5; ++k) rows.row[k] = window[k + 1];
  uint32_t* masks = linePatterns_.GetData();
  uint32_t* kernels = lineKernels_.GetData();
  GetJudge().JudgeLine(masks, rows, phase, width, step);
  const uint32_t* table[2] = {patterns.tables[0].GetData(), patterns.tables[1].GetData()};
  const uint32_t count[2] = {uint32_t(patterns.tables[0].GetCount()), uint32_t(patterns.tables[1].GetCount())};
  for (int32_t i = 0; i < width; ++i) {
    // Red and blue sites are kind 0, green sites and other layouts kind 1.
    const int32_t c = MV2PhaseAt(phase, i * step);
    const int32_t kind = c == 0 || c == 3 ? 0 : 1;
    // A pattern beyond its table (which a matching judge never gives) takes
    // the mean kernels.
    kernels[i] = masks[i] < count[kind] ? table[kind][masks[i]] : 0;
  }
  GetDevelop().DevelopLine(output, rows, phase, kernels, width, step);
  return 0;
}

int16_t QonZMV2::ReleaseLineWork() {
  std::lock_guard<std::mutex> hold(lineLock_);
  linePatterns_.Alloc(0, true);
  lineKernels_.Alloc(0, true);
  return 0;
}

int32_t QonZMV2::GetLineWorkCapacity() const {
  std::lock_guard<std::mutex> hold(lineLock_);
  return std::min(linePatterns_.GetCount(), lineKernels_.GetCount());
}
