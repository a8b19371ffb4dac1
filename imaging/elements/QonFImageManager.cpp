// The image manager: element list, link search and index, record.
#include "imaging/elements/QonFImageManager.h"

#include <new>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "imaging/elements/QonFImageBodyLink.h"
#include "imaging/elements/QonFImageElement.h"
#include "imaging/elements/QonFImageLinkDescriptor.h"
#include "imaging/elements/RecordIO.h"

// Owns the elements in list order and finds them by linked file, walking short lists and using a
// hash from link to position for long ones. The index is built by the first long search and must
// match the list exactly: appending and removing at the tail update it, while other changes to the
// list drop it for a later search to rebuild. LinkHash and SameLink work on the same native path,
// which lets a search key meet an element's own key. Reading makes elements through the virtual
// factory and appends them with InsertElement.
QonFImageManager::~QonFImageManager() {
  while (m_Elements.GetCount() > 0) RemoveElement(0);
  // The loop can leave an empty index behind, since removing a sole element takes out just its
  // entry.
  DropLinkIndex();
}

QonFImageElement* QonFImageManager::CreateElement() { return new (std::nothrow) QonFImageElement(); }

QonFImageElement* QonFImageManager::GetElementAt(int32_t position) {
  if (position == -1) position = m_Elements.GetCount() - 1;
  if (position < 0 || position >= m_Elements.GetCount()) return nullptr;
  return static_cast<QonFImageElement*>(m_Elements.GetAt(position));
}

// Gives a borrowed pointer, not a copy, so it must not be used once the element is deleted. A main
// body of another type gives null.
const QonFImageLinkDescriptor* QonFImageManager::MainLinkKey(QonFImageElement* element) {
  if (!element) return nullptr;
  QonFImageBody* b = element->FindBody(QonFImageElement::kSelectMain, 0x7FFFFFFF, 0, nullptr, nullptr, nullptr, 0,
                                       true, true, 0, false, false);
  if (!b || b->GetBodyType() != kBodyLink) return nullptr;
  auto* link = dynamic_cast<QonFImageBodyLink*>(b);
  return link ? &link->GetLink() : nullptr;
}

// Paths that SameLink calls equal must get equal hashes, or Find would look in the wrong bucket.
// Descriptors without a path fit this too: they hash as null and compare equal to each other.
uint32_t QonFImageManager::LinkHash(const QonFImageLinkDescriptor* link) {
  uint32_t h = QonZStringHash(link ? link->GetPath(1) : nullptr);
  // The words' exclusive-or leaves the low bits to the first two bytes of
  // every word; a multiplicative mix spreads all four over them.
  h ^= h >> 16;
  h *= 0x45D9F3Bu;
  h ^= h >> 16;
  h *= 0x45D9F3Bu;
  h ^= h >> 16;
  return h;
}

bool QonFImageManager::SameLink(const void* key, const void* storedKey) {
  const char* a = static_cast<const QonFImageLinkDescriptor*>(key)->GetPath(1);
  const char* b = static_cast<const QonFImageLinkDescriptor*>(storedKey)->GetPath(1);
  if (!a || !b) return !a && !b;
  return QonZStringEqualNoCase(a, b);
}

void QonFImageManager::DropLinkIndex() {
  delete m_LinkIndex;
  m_LinkIndex = nullptr;
}

// m_LinkIndex must exist; InsertElement checks that before calling.
int16_t QonFImageManager::IndexElement(QonFImageElement* element, int32_t position) {
  const QonFImageLinkDescriptor* key = MainLinkKey(element);
  if (!key) return kFailure;
  return m_LinkIndex->Add(key, position, LinkHash(key)) == 0 ? 0 : kFailure;
}

