// Bitmap surfaces: images, geometry, the display-scale cache, rendering
// results and alpha hit tests.
#include "QonBasicLibs/drawing/QonZBSBitmap.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZMemVirtual.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/drawing/QonZTccbElement.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbStream.h"
#include "QonBasicLibs/core/SaveTbl.h"
#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"
#include "QonBasicLibs/tiles/TccbRectTransfer.h"

namespace {

// Null until SetRenderTccbZoomed is called; QonFBSBitmap::TransferTccb then falls back on the
// transfer of QonZBSBitmap.
std::atomic<RenderTccbZoomedFn> g_zoomed{nullptr};

// An empty image of the source's kind, made under the source's lock.
QonZTccb* EmptyLike(QonZTccb* source) {
  QonZRecursiveLockGuard g(source->GetLock());
  return source->GetSection()->DuplicateTccbRect(QonZRect(0, 0, 0, 0), source, false, -1, 0, nullptr);
}


// Both round to a multiple of m, also for negative values: with m = 64, FloorTo(-5) is -64 and
// CeilTo(70) is 128. CeilTo negates in 64 bits, since the negative of INT32_MIN does not fit 32.
int32_t FloorTo(int32_t v, int32_t m) { return int32_t(QonZFloorDiv(v, m) * m); }
int32_t CeilTo(int32_t v, int32_t m) { return int32_t(-QonZFloorDiv(-int64_t(v), m) * m); }

}  // namespace

void SetRenderTccbZoomed(RenderTccbZoomedFn fn) { g_zoomed.store(fn); }

// Slot 0 takes the source and slot 1 an empty image of the same kind. A secondary element may thus
// exist without pixels, so HasSecondaryImage looks at the image's size and not just at the
// pointer.
QonZBSBitmap::QonZBSBitmap(QonZTccb* source) {
  if (!source) return;
  images_[0] = QonZTccbElement::Create(source);
  if (QonZTccb* empty = EmptyLike(source)) images_[1] = QonZTccbElement::Create(empty);
}

QonZBSBitmap::QonZBSBitmap(int32_t kind) : kind_(kind) {}

QonZBSBitmap::QonZBSBitmap(const QonZBSBitmap& o)
    : QonZBSBase(o),
      cachePlacement_(o.cachePlacement_),
      inUse_(o.inUse_.load()),
      current_(o.current_),
      reencode_(o.reencode_),
      secondaryDisplay_(o.secondaryDisplay_),
      secondaryTransparent_(o.secondaryTransparent_),
      kind_(o.kind_) {
  // The copy shares the image elements and adds a count to each. cache_ and appendix_ are members
  // of this class and hide those of QonZBSBase, whose cache flag is read through GetCacheFlag.
  for (int i = 0; i < 2; ++i)
    if ((images_[i] = o.images_[i])) images_[i]->IncrementCount();
  if ((appendix_ = o.appendix_)) appendix_->IncrementCount();
  QonZBSBitmap& src = const_cast<QonZBSBitmap&>(o);
  for (int32_t k = 0, n = src.valid_.GetCount(); k < n; ++k) valid_.AddTail(src.valid_.GetAt(k));
  if (o.cache_) {
    QonZRecursiveLockGuard g(o.cache_->GetLock());
    cache_ = o.cache_->GetSection()->DuplicateTccb(o.cache_, -1, 0, nullptr);
  }
  if (cache_) {
    cache_->SetDiscardCallback(&QonZBSBitmap::DisposeRequestFunc, this);
  } else {
    // valid_ lists the parts of cache_ that hold finished pixels. Without a duplicate it must be
    // empty, or UpdateCache would skip parts of a new cache that were never drawn.
    valid_.Clear();
  }
}

QonZBSBitmap::~QonZBSBitmap() {
  // The cache goes first, even when in use, because its discard callback holds a pointer to this
  // object.
  DropCacheImage(true);
  for (auto*& e : images_)
    if (e) e->Release();
  if (appendix_) appendix_->Release();
}

QonZBSBitmap* QonZBSBitmap::FromBS(QonZBSBase* object) {
  return object && object->GetObjectType() == kType ? static_cast<QonZBSBitmap*>(object) : nullptr;
}

QonZBSBitmap* QonZBSBitmap::FromBS(QonZObjContents* object) { return FromBS(dynamic_cast<QonZBSBase*>(object)); }

QonZBSBase* QonZBSBitmap::Clone() { return new QonZBSBitmap(*this); }

// Images.

int16_t QonZBSBitmap::SetTccb(QonZTccb* tccb, int32_t index) {
  // The result is 0 even when no element could be made for tccb. A caller that must know, such as
  // ReadVersion1, looks at the slot afterwards and deletes the image itself if no element took it.
  const int32_t i = Index(index);
  if (images_[i]) images_[i]->Release();
  images_[i] = QonZTccbElement::Create(tccb);
  DisposeCache();
  return 0;
}

int16_t QonZBSBitmap::SetElement(QonZTccbElement* element, int32_t index) {
  const int32_t i = Index(index);
  // Counting the new element before releasing the old one keeps it alive when both are the same.
  if (element) element->IncrementCount();
  if (images_[i]) images_[i]->Release();
  images_[i] = element;
  DisposeCache();
  return 0;
}

QonZTccb* QonZBSBitmap::GetTccb(int32_t index) {
  QonZTccbElement* e = images_[Index(index)];
  return e ? e->GetData() : nullptr;
}

