// The detailed develop dialog.
#include "Brelmonte/CDlgControl.h"

#include <memory>
#include <new>
#include <string>

#include "Brelmonte/BrelmonteMain.h"
#include "QonBasicLibs/metadata/QonZExifValues.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonG/QonGDPSetTmc.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "ui/ComboBox.h"
#include "ui/ControlMessages.h"
#include "ui/Edit.h"
#include "ui/DataExchange.h"
#include "platform/MessageBox.h"
#include "ui/TrackBar.h"

namespace brelwin {

namespace {

// Runs the detailed develop dialog on a held duplicate of the develop parameters. SetDevelopParam
// makes the duplicate and spreads its groups over working sets and controls; GetDevelopParam reads
// the controls back and assigns the groups into it. Further pages take the dialog's place on
// screen, and SelectPage collects the current values before it swaps them. Pages that were
// replaced wait in m_retired until a posted message drops them. The flag m_initialised keeps the
// demosaic and zipper groups from being read back outside the window's working life.
constexpr const char* kListClass = "SysListView32";
constexpr const char* kNotAvailable = "N/A";
// The dialog's own message: retired pages are deleted outside their handlers.
constexpr uint32_t kMsgReleaseRetired = plat::kWmApp + 0x131;

// A null set, a missing preset and an invalid one all give false. After true, GetAt(i) is not
// null, which the callers rely on when they read the preset's values.
template <class Set>
bool Present(const Set* set, int32_t i) {
  const auto* p = set ? set->GetAt(i) : nullptr;
  return p && p->valid;
}

// With fewer than several valid presets there is nothing to choose, so callers grey out the group
// and leave its set as it is.
template <class Set>
bool Usable(Set* set) {
  return set && set->HasSeveralValidPresets();
}

// The controls work on a copy, so an edit reaches the held parameters only when GetDevelopParam
// assigns it back. A null set, or a failed allocation, leaves the holder empty.
template <class Set>
void HoldDuplicate(QonZObjRef& holder, const Set* set) {
  holder.SetLocked(set ? new (std::nothrow) Set(*set) : nullptr);
}

plat::TrackBar* Slider(const plat::Dialog& d, int32_t id) { return dynamic_cast<plat::TrackBar*>(d.Control(id)); }

void SetSliderRange(const plat::Dialog& d, int32_t id, int32_t lo, int32_t hi) {
  if (plat::TrackBar* t = Slider(d, id)) t->SetRange(lo, hi);
}

// Accepts the line and page steps (0 to 3), dragging (5) and the jumps to either end (6, 7). Codes
// 4 and 8, sent when a drag or key press ends, are left out, so the end of a movement does not
// trigger another change.
bool IsContinuousCode(uint32_t code) { return code <= 3 || code == 5 || code == 6 || code == 7; }

CDlgControl::PageFactory g_pageFactory = &CDlgControl::MakeDefaultPage;

}  // namespace

// ---- the page base --------------------------------------------------------------------------------

const int32_t CDlgControlPage::kPageButtonIds[6] = {1040, 1045, 1046, 1047, 1048, 1049};

CDlgControlPage::~CDlgControlPage() { DestroyWindow(); }

bool CDlgControlPage::Create(plat::WindowHandle parent) { return CreateFromTemplate(PageTemplate(), parent); }

// Moves the page's own controls down by the strip height and puts the shared strip above them. The
// template's height is not enlarged, so the page's builder must already leave room for the strip.
plat::DialogTemplate CDlgControlPage::WithCommonControls(const plat::DialogTemplateBuilder& b,
                                                        const int32_t (&pageIds)[6]) {
  plat::DialogTemplate t = b.Build();
  for (plat::DialogControlTemplate& c : t.controls) c.y = int16_t(c.y + kStripHeight);
  plat::DialogTemplateBuilder strip("", t.cx, t.cy);
  static const char* const kNames[6] = {"1", "2", "3", "4", "5", "6"};
  for (int32_t i = 0; i < 6; ++i)
    strip.RadioButton(pageIds[i], kNames[i], 4 + i * 30, 4, 28, 14,
                      plat::kBsPushLike | plat::kWsTabStop | (i == 0 ? uint32_t(plat::kWsGroup) : 0u));
  strip.CheckBox(kIdPreview, "Preview", 4, 22, 40, 12, plat::kWsGroup | plat::kWsTabStop);
  strip.PushButton(kIdDevelop, "現像(表示の更新)", 46, 20, 72, 14, plat::kWsTabStop);
  strip.PushButton(kIdDevelopAndSave, "現像と保存", 122, 20, 61, 14, plat::kWsTabStop);
  const plat::DialogTemplate top = strip.Build();
  // The strip goes in front of the page's controls, so the tab order starts with it.
  t.controls.insert(t.controls.begin(), top.controls.begin(), top.controls.end());
  return t;
}

bool CDlgControlPage::OnInitDialog() {
  plat::Dialog::OnInitDialog();
  // The radio starts on the page's own number, so its button in the strip looks pressed. PageInit
  // runs before Write, so whatever it sets is included in what goes to the controls.
  m_pageRadio = m_ownPage;
  m_preview = m_owner ? m_owner->SavedPreview() : 0;
  PageInit();
  m_initialised = true;
  Write();
  return true;
}

void CDlgControlPage::DoDataExchange(plat::DataExchange& dx) {
  dx.Radio(kIdFirstPage, m_pageRadio);
  dx.Check(kIdPreview, m_preview);
  PageExchange(dx);
}

void CDlgControlPage::Enable(int32_t id, bool on) {
  if (plat::Window* w = Control(id)) w->EnableWindow(on);
}

void CDlgControlPage::Preview() {
  if (m_preview && m_owner) m_owner->OnDevelop();
}

// Returns true and sets the position for codes that move the slider. For others, such as 4 and 8,
// it returns false and leaves *pos untouched.
bool CDlgControlPage::ScrollPosition(plat::Window* slider, uint32_t code, int32_t messagePos, int32_t* pos) {
  if (code == plat::kTbThumbTrack) {
    *pos = messagePos;
    return true;
  }
  // Outside a drag the message carries no position, so the slider itself is asked for it.
  if (!(code <= 3 || code == 6 || code == 7) || slider == nullptr) return false;
  *pos = int32_t(slider->SendMessage(plat::kTbmGetPos));
  return true;
}

// The shared strip is served first, then the page's own PageCommand, then the base dialog. A page
// therefore never sees clicks on the strip's ids.
bool CDlgControlPage::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (code == plat::kBnClicked) {
    for (int32_t b : kPageButtonIds)
      if (b == id) {
        // Reading first brings the pressed button into m_pageRadio. SelectPage may retire this
        // very page, yet the object outlives the handler because ReleasePages puts its deletion
        // off.
        Read();
        if (m_owner) m_owner->SelectPage(m_pageRadio, false);
        return true;
      }
    if (id == kIdDevelop) {
      if (m_owner) m_owner->OnDevelop();
      return true;
    }
    if (id == kIdDevelopAndSave) {
      if (m_owner) m_owner->OnDevelopAndSave();
      return true;
    }
    if (id == kIdPreview) {
      Read();
      // The tick is handed to the owner, which is where OnInitDialog of a page gets its starting
      // state.
      if (m_owner) m_owner->SetSavedPreview(m_preview);
      Preview();
      return true;
    }
  }
  if (PageCommand(id, code)) return true;
  return plat::Dialog::OnCommand(id, code, control);
}

