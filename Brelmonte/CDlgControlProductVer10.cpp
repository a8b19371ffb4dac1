// The develop control panel beside the preview.
#include "Brelmonte/CDlgControlProductVer10.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Brelmonte/BrelmonteFileData.h"
#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/CBrelDialogSupport.h"
#include "Brelmonte/CDlgProductSubPanels.h"
#include "QonG/QonGDPDA.h"
#include "QonG/QonGDPDist.h"
#include "QonG/QonGDPSetBrightness.h"
#include "QonG/QonGDPSetHotPixel.h"
#include "QonG/QonGDPSetSat.h"
#include "QonG/QonGDPSetSharp.h"
#include "QonG/QonGDPSetTone.h"
#include "QonG/QonGDPSetUserTone.h"
#include "QonG/QonGDPWB.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "QonG/QonGSliderText.h"
#include "ui/DataExchange.h"
#include "ui/Edit.h"
#include "ui/KeyState.h"

namespace brelwin {

namespace {

// Runs a develop panel with four method combos, two sliders, six page buttons and one sub-page at
// a time. Each SetDevelopParamXxx hands its group to the base class, reads the held group back and
// shows it in the controls; the matching getter goes the other way and collects the controls into
// the held group. GetDevelopParam runs those getters and copies the groups into the working set.
// User input reaches OnControlChanged, which either develops at once or only collects, and then
// shows the groups again. Calls written with BrelmonteControl:: touch the held group without
// reading any control, so the two forms are not interchangeable.
constexpr const char* kCameraText = "カメラ設定値(撮影時設定)";
constexpr const char* kManualText = "マニュアル指定";
constexpr const char* kManualWBText = "マニュアル指定(グレー点指定)";
constexpr const char* kMonoText = "モノクロ";
// Index of the manual preset in the WB, sharpness and tone groups; in the saturation group it is
// 3. The same number serves as preset index, as method number and as item data of the combo row.
constexpr int32_t kManual = 2;
constexpr int32_t kManualSat = 3;

// A null item or a null title string gives an empty text, since building a std::string from a null
// pointer is undefined.
std::string ItemTitle(const QonGDPBase* item) { return item && item->title.GetString() ? item->title.GetString() : ""; }

// The set itself must not be null, so callers test it first. A null entry counts as not valid, and
// the entry may be used once this has returned true.
template <class Set>
bool IsValidAt(const Set* set, int32_t i) {
  const auto* p = set->GetAt(i);
  return p && p->valid;
}

// Uses the same fraction list as the exposure slider's menu, so the info text and the menu entries
// follow one notation.
std::string Formatted(double value) {
  QonZStringEx2 text;
  FormatSignedValue(value, &text, kExposureFractions);
  return text.GetString() ? text.GetString() : "";
}

// Compares relative to the larger magnitude. 0.1 * 3 and 0.3 count as equal, but 0 and 1e-12 do
// not, because the tolerance there is only 1e-22. The plain test comes first so that two equal
// infinities pass, as their difference is NaN. A NaN equals nothing.
bool NearlyEqual(double a, double b) {
  if (a == b) return true;
  return std::fabs(a - b) <= 1e-10 * std::fmax(std::fabs(a), std::fabs(b));
}

// Default for m_clock, which StoreReserveParam uses for its titles. localtime_r fills the caller's
// structure instead of a shared static one.
std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

// The manual preset of source into the held set's manual preset.
void CopyManual(QonGDPSetWB* held, const QonGDPSetWB* source) { held->SetAt(kManual, source->GetAt(kManual)); }
// Starts from the held preset and replaces only the five values, so whatever else the held preset
// carries stays. If SetValues returns anything but 0, the held preset is left as it was. Both sets
// must have an entry at the manual index.
void CopyManual(QonGDPSetSharp* held, const QonGDPSetSharp* source) {
  const QonGDPSharp* s = source->GetAt(kManual);
  QonGDPSharp copy(*held->GetAt(kManual));
  if (copy.SetValues(s->SharpFactor, s->SharpDetail, s->NoiseLevel, s->NRFactor, s->AntiCromaFactor) == 0)
    held->SetAt(kManual, &copy);
}
// Same rule as for sharpness: the held preset is copied, its four curve values replaced, and the
// copy stored only when SetValues accepts them.
void CopyManual(QonGDPSetTone* held, const QonGDPSetTone* source) {
  const QonGDPTone* s = source->GetAt(kManual);
  QonGDPTone copy(*held->GetAt(kManual));
  if (copy.SetValues(s->Contrast, s->ContrastCenter, s->ContrastGamma, s->BaseCurve) == 0) held->SetAt(kManual, &copy);
}
// The saturation group keeps its manual preset at index 3, not 2. Here the values are a matrix and
// the ManualSet that goes with it.
void CopyManual(QonGDPSetSat* held, const QonGDPSetSat* source) {
  const QonGDPSat* s = source->GetAt(kManualSat);
  QonGDPSat copy(*held->GetAt(kManualSat));
  if (copy.SetMatrix(&s->M, s->ManualSet) == 0) held->SetAt(kManualSat, &copy);
}

}  // namespace

// Places and sizes are dialog units, turned into pixels by MapDialogRect. The result is kept in
// m_template, because ReplaceTemplateCombo and ContentRect look the controls up there after the
// window has been made.
plat::DialogTemplate CDlgControlProductVer10::PanelTemplate() {
  plat::DialogTemplateBuilder b("", 489, 512, plat::kWsChild | plat::kDsControl);
  b.Font("ＭＳ Ｐゴシック", 9);
  // One column, as narrow as a slider, so that the panel fits a side column
  // (it scrolls where the column is shorter): the method combos with their
  // labels, the two sliders, the page buttons in two rows, the page.
  b.Label(plat::kNoControlId, "WB", 4, 7, 30, 10);
  b.ComboBox(kIdWBCombo, 36, 6, 128, 160, plat::kCbsDropDownList | plat::kWsVScroll | plat::kWsTabStop);
  b.Label(plat::kNoControlId, "調子", 4, 25, 30, 10);
  b.ComboBox(kIdToneCombo, 36, 24, 128, 160, plat::kCbsDropDownList | plat::kWsVScroll | plat::kWsTabStop);
  b.Label(plat::kNoControlId, "Sharp", 4, 43, 30, 10);
  b.ComboBox(kIdSharpCombo, 36, 42, 128, 160, plat::kCbsDropDownList | plat::kWsVScroll | plat::kWsTabStop);
  b.Label(plat::kNoControlId, "彩度", 4, 61, 30, 10);
  b.ComboBox(kIdColorCombo, 36, 60, 128, 160, plat::kCbsDropDownList | plat::kWsVScroll | plat::kWsTabStop);
  // The two sliders' places, each the size of its slider's own dialog.
  b.Label(kIdExposurePlace, "", 4, 80, 116, 28, plat::kSsLeft);
  b.Label(kIdLpfPlace, "", 4, 110, 160, 54, plat::kSsLeft);
  // The page buttons: one radio group, push-like, three to a row.
  static const char* const kPageNames[kPageCount] = {"露出", "WB", "Sharp", "調子", "Color", "現像"};
  // Column is i % 3 and row is i / 3: button 4 lands at x = 4 + 54 = 58, y = 168 + 16 = 184. The
  // names must stay in the order of the page indexes, since the pressed button's position becomes
  // m_page and is handed to ShowPage. Only the first button starts a group, so the six exclude one
  // another.
  for (int32_t i = 0; i < kPageCount; ++i)
    b.RadioButton(kIdFirstPageButton + i, kPageNames[i], 4 + (i % 3) * 54, 168 + (i / 3) * 16, 52, 14,
                  plat::kBsPushLike | (i == 0 ? uint32_t(plat::kWsGroup) : 0u));
  // This area reaches furthest right (168) and down (202 + 310 = 512) of all the controls, so it
  // sets the size the panel scrolls over.
  b.Label(kIdPageArea, "", 0, 202, 168, 310, plat::kSsLeft);
  return b.Build();
}

CDlgControlProductVer10::CDlgControlProductVer10(BrelmonteMain* owner)
    : CDlgControlProduct(owner), m_lpfSlider(cbrel::EditSliderTemplate()), m_clock(LocalNow),
      m_template(PanelTemplate()) {
  // The combos hold a plain pointer to the panel; the destructor sets it back to null.
  for (CComboBox4CtrlProduct* c : {&m_wbCombo, &m_sharpCombo, &m_colorCombo, &m_toneCombo}) c->m_owner = this;
  // The program's sub-panels unless the program installed other windows.
  if (!m_windowFactory) m_windowFactory = ProductSubPanelFactory();
  hasExposureSubPanel = false;
  exposureOffset = 0.0;
}

// Pages go first, then the combos lose their pointer to the panel before their windows are
// destroyed, then come the tool windows and the panel's own window. DestroyWindow is called here,
// while the members and this class's overrides still exist; in a base destructor, virtual calls
// would no longer reach them.
CDlgControlProductVer10::~CDlgControlProductVer10() {
  for (int32_t i = kPageCount - 1; i >= 0; --i) ReleaseWindow(m_pages[i]);
  for (CComboBox4CtrlProduct* c : {&m_wbCombo, &m_sharpCombo, &m_colorCombo, &m_toneCombo}) c->m_owner = nullptr;
  m_exposureSlider.DestroyWindow();
  m_lpfSlider.DestroyWindow();
  m_pageArea.DestroyWindow();
  for (CComboBox4CtrlProduct* c : {&m_toneCombo, &m_colorCombo, &m_sharpCombo, &m_wbCombo}) c->DestroyWindow();
  // The tool windows go before the panel's own window (base destructor).
  ReleaseWindow(m_hotPixelDlg);
  ReleaseWindow(m_hilightDlg);
  ReleaseWindow(m_thirdDlg);
  ReleaseWindow(m_rgbToneDlg);
  ReleaseWindow(m_toneDlg);
  DestroyWindow();
}

// The resource manager is stored before the window is created, because OnInitDialog passes it to
// both sliders.
bool CDlgControlProductVer10::Create(plat::WindowHandle parent, TccbResMgr* resMgr) {
  m_resMgr = resMgr;
  return CreateFromTemplate(m_template, parent);
}

// The panel's own copy of the parameter set, made in SetDevelopParam. It is null while no set is
// loaded, and callers test for that.
QonGDevelopParam* CDlgControlProductVer10::Working() const {
  return static_cast<QonGDevelopParam*>(m_developParamRef.object);
}

// ---- construction and layout ----------------------------------------------------------------

void CDlgControlProductVer10::ReplaceTemplateCombo(int32_t id, CComboBox4CtrlProduct& combo) {
  // Swaps a combo made from the template for the panel's own combo class, with the same id, place
  // and style. It does nothing when the id has no window or the combo already exists, so a
  // repeated call is harmless.
  plat::Window* old = plat::Window::FromHandle(GetDlgItem(id));
  if (old == nullptr || combo.IsAlive()) return;
  const plat::DialogControlTemplate* entry = nullptr;
  for (const auto& c : m_template.controls)
    if (c.id == id) entry = &c;
  // The template's height is the dropped list's, which the combo takes
  // from its creation.
  const plat::Rect r = MapDialogRect(plat::Rect{entry->x, entry->y, entry->x + entry->cx, entry->y + entry->cy});
  // The neighbour in the Z order has to be read while the old window still exists. The new combo
  // is put behind it below, because the Tab order of a dialog follows the Z order and a new child
  // would otherwise change it.
  const plat::WindowHandle before = old->GetWindow(plat::kGwHwndPrev);
  const uint32_t style = entry->style | plat::kWsChild | plat::kWsVisible;
  // The old window goes before the new one is made, so that two children never share the id and
  // GetDlgItem finds the new combo.
  old->DestroyWindow();
  combo.SetWindowFont(DialogFont());
  if (!combo.Create(entry->exStyle, "", style, r, Handle(), id)) return;
  combo.SetWindowFont(DialogFont());
  // The qualified name calls plat::Window's version directly and passes by any override in the
  // combo class.
  combo.plat::Window::SetWindowPos(before ? before : plat::kHwndBottom, 0, 0, 0, 0,
                                   plat::kSwpNoMove | plat::kSwpNoSize | plat::kSwpNoActivate);
}

// UpdateData(true) therefore only sets m_page from the pressed button, and UpdateData(false) only
// presses the button of m_page. Code that assigns m_page must call UpdateData(false) before
// anything calls UpdateData(true), or the old page number comes back.
void CDlgControlProductVer10::DoDataExchange(plat::DataExchange& dx) {
  // The controls are bound once (OnInitDialog); the radio group here.
  dx.Radio(kIdFirstPageButton, m_page);
}

// Controls are built before the layout and the first page, which use them, and m_initialised is
// set near the end. A slider that could not be created simply stays not alive; the methods that
// show or collect values test for that.
bool CDlgControlProductVer10::OnInitDialog() {
  plat::Dialog::OnInitDialog();
  ReplaceTemplateCombo(kIdWBCombo, m_wbCombo);
  ReplaceTemplateCombo(kIdSharpCombo, m_sharpCombo);
  ReplaceTemplateCombo(kIdColorCombo, m_colorCombo);
  ReplaceTemplateCombo(kIdToneCombo, m_toneCombo);
  cbrel::SubclassDlgItem(*this, kIdPageArea, m_pageArea);

  // The false-colour slider.
  plat::Window* lpfPlace = plat::Window::FromHandle(GetDlgItem(kIdLpfPlace));
  if (m_lpfSlider.Create(kIdLpfSlider, Handle(), m_resMgr, lpfPlace, "%3.0f", "PROD_LPF")) {
    // GetDevelopParamDA and OnSliderNotify accept exactly this range, 0 to 256, for lpfLevel. The
    // 128 below is only a starting position, until SetDevelopParamDA shows the level of an active
    // preset.
    m_lpfSlider.SetRange(0.0, 256.0);
    m_lpfSlider.SetStep(1.0);
    m_lpfSlider.SetPageStep(25.0);
    m_lpfSlider.SetValue(128.0);
    m_lpfSlider.Edit().m_defaultValue = 80.0;
    // The slider's name: the false-colour suppression it sets.
    if (plat::Window* caption = plat::Window::FromHandle(m_lpfSlider.GetCaptionStatic())) caption->SetText("偽色抑制");
  }
  // The exposure slider.
  plat::Window* exposurePlace = plat::Window::FromHandle(GetDlgItem(kIdExposurePlace));
  if (m_exposureSlider.Create(kIdExposureSlider, Handle(), m_resMgr, exposurePlace, "%1.2f", "PROD_EXPOSURE")) {
    double lower = -2.0, upper = 2.0;
    // The -2 to 2 above stands wherever this call leaves a limit unchanged. The page step is a
    // tenth of the range, so 0.4 for -2 to 2.
    GetBiasEVLimits(&lower, &upper);
    m_exposureSlider.SetRange(lower, upper);
    m_exposureSlider.SetStep(0.1);
    m_exposureSlider.SetPageStep((upper - lower) * 0.1);
    m_exposureSlider.SetExposureValue(0.0);
    m_exposureSlider.Edit().m_defaultValue = 0.0;
    m_exposureSlider.ClearMenu();
    // The list ends with a null pointer, which ends the loop.
    for (const char* const* t = kExposureFractions; *t; ++t) m_exposureSlider.AddMenuItem(*t);
    m_exposureSlider.BuildFractionTable();
    // The record needs the same limits as the slider, because ApplyExposureRecord later writes the
    // record's range back to the slider.
    exposureSlider.rangeMin = lower;
    exposureSlider.rangeMax = upper;
  }

  exposureOffset = 0.0;
  UpdateData(false);
  InitLayout();

  // The tone-curve window is made at once, hidden.
  if (CDlgControlProductWindow* tone = MakeWindowObject(kToneCurve)) {
    // The holder takes the object before its window is made. From here on HeldWindow finds it, and
    // the destructor releases it.
    m_toneDlg.SetLocked(tone);
    tone->CreateFromTemplateId(TemplateOf(kToneCurve), this);
  }
  // These three values, not the windows themselves, decide later which tool windows receive and
  // deliver user tone. They must be kept in step with each ShowWindow call.
  m_toneDlgShow = plat::kSwHide;
  m_rgbToneDlgShow = plat::kSwHide;
  m_thirdDlgShow = plat::kSwHide;

  // Raises the combos and sliders above the template's other controls, among them the labels that
  // mark their places. The element type is spelled out because the pointers have different types
  // and the list could not be deduced.
  for (plat::Window* w : std::initializer_list<plat::Window*>{&m_wbCombo, &m_sharpCombo, &m_colorCombo, &m_toneCombo,
                                                              &m_lpfSlider, &m_exposureSlider})
    if (w->IsAlive())
      w->plat::Window::SetWindowPos(plat::kHwndTop, 0, 0, 0, 0,
                                    plat::kSwpNoSize | plat::kSwpNoMove | plat::kSwpNoActivate);

  // The panel creates the method combos and switches their hover preview
  // on (it develops only with automatic apply).
  SetHoverPreview(true);
  // The inner block ends the library lock before SetAutoApply runs, since that takes the lock
  // itself. Without a library the value stays false.
  bool autoPreview = false;
  {
    QonGLibraryLockGuard guard;
    if (guard.Get()) autoPreview = guard.Get()->environment.AutoPreview;
  }
  SetAutoApply(autoPreview ? 1 : 0, true);
  // The scroll bars of a column smaller than the panel (hidden while the
  // whole panel fits).
  const plat::Rect none{0, 0, 0, 0};
  m_vScroll.Create(0, "", plat::kWsChild | plat::kSbsVert, none, Handle(), kIdVScroll);
  m_hScroll.Create(0, "", plat::kWsChild | plat::kSbsHorz, none, Handle(), kIdHScroll);
  // Set only now, because the size message and SetAutoApply test it: sizes that arrive during
  // creation must not lay out scroll bars that do not exist yet.
  m_initialised = 1;
  UpdateScrollBars();
  return true;
}

// ---- scrolling in a small column ------------------------------------------------------------

plat::Rect CDlgControlProductVer10::ContentRect() const {
  // The controls of the template (the page area holds the pages) with a
  // margin of 4 dialog units, at offset 0.
  plat::Rect units{0, 0, 0, 0};
  // Takes the furthest right and bottom edge of the template's controls, whatever the present
  // scroll offset. With the page area at 168 by 512 units the content is 172 by 516 units before
  // it is turned into pixels. A combo counts with its dropped height, but the lowest one ends at
  // 60 + 160 = 220.
  for (const plat::DialogControlTemplate& c : m_template.controls)
    units = plat::Rect{0, 0, std::max<int32_t>(units.right, c.x + c.cx), std::max<int32_t>(units.bottom, c.y + c.cy)};
  return MapDialogRect(plat::Rect{0, 0, units.right + 4, units.bottom + 4});
}

void CDlgControlProductVer10::UpdateScrollBars() {
  if (!m_vScroll.IsAlive() || !m_hScroll.IsAlive()) return;
  const plat::Rect content = ContentRect();
  const plat::Rect client = GetClientRect();
  // At least 12 pixels wide, also where the system reports less.
  const int32_t bar = std::max(plat::GetSystemMetrics(plat::kSmCxVScroll), 12);
  bool needH = content.Width() > client.Width(), needV = content.Height() > client.Height();
  // A bar takes room from the other direction, so showing one can make the other necessary.
  // Content 300 x 500 in a client of 305 x 400 with a bar of 17 needs the vertical bar; only 288
  // pixels of width remain, so the horizontal one is needed too.
  if (needV && !needH) needH = content.Width() > client.Width() - bar;
  if (needH && !needV) needV = content.Height() > client.Height() - bar;
  const int32_t viewW = std::max(0, client.Width() - (needV ? bar : 0));
  const int32_t viewH = std::max(0, client.Height() - (needH ? bar : 0));
  // Both flags must be set before ScrollContentTo is called below, because its clamp treats a bar
  // that is not shown as position 0.
  m_hScrollShown = needH;
  m_vScrollShown = needV;
  const auto place = [&](plat::ScrollBar& b, bool need, const plat::Rect& r, int32_t size, int32_t view) {
    if (!need) {
      b.ShowWindow(plat::kSwHide);
      return;
    }
    plat::ScrollInfo info;
    info.mask = plat::kSifAll;
    info.min = 0;
    // The range is inclusive and the page is the visible size, so by the scroll bar convention the
    // last position is size - view: for 516 and 400 that is 515 - 400 + 1 = 116.
    info.max = size - 1;
    info.page = uint32_t(std::max(1, view));
    info.pos = &b == &m_vScroll ? m_scrollY : m_scrollX;
    b.SetScrollInfo(info, true);
    b.SetWindowPos(plat::kHwndTop, r.left, r.top, r.Width(), r.Height(), plat::kSwpNoActivate | plat::kSwpShowWindow);
  };
  place(m_vScroll, needV, plat::Rect{viewW, 0, viewW + bar, viewH}, content.Height(), viewH);
  place(m_hScroll, needH, plat::Rect{0, viewH, viewW, viewH + bar}, content.Width(), viewW);
  // Moves the content to a position that is valid for the new size. A direction without a bar goes
  // back to 0, so nothing stays scrolled out of sight once the column has grown.
  ScrollContentTo(needH ? m_scrollX : 0, needV ? m_scrollY : 0);
}

// The only place that changes the scroll offset. Each value is limited to what its bar allows, and
// the children are moved by the difference to the offset they already have.
void CDlgControlProductVer10::ScrollContentTo(int32_t x, int32_t y) {
  const auto clamp = [](const plat::ScrollBar& b, bool shown, int32_t v) {
    if (!b.IsAlive() || !shown) return 0;
    return std::clamp(v, 0, std::max(0, b.State().MaxPos()));
  };
  x = clamp(m_hScroll, m_hScrollShown, x);
  y = clamp(m_vScroll, m_vScrollShown, y);
  // With an offset of 40 and a wanted position of 100, dy is 60 and a child at y = 84 goes to 24.
  // Moving by the full position instead would add up with each call.
  const int32_t dx = x - m_scrollX, dy = y - m_scrollY;
  // The bars are set even when nothing moves, so that the thumb returns to the limited position if
  // the request went beyond the end.
  if (m_hScroll.IsAlive()) m_hScroll.SetScrollInfo(plat::ScrollInfo{plat::kSifPos, 0, 0, 0, x, 0}, true);
  if (m_vScroll.IsAlive()) m_vScroll.SetScrollInfo(plat::ScrollInfo{plat::kSifPos, 0, 0, 0, y, 0}, true);
  if (dx == 0 && dy == 0) return;
  m_scrollX = x;
  m_scrollY = y;
  for (plat::WindowHandle h : Children()) {
    // The two bars are children as well, but they stay at the edges of the client area.
    if (h == m_vScroll.Handle() || h == m_hScroll.Handle()) continue;
    plat::Window* c = plat::Window::FromHandle(h);
    if (c == nullptr) continue;
    const plat::Rect r = cbrel::RectInParent(*c);
    c->SetWindowPos({}, r.left - dx, r.top - dy, 0, 0, plat::kSwpNoSize | plat::kSwpNoZOrder | plat::kSwpNoActivate);
  }
  InvalidateRect(nullptr, true);
}

// ScrolledPosition returns false for a code that yields no position, and nothing moves then. The
// other direction keeps its offset.
void CDlgControlProductVer10::OnScroll(bool vertical, uint32_t code) {
  int32_t pos = 0;
  if (!cbrel::ScrolledPosition((vertical ? m_vScroll : m_hScroll).State(), code, &pos)) return;
  if (vertical) ScrollContentTo(m_scrollX, pos);
  else ScrollContentTo(pos, m_scrollY);
}

void CDlgControlProductVer10::InitLayout() {
  bool hasManual = false;
  // The manual row of the saturation combo is there from the start, unlike in the other three
  // combos, where it appears only while manual is the method. The loop looks for item data 3 so
  // that the row is not added twice.
  if (m_colorCombo.IsAlive()) {
    const int32_t n = int32_t(m_colorCombo.SendMessage(plat::kCbGetCount));
    for (int32_t i = 0; i < n && !hasManual; ++i)
      hasManual = m_colorCombo.SendMessage(plat::kCbGetItemData, plat::WParam(i)) == kManualSat;
    if (!hasManual) {
      const auto row = m_colorCombo.SendMessage(plat::kCbAddString, 0, plat::LParam(kManualText));
      m_colorCombo.SendMessage(plat::kCbSetItemData, plat::WParam(row), kManualSat);
    }
  }
  for (int32_t id = kIdFirstPageButton; id <= kIdLastPageButton; ++id)
    if (plat::Window* b = plat::Window::FromHandle(GetDlgItem(id))) b->ShowWindow(plat::kSwShow);
  // ShowPage does not touch m_page, so the number is set and written to the buttons afterwards to
  // show the first one pressed.
  ShowPage(0, false);
  PlacePages();
  m_page = 0;
  UpdateData(false);
}

// ---- pages ----------------------------------------------------------------------------------

CDlgControlProductWindow* CDlgControlProductVer10::Page(int32_t index) const {
  // Gives a page only if the index is in range, an object is held and its window is alive. Callers
  // can therefore use GetPanelWindow() of the result with no further test, and skip pages that are
  // not open by testing for null.
  if (index < 0 || index >= kPageCount) return nullptr;
  CDlgControlProductWindow* p = HeldWindow(m_pages[index]);
  if (p == nullptr) return nullptr;
  plat::Window* w = p->GetPanelWindow();
  return w && w->IsAlive() ? p : nullptr;
}

// Replaces the open page by another. The controls are collected first, while the old page still
// exists, because its values are lost with its window. An index out of range, or a page that
// cannot be made, leaves the panel without a page.
void CDlgControlProductVer10::ShowPage(int32_t page, bool manual) {
  GetDevelopParam();
  for (QonZObjRef& holder : m_pages)
    if (CDlgControlProductWindow* p = HeldWindow(holder))
      if (plat::Window* w = p->GetPanelWindow(); w && w->IsAlive()) w->DestroyWindow();
  // All holders are emptied in a second pass, after the windows are gone, so that no more than one
  // page object is held at a time.
  for (QonZObjRef& holder : m_pages) holder.SetLocked(nullptr);
  if (page < 0 || page >= kPageCount) return;
  CDlgControlProductWindow* object = MakeWindowObject(page);
  if (object == nullptr) return;
  // The page is held while its window is being created and let go again if that fails, so that a
  // holder does not keep a page without a window.
  m_pages[page].SetLocked(object);
  if (!object->CreateFromTemplateId(TemplateOf(page), this)) {
    m_pages[page].SetLocked(nullptr);
    return;
  }
  PushGroupsToPages(manual);
  PlacePages();
}

void CDlgControlProductVer10::PlacePages() {
  if (!m_pageArea.IsAlive()) return;
  // The page area scrolls with the other children, so its present place already includes the
  // scroll offset and the page can take it as it is.
  const plat::Rect r = cbrel::RectInParent(m_pageArea);
  for (int32_t i = 0; i < kPageCount; ++i)
    if (CDlgControlProductWindow* p = Page(i))
      p->GetPanelWindow()->SetWindowPos(plat::kHwndTop, r.left, r.top, r.Width(), r.Height(), plat::kSwpShowWindow);
  // The scroll bars stay over the page.
  for (plat::ScrollBar* b : {&m_vScroll, &m_hScroll})
    if (b->IsAlive() && (b == &m_vScroll ? m_vScrollShown : m_hScrollShown))
      b->SetWindowPos(plat::kHwndTop, 0, 0, 0, 0, plat::kSwpNoMove | plat::kSwpNoSize | plat::kSwpNoActivate);
}

void CDlgControlProductVer10::PushGroupsToPages(bool manual) {
  // Read through the base class on purpose: this class's own getters would first collect the
  // controls, and a page that has only just been made would overwrite the held values with its
  // initial ones.
  QonGDPSetBrightness* brightness = BrelmonteControl::GetDevelopParamBrightness();
  QonGDPSetDA* da = BrelmonteControl::GetDevelopParamDA();
  const QonGDPDA* item = nullptr;
  if (da) {
    const int32_t m = int32_t(da->GetMethod());
    // The method number is used as an index, so it is checked first. Outside 0 to 8 the pages get
    // a null item.
    if (m >= 0 && m <= 8) item = da->GetAt(m);
  }
  const bool active = IsLpfActive();
  if (CDlgControlProductWindow* p = Page(kPageExposure)) {
    p->SetBrightnessState(brightness && IsValidAt(brightness, 0));
    p->SetExposureBase(exposureOffset);
    // The exposure page gets the item only while the false-colour slider is active, the develop
    // page below gets it in either case.
    p->SetDemosaicItem(active ? item : nullptr, active);
  }
  if (CDlgControlProductWindow* p = Page(kPageWB)) p->SetWBSet(BrelmonteControl::GetDevelopParamWB(), manual);
  if (CDlgControlProductWindow* p = Page(kPageSharp)) p->SetSharpSet(BrelmonteControl::GetDevelopParamSharp(), manual);
  if (CDlgControlProductWindow* p = Page(kPageTone)) {
    p->SetToneSet(BrelmonteControl::GetDevelopParamTone(), manual);
    p->SetUserToneSet(BrelmonteControl::GetDevelopParamUserTone());
  }
  if (CDlgControlProductWindow* p = Page(kPageColor)) p->SetSatSet(BrelmonteControl::GetDevelopParamSat(), manual);
  if (CDlgControlProductWindow* p = Page(kPageDevelop)) p->SetDemosaicItem(item, active);
  if (CDlgControlProductWindow* h = HeldWindow(m_hilightDlg))
    if (QonGDPSetCL* cl = BrelmonteControl::GetDevelopParamCL()) h->SetCLSet(cl);
  UpdateFunctionState();
}

void CDlgControlProductVer10::SelectPageForCombo(CComboBox4CtrlProduct* combo) {
  // Brings up the page that belongs to a combo. It does nothing for another control or when that
  // page is already shown, so edits in an open page are not disturbed.
  int32_t page = -1;
  bool manual = false;
  if (combo == &m_wbCombo) page = kPageWB;
  else if (combo == &m_sharpCombo) page = kPageSharp;
  else if (combo == &m_toneCombo) page = kPageTone;
  else if (combo == &m_colorCombo) page = kPageColor;
  if (page < 0 || page == m_page) return;
  m_page = page;
  // The new number has to reach the buttons now: ShowPage collects the controls with
  // UpdateData(true), which would otherwise read the old button back into m_page.
  UpdateData(false);
  switch (page) {
    case kPageWB: manual = GetWBMethodSelection() == kManual; break;
    case kPageSharp: manual = GetSharpMethodSelection() == kManual; break;
    case kPageTone: manual = GetToneMethodSelection() == kManual; break;
    // Only the colour page is left here. Its manual preset has the number 3.
    default: manual = GetSatMethodSelection() == kManualSat; break;
  }
  ShowPage(page, manual);
  InvalidateRect(nullptr, true);
}

void CDlgControlProductVer10::ShowPanel(int32_t showCommand) {
  // Only pages with a living window are switched, together with the panel itself. The tool windows
  // keep their own state.
  for (int32_t i = 0; i < kPageCount; ++i)
    if (CDlgControlProductWindow* p = Page(i)) p->GetPanelWindow()->ShowWindow(showCommand);
  ShowWindow(showCommand);
}

void CDlgControlProductVer10::UpdateFunctionState() {
  for (int32_t i = 0; i < kPageCount; ++i)
    if (CDlgControlProductWindow* p = Page(i)) p->UpdateFunctionState();
  if (CDlgControlProductWindow* h = HeldWindow(m_hilightDlg)) h->UpdateFunctionState();
}

// ---- the road of a change ---------------------------------------------------------------------

void CDlgControlProductVer10::OnControlChanged() {
  // Common end of each change by the user. The demosaic group decides whether there is anything to
  // edit: if it is absent or lacks several valid presets, changes in the other groups are dropped
  // here too.
  QonGDPSetDA* da = BrelmonteControl::GetDevelopParamDA();
  if (da == nullptr || !da->HasSeveralValidPresets()) return;
  // Runs before the collection, so that the slider already has its current range when the bias is
  // read from it.
  RefreshExposureSlider();
  // With automatic apply the change is developed at once; otherwise it only goes into the working
  // set and waits for the apply command.
  if (m_autoApply) ApplyChanges();
  else GetDevelopParam();
  UpdateFunctionState();
  // SetDevelopParamWB also hands the set to the open page. With the manual method that page is
  // where the values are being edited, so the group is not pushed back, except while the list is
  // open. Sharpness and tone follow the same rule; saturation is pushed every time.
  if (QonGDPSetWB* wb = BrelmonteControl::GetDevelopParamWB())
    if (wb->GetMethod() != kManual || IsDropped(m_wbCombo)) SetDevelopParamWB(wb);
  if (QonGDPSetSharp* sharp = BrelmonteControl::GetDevelopParamSharp())
    if (sharp->GetMethod() != kManual || IsDropped(m_sharpCombo)) SetDevelopParamSharp(sharp);
  if (QonGDPSetTone* tone = BrelmonteControl::GetDevelopParamTone())
    if (tone->GetMethod() != kManual || IsDropped(m_toneCombo)) SetDevelopParamTone(tone);
  SetDevelopParamSat(BrelmonteControl::GetDevelopParamSat());
}

// The apply command uses this too, so with automatic apply switched on it runs the real-time
// develop, not ApplyDevelopParam.
void CDlgControlProductVer10::ApplyChanges() {
  if (m_autoApply) ChangeDevelopParamRealTime();
  else ApplyDevelopParam();
}

// Sets the mode and, if asked, stores it in the program's settings.
void CDlgControlProductVer10::SetAutoApply(int32_t on, bool save) {
  m_autoApply = on;
  if (save) {
    // The whole environment is copied, one field changed and the whole written back, so the other
    // settings are kept. The lock ends with the block, before SetGlobalEnvironment is called.
    QonGEnvironment settings;
    {
      QonGLibraryLockGuard guard;
      if (guard.Get()) settings = guard.Get()->environment;
    }
    settings.AutoPreview = on != 0;
    SetGlobalEnvironment(settings);
  }
  if (m_initialised) UpdateData(true);
}

// Compares the working set as it stands. Controls changed since the last collection do not count
// until GetDevelopParam has run.
bool CDlgControlProductVer10::IsDevelopParamChanged() { return DiffersFromCurrentFrame(Working()); }

// Collects the panel into the working set. The unqualified getters are this class's own and read
// the controls into the held groups, which are then copied. A group that is null leaves its
// counterpart in the working set alone. Returns null when no set is loaded.
QonGDevelopParam* CDlgControlProductVer10::GetDevelopParam() {
  QonGDevelopParam* working = Working();
  if (working == nullptr) return nullptr;
  if (QonGDPSetDA* s = GetDevelopParamDA()) working->da.Assign(*s);
  if (QonGDPSetBrightness* s = GetDevelopParamBrightness()) working->brightness.Assign(*s);
  if (QonGDPSetWB* s = GetDevelopParamWB()) working->wb.Assign(*s);
  if (QonGDPSetSharp* s = GetDevelopParamSharp()) working->sharp.Assign(*s);
  if (QonGDPSetTone* s = GetDevelopParamTone()) working->tone.Assign(*s);
  if (QonGDPSetUserTone* s = GetDevelopParamUserTone()) working->userTone.Assign(*s);
  if (QonGDPSetSat* s = GetDevelopParamSat()) working->sat.Assign(*s);
  if (QonGDPSetCL* s = GetDevelopParamCL()) working->cl.Assign(*s);
  if (QonGDPSetHotPixel* s = GetDevelopParamHotPixel()) working->hotPixel.Assign(*s);
  return working;
}

void CDlgControlProductVer10::SetDevelopParam(QonGDevelopParam* set) {
  // The panel works on a duplicate, so edits do not reach the caller's set. A null set empties the
  // holder, and every group setter below then gets null and shows its group as not editable.
  m_developParamRef.SetLocked(set ? set->Dup() : nullptr);
  QonGDevelopParam* w = Working();
  SetDevelopParamDA(w ? &w->da : nullptr);
  SetDevelopParamBrightness(w ? &w->brightness : nullptr);
  SetDevelopParamWB(w ? &w->wb : nullptr);
  SetDevelopParamSharp(w ? &w->sharp : nullptr);
  SetDevelopParamTone(w ? &w->tone : nullptr);
  SetDevelopParamUserTone(w ? &w->userTone : nullptr);
  SetDevelopParamSat(w ? &w->sat : nullptr);
  SetDevelopParamCL(w ? &w->cl : nullptr);
  SetDevelopParamHotPixel(w ? &w->hotPixel : nullptr);
  UpdateFunctionState();
  // The base class gets the working copy, not the set that was passed in, and only after the
  // single groups have been set.
  BrelmonteControl::SetDevelopParam(w);
  if (CDlgControlProductWindow* exif = HeldWindow(m_thirdDlg)) exif->SetFileData(ExifRecord());
}

BrelmonteFileData* CDlgControlProductVer10::ExifRecord() const { return GetCurrentFileData(); }

void CDlgControlProductVer10::StoreReserveParam(int32_t index) {
  // A holder of its own on the working set, taken before ApplyChanges runs; the import below reads
  // from this one.
  QonZObjRef working(m_developParamRef.object);
  if (working.object == nullptr) return;
  const std::tm now = m_clock ? m_clock() : LocalNow();
  QonZStringEx2 title;
  // The slot is named after the time of day with two digits each, so five past nine and three
  // seconds gives 09:05:03.
  title.Format("%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  // Comes before the record is copied, so that what the user has set but not yet applied is stored
  // as well.
  ApplyChanges();
  if (BrelmonteFileData* record = GetCurrentFileData()) {
    // The parameters are imported into a copy of the file's record. The current record itself does
    // not take them over.
    BrelmonteFileData copy(*record);
    copy.ImportDevelopParam(static_cast<QonGDevelopParam*>(working.object), nullptr, 0, nullptr, nullptr);
    SetReserveParam(index, &copy, title);
  }
  UpdateFunctionState();
}

// ---- commands and notifications -----------------------------------------------------------------

bool CDlgControlProductVer10::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  // Handles buttons first, then the combos; anything else goes to the dialog class.
  if (code == plat::kBnClicked) {
    switch (id) {
      case kIdApply: ApplyChanges(); return true;
      case kIdDevelop: ExecuteDevelop(0); return true;
      case kIdReadBack:
        UpdateData(true);
        OnControlChanged();
        return true;
      // The exposure and develop pages have no method combo. The manual flag is of no effect for
      // them, because PushGroupsToPages passes it on only to the WB, sharpness, tone and colour
      // pages.
      case kIdFirstPageButton:
      case kIdLastPageButton:
        UpdateData(true);
        ShowPage(m_page, true);
        return true;
      case kIdFirstPageButton + 1: ShowPage(m_page, GetWBMethodSelection() == kManual); return true;
      case kIdFirstPageButton + 2: ShowPage(m_page, GetSharpMethodSelection() == kManual); return true;
      case kIdFirstPageButton + 3: ShowPage(m_page, GetToneMethodSelection() == kManual); return true;
      case kIdFirstPageButton + 4: ShowPage(m_page, GetSatMethodSelection() == kManualSat); return true;
      default: break;
    }
  }
  // Goes by an id range, in which everything that is not the WB, sharpness or tone combo counts as
  // the colour combo. No other control may get an id within it.
  if (id >= kIdWBCombo && id <= kIdColorCombo) {
    CComboBox4CtrlProduct* combo = id == kIdWBCombo      ? &m_wbCombo
                                   : id == kIdSharpCombo ? &m_sharpCombo
                                   : id == kIdToneCombo  ? &m_toneCombo
                                                         : &m_colorCombo;
    // The selection change is posted and not sent, so it is handled only after this notification
    // has returned.
    if (code == plat::kCbnSelEndCancel) {
      // A cancelled drop-down counts as the choice that stays selected.
      PostMessage(plat::kWmCommand, plat::MakeWParam(uint16_t(id), uint16_t(plat::kCbnSelChange)),
                  combo->Handle().ToLParam());
      return true;
    }
    if (code == plat::kCbnSelChange) {
      // A post may outlive its combo (a page switch in between): only the
      // live combo of the id counts.
      if (!control || !plat::IsWindow(control) || control != combo->Handle()) return true;
      OnMethodChange(id == kIdWBCombo      ? kGroupWB
                     : id == kIdSharpCombo ? kGroupSharp
                     : id == kIdToneCombo  ? kGroupTone
                                           : kGroupSat);
      return true;
    }
  }
  return plat::Dialog::OnCommand(id, code, control);
}

// Handles a new choice in a combo. Only a change to manual needs work before OnControlChanged; for
// the other rows the getters take the method from the selected row.
void CDlgControlProductVer10::OnMethodChange(ComboGroup group) {
  // Gives the preset index of the selected row, or -1 without a selection. Unlike MethodSelection
  // it does not read the page buttons.
  auto selected = [](CComboBox4CtrlProduct& c) {
    const auto row = c.SendMessage(plat::kCbGetCurSel);
    return row < 0 ? int32_t(-1) : int32_t(c.SendMessage(plat::kCbGetItemData, plat::WParam(row)));
  };
  switch (group) {
    case kGroupWB:
      if (QonGDPSetWB* s = BrelmonteControl::GetDevelopParamWB(); s && selected(m_wbCombo) == kManual) {
        // The method must be set before the group is shown again. SetDevelopParamWB lists the
        // manual row only while the held method is manual, so with the old method it could rebuild
        // the list without the row just chosen.
        s->SetMethod(kManual);
        SetDevelopParamWB(s);
      }
      break;
    case kGroupSharp:
      if (QonGDPSetSharp* s = BrelmonteControl::GetDevelopParamSharp(); s && selected(m_sharpCombo) == kManual) {
        s->SetMethod(kManual);
        SetDevelopParamSharp(s);
      }
      break;
    case kGroupTone:
      if (QonGDPSetTone* s = BrelmonteControl::GetDevelopParamTone(); s && selected(m_toneCombo) == kManual) {
        s->SetMethod(kManual);
        SetDevelopParamTone(s);
      }
      break;
    case kGroupSat:
      if (QonGDPSetSat* s = BrelmonteControl::GetDevelopParamSat(); s && selected(m_colorCombo) == kManualSat) {
        // The manual saturation row is always listed, but the setter selects the row of the held
        // method, so the old row would come back if the method were not set first.
        s->SetMethod(kManualSat);
        SetDevelopParamSat(s);
      }
      break;
  }
  OnControlChanged();
  // Only a WB choice changes the gains, and they are updated after the new method has been
  // collected.
  if (group == kGroupWB) UpdateWBGains();
}

plat::LResult CDlgControlProductVer10::OnSliderNotify(int32_t id, int32_t /*code*/) {
  if (id == kIdLpfSlider) {
    QonGDPSetDA* da = BrelmonteControl::GetDevelopParamDA();
    if (da && da->HasSeveralValidPresets()) {
      const int32_t m = int32_t(da->GetMethod());
      if (m >= 0 && m <= 8) {
        QonGDPDA copy(*da->GetAt(m));
        const double v = m_lpfSlider.Edit().GetValue(true);
        if (v >= 0.0 && v <= 256.0) copy.lpfLevel = int32_t(v);
        da->SetAt(m, &copy);
        OnControlChanged();
      }
    }
  }
  return 0;
}

plat::LResult CDlgControlProductVer10::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  // A size message also arrives while the window is being created, before the bars and the layout
  // exist.
  if (message == plat::kWmSize && m_initialised) UpdateScrollBars();
  // lParam is the handle of a scroll bar control; it is 0 for a window's built-in bars. Messages
  // from any other bar go on to the base class.
  if ((message == plat::kWmVScroll || message == plat::kWmHScroll) && l != 0) {
    const plat::WindowHandle bar = plat::WindowHandle::FromLParam(l);
    if (bar == m_vScroll.Handle() || bar == m_hScroll.Handle()) {
      OnScroll(bar == m_vScroll.Handle(), uint32_t(w) & 0xFFFF);
      return 0;
    }
  }
  if (message == plat::kWmMouseWheel && m_vScrollShown) {
    // The high word is signed, hence the cast to 16 bits. One notch is 120 and moves the content
    // by 40 pixels: turning away from the user gives 40, so the offset falls by 40.
    const int32_t delta = int16_t(uint32_t(w) >> 16);
    ScrollContentTo(m_scrollX, m_scrollY - delta * 40 / 120);
    return 0;
  }
  if (message == plat::kWmKeyDown || message == plat::kWmSysKeyDown) {
    plat::Message m;
    m.window = Handle();
    m.message = message;
    m.wParam = w;
    m.lParam = l;
    // A key without an assigned function falls through to the base class at the end.
    if (RunKeyFunction(m)) return 0;
  }
  if (message == CComboBox4CtrlProduct::kHoverMessage) {
    // wParam carries the combo's handle and lParam whether its list has closed. The handle is
    // compared only with living combos, so a late message from one already destroyed is ignored.
    for (CComboBox4CtrlProduct* c : {&m_wbCombo, &m_sharpCombo, &m_toneCombo, &m_colorCombo})
      if (c->IsAlive() && plat::WParam(c->Handle().ToLParam()) == w) OnHoverPreview(c, int32_t(l));
    return 0;
  }
  if (message == plat::kWmCtlColorListBox)
    CComboBox4CtrlProduct::ForwardListColour({&m_wbCombo, &m_sharpCombo, &m_toneCombo, &m_colorCombo}, w, l);
  if (message == CTLM_VALUENOTIFY) {
    // wParam is the slider's id and lParam its code. Other ids end here with 0 and do not reach
    // the base class.
    const int32_t id = int32_t(w);
    const int32_t code = int32_t(l);
    if (id == kIdLpfSlider) return OnSliderNotify(id, code);
    if (id == kIdExposureSlider) {
      const double v = m_exposureSlider.Edit().GetValue(true);
      const std::string info = Formatted(v + exposureOffset);
      // A choice from the menu is the whole exposure, so the base is set to 0. The page has to be
      // told as well, because RefreshExposureSlider reads the base back from it.
      if (code == CBrelEditSliderCtrl::kCodeMenu) {
        exposureOffset = 0.0;
        if (CDlgControlProductWindow* p = Page(kPageExposure)) p->SetExposureBase(0.0);
      }
      m_exposureSlider.SetInfoText(info);
      OnControlChanged();
      return 0;
    }
    return 0;
  }
  return CDlgControlProduct::WindowProc(message, w, l);
}

