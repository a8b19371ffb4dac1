// One way in which the image model holds the pixels of one picture.
#include "imaging/elements/QonFImageBody.h"

#include <cmath>
#include <cstring>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/SaveTbl.h"
#include "QonBasicLibs/drawing/QonZTccbElement.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "imaging/elements/QonFImageBodyInline.h"
#include "imaging/elements/QonFImageElement.h"
#include "imaging/elements/QonFImageLinkDescriptor.h"
#include "imaging/elements/RecordIO.h"

namespace {

// Keeps one picture as a counted source element and up to three images derived from it, and stores
// the body's fixed fields as a record. MakeUp is the centre: it first reduces the request to what
// the owner's filters and orientation really need, then clones a cached image, or builds the
// missing one and calls itself again to take the clone. MakeUpTccb wraps it and drops the caches
// when the caller does not want them kept. m_Dirty marks source pixels that must not be dropped
// from memory, so it has to be set correctly before a release with bit 1 in the mask.
constexpr uint32_t kVersion = 1;
// An angle whose size is at or below this counts as no rotation, so rounding noise left by angle
// arithmetic does not cause a needless render.
constexpr double kAngleTolerance = 1e-10;

// Signed values travel as their unsigned bit pattern: a left edge of -1 is written as 0xFFFFFFFF
// and comes back here as -1.
int32_t GetS32(QonZFileFormat* s, const uint8_t* p) { return static_cast<int32_t>(s->GetUInt32(p)); }

}  // namespace

int QonFImageBody::KeepImage(void*, QonZTccb*) { return 1; }

// The callback is registered with this body as its argument, so a hooked image must not outlive
// the body, and a copied body has to hook its duplicates to itself.
void QonFImageBody::Hook(QonZTccb* image) {
  if (!image) return;
  image->SetDiscardCallback(&QonFImageBody::KeepImage, this);
  image->TakeNextSerial();
}

void QonFImageBody::DeleteImage(QonZTccb** image) {
  if (*image) (*image)->DeleteSelf();
  *image = nullptr;
}

QonZTccb* QonFImageBody::Duplicate(QonZTccb* image) {
  if (!image || !image->GetSection()) return nullptr;
  // The guard lives until the return is complete, so the image stays locked for the whole
  // duplication.
  QonZRecursiveLockGuard guard(image->GetLock());
  return image->GetSection()->DuplicateTccb(image, -1, 0, nullptr);
}

QonZTccb* QonFImageBody::SourceTccb() const { return m_Source ? m_Source->GetData() : nullptr; }

// The source is shared by count, while derived images are duplicated, since each body deletes its
// own. m_Owner is not copied and starts null; until SetOwner is called, MakeUp treats every
// request as unfiltered and untransformed.
QonFImageBody::QonFImageBody(const QonFImageBody& other)
    : QonZListElement(other),
      QonFImageTypes(other),
      m_KindCode(other.m_KindCode),
      m_QualityCode(other.m_QualityCode),
      m_ImageRect(other.m_ImageRect),
      m_ImageRectValid(other.m_ImageRectValid),
      m_MainFlag(other.m_MainFlag),
      m_TimeStamp(other.m_TimeStamp),
      m_Dirty(other.m_Dirty),
      m_Source(other.m_Source),
      m_TransformedMode(other.m_TransformedMode),
      m_FilteredTransformedMode(other.m_FilteredTransformedMode) {
  if (m_Source) m_Source->IncrementCount();
  m_FilteredTccb = Duplicate(other.m_FilteredTccb);
  m_TransformedTccb = Duplicate(other.m_TransformedTccb);
  m_FilteredTransformedTccb = Duplicate(other.m_FilteredTransformedTccb);
  Hook(m_FilteredTccb);
  Hook(m_TransformedTccb);
  Hook(m_FilteredTransformedTccb);
}

QonFImageBody::~QonFImageBody() {
  // With m_Source null after this, the release below only deletes the derived images and no longer
  // touches the shared element.
  if (m_Source) m_Source->Release();
  m_Source = nullptr;
  m_Dirty = 0;
  ReleaseImagesByMask(15);
  InsertBefore(nullptr);
}

// Gives null when the allocation itself fails, so callers have to check the result.
QonFImageBody* QonFImageBody::Clone() const { return new (std::nothrow) QonFImageBody(*this); }

