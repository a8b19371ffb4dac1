// The layer a frame's preview is drawn from.
#include "display/QonGLayer.h"

#include <memory>
#include <new>

#include "QonBasicLibs/colour/QonZLookUpTable.h"
#include "QonBasicLibs/colour/QonZcmsTransform.h"
#include "QonBasicLibs/drawing/DrawingObjectFactory.h"
#include "QonBasicLibs/drawing/DrawingObjectServices.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZBSMask.h"
#include "QonE/preview/QonEBSPreview.h"
#include "display/QonXDisplayTransforms.h"

// "ＭＳ　Ｐ明朝" in UTF-8 (the gap is the ideographic space U+3000).
const char* const QonGLayer::kDefaultFont =
    "\xEF\xBC\xAD\xEF\xBC\xB3\xE3\x80\x80\xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D";

namespace {

// While this is empty, AppendText starts from a blank text object instead.
QonZObjRef g_textPrototype;
// Made on demand by SetMaskArea in the colour of the layer that asks, then cloned for new masks of
// any layer until RebuildMask or ReleasePrototypes empties it.
QonZObjRef g_maskPrototype;

constexpr int32_t kEnd = -2;

// A clone of the held drawing object, taken under the holder's lock.
QonZBSBase* CloneHeld(QonZObjRef* holder) {
  QonZSpinLockGuard g(&holder->lock);
  auto* held = static_cast<QonZBSBase*>(holder->object);
  return held ? held->Clone() : nullptr;
}

QonZBSBase* NewEmptyText() { return CreateBSText4Layer(nullptr, 4, nullptr, 0, 0, nullptr); }

}  // namespace

QonGLayer::QonGLayer() = default;

// Copies values only and creates no element. In the copy constructor the base has already cloned
// the mask, so maskArea_ and the element agree.
void QonGLayer::Assign(const QonGLayer& o) {
  upper_ = o.upper_;
  lower_ = o.lower_;
  warningShown_ = o.warningShown_;
  for (int i = 0; i < 4; ++i) maskColor_[i] = o.maskColor_[i];
  maskArea_ = o.maskArea_;
}

QonGLayer::QonGLayer(const QonGLayer& o) : QonZLayer(o) { Assign(o); }

QonZLayer* QonGLayer::Clone() {
  auto* layer = new (std::nothrow) QonGLayer(*this);
  if (layer && !layer->IsComplete()) {
    delete layer;
    return nullptr;
  }
  return layer;
}

void QonGLayer::SetTextPrototype(QonZBSBase* text) { g_textPrototype.SetLocked(text); }

void QonGLayer::ReleasePrototypes() {
  g_textPrototype.SetLocked(nullptr);
  g_maskPrototype.SetLocked(nullptr);
}

QonZBSBase* QonGLayer::GetTextPrototype() { return static_cast<QonZBSBase*>(g_textPrototype.object); }

// The index returned counts from the bottom in both directions: with three elements, a search from
// the end tries 2, 1, 0. Null elements are skipped.
int32_t QonGLayer::FindIndexOfType(int32_t type, bool fromEnd) {
  const int32_t n = GetCount();
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = fromEnd ? n - 1 - k : k;
    QonZBSBase* e = GetElement(i);
    if (e && e->GetObjectType() == type) return i;
  }
  return -1;
}

// On failure out is left untouched, so the status has to be tested first; a null out merely asks
// whether the type is present.
int16_t QonGLayer::GetElementOfType(int32_t type, QonZBSBase** out, bool fromEnd) {
  const int32_t i = FindIndexOfType(type, fromEnd);
  if (i < 0) return kFailure;
  if (out) *out = GetElement(i);
  return 0;
}

int16_t QonGLayer::SetPreviewElement(const QonZObjRef* preview) {
  if (!preview) return kFailure;
  // Cloned before the old preview is deleted, so an empty holder or a failed clone leaves the
  // layer as it was.
  QonZBSBase* clone = CloneHeld(const_cast<QonZObjRef*>(preview));
  if (!clone) return kFailure;
  DeleteElementOfType(kTypePreview);
  const int16_t st = InsertElement(clone, 0, nullptr, nullptr, true, 0);
  if (st != 0) delete clone;
  return st;
}

QonZBSBase* QonGLayer::FindPreviewElement() {
  const int32_t i = FindIndexOfType(kTypePreview, false);
  return i < 0 ? nullptr : GetElement(i);
}

int16_t QonGLayer::GetPreviewElement(QonZBSBase** out, bool fromEnd) {
  return GetElementOfType(kTypePreview, out, fromEnd);
}

int16_t QonGLayer::GetTextElement(QonZBSBase** out, bool fromEnd) { return GetElementOfType(kTypeText, out, fromEnd); }

int16_t QonGLayer::GetMaskElement(QonZBSBase** out, bool fromEnd) { return GetElementOfType(kTypeMask, out, fromEnd); }