void CDlgControlProductVer10::SetHoverPreview(bool on) {
  // Switching off also forgets the combo shown last, so the closing of its list starts no further
  // develop.
  m_hoverPreviewOn = on;
  for (CComboBox4CtrlProduct* c : {&m_wbCombo, &m_sharpCombo, &m_toneCombo, &m_colorCombo}) c->m_hoverPreview = on;
  if (!on) m_hoverShown = nullptr;
}

void CDlgControlProductVer10::OnHoverPreview(CComboBox4CtrlProduct* combo, int32_t closed) {
  // When the list closes, a develop with the real selection is needed only if a hovered row of
  // this very combo was shown before.
  if (closed) {
    // Back to the selected row (a new choice comes as its own selection).
    if (m_hoverShown == combo) {
      m_hoverShown = nullptr;
      m_hoverRow = -1;
      if (m_autoApply) ChangeDevelopParamRealTime();
    }
    return;
  }
  // Previews only with automatic apply and only while the list is really open, as hover messages
  // may come in after it has closed.
  if (!m_hoverPreviewOn || !m_autoApply || !IsDropped(*combo) || !combo->IsWindowEnabled()) return;
  const int32_t row = combo->m_hoverIndex;
  const int32_t rows = int32_t(combo->SendMessage(plat::kCbGetCount));
  if (row < 0 || row >= rows) return;
  // The same row reported again must not start another develop.
  if (m_hoverShown == combo && m_hoverRow == row) return;
  const int32_t selected = int32_t(combo->SendMessage(plat::kCbGetCurSel));
  // Example with row 2 selected: hovering 2 first does nothing, hovering 4 develops, and going
  // back to 2 develops again, because m_hoverShown is this combo by then and the preview shows row
  // 4.
  if (m_hoverShown != combo && row == selected) return;  // the preview shows it already
  // The preview reads the method from the combo's selection: the hovered row
  // is selected for the one develop, then the selection and the working set
  // go back.
  combo->SendMessage(plat::kCbSetCurSel, plat::WParam(row));
  ChangeDevelopParamRealTime();
  // The develop runs between the two selections, so the combo is tested again before it gets
  // another message.
  if (!combo->IsAlive()) return;
  // Setting the selection by message sends no selection-change notification, so neither switch
  // runs OnMethodChange.
  combo->SendMessage(plat::kCbSetCurSel, plat::WParam(selected));
  GetDevelopParam();
  m_hoverShown = combo;
  m_hoverRow = row;
}