// Stores a duplicate of the image, so the caller keeps ownership of what it passed. If duplicating
// or wrapping it fails, the body is left without a source and the result is -1.
int16_t QonFImageBody::Attach(QonZTccb* image, bool ofFile, const char* path) {
  m_Dirty = 0;
  ReleaseImagesByMask(15);
  if (!image) {
    m_ImageRect = QonZRect(0, 0, 0, 0);
    m_ImageRectValid = 0;
    return kFailure;
  }
  // The copy is made before the old source is released, so an image that belongs to that source is
  // still alive while it is read.
  QonZTccb* copy = Duplicate(image);
  if (m_Source) m_Source->Release();
  m_Source = nullptr;
  if (!copy) return -1;
  m_Source = ofFile ? QonZTccbElement::Create(copy, path) : QonZTccbElement::Create(copy);
  if (!m_Source) {
    // Without an element to take the copy over, it still belongs to this method and must be
    // deleted here.
    copy->DeleteSelf();
    return -1;
  }
  // These pixels exist only in memory as far as the body knows; the mark keeps ReleaseImagesByMask
  // from invalidating them. Callers that can read them again from a file clear it afterwards.
  m_Dirty = 1;
  copy->GetRect(&m_ImageRect);
  m_ImageRectValid = 1;
  return 0;
}

int16_t QonFImageBody::AttachTccb(QonZTccb* image) { return Attach(image, false, nullptr); }

int16_t QonFImageBody::AttachTccbOfFile(QonZTccb* image, const char* path) { return Attach(image, true, path); }

bool QonFImageBody::HasSourceImage() const { return m_Source && m_Source->IsLoaded(); }

// Bit 1 stands for the source's cache, 2 for the filtered image, 4 and 8 for the transformed one.
// The filtered-transformed image depends on both steps, so any of 2, 4 or 8 removes it: mask 2
// deletes it and the filtered image but keeps the transformed one. Invalidating the source's cache
// does not count in the result, so mask 1 alone returns 1.
int16_t QonFImageBody::ReleaseImagesByMask(uint8_t mask) {
  bool any = false;
  if ((mask & 0x01) && !m_Dirty && m_Source) m_Source->InvalidateCache();
  if ((mask & 0x02) && m_FilteredTccb) {
    DeleteImage(&m_FilteredTccb);
    any = true;
  }
  if ((mask & 0x0C) && m_TransformedTccb) {
    DeleteImage(&m_TransformedTccb);
    any = true;
  }
  if ((mask & 0x0E) && m_FilteredTransformedTccb) {
    DeleteImage(&m_FilteredTransformedTccb);
    any = true;
  }
  return any ? 0 : 1;
}

int16_t QonFImageBody::ReleaseImages() {
  ReleaseImagesByMask(15);
  if (m_Dirty || !m_Source || !m_Source->IsLoaded()) return 0;
  // The source can still be loaded after the release above. It is asked once more, and if it
  // answers with a failure status the body lets go of the element altogether. A dirty source never
  // gets this far.
  if (m_Source->InvalidateCache() != 0) {
    m_Source->Release();
    m_Source = nullptr;
  }
  return 0;
}

// Leaves from unchanged and returns a new image, or null on failure. Callers ask only when at
// least one of rotate and mirror is set, which is why the branch without rotation mirrors without
// testing the flag.
QonZTccb* QonFImageBody::Turn(QonZTccb* from, bool rotate, bool mirror, int32_t mode) {
  if (!from || !m_Owner) return nullptr;
  if (!rotate) {
    QonZTccb* out = from->Clone(-1, 0, nullptr);
    if (out && m_Owner->ApplyMirror(out) != 0) DeleteImage(&out);
    return out;
  }
  QonZTccb* out = from->CloneEmpty(-1, 0, nullptr);
  if (!out) return nullptr;
  int16_t status = 0;
  if (mirror) {
    // Mirroring works in place, so it runs on a temporary clone, and it comes before the rotation.
    // Swapping the two steps would give a different picture for most angles.
    QonZTccb* temp = from->Clone(-1, 0, nullptr);
    status = temp ? m_Owner->ApplyMirror(temp) : int16_t{-1};
    if (status == 0) status = m_Owner->RenderRotated(temp, out, mode);
    DeleteImage(&temp);
  } else {
    status = m_Owner->RenderRotated(from, out, mode);
  }
  if (status != 0) DeleteImage(&out);
  return out;
}

