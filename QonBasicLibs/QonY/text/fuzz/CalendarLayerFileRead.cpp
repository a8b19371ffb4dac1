// Fuzz target: any bytes (size-capped) as a layered picture file with
// calendar pages: written to a private file, searched for the calendar
// block and loaded with its calendars; and the same bytes as the block
// itself, built onto an empty layer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "QonBasicLibs/QonY/text/CalendarLayerFile.h"
#include "QonBasicLibs/QonY/text/fuzz/TextFuzzStore.h"
#include "QonBasicLibs/drawing/DrawingObjectFactory.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/TccbDefaultSection.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// fuzz-max-len: 65536


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  static qonfuzz::TextFuzzStore store("qon-bci-fuzz-");
  const std::string path = (store.dir / "in.bci").string();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  FindNamedData(path.c_str(), "DC_CALENDAR_DATA", nullptr, 0);
  delete LoadCalendarLayerFile(path.c_str(), nullptr, CreateTccbInDefaultSection);
  QonZLayer layer;
  BuildCalendars(&layer, data, size, CreateTccbInDefaultSection);
  return 0;
}