bool CDlgControlProductVer10::RunKeyFunction(const plat::Message& m) {
  // Returns true for an assigned key even when there is no owner to run it, so the key is used up
  // either way. -1 means that no function is assigned.
  const int32_t index = KeyToAssignIndex(uint32_t(m.wParam), int64_t(m.lParam));
  if (index == -1) return false;
  if (BrelmonteMain* owner = BrelmonteControl::GetOwner()) owner->ExecuteKeyFunction(index);
  return true;
}

bool CDlgControlProductVer10::PreTranslateMessage(plat::Message& m) {
  if (m.message == plat::kWmKeyDown || m.message == plat::kWmSysKeyDown) {
    // An edit keeps the keys it edits with (Home, End, Delete, Shift with
    // them or an arrow): only the function keys and Ctrl keys run there.
    const uint32_t vk = uint32_t(m.wParam);
    // Function keys F1 to F12 and keys with Ctrl run their function even when an edit has the
    // focus. Delete in an edit goes to the edit, and the same key with another control focused
    // runs its assigned function.
    const bool editKey = !(vk >= plat::kVkF1 && vk < plat::kVkF1 + 12) &&
                         (plat::GetKeyState(plat::kVkControl) & 0x8000) == 0 &&
                         dynamic_cast<plat::Edit*>(plat::Window::FromHandle(m.window)) != nullptr;
    if (!editKey && RunKeyFunction(m)) return true;
  }
  return CDlgControlProduct::PreTranslateMessage(m);
}