QonZTccb* QonZBSBitmap::GetTccbForWrite(int32_t index) {
  const int32_t i = Index(index);
  if (!images_[i]) return nullptr;
  // The scaled cache and the filtered images come from the old pixels, so both are given up before
  // the caller writes. MakeWritable gets the slot's address and may put another element there; do
  // not go on using an element pointer read earlier.
  DisposeCache();
  InvalidateFiltered(i, nullptr);
  return QonZTccbElement::MakeWritable(&images_[i]);
}

int16_t QonZBSBitmap::SetAppendixTccb(QonZTccb* tccb) {
  if (appendix_) appendix_->Release();
  appendix_ = QonZTccbElement::Create(tccb);
  return 0;
}

QonZTccb* QonZBSBitmap::GetAppendixTccbForWrite() { return QonZTccbElement::MakeWritable(&appendix_); }

QonZTccb* QonZBSBitmap::GetAppendixTccb() { return appendix_ ? appendix_->GetData() : nullptr; }

QonZRect* QonZBSBitmap::GetImageRect(QonZRect* out, int32_t index) {
  QonZTccbElement* e = images_[Index(index)];
  if (e) {
    e->GetRect(out);
  } else {
    *out = QonZRect(0, 0, 0, 0);
  }
  return out;
}

int16_t QonZBSBitmap::InvalidateFiltered(int32_t index, const QonZRect* rect) {
  QonZTccbElement* e = images_[Index(index)];
  return e ? e->InvalidateFiltered(rect) : 1;
}

uint16_t QonZBSBitmap::SetFilter(const QonZTccbFilter* filter, int32_t index) {
  if (QonZTccbElement* e = images_[Index(index)]) {
    e->SetFilter(filter);
    e->InvalidateFiltered(nullptr);
  }
  return 0xFFFF;
}

int16_t QonZBSBitmap::SetUseSecondary(bool use) {
  // The result is not an error status. An unchanged state gives 1 for the secondary and 0 for the
  // primary; a switch gives the result of DisposeCache, 0 for a dropped cache and 1 for none or
  // one in use.
  if (IsSecondaryUsed() == use) return use ? 1 : 0;
  current_ = use ? 1 : 0;
  return DisposeCache();
}

bool QonZBSBitmap::HasSecondaryImage() {
  if (!images_[1]) return false;
  QonZRect r;
  return !GetImageRect(&r, 1)->IsEmpty();
}

// Geometry and flags.

void QonZBSBitmap::GetRect(QonZRect* out) {
  if (images_[0]) {
    GetImageRect(out, 0);
  } else {
    QonZBSBase::GetRect(out);
  }
  // The secondary counts only when it is current, not empty and shown. With the primary at 0, 0,
  // 100, 100 and the secondary at 50, 50, 200, 80 the result is 0, 0, 200, 100; with display_
  // clear it is the secondary's rectangle alone.
  if (current_ == 1 && HasSecondaryImage() && secondaryDisplay_) {
    QonZRect second;
    GetImageRect(&second, 1);
    *out = (!out->IsEmpty() && display_) ? out->GetUnionRect(second) : second;
  }
}

void QonZBSBitmap::GetPlacedRect(QonZRect* out, const QonZScaleOffset* outer) {
  GetRect(out);
  if (out->Width() > 0 && out->Height() > 0) {
    const QonZScaleOffset t = outer ? placement_.Compose(*outer) : placement_;
    *out = t.TransformRect(*out);
  }
}

// The offset of a surface is the placed top left corner of its image, not the placement's own
// offset. An image that starts at 10, 20 with scale 2 and placement offset 5, 5 reports 25, 45.
// SetOffset moves the placement by the difference, so asking for 30, 45 makes the placement offset
// 10, 5.
QonZVector2 QonZBSBitmap::GetOffset() {
  QonZRect r;
  GetRect(&r);
  return placement_.Transform(QonZVector2(r.left, r.top));
}

int16_t QonZBSBitmap::SetOffset(const QonZVector2& p) {
  const QonZVector2 now = GetOffset();
  const QonZVector2 o = placement_.GetOffset();
  return placement_.Set(placement_.GetScale(), QonZVector2(o.x + (p.x - now.x), o.y + (p.y - now.y)));
}

int16_t QonZBSBitmap::SetScale(double scale) {
  const QonZVector2 at = GetOffset();
  return placement_.SetScaleAroundPoint(scale, &at, nullptr);
}

void QonZBSBitmap::SetTransparent(uint8_t on) { (current_ == 1 ? secondaryTransparent_ : transparent_) = on; }
uint8_t QonZBSBitmap::IsTransparent() { return current_ == 1 ? secondaryTransparent_ : transparent_; }
void QonZBSBitmap::SetDisplayFlag(uint8_t on) { (current_ == 1 ? secondaryDisplay_ : display_) = on; }
uint8_t QonZBSBitmap::GetDisplayFlag() { return current_ == 1 ? secondaryDisplay_ : display_; }

LookUpTableHolder* QonZBSBitmap::GetLookUpTableHolder() {
  // With the secondary current, all surfaces get this one holder instead of their own, so a change
  // made through it reaches every surface.
  static LookUpTableHolder defaults;
  return current_ == 1 ? &defaults : &holder_;
}

