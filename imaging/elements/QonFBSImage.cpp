// The drawing object of a layer that shows an image element.
#include "imaging/elements/QonFBSImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZObject.h"
#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"
#include "QonBasicLibs/drawing/QonZArea.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "imaging/elements/LayerObjectRendering.h"
#include "imaging/elements/QonFBSFilter.h"
#include "imaging/elements/QonFImageBodyInline.h"
#include "imaging/elements/QonFImageBodyLink.h"
#include "imaging/elements/QonFImageElement.h"
#include "imaging/elements/RecordIO.h"
#include "imaging/elements/ReducedBodies.h"
#include "imaging/filters/ZoomedRendering.h"

namespace {

// Shows an image element in a layer through one made-up picture: a body of suitable width is found
// and built, cropped, and handed to the rendering results with a scale and offset. Image and
// trimming elements sit behind counted references that copies of an object share, so a turn or
// mirror goes to a clone. Replacing an element or the crop discards the picture, Render makes it
// again under madeUpGuard_, and EndRender ends its protection from discarding. Records keep their
// parts at offsets from a head, and the install function at the end enters these objects in the
// drawing objects' service table.
constexpr int16_t kNoElement = static_cast<int16_t>(0xFFFF);
// Answered by ReadFrom for a head size or part offset outside the record, and for a stored image
// part when the object has no element to read it into.
constexpr int16_t kBadPart = -10707;
constexpr uint32_t kMaxRecordOffset = 0x7FFFFFFF;

std::atomic<uint32_t> g_tccbId{1};

int OwnedPicture(void*, QonZTccb*) { return 1; }

// A copy of rect of the picture sharing its blocks, taken under its lock.
QonZTccb* DuplicateRect(QonZTccb* t, const QonZRect& rect) {
  // A picture without a section cannot be copied here; on the null answer NarrowPicture keeps the
  // picture it had.
  QonZTccbSection* s = t->GetSection();
  if (!s) return nullptr;
  t->GetLock()->Lock();
  QonZTccb* c = s->DuplicateTccbRect(rect, t, true, -1, 0, nullptr);
  t->GetLock()->Unlock();
  return c;
}

// Narrows *picture to keep: a copy of keep's overlap with the picture,
// changed by paint(copy, overlap), takes its place when paint answers 0; no
// overlap drops the picture. An empty keep, a failed copy or a failed paint
// leaves the picture as it was.
template <class Paint>
void NarrowPicture(QonZTccb** picture, const QonZRect& keep, Paint paint) {
  if (keep.IsEmpty()) return;
  QonZRect pr;
  (*picture)->GetRect(&pr);
  // Both rectangles are in the picture's own pixels: a keep of 10 to 50 on a picture of 0 to 30
  // leaves 10 to 30.
  const QonZRect x = keep & pr;
  if (x.IsEmpty()) {
    QonFDeleteLayerPicture(*picture);
    *picture = nullptr;
    return;
  }
  QonZTccb* copy = DuplicateRect(*picture, x);
  if (!copy) return;
  if (paint(copy, x) == 0) {
    QonFDeleteLayerPicture(*picture);
    *picture = copy;
  } else {
    QonFDeleteLayerPicture(copy);
  }
}

// Brings an angle into the range from 0 up to, but not including, 360: 450 gives 90 and -90 gives
// 270.
double NormalizeAngle(double a) {
  if (a >= 0.0 && a < 360.0) return a;
  double r = std::fmod(a, 360.0);
  if (r < 0.0) r += 360.0;
  // A tiny negative remainder plus 360 can round to exactly 360, which is outside the range, so it
  // becomes 0.
  return r >= 360.0 ? 0.0 : r;
}

// The tolerance grows with next: about 9e-9 for 90, and nothing for 0, where current must be
// exactly 0. Callers normalize both angles first.
bool SameAngle(double current, double next) {
  const double tol = std::fabs(1e-10 * next);
  return next - tol <= current && current <= next + tol;
}

QonZVector2 Centre(double l, double t, double r, double b) { return {(l + r) * 0.5, (t + b) * 0.5}; }

// v turned by the angle in degrees: (x cos - y sin, x sin + y cos).
QonZVector2 RotateVector(const QonZVector2& v, double degrees) {
  const double rad = degrees * M_PI / 180.0;
  // (1, 0) turned by 90 gives (0, 1), which is clockwise where y grows downward.
  return QonZVector2(v.x * std::cos(rad) - v.y * std::sin(rad), v.x * std::sin(rad) + v.y * std::cos(rad));
}

// Turns a rendering mode into the quality asked of a body: 2 gives 1, 3 gives 2, and other modes,
// 0 included, give 3.
int32_t BuildQuality(int32_t mode) { return mode == 2 ? 1 : mode == 3 ? 2 : 3; }
// The same modes for drawing the trimming picture. TrimmingTccb has turned 3 into 2 before it
// calls this.
int32_t RenderModeToZoomQuality(int32_t mode) { return mode == 2 ? 2 : mode == 3 ? 3 : 1; }

// Creates the landed area classes by their class tags.
class AreaResolver : public QonZObject {
public:
  uint32_t GetClassCode() const override { return 0x41524852u; }
  // The caller owns the new area. An unknown tag gives null, and ReadFrom then goes on without a
  // stored area.
  QonZObject* CreateObject(uint32_t code) override {
    if (code == QonZArea::kClassCode) return new (std::nothrow) QonZArea();
    if (code == QonZAreaRectRotate::kClassCode) return new (std::nothrow) QonZAreaRectRotate();
    return nullptr;
  }
};

}  // namespace

// Relaxed order is enough: the addition itself is atomic, and no other data is published through
// the number.
uint32_t QonZTccbIdCounterNext() { return g_tccbId.fetch_add(1, std::memory_order_relaxed); }

void QonFInstallAreaHook() {
  // Static, so that the address given to the hook stays valid after this call; a second call
  // installs the same object.
  static AreaResolver resolver;
  QonZInstallCallHook(&resolver);
}

// ---- references ----

void QonFBSImage::ReleaseRef(QonFBSImageElementRef** ref) {
  // The count holds the sharers beyond the first. With 0 the caller is the last holder, and
  // element and reference are deleted; with 2 the count drops to 1 and both stay. The caller's
  // pointer is cleared in either case.
  QonFBSImageElementRef* r = *ref;
  *ref = nullptr;
  if (!r) return;
  if (r->count > 0) {
    --r->count;
    return;
  }
  delete r->element;
  delete r;
}

// Takes ownership of element, which is deleted when no reference can be allocated. It must not be
// the element *ref already holds, since that one may be deleted first. A null element still gets a
// reference, so a reference that is set does not prove there is an element.
void QonFBSImage::ResetElementRef(QonFBSImageElementRef** ref, QonFImageElement* element) {
  ReleaseRef(ref);
  auto* r = new (std::nothrow) QonFBSImageElementRef();
  if (!r) {
    delete element;
    return;
  }
  r->element = element;
  *ref = r;
}

// ---- construction ----

