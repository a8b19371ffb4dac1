// Constants shared by the 3D colour lookup table and its mapping.
#pragma once

#include <cstdint>

class QonZColor3DTypeDefine {
public:
  static constexpr int32_t kDivisions = 50;                  // grid steps along each axis
  static constexpr int32_t kNodesPerAxis = kDivisions + 2;   // one guard node per axis
  static constexpr int32_t kNodeCount = kNodesPerAxis * kNodesPerAxis * kNodesPerAxis;
  static constexpr uint32_t kFullScale = 20000;              // node value of the full output range
  static constexpr int32_t kChunkType = 302;                 // coded-stream chunk of table data
};
