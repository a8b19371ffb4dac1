// Base of every drawable object.
#include "QonBasicLibs/drawing/QonZBSBase.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/QonZBSRecordBytes.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/drawing/QonZLayer.h"

using qon_bs::GetF64;
using qon_bs::GetI32;
using qon_bs::PutF64;
using qon_bs::PutI32;

namespace {

// Loaders and the image server make objects on their own threads.
std::atomic<int32_t> g_createCounter{0};

// ReadFrom falls back on these: a stored resolution outside 0.1 to 16 becomes 1.0 and a stored
// limit below 128 becomes 30000. Both equal the defaults of Profile.
constexpr double kStartResolution = 1.0;
constexpr int32_t kStartLimit = 30000;
constexpr int32_t kLayerInfoEntry = 2;
constexpr int32_t kEmptyEntryValue = 75;

bool ResolutionInRange(double v) { return v >= 0.1 && v <= 16.0; }

// Null and empty text both give null, so name_ is either null or a non-empty string that the
// object owns. A failed allocation also gives null, which later reads as no name.
char* CopyText(const char* text) {
  if (!text || !*text) return nullptr;
  const size_t n = std::strlen(text);
  char* p = new (std::nothrow) char[n + 1];
  if (p) std::memcpy(p, text, n + 1);
  return p;
}

}  // namespace

// ---- appendix ----

QonZBSAppendix::~QonZBSAppendix() { delete[] data_; }

// kind_ is stored even when no bytes are kept. count_ stays 0 until the copy is complete, so a
// failed allocation leaves an empty appendix and not a count without data. There is no status;
// GetCount tells.
void QonZBSAppendix::SetData(int32_t kind, const uint8_t* bytes, int32_t count) {
  kind_ = kind;
  delete[] data_;
  data_ = nullptr;
  count_ = 0;
  if (count < 1 || !bytes) return;
  data_ = new (std::nothrow) uint8_t[static_cast<size_t>(count)];
  if (!data_) return;
  std::memcpy(data_, bytes, static_cast<size_t>(count));
  count_ = count;
}

QonZBSAppendix* QonZBSAppendix::Clone() const {
  auto* a = new (std::nothrow) QonZBSAppendix();
  if (a) a->SetData(kind_, data_, count_);
  return a;
}

int16_t QonZBSAppendix::ReadFrom(QonZFileFormat* stream) {
  uint8_t h[12];
  int16_t st = stream->ReadData(h, sizeof h);
  if (st) return st;
  const bool sw = stream->IsByteSwapped();
  if (GetI32(h, sw) != 1) return -10708;
  const int32_t kind = GetI32(h + 4, sw);
  const int32_t count = GetI32(h + 8, sw);
  int64_t at = 0;
  if ((st = stream->Tell(&at)) != 0) return st;
  const int64_t end = stream->GetChunkEnd();
  // A negative chunk end means there is no bound to check. The sum is taken in 64 bits, so a large
  // count cannot wrap: with at = 100 and end = 150, a count of 50 passes and 51 is refused.
  if (count < 0 || (end >= 0 && at + count > end)) return -10707;
  if (count < 1) {
    SetData(kind, nullptr, 0);
    return 0;
  }
  // The bytes go to a buffer first, and SetData runs only after the whole read succeeded. A short
  // read therefore leaves the old kind and data in place.
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return -10707;
  }
  if ((st = stream->ReadData(bytes.data(), count)) != 0) return st;
  SetData(kind, bytes.data(), count);
  return 0;
}

int16_t QonZBSAppendix::WriteTo(QonZFileFormat* stream, int32_t /*kind*/) const {
  uint8_t h[12];
  PutI32(h, 1);
  PutI32(h + 4, kind_);
  PutI32(h + 8, data_ ? count_ : 0);
  int16_t st = stream->WriteData(h, sizeof h);
  if (st == 0 && data_ && count_ > 0) st = stream->WriteData(data_, count_);
  return st;
}

// ---- object base ----

QonZBSBase::QonZBSBase() : m_CreateNo(g_createCounter.fetch_add(1, std::memory_order_relaxed)) {
  primary_.aux = {64, 64};
  layerInfo_ = new (std::nothrow) QonZImageFileIOLayerInfo();
}

