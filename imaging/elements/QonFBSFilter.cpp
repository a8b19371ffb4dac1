// The drawing object of a layer that applies one effect filter to whatever the
// layer shows under its rectangle.
#include "imaging/elements/QonFBSFilter.h"

#include <algorithm>
#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/TccbRectTransfer.h"
#include "imaging/elements/LayerObjectRendering.h"
#include "imaging/elements/RecordIO.h"
#include "imaging/filters/FilterChain.h"
#include "imaging/filters/QonFBaseParamClass.h"
#include "imaging/filters/RenderingResults.h"

namespace {

constexpr int16_t kBadPart = -10707;
constexpr int16_t kFailure = static_cast<int16_t>(0xFFFF);
constexpr uint32_t kMaxRecordOffset = 0x7FFFFFFF;

// The rectangle the filter drivers run over when asked to filter rect of
// image widened: rect grown by the filter's area of effect within the
// image's extent, worked out as the drivers do (the area may depend on the
// run's size). rect itself when the filter cannot be made.
QonZRect WidenedRun(QonZTccb* image, QonFBaseParamClass* paramClass, const QonZRect& rect) {
  if (!paramClass->IsEnabled()) return rect;
  std::unique_ptr<QonFBase> filter(paramClass->CreateFilter());
  const int32_t size = paramClass->GetParamSize();
  if (!filter || size < 1 || filter->Init(nullptr) != 0) return rect;
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size_t(size)]);
  if (!block || paramClass->GetParam(block.get()) != 0) return rect;
  QonZRect valid;
  image->GetRect(&valid);
  const QonZRect bounds = valid.GetUnionRect(rect);
  FilterRunDescription d = DescribeRun(image, rect, 32, 3);
  QonZRect area;
  filter->GetAreaOfEffect(&area, &d, block.get());
  QonZRect work = rect;
  if (area.Width() > 1 || area.Height() > 1) {
    for (int32_t guard = 0; guard < 64; ++guard) {
      work = QonZRect(rect.left + area.left, rect.top + area.top, rect.right + area.right, rect.bottom + area.bottom) &
             bounds;
      d.x = work.left;
      d.y = work.top;
      d.width = work.Width();
      d.height = work.Height();
      QonZRect next;
      filter->GetAreaOfEffect(&next, &d, block.get());
      if (next == area) break;
      area = next;
    }
  }
  filter->ResetRun();
  return work;
}

}  // namespace

QonFBSFilter::QonFBSFilter(QonZTccb* source) : QonFBSBitmap(source) {}

QonFBSFilter::QonFBSFilter(const QonFBSFilter& o) : QonFBSBitmap(o), filterRect_(o.filterRect_) {
  if (o.m_pFilterParamClass) m_pFilterParamClass = o.m_pFilterParamClass->Clone();
}

QonFBSFilter::~QonFBSFilter() {
  DeletePicture(m_pFilteredTccb);
  m_pFilteredTccb = nullptr;
  delete m_pFilterParamClass;
}

QonZBSBase* QonFBSFilter::Clone() { return new (std::nothrow) QonFBSFilter(*this); }

void QonFBSFilter::DeletePicture(QonZTccb* t) { QonFDeleteLayerPicture(t); }

void QonFBSFilter::GetPlacedRect(QonZRect* out, const QonZScaleOffset* outer) {
  QonZScaleOffset p;
  GetPlacement(&p, outer);
  *out = p.TransformRect(filterRect_);
}

QonFBaseParamClass* QonFBSFilter::GetFilterParamClass() const {
  return m_pFilterParamClass ? m_pFilterParamClass->Clone() : nullptr;
}

int16_t QonFBSFilter::SetFilterParamClass(QonFBaseParamClass* paramClass) {
  delete m_pFilterParamClass;
  m_pFilterParamClass = paramClass ? paramClass->Clone() : nullptr;
  return 0;
}

// ---- rendering ----

int16_t QonFBSFilter::PassDown(QonZList* results, const QonZRect& rect, void* display, int32_t mode) {
  return QonFPassDown(this, results, rect, display, mode);
}

int16_t QonFBSFilter::RenderInside(QonZList* results, const QonZRect& x, const QonZRect& d, void* display,
                                   int32_t mode, int32_t resolved) {
  // The filtered picture (kept to the end of rendering) and a work picture
  // of this request, both empty copies of the template.
  QonZTccb* work = nullptr;
  if (QonZTccb* templ = GetTccb(-1)) {
    if (QonZTccbSection* section = templ->GetSection()) {
      QonZRecursiveLockGuard g(templ->GetLock());
      if (!m_pFilteredTccb) m_pFilteredTccb = section->DuplicateTccbRect(QonZRect(0, 0, 0, 0), templ, false, -1, 0, nullptr);
      if (m_pFilteredTccb) work = section->DuplicateTccbRect(QonZRect(0, 0, 0, 0), templ, false, -1, 0, nullptr);
    }
  }
  int16_t status = kFailure;
  if (work) {
    // The run's extent is the whole destination rectangle, whatever part a
    // request asks for: filters that scale with the picture's size then
    // work alike for every piece.
    work->ExtendRect(d);
    const QonZRect w = WidenedRun(work, m_pFilterParamClass, x);
    RenderingResultList below;
    status = PassDown(&below, w, display, mode);
    if (status == 0) status = RenderResultList(work, &below, false, 1);
    if (status == 0) status = ApplyFilterParamClass(work, m_pFilterParamClass, &x, nullptr, nullptr, 1, nullptr, 1);
    if (status == 0) status = TccbCopyRect(work, x, m_pFilteredTccb, QonZPoint(x.left, x.top));
    DeletePicture(work);
  }
  // Without a picture to filter, or when the filter cannot run, X shows the
  // objects below unfiltered rather than a hole in the layer.
  if (status != 0) return PassDown(results, x, display, mode);
  return AddRenderingResult(results, x, QonZScaleOffset(), m_pFilteredTccb, resolved, kObjectType,
                            GetLookUpTableHolder());
}