QonFBSImage::QonFBSImage(const QonFBSImage& o)
    : QonZBSBase(o),
      madeUpRect_(o.madeUpRect_),
      madeUpMode_(o.madeUpMode_),
      m_pTrimmingElementRef(o.m_pTrimmingElementRef),
      trimmingPlacement_(o.trimmingPlacement_),
      m_pImageElementRef(o.m_pImageElementRef),
      smallImagePending_(o.smallImagePending_),
      smallImageSize_(o.smallImageSize_),
      smallImageEnabled_(o.smallImageEnabled_),
      smallImageOption_(o.smallImageOption_),
      trimmingEnabled_(o.trimmingEnabled_),
      skipDiscLinks_(o.skipDiscLinks_),
      skipDiscLinksQuick_(o.skipDiscLinksQuick_) {
  // Both objects now hold the same elements; the raised counts keep the destructor of one from
  // deleting them under the other.
  if (m_pTrimmingElementRef) ++m_pTrimmingElementRef->count;
  if (m_pImageElementRef) ++m_pImageElementRef->count;
  if (o.trimmingArea_) trimmingArea_ = o.trimmingArea_->Clone();
  // The cast is needed to lock the source's guard, so that its picture is not replaced or
  // discarded while it is copied.
  auto& src = const_cast<QonFBSImage&>(o);
  std::lock_guard<std::recursive_mutex> g(src.madeUpGuard_);
  if (QonZTccb* p = src.m_pMadeUpTccb) {
    p->GetLock()->Lock();
    QonZTccb* copy = p->GetSection() ? p->GetSection()->DuplicateTccb(p, -1, 0, nullptr) : nullptr;
    p->GetLock()->Unlock();
    // The picture is this object's own, so it gets its own number and a callback argument that
    // points here and not at the source.
    if (copy) StampPicture(copy);
    m_pMadeUpTccb = copy;
  }
}

QonFBSImage::QonFBSImage(const QonZBSBase& base) : QonZBSBase(base) { AssignCreateNo(); }

// Shared elements are given back by their counts, while the picture and the trimming area belong
// to this object alone and are deleted.
QonFBSImage::~QonFBSImage() {
  ReleaseRef(&m_pImageElementRef);
  DeletePicture(m_pMadeUpTccb);
  m_pMadeUpTccb = nullptr;
  delete trimmingArea_;
  ReleaseRef(&m_pTrimmingElementRef);
}

QonZBSBase* QonFBSImage::Clone() { return new (std::nothrow) QonFBSImage(*this); }

void QonFBSImage::DeletePicture(QonZTccb* t) { QonFDeleteLayerPicture(t); }

// The callback argument is this object, so a picture that passes to another QonFBSImage has to be
// stamped again, as the copy constructor does.
void QonFBSImage::StampPicture(QonZTccb* t) {
  t->SetDiscardCallback(OwnedPicture, this);
  t->SetId(QonZTccbIdCounterNext());
}

// ---- rectangles ----

void QonFBSImage::GetExtentRect(QonZRect* out) {
  *out = QonZRect();
  QonFImageElement* e = GetImageElement();
  QonZRect r;
  // Without an element, or when its rectangle cannot be had, out keeps the default rectangle set
  // above.
  if (e && e->GetImageRect(&r, true, 0) == 0) *out = r;
}

// The extent is cut by the trimming element's rectangle but not by the trimming area, which
// narrows the picture itself in TrimmingTccb.
void QonFBSImage::GetRect(QonZRect* out) {
  GetExtentRect(out);
  if (out->IsEmpty() || !trimmingEnabled_ || !HasTrimmingBodies()) return;
  QonZRect t;
  if (GetTrimmingElement()->GetImageRect(&t, true, 0) != 0) return;
  // The trimming placement leads from the trimming element's coordinates to the image's. A
  // trimming of 0 to 40 with scale 2 and offset 30 becomes 30 to 110, which leaves 30 to 100 of an
  // image of 0 to 100.
  const QonZRect mapped = trimmingPlacement_.TransformRect(t);
  const QonZRect x = *out & mapped;
  *out = x.IsEmpty() ? QonZRect(0, 0, 0, 0) : x;
}

void QonFBSImage::GetPlacedRect(QonZRect* out, const QonZScaleOffset* outer) {
  QonZRect r;
  GetRect(&r);
  QonZScaleOffset p;
  GetPlacement(&p, outer);
  *out = p.TransformRect(r);
}

// Leaves the trimming out, so that the body width chosen in MakeUpTccb follows the size of the
// whole image and not that of the crop.
void QonFBSImage::GetPlacedExtentRect(QonZRect* out, const QonZScaleOffset* outer) {
  QonZRect r;
  GetExtentRect(&r);
  QonZScaleOffset p;
  GetPlacement(&p, outer);
  *out = p.TransformRect(r);
}

void QonFBSImage::GetSizeLimitLow(QonZBSSize* out) const {
  *out = QuickState() ? secondary_.aux : primary_.aux;
}

// ---- picture ----

int16_t QonFBSImage::DiscardLocked() {
  // The caller holds madeUpGuard_. The answer 1 means that nothing was dropped: there is no
  // picture, or results of the running rendering still refer to it.
  if (madeUpInUse_ || !m_pMadeUpTccb) return 1;
  QonZTccb* p = m_pMadeUpTccb;
  m_pMadeUpTccb = nullptr;
  DeletePicture(p);
  return 0;
}

int16_t QonFBSImage::DiscardCache() {
  std::lock_guard<std::recursive_mutex> g(madeUpGuard_);
  return DiscardLocked();
}

int16_t QonFBSImage::EndRender() {
  {
    std::lock_guard<std::recursive_mutex> g(madeUpGuard_);
    // The picture stays for the next rendering; from here on it may be discarded or replaced
    // again.
    madeUpInUse_ = 0;
  }
  return QonZBSBase::EndRender();
}

int16_t QonFBSImage::PrepareElementCache(uint32_t mode, QonFImageElement* element, int32_t size, uint8_t option,
                                         int32_t qualityClass, int32_t zoomClass) {
  return MakeReducedBodies(static_cast<int32_t>(mode), element, size, option != 0, qualityClass, zoomClass);
}

// ---- elements ----

QonFImageElement* QonFBSImage::GetImageElement() const { return ElementOf(m_pImageElementRef); }
QonFImageElement* QonFBSImage::GetTrimmingElement() const { return ElementOf(m_pTrimmingElementRef); }

namespace {
// The image element's answer to one of its main-body questions; 0 without one.
uint8_t AskMainBody(QonFImageElement* e, bool (QonFImageElement::*question)()) {
  return e && (e->*question)() ? 1 : 0;
}
}  // namespace

uint8_t QonFBSImage::IsMainBodyLink() const { return AskMainBody(GetImageElement(), &QonFImageElement::MainBodyIsLink); }
uint8_t QonFBSImage::IsMainBodyOnDisc() const {
  return AskMainBody(GetImageElement(), &QonFImageElement::MainBodyIsOnDisc);
}
uint8_t QonFBSImage::IsMainBodyOnFCD() const {
  return AskMainBody(GetImageElement(), &QonFImageElement::MainBodyIsOnFujiColorCD);
}
uint8_t QonFBSImage::IsMainBodyOnFPX() const {
  return AskMainBody(GetImageElement(), &QonFImageElement::MainBodyIsOnFlashPixCD);
}
uint8_t QonFBSImage::IsMainBodyOnPCD() const {
  return AskMainBody(GetImageElement(), &QonFImageElement::MainBodyIsOnPhotoCD);
}