// ---- method combos ------------------------------------------------------------------------------

bool CDlgControlProductVer10::IsDropped(CComboBox4CtrlProduct& combo) {
  // Asked before a list is rebuilt and before manual values are taken from a page: while the list
  // is open, the selected row may be one that is only being hovered.
  return combo.IsAlive() && combo.SendMessage(plat::kCbGetDroppedState) == 1;
}

// Returns the item data, which is the preset index, and not the row number; the two differ as soon
// as a preset is missing from the list. -1 stands for no combo or no selection. As a side effect
// m_page is read from the buttons.
int32_t CDlgControlProductVer10::MethodSelection(CComboBox4CtrlProduct& combo) {
  UpdateData(true);
  if (!combo.IsAlive()) return -1;
  const auto row = combo.SendMessage(plat::kCbGetCurSel);
  if (row < 0) return -1;
  return int32_t(combo.SendMessage(plat::kCbGetItemData, plat::WParam(row)));
}

bool CDlgControlProductVer10::IsSingleReady() const {
  BrelmonteMain* owner = BrelmonteControl::GetOwner();
  return owner && owner->IsSingleSelectionReady();
}

void CDlgControlProductVer10::ShowCombo(CComboBox4CtrlProduct& combo, const std::vector<Entry>& expected,
                                        int32_t method, bool keepWhileDropped) {
  if (!combo.IsAlive()) return;
  const int32_t n = int32_t(combo.SendMessage(plat::kCbGetCount));
  // The list is rebuilt only if the number of rows or the set of preset indexes differs. Texts and
  // order are not compared, so showing the same group again does not clear the list.
  bool rebuild = n <= 0 || n != int32_t(expected.size());
  for (size_t e = 0; e < expected.size() && !rebuild; ++e) {
    bool found = false;
    for (int32_t i = 0; i < n && !found; ++i)
      found = combo.SendMessage(plat::kCbGetItemData, plat::WParam(i)) == expected[e].data;
    rebuild = !found;
  }
  // With keepWhileDropped an open list is left as it is, so that the rows do not vanish under the
  // mouse. The next call after it has closed makes up for it.
  if (rebuild && !(keepWhileDropped && IsDropped(combo))) {
    combo.SendMessage(plat::kCbResetContent);
    for (const Entry& e : expected) {
      const auto row = combo.SendMessage(plat::kCbAddString, 0, plat::LParam(e.text.c_str()));
      combo.SendMessage(plat::kCbSetItemData, plat::WParam(row), e.data);
    }
  }
  // Counted again, because the rebuild may have changed the rows or been put off. If no row
  // carries the method, row 0 is selected.
  const int32_t count = int32_t(combo.SendMessage(plat::kCbGetCount));
  int32_t want = 0;
  for (int32_t i = 0; i < count; ++i)
    if (combo.SendMessage(plat::kCbGetItemData, plat::WParam(i)) == method) {
      want = i;
      break;
    }
  if (combo.SendMessage(plat::kCbGetCurSel) != want) combo.SendMessage(plat::kCbSetCurSel, plat::WParam(want));
}

