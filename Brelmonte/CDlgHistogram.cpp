// The histogram tool window, its child and the value tip.
#include "Brelmonte/CDlgHistogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/drawing/LayerImageFile.h"
#include "QonBasicLibs/drawing/LookUpTableHolder.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/engine/QonEISScan.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "display/ui/QonXLayerDisp.h"
#include "ui/Cursor.h"
#include "ui/DataExchange.h"
#include "ui/DeviceContext.h"
#include "ui/Font.h"
#include "ui/SystemColors.h"
#include "ui/TrackBar.h"
#include "ui/WindowMessages.h"

namespace {

// Blend kinds of the elements at creation: keep the table, no table,
// difference, add with a ceiling.
constexpr uint32_t kKeep = 0x1000, kNoTable = 0x1001, kDifference = 0x200C, kAddCeiling = 0x200E;
// Indexed by layer element, and the same numbers are used throughout: 0 background, 1..3 the blue,
// green and red curves, 4 the grey strip, 5..7 the blue, red and green markers, 8 the centre
// marker, 9 the grid, 10 the line under the mouse. The markers run blue, red, green, unlike the
// curves.
constexpr uint32_t kBlendAtCreation[CDlgHistogramChild::kElementCount] = {
    kDifference, kNoTable, kNoTable, kNoTable, kNoTable, kNoTable, kNoTable, kAddCeiling, kAddCeiling, kAddCeiling,
    kNoTable};
constexpr uint8_t kGridOpacity = 100;
constexpr const char* kCaptionIdle = "ﾋｽﾄｸﾞﾗﾑ";
// Takes the level first, then the percentages in the order red, green, blue; CaptionAt has to pass
// them that way.
constexpr const char* kCaptionValues = "ﾋｽﾄｸﾞﾗﾑ [%d] R:%0.2f%%, G:%0.2f%%, B:%0.2f%%";

// A local static, built on first use and shared by all histogram windows, so setting a lookup
// replaces it for each of them.
CDlgHistogram::KeyLookup& KeyLookupSlot() {
  static CDlgHistogram::KeyLookup lookup;
  return lookup;
}

// The fill is in B, G, R, A order. Gives null when there is no default section, so callers test
// the result before drawing on it.
QonZTccb* NewImage(const uint8_t fill[4]) {
  QonYTccbSection* s = QonXTccbHost::GetDefaultSection();
  return s ? s->CreateTccb(4, fill, 4, -1, 0, nullptr) : nullptr;
}

// A copy of a picture made under its recursive lock.
QonZTccb* LockedClone(QonZTccb* t) {
  if (!t) return nullptr;
  QonZRecursiveLockGuard g(t->GetLock());
  return t->Clone(-1, 0, nullptr);
}

// Deletes a picture from its own section under its lock.
void LockedDelete(QonZTccb*& t) {
  if (!t) return;
  t->GetLock()->Lock();
  // No guard object is used here because a successful delete takes the lock away with the picture.
  // Only a failed one, non-zero, leaves a lock to release.
  if (t->GetSection()->DeleteTccb(t) != 0) t->GetLock()->Unlock();
  t = nullptr;
}

// Null for a missing layer, an index out of range or an element of another type. Callers use it as
// their test for whether the layers have been built.
QonZBSBitmap* BitmapAt(QonZLayer* layer, int32_t index) {
  if (!layer || index < 0 || index >= layer->GetCount()) return nullptr;
  QonZBSBase* e = layer->GetElement(index);
  return e && e->GetObjectType() == QonZBSBitmap::kType ? static_cast<QonZBSBitmap*>(e) : nullptr;
}

// Takes over the picture in either case: the element gets it, or it is deleted when there is no
// such element. Callers must not use or delete it afterwards.
void SetPicture(QonZLayer* layer, int32_t index, QonZTccb* t) {
  if (QonZBSBitmap* b = BitmapAt(layer, index)) {
    b->SetTccb(t, -1);
  } else if (t) {
    t->GetSection()->DeleteTccb(t);
  }
}

// Blend kind request on an element's holder: keep, drop the set, or build
// the kind into the set (made when missing).
void ApplyBlend(LookUpTableHolder* h, uint32_t kind) {
  if (!h || kind == kKeep) return;
  if (kind == kNoTable) {
    h->Reset();
    return;
  }
  h->GetOrCreate();
  h->HandleRequest(kind, false);
}

// A holder without a set reports kNoTable, so callers need no separate null test.
uint32_t SetType(const LookUpTableHolder* h) {
  const LookUpTableSet* s = h ? h->GetSet() : nullptr;
  return s ? s->GetType() : kNoTable;
}

std::shared_ptr<plat::Font> ArialTen() {
  plat::FontDescription d;
  // Point fonts are given in tenths of a point: 100 is 10 pt.
  d.height = 100;
  d.faceName = "Arial";
  return plat::Font::CreatePointFont(d);
}

QonZRect ToQon(const plat::Rect& r) { return QonZRect(r.left, r.top, r.right, r.bottom); }
plat::Rect ToPlat(const QonZRect& r) { return plat::Rect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

// ---- tip ------------------------------------------------------------------------------------

plat::DialogTemplate CHistogramToolTip::Template() {
  return plat::DialogTemplateBuilder("", 187, 90, plat::kWsPopup | plat::kWsBorder).Build();
}

CHistogramToolTip::~CHistogramToolTip() {
  if (IsAlive()) DestroyWindow();
}

void CHistogramToolTip::SetText(const std::string& text) {
  // The text is kept even without a window, and painting uses it once there is one.
  text_ = text;
  if (!IsAlive()) return;
  // Width taken by the borders, to be added because SetWindowPos sets the outer size. With 2
  // pixels of border, a text 60 wide gives 2 + 60 + 4 = 66.
  const int32_t frame = GetWindowRect().Width() - GetClientRect().Width();
  std::unique_ptr<plat::DeviceContext> dc = GetDC();
  plat::Size size{0, 0};
  if (dc) {
    std::shared_ptr<plat::Font> old = dc->SelectFont(ArialTen());
    size = dc->GetTextExtent(text_);
    // The earlier font goes back before the device context is released, so ArialTen is no longer
    // selected in it.
    dc->SelectFont(old);
    ReleaseDC(std::move(dc));
  }
  // The 4 extra pixels match the painting, which starts the text at (2, 2), and leave 2 on the far
  // side.
  SetWindowPos(plat::WindowHandle{}, 0, 0, frame + size.cx + 4, size.cy + 4,
               plat::kSwpNoMove | plat::kSwpNoZOrder | plat::kSwpNoActivate);
  InvalidateRect(nullptr, false);
}

plat::LResult CHistogramToolTip::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == plat::kWmPaint) {
    plat::PaintContext pc(*this);
    plat::DeviceContext& dc = pc.Dc();
    dc.FillRect(GetClientRect(), plat::SolidBrush(plat::Rgb(255, 255, 225)));
    std::shared_ptr<plat::Font> old = dc.SelectFont(ArialTen());
    dc.SetTextColor(plat::Rgb(0, 0, 0));
    dc.TextOut(2, 2, text_);
    dc.SelectFont(old);
    return 0;
  }
  return plat::Dialog::WindowProc(message, w, l);
}

