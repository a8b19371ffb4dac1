#include "QonBasicLibs/QonY/text/CalendarDrawing.h"

namespace {
int32_t Edge(int32_t origin, int32_t extent, int32_t percent) {
  return int32_t(int64_t(origin) + int64_t(extent) * percent / 100);
}
}  // namespace

QonZRect MapAreaRect(const QonZRect& parent, const QonZRect& pct) {
  const int32_t w = parent.Width(), h = parent.Height();
  return QonZRect(Edge(parent.left, w, pct.left), Edge(parent.top, h, pct.top), Edge(parent.left, w, pct.right),
                  Edge(parent.top, h, pct.bottom));
}