int16_t QonZBSBitmap::ExcludeCoveredAreas(QonZRectList* list, const QonZScaleOffset* outer) {
  if (!IsTransparent()) {
    QonZRect r;
    GetPlacedRect(&r, outer);
    list->ExcludeRect(r);
  }
  if (QonZBSBase* above = GetNextElement()) return above->ExcludeCoveredAreas(list, outer);
  return 0;
}

int16_t QonZBSBitmap::CompactImages(int32_t argument) {
  (void)argument;
  QonZTccb* current = GetTccb(-1);
  if (current) {
    const int16_t st = current->Optimize(nullptr, 0, nullptr);
    if (st != 0) return st;
  }
  if (QonZTccb* app = GetAppendixTccb()) return app->OptimizeWith(current, nullptr, true, 0, nullptr, nullptr);
  return 0;
}

// Saving and loading.

namespace {

constexpr int32_t kVersion1 = 1;
constexpr int32_t kVersion2 = 2;
// Version 1 holds four 32-bit fields: version, then the offsets of the base part, the primary
// image and the appendix. Version 2 adds an image count, the secondary's two flags and two zero
// bytes.
constexpr int32_t kHeaderV1 = 16;
constexpr int32_t kHeaderV2 = 24;
constexpr int32_t kMaxImageRecords = 2;

void PutHeaderV2(uint8_t out[kHeaderV2], uint32_t first, uint32_t appendix, uint32_t count, uint8_t display,
                 uint8_t transparent) {
  std::memset(out, 0, kHeaderV2);
  QonZFileFormat::PutUInt32(out, kVersion2);
  QonZFileFormat::PutUInt32(out + 4, kHeaderV2);
  QonZFileFormat::PutUInt32(out + 8, first);
  QonZFileFormat::PutUInt32(out + 12, appendix);
  QonZFileFormat::PutUInt32(out + 16, count);
  out[20] = display;
  out[21] = transparent;
}


// An offset from the record's start that lies inside the data.
bool OffsetInside(int64_t p0, uint32_t offset, int64_t limit) { return int64_t{offset} < limit - p0; }

}  // namespace

int16_t QonZBSBitmap::ReadFrom(QonZFileFormat* stream, int32_t, int32_t, bool restoreNumber) {
  return ReadFrom(stream, static_cast<QonZProgress*>(nullptr), static_cast<SaveTbl*>(nullptr), restoreNumber);
}

int16_t QonZBSBitmap::WriteTo(QonZFileFormat* stream, int32_t kind, int32_t, int32_t, int32_t, bool storeNumber) {
  return WriteTo(stream, kind, static_cast<QonZProgress*>(nullptr), static_cast<QonZImageFileIOLayerInfo*>(nullptr),
                 static_cast<QonZPairArray*>(nullptr), storeNumber);
}

int16_t QonZBSBitmap::Optimize(QonZBSBase* other, int32_t flag, int32_t) {
  return Optimize(other, flag, static_cast<SaveTbl*>(nullptr));
}

int16_t QonZBSBitmap::WriteTo(QonZFileFormat* stream, int32_t kind, QonZProgress* progress,
                              QonZImageFileIOLayerInfo* info, QonZPairArray* writeArgument, bool storeNumber) {
  if (!stream) return -1;
  if (kind == -1) {
    kind = layerInfoKind_;
    info = layerInfo_;
  }
  int64_t p0 = 0;
  uint8_t head[kHeaderV2];
  // This first header only reserves the space. Its offsets and count are not known before the
  // parts are written, so the same 24 bytes are written again at p0 at the end. After an early
  // return the zeros remain.
  PutHeaderV2(head, 0, 0, 0, secondaryDisplay_, secondaryTransparent_);
  int16_t st = stream->Tell(&p0);
  if (st == 0) st = stream->WriteData(head, kHeaderV2);
  if (st == 0) st = QonZBSBase::WriteTo(stream, kind, 0, 0, 0, storeNumber);
  if (st != 0) return st;
  const bool force = kind == 2 && reencode_;
  // Offsets from the record's start in 32-bit fields; one that does not
  // fit is refused rather than wrapped.
  auto offsetHere = [&](uint32_t* out) -> int16_t {
    int64_t here = 0;
    const int16_t s = stream->Tell(&here);
    if (s != 0) return s;
    if (here - p0 > int64_t{UINT32_MAX}) return QonZTccbElement::kRecordTooLarge;
    *out = static_cast<uint32_t>(here - p0);
    return 0;
  };
  uint32_t first = 0, appendix = 0, count = 0;
  // Slot 0 must be present for either image to be stored, and count is the number of slots written
  // from there. An offset of 0 stands for absent, which is unambiguous because the header itself
  // lies at 0.
  if (images_[0]) {
    if ((st = offsetHere(&first)) != 0) return st;
    for (int32_t i = 0; i < kMaxImageRecords && images_[i]; ++i) {
      st = images_[i]->WriteTo(stream, kind, progress, info, true, writeArgument, force);
      if (st != 0) return st;
      count = static_cast<uint32_t>(i + 1);
    }
  }
  if (appendix_) {
    if ((st = offsetHere(&appendix)) != 0) return st;
    if ((st = appendix_->WriteTo(stream, kind, progress, info, true, writeArgument, force)) != 0) return st;
  }
  int64_t end = 0;
  PutHeaderV2(head, first, appendix, count, secondaryDisplay_, secondaryTransparent_);
  if ((st = stream->Tell(&end)) != 0 || (st = stream->Seek(p0)) != 0 || (st = stream->WriteData(head, kHeaderV2)) != 0)
    return st;
  return stream->Seek(end);
}

