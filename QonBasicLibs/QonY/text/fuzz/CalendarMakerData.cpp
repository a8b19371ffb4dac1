// Fuzz target: any bytes as stored calendar data (layout block, count, day
// elements) are read into a page maker, asked for its labels, day elements
// and day cells, and written again; a second read of what was written gives
// the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYCalendarMaker.h"

// fuzz-max-len: 20000

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QonYCalendarMaker* const fresh = new QonYCalendarMaker();
  QonYCalendarMaker m(*fresh);
  m.SetCalendarData(data, size);
  if (size >= 4016 && m.SetLayoutData(data, size) != true) abort();
  int32_t year = 2000, month = 4;
  if (size >= 8) {
    std::memcpy(&year, data, 4), std::memcpy(&month, data + 4, 4);
    year = year % 3000, month = month % 16;
  }
  m.SetYearMonth(year, month);
  std::string sample;
  m.GetYearMonthLabel(year, month, nullptr, &sample);
  for (int32_t w = -1; w < 8; ++w) m.GetWeekLabel(w, nullptr, &sample);
  std::vector<uint32_t> ys, ms, ds;
  m.GetDayElementDates(&ys, &ms, &ds, false);
  tagQONYCALENDARMAKER_ELEMENT_DAYS e;
  for (size_t i = 0; i < ys.size() && i < 4; ++i) m.GetDayElement(int32_t(ys[i]), int32_t(ms[i]), int32_t(ds[i]), &e);
  QonZRect r;
  for (int32_t d = -1; d < 34; ++d) {
    m.GetDayCellRect(&r, d);
    m.GetListDayCellRect(&r, d);
    for (int32_t dir = 0; dir < 5; ++dir) m.GetNeighbourDay(d, dir), m.GetListNeighbourDay(d, dir);
  }
  if (m.GetTitleFontFace().size() > 31 || m.GetPagePicturePath().size() > 259) abort();
  std::vector<uint8_t> out(m.GetCalendarData(nullptr));
  if (m.GetCalendarData(out.data()) != out.size()) abort();
  QonYCalendarMaker again(*fresh);
  again.SetCalendarData(out.data(), out.size());
  std::vector<uint8_t> out2(again.GetCalendarData(nullptr));
  again.GetCalendarData(out2.data());
  if (out != out2) abort();
  return 0;
}
