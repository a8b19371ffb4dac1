// The colour reduction to a palette: so far its node records and the
// smallest distance within one chain of nodes, which the palette build uses
// to decide which colours to merge.
#pragma once

#include <cstdint>
#include <vector>

struct QonZDecolorNode {
  uint8_t state = 0;  // 3: a colour built from the image
  int32_t first = 0;  // the three colour components
  int32_t second = 0;
  int32_t third = 0;
  int32_t count = 0;
  int32_t next = -1;  // next node of the same chain; negative ends it
};

struct QonZDecolorChainHead {
  int32_t firstNode = -1;  // negative: an empty chain
};

class QonZDecolor {
public:
  static constexpr int32_t kNoDistance = 0x7FFFFFFF;

  // The smallest city-block distance between two nodes of the chain of which
  // at least one is in state 3; kNoDistance when no pair qualifies. Indices
  // outside the node array end the chain, and a chain is followed for at
  // most as many steps as there are nodes.
  int32_t GetMinNodeDistance(const QonZDecolorChainHead& head) const;

  std::vector<QonZDecolorNode> nodes;
};
