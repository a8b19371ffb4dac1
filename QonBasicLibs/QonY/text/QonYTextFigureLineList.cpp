// The figure lines of a text.
#include "QonBasicLibs/QonY/text/QonYTextFigureLineList.h"

#include <new>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/drawing/QonZBSRecordBytes.h"

// Keeps one heap-allocated entry per text line in the inherited linked list and moves the whole
// list to and from a stream. CopyFrom and ReadFrom append, so a caller that wants only the new
// entries empties the list first. The destructor deletes whatever entries remain.
QonYTextFigureLineList::~QonYTextFigureLineList() { Destroy(); }

void QonYTextFigureLineList::AppendEmpty(int32_t n) {
  for (int32_t i = 0; i < n; ++i) AddTail(new QonYTextFigureLineElement(QonYTextFigureLine{}));
}

QonYTextFigureLine* QonYTextFigureLineList::GetAt(int32_t i) {
  if (i < 0 || i >= GetCount()) return nullptr;
  auto* e = static_cast<QonYTextFigureLineElement*>(QonZList::GetAt(i));
  return e ? &e->value : nullptr;
}

void QonYTextFigureLineList::CopyFrom(const QonYTextFigureLineList& other) {
  // The count is fixed before anything is appended, so copying a list onto itself doubles it once
  // and ends.
  const int32_t n = other.GetCount();
  // Only the entries are cast: the link after the last one is the sentinel.
  const QonZListElement* e = other.GetHead();
  for (int32_t i = 0; i < n && e; ++i, e = e->next)
    AddTail(new QonYTextFigureLineElement(static_cast<const QonYTextFigureLineElement*>(e)->value));
}

void QonYTextFigureLineList::RemoveAll() { DeleteAll(); }

void QonYTextFigureLineList::Destroy() { DeleteAll(); }

int16_t QonYTextFigureLineList::WriteTo(QonZFileFormat* stream) const {
  const int32_t n = GetCount();
  // Four bytes for the count and eight for each pair: three entries take 28 bytes.
  std::vector<uint8_t> out(4 + size_t(n) * 8);
  qon_bs::PutI32(out.data(), n);
  uint8_t* p = out.data() + 4;
  const QonZListElement* e = GetHead();
  for (int32_t i = 0; i < n && e; ++i, e = e->next, p += 8) {
    const QonYTextFigureLine& v = static_cast<const QonYTextFigureLineElement*>(e)->value;
    qon_bs::PutI32(p, v.first);
    qon_bs::PutI32(p + 4, v.last);
  }
  return stream->WriteData(out.data(), int64_t(out.size()));
}

int16_t QonYTextFigureLineList::ReadFrom(QonZFileFormat* stream) {
  uint8_t b[8];
  int16_t st = stream->ReadData(b, 4);
  if (st != 0) return st;
  const int32_t n = qon_bs::GetI32(b, stream->IsByteSwapped());
  int64_t pos = 0;
  if ((st = stream->Tell(&pos)) != 0) return st;
  // A negative chunk end means there is no chunk limit to use, and the file size bounds the read
  // instead.
  int64_t end = stream->GetChunkEnd();
  if (end < 0) end = stream->GetFileSize();
  // The product is formed in 64 bits so that a huge count cannot wrap past the test. With 20 bytes
  // left, 2 pairs (16 bytes) pass and 3 (24 bytes) are refused.
  if (n < 0 || end < pos || int64_t{n} * 8 > end - pos) return kNotReadWhole;
  for (int32_t i = 0; i < n; ++i) {
    if ((st = stream->ReadData(b, 8)) != 0) return st;
    const bool sw = stream->IsByteSwapped();
    AddTail(new QonYTextFigureLineElement(QonYTextFigureLine{qon_bs::GetI32(b, sw), qon_bs::GetI32(b + 4, sw)}));
  }
  return 0;
}