// ---- child ------------------------------------------------------------------------------------

plat::DialogTemplate CDlgHistogramChild::Template() {
  return plat::DialogTemplateBuilder("", 187, 89, plat::kWsChild | plat::kWsVisible).Build();
}

CDlgHistogramChild::~CDlgHistogramChild() {
  // Destroying the window already frees the layer and the resources through OnDestroy. The deletes
  // below cover a child whose window was never created and do nothing after OnDestroy, since the
  // pointers are null by then.
  if (IsAlive()) DestroyWindow();
  delete m_layer;
  m_layer = nullptr;
  DeleteResources();
}

void CDlgHistogramChild::DeleteResources() {
  for (QonZTccb*& t : m_resource) LockedDelete(t);
}

bool CDlgHistogramChild::OnInitDialog() {
  QonNResizeDialog::OnInitDialog();
  if (plat::Window* parent = plat::Window::FromHandle(GetParent())) {
    const plat::Rect c = parent->GetClientRect();
    // Fills the parent's client area; the layers are laid out from this size, so it must be set
    // before UpdateLayers.
    SetWindowPos(plat::WindowHandle{}, 0, 0, c.Width(), c.Height(), plat::kSwpNoZOrder | plat::kSwpNoActivate);
  }
  m_tip.CreateFromTemplate(CHistogramToolTip::Template(), Handle());
  BuildLayers();
  UpdateLayers();
  return true;
}

void CDlgHistogramChild::BuildLayers() {
  delete m_layer;
  m_layer = nullptr;
  // Drops the resource pictures too. SetResourceImage therefore has to be called after the window
  // is created, or its pictures are lost here.
  DeleteResources();
  m_layer = new QonZLayer(nullptr);
  const uint8_t opaqueBlack[4] = {0, 0, 0, 255};
  for (int32_t i = 0; i < kElementCount; ++i) {
    // Each element starts as an opaque black picture. UpdateLayers replaces those from 1 up, so
    // element 0 stays the black background unless a resource picture is set for it.
    auto* b = new QonZBSBitmap(NewImage(opaqueBlack));
    // Both display flags: see-through (what lies below shows where the
    // picture is clear and its blend kind mixes it in) and shown.
    b->SetTransparent(1);
    b->SetDisplayFlag(1);
    ApplyBlend(b->GetLookUpTableHolder(), kBlendAtCreation[i]);
    // The layer owns the element once it is inserted; a non-zero result means it wasn't taken and
    // has to be deleted here.
    if (m_layer->InsertElement(b, m_layer->GetCount(), nullptr, nullptr, false, 0) != 0) delete b;
  }
}

