// The calendar data of the page maker: the layout block, a 32-bit count and
// the day elements, little-endian. The forms with pictures add the picture
// section after it (see QonYCalendarData.h).

#include "QonBasicLibs/QonY/text/QonYCalendarData.h"
#include "QonBasicLibs/QonY/text/QonYCalendarMaker.h"

using Days = tagQONYCALENDARMAKER_ELEMENT_DAYS;

// Reset runs before the checks, so refused data leaves the maker as Reset made it, not with the
// days it held before.
void QonYCalendarMaker::SetCalendarData(const uint8_t* data, size_t size) {
  Reset();
  if (!data || size < kLayoutDataSize + 4) return;
  const uint32_t n = uint32_t(data[4016]) | uint32_t(data[4017]) << 8 | uint32_t(data[4018]) << 16 |
                     uint32_t(data[4019]) << 24;
  // Read as signed: a stored count of 0x80000000 or more is negative, so the layout is still read
  // and the loop adds no days.
  const int32_t count = int32_t(n);
  // Dividing the remaining bytes keeps a huge count from overflowing a product. A count above the
  // whole elements present is refused before the layout is read.
  if (count > 0 && uint64_t(count) > (size - kLayoutDataSize - 4) / Days::kStoredSize) return;
  QonYReadCalendarLayout(data, size, &m_layout);
  for (int32_t i = 0; i < count; ++i) {
    Days d;
    const size_t at = kLayoutDataSize + 4 + size_t(i) * Days::kStoredSize;
    QonYReadCalendarDays(data + at, size - at, &d);
    m_arDays.push_back(d);
  }
}

uint32_t QonYCalendarMaker::GetCalendarData(uint8_t* buffer) const {
  const uint32_t size = uint32_t(kLayoutDataSize + 4 + m_arDays.size() * Days::kStoredSize);
  // A null buffer asks for the size only; a given buffer must hold that many bytes.
  if (!buffer) return size;
  QonYWriteCalendarLayout(m_layout, buffer);
  const uint32_t n = uint32_t(m_arDays.size());
  // Low byte first, as SetCalendarData reads it: 300 days give 44, 1, 0, 0.
  for (int i = 0; i < 4; ++i) buffer[4016 + i] = uint8_t(n >> (8 * i));
  for (size_t i = 0; i < m_arDays.size(); ++i)
    QonYWriteCalendarDays(m_arDays[i], buffer + kLayoutDataSize + 4 + i * Days::kStoredSize);
  return size;
}

void QonYCalendarMaker::SetCalendarDataWithPictures(const uint8_t* data, size_t size) {
  QonYSetCalendarDataWithPictures(this, data, size);
}

uint32_t QonYCalendarMaker::GetCalendarDataWithPictures(uint8_t* buffer) const {
  return QonYGetCalendarDataWithPictures(*this, buffer);
}
