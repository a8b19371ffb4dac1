// A layer.
#include "QonBasicLibs/drawing/QonZLayer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZObject.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZBSRecordBytes.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"

namespace {

// One hook for the whole process, set through SetMemberDestroyer. While it is null, a context's
// destructor does not touch member_.
QonZLayerSharedContext::MemberDestroyer g_memberDestroyer = nullptr;

// Returns null for a null or empty text as well as for a failed allocation, so a null name_ stands
// for "no name". The caller frees the result with delete[].
char* CopyName(const char* text) {
  if (!text || !*text) return nullptr;
  const size_t n = std::strlen(text);
  char* p = new (std::nothrow) char[n + 1];
  if (p) std::memcpy(p, text, n + 1);
  return p;
}

void DeleteThroughSection(QonZTccb* image) {
  if (!image) return;
  // The section takes the image's lock itself, and the image is gone after.
  if (QonZTccbSection* section = image->GetSection()) section->DeleteTccb(image);
}

QonZTccb* DuplicateImage(QonZTccb* image) { return image ? image->Clone(-1, 0, nullptr) : nullptr; }

}  // namespace

// ---- shared context ----

void QonZLayerSharedContext::SetMemberDestroyer(MemberDestroyer fn) { g_memberDestroyer = fn; }

QonZLayerSharedContext::~QonZLayerSharedContext() {
  ReleaseImages();
  delete[] entries_;
  if (member_ && g_memberDestroyer) g_memberDestroyer(member_);
}

// The last reference deletes the object: from a count of 2 the first call leaves 1, the second
// destroys the context, and both return 0. After its own Release a holder must not use the pointer
// again. A count already below 1 gives -1 and nothing is deleted.
int16_t QonZLayerSharedContext::Release() {
  if (count_ > 1) {
    --count_;
    return 0;
  }
  if (count_ < 1) return -1;
  delete this;
  return 0;
}

// Each slot is cleared after its image goes, so SetImages and the destructor can both run this
// without deleting an image twice.
void QonZLayerSharedContext::ReleaseImages() {
  for (QonZTccb*& image : images_) {
    DeleteThroughSection(image);
    image = nullptr;
  }
}

// Stores duplicates, so the caller keeps its own images; a null array just empties the slots. The
// old images go before the new ones are copied, so the array must not refer to images this context
// holds.
int16_t QonZLayerSharedContext::SetImages(QonZTccb* const images[kImageCount]) {
  ReleaseImages();
  for (int i = 0; i < kImageCount; ++i) images_[i] = images ? DuplicateImage(images[i]) : nullptr;
  return 0;
}

// Entries are copied as raw bytes, so Entry must stay trivially copyable. The source must not be
// this context's own array, which is freed first. entryCount_ is raised only after the copy and
// stays 0 if the allocation fails.
int16_t QonZLayerSharedContext::SetEntries(const Entry* entries, int32_t count) {
  delete[] entries_;
  entries_ = nullptr;
  entryCount_ = 0;
  if (count < 1 || !entries) return 0;
  entries_ = new (std::nothrow) Entry[static_cast<size_t>(count)];
  if (!entries_) return 0;
  std::memcpy(static_cast<void*>(entries_), entries, sizeof(Entry) * static_cast<size_t>(count));
  entryCount_ = count;
  return 0;
}

// ---- layer ----

QonZLayer::QonZLayer(const char* name) : name_(CopyName(name)) {}

