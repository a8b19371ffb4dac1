// Reading the 3D lookup grid from its table data.
#include "QonBasicLibs/colour/QonZColor3DLut.h"

#include <cstring>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageReadBuffer.h"

// Decodes a 3D lookup table from a storage into grid_. The constructor zeroes the nodes; ReadGrid
// then checks the three node counts, rebuilds each channel from its differences in a separate grid
// and copies that over in one step.
QonZColor3DLut::QonZColor3DLut() : grid_(kNodeCount, true) {
  if (grid_.GetData()) std::memset(grid_.GetData(), 0, sizeof(QonZColor3DNode) * kNodeCount);
}

int16_t QonZColor3DLut::ReadGrid(QonZStorage* storage, uint8_t bigEndian) {
  if (!storage || !HasGrid()) return -1;
  // One channel's worth at least; a shorter table fails at its end.
  if (int64_t{storage->GetSize()} - storage->Tell() < 2 * int64_t{kNodeCount} + 12) return -1;
  QonZBuffer<QonZColor3DNode> fresh(kNodeCount, true);
  if (!fresh.GetData()) return -1;
  QonZStorageReadBuffer reader;
  reader.Attach(storage);
  for (int axis = 0; axis < 3; ++axis) {
    uint32_t count = 0;
    const int16_t st = reader.ReadUInt32(&count, bigEndian);
    if (st != 0) return st;
    if (count != static_cast<uint32_t>(kNodesPerAxis)) return -1;
  }
  for (int c = 0; c < 3; ++c) {
    // Restarts for each channel; otherwise the second channel would continue from the first one's
    // last node.
    uint16_t sum = 0;
    for (int32_t i = 0; i < kNodeCount; ++i) {
      uint16_t diff = 0;
      const int16_t st = reader.ReadUInt16(&diff, bigEndian);
      if (st != 0) return st;
      // The cast wraps at 16 bits, which lets values fall: after 5, a stored 65534 gives 65539 -
      // 65536 = 3.
      sum = static_cast<uint16_t>(sum + diff);
      fresh.At(i)->value[c] = sum;
    }
  }
  reader.Detach();
  std::memcpy(grid_.GetData(), fresh.GetData(), sizeof(QonZColor3DNode) * kNodeCount);
  loaded_ = true;
  return 0;
}
