// Reading the image model's records: the head of a record and the check that
// a part named by an offset lies inside the data the record may use.
#pragma once

#include <cstdint>

class QonZFileFormat;

// Notes the record start, reads size bytes of head and checks the version
// word (1): 0, -10708 for another version, or the stream's status.
int16_t QonFReadRecordHead(QonZFileFormat* stream, uint8_t* head, int32_t size, int64_t* start);
// Whether length bytes at start + offset lie inside the record's data.
bool QonFRecordPartInside(QonZFileFormat* stream, int64_t start, uint32_t offset, int64_t length);
