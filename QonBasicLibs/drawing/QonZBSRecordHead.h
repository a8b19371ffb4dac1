// Records of drawn objects that begin with a head of their own (version,
// head length, an offset and a second number) before the base records: the
// head is written first with unknown offsets 0 and again at its place once
// the rest is out; readers seek past the head by its stored length.
#pragma once

#include <cstdint>
#include <functional>

class QonZBSBase;
class QonZFileFormat;

namespace qon_bs {

// The head, the base records of o, then what tail writes (it is given the
// offset from the record's start and may fill the head), then the head again.
int16_t WriteHeadedRecord(QonZFileFormat* stream, uint8_t* head, int32_t headSize, QonZBSBase* o, int32_t kind,
                          int32_t a, int32_t b, int32_t c, bool storeNumber,
                          const std::function<int16_t(uint32_t offset)>& tail);
// Reads the head (-10708 for a version other than the one given), seeks to
// the record start plus the stored head length and reads the base records.
// *start receives the record's start.
int16_t ReadHeadedRecord(QonZFileFormat* stream, uint8_t* head, int32_t headSize, uint32_t version, QonZBSBase* o,
                         int32_t a, int32_t b, bool restoreNumber, int64_t* start);

}  // namespace qon_bs