QonZTccb* QonFImageBody::BuildTransformed(bool rotate, bool mirror, int32_t mode, bool keep, QonZProgress* progress) {
  QonZTccb* made = Turn(SourceTccb(), rotate, mirror, mode);
  if (!made) return nullptr;
  m_TransformedTccb = made;
  m_TransformedMode = mode;
  Hook(made);
  // The image just stored has exactly this mode, so the nested call finds it in the cache and ends
  // there with a clone.
  return MakeUp(false, true, mode, keep, progress);
}

QonZTccb* QonFImageBody::MakeUp(bool filtered, bool transformed, int32_t mode, bool keep, QonZProgress* progress) {
  // A filter request without filter packages is an ordinary source request; treating it so avoids
  // a second cached copy of the same pixels.
  if (filtered && (!m_Owner || m_Owner->GetPackageCount() < 1)) filtered = false;
  bool rotate = false;
  bool mirror = false;
  if (transformed && m_Owner) {
    rotate = std::fabs(m_Owner->m_Angle) > kAngleTolerance;
    mirror = m_Owner->m_MirrorHorizontal || m_Owner->m_MirrorVertical;
  }
  if (!filtered) {
    if (!rotate && !mirror) {
      QonZTccb* source = SourceTccb();
      return source ? source->Clone(-1, 0, nullptr) : nullptr;
    }
    // Mode 0 accepts a cached image of any mode, and a pure mirror does not depend on the mode.
    // With a rotated image cached in mode 2, a request for 0 or 2 reuses it, while 3 deletes it
    // and renders again.
    if (m_TransformedTccb && (!rotate || mode == 0 || mode == m_TransformedMode)) {
      m_TransformedTccb->TakeNextSerial();
      return m_TransformedTccb->Clone(-1, 0, nullptr);
    }
    // BuildTransformed overwrites the pointer, so the outdated image has to be deleted first or it
    // would leak.
    DeleteImage(&m_TransformedTccb);
    return BuildTransformed(rotate, mirror, mode, keep, progress);
  }
  if (!rotate && !mirror && m_FilteredTccb) {
    m_FilteredTccb->TakeNextSerial();
    return m_FilteredTccb->Clone(-1, 0, nullptr);
  }
  if ((rotate || mirror) && m_FilteredTransformedTccb) {
    if (mode == 0 || mode == m_FilteredTransformedMode) {
      m_FilteredTransformedTccb->TakeNextSerial();
      return m_FilteredTransformedTccb->Clone(-1, 0, nullptr);
    }
    DeleteImage(&m_FilteredTransformedTccb);
  }
  if (!m_FilteredTccb) {
    QonZTccb* source = SourceTccb();
    m_FilteredTccb = source ? source->Clone(-1, 0, nullptr) : nullptr;
    // Filters change pixels in place and therefore work on a clone of the source. If they fail,
    // the half-filtered clone is deleted so that it is never served from the cache. m_Owner is
    // known to be set here, because filtered was cleared above otherwise.
    if (m_FilteredTccb && m_Owner->ApplyFilters(m_FilteredTccb) != 0) DeleteImage(&m_FilteredTccb);
    if (!m_FilteredTccb) return nullptr;
    Hook(m_FilteredTccb);
  }
  if (!rotate && !mirror) return MakeUp(true, false, mode, keep, progress);
  // Starting from the filtered image means filters are applied before mirror and rotation, and a
  // change of orientation alone does not run them again.
  QonZTccb* made = Turn(m_FilteredTccb, rotate, mirror, mode);
  if (!made) return nullptr;
  m_FilteredTransformedTccb = made;
  m_FilteredTransformedMode = mode;
  Hook(made);
  return MakeUp(true, transformed, mode, keep, progress);
}

QonZTccb* QonFImageBody::MakeUpTccb(bool filtered, bool transformed, int32_t mode, bool keep, QonZProgress* progress) {
  QonZTccb* result = MakeUp(filtered, transformed, mode, keep, progress);
  // The result is a separate clone, so deleting the cached images, including the one it came from,
  // does not affect it.
  if (!keep) ReleaseImagesByMask(15);
  return result;
}