// Selects the row with the given data and adds it first if it is missing. Returns true only if the
// selection really changed; callers then run UpdateData(false).
bool CDlgControlProductVer10::SelectManualEntry(CComboBox4CtrlProduct& combo, int32_t data, const char* text) {
  if (!combo.IsAlive()) return false;
  int32_t row = -1;
  const int32_t n = int32_t(combo.SendMessage(plat::kCbGetCount));
  for (int32_t i = 0; i < n && row < 0; ++i)
    if (combo.SendMessage(plat::kCbGetItemData, plat::WParam(i)) == data) row = i;
  if (row < 0) {
    row = int32_t(combo.SendMessage(plat::kCbAddString, 0, plat::LParam(text)));
    combo.SendMessage(plat::kCbSetItemData, plat::WParam(row), data);
  }
  if (combo.SendMessage(plat::kCbGetCurSel) == row) return false;
  combo.SendMessage(plat::kCbSetCurSel, plat::WParam(row));
  return true;
}

void CDlgControlProductVer10::SetDevelopParamWB(QonGDPSetWB* set) {
  BrelmonteControl::SetDevelopParamWB(set);
  // From here on the group the base class holds is used, not the argument, and it may be null. The
  // combo can be used only if the group has several valid presets and a single selection is ready.
  QonGDPSetWB* held = BrelmonteControl::GetDevelopParamWB();
  const bool editable = held && held->HasSeveralValidPresets() && IsSingleReady();
  if (m_wbCombo.IsAlive()) m_wbCombo.EnableWindow(editable);
  if (editable) {
    std::vector<Entry> expected;
    // Each row's data is the preset's index: 1 for the camera setting, 23 to 45 for the named
    // presets. The manual preset is listed only while it is the method, so it disappears once
    // another row has been chosen.
    if (IsValidAt(held, 1)) expected.push_back({kCameraText, 1});
    for (int32_t i = 23; i <= 45; ++i)
      if (IsValidAt(held, i)) expected.push_back({ItemTitle(held->GetAt(i)), i});
    if (IsValidAt(held, kManual) && held->GetMethod() == kManual) expected.push_back({kManualWBText, kManual});
    ShowCombo(m_wbCombo, expected, int32_t(held->GetMethod()), true);
  }
  // The page is updated even if the combo is disabled, so that it does not go on showing an
  // earlier group.
  if (CDlgControlProductWindow* p = Page(kPageWB)) p->SetWBSet(held, false);
  UpdateData(false);
}

