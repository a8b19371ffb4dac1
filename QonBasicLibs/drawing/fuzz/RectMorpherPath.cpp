// Fuzz target: morpher path records of any bytes (in a container of either
// byte order, chosen by the first byte), then the curves built and queried.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/drawing/QonZRectMorpher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  QonZFileFormatMemory f(QonZFileFormatMemory::OneChunk(1, data + 1, size - 1, data[0] & 1));
  if (f.OpenRead("memory") != 0 || f.ReadNextChunk(nullptr, nullptr, nullptr) != 0) abort();
  QonZRectMorpher m;
  m.SetMode((data[0] >> 1) % 3);
  if (m.ReadFrom(&f) != 0 || m.GetPathCount() > 64) return 0;
  m.BeginMorph();
  const QonZRectD& r = m.GetRect();
  for (int i = 0; i <= 4; ++i) m.MapPoint(QonZVector2(r.x1 + (r.x2 - r.x1) * i / 4, r.y1 + (r.y2 - r.y1) * i / 4));
  QonZPolygon2 line;
  m.GetUpperPolyline(&line);
  QonZVector2 h;
  m.GetTopHandle(0, &h, false);
  m.LengthFraction(0.5);
  double out = 0;
  m.DragHandle(0, data[0] & 8, QonZVector2(r.x1, r.y2), &out, 3);
  m.EndMorph();
  return 0;
}
