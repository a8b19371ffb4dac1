// The text layer of the display's overlays (object type 13).
#include "QonBasicLibs/QonY/text/QonYBSText4.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "imaging/filters/RenderingResults.h"

namespace {

// Carries the layer's text properties, layout and drawing to the maker held in makerS_, and
// answers a failure status or a neutral value while that pointer is null. Setters change the
// maker's state; the outline is made from the text by MakeOutline, which SetText calls when
// automatic rebuilding is on and SetAlignment and SetAngle call on request. RenderText draws the
// maker's outline inside the clip rectangle, either flat from the view that MadeText gives or as
// relief, for some styles over a background that RenderUnderlay fills.
uint32_t Pack(const uint8_t c[4]) {
  return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}
// Byte 0 is the lowest byte of the value whatever the machine's order: 0x80FF4020 gives {0x20,
// 0x40, 0xFF, 0x80}, and Pack turns that back into the same number.
void Unpack(uint32_t v, uint8_t c[4]) {
  for (int i = 0; i < 4; ++i) c[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Converting a double that does not fit into int32_t is undefined in C++, so such values are
// caught first: NaN gives 0, 3e9 gives INT32_MAX, while 2.9 is cut to 2.
int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
// May answer null: nothrow new reports a lack of memory that way, and the constructor stores the
// null as it is.
std::unique_ptr<QonYTextMakerS> NewMaker() {
  std::unique_ptr<QonYTextMakerS> m(new (std::nothrow) QonYTextMakerS());
  if (m) m->oversample = 0;
  return m;
}

}  // namespace

QonYBSText4::QonYBSText4(QonZTccb* cache) : QonYBSText2IF(cache), makerS_(NewMaker()) {}

QonYBSText4::QonYBSText4(QonZTccb* cache, std::unique_ptr<QonYTextMaker2> base, std::unique_ptr<QonYTextMakerS> maker)
    : QonYBSText2IF(cache, std::move(base)), makerS_(std::move(maker)) {
  // The parameter was emptied by the move above, so the member is what has to be tested.
  if (makerS_) makerS_->oversample = 0;
}

// The maker is cloned because each layer owns its own. A failed clone leaves makerS_ null, which
// Clone looks for.
QonYBSText4::QonYBSText4(const QonYBSText4& other)
    : QonYBSText2IF(other),
      makerS_(other.makerS_ ? other.makerS_->Clone() : nullptr),
      autoRebuild_(other.autoRebuild_),
      clipRect_(other.clipRect_),
      metal_(other.metal_),
      storedValue_(other.storedValue_) {}

QonYBSText4::~QonYBSText4() = default;

QonZBSBase* QonYBSText4::Clone() {
  auto* copy = new (std::nothrow) QonYBSText4(*this);
  // A copy constructor has no status to return, so a copy that lacks either maker is found here
  // and deleted; the caller gets a complete copy or null.
  if (copy && (!copy->makerS_ || !copy->maker_)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

void QonYBSText4::GetRect(QonZRect* out) {
  *out = QonZRect();
  if (makerS_) makerS_->GetDrawRect(out);
}

// The view borrows the maker's point and type arrays, so use it at once: remaking the outline or
// replacing the maker can leave its pointers stale.
QonYMadeText QonYBSText4::MadeText() const {
  QonYMadeText v;
  if (!makerS_) return v;
  const QonYTextMakerS& m = *makerS_;
  v.points = m.GetPoints();
  v.types = m.GetTypes();
  v.count = m.GetCount();
  v.refWidth = m.refWidth;
  v.refHeight = m.refHeight;
  v.lineHeight = m.lineHeight;
  m.GetTextRect(&v.textRect);
  m.GetDrawRect(&v.drawRect);
  m.GetLayoutRect(&v.layoutRect);
  v.angle = m.angle;
  v.oversample = m.oversample;
  std::copy_n(m.textColour, 4, v.colour);
  v.fill = const_cast<QonYTextMakerS*>(&m);
  return v;
}

int16_t QonYBSText4::Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) {
  if (!makerS_) return kFailed;
  const int32_t kept = makerS_->oversample;
  // Holds for this one rendering. The former value is put back afterwards, because GetOversample
  // and the stored record read the same field.
  makerS_->oversample = (IsSecondaryRequested() && !IsPrimaryForced()) ? 1 : 0;
  const int16_t st = QonZBSText::Render(results, update, display, mode);
  makerS_->oversample = kept;
  return st;
}

// The flag does not go to the base, which gets 1, but to MakeOutline as keepExtent. With automatic
// rebuilding off the outline stays as it was; ReadFrom relies on this while it reads the base
// part.
int16_t QonYBSText4::SetText(const char* text, int32_t flag) {
  if (!makerS_) return kFailed;
  const int16_t st = QonZBSText::SetText(text, 1);
  if (st != 0 || !autoRebuild_) return st;
  return MakeOutline(static_cast<uint8_t>(flag));
}

int16_t QonYBSText4::MakeOutline(uint8_t keepExtent) {
  if (!makerS_) return kFailed;
  // Make reports success with a positive number; zero and negative results both become -1.
  return makerS_->Make(GetTextBytes(), keepExtent) > 0 ? 0 : -1;
}

int16_t QonYBSText4::RenderText(QonZTccb* image, const QonZRect& rect, const QonZScaleOffset& placement) {
  if (!makerS_ || !image) return kDrawFailed;
  // The clip rectangle is kept in the object's coordinates and has to be mapped before it can be
  // cut with the requested rectangle, which is in the image's.
  QonZRect k = placement.TransformRect(clipRect_);
  // An empty clip means no clipping. A clip mapped to (10,10,50,50) cuts a request of (0,0,30,30)
  // to (10,10,30,30); for a request of (60,60,90,90) nothing is left, which counts as success.
  if (!k.IsEmpty()) {
    k.Intersect(rect);
    if (k.IsEmpty()) return 0;  // the clip lies outside: nothing to draw
  } else {
    k = rect;
  }
  int32_t drawn;
  if (!metal_) {
    drawn = QonYMadeTextDrawFlat(MadeText(), GetTextBytes(), image, k, placement);
  } else {
    QonZTccb* background = nullptr;
    const int32_t style = makerS_->GetStyle();
    if (style >= 4 && style <= 7) {
      {
        // The whole destination: its valid rectangle named (an empty one
        // copies nothing).
        QonZRecursiveLockGuard guard(image->GetLock());
        // The lock covers measuring and copying only; it is released before RenderUnderlay renders
        // another object.
        QonZRect whole;
        image->GetRect(&whole);
        background = image->GetSection()->DuplicateTccbRect(whole, image, false, -1, 0, nullptr);
      }
      // A failed underlay does not fail the drawing: the copy is dropped and the relief is drawn
      // with a null background.
      if (background && RenderUnderlay(background, k, placement) != 0) {
        background->DeleteSelf();
        background = nullptr;
      }
    }
    drawn = QonYBSText4DrawMetal(*makerS_, GetTextBytes(), image, k, placement, background);
    if (background) background->DeleteSelf();
  }
  return drawn != 0 ? 0 : kDrawFailed;
}

void QonYBSText4::SetTextColour(uint32_t colour) {
  if (makerS_) Unpack(colour, makerS_->textColour);
}
uint32_t QonYBSText4::GetTextColour() { return makerS_ ? Pack(makerS_->textColour) : 0; }
void QonYBSText4::SetBold(bool bold) {
  if (makerS_) makerS_->SetBold(bold ? 1 : 0);
}
// The weight has to be exactly 700; 600 or 800 answers false.
bool QonYBSText4::IsBold() { return makerS_ && makerS_->logFont.weight == 700; }
void QonYBSText4::SetItalic(uint8_t italic) {
  if (makerS_) makerS_->SetItalic(italic);
}
uint8_t QonYBSText4::IsItalic() { return makerS_ ? makerS_->logFont.italic : 0; }

void QonYBSText4::SetFaceName(const std::string& name, uint8_t charSet) {
  if (!makerS_) return;
  SetCharSet(charSet);
  makerS_->SetFaceName(name);
}

std::string QonYBSText4::GetFaceName() {
  if (!makerS_) return std::string();
  const char* f = makerS_->logFont.faceName;
  // The length is bounded by the array, so a name that fills it without a closing zero is still
  // read correctly.
  return std::string(f, strnlen(f, sizeof makerS_->logFont.faceName));
}

void QonYBSText4::SetCharSet(uint8_t charSet) {
  if (makerS_) makerS_->charSet = charSet;
}

// Without rebuild only the field changes. SetAngle differs: it resets the rendering in either case
// and ties just the new outline to the flag.
void QonYBSText4::SetAlignment(uint8_t alignment, bool rebuild) {
  if (!makerS_) return;
  makerS_->alignment = alignment;
  if (!rebuild) return;
  ResetRendering();
  if (GetTextBytes()) MakeOutline(1);
}

uint8_t QonYBSText4::GetAlignment() { return makerS_ ? makerS_->alignment : 0; }
int32_t QonYBSText4::GetLineSpacing() { return makerS_ ? makerS_->GetLineSpacing() : INT32_MIN; }
void QonYBSText4::SetOversample(int32_t on) {
  if (makerS_) makerS_->oversample = on;
}
int32_t QonYBSText4::GetOversample() { return makerS_ ? makerS_->oversample : 0; }

// Changes the scale while the text keeps its place. The placed rectangle must be fetched before
// SetPlacement replaces the placement it comes from.
void QonYBSText4::SetFontSize(int32_t width, int32_t height) {
  if (!makerS_) return;
  makerS_->SetSize(width, height);
  QonZRect placed;
  GetPlacedRect(&placed, nullptr);
  // Height 3600 gives scale 0.5 with no offset, so a placed rectangle (100,100,300,200) becomes
  // the layout rectangle (200,200,600,400). A height of zero or less uses scale 1.
  const double s = height / 7200.0;
  QonZScaleOffset p;
  p.Set(s > 0 ? s : 1.0, QonZVector2(0, 0));
  SetPlacement(p, nullptr);
  const QonZRect r = p.InverseTransformRect(placed);
  SetLayoutRect(r.left, r.top, r.right, r.bottom);
}

void QonYBSText4::GetFontSize(int32_t* width, int32_t* height) {
  if (width) *width = makerS_ ? makerS_->logFont.width : 0;
  if (height) *height = makerS_ ? makerS_->logFont.height : 0;
}

void QonYBSText4::SetFaceSubstituted(int32_t on) {
  if (makerS_) makerS_->faceSubstituted = on;
}
int32_t QonYBSText4::IsFaceSubstituted() { return makerS_ ? makerS_->faceSubstituted : 0; }

std::string QonYBSText4::GetRequestedFaceName() {
  // The two names differ only after a substitution; otherwise the current face is also the
  // requested one.
  if (!makerS_ || !makerS_->faceSubstituted) return GetFaceName();
  return std::string(makerS_->requestedFace, strnlen(makerS_->requestedFace, sizeof makerS_->requestedFace));
}

void QonYBSText4::SetAngle(double degrees, bool rebuild) {
  if (!makerS_) return;
  makerS_->angle = degrees;
  ResetRendering();
  if (GetTextBytes() && rebuild) MakeOutline(1);
}

double QonYBSText4::GetAngle() { return makerS_ ? makerS_->angle : 0.0; }
// Without a maker the array is left untouched, so the caller should fill it beforehand. The
// centre, origin and GetLayoutRectD behave alike.
void QonYBSText4::GetOutlineBox(double out[4]) {
  if (makerS_) std::copy_n(makerS_->outlineBox, 4, out);
}
void QonYBSText4::GetOutlineCentre(double out[2]) {
  if (makerS_) std::copy_n(makerS_->rotatedCentre, 2, out);
}
void QonYBSText4::GetOutlineOrigin(double out[2]) {
  if (makerS_) std::copy_n(makerS_->rotatedOrigin, 2, out);
}
int32_t QonYBSText4::GetLineCount() { return makerS_ ? makerS_->lineCount : 0; }

int32_t QonYBSText4::GetScaledFontSize(const QonZScaleOffset* outer) {
  if (!makerS_) return 0;
  QonZScaleOffset p;
  GetPlacement(&p, outer);
  // Scale 0.5 and design height 7300 give 18.25, answered as 18.
  return Trunc(p.GetScale() * makerS_->designHeight * 0.005);
}

int32_t QonYBSText4::GetDesignHeight() { return makerS_ ? makerS_->designHeight : 0; }

void QonYBSText4::SetLayoutRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (makerS_) makerS_->SetLayoutRect(left, top, right, bottom);
}

void QonYBSText4::SetLayoutRectD(double left, double top, double right, double bottom) {
  if (makerS_) makerS_->SetLayoutRectD(QonZVector2(left, top), QonZVector2(right, bottom));
}

void QonYBSText4::GetLayoutRectD(double out[4]) {
  if (!makerS_) return;
  QonZVector2 a, b;
  makerS_->GetLayoutRectD(&a, &b);
  out[0] = a.x, out[1] = a.y, out[2] = b.x, out[3] = b.y;
}

bool QonYBSText4::IsMetalActive() {
  if (!makerS_ || !metal_) return false;
  const int32_t s = makerS_->GetStyle();
  // The same range decides in RenderText whether a background is prepared and in ReadFrom what
  // SetWholeRect gets; change them together.
  return s >= 4 && s <= 7;
}

uint8_t QonYBSText4::GetEdgeStyle() { return makerS_ ? makerS_->edgeStyle : 0; }
uint32_t QonYBSText4::GetEdgeColour() { return makerS_ ? Pack(makerS_->edgeColour) : 0; }
bool QonYBSText4::SetEdgeStyle(uint8_t style) { return makerS_ && makerS_->SetEdgeStyle(style); }
uint32_t QonYBSText4::SetEdgeColour(uint32_t colour) {
  if (makerS_) Unpack(colour, makerS_->edgeColour);
  // Answers the colour passed in, not the previous one, and does so without a maker too.
  return colour;
}
void QonYBSText4::SetFillMode(int32_t mode) {
  if (makerS_) makerS_->fillMode = mode;
}
int32_t QonYBSText4::GetFillMode() { return makerS_ ? makerS_->fillMode : 0; }

int32_t QonYBSText4::SetCornerColour(int32_t index, uint32_t colour) {
  if (!makerS_ || index < 0 || index > 3) return 0;
  Unpack(colour, makerS_->corner[index]);
  return 1;
}

int32_t QonYBSText4::GetCornerColour(int32_t index, uint32_t* colour) {
  if (!makerS_ || index < 0 || index > 3 || !colour) return 0;
  *colour = Pack(makerS_->corner[index]);
  return 1;
}

// A null image is refused before it reaches the maker, so this call cannot take a texture away.
int32_t QonYBSText4::SetTexture(QonZTccb* image) { return makerS_ && image ? makerS_->SetTexture(image) : 0; }
QonZTccb* QonYBSText4::GetTexture() { return makerS_ ? makerS_->GetTexture() : nullptr; }
void QonYBSText4::SetShape(int32_t shape) {
  if (makerS_) makerS_->shape = shape;
}
int32_t QonYBSText4::GetShape() { return makerS_ ? makerS_->shape : -1; }

void QonYBSText4::SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  clipRect_ = QonZRect(left, top, right, bottom);
}

int16_t QonYBSText4::RenderUnderlay(QonZTccb* image, const QonZRect& rect, const QonZScaleOffset& transform) {
  if (!image) return -1;
  // The view that takes the layer's coordinates where the transform takes
  // this object's: the object's placement undone, then the transform.
  QonZScaleOffset own;
  GetPlacement(&own, nullptr);
  QonZScaleOffset view;
  // With own scale 2 and offset 10, and a transform of scale 1 and offset 5, s is 0.5 and the
  // view's offset 5 - 0.5 * 10 = 0. Object point 20 lies at 50 in the layer, and the view takes it
  // to 25, just as the transform does.
  const double s = transform.GetScale() / own.GetScale();
  const QonZVector2 o = own.GetOffset(), t = transform.GetOffset();
  if (view.Set(s, QonZVector2(t.x - s * o.x, t.y - s * o.y)) != 0) view = QonZScaleOffset();
  RenderingResultList results;
  QonZBSBase* below = GetPrevElement();
  if (!below) return -1;
  // The object below renders into a result list first; the image is touched only if that succeeds.
  int16_t st = below->Render(&results, rect, &view, ResolveMode(kModeByState));
  if (st == 0) st = RenderResultList(image, &results, false, 0);
  return st;
}