// An element this surface shares with others is not read over: the others
// keep their image, this surface reads into an element of its own.
bool QonZBSBitmap::OwnForReading(QonZTccbElement** slot) {
  if ((*slot)->GetCount() <= 1) return true;
  // The replacement is made before the shared element is released, so on failure the slot is
  // unchanged. An empty image that no element took is deleted here.
  QonZTccb* own = (*slot)->GetData();
  QonZTccb* empty = own ? own->CloneEmpty(-1, 0, nullptr) : nullptr;
  QonZTccbElement* fresh = QonZTccbElement::Create(empty);
  if (!fresh) {
    if (empty) empty->DeleteSelf();
    return false;
  }
  (*slot)->Release();
  *slot = fresh;
  return true;
}

int16_t QonZBSBitmap::ReadVersion1(QonZFileFormat* stream, const uint8_t* head, int64_t p0, QonZProgress* progress,
                                   SaveTbl* table, bool restoreNumber) {
  const uint32_t baseOffset = stream->GetUInt32(head + 4);
  const uint32_t primary = stream->GetUInt32(head + 8);
  const uint32_t appendix = stream->GetUInt32(head + 12);
  const int64_t limit = QonZRecordDataLimit(stream);
  if (!OffsetInside(p0, baseOffset, limit) || !OffsetInside(p0, primary, limit) ||
      !OffsetInside(p0, appendix, limit))
    return QON_TCCB_FILE_NO_IMAGE;
  int16_t st = stream->Seek(p0 + baseOffset);
  if (st == 0) st = QonZBSBase::ReadFrom(stream, 0, 0, restoreNumber);
  if (st != 0) return st;
  // Plain tile streams, read through the primary image's section.
  auto readStream = [&](uint32_t offset, QonZTccb** out) -> int16_t {
    // The reading goes through the image already in slot 0, so a surface without one cannot load
    // the images of a version 1 record.
    QonZTccb* own = images_[0] ? images_[0]->GetData() : nullptr;
    if (!own) return QON_TCCB_FILE_NO_IMAGE;
    int16_t s = stream->Seek(p0 + offset);
    if (s != 0) return s;
    *out = own->ReadFrom(stream, 1, -1, 0, nullptr, progress, table);
    if (progress && progress->IsCancelled()) {
      if (*out) (*out)->DeleteSelf();
      return 1;
    }
    return *out ? 0 : QON_TCCB_FILE_NO_IMAGE;
  };
  QonZTccb* read = nullptr;
  if (primary != 0) {
    if ((st = readStream(primary, &read)) != 0) return st;
    SetTccb(read, -1);
    if (!images_[Index(-1)]) read->DeleteSelf();
  }
  if (appendix != 0) {
    if ((st = readStream(appendix, &read)) != 0) return st;
    SetAppendixTccb(read);
    if (!appendix_) read->DeleteSelf();
  }
  return 0;
}

int16_t QonZBSBitmap::ReadFrom(QonZFileFormat* stream, QonZProgress* progress, SaveTbl* table, bool restoreNumber) {
  if (!stream) return -1;
  int64_t p0 = 0;
  uint8_t head[kHeaderV2];
  int16_t st = stream->Tell(&p0);
  // Only 16 bytes are read at first, since a version 1 header has no more than that. Version 2
  // goes back to p0 and reads all 24.
  if (st == 0) st = stream->ReadData(head, kHeaderV1);
  if (st != 0) return st;
  const uint32_t version = stream->GetUInt32(head);
  if (version == kVersion1) return ReadVersion1(stream, head, p0, progress, table, restoreNumber);
  if (version != kVersion2) return QON_TCCB_FILE_VERSION;
  if ((st = stream->Seek(p0)) != 0 || (st = stream->ReadData(head, kHeaderV2)) != 0) return st;
  const uint32_t baseOffset = stream->GetUInt32(head + 4);
  const uint32_t first = stream->GetUInt32(head + 8);
  const uint32_t appendix = stream->GetUInt32(head + 12);
  const uint32_t count = stream->GetUInt32(head + 16);
  const int64_t limit = QonZRecordDataLimit(stream);
  // The count is checked because it indexes images_, which has two slots. Each offset must lie
  // before the data limit: with p0 = 1000 and a limit of 5000, 3999 passes and 4000 is refused.
  if (count > kMaxImageRecords || !OffsetInside(p0, baseOffset, limit) || !OffsetInside(p0, first, limit) ||
      !OffsetInside(p0, appendix, limit))
    return QON_TCCB_FILE_NO_IMAGE;
  secondaryDisplay_ = head[20];
  secondaryTransparent_ = head[21];
  if ((st = stream->Seek(p0 + baseOffset)) != 0) return st;
  if ((st = QonZBSBase::ReadFrom(stream, 0, 0, restoreNumber)) != 0) return st;
  if (first != 0) {
    if ((st = stream->Seek(p0 + first)) != 0) return st;
    for (uint32_t i = 0; i < count; ++i) {
      // An element reads into an image that exists, so the slots to be filled must be there
      // beforehand, as the constructor with a source provides.
      if (!images_[i]) return QON_TCCB_FILE_NO_IMAGE;
      if (!OwnForReading(&images_[i])) return QON_TCCB_FILE_NO_IMAGE;
      QonZTccbElement* shared = nullptr;
      st = images_[i]->ReadFrom(stream, 1, -1, 0, nullptr, progress, table, &shared, false);
      if (shared) {
        // The same data was read before in this load: one element for both.
        images_[i]->Release();
        images_[i] = shared;
        shared->IncrementCount();
      }
      // This comes before the status test, because a failed read may already have changed the
      // image the cache was drawn from.
      DisposeCache();
      if (st != 0) return st;
    }
  }
  if (appendix != 0) {
    if (!appendix_) {
      QonZTccb* current = GetTccb(-1);
      if (QonZTccb* empty = current ? current->CloneEmpty(-1, 0, nullptr) : nullptr) {
        SetAppendixTccb(empty);
        if (!appendix_) empty->DeleteSelf();
      }
    }
    if (!appendix_ || !OwnForReading(&appendix_)) return QON_TCCB_FILE_NO_IMAGE;
    if ((st = stream->Seek(p0 + appendix)) != 0) return st;
    if ((st = appendix_->ReadFrom(stream, 1, -1, 0, nullptr, progress, table, nullptr, false)) != 0) return st;
  }
  return 0;
}