// A trimming element without bodies counts as no trimming: it does not cut GetRect, and a new
// placement then leaves the picture alone.
bool QonFBSImage::HasTrimmingBodies() const {
  QonFImageElement* t = GetTrimmingElement();
  return t && t->GetBodyCount() > 0;
}

// Takes ownership of element. With now set the small copies are made here; otherwise the pending
// flag leaves them to the next MakeUpTccb.
int16_t QonFBSImage::SetImageElement(QonFImageElement* element, uint8_t now) {
  ResetElementRef(&m_pImageElementRef, element);
  DiscardCache();
  if (now) return MakeUpSmallImage(4);
  smallImagePending_ = 1;
  return 0;
}

int16_t QonFBSImage::SetTrimmingElement(QonFImageElement* element, uint8_t now) {
  ResetElementRef(&m_pTrimmingElementRef, element);
  DiscardCache();
  if (now) return MakeUpSmallTrimmingImage(4);
  // One flag serves both elements: MakeUpTccb then makes the small copies of the image and of the
  // trimming.
  smallImagePending_ = 1;
  return 0;
}

// Keeps a clone, so the caller still owns area; null removes the crop. The area passed in must not
// be the one stored here, which is deleted before the clone is taken.
int16_t QonFBSImage::SetTrimmingArea(const QonZArea* area, uint8_t relative) {
  delete trimmingArea_;
  trimmingArea_ = nullptr;
  if (area) {
    trimmingArea_ = area->Clone();
    if (trimmingArea_ && relative) {
      const QonZScaleOffset own = trimmingArea_->GetScaleOffset(nullptr);
      // Takes the object's placement out of the area's own, which leaves it in image coordinates.
      // With a placement of scale 2 and offset 10, an area of scale 1 and offset 30 becomes scale
      // 0.5 and offset 10.
      trimmingArea_->SetScaleOffset(own.RelativeTo(placement_), nullptr);
    }
  }
  DiscardCache();
  return 0;
}

int16_t QonFBSImage::SetTrimmingPlacement(const QonZScaleOffset* placement) {
  trimmingPlacement_ = placement ? *placement : QonZScaleOffset();
  // Without trimming bodies the placement has no effect on the picture, which can then stay.
  if (HasTrimmingBodies()) DiscardCache();
  return 0;
}

int16_t QonFBSImage::SetTrimmingEnabled(uint8_t on) {
  if (on == trimmingEnabled_) return 0;
  trimmingEnabled_ = on;
  if (HasTrimmingBodies()) DiscardCache();
  return 0;
}

int16_t QonFBSImage::SetSmallImageSize(int32_t size, uint8_t option, uint8_t now) {
  // A size below 1 switches small images off but keeps the last size, which MakeUpTccb still uses
  // as a bound in mode 0.
  if (size < 1) {
    smallImageEnabled_ = 0;
    return 0;
  }
  smallImageSize_ = size;
  smallImageOption_ = option;
  smallImageEnabled_ = 1;
  if (now) {
    MakeUpSmallImage(4);
    MakeUpSmallTrimmingImage(4);
  } else {
    smallImagePending_ = 1;
  }
  return 0;
}

// which: 0 angle, 1 horizontal mirror, 2 vertical mirror.
int16_t QonFBSImage::ReplaceWithClone(QonFBSImageElementRef** ref, double value, bool, int which) {
  // The change is made on a clone that then replaces the reference, so other objects sharing the
  // element keep their angle and mirrors. For the mirrors any value but 0 means on.
  QonFImageElement* e = ElementOf(*ref);
  if (!e) return kNoElement;
  QonFImageElement* c = e->Clone();
  if (!c) return kNoElement;
  bool same = false;
  if (which == 0) same = SameAngle(NormalizeAngle(c->GetAngle()), NormalizeAngle(value));
  if (which == 1) same = (c->m_MirrorHorizontal != 0) == (value != 0);
  if (which == 2) same = (c->m_MirrorVertical != 0) == (value != 0);
  // An unchanged value keeps both the shared reference and the made-up picture: 450 asked of an
  // element at 90 is no change.
  if (same) {
    delete c;
    return 0;
  }
  int16_t s = which == 0 ? c->SetAngle(value) : which == 1 ? c->SetMirrorHorizontal(value != 0)
                                                           : c->SetMirrorVertical(value != 0);
  // A refused change drops the clone, and the element and the picture stay as they were.
  if (s != 0) {
    delete c;
    return s;
  }
  DiscardCache();
  ResetElementRef(ref, c);
  return 0;
}

double QonFBSImage::GetImageAngle() const {
  QonFImageElement* e = GetImageElement();
  return e ? e->GetAngle() : 0.0;
}
double QonFBSImage::GetTrimmingAngle() const {
  QonFImageElement* e = GetTrimmingElement();
  return e ? e->GetAngle() : 0.0;
}
int16_t QonFBSImage::SetImageAngle(double d) { return ReplaceWithClone(&m_pImageElementRef, d, true, 0); }
int16_t QonFBSImage::SetTrimmingAngle(double d) { return ReplaceWithClone(&m_pTrimmingElementRef, d, true, 0); }

uint8_t QonFBSImage::GetImageMirrorHorizontal() const {
  QonFImageElement* e = GetImageElement();
  return e ? e->m_MirrorHorizontal : 0;
}
uint8_t QonFBSImage::GetImageMirrorVertical() const {
  QonFImageElement* e = GetImageElement();
  return e ? e->m_MirrorVertical : 0;
}
uint8_t QonFBSImage::GetTrimmingMirrorHorizontal() const {
  QonFImageElement* e = GetTrimmingElement();
  return e ? e->m_MirrorHorizontal : 0;
}
uint8_t QonFBSImage::GetTrimmingMirrorVertical() const {
  QonFImageElement* e = GetTrimmingElement();
  return e ? e->m_MirrorVertical : 0;
}
int16_t QonFBSImage::SetImageMirrorHorizontal(uint8_t on) { return ReplaceWithClone(&m_pImageElementRef, on, false, 1); }
int16_t QonFBSImage::SetImageMirrorVertical(uint8_t on) { return ReplaceWithClone(&m_pImageElementRef, on, false, 2); }
int16_t QonFBSImage::SetTrimmingMirrorHorizontal(uint8_t on) {
  return ReplaceWithClone(&m_pTrimmingElementRef, on, false, 1);
}
int16_t QonFBSImage::SetTrimmingMirrorVertical(uint8_t on) { return ReplaceWithClone(&m_pTrimmingElementRef, on, false, 2); }
int16_t QonFBSImage::SetMirrorHorizontal(uint8_t on) {
  const int16_t s = SetImageMirrorHorizontal(on);
  // The trimming is turned over only after the image has accepted the change; the answer is then
  // the trimming's.
  return s == 0 ? SetTrimmingMirrorHorizontal(on) : s;
}
int16_t QonFBSImage::SetMirrorVertical(uint8_t on) {
  const int16_t s = SetImageMirrorVertical(on);
  return s == 0 ? SetTrimmingMirrorVertical(on) : s;
}