// A copy keeps the source's creation number until AssignCreateNo gives it another. The owning
// list, render flags, forced profile and write option are not taken over: the copy belongs to no
// list and has no rendering open. Name, appendix and layer information are duplicated, while the
// context is shared and counted.
QonZBSBase::QonZBSBase(const QonZBSBase& o)
    : QonZListElement(o),
      QonZObjContents(o),
      m_CreateNo(o.m_CreateNo),
      groupNo_(o.groupNo_),
      name_(CopyText(o.name_)),
      primary_(o.primary_),
      secondary_(o.secondary_),
      layerInfoKind_(o.layerInfoKind_),
      placement_(o.placement_),
      display_(o.display_),
      transparent_(o.transparent_),
      cache_(o.cache_),
      drawFlag_(o.drawFlag_),
      drawOption_(o.drawOption_),
      drawMode_(o.drawMode_) {
  holder_.CopyFrom(o.holder_);
  if (o.appendix_) appendix_ = o.appendix_->Clone();
  if (o.layerInfo_) layerInfo_ = o.layerInfo_->Clone();
  if (o.context_) {
    context_ = o.context_;
    context_->AddRef();
  }
}

QonZBSBase::~QonZBSBase() {
  delete[] name_;
  delete appendix_;
  delete layerInfo_;
  if (context_) context_->Release();
  holder_.Reset();
}

int32_t QonZBSBase::PeekCreateCounter() { return g_createCounter.load(std::memory_order_relaxed); }

int32_t QonZBSBase::AssignCreateNo() {
  m_CreateNo = g_createCounter.fetch_add(1, std::memory_order_relaxed);
  return m_CreateNo;
}

// Returns 0 without a list and -1 when the list does not contain the object. Because 0 is also the
// index of the first element, the neighbour methods test owningList_ before they use the index.
int32_t QonZBSBase::GetElementIndex() {
  if (!owningList_) return 0;
  const int32_t n = owningList_->GetCount();
  for (int32_t i = 0; i < n; ++i)
    if (owningList_->GetAt(i) == this) return i;
  return -1;
}

QonZBSBase* QonZBSBase::GetNextElement() {
  if (!owningList_) return nullptr;
  const int32_t i = GetElementIndex();
  if (i < 0 || i + 1 >= owningList_->GetCount()) return nullptr;
  return static_cast<QonZBSBase*>(owningList_->GetAt(i + 1));
}

QonZBSBase* QonZBSBase::GetPrevElement() {
  if (!owningList_) return nullptr;
  const int32_t i = GetElementIndex();
  if (i < 1) return nullptr;
  return static_cast<QonZBSBase*>(owningList_->GetAt(i - 1));
}

void QonZBSBase::SetName(const char* name) {
  delete[] name_;
  name_ = CopyText(name);
}

QonZBSBase* QonZBSBase::Clone() { return new (std::nothrow) QonZBSBase(*this); }

int16_t QonZBSBase::SetPlacement(const QonZScaleOffset& placement, const QonZScaleOffset* reference) {
  placement_ = reference ? placement.RelativeTo(*reference) : placement;
  return 0;
}

void QonZBSBase::GetPlacement(QonZScaleOffset* out, const QonZScaleOffset* outer) {
  *out = outer ? placement_.Compose(*outer) : placement_;
}

void QonZBSBase::GetRectD(double out[4]) {
  QonZRect r;
  GetRect(&r);
  out[0] = r.left;
  out[1] = r.top;
  out[2] = r.right;
  out[3] = r.bottom;
}

// Scale comes first, then offset: a rectangle 0, 0, 100, 50 with scale 2 and offset 10, 20 becomes
// 10, 20, 210, 120. GetRect and GetPlacement are virtual, so a derived class decides the input.
void QonZBSBase::GetPlacedRectD(double out[4], const QonZScaleOffset* outer) {
  GetRectD(out);
  QonZScaleOffset p;
  GetPlacement(&p, outer);
  const double s = p.GetScale();
  const QonZVector2 o = p.GetOffset();
  out[0] = out[0] * s + o.x;
  out[1] = out[1] * s + o.y;
  out[2] = out[2] * s + o.x;
  out[3] = out[3] * s + o.y;
}