// Rebuilds the pictures for the current client size, scale and data. It must run after a change to
// any of these and before the repaint, as OnPaint just draws the layer as it stands.
void CDlgHistogramChild::UpdateLayers() {
  if (!m_layer) return;
  const plat::Rect client = IsAlive() ? GetClientRect() : plat::Rect{};
  m_plotRect = QonZRect(client.left, client.top, client.right, client.bottom - kStripHeight);
  // Mode 1 uses the slider's scale; other modes take the drawer's own default.
  const double scale = m_scaleMode == 1 ? m_manualScale : m_drawer.GetDefaultScale();
  for (int32_t c = 0; c < 3; ++c)
    if (QonZTccb* t = m_drawer.MakeUpHistogramOnTccb(c, m_plotRect, scale)) SetPicture(m_layer, c + 1, t);

  m_stripRect = QonZRect(m_plotRect.left, m_plotRect.bottom, m_plotRect.right, m_plotRect.bottom + kStripHeight);
  const uint8_t clear[4] = {0, 0, 0, 0};
  const int32_t W = m_plotRect.Width();
  if (QonZTccb* strip = NewImage(clear)) {
    for (int32_t x = 0; x < W; ++x) {
      // Runs from black at the left towards white at the right: with W = 200, x = 100 gives 127
      // and x = 199 gives 253. For a zero width the loop body doesn't run, so there is no division
      // by zero.
      const uint8_t g = uint8_t((int64_t{x} * 255) / W);
      const uint8_t grey[4] = {g, g, g, 255};
      TccbFillVLine(strip, QonZPoint(x, m_stripRect.top), kStripHeight, grey);
    }
    SetPicture(m_layer, 4, strip);
  }

  // Each marker in its own channel's colour (B, G, R, A): blue, red, green,
  // and the white centre marker.
  static constexpr uint8_t kMarkerColour[4][4] = {
      {255, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 255, 255, 255}};
  for (int32_t e = 5; e <= 8; ++e) {
    // The element takes over the picture it is given, so it gets a clone and the resource stays
    // available for the next rebuild. Without a resource a bar two pixels wide is drawn around x =
    // 0, and the offset moves it into place.
    QonZTccb* picture = LockedClone(m_resource[e]);
    if (!picture && (picture = NewImage(clear)) != nullptr)
      TccbFillRect(picture, QonZRect(-1, 0, 1, kStripHeight), kMarkerColour[e - 5]);
    SetPicture(m_layer, e, picture);
  }
  MoveMarkers();
  // m_centerMarker is a fraction of the plot's width: 0.5 of 201 pixels gives 100.
  if (QonZBSBitmap* marker = BitmapAt(m_layer, 8))
    marker->SetOffset(QonZVector2(std::trunc(W * m_centerMarker), m_stripRect.top));

  if (QonZTccb* grid = QonDrawHistogram::MakeUpGridOnTccb(m_plotRect, scale)) {
    SetPicture(m_layer, 9, grid);
    if (QonZBSBitmap* b = BitmapAt(m_layer, 9)) {
      LookUpTableHolder* h = b->GetLookUpTableHolder();
      // A grid element without a table gets a plain one first, so that the opacity has a table to
      // work on.
      if (SetType(h) == kNoTable) h->GetOrCreate()->BuildTables(LookUpTableHolder::kRequestPlain);
      h->SetOpacity(kGridOpacity);
    }
  }

  QonZTccb* line = LockedClone(m_resource[10]);
  if (!line && (line = NewImage(clear)) != nullptr) {
    const uint8_t grey[4] = {128, 128, 128, 255};
    // Drawn at x = 0 and as high as the plot, so it stays clear of the strip; OnMouseMove moves it
    // by its offset.
    TccbFillVLine(line, QonZPoint(0, 0), m_plotRect.Height(), grey);
  }
  SetPicture(m_layer, 10, line);
}

void CDlgHistogramChild::MoveMarkers() {
  // Element 5 the blue byte, 6 the red, 7 the green; each keeps its y.
  const int32_t value[3] = {m_picked[0], m_picked[2], m_picked[1]};
  const int64_t W = m_plotRect.Width();
  // A byte of 0..255 is scaled to the width in whole pixels: 128 at W = 200 gives 25600 / 255 =
  // 100, and 255 gives 200. The division is done on integers, so the offset has no fraction.
  for (int32_t e = 5; e <= 7; ++e)
    if (QonZBSBitmap* b = BitmapAt(m_layer, e)) b->SetOffset(QonZVector2(double(W * value[e - 5] / 255), m_stripRect.top));
}