// The context is shared by reference count, while elements, area and image are duplicated. A
// failed element clears complete_, since a constructor has no return value; Clone checks it.
QonZLayer::QonZLayer(const QonZLayer& o)
    : QonZListElement(o), QonZObjContents(o), name_(CopyName(o.name_)), value_(o.value_), renderMode_(o.renderMode_) {
  // This must come before the element loop, because InsertElement hands context_ to each clone.
  if (o.context_) {
    context_ = o.context_;
    context_->AddRef();
  }
  // GetElement is not const, hence the cast; the loop only clones the source's elements.
  QonZLayer& src = const_cast<QonZLayer&>(o);
  for (int32_t i = 0; i < src.GetCount(); ++i) {
    QonZBSBase* e = src.GetElement(i);
    QonZBSBase* c = e ? e->Clone() : nullptr;
    // Inserting at GetCount() appends, which keeps the source order. A clone that could not be
    // inserted still belongs to this loop and is deleted here.
    if (!c || InsertElement(c, GetCount(), nullptr, nullptr, true, 0) != 0) {
      delete c;
      complete_ = 0;
    }
  }
  current_ = o.current_;
  if (o.area_) area_ = o.area_->Clone();
  image_ = DuplicateImage(o.image_);
}

QonZLayer::~QonZLayer() {
  while (QonZListElement* e = elements_.RemoveHead()) {
    auto* b = static_cast<QonZBSBase*>(e);
    b->SetOwningList(nullptr);
    delete b;
  }
  delete[] name_;
  DeleteImage(image_);
  delete area_;
  // Dropped after the elements are gone, since they were given this same context and this may be
  // its last reference.
  if (context_) context_->Release();
}

void QonZLayer::DeleteImage(QonZTccb* image) { DeleteThroughSection(image); }

// Null means either that memory ran out or that an element could not be copied; a partial copy is
// never handed out.
QonZLayer* QonZLayer::Clone() {
  auto* l = new (std::nothrow) QonZLayer(*this);
  if (l && !l->complete_) {
    delete l;
    return nullptr;
  }
  return l;
}

// The old name is freed before the new one is copied, so name must not point into name_.
void QonZLayer::SetName(const char* name) {
  delete[] name_;
  name_ = CopyName(name);
}

// Takes ownership of image. Setting the image already held does nothing; without that test it
// would be deleted and then kept.
void QonZLayer::SetLayerImage(QonZTccb* image) {
  if (image == image_) return;
  DeleteImage(image_);
  image_ = image;
}

// The layer keeps its own clone, and the caller still owns area. Cloning before the delete lets
// the layer's current area be passed in.
int16_t QonZLayer::SetArea(const QonZArea* area) {
  QonZArea* copy = area ? area->Clone() : nullptr;
  delete area_;
  area_ = copy;
  return 0;
}

// Null for an index outside the list is relied on: ExcludeAbove asks for one past the top, and
// BeginRender asks for -1 on an empty layer.
QonZBSBase* QonZLayer::GetElement(int32_t index) {
  if (index < 0 || index >= elements_.GetCount()) return nullptr;
  return static_cast<QonZBSBase*>(elements_.GetAt(index));
}

// Special positions: -1 is the current element, -2 the last, -3 the one after the current. With 4
// elements and current_ 1 they give 1, 3 and 2. The recursion passes at least 1, so it cannot meet
// a special value again.
int32_t QonZLayer::ResolveIndex(int32_t position) const {
  const int32_t n = elements_.GetCount();
  if (position == -3) return current_ >= 0 ? ResolveIndex(current_ + 1) : -1;
  if (position == -2) return n - 1;
  if (position == -1) return current_;
  return position >= 0 && position < n ? position : -1;
}

// Accepts 0 to n inclusive, where n appends. With 3 elements and current_ 1, -3 gives 2, -2 gives
// 3 and -1 gives 1. Without a current element, -3 means the bottom.
int32_t QonZLayer::ResolveInsert(int32_t position) const {
  const int32_t n = elements_.GetCount();
  int32_t i = position;
  if (position == -3)
    i = current_ >= 0 ? current_ + 1 : 0;
  else if (position == -2)
    i = n;
  else if (position == -1)
    i = current_;
  return i >= 0 && i <= n ? i : -1;
}