void QonZBSBase::DisableCache() {
  // DisposeCache may refuse while a rendering uses the cache. Clearing the flag still matters
  // then: QonZBSBitmap::EndRender drops the cache once it finds the flag clear.
  DisposeCache();
  cache_ = 0;
}

int16_t QonZBSBase::SetAppendix(QonZBSAppendix* appendix) {
  // The object takes ownership of the pointer. The test keeps the appendix alive when the one
  // already held is passed in.
  if (appendix != appendix_) delete appendix_;
  appendix_ = appendix;
  return 0;
}

int16_t QonZBSBase::SetProfileResolution(Profile* p, double value) {
  if (!ResolutionInRange(value)) return -10002;
  p->resolution = value;
  return 0;
}

int16_t QonZBSBase::SetProfileLimit(Profile* p, int32_t w, int32_t h) {
  if (w < 128 || h < 128) return -10002;
  p->limit = {w, h};
  return 0;
}

int16_t QonZBSBase::GetPair(const QonZBSSize& pair, QonZBSSize* out) {
  if (!out) return -10001;
  *out = pair;
  return 0;
}

int16_t QonZBSBase::SetAuxSize(int32_t w, int32_t h) {
  primary_.aux = {w, h};
  return 0;
}

int16_t QonZBSBase::SetSecondaryAuxSize(int32_t w, int32_t h) {
  secondary_.aux = {w, h};
  return 0;
}

// The information is replaced only for kind 2 with info given, and the clone is made before the
// old one goes, so a failed clone keeps the old. The kind is stored in every case. The caller
// keeps ownership of info.
int16_t QonZBSBase::SetLayerInfo(int32_t kind, QonZImageFileIOLayerInfo* info) {
  if (kind == 2 && info) {
    QonZImageFileIOLayerInfo* copy = info->Clone();
    if (copy) {
      delete layerInfo_;
      layerInfo_ = copy;
    }
  }
  layerInfoKind_ = kind;
  return 0;
}

int32_t QonZBSBase::GetLayerInfo(QonZImageFileIOLayerInfo** out) {
  if (out) *out = layerInfo_ ? layerInfo_->Clone() : nullptr;
  return layerInfoKind_;
}

void QonZBSBase::GetSizeOfBSObject(QonZBSSize* out) const {
  *out = (!forcedPrimary_ && secondaryRequested_) ? secondary_.limit : primary_.limit;
}

int32_t QonZBSBase::ResolveMode(int32_t mode) const {
  // BeginRender with a non-zero flag selects the secondary profile until EndRender, unless the
  // primary is forced. With primary mode 1 and secondary mode 3, mode 1000 then resolves to 3,
  // while an explicit mode 2 stays 2.
  if (mode != kModeByState) return mode;
  return (forcedPrimary_ || !secondaryRequested_) ? primary_.mode : secondary_.mode;
}

int16_t QonZBSBase::Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) {
  const int32_t resolved = ResolveMode(mode);
  // The object below gets the mode as passed in, not resolved, because it must resolve 1000 by its
  // own state. Only the bottom object goes on to add a result, one without an image.
  if (QonZBSBase* below = GetPrevElement()) return below->Render(results, update, display, mode);
  rendered_ = 1;
  return AddRenderingResult(results, update, QonZScaleOffset(), nullptr, resolved, GetObjectType(),
                            GetLookUpTableHolder());
}

int16_t QonZBSBase::BeginRender(uint8_t flag) {
  // A second BeginRender without an EndRender is refused. The flags are set before the call goes
  // down the list, so after -1 from a lower object those above it are open until EndRender resets
  // them.
  if (renderOpen_) return -1;
  secondaryRequested_ = flag;
  renderOpen_ = 1;
  if (QonZBSBase* below = GetPrevElement()) return below->BeginRender(flag);
  return 0;
}

int16_t QonZBSBase::EndRender() {
  rendered_ = 0;
  secondaryRequested_ = 0;
  renderOpen_ = 0;
  if (QonZBSBase* below = GetPrevElement()) return below->EndRender();
  return 0;
}

