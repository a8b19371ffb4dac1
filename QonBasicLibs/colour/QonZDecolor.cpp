// Node distances of the colour reduction.
#include "QonBasicLibs/colour/QonZDecolor.h"

#include <algorithm>
#include <cstdlib>

int32_t QonZDecolor::GetMinNodeDistance(const QonZDecolorChainHead& head) const {
  const int64_t n = static_cast<int64_t>(nodes.size());
  auto valid = [&](int32_t i) { return i >= 0 && i < n; };
  int64_t best = kNoDistance;
  int64_t outer = 0;
  for (int32_t i = head.firstNode; valid(i) && outer < n; i = nodes[i].next, ++outer) {
    const QonZDecolorNode& a = nodes[i];
    int64_t inner = 0;
    for (int32_t j = a.next; valid(j) && inner < n; j = nodes[j].next, ++inner) {
      const QonZDecolorNode& b = nodes[j];
      if (a.state != 3 && b.state != 3) continue;
      const int64_t d = std::llabs(int64_t{a.first} - b.first) + std::llabs(int64_t{a.second} - b.second) +
                        std::llabs(int64_t{a.third} - b.third);
      best = std::min(best, d);
    }
  }
  return static_cast<int32_t>(best);
}