// The result always names an element in the list, or is -1. Unlike in ResolveInsert, -3 fails when
// there is no current element or when the current one is the last.
int32_t QonZLayer::ResolveExisting(int32_t position) const {
  const int32_t n = elements_.GetCount();
  int32_t i = position;
  if (position == -3) {
    if (current_ < 0) return -1;
    i = current_ + 1;
  } else if (position == -2) {
    i = n - 1;
  } else if (position == -1) {
    i = current_;
  }
  return i >= 0 && i < n ? i : -1;
}

// The element must be in the list at index when this runs. Its rectangle is reduced in a separate
// list, so that the exclusion cannot cut areas already collected in redraw.
void QonZLayer::AddRedrawArea(int32_t index, QonZRectList* redraw, const QonZScaleOffset* outer) {
  QonZBSBase* e = GetElement(index);
  if (!redraw || !e) return;
  QonZRectList area;
  QonZRect r;
  e->GetPlacedRect(&r, outer);
  area.AddTail(r);
  ExcludeAbove(this, index, &area, outer);
  redraw->MoveAllFrom(&area);
}

// An index of -1 starts with the bottom element. Only the element directly above is called; over
// the top one there is none, and the list stays as it is.
int16_t ExcludeAbove(QonZLayer* layer, int32_t index, QonZRectList* list, const QonZScaleOffset* outer) {
  if (!layer || index < -1) return 0;
  QonZBSBase* above = layer->GetElement(index + 1);
  return above ? above->ExcludeCoveredAreas(list, outer) : 0;
}

// The layer owns the element once 0 is returned. After an error the caller still has to delete it
// or put it back, as MergeFrom and MoveElement do. current_ is not changed here.
int16_t QonZLayer::InsertElement(QonZBSBase* element, int32_t position, QonZRectList* redraw,
                                 const QonZScaleOffset* outer, bool link, int32_t linkArgument) {
  const int32_t index = ResolveInsert(position);
  if (index < 0 || !element) return QON_LAYER_ERR_POSITION;
  if (link) {
    // Runs before the element is linked, so it is never paired with itself and a failure leaves
    // the list unchanged.
    for (int32_t i = 0; i < GetCount(); ++i)
      if (int16_t st = element->Optimize(GetElement(i), 0, linkArgument)) return st;
  }
  element->SetSharedContext(context_);
  element->SetOwningList(&elements_);
  if (index == 0) {
    elements_.AddHead(element);
  } else {
    QonZListElement* before = elements_.GetAt(index - 1);
    if (!before) return QON_ZLIST_ERR_INSERT_INDEX;
    if (elements_.InsertAt(index, element) != 0) return QON_ZLIST_ERR_INSERT_INDEX;
  }
  // Has to follow the linking, because the element is looked up by its index.
  AddRedrawArea(index, redraw, outer);
  return 0;
}

int16_t QonZLayer::DeleteElement(int32_t position, QonZRectList* redraw, const QonZScaleOffset* outer) {
  const int32_t index = ResolveExisting(position);
  if (index < 0) return QON_LAYER_ERR_POSITION;
  QonZBSBase* e = GetElement(index);
  // Group and redraw area are both handled while the element is still listed: the group count
  // includes it, and its rectangle is needed to know what to repaint.
  if (e && e->GetGroupNo() >= 0) RemoveFromGroup(index);
  AddRedrawArea(index, redraw, outer);
  if (!e) return QON_LAYER_ERR_NO_ELEMENT;
  elements_.Remove(e);
  e->SetOwningList(nullptr);
  delete e;
  const int32_t n = GetCount();
  // Keeps current_ on the same element when a lower one goes. With three elements and current_ 2,
  // deleting index 0 gives 1; deleting index 2 also gives 1, the new last element.
  if (index < current_)
    --current_;
  else if (current_ < 0)
    current_ = 0;
  else if (current_ > n - 1)
    current_ = n - 1;
  return 0;
}

int16_t QonZLayer::DeleteAllElements(QonZRectList* redraw, const QonZScaleOffset* outer) {
  // The count is taken once, and position 0 is deleted that many times because the rest move down
  // after each deletion.
  const int32_t n = GetCount();
  for (int32_t i = 0; i < n; ++i)
    if (int16_t st = DeleteElement(0, redraw, outer)) return st;
  return 0;
}