int16_t QonZBSBase::ExcludeCoveredAreas(QonZRectList* list, const QonZScaleOffset* outer) {
  if (QonZBSBase* above = GetNextElement()) return above->ExcludeCoveredAreas(list, outer);
  return 0;
}

int16_t QonZBSBase::HitTestRects(int32_t* indices, int32_t* count, QonZRectList* query, bool precise,
                                 const QonZScaleOffset* outer, const QonZRect* margins) {
  if (!query || query->GetCount() == 0) return 0;
  if (QonZBSBase* below = GetPrevElement())
    return below->HitTestRects(indices, count, query, precise, outer, margins);
  return 0;
}

int16_t QonZBSBase::SetSharedContext(QonZLayerSharedContext* context) {
  if (context_) context_->Release();
  context_ = context;
  if (context_) context_->AddRef();
  return 0;
}

// ---- stream form ----

void QonZBSBase::FillRecord(uint8_t r[kRecordSize], int32_t kind, bool storeNumber, uint32_t appendixOffset) {
  // Clearing first pads the name with zeros and gives the bytes not written below a fixed value.
  // The name is cut to 511 bytes, so a zero always ends the 512-byte field.
  std::memset(r, 0, kRecordSize);
  PutI32(r, 2);
  PutI32(r + 4, kRecordSize);
  if (name_) {
    const size_t n = std::strlen(name_);
    std::memcpy(r + 8, name_, n < kNameField - 1 ? n : kNameField - 1);
  }
  const QonZVector2 o = placement_.GetOffset();
  PutF64(r + 520, o.x);
  PutF64(r + 528, o.y);
  PutF64(r + 536, placement_.GetScale());
  PutI32(r + 544, primary_.mode);
  r[548] = display_;
  r[549] = transparent_;
  PutI32(r + 552, groupNo_);
  PutI32(r + 556, static_cast<int32_t>(appendixOffset));
  PutF64(r + 560, primary_.resolution);
  PutF64(r + 568, secondary_.resolution);
  PutI32(r + 576, secondary_.mode);
  PutI32(r + 580, primary_.limit.width);
  PutI32(r + 584, primary_.limit.height);
  PutI32(r + 588, secondary_.limit.width);
  PutI32(r + 592, secondary_.limit.height);
  PutI32(r + 596, kind);
  PutI32(r + 600, kEmptyEntryValue);
  if (layerInfo_) {
    const int32_t size = layerInfo_->GetBlockSize(kLayerInfoEntry);
    if (size >= 4) {
      std::vector<uint8_t> block(static_cast<size_t>(size));
      if (layerInfo_->GetBlock(kLayerInfoEntry, block.data()) == 0) std::memcpy(r + 600, block.data(), 4);
    }
  }
  r[604] = storeNumber ? 1 : 0;
  PutI32(r + 608, m_CreateNo);
  PutI32(r + 612, primary_.aux.width);
  PutI32(r + 616, primary_.aux.height);
  PutI32(r + 620, secondary_.aux.width);
  PutI32(r + 624, secondary_.aux.height);
}

int16_t QonZBSBase::WriteTo(QonZFileFormat* stream, int32_t kind, int32_t, int32_t, int32_t, bool storeNumber) {
  if (kind == -1) kind = layerInfoKind_;
  int64_t p = 0, q = 0, e = 0;
  uint8_t rec[kRecordSize];
  uint8_t hold[LookUpTableHolder::kRecordSize];
  // The record is written twice, because the appendix offset is known only after the holder record
  // has gone out. The first pass stores 0, which ReadFrom takes as no appendix; the second, again
  // at p, stores q - p. The last Seek lets the caller go on behind the appendix.
  int16_t st = stream->Tell(&p);
  if (st) return st;
  FillRecord(rec, kind, storeNumber, 0);
  if ((st = stream->WriteData(rec, kRecordSize)) != 0) return st;
  holder_.FillRecord(hold);
  if ((st = stream->WriteData(hold, sizeof hold)) != 0) return st;
  if ((st = stream->Tell(&q)) != 0) return st;
  if (!appendix_) return 0;
  PutI32(rec + 556, static_cast<int32_t>(q - p));
  if ((st = appendix_->WriteTo(stream, kind)) != 0) return st;
  if ((st = stream->Tell(&e)) != 0 || (st = stream->Seek(p)) != 0) return st;
  if ((st = stream->WriteData(rec, kRecordSize)) != 0) return st;
  return stream->Seek(e);
}