uint8_t QonFBSImage::IsThumbnailEnabled() const {
  QonFImageElement* e = GetImageElement();
  return e ? e->IsThumbnailEnabled() : 1;
}

int16_t QonFBSImage::SetThumbnailEnabled(uint8_t on) {
  QonFImageElement* e = GetImageElement();
  // Set on the shared element itself and not on a clone, so it takes effect for each object that
  // shares it.
  return e ? e->SetThumbnailEnabled(on != 0) : kNoElement;
}

int16_t QonFBSImage::SetAngle(double angle) {
  const double current = GetImageAngle();
  // Whole turns are no change: going from 0 to 360 ends here.
  if (QonZIsNear(NormalizeAngle(current), NormalizeAngle(angle), 1e-10)) return 0;
  const double delta = angle - current;
  QonFImageElement* image = GetImageElement();
  if (!image || !HasTrimmingBodies()) {
    const int16_t s = SetImageAngle(angle);
    return s == 0 ? SetTrimmingAngle(GetTrimmingAngle() + delta) : s;
  }
  // Measures both centres in image coordinates. The trimming rectangle is taken in doubles, so
  // that the correction of the placement is not bound to whole pixels.
  auto centres = [this](QonZVector2* imageCentre, QonZVector2* trimCentre) {
    QonZRect ir;
    GetExtentRect(&ir);
    *imageCentre = Centre(ir.left, ir.top, ir.right, ir.bottom);
    double l = 0, t = 0, r = 0, b = 0;
    GetTrimmingElement()->GetImageRectDouble(&l, &t, &r, &b, true, 0);
    const QonZRectD m = trimmingPlacement_.TransformRectD(QonZRectD(l, t, r, b));
    *trimCentre = Centre(m.x1, m.y1, m.x2, m.y2);
  };
  QonZVector2 ic, tc;
  centres(&ic, &tc);
  // The trimming has to turn about the image's centre, not just about its own. A trimming centre
  // 10 to the right of the image's goes, with a delta of 90, to 10 below it.
  const QonZVector2 v = RotateVector(QonZVector2(tc.x - ic.x, tc.y - ic.y), delta);
  const double trimAngle = GetTrimmingAngle();
  int16_t s = SetImageAngle(angle);
  if (s == 0) s = SetTrimmingAngle(trimAngle + angle - current);
  // Measured again because turning changes both bounding rectangles and may move their centres.
  centres(&ic, &tc);
  const QonZVector2 o = trimmingPlacement_.GetOffset();
  // Moves the trimming by what is still lacking. If v is (0, 10) and the centres now differ by
  // (10, 0), the offset changes by (-10, 10). The scale stays.
  trimmingPlacement_.Set(trimmingPlacement_.GetScale(),
                         QonZVector2(o.x + v.x - (tc.x - ic.x), o.y + v.y - (tc.y - ic.y)));
  return s;
}

// ---- body-image slots ----

bool QonFBSImage::HasData() {
  QonFImageElement* e = GetImageElement();
  if (!e || !e->MainBodyIsInline()) return false;
  auto* b = dynamic_cast<QonFImageBodyInline*>(e->GetMainBody());
  return b && b->NeedsEncoding();
}

int16_t QonFBSImage::LoadImageToMemory(int32_t argument) {
  QonFImageElement* e = GetImageElement();
  // The answer is the image element's status, -1 without one; the trimming element is loaded as
  // well, but its status is not reported.
  const int16_t s = e ? e->LoadInlineImages(argument) : int16_t{-1};
  if (QonFImageElement* t = GetTrimmingElement()) t->LoadInlineImages(argument);
  return s;
}

void QonFBSImage::FreeImageMemory() {
  if (QonFImageElement* e = GetImageElement()) e->ReleaseInlineData();
  if (QonFImageElement* t = GetTrimmingElement()) t->ReleaseInlineData();
}

int32_t QonFBSImage::GetSaveWeight() {
  int32_t n = 0;
  if (QonFImageElement* e = GetImageElement()) n += e->GetWriteUnitCount();
  if (QonFImageElement* t = GetTrimmingElement()) n += t->GetWriteUnitCount();
  return n;
}

// ---- embedding, sharing, write option ----

QonFImageElement* QonFBSImage::EmbeddedClone(QonFImageElement* e, bool refresh, bool* replaced, int16_t* status) {
  *replaced = false;
  // Elements may be shared, so bodies are exchanged in a clone. The caller gets and owns it when
  // at least one link was replaced; otherwise it is deleted and the answer is null.
  QonFImageElement* c = e->Clone();
  if (!c) {
    *status = kNoElement;
    return nullptr;
  }
  for (int32_t i = 0; i < c->GetBodyCount(); ++i) {
    auto* link = dynamic_cast<QonFImageBodyLink*>(c->GetBodyAt(i));
    // The type is tested besides the class, so a body derived from the link class but of another
    // type stays as it is.
    if (!link || link->GetBodyType() != QonFImageBody::kBodyLink) continue;
    if (refresh) {
      // Clearing the time stamp and updating the image information must come before the inline
      // copy is made from the link.
      link->SetTimeStamp(nullptr);
      link->UpdateImageInfo(true);
    }
    QonFImageBody* copy = c->CreateInlineBodyCopy(link);
    // A link that cannot be copied stays a link, and this is not reported as a failure.
    if (!copy) continue;
    // Removing first and inserting at the same index keeps the order of the bodies. With a link at
    // 1, the body at 2 moves to 1 and back to 2.
    int16_t s = c->RemoveBody(i);
    if (s == 0 && (s = c->InsertBody(copy, i)) != 0) --i;  // the next body moved to i
    if (s != 0) {
      delete copy;  // refused: still ours
      *status = s;
    } else {
      *replaced = true;
    }
  }
  if (*replaced) return c;
  delete c;
  return nullptr;
}

int16_t QonFBSImage::EmbedLinkedImages(uint8_t main, uint8_t trimming) {
  bool any = false;
  int16_t status = 0;
  if (main && GetImageElement()) {
    bool replaced = false;
    QonFImageElement* c = EmbeddedClone(GetImageElement(), true, &replaced, &status);
    if (c) {
      any = true;
      const int16_t s = SetImageElement(c, 1);
      if (status == 0) status = s;
    }
    // A failure with the main image ends the call before the trimming is touched.
    if (status != 0) return status;
  }
  if (trimming && GetTrimmingElement()) {
    bool replaced = false;
    QonFImageElement* c = EmbeddedClone(GetTrimmingElement(), false, &replaced, &status);
    if (c) {
      any = true;
      const int16_t s = SetTrimmingElement(c, 1);
      if (status == 0) status = s;
    }
  }
  // 1 means that there was nothing to embed, 0 that something was embedded without a failure;
  // otherwise the first failure is answered.
  return any || status != 0 ? status : 1;
}