int16_t QonFBSFilter::Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) {
  const int32_t resolved = ResolveMode(mode);
  const auto* dest = static_cast<const QonZScaleOffset*>(display);
  if (!GetDisplayFlag() || !m_pFilterParamClass) return PassDown(results, update, display, mode);
  QonZRect d;
  GetPlacedRect(&d, dest);
  const QonZRect x = d & update;
  if (x.IsEmpty()) return PassDown(results, update, display, mode);
  int16_t status = RenderInside(results, x, d, display, mode, resolved);
  // The parts of the request outside the rectangle go down as bands; each
  // is rendered even after a failure inside, the first failure is answered.
  QonFForEachBand(update, d, [&](const QonZRect& r) {
    const int16_t s = PassDown(results, r, display, mode);
    if (status == 0) status = s;
  });
  return status;
}

int16_t QonFBSFilter::EndRender() {
  DeletePicture(m_pFilteredTccb);
  m_pFilteredTccb = nullptr;
  return QonZBSBase::EndRender();
}

// ---- stream form ----

int16_t QonFBSFilter::WriteFilterTo(QonZFileFormat* stream, int32_t a2, int32_t a3, int32_t a4, int32_t a5) {
  return WriteTo(stream, a2, a3, a4, a5, false);
}

int16_t QonFBSFilter::WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c,
                              bool storeNumber) {
  if (!stream) return -1;
  uint8_t head[kHeadSize];
  int64_t start = 0;
  int16_t s = QonFBeginRecordHead(stream, head, kHeadSize, &start);
  if (s == 0) s = QonZBSBitmap::WriteTo(stream, kind, a, b, c, storeNumber);
  if (s == 0 && m_pFilterParamClass) {
    s = QonFPutPartOffset(stream, start, head + 8);
    if (s == 0) s = WriteFilterParamClass(m_pFilterParamClass, stream, nullptr);
  }
  if (s == 0) s = QonFRewriteRecordHead(stream, start, head, kHeadSize);
  return s;
}

int16_t QonFBSFilter::ReadFilterFrom(QonZFileFormat* stream, int32_t a2, int32_t a3) {
  return ReadRecord(stream, a2, a3, false);
}

int16_t QonFBSFilter::ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) {
  if (!stream) return -1;
  // A filter record begins with version 1 and header size 28; anything else
  // is taken for a plain bitmap record.
  int64_t start = 0;
  uint8_t words[8];
  int16_t s = stream->Tell(&start);
  if (s == 0) s = stream->ReadData(words, sizeof words);
  if (s == 0) s = stream->Seek(start);
  if (s != 0) return s;
  if (stream->GetUInt32(words) == 1 && stream->GetUInt32(words + 4) == uint32_t(kHeadSize))
    return ReadRecord(stream, a, b, restoreNumber);
  return QonZBSBitmap::ReadFrom(stream, a, b, restoreNumber);
}

int16_t QonFBSFilter::ReadRecord(QonZFileFormat* stream, int32_t a2, int32_t a3, bool restoreNumber) {
  if (!stream) return -1;
  uint8_t head[kHeadSize];
  int64_t start = 0;
  int16_t s = QonFReadRecordHead(stream, head, kHeadSize, &start);
  if (s != 0) return s;
  const uint32_t size = stream->GetUInt32(head + 4);
  const uint32_t classAt = stream->GetUInt32(head + 8);
  // Both parts lie inside the record's data, past the head.
  auto inside = [&](uint32_t at) {
    return at >= uint32_t(kHeadSize) && at <= kMaxRecordOffset && QonFRecordPartInside(stream, start, at, 0);
  };
  if (!inside(size) || (classAt != 0 && !inside(classAt))) return kBadPart;
  if ((s = stream->Seek(start + size)) != 0) return s;
  if ((s = QonZBSBitmap::ReadFrom(stream, a2, a3, restoreNumber)) != 0) return s;
  if (classAt == 0) return SetFilterParamClass(nullptr);
  if ((s = stream->Seek(start + classAt)) != 0) {
    SetFilterParamClass(nullptr);
    return s;
  }
  QonFBaseParamClass* read = ReadFilterParamClass(stream, nullptr);
  SetFilterParamClass(read);
  const bool made = read != nullptr;
  delete read;
  return made ? 0 : kFailure;
}

// ---- services ----

void QonFInstallLayerFilterServices() {
  DrawingObjectServices s = GetDrawingObjectServices();
  s.newFilter = [](QonZTccb* tccb) -> QonZBSBase* { return new (std::nothrow) QonFBSFilter(tccb); };
  SetDrawingObjectServices(&s);
}
