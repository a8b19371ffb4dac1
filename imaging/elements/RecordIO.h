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
// Puts the stream position's offset from the record start into a 32-bit
// field: 0, the stream's status, or -10710 when it does not fit.
int16_t QonFPutPartOffset(QonZFileFormat* stream, int64_t start, uint8_t* field);
// Notes the record start and writes a provisional head of size bytes:
// version 1, the header size, zeros. 0 or the stream's status.
int16_t QonFBeginRecordHead(QonZFileFormat* stream, uint8_t* head, int32_t size, int64_t* start);
// Writes the completed head again at the record start and returns to the
// end: 0 or the stream's status.
int16_t QonFRewriteRecordHead(QonZFileFormat* stream, int64_t start, const uint8_t* head, int32_t size);