plat::LResult CDlgControlPage::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == plat::kWmHScroll) {
    // The base handles the scroll first, then the page gets the slider's id, the code and the
    // position as a signed 16-bit number.
    const plat::LResult r = plat::Dialog::WindowProc(message, w, l);
    if (plat::Window* s = plat::Window::FromHandle(plat::WindowHandle::FromLParam(l)))
      PageScroll(s->GetDlgCtrlID(), plat::LoWord(w), int16_t(plat::HiWord(w)));
    return r;
  }
  if (message == plat::kWmDestroy) {
    // Runs before the base sees the message; at this point the child controls still exist, so a
    // page can still read them.
    PageDestroy();
    m_initialised = false;
  }
  return plat::Dialog::WindowProc(message, w, l);
}

// ---- the dialog -----------------------------------------------------------------------------------

const int32_t CDlgControl::kPageButtonIds[6] = {1040, 1045, 1046, 1047, 1048, 1055};
// The radios run opposite to the preset numbers: index 0 is preset 6 and index 6 is preset 0. Id
// 1049 is a demosaic radio here, while on the pages it is the sixth page button; that is why this
// dialog's own page list ends in 1055.
const int32_t CDlgControl::kDaRadioIds[7] = {1049, 1030, 1031, 1032, 1033, 1034, 1039};
const int32_t CDlgControl::kDcRadioIds[4] = {1041, 1042, 1043, 1044};
const int32_t CDlgControl::kTmcRadioIds[4] = {1010, 1011, 1014, 1015};

namespace {
// The Tmc controls of the manual method.
const int32_t kTmcManualIds[7] = {1016, 1017, 1022, 1018, 1019, 1025, 1026};
const int32_t kDaSliderIds[7] = {1050, 1051, 1052, 1035, 1036, 1038, 1037};
}  // namespace

// The factory is shared by all dialogs of this class and takes effect at the next page made. Null
// brings back the default one.
void CDlgControl::SetPageFactory(PageFactory factory) { g_pageFactory = factory ? factory : &MakeDefaultPage; }