void QonFBSImage::ShareElement(QonFBSImageElementRef** mine, QonFBSImageElementRef* theirs, bool compact) {
  QonFImageElement* a = ElementOf(*mine);
  QonFImageElement* b = ElementOf(theirs);
  if (!a || !b || a == b) return;
  if (a->IsEqual(*b)) {
    // a and b are different elements here, so releasing this object's reference cannot delete the
    // one about to be shared.
    ReleaseRef(mine);
    ++theirs->count;
    *mine = theirs;
  } else {
    // Unequal elements stay apart, and Optimize works on them as a pair.
    a->Optimize(b, compact, nullptr);
  }
}

int16_t QonFBSImage::Optimize(QonZBSBase* other, int32_t flag, int32_t) {
  auto* o = dynamic_cast<QonFBSImage*>(other);
  if (!o || o == this || other->GetObjectType() != GetObjectType()) return 0;
  int16_t status = 0;
  {
    // Takes both guards without risk of deadlock, even when another thread optimizes the same two
    // objects the other way round.
    std::scoped_lock g(madeUpGuard_, o->madeUpGuard_);
    if (m_pMadeUpTccb && o->m_pMadeUpTccb)
      status = m_pMadeUpTccb->OptimizeWith(o->m_pMadeUpTccb, nullptr, true, static_cast<uint8_t>(flag), nullptr, nullptr);
  }
  ShareElement(&m_pImageElementRef, o->m_pImageElementRef, flag != 0);
  ShareElement(&m_pTrimmingElementRef, o->m_pTrimmingElementRef, flag != 0);
  // The status speaks for the made-up pictures alone; it is 0 when either object has none.
  return status;
}

int16_t QonFBSImage::SetWriteOption(uint8_t option) {
  for (QonFImageElement* e : {GetImageElement(), GetTrimmingElement()}) {
    if (!e) continue;
    for (int32_t i = 0; i < e->GetBodyCount(); ++i)
      if (QonFImageBody* b = e->GetBodyAt(i)) b->ResetWriteState();
  }
  // The base class keeps the option, and WriteTo passes it on to each element it writes.
  return QonZBSBase::SetWriteOption(option);
}

// ---- stream form ----

int16_t QonFBSImage::WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c,
                             bool storeNumber) {
  if (!stream) return -1;
  // After the first word the head holds its size at 4, then the image at 8, the area at 12 with
  // its class code at 16, the trimming at 20, the trimming placement at 24 and the end at 28.
  // Offsets count from the head's first byte, and ReadFrom takes 0 for a part that is not there.
  uint8_t head[kHeadSize];
  int64_t start = 0;
  int16_t s = QonFBeginRecordHead(stream, head, kHeadSize, &start);
  if (s == 0) s = QonZBSBase::WriteTo(stream, kind, a, b, c, storeNumber);
  if (s != 0) return s;
  // Notes the present position in the head's field and then writes the element there, so the two
  // steps must stay in this order.
  auto writeElement = [&](QonFImageElement* e, uint8_t* field) -> int16_t {
    int16_t st = QonFPutPartOffset(stream, start, field);
    if (st == 0) st = e->WriteTo(stream, nullptr, true, a, nullptr, nullptr, GetWriteOption() != 0);
    return st;
  };
  if (QonFImageElement* e = GetImageElement()) s = writeElement(e, head + 8);
  if (s == 0 && trimmingArea_) {
    s = QonFPutPartOffset(stream, start, head + 12);
    // ReadFrom needs the class code to make an area of the right class before it can read one.
    QonZFileFormat::PutUInt32(head + 16, trimmingArea_->GetClassCode());
    if (s == 0) s = trimmingArea_->WriteTo(stream, true);
  }
  if (s == 0 && GetTrimmingElement()) s = writeElement(GetTrimmingElement(), head + 20);
  // A placement without scale or offset is not stored; ReadFrom then leaves the object's placement
  // as it is.
  if (s == 0 && m_pTrimmingElementRef && trimmingPlacement_ != QonZScaleOffset()) {
    s = QonFPutPartOffset(stream, start, head + 24);
    if (s == 0) s = trimmingPlacement_.WriteTo(stream);
  }
  if (s == 0) s = QonFPutPartOffset(stream, start, head + 28);
  // The offsets are known only now, so the head is written a second time over its first place.
  if (s == 0) s = QonFRewriteRecordHead(stream, start, head, kHeadSize);
  return s;
}

int16_t QonFBSImage::ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) {
  uint8_t head[kHeadSize];
  int64_t start = 0;
  int16_t s = QonFReadRecordHead(stream, head, kHeadSize, &start);
  if (s != 0) return s;
  const uint32_t size = stream->GetUInt32(head + 4);
  const uint32_t imageAt = stream->GetUInt32(head + 8);
  const uint32_t areaAt = stream->GetUInt32(head + 12);
  const uint32_t areaTag = stream->GetUInt32(head + 16);
  const uint32_t trimAt = stream->GetUInt32(head + 20);
  const uint32_t placeAt = stream->GetUInt32(head + 24);
  const uint32_t endAt = stream->GetUInt32(head + 28);
  // Every part named by the head lies inside the record's data, past the
  // head.
  auto inside = [&](uint32_t at) {
    return at >= kHeadSize && at <= kMaxRecordOffset && QonFRecordPartInside(stream, start, at, 0);
  };
  // The base part is looked for at the stored head size, so a longer head is stepped over. The
  // size must at least cover the first two words, 8 bytes.
  if (size < 8 || size > kMaxRecordOffset || !QonFRecordPartInside(stream, start, size, 0)) return kBadPart;
  // The offsets are checked before anything is read into the object, so a bad head leaves it
  // unchanged.
  for (uint32_t at : {imageAt, areaAt, trimAt, placeAt})
    if (at != 0 && !inside(at)) return kBadPart;
  if (!inside(endAt)) return kBadPart;
  if ((s = stream->Seek(start + size)) != 0) return s;
  s = QonZBSBase::ReadFrom(stream, a, b, restoreNumber);
  if (s == 0 && imageAt != 0) {
    // The image is read into an element the object must already have; none is made here.
    QonFImageElement* e = GetImageElement();
    if (!e) s = kBadPart;
    if (s == 0) s = stream->Seek(start + imageAt);
    if (s == 0) s = e->ReadFrom(stream, nullptr, nullptr);
    if (s == 0) MakeUpSmallImage(4);
  }
  bool areaSet = false;
  if (s == 0 && areaAt != 0) {
    if (QonZObject* made = QonZCallHook(areaTag)) {
      auto* area = dynamic_cast<QonZArea*>(made);
      if (area && stream->Seek(start + areaAt) == 0 && area->ReadFrom(stream, true) == 0) {
        // Written as it is kept (already relative to the placement): taken
        // as it stands, so the crop stays where it was.
        SetTrimmingArea(area, 0);
        areaSet = true;
      } else if (area) {
        areaSet = true;  // a failed read keeps the old area
      }
      delete made;
    }
  }
  // Drops the old area when the record has none, when its class is unknown, or when an earlier
  // part failed. This runs before an earlier failure is answered.
  if (!areaSet) SetTrimmingArea(nullptr, 1);
  if (s != 0) return s;
  // A stored trimming is read only into a trimming element set beforehand; without one it is
  // skipped.
  if (m_pTrimmingElementRef && trimAt != 0 && GetTrimmingElement()) {
    if ((s = stream->Seek(start + trimAt)) != 0) return s;
    if ((s = GetTrimmingElement()->ReadFrom(stream, nullptr, nullptr)) != 0) return s;
    MakeUpSmallTrimmingImage(4);
  }
  if (placeAt != 0) {
    QonZScaleOffset p;
    if ((s = stream->Seek(start + placeAt)) != 0) return s;
    if ((s = p.ReadFrom(stream)) != 0) return s;
    SetTrimmingPlacement(&p);
  }
  // Goes to the stored end, so the next read starts behind this record even when parts were
  // skipped.
  return stream->Seek(start + endAt);
}

