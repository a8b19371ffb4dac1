// Fuzz target: a calendar layer chunk from any bytes, read into a calendar
// layer object (its calendar data with pictures included) and its picture
// drawn into a small tiled image, under a placement that keeps it small.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "QonBasicLibs/QonY/text/QonYBSGDICalendar.h"
#include "QonBasicLibs/QonY/text/fuzz/TextFuzzStore.h"
#include "QonBasicLibs/core/QonZFileFormatMemory.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  static qonfuzz::TextFuzzStore store("qon-calendar-layer-fuzz-");
  QonZFileFormatMemory f(QonZFileFormatMemory::OneChunk(7, data, size, false));
  if (f.OpenRead("memory") != 0 || f.ReadNextChunk(nullptr, nullptr, nullptr) != 0) abort();
  QonZTccb* image = CreateTccbInDefaultSection(4, nullptr, 0, 0, nullptr);
  if (!image) abort();
  std::unique_ptr<QonYBSGDICalendar> o(new QonYBSGDICalendar(image));
  o->ReadFrom(&f, 0, 0, false);
  QonZTccb* target = CreateTccbInDefaultSection(4, nullptr, 0, 0, nullptr);
  if (!target) abort();
  // Whatever the record's rectangles, the extent is brought to about 48
  // pixels and only a 48 x 48 window is drawn.
  const QonZRect e = o->GetExtent();
  const double longest = double(std::max(std::max(e.Width(), e.Height()), 1));
  if (e.Width() > 0 && e.Height() > 0 && longest < 1e7) {
    const double s = 48.0 / longest;
    const QonZScaleOffset q(s, QonZVector2(-e.left * s, -e.top * s));
    const QonZRect tile(0, 0, 48, 48);
    o->PaintToTccb(target, tile, q);
    o->SetAngle(90.0);
    o->SetOptionA(1);
    o->RenderRectGeneral(target, tile, q);
  }
  target->GetSection()->DeleteTccb(target);
  return 0;
}
