#include "imaging/elements/RecordIO.h"

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/drawing/QonZTccbElement.h"

int16_t QonFReadRecordHead(QonZFileFormat* stream, uint8_t* head, int32_t size, int64_t* start) {
  if (!stream) return -1;
  int16_t s = stream->Tell(start);
  if (s == 0) s = stream->ReadData(head, size);
  if (s != 0) return s;
  return stream->GetUInt32(head) == 1 ? int16_t{0} : int16_t{-10708};
}

bool QonFRecordPartInside(QonZFileFormat* stream, int64_t start, uint32_t offset, int64_t length) {
  const int64_t limit = QonZRecordDataLimit(stream);
  const int64_t at = start + int64_t{offset};
  return length >= 0 && at <= limit && length <= limit - at;
}