// ---- making up ----

QonZScaleOffset QonFBSImage::MadeUpToImage(const QonZRect& p, const QonZRect& q) {
  // An empty rectangle on either side gives the identity and keeps the divisions below from
  // meeting 0.
  if (p.Width() < 1 || p.Height() < 1 || q.Width() < 1 || q.Height() < 1) return QonZScaleOffset();
  // The smaller ratio makes p fit into q, and the offsets bring the centres together. For p of 100
  // by 50 and q of 400 by 300, both from 0, the scale is 4, x moves by 0 and y by 50.
  double s = std::min(double(q.Width()) / double(p.Width()), double(q.Height()) / double(p.Height()));
  s = QonZLimitValue(0.0, 10000.0, s);
  const double ox = (q.left + q.right) * 0.5 - (p.left + p.right) * s * 0.5;
  const double oy = (q.top + q.bottom) * 0.5 - (p.top + p.bottom) * s * 0.5;
  QonZScaleOffset t;
  t.SetXY(s, ox, oy);
  return t;
}

void QonFBSImage::MakeUpTccb(int32_t mode, const QonZScaleOffset* dest) {
  // Render already holds this guard when it calls, so the guard has to be recursive. The outcome
  // is left in m_pMadeUpTccb, which may be null.
  std::lock_guard<std::recursive_mutex> g(madeUpGuard_);
  if (smallImagePending_) {
    // The small copies come first, so that the search below can find them.
    MakeUpSmallImage(4);
    MakeUpSmallTrimmingImage(4);
    smallImagePending_ = 0;
  }
  QonFImageElement* e = GetImageElement();
  if (!e) return;
  int32_t kind = 1;
  if (m_pMadeUpTccb) {
    // A picture made for another mode is dropped, unless the running rendering still uses it.
    if (madeUpMode_ != mode) DiscardLocked();
  }
  QonZRect imageRect;
  GetExtentRect(&imageRect);
  if (m_pMadeUpTccb) {
    // Results already handed out refer to this picture, so it is kept even when another mode or
    // size would now be chosen.
    if (madeUpInUse_) return;
    if (mode == 0) {
      kind = 2;
      if (trimmingArea_ && trimmingEnabled_) {
        const QonZRectD b = trimmingArea_->GetBounds();
        // In mode 0 an existing picture is kept as it is while an enabled area with a real extent
        // crops it.
        if (b.x2 - b.x1 > 1e-10 && b.y2 - b.y1 > 1e-10) return;
      }
    }
  } else {
    // A disabled trimming leaves the area out of the choice too.
    if (trimmingArea_ && trimmingEnabled_) {
      const QonZRectD b = trimmingArea_->GetBounds();
      const QonZRect r(ToIntWithEpsilon(b.x1), ToIntWithEpsilon(b.y1), RoundDoubleToInt(b.x2),
                       RoundDoubleToInt(b.y2));
      // An area that misses the image leaves no picture, and Render then passes the whole request
      // down.
      if (r.IsEmpty() || imageRect.IsEmpty() || r.right <= imageRect.left || imageRect.right <= r.left ||
          r.bottom <= imageRect.top || imageRect.bottom <= r.top)
        return;
    }
    kind = mode == 0 ? 2 : 1;
  }
  QonZBSSize maxSize, minSize;
  GetSizeLimitHigh(&maxSize);
  GetSizeLimitLow(&minSize);
  const int32_t maxW = maxSize.width;
  QonZRect destRect;
  GetPlacedExtentRect(&destRect, dest);
  // The wanted width is the placed one, but not above the image's or the upper limit, and at least
  // the lower limit. An image of 4000 placed at 300 asks for 300; placed at 6000 with a limit of
  // 2000 it asks for 2000.
  int32_t need = std::max(minSize.width, std::min({destRect.Width(), maxW, imageRect.Width()}));
  const bool quick = QuickState();
  const int32_t cacheOnly[] = {QonFImageBody::kBodyCache, -1};
  const int32_t cacheOrThumb[] = {QonFImageBody::kBodyCache, QonFImageBody::kBodyThumbnail, -1};
  const int32_t* accepted = quick ? cacheOrThumb : cacheOnly;
  const bool skip = quick ? skipDiscLinksQuick_ : skipDiscLinks_;
  bool prepare = false;
  // Later rounds serve a failed search of kind 2, which goes on with kind 1, and a body that could
  // not be built. Both set prepare, which the first try of the next round passes on.
  for (int round = 0; round < 3; ++round) {
    // From strict to loose: a cache body of the wanted width, or in quick state also a thumbnail;
    // then other body types, then other widths. The last try sets skip to false whatever the
    // object's own setting is.
    struct Try {
      int32_t a, b;
      const int32_t* types;
      bool prepare, skip;
    } tries[] = {{need, maxW, accepted, prepare, true},
                 {need, maxW, nullptr, false, skip},
                 {maxW, 1, nullptr, false, skip},
                 {1, 500000, nullptr, false, skip},
                 {1, 500000, nullptr, false, false}};
    QonFImageBody* body = nullptr;
    for (const Try& t : tries) {
      body = e->FindBody(QonFImageElement::kSelectWidth, t.a, t.b, nullptr, nullptr, t.types, kind, true, true, 0,
                         t.prepare, t.skip);
      if (body) break;
    }
    if (!body) {
      if (kind != 2) return;
      kind = 1;
      prepare = true;
      // In mode 0 the second search asks for no more than the small image size: 800 becomes 256 if
      // that is the size.
      if (mode == 0) need = std::min(need, smallImageSize_);
      continue;
    }
    if (m_pMadeUpTccb) {
      QonZRect br;
      if (body->GetImageRect(&br, true, 0) != 0) return;
      const int32_t cw = madeUpRect_.Width();
      const int64_t bodyW = br.Width();
      // A body about as wide as the one already shown is not worth building again: at a width of
      // 200 the picture stays for bodies of 191 to 209. The 64-bit product cannot overflow.
      if (int64_t{cw} * 95 / 100 < bodyW && bodyW < int64_t{cw} * 105 / 100) return;
    }
    QonZTccb* built = body->MakeUpTccb(true, true, BuildQuality(mode), true, nullptr);
    if (!built) {
      prepare = true;
      continue;
    }
    // The old picture is deleted only after a new one was built, so a failed build leaves
    // something to show.
    QonZTccb* old = m_pMadeUpTccb;
    m_pMadeUpTccb = built;
    DeletePicture(old);
    // Taken before the crop: MadeUpToImage has to map the uncropped picture onto the image, and
    // the cropped one would give a wrong scale.
    built->GetRect(&madeUpRect_);
    madeUpMode_ = mode;
    TrimmingTccb(mode);
    // The crop may have dropped the picture altogether.
    if (m_pMadeUpTccb) StampPicture(m_pMadeUpTccb);
    return;
  }
}