plat::DialogTemplate CDlgControl::DialogTemplate() {
  plat::DialogTemplateBuilder b("", 187, 484, plat::kWsChild | plat::kDsControl);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.Control(kListClass, kIdInfoList, "", 4, 4, 179, 80, plat::kLvsReport | plat::kWsBorder | plat::kWsTabStop | plat::kWsVisible);
  // Green balance.
  b.GroupBox(kIdTmcBox, "混色補正", 4, 88, 179, 88);
  b.RadioButton(1010, "なし", 10, 98, 60, 10, plat::kWsGroup | plat::kWsTabStop);
  b.RadioButton(1011, "デフォルト", 10, 110, 60, 10);
  b.Label(kIdDefaultGrB, "", 76, 111, 46, 8);
  b.Label(kIdDefaultGbR, "", 126, 111, 46, 8);
  b.RadioButton(1014, "カメラ設定値", 10, 122, 80, 10);
  b.RadioButton(1015, "マニュアル指定", 10, 134, 80, 10);
  b.Label(1025, "GrB", 18, 148, 16, 8);
  b.Edit(kIdGrB, 36, 146, 40, 12, plat::kEsAutoHScroll | plat::kWsBorder | plat::kWsTabStop | plat::kWsGroup);
  b.Label(1026, "GbR", 82, 148, 16, 8);
  b.Edit(kIdGbR, 100, 146, 40, 12, plat::kEsAutoHScroll | plat::kWsBorder | plat::kWsTabStop);
  b.ComboBox(kIdPresetCombo, 18, 160, 78, 60, plat::kCbsDropDown | plat::kWsVScroll | plat::kWsTabStop);
  b.PushButton(kIdLoad, "Load", 100, 160, 38, 13, plat::kWsTabStop);
  b.PushButton(kIdSave, "Save", 142, 160, 38, 13, plat::kWsTabStop);
  // Demosaic.
  b.GroupBox(1029, "デモザイクアルゴリズム", 4, 180, 179, 186);
  const uint32_t tb = plat::kWsTabStop;
  // Lays out one slider row: the label, the text of the low end, the trackbar and the text of the
  // high end. The rows differ only in id, texts and y.
  auto slider = [&](int32_t id, const char* label, const char* lo, const char* hi, int32_t y) {
    b.Label(plat::kNoControlId, label, 14, y + 2, 34, 8);
    b.Label(plat::kNoControlId, lo, 48, y + 2, 20, 8);
    b.Control("msctls_trackbar32", id, "", 68, y, 92, 12, tb | plat::kWsVisible);
    b.Label(plat::kNoControlId, hi, 160, y + 2, 22, 8);
  };
  b.RadioButton(1049, "MORVELIN 1.6", 10, 190, 100, 10, plat::kWsGroup | plat::kWsTabStop);
  slider(kIdPrecision16, "精度", "高速", "高画質", 202);
  slider(kIdNr16, "NR", "小", "大", 216);
  slider(kIdLpf16, "偽色抑制", "", "大", 230);
  b.RadioButton(1030, "MORVELIN 1.5", 10, 244, 100, 10);
  slider(kIdPrecision15, "精度", "高速", "高画質", 256);
  slider(kIdNr15, "NR", "小", "大", 270);
  b.RadioButton(1031, "MORVELIN 1.0", 10, 284, 100, 10);
  slider(kIdPrecision10, "精度", "高速", "高画質", 296);
  b.RadioButton(1032, "クロマローパス", 10, 310, 100, 10);
  slider(kIdLowpass, "LEVEL", "小", "大", 322);
  b.RadioButton(1033, "バイリニア", 10, 336, 100, 10);
  b.RadioButton(1034, "ニアレストネイバー", 10, 346, 100, 10);
  b.RadioButton(1039, "ベイヤー", 10, 356, 100, 10);
  // Zipper canceller.
  b.GroupBox(plat::kNoControlId, "ジッパーキャンセラ", 4, 370, 179, 36, plat::kWsGroup);
  b.RadioButton(1041, "なし", 10, 386, 40, 10, plat::kWsGroup | plat::kWsTabStop);
  b.RadioButton(1042, "偽色抑制", 52, 386, 46, 10);
  b.RadioButton(1043, "自然", 100, 386, 36, 10);
  b.RadioButton(1044, "忠実", 138, 386, 40, 10);
  // The coordinates above leave the strip out of account; this call moves everything down and adds
  // the strip with this dialog's own page ids.
  return CDlgControlPage::WithCommonControls(b, kPageButtonIds);
}

CDlgControl::CDlgControl(BrelmonteMain* owner) : BrelmonteControl(owner), m_template(DialogTemplate()) {
  // The callback captures this, so the destructor clears it before it takes anything else apart.
  runFunction = [this](int32_t id) { CallFunction(id); };
  tmcMethodIndex = -1;
}

CDlgControl::~CDlgControl() {
  runFunction = nullptr;
  ReleasePages();
  // ReleasePages has just moved the pages here. They are dropped at once, since the posted message
  // will find no window once the dialog is destroyed.
  m_retired.clear();
  DestroyWindow();
  // The sets go after the window, because destroying it runs the destroy handler, which still
  // stores the values on screen into the held set.
  m_dcSet.SetLocked(nullptr);
  m_daSet.SetLocked(nullptr);
  tmcSet.SetLocked(nullptr);
  m_held.SetLocked(nullptr);
}

bool CDlgControl::Create(plat::WindowHandle parent) { return CreateFromTemplate(m_template, parent); }

std::unique_ptr<plat::Window> CDlgControl::CreateControl(const plat::DialogControlTemplate& c) {
  // InfoList casts the control to plat::ListView, so the list has to be created as that type.
  if (c.id == kIdInfoList) return std::make_unique<plat::ListView>();
  return plat::Dialog::CreateControl(c);
}