// The target is the index the element has afterwards, as it is inserted with itself already taken
// out: moving A in A B C D from 0 to 2 gives B C A D.
int16_t QonZLayer::MoveElement(int32_t from, int32_t to, QonZRectList* redraw, const QonZScaleOffset* outer) {
  const int32_t a = ResolveExisting(from);
  const int32_t b = ResolveExisting(to);
  if (a < 0 || b < 0) return QON_LAYER_ERR_POSITION;
  if (a == b) return 0;
  // Records the old place while the element is still there; InsertElement adds the new one.
  AddRedrawArea(a, redraw, outer);
  QonZBSBase* e = GetElement(a);
  if (!e) return QON_LAYER_ERR_NO_ELEMENT;
  const bool wasCurrent = a == current_;
  elements_.Remove(e);
  e->SetOwningList(nullptr);
  const int16_t st = InsertElement(e, b, redraw, outer, true, 0);
  if (st != 0) {
    // The element stays ours: put it back where it was.
    e->SetOwningList(&elements_);
    if (a == 0)
      elements_.AddHead(e);
    else
      elements_.InsertAt(a, e);
    return st;
  }
  if (wasCurrent) current_ = b;
  return 0;
}

// Moves the elements out of other in order, without copying. After a failure those already moved
// stay here, the one in hand is deleted and the rest remain in other.
int16_t QonZLayer::MergeFrom(QonZLayer* other, int32_t position, QonZRectList* redraw, const QonZScaleOffset* outer) {
  int32_t at = ResolveInsert(position);
  if (at < 0 || !other) return QON_LAYER_ERR_POSITION;
  // Incoming groups are shifted past the highest number used here: with groups 0 and 2 present,
  // base is 3 and an incoming group 0 becomes 3. Ungrouped elements count as -1, so base is 0 if
  // there are no groups.
  int32_t base = 0;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (QonZBSBase* e = GetElement(i)) base = std::max(base, e->GetGroupNo() + 1);
  const int32_t n = other->GetCount();
  for (int32_t i = 0; i < n; ++i) {
    auto* e = static_cast<QonZBSBase*>(other->elements_.RemoveHead());
    if (!e) return QON_LAYER_ERR_NO_ELEMENT;
    e->SetOwningList(nullptr);
    if (e->GetGroupNo() >= 0) e->SetGroupNo(e->GetGroupNo() + base);
    if (int16_t st = InsertElement(e, at, redraw, outer, true, 0)) {
      delete e;
      return st;
    }
    ++at;
  }
  return 0;
}

int16_t QonZLayer::RemoveFromGroup(int32_t position) {
  const int32_t index = ResolveExisting(position);
  if (index < 0) return QON_LAYER_ERR_POSITION;
  QonZBSBase* e = GetElement(index);
  if (!e || e->GetGroupNo() < 0) return 0;
  const int32_t group = e->GetGroupNo();
  int32_t members = 0;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (QonZBSBase* x = GetElement(i); x && x->GetGroupNo() == group) ++members;
  // A group needs at least two members. From three, one leaves and two stay grouped; from two,
  // both become -1.
  if (members > 2) {
    e->SetGroupNo(-1);
    return 0;
  }
  for (int32_t i = 0; i < GetCount(); ++i)
    if (QonZBSBase* x = GetElement(i); x && x->GetGroupNo() == group) x->SetGroupNo(-1);
  return 0;
}

void QonZLayer::GetBoundingRect(QonZRect* out, const QonZScaleOffset* outer) {
  QonZRect u;
  bool any = false;
  for (int32_t i = 0; i < GetCount(); ++i) {
    QonZBSBase* e = GetElement(i);
    if (!e) continue;
    QonZRect r;
    e->GetPlacedRect(&r, outer);
    // Empty rectangles are skipped so that their coordinates cannot stretch the union.
    if (r.right <= r.left || r.bottom <= r.top) continue;
    if (!any) {
      u = r;
      any = true;
    } else {
      u.left = std::min(u.left, r.left);
      u.top = std::min(u.top, r.top);
      u.right = std::max(u.right, r.right);
      u.bottom = std::max(u.bottom, r.bottom);
    }
  }
  *out = u;
}