bool CDlgHistogramChild::IsHistogramDataDifferent(const QonZObjRef& a, const QonZObjRef& b) {
  const auto* x = dynamic_cast<const QonDrawHistogramData*>(a.object);
  const auto* y = dynamic_cast<const QonDrawHistogramData*>(b.object);
  // Missing data or another type counts as different, so setting null over null still goes through
  // to the drawer.
  if (!x || !y) return true;
  // The same object counts as unchanged without a look at its bins. Data altered in place is not
  // noticed; a new object is needed.
  if (x == y) return false;
  for (int32_t c = 0; c < 3; ++c) {
    const int32_t n = x->bins[c].GetCount();
    // Channels of unequal length within x also count as different, even if y matches them.
    if (n != y->bins[c].GetCount() || n != x->bins[0].GetCount()) return true;
    if (n > 0 && !std::equal(x->bins[c].GetData(), x->bins[c].GetData() + n, y->bins[c].GetData())) return true;
  }
  return false;
}

int16_t CDlgHistogramChild::SetHistogramData(QonZObjRef data) {
  // Equal data returns 0 at once, which saves rebuilding the pictures.
  if (!IsHistogramDataDifferent(m_drawer.GetHistogramData(), data)) return 0;
  const int16_t status = m_drawer.SetHistogramData(data);
  // If the drawer refuses the data, the three curves are hidden rather than left showing the
  // previous histogram.
  for (int32_t e = 1; e <= 3; ++e)
    if (QonZBSBitmap* b = BitmapAt(m_layer, e)) b->SetDisplayFlag(status == 0 ? 1 : 0);
  UpdateLayers();
  if (IsAlive()) InvalidateRect(nullptr, false);
  return status;
}

void CDlgHistogramChild::SetScaleMode(int32_t mode, bool redraw) {
  m_scaleMode = mode;
  UpdateLayers();
  if (redraw && IsAlive()) InvalidateRect(nullptr, false);
}

void CDlgHistogramChild::SetScale(double scale, bool redraw) {
  // The scale is kept in automatic mode too, and takes effect when mode 1 is set.
  m_manualScale = scale;
  UpdateLayers();
  if (redraw && IsAlive()) InvalidateRect(nullptr, false);
}

void CDlgHistogramChild::SetPickedColor(const uint8_t* bgr) {
  if (!bgr) return;
  // Three bytes are read, in the order blue, green, red. They are kept so that MoveMarkers can
  // place the markers again after a resize.
  std::copy(bgr, bgr + 3, m_picked);
  // Reordered for elements 5, 6 and 7, which are blue, red and green.
  const int32_t value[3] = {m_picked[0], m_picked[2], m_picked[1]};
  const int64_t W = m_plotRect.Width();
  for (int32_t e = 5; e <= 7; ++e)
    if (QonZBSBitmap* b = BitmapAt(m_layer, e))
      b->SetOffset(QonZVector2(double(W * value[e - 5] / 255), b->GetOffset().y));
  if (IsAlive()) {
    // Only the strip is repainted, since the markers lie there and the curves don't depend on the
    // picked colour.
    const plat::Rect r = ToPlat(m_stripRect);
    InvalidateRect(&r, true);
  }
}

void CDlgHistogramChild::SetCenterMarker(double position) {
  m_centerMarker = position;
  if (QonZBSBitmap* b = BitmapAt(m_layer, 8))
    b->SetOffset(QonZVector2(std::trunc(m_plotRect.Width() * position), b->GetOffset().y));
  if (IsAlive()) {
    const plat::Rect r = ToPlat(m_stripRect);
    InvalidateRect(&r, true);
  }
}

// The caller keeps its picture; two clones are made, one for m_resource and one for the element. A
// later UpdateLayers clones the resources again for 5..8 and 10 and leaves element 0 alone, while
// 1..4 and 9 are drawn afresh and don't use theirs. A null picture just removes the resource.
void CDlgHistogramChild::SetResourceImage(int32_t index, QonZTccb* picture, LookUpTableHolder* holder) {
  if (index < 0 || index >= kElementCount) return;
  LockedDelete(m_resource[index]);
  if (!picture) return;
  m_resource[index] = LockedClone(picture);
  QonZBSBitmap* element = BitmapAt(m_layer, index);
  if (!element) return;
  element->SetTccb(LockedClone(picture), -1);
  if (!holder) return;
  LookUpTableHolder* own = element->GetLookUpTableHolder();
  // SetOpacity makes the set when missing, turns a table-less set into an
  // opacity table below 255 and drops a plain opaque one.
  own->SetOpacity(holder->GetOpacity());
  // The opacity was set first because the kind decides what becomes of it. No table means the set
  // is dropped, opacity included; a plain table needs nothing further; other kinds are built into
  // the set.
  const uint32_t kind = SetType(holder);
  if (kind == kNoTable || kind == LookUpTableHolder::kRequestPlain) {
    if (kind == kNoTable) own->Reset();
    return;
  }
  ApplyBlend(own, kind);
}

