// Base answers of the raw line readers.
#include "codecs/raw/host/QonBRawReadBase.h"

int16_t QonBRawReadBase::Open(QonZStorage*, int32_t*, int32_t*, const int32_t*, int32_t*, int32_t*) { return -1; }

int16_t QonBRawReadBase::Close() { return -1; }

uint16_t* QonBRawReadBase::ReadNextLine() { return nullptr; }

int16_t QonBRawReadBase::SkipLines(int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!ReadNextLine()) return -1;
  return 0;
}

int16_t QonBRawReadBase::GetSize(int32_t*, int32_t*) { return -1; }

int16_t QonBRawReadBase::GetFullSize(int32_t*, int32_t*) { return -1; }

int32_t QonBRawReadBase::GetRawKind() { return -1; }

int16_t QonBRawReadBase::PrepareDevelop(QonFDevelopParam*, const QonBRawReadParam*, int32_t*) { return -1; }
