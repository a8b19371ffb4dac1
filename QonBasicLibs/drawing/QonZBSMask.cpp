// A frame-shaped overlay.
#include "QonBasicLibs/drawing/QonZBSMask.h"

#include <new>

#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/QonZBSCornerPlacement.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/tiles/QonZTccb.h"

// Renders an image over a frame, the area between an outer and an inner rectangle. FramePieces
// cuts the visible frame into at most four rectangles, which Render and ExcludeCoveredAreas share;
// whatever lies outside them is left to the elements below. Results carry a bare image pointer, so
// Render takes an extra reference in hold_ that lasts until EndRender.
QonZBSMask::QonZBSMask(QonZObjRef image) : image_(image) {}

// hold_ is not copied: it belongs to the source's own rendering.
QonZBSMask::QonZBSMask(const QonZBSMask& other)
    : QonZBSBase(other), outer_(other.outer_), inner_(other.inner_), image_(other.image_) {}

QonZBSMask::~QonZBSMask() {
  hold_.SetLocked(nullptr);
  image_.SetLocked(nullptr);
}

QonZBSBase* QonZBSMask::Clone() { return new (std::nothrow) QonZBSMask(*this); }

QonZBSMask* QonZBSMask::AsMask(QonZBSBase* object) {
  return object && object->GetObjectType() == kType ? static_cast<QonZBSMask*>(object) : nullptr;
}

// The cast is unchecked, so image_ must refer to a QonZTccb or be null.
QonZTccb* QonZBSMask::GetImage() const { return static_cast<QonZTccb*>(image_.object); }

namespace {

QonZRect Placed(QonZBSBase* o, const QonZRect& r, const QonZScaleOffset* outer) {
  // An empty rectangle is returned as it is, without going through the placement.
  if (r.IsEmpty()) return r;
  QonZScaleOffset p;
  o->GetPlacement(&p, outer);
  return p.TransformRect(r);
}

}  // namespace

void QonZBSMask::GetPlacedRect(QonZRect* out, const QonZScaleOffset* outer) { *out = Placed(this, outer_, outer); }

QonZRect QonZBSMask::GetPlacedInnerRect(const QonZScaleOffset* outer) { return Placed(this, inner_, outer); }

QonZVector2 QonZBSMask::GetOffset() { return QonZBSCornerOffset(placement_, outer_); }

int16_t QonZBSMask::SetOffset(const QonZVector2& p) { return QonZBSMoveCorner(&placement_, outer_, p); }

int16_t QonZBSMask::SetScale(double scale) { return QonZBSScaleAboutCorner(&placement_, outer_, scale); }

int QonZBSMask::FramePieces(QonZRect out[4], const QonZRect& visible, const QonZScaleOffset* outer) {
  if (visible.IsEmpty()) return 0;
  QonZRect pieces[4];
  // For visible (0,0,100,100) and a placed inner rectangle (10,10,90,90) this leaves the 10-wide
  // border. If the inner rectangle covers all of visible, nothing is left and 0 is returned.
  const int n = QonZRect::SubtractRect(pieces, visible, GetPlacedInnerRect(outer));
  int kept = 0;
  for (int i = 0; i < n; ++i)
    if (!pieces[i].IsEmpty()) out[kept++] = pieces[i];
  return kept;
}

int16_t QonZBSMask::PassDown(QonZList* results, const QonZRect& update, void* display, int32_t mode) {
  if (QonZBSBase* below = GetPrevElement()) return below->Render(results, update, display, mode);
  return QonZBSBase::Render(results, update, display, mode);
}

int16_t QonZBSMask::Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) {
  const auto* w = static_cast<const QonZScaleOffset*>(display);
  const int32_t chosen = ResolveMode(mode);
  if (!Shows()) return PassDown(results, update, display, mode);
  QonZRect d;
  GetPlacedRect(&d, w);
  QonZRect frame[4];
  const int nf = FramePieces(frame, d & update, w);
  if (nf == 0) return PassDown(results, update, display, mode);

  // What the frame leaves of the update is the business of the elements below.
  QonZRectList rest(update);
  // Taking out the pieces one by one leaves the opening in rest, so the elements below are
  // rendered inside the frame as well as around it.
  for (int i = 0; i < nf; ++i) rest.ExcludeRect(frame[i]);
  while (rest.GetCount() > 0) {
    const QonZRect r = rest.RemoveHead();
    if (r.IsEmpty()) continue;
    const int16_t st = PassDown(results, r, display, mode);
    if (st != 0) return st;
  }

  QonZScaleOffset t;
  GetPlacement(&t, w);
  QonZTccb* const image = GetImage();
  if (!IsTransparent()) {
    // Taken before the results are added, so the image stays referenced even if image_ changes
    // before EndRender.
    hold_.Assign(image_);
    for (int i = 0; i < nf; ++i) AddRenderingResult(results, frame[i], t, image, chosen, GetObjectType(), nullptr);
    return 0;
  }

  // Laid over what lies beneath: the results below each piece gain the image.
  QonZList gathered;
  int16_t status = 0;
  // Each piece is rendered from below into its own list, so a failing piece is dropped whole while
  // earlier ones stay in gathered.
  for (int i = 0; i < nf && status == 0; ++i) {
    QonZList piece;
    status = PassDown(&piece, frame[i], display, mode);
    if (status == 0) {
      while (QonZListElement* e = piece.RemoveHead()) gathered.AddTail(e);
    }
    piece.DeleteAll();
  }
  // Also runs after a failure: the pieces gathered so far get the image and reach results, and the
  // error is returned with them. If nothing lies beneath, the image is not shown.
  if (gathered.GetCount() > 0) {
    hold_.Assign(image_);
    while (QonZListElement* e = gathered.RemoveHead()) {
      auto* el = static_cast<QonZBSRenderingResultElement*>(e);
      // A result whose records are used up is passed on without the image.
      if (el->count < QonZBSRenderingResultElement::kMaxRecords)
        el->AppendRecord(t, image, chosen, GetObjectType(), GetLookUpTableHolder());
      results->AddTail(el);
    }
  }
  return status;
}

int16_t QonZBSMask::EndRender() {
  hold_.SetLocked(nullptr);
  return QonZBSBase::EndRender();
}

int16_t QonZBSMask::ExcludeCoveredAreas(QonZRectList* list, const QonZScaleOffset* outer) {
  // A hidden mask covers nothing, so it takes nothing away from below.
  if (!IsTransparent() && Shows()) {
    QonZRect d;
    GetPlacedRect(&d, outer);
    QonZRect frame[4];
    const int nf = FramePieces(frame, d, outer);
    // Only the frame is taken out; the opening stays in the list because elements below show
    // through it.
    for (int i = 0; i < nf; ++i) list->ExcludeRect(frame[i]);
  }
  if (QonZBSBase* above = GetNextElement()) return above->ExcludeCoveredAreas(list, outer);
  return 0;
}

int16_t QonZBSMask::HitTestRects(int32_t*, int32_t*, QonZRectList* query, bool, const QonZScaleOffset*,
                                 const QonZRect*) {
  // A null or empty query succeeds with 0. Any other gets -1, with indices and count untouched and
  // the elements below not asked.
  if (!query || query->GetCount() == 0) return 0;
  return -1;
}