void QonFImageManager::BuildLinkIndex() {
  if (m_LinkIndex) return;
  m_LinkIndex = new (std::nothrow) QonZHash1024();
  if (!m_LinkIndex) return;
  for (int32_t i = 0; i < m_Elements.GetCount(); ++i) {
    const QonFImageLinkDescriptor* key = MainLinkKey(static_cast<QonFImageElement*>(m_Elements.GetAtSeq(i)));
    // Elements without a main link are passed over, but i still counts them, so the stored number
    // is the list position.
    if (key && m_LinkIndex->Add(key, i, LinkHash(key)) != 0) {
      DropLinkIndex();  // an incomplete index would miss elements
      return;
    }
  }
}

int32_t QonFImageManager::GetLargestBucket() const {
  if (!m_LinkIndex) return 0;
  int32_t most = 0;
  for (uint32_t b = 0; b < 1024; ++b)
    if (m_LinkIndex->BucketCount(b) > most) most = m_LinkIndex->BucketCount(b);
  return most;
}

int32_t QonFImageManager::FindElementByLinkLinear(const QonFImageLinkDescriptor* link) {
  if (!link) return -1;
  for (int32_t i = 0; i < m_Elements.GetCount(); ++i) {
    auto* e = static_cast<QonFImageElement*>(m_Elements.GetAtSeq(i));
    QonFImageBody* b = e ? e->FindBody(QonFImageElement::kSelectMain, 0x7FFFFFFF, 0, nullptr, nullptr, nullptr, 0,
                                       true, true, 0, false, false)
                         : nullptr;
    if (!b || b->GetBodyType() != kBodyLink) continue;
    // GetSourceDescriptor fills a local descriptor, and a body that cannot supply one is skipped
    // rather than ending the search.
    QonFImageLinkDescriptor source;
    if (b->GetSourceDescriptor(&source) != 0) continue;
    if (SameLink(link, &source)) return i;
  }
  return -1;
}

int32_t QonFImageManager::FindElementByLink(const QonFImageLinkDescriptor* link) {
  if (!link) return -1;
  // At 64 elements the list is walked and a leftover index is deleted; from 65 on the index is
  // used.
  if (m_Elements.GetCount() <= kLinearSearchLimit) {
    DropLinkIndex();
    return FindElementByLinkLinear(link);
  }
  BuildLinkIndex();
  // The index is missing when memory ran out or an entry could not be added; the walk then does
  // the search instead.
  if (!m_LinkIndex) return FindElementByLinkLinear(link);
  return m_LinkIndex->Find(link, LinkHash(link), SameLink);
}

int16_t QonFImageManager::InsertElement(QonFImageElement* element, int32_t position) {
  if (!element) return kFailure;
  const int32_t n = m_Elements.GetCount();
  if (position == -1) position = n;
  if (position < 0 || position > n) return kBeyondList;
  if (m_LinkIndex) {
    // Only an append leaves the stored positions right. Inserting at 2 in a list of 5 moves
    // elements 2 to 4 up by one, and their index entries would point to the wrong places.
    if (position == n) {
      // The index goes first, so a refusal here leaves the list untouched and the element with the
      // caller.
      const int16_t st = IndexElement(element, position);
      if (st != 0) return st;
    } else {
      DropLinkIndex();
    }
  }
  if (m_Elements.InsertAt(position, element) != 0) {
    DropLinkIndex();  // it may hold the refused element's key
    return kBeyondList;
  }
  return 0;
}

int16_t QonFImageManager::ReplaceElement(QonFImageElement* element, int32_t position) {
  if (position < 0 || position >= m_Elements.GetCount()) {
    // The element belongs to this call even when the position is bad. Here -1 is refused too, not
    // read as the last position.
    delete element;
    return kFailure;
  }
  QonZListElement* old = m_Elements.RemoveAt(position);
  // The index holds the old element's key: a replacement in place cannot
  // keep it in step reliably, and the next long search builds it again.
  DropLinkIndex();
  delete old;
  // A null replacement has still removed and deleted the old element, so the list is now one
  // shorter.
  if (!element) return kFailure;
  if (m_Elements.InsertAt(position, element) != 0) {
    delete element;
    return kBeyondList;
  }
  return 0;
}

