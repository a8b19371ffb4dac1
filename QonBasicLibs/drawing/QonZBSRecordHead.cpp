// Records of drawn objects that begin with a head of their own (version, head
// length, an offset and a second number) before the base records.
#include "QonBasicLibs/drawing/QonZBSRecordHead.h"

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZBSRecordBytes.h"

namespace qon_bs {

// Frames the base records of a drawing object with a head whose offsets are known only once the
// rest is out. Writing therefore passes over the caller's head buffer twice, and reading leaves
// the raw head there for the caller to decode. Offsets count from the record's start, so a record
// can sit anywhere in the stream. The first non-zero status ends either function.
int16_t WriteHeadedRecord(QonZFileFormat* stream, uint8_t* head, int32_t headSize, QonZBSBase* o, int32_t kind,
                          int32_t a, int32_t b, int32_t c, bool storeNumber,
                          const std::function<int16_t(uint32_t offset)>& tail) {
  int64_t p0 = 0, p1 = 0, end = 0;
  int16_t st = stream->Tell(&p0);
  if (st || (st = stream->WriteData(head, headSize)) != 0) return st;
  // The qualified name bypasses virtual dispatch. A derived WriteTo calls this function, so a
  // virtual call here would come back to it without end.
  if ((st = o->QonZBSBase::WriteTo(stream, kind, a, b, c, storeNumber)) != 0) return st;
  if ((st = stream->Tell(&p1)) != 0 || (st = tail(uint32_t(p1 - p0))) != 0) return st;
  if ((st = stream->Tell(&end)) != 0 || (st = stream->Seek(p0)) != 0) return st;
  if ((st = stream->WriteData(head, headSize)) != 0) return st;
  return stream->Seek(end);
}

int16_t ReadHeadedRecord(QonZFileFormat* stream, uint8_t* head, int32_t headSize, uint32_t version, QonZBSBase* o,
                         int32_t a, int32_t b, bool restoreNumber, int64_t* start) {
  int16_t st = stream->Tell(start);
  if (st || (st = stream->ReadData(head, headSize)) != 0) return st;
  const bool sw = stream->IsByteSwapped();
  if (GetU32(head, sw) != version) return -10708;
  if ((st = stream->Seek(*start + GetU32(head + 4, sw))) != 0) return st;
  return o->QonZBSBase::ReadFrom(stream, a, b, restoreNumber);
}

}  // namespace qon_bs
