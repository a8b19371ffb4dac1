// Reading the image model's records.
#include "imaging/elements/RecordIO.h"

#include <climits>
#include <cstring>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/drawing/QonZTccbElement.h"

int16_t QonFReadRecordHead(QonZFileFormat* stream, uint8_t* head, int32_t size, int64_t* start) {
  if (!stream) return -1;
  int16_t s = stream->Tell(start);
  // The start is noted before the read moves the position, because part offsets count from the
  // first byte of the head.
  if (s == 0) s = stream->ReadData(head, size);
  if (s != 0) return s;
  return stream->GetUInt32(head) == 1 ? int16_t{0} : int16_t{-10708};
}

bool QonFRecordPartInside(QonZFileFormat* stream, int64_t start, uint32_t offset, int64_t length) {
  const int64_t limit = QonZRecordDataLimit(stream);
  const int64_t at = start + int64_t{offset};
  // Comparing with the room left, not with at + length, keeps a huge length from overflowing. With
  // a limit of 1000 and at 900, 100 bytes pass and 101 fail; an empty part may sit right at the
  // limit.
  return length >= 0 && at <= limit && length <= limit - at;
}

int16_t QonFPutPartOffset(QonZFileFormat* stream, int64_t start, uint8_t* field) {
  int64_t at = 0;
  const int16_t s = stream->Tell(&at);
  if (s != 0) return s;
  if (at - start < 0 || at - start > INT32_MAX) return QonZTccbElement::kRecordTooLarge;
  QonZFileFormat::PutUInt32(field, static_cast<uint32_t>(at - start));
  return 0;
}

int16_t QonFBeginRecordHead(QonZFileFormat* stream, uint8_t* head, int32_t size, int64_t* start) {
  std::memset(head, 0, size_t(size));
  QonZFileFormat::PutUInt32(head, 1);
  QonZFileFormat::PutUInt32(head + 4, uint32_t(size));
  int16_t s = stream->Tell(start);
  if (s == 0) s = stream->WriteData(head, size);
  return s;
}

int16_t QonFRewriteRecordHead(QonZFileFormat* stream, int64_t start, const uint8_t* head, int32_t size) {
  // The end is noted first because the seek back gives it up; returning there lets the next write
  // go on behind the record's parts.
  int64_t end = 0;
  int16_t s = stream->Tell(&end);
  if (s == 0) s = stream->Seek(start);
  if (s == 0) s = stream->WriteData(head, size);
  if (s == 0) s = stream->Seek(end);
  return s;
}