int16_t QonFImageManager::RemoveElement(int32_t position) {
  const int32_t n = m_Elements.GetCount();
  if (position == -1) position = n - 1;
  if (position < 0 || position >= n) return kFailure;
  auto* e = static_cast<QonFImageElement*>(m_Elements.RemoveAt(position));
  int16_t st = 0;
  if (m_LinkIndex) {
    // Removing the last element shifts no other, so taking out its single entry is enough;
    // elsewhere the later positions would all be off by one.
    if (position == n - 1) {
      // The key belongs to the element, so its entry has to leave the index before the element is
      // deleted below.
      const QonFImageLinkDescriptor* key = MainLinkKey(e);
      if (!key || m_LinkIndex->Remove(key, LinkHash(key), SameLink) != 0) {
        DropLinkIndex();
        st = kFailure;
      }
    } else {
      DropLinkIndex();
    }
  }
  delete e;
  return st;
}

int16_t QonFImageManager::WriteTo(QonZFileFormat* stream, QonZProgress* progress, bool worthStoringOnly) {
  if (!stream) return kFailure;
  int64_t start = 0;
  int16_t st = stream->Tell(&start);
  if (st != 0) return st;
  uint8_t head[kRecordHeadSize] = {};
  const uint32_t listCount = static_cast<uint32_t>(m_Elements.GetCount());
  QonZFileFormat::PutUInt32(head, 1);
  QonZFileFormat::PutUInt32(head + 4, listCount);
  // Written now to reserve the header's 268 bytes; the final count and offset are known only after
  // the elements and are put in by the second write at start.
  if ((st = stream->Write(head, kRecordHeadSize)) != 0) return st;
  uint32_t written = 0;
  int64_t first = 0;
  if (listCount > 0) {
    if ((st = stream->Tell(&first)) != 0) return st;
    for (int32_t i = 0; i < m_Elements.GetCount(); ++i) {
      auto* e = static_cast<QonFImageElement*>(m_Elements.GetAtSeq(i));
      if (!e || (worthStoringOnly && !e->IsWorthStoring())) continue;
      if ((st = e->WriteTo(stream, progress, false, -1, nullptr, nullptr, false)) != 0) return st;
      ++written;
    }
  }
  // With nothing written the offset stays 0, and ReadFrom stops at that before it uses the count.
  if (written > 0) {
    QonZFileFormat::PutUInt32(head + 4, written);
    QonZFileFormat::PutUInt32(head + 8, static_cast<uint32_t>(first - start));
  }
  int64_t end = 0;
  if ((st = stream->Tell(&end)) != 0 || (st = stream->Seek(start)) != 0 ||
      (st = stream->Write(head, kRecordHeadSize)) != 0)
    return st;
  // Back behind the last element, so that whatever the caller writes next does not overwrite the
  // records.
  return stream->Seek(end);
}

int16_t QonFImageManager::ReadFrom(QonZFileFormat* stream, QonZProgress* progress) {
  if (!stream) return kFailure;
  int64_t start = 0;
  int16_t st = stream->Tell(&start);
  if (st != 0) return st;
  uint8_t head[kRecordHeadSize];
  if ((st = stream->Read(head, kRecordHeadSize)) != 0) return st;
  if (stream->GetUInt32(head) != 1) return kWrongVersion;
  const uint32_t count = stream->GetUInt32(head + 4);
  const uint32_t offset = stream->GetUInt32(head + 8);
  if (offset == 0) return 0;
  if ((st = stream->Seek(start + offset)) != 0) return st;
  // The records are read back to back without a seek, so each element's ReadFrom must leave the
  // stream at the next record. Elements are added to those already in the list, and the ones read
  // before a failure stay.
  for (uint32_t k = 0; k < count; ++k) {
    QonFImageElement* e = CreateElement();
    if (!e) return kFailure;
    if ((st = e->ReadFrom(stream, progress, nullptr)) != 0) {
      delete e;
      return st;
    }
    if ((st = InsertElement(e, -1)) != 0) {
      // InsertElement takes ownership only on success, so a refused element is deleted here.
      delete e;
      return st;
    }
  }
  return 0;
}