void QonFBSImage::TrimmingTccb(int32_t mode) {
  // Mode 3 crops with the same qualities as mode 2.
  if (mode == 3) mode = 2;
  if (!m_pMadeUpTccb || !trimmingEnabled_) return;
  QonZRect imageRect;
  GetExtentRect(&imageRect);
  if (trimmingArea_) {
    // The crop is taken in made-up picture pixels: the area's bounds mapped
    // by S (image-element coordinates back to picture pixels), so that it
    // can meet the picture's own rectangle.
    const QonZScaleOffset s = MadeUpToImage(madeUpRect_, imageRect);
    const QonZRectD bounds = trimmingArea_->GetBounds();
    // With a picture 100 wide for an image 400 wide, both from 0 and in proportion, S has scale 4
    // and bounds of 40 to 200 become pixels 10 to 50.
    const QonZRect b = s.InverseTransformRectD(bounds).GetBoundingRect();
    // S maps the copy's pixels to area coordinates; every pixel outside the
    // area becomes fully transparent.
    NarrowPicture(&m_pMadeUpTccb, b, [&](QonZTccb* copy, const QonZRect&) {
      const uint8_t clear = 0;
      return PaintAreaToTccb(copy, trimmingArea_, &s, nullptr, &clear, nullptr, false, nullptr, 1);
    });
  }
  if (!m_pMadeUpTccb || !HasTrimmingBodies()) return;
  QonFImageElement* te = GetTrimmingElement();
  const QonZScaleOffset s2 = MadeUpToImage(madeUpRect_, imageRect);
  QonZRect t;
  if (te->GetImageRect(&t, true, 0) != 0) return;
  // Allows the trimming body to be up to 10 pixels narrower than needed: 120 pixels ask for 110.
  // The width stays at least 1.
  const int32_t need2 = std::max(1, s2.InverseTransformRect(t).Width() - 10);
  QonFImageBody* body =
      te->FindBody(QonFImageElement::kSelectWidth, need2, 500000, nullptr, nullptr, nullptr, 1, true, true, 0, true, true);
  if (!body)
    body = te->FindBody(QonFImageElement::kSelectWidth, 500000, 1, nullptr, nullptr, nullptr, 1, true, true, 0, false,
                        true);
  // From here back, a trimming that cannot be had leaves the picture with just the area's crop.
  if (!body) return;
  QonZTccb* trim = body->MakeUpTccb(true, true, BuildQuality(mode), true, nullptr);
  if (!trim) return;
  QonZRect tr;
  trim->GetRect(&tr);
  const QonZScaleOffset s3 = MadeUpToImage(tr, t);
  // Leads from trimming pixels through the trimming's and the image's coordinates to made-up
  // pixels. With scale 2 in s3, offset 40 in the placement and scale 4 in s2, pixel 10 goes to 20,
  // 60 and then 15.
  const QonZScaleOffset f = s3.Compose(trimmingPlacement_).RelativeTo(s2);
  NarrowPicture(&m_pMadeUpTccb, f.TransformRect(tr), [&](QonZTccb* copy, const QonZRect& x) {
    return RenderTccbZoomed(trim, copy, x, &f, 3, RenderModeToZoomQuality(mode), 0);
  });
  // The trimming picture served as a source for the drawing, so it is deleted whether or not the
  // crop succeeded.
  DeletePicture(trim);
}

// ---- rendering ----

int16_t QonFBSImage::PassDown(QonZList* results, const QonZRect& rect, void* display, int32_t mode) {
  return QonFPassDown(this, results, rect, display, mode);
}

int16_t QonFBSImage::Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) {
  const int32_t resolved = ResolveMode(mode);
  const auto* dest = static_cast<const QonZScaleOffset*>(display);
  // An object without an element reference, or one not displayed, lets the request through as if
  // it were not in the layer.
  if (!m_pImageElementRef || !display_) return PassDown(results, update, display, mode);
  QonZRect d;
  GetPlacedRect(&d, dest);
  const QonZRect x = d & update;
  if (x.IsEmpty()) return PassDown(results, update, display, mode);
  // Held from making the picture until it is marked as in use, so that no other thread can discard
  // it in between.
  std::unique_lock<std::recursive_mutex> g(madeUpGuard_);
  MakeUpTccb(resolved, dest);
  if (!m_pMadeUpTccb) {
    g.unlock();
    return PassDown(results, update, display, mode);
  }
  // Every rendering renumbers the picture it hands out.
  StampPicture(m_pMadeUpTccb);
  QonZRect imageRect;
  GetExtentRect(&imageRect);
  QonZScaleOffset place;
  GetPlacement(&place, dest);
  // From picture pixels to image coordinates, then through the object's placement to the display.
  const QonZScaleOffset t = MadeUpToImage(madeUpRect_, imageRect).Compose(place);
  int16_t status = 0;
  if (!transparent_) {
    status = AddRenderingResult(results, x, t, m_pMadeUpTccb, resolved, kObjectType, nullptr);
    madeUpInUse_ = 1;
  } else {
    QonZList temp;
    // A transparent object lets the objects below render X first; its picture is then added as a
    // further record to each of their results, and so lies over them.
    status = PassDown(&temp, x, display, mode);
    if (status == 0 && temp.GetCount() > 0) {
      madeUpInUse_ = 1;
      while (temp.GetCount() > 0) {
        // Taking the element off the temporary list hands it over to results, so it has one owner
        // at a time.
        auto* el = static_cast<QonZBSRenderingResultElement*>(temp.RemoveHead());
        el->AppendRecord(t, m_pMadeUpTccb, resolved, kObjectType, GetLookUpTableHolder());
        results->AddTail(el);
      }
    } else {
      // On a failure below, what was already rendered for X is deleted and not passed on.
      temp.DeleteAll();
    }
  }
  g.unlock();
  // A request of 0 to 100 both ways around a rectangle of 20 to 60 gives four bands, the top one
  // from 0 to 20 over the full width. After a failure the remaining bands are not rendered.
  QonFForEachBand(update, d, [&](const QonZRect& r) {
    if (status == 0) status = PassDown(results, r, display, mode);
  });
  return status;
}