bool QonFImageBody::IsImageReady(int32_t what, bool filtered, bool transformed, int32_t mode) {
  if (what == 0) return true;
  if (what == 1) return m_Source != nullptr;
  if (what != 2) return false;
  // The request is reduced in the same way as in MakeUp; the two must stay in step, or this would
  // report on a different image from the one MakeUp delivers.
  if (filtered && (!m_Owner || m_Owner->GetPackageCount() < 1)) filtered = false;
  if (!m_Owner) transformed = false;
  if (transformed) {
    const bool rotate = std::fabs(m_Owner->m_Angle) > kAngleTolerance;
    const bool mirror = m_Owner->m_MirrorHorizontal || m_Owner->m_MirrorVertical;
    transformed = rotate || mirror;
  }
  if (!filtered && !transformed) return m_Source && m_Source->IsLoaded();
  if (!filtered) return m_TransformedTccb != nullptr;
  if (!transformed) return m_FilteredTccb != nullptr;
  return m_FilteredTransformedTccb != nullptr && mode == m_FilteredTransformedMode;
}

int16_t QonFImageBody::GetImageRect(QonZRect* out, bool transformed, int32_t) {
  if (!out) return -1;
  if (m_Source) {
    m_Source->GetRect(out);
  } else if (m_ImageRectValid) {
    *out = m_ImageRect;
  } else {
    return 2;
  }
  if (transformed && m_Owner) {
    // out is both the input and the result of the rotation, so the unrotated rectangle is copied
    // first.
    const QonZRect in = *out;
    m_Owner->GetRotatedRect(out, in);
  }
  return 0;
}

int16_t QonFImageBody::SetImageRect(const QonZRect* rect) {
  if (m_Source) return -1;
  if (rect) {
    m_ImageRect = *rect;
    m_ImageRectValid = 1;
  } else {
    m_ImageRect = QonZRect(0, 0, 0, 0);
    m_ImageRectValid = 0;
  }
  return 0;
}

QonZTime* QonFImageBody::GetTimeStamp(QonZTime* out) const {
  if (out) *out = m_TimeStamp;
  return out;
}

int16_t QonFImageBody::SetTimeStamp(const QonZTime* time) {
  if (time)
    m_TimeStamp = *time;
  else
    m_TimeStamp.SetCurrent();
  return 0;
}

int16_t QonFImageBody::GetSourceDescriptor(QonFImageLinkDescriptor*) const { return kFailure; }

// With compact set, the body's own images are optimized first; then content equal to the other
// body's is shared with it. Only this body's source pointer changes.
int16_t QonFImageBody::Optimize(QonFImageBody* other, bool compact, SaveTbl* table) {
  if (compact) {
    if (QonZTccb* s = m_Source ? m_Source->GetData() : nullptr) s->Optimize(nullptr, 0, table);
    for (QonZTccb* t : {m_FilteredTccb, m_TransformedTccb, m_FilteredTransformedTccb})
      if (t) t->Optimize(nullptr, 0, table);
  }
  if (!other) return 0;
  if (m_Source && other->m_Source && m_Source != other->m_Source &&
      QonZTccbElement::IsSameContent(m_Source, other->m_Source, compact, table)) {
    QonZTccbElement* old = m_Source;
    // The count is raised before the pointer is taken over, and the table learns of the
    // replacement while the old element is still held.
    other->m_Source->IncrementCount();
    m_Source = other->m_Source;
    if (table) table->Replace(old, m_Source);
    old->Release();
  }
  QonZTccb* mine[3] = {m_FilteredTccb, m_TransformedTccb, m_FilteredTransformedTccb};
  QonZTccb* theirs[3] = {other->m_FilteredTccb, other->m_TransformedTccb, other->m_FilteredTransformedTccb};
  // Images are paired by kind, filtered with filtered and so on, and only when their rectangles
  // are equal.
  for (int i = 0; i < 3; ++i) {
    if (!mine[i] || !theirs[i]) continue;
    QonZRect a;
    QonZRect b;
    mine[i]->GetRect(&a);
    theirs[i]->GetRect(&b);
    if (a == b) mine[i]->OptimizeWith(theirs[i], &a, false, 0, &b, table);
  }
  return 0;
}

