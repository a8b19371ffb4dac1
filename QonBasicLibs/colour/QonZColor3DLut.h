// The grid of a 3D colour lookup table: 52 x 52 x 52 nodes of three 16-bit
// output values (20000 = full scale), r varying fastest, then g, then b.
//
// Table data (plain bytes): three 32-bit node counts, each 52, then per
// channel one signed 16-bit difference per node in grid order; a channel's
// node values are the running sums, modulo 65536. Numbers are little-endian,
// or big-endian when the stream says so.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZColor3DTypeDefine.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjContents.h"

class QonZStorage;

struct QonZColor3DNode {
  uint16_t value[3];
};

class QonZColor3DLut : public QonZObjContents, public QonZColor3DTypeDefine {
public:
  // All nodes start at zero; the table counts as loaded only after a
  // complete ReadGrid.
  QonZColor3DLut();

  // Reads table data from the storage's position (big-endian when the flag
  // is set). -1 for too little data or a node count other than 52, or the
  // reader's failure. The grid changes only when the whole table was read.
  int16_t ReadGrid(QonZStorage* storage, uint8_t bigEndian);

  bool IsLoaded() const { return loaded_; }
  // Node (r, g, b), each index 0..51; the grid must exist.
  const QonZColor3DNode& NodeAt(int32_t r, int32_t g, int32_t b) const {
    return *grid_.At((b * kNodesPerAxis + g) * kNodesPerAxis + r);
  }
  bool HasGrid() const { return grid_.GetCount() == kNodeCount; }

  int32_t divisions = kDivisions;
  int32_t dataKind = 0;  // chunk subtype of the last successful load

private:
  QonZBuffer<QonZColor3DNode> grid_;
  bool loaded_ = false;
};