QonGDPSetWB* CDlgControlProductVer10::GetDevelopParamWB() {
  QonGDPSetWB* held = BrelmonteControl::GetDevelopParamWB();
  // A group without several valid presets is returned as it is; the controls do not describe it
  // then.
  if (held == nullptr || !held->HasSeveralValidPresets()) return held;
  UpdateData(true);
  const int32_t data = MethodSelection(m_wbCombo);
  CDlgControlProductWindow* page = Page(kPageWB);
  // The page's set counts only if the manual row is selected and the WB page is open. Otherwise
  // the held manual preset keeps its values.
  QonGDPSetWB* own = data == kManual && page ? page->GetWBSet() : nullptr;
  if (own) {
    // While the list is open the manual row may be selected only for the hover preview, so the
    // method is switched but the values of the page are not copied in.
    if (!IsDropped(m_wbCombo)) CopyManual(held, own);
    held->SetMethod(kManual);
    return held;
  }
  // -1, for no selection, keeps the present method. 45 is the last preset the combo lists.
  if (data >= 0 && data <= 45) held->SetMethod(data);
  if (page == nullptr) return held;
  const int32_t method = int32_t(held->GetMethod());
  if (method != kManual) {
    double red = 0, blue = 0;
    // A fixed preset can carry adjustments to its gains, which come from the open page. They are
    // stored only if both calls return 0; a refusal leaves the preset as it was.
    if (page->GetAdjustGains(&red, &blue) == 0) {
      QonGDPWB copy(*held->GetAt(method));
      if (copy.SetWBAdjust(red, blue) == 0) held->SetAt(method, &copy);
    }
  }
  return held;
}

void CDlgControlProductVer10::SetDevelopParamSharp(QonGDPSetSharp* set) {
  BrelmonteControl::SetDevelopParamSharp(set);
  QonGDPSetSharp* held = BrelmonteControl::GetDevelopParamSharp();
  const bool editable = held && held->HasSeveralValidPresets() && IsSingleReady();
  if (m_sharpCombo.IsAlive()) m_sharpCombo.EnableWindow(editable);
  if (editable) {
    std::vector<Entry> expected;
    // Sharpness counts differently from WB and tone: the camera setting is preset 3, the named
    // presets are 4 to 11 and manual is 2.
    if (IsValidAt(held, 3)) expected.push_back({kCameraText, 3});
    for (int32_t i = 4; i <= 11; ++i)
      if (IsValidAt(held, i)) expected.push_back({ItemTitle(held->GetAt(i)), i});
    if (IsValidAt(held, kManual) && held->GetMethod() == kManual) expected.push_back({kManualText, kManual});
    ShowCombo(m_sharpCombo, expected, int32_t(held->GetMethod()), true);
  }
  if (CDlgControlProductWindow* p = Page(kPageSharp)) p->SetSharpSet(held, false);
  UpdateData(false);
}

QonGDPSetSharp* CDlgControlProductVer10::GetDevelopParamSharp() {
  QonGDPSetSharp* held = BrelmonteControl::GetDevelopParamSharp();
  if (held == nullptr || !held->HasSeveralValidPresets()) return held;
  UpdateData(true);
  const int32_t data = MethodSelection(m_sharpCombo);
  CDlgControlProductWindow* page = Page(kPageSharp);
  QonGDPSetSharp* own = data == kManual && page ? page->GetSharpSet() : nullptr;
  // The page's values are copied only while the list is closed, as for WB. If manual is selected
  // but the page is not open, the branch below sets the method and the held values stay.
  if (own) {
    if (!IsDropped(m_sharpCombo)) CopyManual(held, own);
    held->SetMethod(kManual);
  } else if (data >= 0 && data < QonGDPSetSharp::kCount) {
    held->SetMethod(data);
  }
  return held;
}

void CDlgControlProductVer10::SetDevelopParamTone(QonGDPSetTone* set) {
  BrelmonteControl::SetDevelopParamTone(set);
  QonGDPSetTone* held = BrelmonteControl::GetDevelopParamTone();
  const bool editable = held && held->HasSeveralValidPresets() && IsSingleReady();
  if (m_toneCombo.IsAlive()) m_toneCombo.EnableWindow(editable);
  if (editable) {
    std::vector<Entry> expected;
    // In the tone group the camera setting is preset 1, manual is 2 and the named presets are 3 to
    // 20.
    if (IsValidAt(held, 1)) expected.push_back({kCameraText, 1});
    for (int32_t i = 3; i <= 20; ++i)
      if (IsValidAt(held, i)) expected.push_back({ItemTitle(held->GetAt(i)), i});
    if (IsValidAt(held, kManual) && held->GetMethod() == kManual) expected.push_back({kManualText, kManual});
    ShowCombo(m_toneCombo, expected, int32_t(held->GetMethod()), true);
  }
  if (CDlgControlProductWindow* p = Page(kPageTone)) p->SetToneSet(held, false);
  UpdateData(false);
}

QonGDPSetTone* CDlgControlProductVer10::GetDevelopParamTone() {
  QonGDPSetTone* held = BrelmonteControl::GetDevelopParamTone();
  if (held == nullptr || !held->HasSeveralValidPresets()) return held;
  UpdateData(true);
  const int32_t data = MethodSelection(m_toneCombo);
  CDlgControlProductWindow* page = Page(kPageTone);
  QonGDPSetTone* own = data == kManual && page ? page->GetToneSet() : nullptr;
  // Same rule as for sharpness: values come from the open page with the list closed, the method
  // from the selected row in either case.
  if (own) {
    if (!IsDropped(m_toneCombo)) CopyManual(held, own);
    held->SetMethod(kManual);
  } else if (data >= 0 && data < QonGDPSetTone::kCount) {
    held->SetMethod(data);
  }
  return held;
}

void CDlgControlProductVer10::SetDevelopParamSat(QonGDPSetSat* set) {
  BrelmonteControl::SetDevelopParamSat(set);
  QonGDPSetSat* held = BrelmonteControl::GetDevelopParamSat();
  const bool editable = held && held->HasSeveralValidPresets() && IsSingleReady();
  if (m_colorCombo.IsAlive()) m_colorCombo.EnableWindow(editable);
  if (editable) {
    std::vector<Entry> expected;
    // In the saturation group 1 is the camera setting, 4 monochrome and 6 to 12 are the named
    // presets.
    if (IsValidAt(held, 1)) expected.push_back({kCameraText, 1});
    if (IsValidAt(held, 4)) expected.push_back({kMonoText, 4});
    for (int32_t i = 6; i <= 12; ++i)
      if (IsValidAt(held, i)) expected.push_back({ItemTitle(held->GetAt(i)), i});
    // Manual is listed whatever the method is, with no test of its preset. The number of rows
    // therefore does not change when the method goes to or from manual.
    expected.push_back({kManualText, kManualSat});
    // Unlike the other three combos, this one may be rebuilt while its list is open.
    ShowCombo(m_colorCombo, expected, int32_t(held->GetMethod()), false);
  }
  if (CDlgControlProductWindow* p = Page(kPageColor)) p->SetSatSet(held, false);
  UpdateData(false);
}

QonGDPSetSat* CDlgControlProductVer10::GetDevelopParamSat() {
  QonGDPSetSat* held = BrelmonteControl::GetDevelopParamSat();
  if (held == nullptr || !held->HasSeveralValidPresets()) return held;
  UpdateData(true);
  const int32_t data = MethodSelection(m_colorCombo);
  CDlgControlProductWindow* page = Page(kPageColor);
  QonGDPSetSat* own = data == kManualSat && page ? page->GetSatSet() : nullptr;
  // As in the other groups, but with the manual number 3. The other presets are accepted up to the
  // size of the group.
  if (own) {
    if (!IsDropped(m_colorCombo)) CopyManual(held, own);
    held->SetMethod(kManualSat);
  } else if (data >= 0 && data < QonGDPSetSat::kCount) {
    held->SetMethod(data);
  }
  return held;
}

void CDlgControlProductVer10::SelectManualWB(QonGDPSetWB* source) {
  // The controls are collected before source is copied in. The other way round, the getter could
  // replace the copied values by those of the open page. The method is not set here; the next
  // collection takes it from the row selected below.
  QonGDPSetWB* held = GetDevelopParamWB();
  if (held == nullptr || source == nullptr) return;
  if (SelectManualEntry(m_wbCombo, kManual, kManualWBText)) UpdateData(false);
  CopyManual(held, source);
}

void CDlgControlProductVer10::SelectManualSharp(QonGDPSetSharp* source) {
  // Same order as for WB: collect, select the manual row, then copy the five values of source.
  QonGDPSetSharp* held = GetDevelopParamSharp();
  if (held == nullptr || source == nullptr) return;
  if (SelectManualEntry(m_sharpCombo, kManual, kManualText)) UpdateData(false);
  CopyManual(held, source);
}

void CDlgControlProductVer10::SelectManualTone(QonGDPSetTone* source) {
  // Collects first, then selects the row and copies, so that the collection does not undo the
  // copy.
  QonGDPSetTone* held = GetDevelopParamTone();
  if (held == nullptr || source == nullptr) return;
  if (SelectManualEntry(m_toneCombo, kManual, kManualText)) UpdateData(false);
  CopyManual(held, source);
}

void CDlgControlProductVer10::SelectManualSat(QonGDPSetSat* source) {
  // Looks for item data 3, the manual number of this group.
  QonGDPSetSat* held = GetDevelopParamSat();
  if (held == nullptr || source == nullptr) return;
  if (SelectManualEntry(m_colorCombo, kManualSat, kManualText)) UpdateData(false);
  CopyManual(held, source);
}

// ---- user tone ----------------------------------------------------------------------------------

void CDlgControlProductVer10::SetDevelopParamUserTone(QonGDPSetUserTone* set) {
  BrelmonteControl::SetDevelopParamUserTone(set);
  QonGDPSetUserTone* held = BrelmonteControl::GetDevelopParamUserTone();
  if (CDlgControlProductWindow* p = Page(kPageTone)) p->SetUserToneSet(held);
  // A hidden curve window is passed over here. It gets the held group when its toggle shows it.
  if (m_toneDlgShow == plat::kSwShow)
    if (CDlgControlProductWindow* t = HeldWindow(m_toneDlg)) t->SetUserToneSet(held);
  if (m_rgbToneDlgShow == plat::kSwShow)
    if (CDlgControlProductWindow* t = HeldWindow(m_rgbToneDlg)) t->SetUserToneSet(held);
}

