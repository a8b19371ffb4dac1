// Fuzz target: any bytes as calendar data with its picture section, read
// into a page maker with the block's length, then written again.
#include <cstdint>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYCalendarData.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMaker.h"

// fuzz-max-len: 40000

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static QonYCalendarMaker* const fresh = new QonYCalendarMaker();
  QonYCalendarMaker m(*fresh);
  QonYSetCalendarDataWithPictures(&m, data, size);
  std::vector<uint8_t> out(QonYGetCalendarDataWithPictures(m, nullptr));
  QonYGetCalendarDataWithPictures(m, out.data());
  return 0;
}