std::string CDlgHistogramChild::CaptionAt(int32_t x) const {
  char text[160];
  auto percent = [&](int32_t c) {
    const uint32_t total = m_drawer.GetTotal(c);
    // An empty channel shows 0 instead of dividing by zero. A count of 50 in a total of 2000 gives
    // 2.50.
    return total == 0 ? 0.0 : double(m_drawer.GetCountAt(c, x, m_plotRect)) * 100.0 / double(total);
  };
  // Channel 2 is red and channel 0 blue, hence the falling order.
  std::snprintf(text, sizeof text, kCaptionValues, m_drawer.GetLevelAt(x, m_plotRect), percent(2), percent(1),
                percent(0));
  return text;
}

void CDlgHistogramChild::UpdateToolTip(bool show, plat::Point client) {
  if (!m_tip.IsAlive()) return;
  if (!show) {
    m_tip.ShowWindow(plat::kSwHide);
    return;
  }
  const plat::Point screen = ClientToScreen(client);
  // The tip goes to the right of and above the mouse. The size is provisional; SetText fits it to
  // the text before the window is shown below.
  m_tip.SetWindowPos(plat::kHwndTop, screen.x + 8, screen.y - 20, 120, 16, plat::kSwpNoActivate);
  char text[80];
  std::snprintf(text, sizeof text, "R:%u, G:%u, B:%u", m_drawer.GetCountAt(2, client.x, m_plotRect),
                m_drawer.GetCountAt(1, client.x, m_plotRect), m_drawer.GetCountAt(0, client.x, m_plotRect));
  m_tip.SetText(text);
  m_tip.SetWindowPos(plat::kHwndTop, 0, 0, 0, 0,
                     plat::kSwpShowWindow | plat::kSwpNoMove | plat::kSwpNoSize | plat::kSwpNoActivate);
  m_tip.UpdateWindow();
  // Remembered so that a mouse message for this same point doesn't hide the tip again in
  // OnMouseMove.
  m_lastMouse = client;
}

void CDlgHistogramChild::OnMouseMove(plat::Point p) {
  plat::SetCapture(Handle());
  // Mouse messages can arrive without a movement, for example when a window appears under the
  // pointer; only a real change of place hides the tip.
  if (p.x != m_lastMouse.x || p.y != m_lastMouse.y) UpdateToolTip(false, p);
  if (QonZBSBitmap* line = BitmapAt(m_layer, 10)) {
    QonZRect before;
    // Taken before the line moves. The union with its new place is repainted, otherwise the old
    // line would stay on screen.
    line->GetPlacedRect(&before, nullptr);
    const plat::Point screen = ClientToScreen(p);
    const plat::Rect mine = GetWindowRect();
    const bool inside = screen.x >= mine.left && screen.x < mine.right && screen.y >= mine.top && screen.y < mine.bottom;
    if (inside) {
      line->SetDisplayFlag(1);
      line->SetOffset(QonZVector2(p.x, line->GetOffset().y));
      m_lastMouse = p;
    } else {
      line->SetDisplayFlag(0);
      plat::ReleaseCapture();
      m_lastMouse = plat::Point{-1, -1};
      UpdateToolTip(false, p);
    }
    QonZRect after;
    line->GetPlacedRect(&after, nullptr);
    const plat::Rect both = ToPlat(before.GetUnionRect(after));
    RedrawWindow(&both, nullptr, plat::kRdwInvalidate | plat::kRdwErase | plat::kRdwUpdateNow);
    // Inside the window the frame's caption shows the values under the mouse; on leaving, it goes
    // back to the idle text.
    if (m_frame && m_frame->IsAlive()) m_frame->SetText(inside ? CaptionAt(p.x) : std::string(kCaptionIdle));
  }
  plat::ReleaseCapture();
}

void CDlgHistogramChild::OnPaint() {
  // Created even when there is no layer, since it is what marks the area as painted; otherwise
  // Windows would keep sending paint messages.
  plat::PaintContext pc(*this);
  if (m_layer) QonXGetLayerDisp().DrawLayer(&pc.Dc(), ToQon(pc.PaintRect()), m_layer);
}

