// The profile-sequence tag element and its record view.
#include "QonBasicLibs/colour/QonZcmsElementProfileSequenceDesc.h"

#include "QonBasicLibs/core/QonZByteOrder.h"

namespace {

// A description at offset of content (8-byte head, then content); its
// whole length, or 0 when it does not fit.
uint64_t DescriptionAt(const uint8_t* content, uint32_t size, uint64_t offset, QonZcmsValueTextDescription* view) {
  if (offset + 8 > size) return 0;
  view->SetContent(content + offset + 8, uint32_t(size - offset - 8));
  const uint64_t contentSize = view->GetContentSize();
  if (contentSize == 0 || offset + 8 + contentSize > size) return 0;
  // The view's reach ends with its own description.
  view->SetContent(content + offset + 8, uint32_t(contentSize));
  return 8 + contentSize;
}

}  // namespace

bool QonZcmsValueProfileSequenceDesc::ParseRecords(const uint8_t* content, uint32_t size) {
  records_.clear();
  if (!content || size < 4) return false;
  const uint32_t count = QonZGetBigEndian32(content);
  uint64_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    if (at + 20 > size) break;
    QonZcmsProfileSequenceRecord r;
    const uint8_t* p = content + at;
    r.manufacturer = QonZGetBigEndian32(p);
    r.model = QonZGetBigEndian32(p + 4);
    r.attributes = (uint64_t{QonZGetBigEndian32(p + 8)} << 32) | QonZGetBigEndian32(p + 12);
    r.technology = QonZGetBigEndian32(p + 16);
    const uint64_t first = DescriptionAt(content, size, at + 20, &r.manufacturerDescription);
    if (!first) break;
    const uint64_t second = DescriptionAt(content, size, at + 20 + first, &r.modelDescription);
    if (!second) break;
    r.length = 20 + first + second;
    at += r.length;
    records_.push_back(r);
  }
  if (records_.size() == count) return true;
  records_.clear();
  return false;
}

QonZcmsElementProfileSequenceDesc::QonZcmsElementProfileSequenceDesc(uint8_t* data, uint32_t size) {
  if (!data || size < 17 || !ParseRecords(data + 8, size - 8)) return;
  Adopt(data, size);
}