int16_t QonZLayer::SetSharedContext(QonZLayerSharedContext* context) {
  // Taken before the old reference is released, so that passing the context already in use cannot
  // destroy it.
  if (context) context->AddRef();
  if (context_) context_->Release();
  context_ = context;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (QonZBSBase* e = GetElement(i))
      if (int16_t st = e->SetSharedContext(context_)) return st;
  return 0;
}

// EndRender looks the top element up again, so the same element must be on top for both calls. An
// empty layer returns 0.
int16_t QonZLayer::BeginRender(uint8_t flag) {
  QonZBSBase* top = GetElement(GetCount() - 1);
  return top ? top->BeginRender(flag) : 0;
}

int16_t QonZLayer::EndRender() {
  QonZBSBase* top = GetElement(GetCount() - 1);
  return top ? top->EndRender() : 0;
}

// ---- layer stream ----

int16_t QonZLayer::ReadFrom(QonZFileFormat* file, QonZLayerFactory factory, int32_t position, void* factoryArgument,
                            int32_t elementArgument, bool readImage, int32_t linkArgument, bool loadToMemory,
                            bool restoreNumber) {
  const int32_t start = ResolveInsert(position);
  if (start < 0) return QON_LAYER_ERR_POSITION;
  int32_t type = 0, subtype = 0;
  int64_t length = 0;
  int16_t st;
  auto next = [&]() { return file->ReadNextChunk(&type, &subtype, &length); };
  // The present image_ does the reading, so a layer without one leaves the chunk unread. A null
  // result keeps the old image.
  auto takeImage = [&]() {
    if (!image_ || !readImage) return;
    QonZTccb* fresh =
        image_->ReadFrom(file, static_cast<uint8_t>(elementArgument), -1, static_cast<uint32_t>(linkArgument),
                         nullptr, nullptr, nullptr);
    if (fresh) SetLayerImage(fresh);
  };

  if ((st = next()) != 0) return st;
  while (type == kChunkImage || type == kChunkSkipped) {
    if (type == kChunkImage) takeImage();
    if ((st = next()) != 0) return st;
  }

  bool haveHeader = false;
  // Stays -2 without a header, which makes FinishRead select the last element.
  int32_t wantCurrent = -2;
  int32_t count = -1;
  if (type == kChunkHeader) {
    int64_t h = 0;
    uint8_t r[kHeaderSize];
    // The position is taken before the read because the name offset counts from the start of the
    // header data.
    if ((st = file->Tell(&h)) != 0 || (st = file->ReadData(r, kHeaderSize)) != 0) return st;
    const bool sw = file->IsByteSwapped();
    if (qon_bs::GetI32(r, sw) != 1) return -10708;
    const int32_t nameOffset = qon_bs::GetI32(r + 4, sw);
    const int32_t nameLength = qon_bs::GetI32(r + 8, sw);
    wantCurrent = qon_bs::GetI32(r + 12, sw);
    value_ = qon_bs::GetI32(r + 16, sw);
    renderMode_ = qon_bs::GetI32(r + 20, sw);
    count = qon_bs::GetI32(r + 24, sw);
    haveHeader = true;
    if (nameOffset != 0) {
      // The name must lie inside the header's chunk.
      const int64_t end = file->GetChunkEnd();
      // With h 100, offset 28 and length 10, a chunk end of 138 passes and 137 fails. h is 64-bit,
      // so the sum is too. A negative end switches the range check off.
      if (nameOffset < 0 || nameLength < 0 || (end >= 0 && h + nameOffset + int64_t{nameLength} > end))
        return -10707;
      // The extra zero byte terminates the name whatever the file holds.
      std::vector<char> name(static_cast<size_t>(nameLength) + 1, 0);
      if (nameLength > 0) {
        if ((st = file->Seek(h + nameOffset)) != 0 || (st = file->ReadData(name.data(), nameLength)) != 0)
          return st;
      }
      SetName(name.data());
    }
    // A header as the last chunk: a layer without elements.
    if (next() != 0) return FinishRead(wantCurrent);
    if (type == kChunkImage) {
      takeImage();
      if (next() != 0) return FinishRead(wantCurrent);
    }
  }

  if (type == kChunkArea || type == kChunkAreaWithHeader) {
    QonZObject* made = QonZCallHook(static_cast<uint32_t>(subtype));
    if (made) {
      // The hook chooses the object by subtype, so its kind is checked before it is used as an
      // area. SetArea clones it, which is why it is deleted on success too.
      auto* area = dynamic_cast<QonZArea*>(made);
      if (!area) {
        delete made;
      } else {
        st = area->ReadFrom(file, type == kChunkAreaWithHeader);
        if (st == 0) SetArea(area);
        delete area;
        if (st != 0) return st;
      }
    }
  } else if ((st = file->UnreadChunk()) != 0) {
    // The chunk is not an area, so it is put back for ReadElements to meet as its first.
    return st;
  }

  st = ReadElements(&elements_, file, factory, start, factoryArgument, elementArgument, haveHeader ? count : -1,
                    linkArgument, loadToMemory, restoreNumber);
  if (st != 0) return st;
  // ReadElements links elements without InsertElement, so they get the context here.
  for (int32_t i = 0; i < GetCount(); ++i)
    if (QonZBSBase* e = GetElement(i)) e->SetSharedContext(context_);

  return FinishRead(wantCurrent);
}