plat::ListView* CDlgControl::InfoList() const { return dynamic_cast<plat::ListView*>(Control(kIdInfoList)); }

QonGDevelopParam* CDlgControl::Held() const { return static_cast<QonGDevelopParam*>(m_held.object); }

// Page numbers start at 1 while the slots start at 0. Page 0 is the dialog itself, so it gives
// null here.
CDlgControlPage* CDlgControl::Page(int32_t page) const {
  if (page < 1 || page > kPageCount) return nullptr;
  return dynamic_cast<CDlgControlPage*>(m_pages[page - 1].object);
}

// SelectPage empties the slots before it fills one, so the first page found is the one in view.
// Null means that the dialog itself is showing.
CDlgControlPage* CDlgControl::CurrentPage() const {
  for (int32_t i = 1; i <= kPageCount; ++i)
    if (CDlgControlPage* p = Page(i)) return p;
  return nullptr;
}

void CDlgControl::Enable(int32_t id, bool on) {
  if (plat::Window* w = Control(id)) w->EnableWindow(on);
}

// ---- data exchange --------------------------------------------------------------------------------

void CDlgControl::DoDataExchange(plat::DataExchange& dx) {
  dx.Radio(kIdTmcFirst, tmcMethodIndex);
  dx.SliderPos(kIdLowpass, m_lowpass);
  dx.SliderPos(kIdNr15, m_nr15);
  dx.SliderPos(kIdPrecision15, m_precision15);
  dx.SliderPos(kIdPrecision10, m_precision10);
  dx.Radio(kIdFirstPage, m_page);
  dx.Radio(kIdDcFirst, m_dcMethod);
  // A text that was never set can yield a null pointer, from which std::string must not be built.
  std::string grb = grbText.GetString() ? grbText.GetString() : "";
  std::string gbr = gbrText.GetString() ? gbrText.GetString() : "";
  dx.Text(kIdGrB, grb, 10);
  dx.Text(kIdGbR, gbr, 10);
  // The member texts change only when the controls are being read; on the way out they are just
  // the source.
  if (dx.Saving()) {
    grbText = grb.c_str();
    gbrText = gbr.c_str();
  }
  dx.Check(kIdPreview, previewState);
  dx.SliderPos(kIdPrecision16, m_precision16);
  dx.SliderPos(kIdNr16, m_nr16);
  dx.Radio(kIdDaFirst, m_daIndex);
  dx.SliderPos(kIdLpf16, m_lpf16);
}

void CDlgControl::ReadControls() {
  if (!IsAlive()) return;
  UpdateData(true);
  if (plat::Window* combo = Control(kIdPresetCombo)) {
    // The result is negative when no row is selected; the text typed into the edit part is then
    // taken instead.
    const auto row = combo->SendMessage(plat::kCbGetCurSel);
    std::string text;
    if (row >= 0) {
      // The string is sized without the terminator. The message writes one as well, and it lands
      // on the string's own terminating position: a text of 5 characters fills 5 and ends on the
      // sixth.
      text.assign(size_t(combo->SendMessage(plat::kCbGetLbTextLen, plat::WParam(row))), '\0');
      combo->SendMessage(plat::kCbGetLbText, plat::WParam(row), plat::LParam(text.data()));
    } else if (auto* c = dynamic_cast<plat::ComboBox*>(combo); c && c->EditControl()) {
      text = c->EditControl()->Text();
    }
    comboText = text.c_str();
  }
}

void CDlgControl::RefreshControls() {
  if (!IsAlive()) return;
  UpdateData(false);
  if (plat::Window* combo = Control(kIdPresetCombo)) {
    // Emptying the list would also drop the selection, so the rows are rebuilt only when their
    // number differs from that of the entries.
    if (int32_t(combo->SendMessage(plat::kCbGetCount)) != int32_t(comboEntries.size())) {
      combo->SendMessage(plat::kCbResetContent);
      for (const std::string& e : comboEntries) combo->SendMessage(plat::kCbAddString, 0, plat::LParam(e.c_str()));
    }
  }
  // The two labels belong to preset 1 and the manual controls to preset 3. Each needs its preset
  // to be valid and its flag, which SetTmcToControls derives from the method.
  const bool usable = Usable(GetTmcSet());
  Enable(kIdDefaultGrB, usable && defaultLabelsEnabled && Present(GetTmcSet(), 1));
  Enable(kIdDefaultGbR, usable && defaultLabelsEnabled && Present(GetTmcSet(), 1));
  for (int32_t id : kTmcManualIds) Enable(id, usable && manualControlsEnabled && Present(GetTmcSet(), 3));
}

// ---- the bridge -----------------------------------------------------------------------------------

void CDlgControl::SetDevelopParam(QonGDevelopParam* set) {
  // From here on the dialog owns a duplicate, and the caller's set is not touched by edits.
  // Everything below works on the duplicate, and a null set empties and disables the groups.
  m_held.SetLocked(set ? set->Dup() : nullptr);
  QonGDevelopParam* held = Held();
  SetTmcToControls(held ? &held->tmc : nullptr);
  SetDevelopParamDA(held ? &held->da : nullptr);
  SetDCToControls(held ? &held->dc : nullptr);
  if (CDlgControlPage* page = CurrentPage()) page->SetGroups(held);
  Enable(kIdTmcBox, held != nullptr);
  BrelmonteControl::SetDevelopParam(held);
}