int16_t QonFBSImage::HitTestRects(int32_t* indices, int32_t* count, QonZRectList* query, bool useAlpha,
                                  const QonZScaleOffset* outer, const QonZRect* margins) {
  if (!query || query->GetCount() <= 0) return 0;
  QonZBSBase* below = GetPrevElement();
  auto passOn = [&](QonZRectList* rects, int32_t* at) -> int16_t {
    if (below) return below->HitTestRects(at, count, rects, useAlpha, outer, margins);
    // The call is qualified to reach the base class; a plain one would come back into this method.
    return QonZBSBase::HitTestRects(at, count, rects, useAlpha, outer, margins);
  };
  if (!m_pImageElementRef || !display_) return passOn(query, indices);
  QonZRect unwidened;
  GetPlacedRect(&unwidened, outer);
  // The margins widen the rectangle for the question of a touch only; what the object hides is
  // later taken from the unwidened one.
  QonZRect r = unwidened;
  if (margins) {
    r.left -= margins->left;
    r.top -= margins->top;
    r.right += margins->right;
    r.bottom += margins->bottom;
  }
  QonZRectList touched;
  const int32_t n = query->GetCount();
  for (int32_t i = 0; i < n; ++i) {
    const QonZRect x = query->GetAt(i) & r;
    if (!x.IsEmpty()) touched.AddTail(x);
  }
  // 2 not touched, 3 opaque, 1 partly covered, 0 undecided.
  int32_t state = 0;
  {
    std::lock_guard<std::recursive_mutex> g(madeUpGuard_);
    if (touched.GetCount() == 0) {
      state = 2;
    } else if (!useAlpha || !transparent_) {
      // Without the alpha test, or for an object that is not transparent, the whole rectangle
      // counts as covered.
      state = 3;
    } else if (m_pMadeUpTccb) {
      QonZRect imageRect;
      GetExtentRect(&imageRect);
      QonZScaleOffset place;
      GetPlacement(&place, outer);
      const QonZScaleOffset t = MadeUpToImage(madeUpRect_, imageRect).Compose(place);
      const QonZRect first = touched.GetAt(0);
      // One pixel of a four-byte picture is decided exactly by its alpha: 0 is no touch, 255
      // opaque, anything between partly covered. If it cannot be read, the state stays undecided.
      if (touched.GetCount() == 1 && first.Width() == 1 && first.Height() == 1 && m_pMadeUpTccb->GetBytesPerPixel() == 4) {
        // Maps the display point back to a picture pixel: with scale 2 and offset 10, 50 becomes
        // 20.
        const int32_t px = int32_t((first.left - t.GetOffset().x) / t.GetScale());
        const int32_t py = int32_t((first.top - t.GetOffset().y) / t.GetScale());
        uint8_t pixel[4] = {};
        if (m_pMadeUpTccb->GetPixel(px, py, pixel) == 0) state = pixel[3] == 0 ? 2 : pixel[3] == 255 ? 3 : 1;
      } else {
        for (int32_t i = 0; i < touched.GetCount(); ++i) {
          const QonZRect back = t.InverseTransformRect(touched.GetAt(i));
          const int32_t c = QonZBSBitmap::ClassifyBlocks(m_pMadeUpTccb, m_pMadeUpTccb->GetBlockRange(back));
          if (i == 0) {
            state = c;
            if (c != 2 && c != 3) break;
          } else if (c != state) {
            // The rectangles have to agree: one over clear blocks and one over opaque blocks
            // together count as partly covered.
            state = 1;
            break;
          }
        }
      }
    }
  }
  if (state == 2) return passOn(query, indices);
  // Undecided counts as a hit as well. Each hit uses one slot and sends the objects below to the
  // next, so the array needs room for every object that may be hit; the topmost comes first.
  indices[0] = GetElementIndex();
  ++*count;
  if (!below) return 0;
  // An opaque object hides what lies under it, so the objects below are asked just about the parts
  // of the query outside its rectangle.
  if (state == 3) {
    QonZRectList outside;
    for (int32_t i = 0; i < n; ++i) {
      QonZRect pieces[4];
      const int k = QonZRect::SubtractRect(pieces, query->GetAt(i), unwidened);
      for (int j = 0; j < k; ++j) outside.AddTail(pieces[j]);
    }
    return below->HitTestRects(indices + 1, count, &outside, useAlpha, outer, margins);
  }
  // Through a partly covered or undecided object those below can still be seen, so they get the
  // whole query.
  return below->HitTestRects(indices + 1, count, query, useAlpha, outer, margins);
}

// ---- services ----

namespace {

// Kept outside the table entry because a lambda used as a plain function pointer cannot capture
// the factory. Until it is set, no element is made.
QonFImageElement* (*g_newElement)() = nullptr;

QonFBSImage* AsImage(QonZBSBase* o) { return dynamic_cast<QonFBSImage*>(o); }

}  // namespace

void QonFInstallLayerImageServices(QonFImageElement* (*newElement)()) {
  g_newElement = newElement;
  // Starts from the present table, so entries not set below keep their values.
  DrawingObjectServices s = GetDrawingObjectServices();
  s.newImage = [](QonZBSBase* source) -> QonZBSBase* {
    // An image source is copied with its elements shared; any other object gives just its base
    // part, and null gives a fresh image object.
    if (QonFBSImage* image = AsImage(source)) return new (std::nothrow) QonFBSImage(*image);
    if (source) return new (std::nothrow) QonFBSImage(*source);
    return new (std::nothrow) QonFBSImage();
  };
  s.newImageElement = []() -> void* { return g_newElement ? g_newElement() : nullptr; };
  s.releaseImageElement = [](void* e) { delete static_cast<QonFImageElement*>(e); };
  s.setPrimaryElement = [](QonZBSBase* o, void* e, int32_t now) -> int16_t {
    QonFBSImage* image = AsImage(o);
    // For an object of another class the element is not taken and stays with the caller; otherwise
    // the image object owns it from here.
    if (!image) return -1;
    return image->SetImageElement(static_cast<QonFImageElement*>(e), now ? 1 : 0);
  };
  s.setSecondaryElement = [](QonZBSBase* o, void* e, int32_t now) -> int16_t {
    QonFBSImage* image = AsImage(o);
    if (!image) return -1;
    return image->SetTrimmingElement(static_cast<QonFImageElement*>(e), now ? 1 : 0);
  };
  s.getPrimaryElement = [](QonZBSBase* o) -> void* {
    QonFBSImage* image = AsImage(o);
    // The pointer is lent: the element still belongs to the object's reference.
    return image ? image->GetImageElement() : nullptr;
  };
  s.setSmallImageSize = [](QonZBSBase* o, int32_t size, int32_t option, int32_t now) -> int16_t {
    QonFBSImage* image = AsImage(o);
    if (!image) return -1;
    return image->SetSmallImageSize(size, static_cast<uint8_t>(option), now ? 1 : 0);
  };
  // Has to come before the filter's install, which changes the table in its turn; setting s
  // afterwards would put the earlier filter entry back.
  SetDrawingObjectServices(&s);
  QonFInstallLayerFilterServices();
  QonFInstallAreaHook();
}