bool QonZBSBitmap::ShareIfSame(QonZTccbElement** own, QonZTccbElement* theirs, int32_t flag, SaveTbl* table) {
  QonZTccbElement* mine = *own;
  if (!mine || !theirs || mine == theirs || !QonZTccbElement::IsSameContent(mine, theirs, flag != 0, table))
    return false;
  theirs->IncrementCount();
  *own = theirs;
  // The table entry is moved before the release, as mine may be destroyed by it and must not stay
  // in the table.
  if (table) table->Replace(mine, theirs);
  mine->Release();
  return true;
}

int16_t QonZBSBitmap::Optimize(QonZBSBase* other, int32_t flag, SaveTbl* table) {
  auto* o = dynamic_cast<QonZBSBitmap*>(other);
  if (!o || o == this || o->GetObjectType() != GetObjectType()) return 0;
  for (int32_t i = 0; i < 2; ++i)
    if (ShareIfSame(&images_[i], o->images_[i], flag, table)) DisposeCache();
  ShareIfSame(&appendix_, o->appendix_, flag, nullptr);
  return 0;
}

int32_t QonZBSBitmap::GetSaveWeight() {
  // The sum is kept in 64 bits and capped, so three large weights give INT32_MAX instead of a
  // wrapped number.
  int64_t sum = 0;
  for (QonZTccbElement* e : {images_[0], images_[1], appendix_})
    if (e) sum += e->GetSaveWeight();
  return static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

int16_t QonZBSBitmap::SetLayerInfo(int32_t kind, QonZImageFileIOLayerInfo* info) {
  if (kind == 2) {
    // The old state has to be read before the base call replaces it. The flag, which WriteTo
    // passes on as force for kind 2, is set when the kind was not 2 before or the quality falls,
    // say from 90 to 80. From 80 to 90 it stays as it is; another kind clears it.
    QonZImageFileIOLayerInfo* present = nullptr;
    if (GetLayerInfo(&present) != 2) {
      reencode_ = 1;
    } else if (QonZLayerInfoJpegQuality(info) < QonZLayerInfoJpegQuality(present)) {
      reencode_ = 1;
    }
    delete present;
  } else {
    reencode_ = 0;
  }
  return QonZBSBase::SetLayerInfo(kind, info);
}

int16_t QonZBSBitmap::LoadImageToMemory(int32_t) {
  int16_t negative = 0;
  bool kept = false;
  for (QonZTccbElement* e : {images_[0], images_[1], appendix_}) {
    if (!e) continue;
    // All elements are tried, even after a failure. A negative status wins, the last one if there
    // are several; otherwise 0 means that at least one element returned 0.
    const int16_t st = e->ReadImageOnMemory();
    if (st < 0) negative = st;
    if (st == 0) kept = true;
  }
  if (negative != 0) return negative;
  return kept ? 0 : 1;
}

void QonZBSBitmap::FreeImageMemory() {
  for (QonZTccbElement* e : {images_[0], images_[1], appendix_})
    if (e) e->FreeImageOnMemory();
}

int16_t QonZBSBitmap::SetWriteOption(uint8_t option) {
  for (QonZTccbElement* e : {images_[0], images_[1], appendix_})
    if (e) e->EndSave();
  return QonZBSBase::SetWriteOption(option);
}

// Cache.

int16_t QonZBSBitmap::DisposeCache() { return DropCacheImage(false); }

int16_t QonZBSBitmap::DropCacheImage(bool evenInUse) {
  // The discard walk holds the cache image's lock when it calls back, and
  // then takes the guard: here the image's lock is only tried while the
  // guard is held, and the guard let go between tries, so the two orders
  // never wait for each other.
  for (;;) {
    std::unique_lock<std::mutex> g(cacheGuard_);
    // 1 means that no cache was dropped, either because a rendering still uses it or because there
    // is none. UpdateCache tells the two apart with IsCacheInUse.
    if (!evenInUse && inUse_.load(std::memory_order_acquire)) return 1;
    valid_.Clear();
    QonZTccb* c = cache_;
    if (!c) return 1;
    if (c->GetLock()->TryLock()) {
      cache_ = nullptr;
      g.unlock();
      // The image's lock dies with it; it is only released on failure.
      if (c->GetSection()->DeleteTccb(c) != 0) c->GetLock()->Unlock();
      return 0;
    }
    g.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int QonZBSBitmap::DisposeRequestFunc(void* surface, QonZTccb* tccb) {
  // surface is the pointer given to SetDiscardCallback. The result is 0 when something was
  // released and 1 when nothing was. A call for an image that is no longer this surface's cache is
  // ignored.
  auto* self = static_cast<QonZBSBitmap*>(surface);
  {
    // The guard ends with this block because DisposeCache locks the same mutex, which is not
    // recursive.
    std::lock_guard<std::mutex> g(self->cacheGuard_);
    if (!tccb || tccb != self->cache_) return 1;
  }
  int r = self->DisposeCache();
  // Filtered images named by the results of a rendering under way stay
  // until its EndRender.
  std::lock_guard<std::mutex> g(self->cacheGuard_);
  if (self->rendering_.load(std::memory_order_acquire)) return r;
  for (QonZTccbElement* e : self->images_)
    if (e && e->InvalidateFiltered(nullptr) == 0) r = 0;
  return r;
}

int16_t QonZBSBitmap::TransferTccb(QonZTccb* source, QonZTccb* destination, const QonZRect& rect,
                                   const QonZScaleOffset& placement, int32_t /*mode*/) {
  return TccbTransferRectZoomed(source, destination, rect, &placement, 0, false, nullptr);
}

// Brings the scaled copy up to date for window. The cache holds the image at scale zoom with no
// offset, so moving the object needs no new pixels and only a change of scale discards them. False
// means that the caller must draw from the image itself.
bool QonZBSBitmap::UpdateCache(const QonZRect& window, const QonZRect& bounds, const QonZScaleOffset& zoom,
                               const QonZScaleOffset& shift, int32_t mode) {
  QonZTccb* img = images_[0]->GetData();
  // A cache of another scale that a rendering still uses cannot go: draw
  // from the image itself rather than from stale cells.
  if (zoom != cachePlacement_ && DisposeCache() != 0 && IsCacheInUse()) return false;
  {
    // From here to EndRender the cache stays: DisposeCache refuses.
    std::lock_guard<std::mutex> g(cacheGuard_);
    inUse_.store(true, std::memory_order_release);
  }
  if (!cache_) {
    QonZTccb* made = EmptyLike(img);
    if (!made) return false;
    made->GetSection()->RenewSerial(made);
    made->SetDiscardCallback(&QonZBSBitmap::DisposeRequestFunc, this);
    std::lock_guard<std::mutex> g(cacheGuard_);
    cache_ = made;
  }
  QonZRecursiveLockGuard lock(cache_->GetLock());
  // The window is moved into cache coordinates, widened to whole cells and then clipped to the
  // image. With a cell of 64, a span of 10 to 70 becomes 0 to 128, and a scaled image that ends at
  // 100 cuts it to 100.
  QonZRect a = shift.InverseTransformRect(window);
  a = QonZRect(FloorTo(a.left, kCacheCell), FloorTo(a.top, kCacheCell), CeilTo(a.right, kCacheCell),
               CeilTo(a.bottom, kCacheCell));
  a = a & shift.InverseTransformRect(bounds);
  // valid_ is taken off, so only parts not drawn before are transferred. A part that fails stays
  // out of valid_ and is tried again in the next rendering that needs it.
  QonZRectList missing(a);
  missing.ExcludeList(&valid_);
  for (int32_t k = 0, n = missing.GetCount(); k < n; ++k) {
    const QonZRect m = missing.GetAt(k);
    if (m.IsEmpty()) continue;
    const QonZRect source = zoom.InverseTransformRect(m);
    QonZTccb* src = images_[0]->GetFiltered(&source);
    // Only pieces that arrived count as up to date.
    if (src && TransferTccb(src, cache_, m, zoom, mode) == 0) valid_.AddRect(m);
  }
  cache_->GetSection()->RenewSerial(cache_);
  cachePlacement_ = zoom;
  return true;
}

// Rendering.

int16_t QonZBSBitmap::Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) {
  // display carries the outer placement, or null for none; no other kind of pointer may be passed.
  // With the secondary current, drawing starts there and PassDown leads on to the primary.
  return RenderImage(results, update, static_cast<const QonZScaleOffset*>(display), mode, current_ == 1 ? 1 : 0);
}

int16_t QonZBSBitmap::PassDown(QonZList* results, const QonZRect& rect, const QonZScaleOffset* outer,
                               int32_t mode, int32_t image) {
  void* o = const_cast<QonZScaleOffset*>(outer);
  // The order downwards is secondary, own primary, next object below. At the bottom the base
  // method adds a result without an image for the area passed to it.
  if (image == 1) return RenderImage(results, rect, outer, mode, 0);
  if (QonZBSBase* below = GetPrevElement()) return below->Render(results, rect, o, mode);
  return QonZBSBase::Render(results, rect, o, mode);
}

int16_t QonZBSBitmap::RenderImage(QonZList* results, const QonZRect& update, const QonZScaleOffset* outer,
                                  int32_t mode, int32_t i) {
  if (!rendering_.load(std::memory_order_acquire)) {
    // From here to EndRender the discard callback leaves the filtered
    // images alone: the results may name them.
    std::lock_guard<std::mutex> g(cacheGuard_);
    // The flag is stored under the guard, so it cannot change while DisposeRequestFunc, holding
    // the same guard, tests it and drops the filtered images.
    rendering_.store(true, std::memory_order_release);
  }
  const int32_t resolved = ResolveMode(mode);
  const uint8_t shown = i == 1 ? secondaryDisplay_ : display_;
  const uint8_t transparent = i == 1 ? secondaryTransparent_ : transparent_;
  if (!images_[i] || !shown) return PassDown(results, update, outer, mode, i);
  QonZTccb* img = images_[i]->GetData();
  const QonZScaleOffset t = outer ? placement_.Compose(*outer) : placement_;
  QonZRect bounds(0, 0, 0, 0);
  if (img) {
    QonZRect r;
    bounds = t.TransformRect(*GetImageRect(&r, i));
  }
  const QonZRect w = bounds & update;
  if (w.IsEmpty()) return PassDown(results, update, outer, mode, i);

  // The placement is split in two: zoom alone for the pixels in the cache, shift alone for their
  // position. With scale 2 and offset 10, image column 60 lies at 120 in the cache and at 130 in
  // the result.
  QonZScaleOffset zoom;
  zoom.Set(t.GetScale(), QonZVector2(0, 0));
  QonZScaleOffset shift;
  if (shift.Set(1.0, t.GetOffset()) != 0) shift = QonZScaleOffset();

  bool cached = false;
  // Only the primary image is cached, and only with the cache flag set and a resolved mode other
  // than 0. The secondary is drawn from its filtered image.
  if (img && GetCacheFlag() && zoom.GetFixedScale() != 65536 && i == 0 && resolved != 0)
    cached = UpdateCache(w, bounds, zoom, shift, resolved);
  const int32_t type = GetObjectType();
  LookUpTableHolder* holder = GetLookUpTableHolder();
  int16_t st = 0;
  if (transparent) {
    QonZList local;
    // A transparent image needs what lies below it. Those results are collected in a local list,
    // split into rectangles as the lower objects gave them, and this image is appended to each as
    // a further record.
    st = PassDown(&local, w, outer, mode, i);
    for (QonZListElement* e = local.GetHead(); st == 0 && e && e != local.End(); e = e->next) {
      auto* r = static_cast<QonZBSRenderingResultElement*>(e);
      if (cached) {
        r->AppendRecord(shift, cache_, resolved, type, holder);
      } else {
        const QonZRect source = t.InverseTransformRect(r->rect);
        r->AppendRecord(t, images_[i]->GetFiltered(&source), resolved, type, holder);
      }
    }
    // A failed rendering below leaves no partial results.
    while (QonZListElement* e = local.RemoveHead()) {
      if (st == 0) {
        results->AddTail(e);
      } else {
        delete e;
      }
    }
  } else if (cached) {
    // An opaque image hides what lies below, so the lower objects are not asked for w and the
    // result starts with this image.
    results->AddTail(new QonZBSRenderingResultElement(w, shift, cache_, resolved, type, nullptr));
  } else {
    const QonZRect source = t.InverseTransformRect(w);
    AddRenderingResult(results, w, t, images_[i]->GetFiltered(&source), resolved, type, nullptr);
  }
  QonZRect pieces[4];
  // What the image does not cover goes down in up to four pieces. With an update of 0, 0, 100, 100
  // and bounds of 20, 20, 60, 60, w is the 40 by 40 square and the frame around it is passed on.
  const int n = QonZRect::SubtractRect(pieces, update, bounds);
  for (int k = 0; k < n; ++k) {
    st = PassDown(results, pieces[k], outer, mode, i);
    if (st != 0) break;
  }
  return st;
}

int16_t QonZBSBitmap::EndRender() {
  {
    // The flags are cleared before DisposeCache, which refuses while inUse_ is set, and the guard
    // is let go first because DisposeCache locks it too. With the cache flag set, the cache lives
    // on for the next rendering.
    std::lock_guard<std::mutex> g(cacheGuard_);
    inUse_.store(false, std::memory_order_release);
    rendering_.store(false, std::memory_order_release);
  }
  if (!GetCacheFlag()) DisposeCache();
  return QonZBSBase::EndRender();
}

// Hit tests.

int32_t QonZBSBitmap::ClassifyBlocks(QonZTccb* t, const QonZRect& blocks) {
  // The answer is 2 when every block has zero alpha, 3 when every block is opaque, 1 when a block
  // is mixed or blocks differ, and 0 when the first block has no alpha to test or cannot be read.
  // Classes 3, 3 give 3; 2, 3 give 1; an empty range gives 0.
  QonZRecursiveSpinLock* lock = t->GetLock();
  while (!lock->TryLock()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  QonZMemVirtual* memory = t->GetSection() ? t->GetSection()->GetVirtualMemory() : nullptr;
  int32_t first = -1;
  int32_t answer = -1;
  for (int32_t row = blocks.top; row < blocks.bottom && answer < 0; ++row) {
    for (int32_t col = blocks.left; col < blocks.right && answer < 0; ++col) {
      int32_t c = 0;
      const int32_t handle = t->GetBlockHandle(col, row);
      if (t->GetBytesPerPixel() == 4 && handle >= 0 && handle != t->GetDefaultBlock()) {
        // The class stays with the block handle until the block is written.
        c = memory ? memory->GetBlockClass(handle) : 0;
        QonZTccbBlockRef ref;
        // Class 0 from memory means not yet known: the block is scanned and the class stored with
        // its handle for later tests.
        if (c == 0 && t->LockBlockRead(&ref, col, row) == 0 && ref.data) {
          const int32_t bw = t->GetBlockWidth(), bh = t->GetBlockHeight();
          c = QonZTccb::IsAllAlphaZero(bw, bh, ref.data) ? 2 : QonZTccb::IsAllAlphaOpaque(bw, bh, ref.data) ? 3 : 1;
          if (memory) memory->SetBlockClass(ref.handle, static_cast<uint8_t>(c));
          t->UnlockBlock(&ref, false);
        }
      }
      if (first < 0) {
        first = c;
        if (c != 2 && c != 3) answer = c;
      } else if (c != first) {
        answer = 1;
      }
    }
  }
  lock->Unlock();
  if (answer >= 0) return answer;
  return first < 0 ? 0 : first;
}

int16_t QonZBSBitmap::HitTestRects(int32_t* indices, int32_t* count, QonZRectList* query, bool precise,
                                   const QonZScaleOffset* outer, const QonZRect* margins) {
  if (!query || query->GetCount() == 0) return 0;
  // The walk goes from this object down, writes the index of each one hit to indices and adds to
  // count. The caller must provide room for one index per object and set count beforehand.
  QonZBSBase* below = GetPrevElement();
  QonZTccb* img = GetTccb(-1);
  if (!images_[current_] || !display_) {
    return below ? below->HitTestRects(indices, count, query, precise, outer, margins) : 0;
  }
  QonZRect p;
  GetPlacedRect(&p, outer);
  if (margins)
    p = QonZRect(p.left - margins->left, p.top - margins->top, p.right + margins->right, p.bottom + margins->bottom);
  QonZRectList k;
  for (int32_t j = 0, n = query->GetCount(); j < n; ++j) {
    const QonZRect r = query->GetAt(j) & p;
    if (!r.IsEmpty()) k.AddTail(r);
  }
  const QonZScaleOffset t = outer ? placement_.Compose(*outer) : placement_;
  int32_t cls;
  // The classes are those of ClassifyBlocks: 2 is a miss, 3 covers the query, and 0 and 1 are hits
  // that let the whole query through to the lower objects.
  if (k.GetCount() == 0) {
    cls = 2;
  } else if (!precise || !IsTransparent()) {
    cls = 3;
  } else if (!img) {
    cls = 0;
  } else if (k.GetCount() == 1 && k.GetAt(0).Width() == 1 && k.GetAt(0).Height() == 1 &&
             img->GetBytesPerPixel() == 4) {
    // For a single pixel the alpha itself is read, which is finer than the block classes used
    // otherwise. With offset 10 and scale 2, column 130 gives image column 60.
    const QonZRect one = k.GetAt(0);
    const QonZVector2 o = t.GetOffset();
    const int32_t sx = int32_t(std::trunc((one.left - o.x) / t.GetScale()));
    const int32_t sy = int32_t(std::trunc((one.top - o.y) / t.GetScale()));
    uint8_t px[4] = {};
    img->GetPixel(sx, sy, px);
    cls = px[3] == 0 ? 2 : px[3] == 255 ? 3 : 1;
  } else {
    cls = -1;
    for (int32_t j = 0, n = k.GetCount(); j < n; ++j) {
      // Whole blocks are judged, so a rectangle over clear pixels is still a hit when its block
      // also holds others.
      const int32_t c = ClassifyBlocks(img, img->GetBlockRange(t.InverseTransformRect(k.GetAt(j))));
      if (cls < 0) {
        cls = c;
        if (c != 2 && c != 3) break;
      } else if (c != cls) {
        cls = 1;
        break;
      }
    }
  }
  if (cls == 2) return below ? below->HitTestRects(indices, count, query, precise, outer, margins) : 0;
  indices[0] = GetElementIndex();
  ++*count;
  if (!below) return 0;
  if (cls != 3) return below->HitTestRects(indices + 1, count, query, precise, outer, margins);
  QonZRectList rest;
  // Below a covering surface, only the query parts outside its placed rectangle are tested. If
  // none are left, rest is empty and the next object returns at once.
  for (int32_t j = 0, n = query->GetCount(); j < n; ++j) {
    QonZRect pieces[4];
    const int m = QonZRect::SubtractRect(pieces, query->GetAt(j), p);
    for (int q = 0; q < m; ++q) rest.AddTail(pieces[q]);
  }
  const int16_t st = below->HitTestRects(indices + 1, count, &rest, precise, outer, margins);
  rest.Clear();
  return st;
}

// The file loaders' surface.

QonZBSBase* QonFBSBitmap::Clone() { return new QonFBSBitmap(*this); }

int16_t QonFBSBitmap::TransferTccb(QonZTccb* source, QonZTccb* destination, const QonZRect& rect,
                                   const QonZScaleOffset& placement, int32_t mode) {
  // The pointer is loaded once, so the test and the call see the same function even if it is
  // replaced meanwhile.
  const RenderTccbZoomedFn fn = g_zoomed.load();
  if (!fn) return QonZBSBitmap::TransferTccb(source, destination, rect, placement, mode);
  // RenderImage has already resolved mode. 2 and 3 are passed on, and other values become 1.
  const int32_t zoom = mode == 2 ? 2 : mode == 3 ? 3 : 1;
  return fn(source, destination, rect, &placement, 0, nullptr, zoom);
}