// Collects every group from the controls and the open page into the held set. The result still
// belongs to the dialog and is replaced by the next SetDevelopParam; it is null when nothing is
// held.
QonGDevelopParam* CDlgControl::GetDevelopParam() {
  QonGDevelopParam* held = Held();
  if (held == nullptr) return nullptr;
  if (QonGDPSetTmc* s = GetTmcFromControls()) held->tmc.Assign(*s);
  if (QonGDPSetDA* s = GetDevelopParamDA()) held->da.Assign(*s);
  if (QonGDPSetDC* s = GetDCFromControls()) held->dc.Assign(*s);
  if (CDlgControlPage* page = CurrentPage()) page->GetGroups(held);
  return held;
}

bool CDlgControl::IsDevelopParamChanged() {
  // The controls are read back only when there is a frame to compare with.
  return HasCurrentFrame() && DiffersFromCurrentFrame(GetDevelopParam());
}

// ---- green balance --------------------------------------------------------------------------------

void CDlgControl::SetTmcToControls(QonGDPSetTmc* set) {
  SetTmcSet(set);
  QonGDPSetTmc* tmc = GetTmcSet();
  const bool usable = Usable(tmc);
  const int32_t method = tmc ? int32_t(tmc->GetMethod()) : 0;
  // Methods 1 to 3 are their own radio index, and anything else selects the first radio. For a set
  // that is not usable the previous index stays.
  if (usable) tmcMethodIndex = method >= 1 && method <= 3 ? method : 0;
  for (int32_t i = 0; i < 4; ++i) Enable(kTmcRadioIds[i], usable && Present(tmc, i));
  const bool defaultOn = usable && Present(tmc, 1);
  const bool manualOn = usable && Present(tmc, 3);
  defaultLabelsEnabled = method == 1;
  manualControlsEnabled = method == 3;
  QonZStringEx2 grb, gbr;
  // The width of 3 keeps the numbers aligned: 5 appears as "GrB:  5". Without a valid default
  // preset both labels are cleared.
  if (defaultOn) {
    grb.Format("GrB:%3d", tmc->GetAt(1)->FactGrB);
    gbr.Format("GbR:%3d", tmc->GetAt(1)->FactGbR);
  }
  if (plat::Window* w = Control(kIdDefaultGrB)) w->SetText(grb.GetString() ? grb.GetString() : "");
  if (plat::Window* w = Control(kIdDefaultGbR)) w->SetText(gbr.GetString() ? gbr.GetString() : "");
  // The numbers of preset 3 are filled in whatever the method is; only the enabling in
  // RefreshControls depends on method 3.
  if (manualOn) {
    grbText.Format("%d", tmc->GetAt(3)->FactGrB);
    gbrText.Format("%d", tmc->GetAt(3)->FactGbR);
  }
  RefreshControls();
}

void CDlgControl::OnTmcMethodClick() {
  // The record's handler: only while a set is held.
  OnTmcMethod();
}

// ---- demosaic -------------------------------------------------------------------------------------

void CDlgControl::SetDevelopParamDA(QonGDPSetDA* set) {
  HoldDuplicate(m_daSet, set);
  QonGDPSetDA* da = GetDASet();
  const bool usable = Usable(da);
  const int32_t method = da ? int32_t(da->GetMethod()) : 0;
  // Turns a method into a radio index by counting backwards: method 5 gives index 1 and method 0
  // gives index 6. Method 6 and values out of range give index 0.
  if (usable) m_daIndex = method >= 0 && method <= 5 ? 6 - method : 0;
  for (int32_t i = 0; i < 7; ++i) Enable(kDaRadioIds[i], usable && Present(da, 6 - i));
  // A preset's sliders are enabled only while that preset is the chosen method, so at most one
  // group of sliders is live.
  auto sliders = [&](int32_t preset, std::initializer_list<int32_t> ids) {
    const bool on = usable && Present(da, preset) && method == preset;
    for (int32_t id : ids) Enable(id, on);
  };
  sliders(6, {kIdPrecision16, kIdNr16, kIdLpf16});
  sliders(5, {kIdPrecision15, kIdNr15});
  sliders(4, {kIdPrecision10});
  sliders(3, {kIdLowpass});
  // The ranges are set before RefreshControls sends the positions, because a trackbar keeps its
  // position within its range and would cut a larger value.
  if (Present(da, 6)) {
    SetSliderRange(*this, kIdPrecision16, 0, 999);
    SetSliderRange(*this, kIdNr16, 0, 200);
    SetSliderRange(*this, kIdLpf16, 0, 256);
    m_precision16 = da->GetAt(6)->demosaicPrecision;
    m_nr16 = da->GetAt(6)->rawNRLevel;
    m_lpf16 = da->GetAt(6)->lpfLevel;
  }
  if (Present(da, 5)) {
    SetSliderRange(*this, kIdPrecision15, 0, 999);
    SetSliderRange(*this, kIdNr15, 0, 200);
    m_precision15 = da->GetAt(5)->demosaicPrecision;
    m_nr15 = da->GetAt(5)->rawNRLevel;
  }
  if (Present(da, 4)) {
    SetSliderRange(*this, kIdPrecision10, 0, 999);
    m_precision10 = da->GetAt(4)->demosaicPrecision;
  }
  if (Present(da, 3)) {
    SetSliderRange(*this, kIdLowpass, 1, 3);
    m_lowpass = da->GetAt(3)->lowpassLevel;
  }
  RefreshControls();
}