// Of the other values, those outside the list leave current_ as it was.
int16_t QonZLayer::FinishRead(int32_t wantCurrent) {
  if (wantCurrent == -2)
    current_ = GetCount() - 1;
  else if (wantCurrent >= 0 && wantCurrent < GetCount())
    current_ = wantCurrent;
  return 0;
}

int16_t QonZLayer::ReadElements(QonZList* list, QonZFileFormat* file, QonZLayerFactory factory, int32_t start,
                                void* factoryArgument, int32_t elementArgument, int32_t count, int32_t linkArgument,
                                bool loadToMemory, bool restoreNumber) {
  int32_t index = start;
  for (;;) {
    int32_t type = 0, subtype = 0;
    int64_t length = 0;
    // The end of the file ends the list.
    if (file->ReadNextChunk(&type, &subtype, &length) != 0) return 0;
    QonZBSBase* e = factory ? factory(type, file, factoryArgument) : nullptr;
    // A chunk the factory does not take ends the list normally and is put back for the next
    // reader; image chunks are passed over.
    if (!e) {
      if (type == kChunkImage) continue;
      file->UnreadChunk();
      return 0;
    }
    if (int16_t st = e->ReadFrom(file, elementArgument, linkArgument, restoreNumber)) {
      delete e;
      return st;
    }
    e->SetOwningList(list);
    if (index == 0) {
      list->AddHead(e);
    } else if (index > list->GetCount() || list->InsertAt(index, e) != 0) {
      e->SetOwningList(nullptr);
      delete e;
      return QON_ZLIST_ERR_INSERT_INDEX;
    }
    if (loadToMemory) e->LoadImageToMemory(linkArgument);
    // Pairs the new element with those read before it in this call, not with elements below start.
    // It is already in the list, so a failure must not delete it.
    for (int32_t i = start; i < index; ++i)
      if (int16_t st = e->Optimize(static_cast<QonZBSBase*>(list->GetAt(i)), 0, linkArgument)) return st;
    ++index;
    // A count of 2 returns after the second element; a count below 1 sets no limit.
    if (count >= 1 && --count == 0) return 0;
  }
}