QonZRect QonGLayer::GetPreviewBoundingRect() {
  QonZRect r;
  if (QonZBSBase* p = FindPreviewElement()) p->GetPlacedRect(&r, nullptr);
  return r;
}

QonZScaleOffset QonGLayer::GetPreviewPlacement() {
  QonZScaleOffset s;
  if (QonZBSBase* p = FindPreviewElement()) p->GetPlacement(&s, nullptr);
  return s;
}

int16_t QonGLayer::ReleasePreviewImages() {
  QonEBSPreview* p = QonEBSPreview::FromDrawable(FindPreviewElement());
  if (!p) return kFailure;
  p->SetImageServer(nullptr);
  return 0;
}

// Only stores the levels; the tables take them at the next SetLevelWarning.
int16_t QonGLayer::SetWarningLevels(int32_t lower, int32_t upper) {
  lower_ = lower;
  upper_ = upper;
  return 0;
}

int16_t QonGLayer::SetLevelWarning(bool show, bool withArea) {
  QonZBSBase* p = FindPreviewElement();
  if (!p) return kFailure;
  LookUpTableHolder* holder = p->GetLookUpTableHolder();
  // The preview's table set, made with the plain display code when it has
  // none.
  auto tables = [holder]() -> LookUpTableSet* {
    if (LookUpTableSet* s = holder->GetSet()) return s;
    LookUpTableSet* s = holder->GetOrCreate();
    if (s) s->BuildTables(0x1002);
    return s;
  };
  // Needs a lower level of 0 or more, or an upper one of 255 or less: the initial -10 and 265 show
  // nothing, whereas -10 and 250 do. An upper level not above the lower one also counts as off.
  const bool shown = show && lower_ < upper_ && (lower_ >= 0 || upper_ <= 255);
  if (shown) {
    warningShown_ = 1;
    p->SetDrawFlag(1);
    LookUpTableSet* s = tables();
    if (!s) return 0;
    // Built once per kind: the warning is switched on and off each second.
    const uint32_t kind = withArea ? 0x18002 : 0x8002;
    if (s->GetType() != kind) s->BuildTables(kind);
    // The limits are written even when the tables are kept, because the levels may have changed
    // since. An upper level of 250 gives 249, one of 265 gives 255.
    const uint8_t up = upper_ <= 255 ? static_cast<uint8_t>(upper_ - 1) : 255;
    for (uint8_t& u : s->upperLimits) u = up;
    // The mark just above the lower level, held at 255 for levels from 255
    // up (a byte would wrap).
    s->lowerLimit = lower_ < 0 ? 0 : (lower_ >= 255 ? 255 : static_cast<uint8_t>(lower_ + 1));
    return 0;
  }
  // Reached also when show is true but the levels rule the warning out, so GetLevelWarning then
  // answers false.
  warningShown_ = 0;
  if (withArea) {
    p->SetDrawFlag(1);
    if (LookUpTableSet* s = tables()) s->BuildTables(0x19002);
  } else {
    p->SetDrawFlag(0);
  }
  return 0;
}

int16_t QonGLayer::GetLevelWarning(bool* out) {
  if (!FindPreviewElement()) return kFailure;
  if (out) *out = warningShown_ != 0;
  return 0;
}

int16_t QonGLayer::AppendText(const char* text, const QonZScaleOffset* placement, const char* fontName,
                              int32_t fontSize) {
  // Checked before the text, so even removing the caption needs a placement.
  if (!placement) return kFailure;
  if (!text) {
    DeleteElementOfType(kTypeText);
    return 0;
  }
  const DrawingObjectServices& sv = GetDrawingObjectServices();
  QonZBSBase* existing = nullptr;
  // An existing caption takes the new text alone; placement, font name and size are ignored.
  if (GetTextElement(&existing, false) == 0) return sv.setText ? sv.setText(existing, text, 1) : kFailure;

  QonZBSBase* t = CloneHeld(&g_textPrototype);
  if (!t) t = NewEmptyText();
  if (!t) return kFailure;
  // Frees the text object on the early return and on a failed insertion; after a successful one
  // the list owns it, hence the release below.
  std::unique_ptr<QonZBSBase> owned(t);
  if (!sv.setText || !sv.setTextFont || !sv.setTextColor || !sv.setMakerFlag || !sv.setMakerOption)
    return kFailure;
  sv.setMakerOption(t, 0);
  sv.setTextFont(t, fontName ? fontName : kDefaultFont, fontSize);
  sv.setTextColor(t, kCaptionInk);
  sv.setMakerFlag(t, 0, 0);
  sv.setText(t, text, 1);
  t->SetDrawFlag(1);
  t->SetDrawMode(2);
  t->SetDrawOption(1);
  // Only the glyphs cover what lies beneath: an opaque text would copy its
  // whole band, ink and clear pixels alike, as one flat bar of its colour.
  t->SetTransparent(1);
  t->SetPlacement(*placement, nullptr);
  const int16_t st = InsertElement(t, kEnd, nullptr, nullptr, true, 0);
  if (st == 0) owned.release();
  return st;
}