QonGDPSetDA* CDlgControl::GetDevelopParamDA() {
  QonGDPSetDA* da = GetDASet();
  if (da == nullptr) return nullptr;
  // Before the set-up is done, or when there is no choice to make, the set is returned unread, so
  // unset controls cannot overwrite it.
  if (!Usable(da) || !m_initialised) return da;
  ReadControls();
  // The inverse of the mapping in SetDevelopParamDA: index 4 gives method 2. Index 0 and any index
  // out of range give method 6.
  da->SetMethod(m_daIndex >= 1 && m_daIndex <= 6 ? 6 - m_daIndex : 6);
  auto in = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  // A null pointer means that the preset has no such slider. A missing or out-of-range value keeps
  // the old one: a precision of 1200 is ignored while a noise level of 50 beside it is taken.
  auto store = [&](int32_t preset, const int32_t* precision, const int32_t* noise, const int32_t* lowpass,
                   const int32_t* lpf) {
    if (!Present(da, preset)) return;
    const QonGDPDA* old = da->GetAt(preset);
    const int32_t p = precision && in(*precision, 0, 999) ? *precision : old->demosaicPrecision;
    const int32_t n = noise && in(*noise, 0, 200) ? *noise : old->rawNRLevel;
    const int32_t w = lowpass && in(*lowpass, 1, 3) ? *lowpass : old->lowpassLevel;
    const int32_t f = lpf && in(*lpf, 0, 256) ? *lpf : old->lpfLevel;
    QonGDPDA copy(*old);
    // The values go into a copy first, and the preset is replaced only if SetValues accepts them
    // with 0.
    if (copy.SetValues(p, n, w, f) == 0) da->SetAt(preset, &copy);
  };
  store(6, &m_precision16, &m_nr16, nullptr, &m_lpf16);
  store(5, &m_precision15, &m_nr15, nullptr, nullptr);
  store(4, &m_precision10, nullptr, nullptr, nullptr);
  store(3, nullptr, nullptr, &m_lowpass, nullptr);
  return da;
}

void CDlgControl::EnableDemosaicSliders(int32_t index) {
  // An index out of range counts as 0, in line with GetDevelopParamDA, which stores method 6 for
  // it. Indexes 4 to 6 have no sliders, so everything is disabled.
  const bool six = index == 0 || index < 0 || index > 6;
  for (int32_t id : {kIdPrecision16, kIdNr16, kIdLpf16}) Enable(id, six);
  for (int32_t id : {kIdPrecision15, kIdNr15}) Enable(id, index == 1);
  Enable(kIdPrecision10, index == 2);
  Enable(kIdLowpass, index == 3);
}

void CDlgControl::OnDemosaicMethod() {
  if (GetDASet() == nullptr) return;
  // Until this read m_daIndex still holds the previous choice, so the sliders can be switched only
  // afterwards.
  ReadControls();
  EnableDemosaicSliders(m_daIndex);
  OnControlChanged();
}

// ---- zipper canceller -----------------------------------------------------------------------------

void CDlgControl::SetDCToControls(QonGDPSetDC* set) {
  HoldDuplicate(m_dcSet, set);
  QonGDPSetDC* dc = GetDCSet();
  const bool usable = Usable(dc);
  if (usable) {
    const int32_t m = int32_t(dc->GetMethod());
    // Methods 0, 1 and 3 are kept and everything else becomes 2, so a method of 7 shows the third
    // radio.
    m_dcMethod = m == 0 || m == 1 || m == 3 ? m : 2;
  }
  for (int32_t i = 0; i < 4; ++i) Enable(kDcRadioIds[i], usable && Present(dc, i));
  RefreshControls();
}

QonGDPSetDC* CDlgControl::GetDCFromControls() {
  QonGDPSetDC* dc = GetDCSet();
  if (dc == nullptr) return nullptr;
  if (!Usable(dc) || !m_initialised) return dc;
  ReadControls();
  // Here a value out of range becomes 0, which also covers a group with no radio selected.
  dc->SetMethod(m_dcMethod >= 1 && m_dcMethod <= 3 ? m_dcMethod : 0);
  return dc;
}

// ---- pages ----------------------------------------------------------------------------------------