void CDlgHistogramChild::OnLButtonDown(plat::Point client) { UpdateToolTip(true, client); }

void CDlgHistogramChild::OnDestroy() {
  delete m_layer;
  m_layer = nullptr;
  DeleteResources();
}

plat::LResult CDlgHistogramChild::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmPaint:
      OnPaint();
      return 0;
    case plat::kWmEraseBkgnd:
      // Reports the background as erased. The layers cover the client area, and erasing it first
      // would make it flicker.
      return 1;
    case plat::kWmMouseMove:
      OnMouseMove(plat::Point{plat::XFromLParam(l), plat::YFromLParam(l)});
      break;
    case plat::kWmLButtonDown:
      OnLButtonDown(plat::Point{plat::XFromLParam(l), plat::YFromLParam(l)});
      break;
    case plat::kWmDestroy: {
      const plat::LResult r = QonNResizeDialog::WindowProc(message, w, l);
      // The layers go after the base class has handled the message.
      OnDestroy();
      return r;
    }
    default:
      break;
  }
  return QonNResizeDialog::WindowProc(message, w, l);
}

// ---- frame ------------------------------------------------------------------------------------

plat::DialogTemplate CDlgHistogram::Template() {
  plat::DialogTemplateBuilder b("ヒストグラム", 230, 75, plat::kWsPopup | plat::kWsCaption | plat::kWsSysMenu |
                                                         plat::kWsThickFrame);
  b.ExStyle(plat::kWsExToolWindow);
  b.RadioButton(kIdAuto, "自動", 4, 3, 36, 13, plat::kBsPushLike | plat::kWsGroup);
  b.RadioButton(kIdManual, "手動設定", 42, 3, 44, 13, plat::kBsPushLike);
  b.Label(plat::kNoControlId, "表示方法", 88, 5, 34, 10, plat::kSsCenter);
  b.Control("msctls_trackbar32", kIdSlider, "", 124, 2, 102, 15,
            plat::kWsVisible | plat::kWsTabStop | plat::kTbsHorz | plat::kTbsNoTicks);
  b.Control("STATIC", kIdPlaceholder, "", 2, 19, 228, 56, plat::kWsVisible | plat::kSsBlackFrame);
  return b.Build();
}

void CDlgHistogram::SetKeyLookup(KeyLookup lookup) { KeyLookupSlot() = std::move(lookup); }

CDlgHistogram::~CDlgHistogram() {
  // Done while the members still exist, because OnDestroy reads the slider, the mode and the
  // window's place.
  if (IsAlive()) DestroyWindow();
}

bool CDlgHistogram::OnInitDialog() {
  QonNResizeDialog::OnInitDialog();
  m_child.m_frame = this;
  plat::Window* holder = plat::Window::FromHandle(GetDlgItem(kIdPlaceholder));
  if (holder) {
    // The child lives inside the placeholder, so its coordinates start at the placeholder's corner
    // and not at the frame's.
    m_child.CreateFromTemplate(CDlgHistogramChild::Template(), holder->Handle());
    m_child.ShowWindow(plat::kSwShow);
    const plat::Rect r = holder->GetWindowRect();
    m_placeholderOrigin = ScreenToClient(plat::Point{r.left, r.top});
  }
  m_minWidth = kMinimumWidth;
  // The height built from the template becomes the minimum, so it has to be measured before the
  // saved rectangle is applied.
  m_minHeight = GetWindowRect().Height();

  const QonGGlobal* g = GetQonGGlobal();
  QonGEnvironment defaults;
  const QonGEnvironment& env = g ? g->environment : defaults;
  m_mode = env.HistogramMode;
  m_slider = dynamic_cast<plat::TrackBar*>(plat::Window::FromHandle(GetDlgItem(kIdSlider)));
  if (m_slider) {
    m_slider->SetRange(0, 20, false);
    m_slider->SetPos(env.HistogramSliderPos, true);
    // The + 1 keeps the scale above zero: position 0 gives 0.0025 and position 20 gives 0.0525.
    m_child.SetScale((m_slider->GetPos() + 1) * 0.0025, true);
  }
  UpdateData(false);
  UpdateData(true);
  m_child.SetScaleMode(m_mode == 0 ? 0 : 1, true);
  if (plat::Window* s = plat::Window::FromHandle(GetDlgItem(kIdSlider))) s->EnableWindow(m_mode != 0);
  // Applied last, when the child and m_placeholderOrigin are ready for the size message this
  // causes. A saved left or top below 1 counts as no saved place.
  const QonZRect& saved = env.RectHistgramDialog;
  if (saved.left >= 1 && saved.top >= 1)
    SetWindowPos(plat::WindowHandle{}, saved.left, saved.top, saved.Width(), saved.Height(),
                 plat::kSwpNoZOrder | plat::kSwpNoRedraw | plat::kSwpNoActivate);
  return true;
}