int16_t QonGLayer::SetTextScale(double scale) {
  QonZBSBase* t = nullptr;
  if (GetTextElement(&t, false) != 0) return 0;
  QonZScaleOffset s;
  t->GetPlacement(&s, nullptr);
  s.SetScaleAround(scale, nullptr, nullptr);
  t->SetPlacement(s, nullptr);
  return 0;
}

// Removes at most one element, the first of the type; others of that type stay.
void QonGLayer::DeleteElementOfType(int32_t type) {
  const int32_t i = FindIndexOfType(type, false);
  if (i >= 0) DeleteElement(i, nullptr, nullptr);
}

QonZBSBase* QonGLayer::MakeMaskPrototype() {
  uint8_t color[4] = {maskColor_[0], maskColor_[1], maskColor_[2], maskColor_[3]};
  QonZObjRef held;
  // Takes a reference, so the transform stays alive if the holder is swapped while the colour is
  // translated. An empty holder leaves the mask colour untranslated.
  held.Assign(DisplayTransformSRGB);
  if (auto* transform = static_cast<QonZcmsTransform*>(held.object)) {
    uint8_t translated[4] = {color[0], color[1], color[2], color[3]};
    if (transform->TranslateLine(color, translated, 1)) {
      for (int i = 0; i < 3; ++i) color[i] = translated[i];
    }
    // The opacity is the layer's, whatever the transform wrote.
    color[3] = maskColor_[3];
  }
  return CreateBSMaskLayer(color, 0, nullptr);
}

int16_t QonGLayer::SetMaskArea(const QonZRect* area) {
  // Null and empty both remove the mask, but null resets maskArea_ while an empty rectangle is
  // kept as given. An area with left 10 and right 10 counts as empty.
  if (!area || area->left >= area->right || area->top >= area->bottom) {
    DeleteElementOfType(kTypeMask);
    maskArea_ = area ? *area : QonZRect();
    return 0;
  }
  QonZBSBase* preview = FindPreviewElement();
  if (!preview) return kFailure;
  const uint8_t blend = maskColor_[3] != 255 ? 1 : 0;
  QonZBSBase* m = nullptr;
  // An existing mask keeps its colour, outer rectangle and placement, so a new colour has to come
  // through RebuildMask.
  if (GetMaskElement(&m, false) == 0) {
    m->SetDrawFlag(blend);
    static_cast<QonZBSMask*>(m)->SetInnerRect(area);
    maskArea_ = *area;
    return 0;
  }
  {
    // Check and creation share one lock, so that two layers cannot both make a prototype. The
    // block ends before CloneHeld takes the same lock.
    QonZSpinLockGuard g(&g_maskPrototype.lock);
    if (!g_maskPrototype.object) {
      if (QonZBSBase* made = MakeMaskPrototype()) g_maskPrototype.Set(made, true);
    }
  }
  QonZBSBase* clone = CloneHeld(&g_maskPrototype);
  if (!clone) return kFailure;
  auto* mask = static_cast<QonZBSMask*>(clone);
  mask->SetDrawFlag(blend);
  mask->SetInnerRect(area);
  mask->SetDrawOption(1);
  mask->SetDrawMode(2);
  QonZRect base;
  preview->GetRect(&base);
  // The mask reaches 16 units past the preview on each side: a preview of 0, 0, 600, 400 gives
  // -16, -16, 616, 416. Taking over the preview's placement below keeps both rectangles in the
  // preview's coordinates.
  mask->SetOuterRect(QonZRect(base.left - 16, base.top - 16, base.right + 16, base.bottom + 16));
  QonZScaleOffset placement;
  preview->GetPlacement(&placement, nullptr);
  mask->SetPlacement(placement, nullptr);
  const int16_t st = InsertElement(mask, kEnd, nullptr, nullptr, true, 0);
  if (st != 0) {
    delete mask;
    return st;
  }
  maskArea_ = *area;
  return 0;
}

int16_t QonGLayer::SetMaskColor(const uint8_t color[4]) {
  if (!color) return kFailure;
  bool same = true;
  for (int i = 0; i < 4; ++i) same = same && color[i] == maskColor_[i];
  if (same) return 0;
  // Stored before the rebuild, because the new prototype is made from maskColor_.
  for (int i = 0; i < 4; ++i) maskColor_[i] = color[i];
  return RebuildMask();
}

// The order matters: the prototype goes first or the old colour would be cloned again, the area is
// copied because SetMaskArea(nullptr) resets it, and the old mask must go or it would merely be
// resized. An empty area ends with no mask and status 0.
int16_t QonGLayer::RebuildMask() {
  g_maskPrototype.SetLocked(nullptr);
  const QonZRect kept = maskArea_;
  SetMaskArea(nullptr);
  return SetMaskArea(&kept);
}

int16_t QonGLayer::SetMaskOption(uint8_t value) {
  QonZBSBase* m = nullptr;
  if (GetMaskElement(&m, false) != 0) return kFailure;
  m->SetDrawOption(value);
  return 0;
}