QonGDPSetUserTone* CDlgControlProductVer10::GetDevelopParamUserTone() {
  QonGDPSetUserTone* held = BrelmonteControl::GetDevelopParamUserTone();
  // Presets 0 and 1 must both be valid, otherwise nothing is collected. The user's tone is always
  // written to preset 1, which then becomes the method.
  if (held == nullptr || !IsValidAt(held, 0) || !IsValidAt(held, 1)) return held;
  // The tone page contributes only the black level, and only while its own method is 1. Values
  // from 101 upwards are ignored.
  if (CDlgControlProductWindow* p = Page(kPageTone))
    if (QonGDPSetUserTone* own = p->GetUserToneSet(); own && own->GetMethod() == 1) {
      QonGDPUserTone copy(*held->GetAt(1));
      if (own->GetAt(1)->BkLevel < 101) copy.SetBlackLevel(own->GetAt(1)->BkLevel);
      held->SetAt(1, &copy);
      held->SetMethod(1);
    }
  // A visible curve window delivers the whole of preset 1. If both are shown, the RGB window comes
  // second and its curves stay.
  for (QonZObjRef* holder : {&m_toneDlg, &m_rgbToneDlg}) {
    const int32_t shown = holder == &m_toneDlg ? m_toneDlgShow : m_rgbToneDlgShow;
    CDlgControlProductWindow* t = HeldWindow(*holder);
    if (shown != plat::kSwShow || t == nullptr) continue;
    if (QonGDPSetUserTone* own = t->GetUserToneSet()) {
      // The curve window's preset has a black level of its own. The held one, possibly just taken
      // from the tone page, is put back into the copy so that the curves do not overwrite it.
      const uint16_t black = held->GetAt(1)->BkLevel;
      QonGDPUserTone copy(*own->GetAt(1));
      if (black < 101) copy.SetBlackLevel(black);
      held->SetAt(1, &copy);
      held->SetMethod(1);
    }
  }
  return held;
}

// ---- demosaic and the false-colour slider ---------------------------------------------------------

bool CDlgControlProductVer10::IsLpfActive() {
  QonGDPSetDA* da = BrelmonteControl::GetDevelopParamDA();
  if (da == nullptr || !da->HasSeveralValidPresets()) return false;
  const int32_t m = int32_t(da->GetMethod());
  // Only these two demosaic methods use the slider's level, and the preset of the method must be
  // valid as well. A result of true also guarantees that the held group is not null.
  return (m == QonGDPSetDA::kMorvelin16 || m == QonGDPSetDA::kMorvelin17) && IsValidAt(da, m);
}

void CDlgControlProductVer10::SetDevelopParamDA(QonGDPSetDA* set) {
  BrelmonteControl::SetDevelopParamDA(set);
  QonGDPSetDA* held = BrelmonteControl::GetDevelopParamDA();
  const bool active = IsLpfActive();
  const bool enable = active && IsSingleReady();
  if (m_lpfSlider.IsAlive()) m_lpfSlider.EnableControl(enable);
  // The exposure slider is enabled by the same condition as the false-colour slider, so it is
  // disabled as well under the other demosaic methods.
  if (m_exposureSlider.IsAlive()) m_exposureSlider.EnableControl(enable, false);
  const QonGDPDA* item = active ? held->GetAt(int32_t(held->GetMethod())) : nullptr;
  // Without an active preset the slider keeps its old position.
  if (item && m_lpfSlider.IsAlive()) m_lpfSlider.SetValue(double(item->lpfLevel));
  if (CDlgControlProductWindow* p = Page(kPageExposure)) p->SetDemosaicItem(item, active);
  if (CDlgControlProductWindow* p = Page(kPageDevelop)) p->SetDemosaicItem(item, active);
  UpdateData(false);
}

QonGDPSetDA* CDlgControlProductVer10::GetDevelopParamDA() {
  QonGDPSetDA* held = BrelmonteControl::GetDevelopParamDA();
  if (held == nullptr || !held->HasSeveralValidPresets()) return held;
  UpdateData(true);
  const int32_t m = int32_t(held->GetMethod());
  if (m < 0 || m > 8) return held;
  // Starts from the preset as it is and replaces only what an existing control delivers in range:
  // level 0 to 256, noise 0 to 200, precision 0 to 999. Anything outside, such as a negative
  // answer, leaves the old value.
  QonGDPDA copy(*held->GetAt(m));
  if (m_lpfSlider.IsAlive()) {
    const double v = m_lpfSlider.Edit().GetValue(true);
    if (v >= 0.0 && v <= 256.0) copy.lpfLevel = int32_t(v);
  }
  if (CDlgControlProductWindow* p = Page(kPageExposure)) {
    const int32_t noise = p->GetNoiseLevel();
    if (noise >= 0 && noise <= 200) copy.rawNRLevel = noise;
  }
  if (CDlgControlProductWindow* p = Page(kPageDevelop)) {
    const int32_t precision = p->GetPrecision();
    if (precision >= 0 && precision <= 999) copy.demosaicPrecision = precision;
  }
  held->SetAt(m, &copy);
  return held;
}

// ---- brightness and the exposure slider ---------------------------------------------------------

void CDlgControlProductVer10::ApplyExposureRecord() {
  // Shows the exposure record in the slider. The range is set before the value, so that the value
  // is placed within the new range and not the old one.
  if (!m_exposureSlider.IsAlive()) return;
  m_exposureSlider.SetRightLabelText(exposureSlider.maxText);
  m_exposureSlider.SetLeftLabelText(exposureSlider.minText);
  m_exposureSlider.SetRange(exposureSlider.rangeMin, exposureSlider.rangeMax);
  m_exposureSlider.SetExposureValue(exposureSlider.editValue);
  m_exposureSlider.SetInfoText(exposureSlider.totalText);
}

void CDlgControlProductVer10::RefreshExposureSlider() {
  // Feeds the record from the controls, lets UpdateExposureRange work on it and shows the result.
  // Without an exposure page only the slider's value is read, and the base last stored in the
  // record stays.
  CDlgControlProductWindow* page = Page(kPageExposure);
  hasExposureSubPanel = page != nullptr;
  if (page) subPanelExposureAdjust = page->GetExposureBase();
  if (m_exposureSlider.IsAlive()) exposureSlider.editValue = m_exposureSlider.Edit().GetValue(true);
  UpdateExposureRange();
  ApplyExposureRecord();
}

void CDlgControlProductVer10::SetDevelopParamBrightness(QonGDPSetBrightness* set) {
  BrelmonteControl::SetDevelopParamBrightness(set);
  QonGDPSetBrightness* held = BrelmonteControl::GetDevelopParamBrightness();
  const bool valid = held && IsValidAt(held, 0);
  // With an invalid group the slider and the record keep what they had, and only the page learns
  // that the state is not valid.
  if (valid) {
    const QonGDPBrightness* preset = held->GetAt(int32_t(held->GetMethod()));
    if (preset) {
      exposureOffset = preset->BiasEVAdjust;
      if (CDlgControlProductWindow* p = Page(kPageExposure)) p->SetExposureBase(exposureOffset);
      // The record's range step with the base already in place: the total
      // is the bias plus this base.
      hasExposureSubPanel = true;
      subPanelExposureAdjust = exposureOffset;
      exposureSlider.editValue = preset->BiasEV;
      UpdateExposureRange();
      ApplyExposureRecord();
      // Remembers what the slider really gives back, which may be rounded or limited. If the
      // preset has 0.3333 and the slider returns 0.33, then 0.33 is stored, and the getter does
      // not take the difference for an edit.
      m_shownExposureBias = m_exposureSlider.IsAlive() ? m_exposureSlider.Edit().GetValue(true) : preset->BiasEV;
    }
  }
  if (CDlgControlProductWindow* p = Page(kPageExposure)) p->SetBrightnessState(valid);
  UpdateData(false);
}

QonGDPSetBrightness* CDlgControlProductVer10::GetDevelopParamBrightness() {
  QonGDPSetBrightness* held = BrelmonteControl::GetDevelopParamBrightness();
  if (held == nullptr || !IsValidAt(held, 0)) return held;
  UpdateData(true);
  if (!m_exposureSlider.IsAlive()) return held;
  double v = m_exposureSlider.Edit().GetValue(true);
  const int32_t m = int32_t(held->GetMethod());
  const QonGDPBrightness* preset = held->GetAt(m);
  if (preset == nullptr) return held;
  bool clamped = false;
  // Written as a negated test so that NaN is caught too, since every comparison with it is false.
  if (!(v >= QonGDPBrightness::kBiasMin && v <= QonGDPBrightness::kBiasMax)) {
    QonZStringEx2 message;
    message.Format("露出補正は、%f ～ +%f までで指定してください", QonGDPBrightness::kBiasMin,
                   QonGDPBrightness::kBiasMax);
    ShowErrorMessageId(message.GetString());
    // NaN is handled apart, because fmax ignores a NaN and would give the lower limit instead of
    // 0.
    v = std::isnan(v) ? 0.0 : std::fmin(std::fmax(v, QonGDPBrightness::kBiasMin), QonGDPBrightness::kBiasMax);
    clamped = true;
  }
  if (held->IsAutoMethod(m)) {
    // The automatic preset holds the scan of the image, which the frame
    // keeps and may scan again: a bias the user sets goes, with the base,
    // into the relative preset, which becomes the method (as the
    // controller's own exposure steps do). The slider's rounding or
    // clamping of the scanned value is no edit.
    if (!(NearlyEqual(v, m_shownExposureBias) && NearlyEqual(exposureOffset, preset->BiasEVAdjust))) {
      // The edit is made on preset 0. If the ranges are refused, the automatic preset remains the
      // method and nothing is stored.
      QonGDPBrightness copy(*held->GetAt(0));
      if (CheckParamRanges(&copy, v, exposureOffset) == 0) {
        held->SetAt(0, &copy);
        held->SetMethod(0);
      }
    }
  } else if (!(NearlyEqual(v, preset->BiasEV) && NearlyEqual(exposureOffset, preset->BiasEVAdjust))) {
    QonGDPBrightness copy(*preset);
    // CheckParamRanges works on the copy, so after a refusal the preset's values are restored
    // before it is stored.
    if (CheckParamRanges(&copy, v, exposureOffset) != 0) copy = *preset;
    held->SetAt(m, &copy);
  }
  // The slider is set to the limited value, otherwise the next collection would find the same
  // value out of range and show the message again.
  if (clamped) {
    m_exposureSlider.SetExposureValue(v);
    UpdateData(false);
  }
  return held;
}

// ---- highlight and hot pixel ----------------------------------------------------------------------

void CDlgControlProductVer10::SetDevelopParamCL(QonGDPSetCL* set) {
  // The window's controls are refreshed whenever its object exists, shown or not.
  BrelmonteControl::SetDevelopParamCL(set);
  if (CDlgControlProductWindow* w = HeldWindow(m_hilightDlg)) w->SetCLSet(BrelmonteControl::GetDevelopParamCL());
}

// Takes the window's set over whenever the window has been made, even while it is hidden. That is
// why SetDevelopParamCL must keep the window up to date: an old set left there would come back
// with the next collection.
QonGDPSetCL* CDlgControlProductVer10::GetDevelopParamCL() {
  QonGDPSetCL* held = BrelmonteControl::GetDevelopParamCL();
  if (CDlgControlProductWindow* w = HeldWindow(m_hilightDlg))
    if (QonGDPSetCL* own = w->GetCLSet(); own && held) held->Assign(*own);
  return held;
}

