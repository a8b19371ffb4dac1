// Parameter classes: lazy defaults, comparison and the stored form.
#include "imaging/filters/QonFBaseParamClass.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZList.h"
#include "imaging/filters/QonFBase.h"

namespace {

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Where the readable data of the stream end: the chunk being read, else the
// file; -1 when neither is known (reads then fail at the real end).
int64_t DataEnd(QonZFileFormat* stream) {
  const int64_t chunkEnd = stream->GetChunkEnd();
  if (chunkEnd >= 0) return chunkEnd;
  const int64_t fileSize = stream->GetFileSize();
  return fileSize >= 0 ? fileSize : -1;
}

// Whether [start, start + length) lies inside the data.
bool Fits(int64_t start, int64_t length, int64_t end) { return end < 0 || (length >= 0 && start + length <= end); }

}  // namespace

int16_t QonFBaseParamClass::GetParam(void* dst) {
  const int32_t size = GetParamSize();
  if (size < 1) return -1;
  if (!param_) {
    if (!storage_.AllocAndLink(size, true)) return kParamNoStorage;
    std::unique_ptr<QonFBase> filter(CreateFilter());
    if (!filter) {
      storage_.Free();
      return kParamNoStorage;
    }
    const int16_t st = filter->SetDefaultParam(param_);
    if (st != 0) {
      storage_.Free();
      return st;
    }
  }
  std::memcpy(dst, param_, size_t(size));
  return 0;
}

int16_t QonFBaseParamClass::SetParam(const void* src) {
  const int32_t size = GetParamSize();
  if (size < 1) return -1;
  if (!param_ && !storage_.AllocAndLink(size, true)) return kParamNoStorage;
  std::memmove(param_, src, size_t(size));
  return 0;
}

QonFBaseParamClass* QonFBaseParamClass::Clone() { return CreateFilterParamClass(GetFilterId(), this); }

int16_t QonFBaseParamClass::ReadFrom(QonZFileFormat* stream, void*) {
  int64_t start = 0;
  int16_t st = stream->Tell(&start);
  if (st != 0) return st;
  const int64_t end = DataEnd(stream);
  if (!Fits(start, kRecordHeaderSize, end)) return kParamShortRead;
  uint8_t header[kRecordHeaderSize];
  if ((st = stream->ReadData(header, kRecordHeaderSize)) != 0) return st;
  if (Get32(header) != 1) return kParamBadVersion;
  const int64_t headerSize = Get32(header + 4), dataSize = Get32(header + 8);
  const int32_t size = GetParamSize();
  // The sizes are checked before anything is allocated or read: the block
  // must lie inside the data and hold at least this class's block.
  if (headerSize < kRecordHeaderSize || !Fits(start + headerSize, dataSize, end)) return kParamShortRead;
  if (size < 1) return -1;
  if (dataSize < size) return kParamShortRead;
  std::vector<uint8_t> block;
  try {
    block.resize(size_t(size));
  } catch (...) {
    return -1;
  }
  if ((st = stream->Seek(start + headerSize)) != 0) return st;
  if ((st = stream->ReadData(block.data(), size)) != 0) return st;
  if (dataSize > size && (st = stream->Seek(start + headerSize + dataSize)) != 0) return st;
  if ((st = SetParam(block.data())) != 0) return st;
  enabled_ = header[12];
  return 0;
}

int16_t QonFBaseParamClass::WriteTo(QonZFileFormat* stream, void*) {
  int64_t start = 0;
  int16_t st = stream->Tell(&start);
  if (st != 0) return st;
  const int32_t size = GetParamSize();
  if (size < 1) return -1;
  std::vector<uint8_t> record;
  try {
    record.assign(size_t(kRecordHeaderSize) + size_t(size), 0);
  } catch (...) {
    return -1;
  }
  if ((st = GetParam(record.data() + kRecordHeaderSize)) != 0) return st;
  Put32(record.data(), 1);
  Put32(record.data() + 4, kRecordHeaderSize);
  Put32(record.data() + 8, uint32_t(size));
  record[12] = enabled_;
  return stream->WriteData(record.data(), int64_t(record.size()));
}