void CDlgHistogram::DoDataExchange(plat::DataExchange& dx) {
  // A negative mode, which stands for no button, is shown and stored as automatic.
  int32_t mode = m_mode < 0 ? 0 : m_mode;
  dx.Radio(kIdAuto, mode);
  if (dx.Saving()) m_mode = mode < 0 ? 0 : mode;
}

bool CDlgHistogram::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if ((id == kIdAuto || id == kIdManual) && code == plat::kBnClicked) {
    OnModeClicked();
    return true;
  }
  return QonNResizeDialog::OnCommand(id, code, control);
}

void CDlgHistogram::OnModeClicked() {
  UpdateData(true);
  plat::Window* slider = plat::Window::FromHandle(GetDlgItem(kIdSlider));
  m_child.SetScaleMode(m_mode != 0 ? 1 : 0, true);
  if (slider) slider->EnableWindow(m_mode != 0);
}

void CDlgHistogram::OnSizing(int32_t edge, plat::Rect* p) {
  if (!p) return;
  const plat::Rect now = GetWindowRect();
  const bool narrow = p->Width() <= m_minWidth, low = p->Height() <= m_minHeight;
  const bool leftSide = edge == kEdgeLeft || edge == kEdgeTop || edge == kEdgeTopLeft || edge == kEdgeBottomLeft;
  const bool topSide = edge == kEdgeLeft || edge == kEdgeTop || edge == kEdgeTopLeft || edge == kEdgeTopRight;
  if (narrow) {
    // Dragging a left edge below the minimum puts it back where the window has it now. For the
    // other edges the left side is fixed and the right one is derived: left 100 with a minimum of
    // 300 gives right 400. The height below works the same way.
    if (leftSide) p->left = now.left;
    else p->right = p->left + m_minWidth;
  }
  if (low) {
    if (topSide) p->top = now.top;
    else p->bottom = p->top + m_minHeight;
  }
  InvalidateRect(nullptr, false);
}

void CDlgHistogram::LoadResources(const QonYPathSpecA& installFolder) {
  QonZStringEx2 text;
  installFolder.GetPathText(text);
  if (text.GetString()) LoadResources(std::string(text.GetString()));
}

void CDlgHistogram::LoadResources(const std::string& installFolder) {
  std::string path = installFolder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += "res/histres.qlf";
  std::unique_ptr<QonZLayer> loaded(LoadLayerImageFile(path.c_str(), 1, 0xFF, 4, nullptr, 0, 0, nullptr, -1, -1,
                                                       nullptr, true, true, true, false, false, nullptr));
  // If the file can't be loaded, the child goes on with the pictures it draws itself.
  if (!loaded) return;
  // The file's elements are matched to the child's by index. SetResourceImage clones them, so the
  // loaded layer can be freed at the end.
  for (int32_t i = 0; i < CDlgHistogramChild::kElementCount; ++i)
    if (QonZBSBitmap* b = BitmapAt(loaded.get(), i))
      m_child.SetResourceImage(i, b->GetTccb(-1), b->GetLookUpTableHolder());
  m_child.UpdateLayers();
  if (m_child.IsAlive()) m_child.InvalidateRect(nullptr, false);
}

// Draw data passes through unchanged, a scan result is copied into new draw data, and anything
// else gives an empty reference.
QonZObjRef CDlgHistogram::ToDrawData(const QonZObjRef& data) {
  if (dynamic_cast<QonDrawHistogramData*>(data.object)) return data;
  auto* scan = dynamic_cast<QonEISScanHistResult*>(data.object);
  if (!scan) return QonZObjRef();
  auto* d = new QonDrawHistogramData;
  // The pixel count comes from the first channel, with a negative one taken as 0.
  d->pixelCount = uint32_t(std::max(scan->channels[0].pixelCount, 0));
  for (int32_t c = 0; c < 3; ++c) {
    const QonZBuffer<uint32_t>& from = scan->channels[c].bins;
    const int32_t n = std::max(from.GetCount(), 0);
    // A channel that is empty or can't be allocated is left without bins.
    if (n > 0 && d->bins[c].Alloc(n, true)) std::copy(from.GetData(), from.GetData() + n, d->bins[c].GetData());
  }
  return QonZObjRef(d);
}

int16_t CDlgHistogram::SetHistogramData(QonZObjRef data) { return m_child.SetHistogramData(ToDrawData(data)); }