int16_t QonZBSBase::ReadFrom(QonZFileFormat* stream, int32_t, int32_t, bool restoreNumber) {
  int64_t p = 0;
  uint8_t r[kRecordSize];
  int16_t st = stream->Tell(&p);
  if (st) return st;
  if ((st = stream->ReadData(r, kRecordSize)) != 0) return st;
  const bool sw = stream->IsByteSwapped();
  const int32_t version = GetI32(r, sw);
  if (version != 1 && version != 2) return -10708;
  const int32_t size = GetI32(r + 4, sw);
  const int64_t end = stream->GetChunkEnd();
  // The smallest size depends on the version: 560 bytes for 1, 816 for 2. A larger size is
  // accepted, and the holder is then sought at p + size, past the extra bytes.
  if (size < (version == 1 ? kRecordV1Size : kRecordSize) || (end >= 0 && p + size > end)) return -10707;

  const int32_t appendixOffset = GetI32(r + 556, sw);
  // An appendix that cannot be sought or read is dropped, and the object still loads with the
  // appendix it had before. It is stored behind the holder record, so the position is set again
  // afterwards.
  if (appendixOffset != 0) {
    auto* a = new (std::nothrow) QonZBSAppendix();
    if (a && stream->Seek(p + appendixOffset) == 0 && a->ReadFrom(stream) == 0)
      SetAppendix(a);
    else
      delete a;
  }
  if ((st = stream->Seek(p + size)) != 0) return st;
  if ((st = holder_.ReadFrom(stream)) != 0) return st;

  char name[kNameField];
  std::memcpy(name, r + 8, kNameField - 1);
  name[kNameField - 1] = 0;
  SetName(name);
  const double scale = GetF64(r + 536, sw);
  // A scale that is zero, negative or NaN leaves the present placement, offset included.
  if (scale > 0) placement_.SetXY(scale, GetF64(r + 520, sw), GetF64(r + 528, sw));
  groupNo_ = GetI32(r + 552, sw);
  // A version 1 record ends at 560, so the fields from there on are read for version 2 only and
  // otherwise keep their present values.
  if (version == 2) {
    auto resolution = [](double v) { return ResolutionInRange(v) ? v : kStartResolution; };
    auto limit = [](int32_t v) { return v >= 128 ? v : kStartLimit; };
    primary_.resolution = resolution(GetF64(r + 560, sw));
    secondary_.resolution = resolution(GetF64(r + 568, sw));
    secondary_.mode = GetI32(r + 576, sw);
    primary_.limit = {limit(GetI32(r + 580, sw)), limit(GetI32(r + 584, sw))};
    secondary_.limit = {limit(GetI32(r + 588, sw)), limit(GetI32(r + 592, sw))};
    primary_.aux = {GetI32(r + 612, sw), GetI32(r + 616, sw)};
    secondary_.aux = {GetI32(r + 620, sw), GetI32(r + 624, sw)};
  }
  primary_.mode = GetI32(r + 544, sw);
  display_ = r[548];
  transparent_ = r[549];
  if (version == 2) {
    layerInfoKind_ = GetI32(r + 596, sw);
    if (!layerInfo_) layerInfo_ = new (std::nothrow) QonZImageFileIOLayerInfo();
    uint8_t entry[4];
    PutI32(entry, GetI32(r + 600, sw));
    if (layerInfo_) layerInfo_->SetBlock(kLayerInfoEntry, entry, 4);
    // The stored number counts only if the writer marked it at byte 604 and the caller asks for
    // it; otherwise the object keeps the number it has.
    if (r[604] && restoreNumber) m_CreateNo = GetI32(r + 608, sw);
  }
  return 0;
}