bool QonFBaseParamClass::IsEqual(QonFBaseParamClass* other) {
  if (!other || IsEnabled() != other->IsEnabled() || GetFilterId() != other->GetFilterId()) return false;
  const int32_t size = GetParamSize();
  if (size != other->GetParamSize()) return false;
  if (size < 1) return true;
  std::vector<uint8_t> a(static_cast<size_t>(size)), b(static_cast<size_t>(size));
  if (GetParam(a.data()) != 0 || other->GetParam(b.data()) != 0) return false;
  return a == b;
}

QonFBaseParamClass* ReadFilterParamClass(QonZFileFormat* stream, void* context) {
  int64_t start = 0;
  if (stream->Tell(&start) != 0) return nullptr;
  const int64_t end = DataEnd(stream);
  if (!Fits(start, QonFBaseParamClass::kOuterHeaderSize, end)) return nullptr;
  uint8_t header[QonFBaseParamClass::kOuterHeaderSize];
  if (stream->ReadData(header, sizeof header) != 0 || Get32(header) != 1) return nullptr;
  const int64_t headerSize = Get32(header + 4);
  if (headerSize < QonFBaseParamClass::kOuterHeaderSize || !Fits(start, headerSize, end)) return nullptr;
  QonFBaseParamClass* c = CreateFilterParamClass(int32_t(Get32(header + 8)), nullptr);
  if (!c) return nullptr;
  if (stream->Seek(start + headerSize) != 0 || c->ReadFrom(stream, context) != 0) {
    delete c;
    return nullptr;
  }
  return c;
}

int16_t WriteFilterParamClass(QonFBaseParamClass* paramClass, QonZFileFormat* stream, void* context) {
  int64_t start = 0;
  int16_t st = stream->Tell(&start);
  if (st != 0) return st;
  uint8_t header[QonFBaseParamClass::kOuterHeaderSize] = {};
  Put32(header, 1);
  Put32(header + 4, QonFBaseParamClass::kOuterHeaderSize);
  Put32(header + 8, uint32_t(paramClass->GetFilterId()));
  if ((st = stream->WriteData(header, sizeof header)) != 0) return st;
  return paramClass->WriteTo(stream, context);
}

int16_t ReadFilterParamClassList(QonZList* list, QonZFileFormat* stream, int32_t position, void* context) {
  int64_t start = 0;
  int16_t st = stream->Tell(&start);
  if (st != 0) return st;
  const int64_t end = DataEnd(stream);
  if (!Fits(start, QonFBaseParamClass::kListHeaderSize, end)) return kParamShortRead;
  uint8_t header[QonFBaseParamClass::kListHeaderSize];
  if ((st = stream->ReadData(header, sizeof header)) != 0) return st;
  if (Get32(header) != 1) return kParamBadVersion;
  const int64_t headerSize = Get32(header + 4), count = int32_t(Get32(header + 8));
  // Every class takes at least its two headers: a count that cannot fit in
  // the data is refused before anything is read.
  constexpr int64_t kLeast = QonFBaseParamClass::kOuterHeaderSize + QonFBaseParamClass::kRecordHeaderSize;
  if (headerSize < QonFBaseParamClass::kListHeaderSize || count < 0 || !Fits(start, headerSize, end) ||
      (end >= 0 && count > (end - start - headerSize) / kLeast))
    return kParamShortRead;
  if ((st = stream->Seek(start + headerSize)) != 0) return st;
  for (int64_t i = 0; i < count; ++i, ++position) {
    if (position < 0 || position > list->GetCount()) return QON_ZLIST_ERR_INSERT_INDEX;
    QonFBaseParamClass* c = ReadFilterParamClass(stream, context);
    if (!c) return -1;
    if ((st = list->InsertAt(position, c)) != 0) {
      delete c;
      return st;
    }
  }
  return 0;
}