void CDlgControl::ReleasePages() {
  for (int32_t i = kPageCount - 1; i >= 0; --i) {
    if (m_pages[i].object == nullptr) continue;
    // Hidden at once, because the page may exist for a while longer before it is deleted.
    if (auto* p = dynamic_cast<CDlgControlPage*>(m_pages[i].object)) p->ShowWindow(plat::kSwHide);
    // m_retired takes its reference before the slot gives up its own; in the other order the page
    // could be deleted here.
    m_retired.emplace_back(m_pages[i]);
    m_pages[i].SetLocked(nullptr);
  }
  // The message is posted rather than sent, so it is handled after the current handler has
  // returned. That handler may belong to the very page being retired.
  if (!m_retired.empty() && IsAlive()) PostMessage(kMsgReleaseRetired);
}

void CDlgControl::SelectPage(int32_t page, bool force) {
  if (page == m_page && !force) return;
  // Called for its effect, not its result: it stores the values of the dialog and the outgoing
  // page in the held set. It has to come before ReleasePages, after which the page can no longer
  // be found.
  GetDevelopParam();
  ReleasePages();
  // On a forced call the caller has already read the new number into m_page. Otherwise it is
  // stored here and the dialog's own radios are brought into line.
  if (!force) {
    m_page = page;
    RefreshControls();
  }
  CDlgControlPage* made = nullptr;
  if (page == 0) {
    ShowWindow(plat::kSwShow);
  } else if (page >= 1 && page <= kPageCount) {
    made = g_pageFactory ? g_pageFactory(this, page) : nullptr;
    if (made) {
      // The slot holds the page before its window is created, so after a failure clearing the slot
      // is enough to let it go.
      m_pages[page - 1].SetLocked(made);
      if (!made->Create(GetParent())) {
        m_pages[page - 1].SetLocked(nullptr);
        made = nullptr;
      }
    }
  }
  if (made) {
    // The page takes its values from the held set once its window exists. It is then laid over the
    // dialog before the dialog is hidden.
    made->SetGroups(Held());
    PlacePages();
    ShowWindow(plat::kSwHide);
  } else {
    // No page could be made: the dialog stays in view rather than nothing.
    ShowWindow(plat::kSwShow);
  }
}

void CDlgControl::PlacePages() {
  plat::Rect r = GetWindowRect();
  if (plat::Window* parent = plat::Window::FromHandle(GetParent())) {
    // A child window is placed in the parent's client coordinates. With the client area's origin
    // at screen (280, 150), a dialog at (300, 200) gives (20, 50); width and height stay the same.
    const plat::Point tl = parent->ScreenToClient({r.left, r.top});
    r = plat::Rect{tl.x, tl.y, tl.x + r.Width(), tl.y + r.Height()};
  }
  for (int32_t i = 1; i <= kPageCount; ++i)
    if (CDlgControlPage* p = Page(i))
      p->SetWindowPos(plat::kHwndTop, r.left, r.top, r.Width(), r.Height(), plat::kSwpShowWindow);
}

void CDlgControl::ShowWithPages(int32_t command) {
  for (int32_t i = 1; i <= kPageCount; ++i)
    if (CDlgControlPage* p = Page(i)) p->ShowWindow(command);
  ShowWindow(command);
}

// ---- information list -----------------------------------------------------------------------------

void CDlgControl::UpdateInfoList(QonGDevelopParam* set, QonGFileData* file) {
  plat::ListView* list = InfoList();
  if (list == nullptr) return;
  list->DeleteAllItems();
  const QonGDevelopParamAppendix* raw = file ? file->GetRawAppendix(false) : nullptr;
  const QonGDevelopParamAppendix* own = set ? set->GetAppendix() : nullptr;
  // A missing appendix, a non-zero result and an empty name all end as "N/A".
  auto camera = [](const QonGDevelopParamAppendix* a) -> std::string {
    QonZStringEx2 name;
    if (!a || a->GetCameraName(&name) != 0 || !name.GetString() || !*name.GetString()) return kNotAvailable;
    return name.GetString();
  };
  using Getter = int16_t (QonGDevelopParamAppendix::*)(double*) const;
  // The member pointer lets one helper serve three getters. Kind 0 prints a whole number padded to
  // four places, so 400 becomes " 400"; kind 1 formats an exposure time and the rest an F-number.
  auto number = [](const QonGDevelopParamAppendix* a, Getter get, int32_t kind) -> std::string {
    double v = 0.0;
    if (!a || (a->*get)(&v) != 0) return kNotAvailable;
    if (kind == 0) {
      QonZStringEx2 s;
      s.Format("%4.0f", v);
      return s.GetString() ? s.GetString() : "";
    }
    const QonZStringEx2 s = kind == 1 ? FormatExposureTimeText(v) : FormatFNumberText(v);
    return s.GetString() ? s.GetString() : "";
  };
  struct Row {
    const char* item;
    std::string rawText, ownText;
  };
  std::string kindName;
  if (file) {
    QonZTiffExif* exif = file->GetMainTiffExif(false, false);
    const char* name = exif ? exif->GetTypeName() : nullptr;
    kindName = name && *name ? name : kNotAvailable;
  }
  const Row rows[5] = {
      {"CAMERA", camera(raw), camera(own)},
      {"ISO", number(raw, &QonGDevelopParamAppendix::GetISO, 0), number(own, &QonGDevelopParamAppendix::GetISO, 0)},
      {"Shutter Speed", number(raw, &QonGDevelopParamAppendix::GetExposureTime, 1),
       number(own, &QonGDevelopParamAppendix::GetExposureTime, 1)},
      {"Aperture FNo", number(raw, &QonGDevelopParamAppendix::GetFNumber, 2),
       number(own, &QonGDevelopParamAppendix::GetFNumber, 2)},
      {"Tiff/Exif OT", kindName, ""},
  };
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t at = list->InsertItem(i, rows[i].item);
    // Without a file or a set its column stays blank, whereas a source that lacks a value shows
    // "N/A". The last row describes the file alone, so column 2 is skipped for it.
    if (file) list->SetItemText(at, 1, rows[i].rawText.c_str());
    if (set && i < 4) list->SetItemText(at, 2, rows[i].ownText.c_str());
  }
}