int16_t QonFImageBody::WriteTo(QonZFileFormat* stream, QonZProgress* progress, bool, int32_t,
                               QonZImageFileIOLayerInfo*, QonZPairArray*, bool) {
  if (!stream) return -1;
  const bool hasTime = m_TimeStamp.GetValue() != QonZTime::kInvalid;
  uint8_t head[kRecordSize] = {};
  QonZFileFormat::PutUInt32(head, kVersion);
  // The time record directly follows the head, so its offset equals the head's size: a record with
  // a time stamp takes 52 + 16 = 68 bytes.
  QonZFileFormat::PutUInt32(head + 4, hasTime ? kRecordSize : 0);
  QonZFileFormat::PutUInt32(head + 8, static_cast<uint32_t>(m_KindCode));
  QonZFileFormat::PutUInt32(head + 12, static_cast<uint32_t>(m_QualityCode));
  QonZFileFormat::PutUInt32(head + 16, static_cast<uint32_t>(m_ImageRect.left));
  QonZFileFormat::PutUInt32(head + 20, static_cast<uint32_t>(m_ImageRect.top));
  QonZFileFormat::PutUInt32(head + 24, static_cast<uint32_t>(m_ImageRect.right));
  QonZFileFormat::PutUInt32(head + 28, static_cast<uint32_t>(m_ImageRect.bottom));
  head[32] = m_ImageRectValid;
  head[33] = m_MainFlag;
  int16_t s = stream->WriteData(head, kRecordSize);
  if (s == 0 && hasTime) s = m_TimeStamp.WriteTo(stream);
  if (s != 0) return s;
  if (progress) {
    progress->SetPos(1, true);
    // The cancel is looked at only after everything is written, so a result of 1 still leaves a
    // complete record behind. The inline body relies on this.
    if (progress->IsCancelled()) return 1;
  }
  return 0;
}

int16_t QonFImageBody::ReadFrom(QonZFileFormat* stream, QonZProgress* progress, SaveTbl*) {
  int64_t start = 0;
  uint8_t head[kRecordSize];
  int16_t s = QonFReadRecordHead(stream, head, kRecordSize, &start);
  if (s != 0) return s;
  const uint32_t timeOffset = stream->GetUInt32(head + 4);
  // The time is read into a local and the fields are set only after every read has succeeded, so a
  // failing read leaves the body as it was. Offset 0 keeps the present time stamp.
  QonZTime time = m_TimeStamp;
  if (timeOffset != 0) {
    if (!QonFRecordPartInside(stream, start, timeOffset, kTimeRecordSize)) return kShortRecord;
    s = stream->Seek(start + int64_t{timeOffset});
    if (s == 0) s = time.ReadFrom(stream);
    if (s != 0) return s;
  }
  m_KindCode = GetS32(stream, head + 8);
  m_QualityCode = GetS32(stream, head + 12);
  m_ImageRect = QonZRect(GetS32(stream, head + 16), GetS32(stream, head + 20), GetS32(stream, head + 24),
                         GetS32(stream, head + 28));
  m_ImageRectValid = head[32];
  m_MainFlag = head[33];
  if (timeOffset != 0) m_TimeStamp = time;
  if (progress) {
    int64_t now = 0;
    if (stream->Tell(&now) == 0) progress->SetPos(static_cast<int32_t>(now), false);
    if (progress->IsCancelled()) return 1;
  }
  return 0;
}

// Compares pairwise in list order; two empty lists are equal. Plain bodies never match, not even
// with themselves, since they have no file to compare by. Links need the same time and path,
// inline bodies also the same non-empty data block, and the remaining types match by type alone.
bool QonFImageBody::CompareBodyLists(QonZList& a, QonZList& b) {
  if (a.GetCount() != b.GetCount()) return false;
  for (int32_t i = 0; i < a.GetCount(); ++i) {
    auto* x = dynamic_cast<QonFImageBody*>(a.GetAt(i));
    auto* y = dynamic_cast<QonFImageBody*>(b.GetAt(i));
    if (!x || !y) return false;
    const int32_t type = x->GetBodyType();
    if (type != y->GetBodyType() || type == kBodyPlain) return false;
    if (type == kBodyLink) {
      if (x->m_TimeStamp.GetValue() != y->m_TimeStamp.GetValue()) return false;
      QonFImageLinkDescriptor dx;
      QonFImageLinkDescriptor dy;
      x->GetSourceDescriptor(&dx);
      y->GetSourceDescriptor(&dy);
      if (!dx.IsSamePath(dy)) return false;
    } else if (type == kBodyInline) {
      auto* ix = dynamic_cast<QonFImageBodyInline*>(x);
      auto* iy = dynamic_cast<QonFImageBodyInline*>(y);
      if (!ix || !iy || x->m_TimeStamp.GetValue() != y->m_TimeStamp.GetValue()) return false;
      if (!ix->GetDataLink().IsSamePath(iy->GetDataLink())) return false;
      if (ix->GetDataOffset() != iy->GetDataOffset() || ix->GetDataLength() != iy->GetDataLength() ||
          ix->GetDataLength() == 0)
        return false;
    }
  }
  return true;
}