void CDlgControlProductVer10::SetDevelopParamHotPixel(QonGDPSetHotPixel* set) {
  BrelmonteControl::SetDevelopParamHotPixel(set);
  if (CDlgControlProductWindow* w = HeldWindow(m_hotPixelDlg))
    w->SetHotPixelSet(BrelmonteControl::GetDevelopParamHotPixel());
}

// Works like the highlight group: the window's own set replaces the held one as soon as the window
// exists, visible or not.
QonGDPSetHotPixel* CDlgControlProductVer10::GetDevelopParamHotPixel() {
  QonGDPSetHotPixel* held = BrelmonteControl::GetDevelopParamHotPixel();
  if (CDlgControlProductWindow* w = HeldWindow(m_hotPixelDlg))
    if (QonGDPSetHotPixel* own = w->GetHotPixelParam(); own && held) held->Assign(*own);
  return held;
}

// ---- tool windows ---------------------------------------------------------------------------------

CDlgControlProductWindow* CDlgControlProductVer10::EnsureToolWindow(QonZObjRef& holder, int32_t kind,
                                                                    bool withParent) {
  // A window already made is returned as it is and not placed again, so it stays where the user
  // has moved it.
  if (CDlgControlProductWindow* w = HeldWindow(holder)) return w;
  CDlgControlProductWindow* w = MakeWindowObject(kind);
  if (w == nullptr) return nullptr;
  holder.SetLocked(w);
  // If the creation fails the holder is emptied, so that the next request tries again. withParent
  // makes the panel its parent.
  if (!w->CreateFromTemplateId(TemplateOf(kind), withParent ? this : nullptr)) {
    holder.SetLocked(nullptr);
    return nullptr;
  }
  PlaceToolWindow(kind, w->GetPanelWindow());
  return w;
}

namespace {

// How far the children of a window reach (right, bottom) in its client
// coordinates.
plat::Point ReachOfChildren(const plat::Window& w) {
  // Starts at 0, so a window without children gives (0, 0) and GrowToHold leaves it alone.
  plat::Point reach{0, 0};
  for (plat::WindowHandle h : w.Children())
    if (const plat::Window* c = plat::Window::FromHandle(h)) {
      const plat::Rect r = cbrel::RectInParent(*c);
      reach.x = std::max(reach.x, r.right), reach.y = std::max(reach.y, r.bottom);
    }
  return reach;
}

// A window that cuts its children grown (its top-left kept) so that its
// client area holds what they reach, with a margin. One that holds them
// keeps its size, also where they reach its edge (the curve windows lay
// their button column against the right edge): its size comes back from
// the settings as it was shown, and grows no further at each start.
void GrowToHold(plat::Window& w, plat::Point reach, int32_t margin) {
  const plat::Rect inside = w.GetClientRect();
  // With a client width of 300 and children reaching 320, a margin of 4 gives dx = 24 and a new
  // client width of 324. Children that reach exactly 300 cause no growth, and the margin alone
  // never does.
  const int32_t dx = reach.x > inside.right ? reach.x + margin - inside.right : 0;
  const int32_t dy = reach.y > inside.bottom ? reach.y + margin - inside.bottom : 0;
  if (dx == 0 && dy == 0) return;
  // Adding the difference to the outer size works because the frame keeps its width.
  const plat::Rect now = w.GetWindowRect();
  w.SetWindowPos(plat::WindowHandle{}, 0, 0, now.Width() + dx, now.Height() + dy,
                 plat::kSwpNoMove | plat::kSwpNoZOrder | plat::kSwpNoActivate);
}

}  // namespace

void CDlgControlProductVer10::PlaceToolWindow(int32_t kind, plat::Window* window) {
  plat::Window* main = GetTopLevel();
  if (window == nullptr || main == nullptr || main == this || !IsAlive()) return;
  // A composite laid out larger than the place it was given (the fonts
  // here are wider than the templates' units assume: the sliders, the
  // curve windows' button column) grows to its controls, and the window
  // to its composites.
  for (plat::WindowHandle h : window->Children())
    if (plat::Window* c = plat::Window::FromHandle(h); c && !c->Children().empty())
      GrowToHold(*c, ReachOfChildren(*c), 0);
  GrowToHold(*window, ReachOfChildren(*window), 4);
  const plat::Rect r = window->GetWindowRect();
  const plat::Rect client = main->GetClientRect();
  // The rest is calculated in screen coordinates, so the main window's client area is converted
  // first.
  const plat::Point origin = main->ClientToScreen({0, 0});
  const plat::Rect area{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  const int32_t panelTop = GetWindowRect().top;
  // The part of the main window above the panel. A tool window that overlaps it is moved down to
  // the panel's top edge, the two curve windows to the left and the others to the right: with a
  // right edge of 1200 and a width of 300, x becomes 900. A window outside the band stays.
  const plat::Rect band{area.left, area.top, area.right, panelTop};
  int32_t x = r.left, y = r.top;
  if (!band.IsEmpty() && r.right > band.left && r.left < band.right && r.bottom > band.top && r.top < band.bottom) {
    const bool left = kind == kToneCurve || kind == kToneCurveRGB;
    x = left ? band.left : band.right - r.Width();
    y = panelTop;
  }
  // Inside the screen's work area, as far as it fits.
  const plat::Rect work = plat::GetWorkArea();
  if (!work.IsEmpty()) {
    // The lower limit is applied last, so a window larger than the work area keeps its left and
    // top edges visible. For a width of 1200 in an area from 0 to 1000, min gives -200 at most and
    // max brings it back to 0.
    x = std::max(std::min(x, work.right - r.Width()), work.left);
    y = std::max(std::min(y, work.bottom - r.Height()), work.top);
  }
  if (x != r.left || y != r.top)
    window->SetWindowPos(plat::WindowHandle{}, x, y, 0, 0, plat::kSwpNoSize | plat::kSwpNoZOrder | plat::kSwpNoActivate);
}

// Works on the window made in OnInitDialog and never creates one. Without that window the show
// state stays unchanged.
void CDlgControlProductVer10::ToggleToneCurveWindow() {
  CDlgControlProductWindow* w = HeldWindow(m_toneDlg);
  if (w == nullptr || w->GetPanelWindow() == nullptr) return;
  m_toneDlgShow = m_toneDlgShow == plat::kSwShow ? plat::kSwHide : plat::kSwShow;
  // The group is handed over at each show, because SetDevelopParamUserTone passes by a hidden
  // window.
  if (m_toneDlgShow == plat::kSwShow) w->SetUserToneSet(BrelmonteControl::GetDevelopParamUserTone());
  // Made with the panel, before the main window was laid out: placed at
  // its first show.
  if (m_toneDlgShow == plat::kSwShow && !m_toneDlgPlaced) {
    PlaceToolWindow(kToneCurve, w->GetPanelWindow());
    m_toneDlgPlaced = true;
  }
  w->GetPanelWindow()->ShowWindow(m_toneDlgShow);
}

void CDlgControlProductVer10::ToggleToneCurveRGBWindow() {
  // The new state is stored only once the window is known to exist, so a failed creation leaves it
  // as hidden. Hiding never creates a window.
  const int32_t next = m_rgbToneDlgShow == plat::kSwShow ? plat::kSwHide : plat::kSwShow;
  CDlgControlProductWindow* w = next == plat::kSwShow ? EnsureToolWindow(m_rgbToneDlg, kToneCurveRGB, true)
                                                      : HeldWindow(m_rgbToneDlg);
  if (w == nullptr || w->GetPanelWindow() == nullptr) return;
  m_rgbToneDlgShow = next;
  // The group may have changed while the window was hidden, when it gets no updates.
  if (next == plat::kSwShow) w->SetUserToneSet(BrelmonteControl::GetDevelopParamUserTone());
  w->GetPanelWindow()->ShowWindow(next);
}

void CDlgControlProductVer10::ToggleExifInfoWindow() {
  const int32_t next = m_thirdDlgShow == plat::kSwShow ? plat::kSwHide : plat::kSwShow;
  CDlgControlProductWindow* w =
      next == plat::kSwShow ? EnsureToolWindow(m_thirdDlg, kExifInfo, true) : HeldWindow(m_thirdDlg);
  if (w == nullptr || w->GetPanelWindow() == nullptr) return;
  m_thirdDlgShow = next;
  // The record is fetched anew at each show. While the window exists, SetDevelopParam also passes
  // it the record of the current file.
  if (next == plat::kSwShow) w->SetFileData(ExifRecord());
  w->GetPanelWindow()->ShowWindow(next);
}

void CDlgControlProductVer10::ToggleHighlightWindow() {
  // Asks the window itself, not a stored flag, so a window closed by other means is shown again at
  // the next call. A visible window implies that one is held, which the next line relies on.
  if (IsHighlightWindowVisible()) {
    HeldWindow(m_hilightDlg)->GetPanelWindow()->ShowWindow(plat::kSwHide);
    // Collects the last values from the window into the held group after hiding it.
    GetDevelopParamCL();
    return;
  }
  // Made without the panel as parent, unlike the RGB curve and the file information windows.
  CDlgControlProductWindow* w = EnsureToolWindow(m_hilightDlg, kHighlight, false);
  if (w == nullptr || w->GetPanelWindow() == nullptr) return;
  w->SetCLSet(BrelmonteControl::GetDevelopParamCL());
  w->GetPanelWindow()->ShowWindow(plat::kSwShow);
}

void CDlgControlProductVer10::ToggleHotPixelWindow() {
  // Same course as for the highlight window: hiding collects the set, showing makes the window if
  // needed and gives it the held set first.
  if (IsHotPixelWindowVisible()) {
    HeldWindow(m_hotPixelDlg)->GetPanelWindow()->ShowWindow(plat::kSwHide);
    GetDevelopParamHotPixel();
    return;
  }
  CDlgControlProductWindow* w = EnsureToolWindow(m_hotPixelDlg, kHotPixel, false);
  if (w == nullptr || w->GetPanelWindow() == nullptr) return;
  w->SetHotPixelSet(BrelmonteControl::GetDevelopParamHotPixel());
  w->GetPanelWindow()->ShowWindow(plat::kSwShow);
}

void CDlgControlProductVer10::SetToneCurveMarker(const uint8_t* colour, bool valid) {
  // Only the RGB curve window shows markers, and while it is hidden the call does nothing.
  if (m_rgbToneDlgShow != plat::kSwShow) return;
  if (CDlgControlProductWindow* w = HeldWindow(m_rgbToneDlg)) w->SetMarker(colour, valid);
}

void CDlgControlProductVer10::AddToneCurveMarkerPoints() {
  if (m_rgbToneDlgShow != plat::kSwShow) return;
  if (CDlgControlProductWindow* w = HeldWindow(m_rgbToneDlg)) w->AddMarkerPoints();
}

QonYPathSpecDirA* CDlgControlProductVer10::GetInstallFolder(QonYPathSpecDirA* out) const {
  // A null pointer is allowed and is returned as null.
  if (out) *out = m_installFolder;
  return out;
}

}  // namespace brelwin