// ---- window ---------------------------------------------------------------------------------------

bool CDlgControl::OnInitDialog() {
  plat::Dialog::OnInitDialog();
  if (plat::ListView* list = InfoList()) {
    static const char* const kColumns[3] = {"項目", "値(RAW ファイル)", "値(現像パラメータ)"};
    static const int32_t kWidths[3] = {100, 200, 200};
    for (int32_t i = 0; i < 3; ++i) {
      plat::LvColumn c;
      // A list view uses only the column fields named in the mask, so a further field needs its
      // flag here.
      c.mask = plat::kLvcfText | plat::kLvcfWidth | plat::kLvcfFormat;
      c.format = plat::kLvcfmtLeft;
      c.width = kWidths[i];
      c.text = kColumns[i];
      list->InsertColumn(i, c);
    }
  }
  m_page = 0;
  ::CDlgControlEdits::OnInitDialog();  // open flag, the remembered Preview state, values to the controls
  // Starts with nothing held, which blanks and disables the groups until the owner supplies a set.
  SetDevelopParam(nullptr);
  UpdateInfoList(nullptr, nullptr);
  // Set last, so that the calls above cannot read half-prepared controls back into a set.
  m_initialised = true;
  return true;
}

bool CDlgControl::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (code == plat::kBnClicked) {
    for (int32_t b : kPageButtonIds)
      if (b == id) {
        OnPageButton();
        return true;
      }
    for (int32_t b : kTmcRadioIds)
      if (b == id) {
        OnTmcMethodClick();
        return true;
      }
    for (int32_t b : kDaRadioIds)
      if (b == id) {
        OnDemosaicMethod();
        return true;
      }
    for (int32_t b : kDcRadioIds)
      if (b == id) {
        // No control depends on the choice of the zipper canceller, so it needs no more than the
        // general edit handling.
        OnParamEdit();
        return true;
      }
    switch (id) {
      case kIdPreview: OnPreview(); return true;
      case kIdDevelop: OnDevelop(); return true;
      case kIdDevelopAndSave: OnDevelopAndSave(); return true;
      case kIdLoad: OnTmcLoad(); return true;
      case kIdSave: OnTmcSave(); return true;
      default: break;
    }
  }
  // The two numbers are taken over when the edit loses the focus, not at each key, so a half-typed
  // number is not applied.
  if (code == plat::kEnKillFocus && (id == kIdGrB || id == kIdGbR)) {
    OnParamEdit();
    return true;
  }
  return plat::Dialog::OnCommand(id, code, control);
}

void CDlgControl::OnPageButton() {
  ReadControls();
  // ReadControls has already put the pressed page into m_page. Without force SelectPage would find
  // the number unchanged and return.
  SelectPage(m_page, true);
}

void CDlgControl::OnParamEdit() {
  // The fields are refreshed first, so that OnControlChanged starts from what is on screen.
  ReadControls();
  OnControlChanged();
}

plat::LResult CDlgControl::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case kMsgReleaseRetired:
      // Drops the retired pages now that the handlers which were running when they were replaced
      // have returned.
      m_retired.clear();
      return 0;
    case plat::kWmHScroll: {
      const plat::LResult r = plat::Dialog::WindowProc(message, w, l);
      plat::Window* s = plat::Window::FromHandle(plat::WindowHandle::FromLParam(l));
      if (s == nullptr || !IsContinuousCode(plat::LoWord(w))) return r;
      const int32_t id = s->GetDlgCtrlID();
      // Only the demosaic sliders count as an edit here; a scroll from another control goes no
      // further than the base class.
      for (int32_t d : kDaSliderIds)
        if (d == id) {
          ReadControls();
          OnControlChanged();
          break;
        }
      return r;
    }
    case plat::kWmSize: {
      const plat::LResult r = plat::Dialog::WindowProc(message, w, l);
      // An open page covers the dialog's rectangle, so it has to follow each change of size.
      PlacePages();
      return r;
    }
    case plat::kWmDestroy:
      ::CDlgControlEdits::OnDestroy();  // the values on screen into the held set
      // Cleared only after the values were collected, because the demosaic and zipper getters stop
      // reading the controls once this is false.
      m_initialised = false;
      break;
    default: break;
  }
  return plat::Dialog::WindowProc(message, w, l);
}

}  // namespace brelwin
