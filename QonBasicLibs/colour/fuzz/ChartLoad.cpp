// Fuzz target: colour-chart definition texts, then a measurement of the
// loaded chart over a small synthetic image.
#include <cstdint>
#include <vector>

#include "QonBasicLibs/colour/QonZColorChart.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"

// Input that loads as a chart is taken through measurement in order: begin, accumulate 48 lines,
// drop sparse patches, then fetch each measurement. Texts that fail to load end the run early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The 1 MiB cap also keeps the size within int32_t for the storage.
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  QonZStorageMemory storage(bytes.data(), int32_t(bytes.size()));
  QonZColorChart chart;
  if (chart.Load(&storage) != 0) return 0;
  const QonZVector2 corners[4] = {{1, 2}, {60, 0}, {63, 40}, {0, 37}};
  const QonZRect scanned(0, 0, 64, 48);
  if (chart.BeginMeasurement(scanned, corners, 32, nullptr) != 0) return 0;
  std::vector<uint8_t> line(64 * 4);
  for (int y = 0; y < 48; ++y) {
    for (size_t i = 0; i < line.size(); ++i) line[i] = uint8_t(i * 7 + y);
    chart.AccumulateLine(line.data());
  }
  chart.DropSparsePatches();
  QonZColorChartMeasurement m;
  for (int32_t i = 0; i < chart.measurements.GetCount(); ++i) chart.GetMeasurement(m, i);
  return 0;
}