bool CDlgHistogram::PreTranslateMessage(plat::Message& m) {
  if (m.message == plat::kWmKeyDown && KeyLookupSlot() &&
      KeyLookupSlot()(uint32_t(m.wParam), uint32_t(m.lParam)) != -1) {
    if (plat::WindowHandle parent = GetParent())
      plat::PostMessage(parent, m.message, m.wParam, m.lParam);
    return true;
  }
  return QonNResizeDialog::PreTranslateMessage(m);
}

void CDlgHistogram::OnDestroy() {
  // Fetches the mode from the buttons, which is possible only while they still exist; WindowProc
  // therefore calls this before the base class.
  UpdateData(true);
  if (const QonGGlobal* g = GetQonGGlobal()) {
    QonGEnvironment copy;
    copy.Assign(g->environment);
    // A window never shown at this start has no place of its own to keep:
    // the one saved before stays (else none, and the next start places it
    // over the main window).
    if (m_shown) copy.RectHistgramDialog = ToQon(GetWindowRect());
    copy.HistogramMode = m_mode;
    if (m_slider) copy.HistogramSliderPos = m_slider->GetPos();
    SetGlobalEnvironment(copy);
  }
}

plat::LResult CDlgHistogram::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    // A press on the frame's own background (beside its buttons and
    // slider) drags the window: it moves without a window manager's title
    // bar too.
    case plat::kWmLButtonDown:
      m_dragOffset = plat::Point{plat::XFromLParam(l), plat::YFromLParam(l)};
      m_dragging = true;
      plat::SetCapture(Handle());
      return 0;
    case plat::kWmMouseMove:
      if (m_dragging) {
        const plat::Point at = plat::GetCursorPos();
        const plat::Point origin = ClientToScreen(plat::Point{0, 0});
        const plat::Rect r = GetWindowRect();
        // The window's corner keeps its distance from the client's.
        SetWindowPos(plat::WindowHandle{}, at.x - m_dragOffset.x - (origin.x - r.left),
                     at.y - m_dragOffset.y - (origin.y - r.top), 0, 0,
                     plat::kSwpNoZOrder | plat::kSwpNoSize | plat::kSwpNoActivate);
        return 0;
      }
      break;
    case plat::kWmLButtonUp:
      if (m_dragging) {
        // Cleared before the capture is released, which itself sends kWmCaptureChanged.
        m_dragging = false;
        plat::ReleaseCapture();
        return 0;
      }
      break;
    case plat::kWmCaptureChanged:
      // Losing the capture to another window ends the drag, since the button's release may then go
      // elsewhere.
      m_dragging = false;
      break;
    case plat::kWmSize:
      // Size messages also arrive during creation, before the child exists.
      if (m_child.IsAlive()) {
        const int32_t cx = plat::LoWord(uintptr_t(l)), cy = plat::HiWord(uintptr_t(l));
        // The placeholder reaches the client's bottom edge: sized by the
        // whole client height from its origin below the buttons, its
        // bottom (the grey strip and the plot's foot) would lie outside.
        const int32_t width = cx - m_placeholderOrigin.x;
        // A client shorter than the button row gives 0 instead of a negative height. With 200 and
        // an origin at 40 the child gets 160.
        const int32_t height = cy > m_placeholderOrigin.y ? cy - m_placeholderOrigin.y : 0;
        if (plat::Window* holder = plat::Window::FromHandle(GetDlgItem(kIdPlaceholder)))
          holder->MoveWindow(m_placeholderOrigin.x, m_placeholderOrigin.y, width, height, true);
        m_child.MoveWindow(0, 0, width, height, true);
        // Must follow MoveWindow, because the pictures are sized from the child's new client area.
        m_child.UpdateLayers();
        m_child.InvalidateRect(nullptr, false);
      }
      break;
    case kWmSizing:
      OnSizing(int32_t(w), reinterpret_cast<plat::Rect*>(l));
      // Tells Windows that the rectangle has been dealt with, so OnSizing's limits apply.
      return 1;
    case plat::kWmHScroll:
      if (m_slider) {
        const int32_t p = m_slider->GetPos();
        m_slider->SetPos(p, true);
        // Same formula as in OnInitDialog; the two have to stay alike, or a restored slider
        // position would give another scale.
        m_child.SetScale((p + 1) * 0.0025, true);
      }
      break;
    case plat::kWmShowWindow:
      if (w != 0) m_shown = true;
      break;
    case plat::kWmDestroy: {
      OnDestroy();
      break;
    }
    case plat::kWmEraseBkgnd: {
      if (auto* dc = reinterpret_cast<plat::DeviceContext*>(w))
        dc->FillRect(GetClientRect(), plat::SolidBrush(plat::GetSysColor(plat::kColorButtonFace)));
      return 1;
    }
    default:
      break;
  }
  return QonNResizeDialog::WindowProc(message, w, l);
}
