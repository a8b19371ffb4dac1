// The main dialog: template, construction and destruction, initialisation
// with the key assignment, layout, control refresh, exposure controls, the
// panel links and the window procedure.
#include "Brelmonte/CDlgMain.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>

#include "Brelmonte/BrelmonteControl.h"
#include "Brelmonte/BrelmonteFunctionIds.h"
#include "Brelmonte/CDlgMainMenu.h"
#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGLibraryFront.h"
#include "QonG/QonGPanelEdits.h"
#include "QonG/QonGSliderText.h"
#include "ui/Button.h"
#include "ui/ComboBox.h"
#include "ui/DataExchange.h"
#include "ui/Font.h"
#include "ui/DialogTemplate.h"
#include "ui/Edit.h"
#include "ui/KeyState.h"
#include "ui/ScrollBar.h"
#include "ui/Static.h"
#include "ui/TrackBar.h"

namespace {

// Drives the main child dialog: it builds the controls, fits the preview between them, keeps them
// in step with the controller and turns window messages into controller calls. OnInitDialog
// installs the keys and the display callback and then sets initialised_, before which Relayout and
// FitLayer return at once. UpdateDialogControls pulls state into members, settles the scroll bars
// through Relayout, writes the members out and greys what needs a frame. User input goes the other
// way, through ControlsToMembers or the slider and combo handlers. OnDestroyDialog ends the
// threads before it gives up the state they use.
CDlgMain* gMainDialog = nullptr;
// Guards the control refresh against re-entry through messages it sends.
int32_t gRefreshing = 0;

// The slider position of an exposure: floor(e / 0.2 + 0.5) within 32 bits.
int32_t SliderOf(double ev) {
  // Rounds to the nearest 0.2 step, halves upward: 0.33 gives floor(2.15) = 2, and -1.0 gives
  // floor(-4.5) = -5.
  const double p = std::floor(ev / 0.2 + 0.5);
  // The test is negated so that a NaN, for which no comparison holds, also ends at the minimum.
  // Casting a NaN or an out-of-range double to int32_t would be undefined.
  if (!(p >= double(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
  if (p > double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int32_t(p);
}

// The layer display holds its callback by a counted reference, which
// makes it auto-delete: the dialog hands it this forwarder, not itself.
class AreaForwarder : public QonGLayerDispThreadCallBack {
public:
  explicit AreaForwarder(CDlgMain* owner) : owner_(owner) {}
  void OnAreaReady() override {
    // Loaded once into a local, so that the pointer tested is the pointer called even if Release
    // runs in between.
    if (CDlgMain* o = owner_.load()) o->OnAreaReady();
  }
  // Cuts the link while the layer display may still hold a reference to the forwarder; notices
  // that arrive later are dropped.
  void Release() { owner_.store(nullptr); }

private:
  // Atomic because the display's thread reads it while the dialog's teardown clears it.
  std::atomic<CDlgMain*> owner_;
};

// The preview area's top, in pixels below the dialog's client top: the
// controls above it stay where the template puts them.
constexpr int32_t kPreviewTop = 120;

std::string Formatted(double value) {
  QonZStringEx2 text;
  // Uses the same fraction table that fills the exposure combo's list, so the field and the list
  // entries share one notation.
  FormatSignedValue(value, &text, kExposureFractions);
  return text.GetString() ? text.GetString() : "";
}

}  // namespace

const plat::DialogTemplate& CDlgMain::Template() {
  // Built on the first call and shared by later ones, hence the reference returned. The
  // initialisation of a local static runs once even if threads meet here.
  static const plat::DialogTemplate t = [] {
    using namespace plat;
    DialogTemplateBuilder b("", 594, 432, kWsChild | kWsBorder);
    b.Font("ＭＳ Ｐゴシック", 9);
    const uint32_t v = kWsVisible;
    const uint32_t push = v | kWsTabStop | kBsPushButton;
    // Auto radio buttons clear their neighbours up to the next kWsGroup, so the first button of
    // each set must carry that style and the others must not.
    const uint32_t radio = v | kBsAutoRadioButton | kBsPushLike;
    const uint32_t check = v | kWsTabStop | kBsAutoCheckBox | kBsPushLike;
    b.Control("BUTTON", kIdFile, "File", 7, 2, 24, 26, push);
    b.Control("BUTTON", kIdFolder, "Folder", 35, 2, 24, 26, push);
    b.Control("BUTTON", kIdRowBack, "<", 71, 8, 17, 19, push);
    b.Control("BUTTON", kIdRowOn, ">", 91, 9, 17, 19, push);
    const char* types[] = {"1", "2", "3", "5", "5x5", "10x10"};
    const int16_t typeX[] = {115, 142, 169, 196, 223, 249};
    // The ids must run on from kIdType1 in this order: OnCommand and UpdateDialogControls index
    // their own type tables by the distance from it.
    for (int32_t k = 0; k < 6; ++k)
      b.Control("BUTTON", kIdType1 + k, types[k], typeX[k], 2, 24, 26, radio | (k == 0 ? uint32_t(kWsGroup | kWsTabStop) : 0u));
    const char* zooms[] = {"Fit", "25%", "50%", "100%", "200%", "400%", "Free"};
    // These ids must also stay consecutive, as OnCommand and GreyWithoutFrame treat Fit to Free as
    // a range. Button k stands at 115 + 26k, so 100% (k = 3) is at 193.
    for (int32_t k = 0; k < 7; ++k)
      b.Control("BUTTON", kIdZoomFit + k, zooms[k], 115 + 26 * k, 34, 23, 26, radio | (k == 0 ? uint32_t(kWsGroup | kWsTabStop) : 0u));
    // The tool group: its radio index is the controller's layer mode.
    const int32_t tools[] = {kIdToolZoom, kIdToolLupe, kIdToolGray, kIdToolWhite, kIdToolSpuit};
    const char* toolText[] = {"Zoom", "Lupe", "Gray", "White", "Spuit"};
    const int16_t toolX[] = {311, 337, 364, 390, 418};
    for (int32_t k = 0; k < 5; ++k) {
      // The fifth tool is created without kWsVisible but remains a member of the group, so the
      // indices of the other four do not depend on whether it is shown.
      uint32_t s = (radio & ~kWsVisible) | (k == 4 ? 0u : uint32_t(kWsVisible)) | (k == 0 ? uint32_t(kWsGroup | kWsTabStop) : 0u);
      b.Control("BUTTON", tools[k], toolText[k], toolX[k], 34, 23, 26, s);
    }
    // The group style here also ends the radio set of the tools before it.
    b.Control("BUTTON", kIdAidGray, "Gray", 311, 2, 23, 26, check | kWsGroup);
    b.Control("BUTTON", kIdAidGrad, "Grad.", 337, 2, 23, 26, check);
    b.Control("BUTTON", kIdAidHist, "Hist.", 364, 2, 23, 26, check);
    b.Control("BUTTON", kIdRotatePlus, "+90", 399, 2, 24, 26, push);
    b.Control("BUTTON", kIdRotateMinus, "-90", 427, 2, 24, 26, push);
    b.Control("BUTTON", kIdHighlight, "HighL", 564, 2, 23, 26, check);
    b.Control("STATIC", kIdZoomText, "100%", 85, 42, 26, 17, v | kSsCenter | kSsSunken);
    b.Control("STATIC", kIdFileInfo, "ファイル情報", 7, 32, 76, 27, v | kSsLeftNoWordWrap | kSsNoPrefix | kSsSunken);
    b.Control("STATIC", kIdPixelInfo, "", 7, 62, 96, 10, kSsLeft);
    b.Control("msctls_trackbar32", kIdExposureSlider, "Slider1", 458, 41, 96, 20, v | kWsTabStop | kTbsHorz);
    b.Control("COMBOBOX", kIdExposureCombo, "", 490, 25, 38, 131, v | kWsTabStop | kCbsDropDown | kWsVScroll);
    b.Control("STATIC", 1180, "露出補正(現像ゲイン)", 475, 9, 80, 10, v | kSsLeft);
    b.Control("STATIC", 1181, "-1EV", 460, 27, 20, 10, v | kSsLeft);
    b.Control("STATIC", 1182, "+2EV", 543, 27, 20, 10, v | kSsLeft);
    b.Control("BUTTON", kIdNarrow, "<○", 7, 79, 20, 125, push);
    b.Control("BUTTON", kIdNarrowMarked, "<●", 7, 300, 20, 125, push);
    b.Control("BUTTON", kIdWiden, ">", 567, 127, 20, 144, push);
    b.Control("SCROLLBAR", kIdVScroll, "", 417, 79, 10, 38, kSbsVert);
    b.Control("SCROLLBAR", kIdHScroll, "", 99, 377, 52, 11, v | kSbsHorz);
    return b.Build();
  }();
  return t;
}

CDlgMain::CDlgMain() {
  std::random_device rd;
  functionSeed_ = (uint64_t(rd()) << 32) ^ uint64_t(rd());
}

CDlgMain::~CDlgMain() {
  // The threads end while the operations they call are still this class's.
  if (IsAlive()) DestroyWindow();
  // If a window was destroyed above, kWmDestroy has already run this and destroyed_ makes it
  // return at once. The call serves a dialog that has no window.
  OnDestroyDialog();
  if (gMainDialog == this) gMainDialog = nullptr;
}

CDlgMain* CDlgMain::Instance() { return gMainDialog; }

bool CDlgMain::Create(plat::WindowHandle parent, CDlgMainHost* host) {
  // The host is set before this because creating the window leads to OnInitDialog, which calls
  // through host_ for the menu texts.
  SetHost(host);
  return CreateFromTemplate(Template(), parent);
}

// ---- initialisation ---------------------------------------------------------------------

void CDlgMain::InstallKeys() {
  QonGKeyAssign defaults;
  defaults.AddBuiltInKeys();
  QonGEnvironment copy(GetEnvironment());
  // The built-in keys stand in only where the settings hold no pair at all; a partial assignment
  // is kept as it is, not filled up.
  if (copy.KeyAssign.GetPairCount() == 0) copy.KeyAssign.Assign(defaults);
  copy.KeyAssign.SetDefaultCopy(defaults);
  SetGlobalEnvironment(copy);  // -1 without the library: the controller's copy still holds it
  SetEnvironment(copy);
  // Bit 0 picks whose keys are in force. GetMenuText writes its hints from keysInForce_, so both
  // branches set it before they ask the host to rebuild the menu texts.
  if ((copy.uDebugFlag & 1) != 0) {
    // The settings' assignment is in force: keys and hints follow it.
    keysInForce_.Assign(copy.KeyAssign);
    BuildKeyTable();
    host_->RebuildMenuKeyTexts();
  } else {
    // The built-in keys are in force, and the hints name them.
    keysInForce_.Assign(defaults);
    // -1 marks a key without a function. The loop below overwrites, so a key listed for two
    // functions ends with the higher function number.
    keyTable_.assign(size_t(kKeyCount), -1);
    for (int32_t f = 0; f < QonGKeyAssign::kFunctionCount; ++f)
      for (int32_t i = 0; i < defaults.GetKeyCount(f); ++i) {
        const int32_t key = defaults.GetKey(f, i);
        // A key outside the table is skipped, as it would index past keyTable_.
        if (key >= 0 && key < kKeyCount) keyTable_[size_t(key)] = f;
      }
    host_->RebuildMenuKeyTexts();
  }
}

std::string CDlgMain::GetMenuText(int32_t id) const { return cdlgmain::MenuText(id, keysInForce_); }

bool CDlgMain::OnInitDialog() {
  plat::Dialog::OnInitDialog();
  // This is the window that sends from other threads are aimed at; OnDestroyDialog sets it back to
  // 0 once the workers have ended.
  target_.store(Handle().value);
  gMainDialog = this;
  InstallKeys();
  // The layer display's thread reports here.
  areaForwarder_.SetLocked(new AreaForwarder(this));
  GetLayerDisp().SetCallBack(&areaForwarder_);
  BrelmonteMain::Init(Handle());
  SetDisplayType(1, true, false);
  UpdateDialogControls();
  // Set only now: Relayout refuses to work during the two calls above, and the first layout that
  // takes effect is the one at the end of ShowChildControls, after the file box has its final
  // height.
  initialised_ = 1;
  FitFileInfoBox();
  ShowChildControls();
  host_->PostOpenCollectedNames();
  return true;
}

void CDlgMain::ShowChildControls() {
  for (plat::WindowHandle h : Children()) {
    plat::Window* w = plat::Window::FromHandle(h);
    // The preview's scroll bars are left to Relayout, which shows or hides them by vBarShown_ and
    // hBarShown_.
    if (w == nullptr || w->Id() == kIdVScroll || w->Id() == kIdHScroll) continue;
    // The pixel readout and the hidden tool stay hidden until used.
    const bool keepHidden = w->Id() == kIdPixelInfo || w->Id() == kIdToolSpuit;
    if (controlsShown_ != 0 && !keepHidden) w->ShowWindow(plat::kSwShow);
    else if (controlsShown_ == 0) w->ShowWindow(plat::kSwHide);
    w->EnableWindow(controlsShown_ != 0);
  }
  if (initialised_ != 0) Relayout(true);
}

// ---- layout -------------------------------------------------------------------------------

// The file information box shows three lines (name, date, settings). Where
// its font is taller than the template's box allows, the box grows to hold
// them, its bottom kept above the preview area.
void CDlgMain::FitFileInfoBox() {
  plat::Window* box = Item(kIdFileInfo);
  if (box == nullptr || !box->WindowFont()) return;
  const plat::Rect r = box->GetWindowRect();
  const plat::Point at = ScreenToClient(plat::Point{r.left, r.top});
  constexpr int32_t kLines = 3, kBorder = 2, kGap = 2;
  // Three lines of 14 pixels need 3 * 14 + 2 = 44. With the box at y = 60 and the client top at 0
  // there is room for 120 - 2 - 60 = 58, so 44 is taken.
  const int32_t lines = kLines * box->WindowFont()->Metrics().height + kBorder;
  const int32_t room = GetClientRect().top + kPreviewTop - kGap - at.y;
  // The outer max means the box only grows: where the room is less than the template's height,
  // that height stays.
  const int32_t height = std::max(r.Height(), std::min(lines, room));
  if (height != r.Height())
    box->SetWindowPos({}, at.x, at.y, r.Width(), height, plat::kSwpNoZOrder | plat::kSwpNoActivate);
}

// Shifts the controls above the preview sideways when they do not fit the client width, with a
// scroll bar beneath them. Their unscrolled left edges are recorded on the first call, and each
// later position is worked out from those, so repeated scrolling cannot accumulate an error.
void CDlgMain::LayOutControlRow(const plat::Rect& client) {
  if (rowItems_.empty()) {
    for (plat::WindowHandle h : Children()) {
      plat::Window* c = plat::Window::FromHandle(h);
      if (c == nullptr || c == rowScroll_.get()) continue;
      switch (c->Id()) {
        case kIdNarrow: case kIdNarrowMarked: case kIdWiden: case kIdVScroll: case kIdHScroll: continue;
        default: break;
      }
      const plat::Rect r = c->GetWindowRect();
      const plat::Point at = ScreenToClient(plat::Point{r.left, r.top});
      // Controls that start at or below the preview top do not belong to the row and are placed by
      // Relayout.
      if (at.y - client.top >= kPreviewTop) continue;
      rowItems_.emplace_back(h, at.x);
      // The row ends 5 pixels past the rightmost edge found, whatever order the children come in.
      rowWidth_ = std::max(rowWidth_, at.x + r.Width() + 5);
    }
  }
  const int32_t width = client.Width();
  const bool needed = controlsShown_ != 0 && rowWidth_ > width;
  if (!rowScroll_ && needed) {
    rowScroll_ = std::make_unique<plat::ScrollBar>();
    // If the bar cannot be created the pointer is dropped, so a later layout that needs it tries
    // again.
    if (!rowScroll_->Create(0, "", plat::kWsChild | plat::kSbsHorz, plat::Rect{0, 0, 10, 10}, Handle(),
                            kIdControlRowScroll))
      rowScroll_.reset();
  }
  // A row of 900 in a client of 700 can be shifted by 0 to 200. Widening the window pulls the
  // offset back, and a row that fits resets it. needed guarantees rowWidth_ > width, which keeps
  // the clamp's bounds in order.
  rowOffset_ = needed ? std::clamp(rowOffset_, 0, rowWidth_ - width) : 0;
  if (rowScroll_) {
    const int32_t h = std::max(8, plat::GetSystemMetrics(plat::kSmCyHScroll));
    plat::ScrollInfo info;
    info.min = 0;
    // A scroll bar's maximum is inclusive and its last position is max - page + 1: for 900 and 700
    // that is 899 - 700 + 1 = 200, the same limit as the clamp above.
    info.max = std::max(0, rowWidth_ - 1);
    info.page = uint32_t(std::max(1, width));
    info.pos = rowOffset_;
    rowScroll_->SetScrollInfo(info, true);
    rowScroll_->SetWindowPos({}, client.left, client.top + kPreviewTop - h - 1, width, h,
                             plat::kSwpNoZOrder | plat::kSwpNoActivate);
    rowScroll_->ShowWindow(needed ? plat::kSwShow : plat::kSwHide);
  }
  for (const auto& [h, left] : rowItems_) {
    plat::Window* c = plat::Window::FromHandle(h);
    if (c == nullptr) continue;
    const plat::Rect r = c->GetWindowRect();
    const plat::Point at = ScreenToClient(plat::Point{r.left, r.top});
    // A control already in its place is not moved again, which spares it a needless window change.
    if (at.x != left - rowOffset_)
      c->SetWindowPos({}, left - rowOffset_, at.y, 0, 0, plat::kSwpNoSize | plat::kSwpNoZOrder | plat::kSwpNoActivate);
  }
}

void CDlgMain::OnControlRowScroll(uint32_t code, int32_t pos) {
  const int32_t width = GetClientRect().Width();
  // A client 700 wide moves by 70 for a line and 560 for a page; the lower bounds keep a very
  // narrow one scrolling.
  const int32_t line = std::max(8, width / 10), page = std::max(line, width * 4 / 5);
  switch (code) {
    case 0: rowOffset_ -= line; break;  // a line left
    case 1: rowOffset_ += line; break;
    case 2: rowOffset_ -= page; break;  // a page left
    case 3: rowOffset_ += page; break;
    case plat::kSbThumbPosition:
    case plat::kSbThumbTrack: rowOffset_ = pos; break;
    case 6: rowOffset_ = 0; break;
    case 7: rowOffset_ = rowWidth_; break;
    default: return;
  }
  // The cases above may run past either end, and the jump to the right end does so by taking the
  // full rowWidth_; the clamp in LayOutControlRow brings the offset back into range.
  LayOutControlRow(GetClientRect());
  InvalidateRect(nullptr, true);
}

// Places the side buttons, the preview and its scroll bars for the present client size and returns
// what SetPreviewRect says. UpdateDialogControls ends its scroll bar passes on false, which is
// also the answer before initialisation.
bool CDlgMain::Relayout(bool notify) {
  if (initialised_ == 0) return false;
  const plat::Rect client = GetClientRect();
  LayOutControlRow(client);
  plat::Rect area{client.left + 5, client.top + 5, client.right - 5, client.bottom - 5};
  if (controlsShown_ != 0) {
    plat::Window* narrow = Item(kIdNarrow);
    const int32_t w = narrow ? narrow->GetWindowRect().Width() : 0;
    const int32_t H = (client.bottom - 5) - (client.top + kPreviewTop);
    area = plat::Rect{client.left + 5 + w + 3, client.top + kPreviewTop, client.right - w - 3, client.bottom - 5};
    // The two left buttons share the height with 5 pixels between them: H = 405 gives 200 each,
    // the second starting 205 below the first.
    const int32_t half = (H - 5) / 2;
    const uint32_t flags = plat::kSwpNoZOrder | plat::kSwpNoActivate;
    lastLayout.narrow = {client.left + 5, client.top + kPreviewTop, w, half};
    lastLayout.narrowMarked = {client.left + 5, client.top + kPreviewTop + half + 5, w, half};
    lastLayout.widen = {client.right - w, client.top + kPreviewTop, w, H};
    if (narrow) narrow->SetWindowPos({}, lastLayout.narrow[0], lastLayout.narrow[1], w, half, flags);
    if (plat::Window* b = Item(kIdNarrowMarked))
      b->SetWindowPos({}, lastLayout.narrowMarked[0], lastLayout.narrowMarked[1], w, half, flags);
    if (plat::Window* b = Item(kIdWiden)) b->SetWindowPos({}, lastLayout.widen[0], lastLayout.widen[1], w, H, flags);
  }
  plat::Window* vbar = Item(kIdVScroll);
  plat::Window* hbar = Item(kIdHScroll);
  const int32_t vw = vbar ? vbar->GetWindowRect().Width() : 0;
  const int32_t hh = hbar ? hbar->GetWindowRect().Height() : 0;
  // Both bars are subtracted before either is placed, so each one's length follows the reduced
  // area and they leave the corner free instead of overlapping there.
  if (vBarShown_) area.right -= vw + 2;
  if (hBarShown_) area.bottom -= hh + 2;
  lastLayout.vbar = {area.right, area.top, vw, area.bottom - area.top};
  lastLayout.hbar = {area.left, area.bottom, area.right - area.left, hh};
  if (vbar) {
    if (vBarShown_) vbar->SetWindowPos({}, area.right, area.top, vw, area.bottom - area.top, plat::kSwpNoZOrder);
    vbar->ShowWindow(vBarShown_ ? plat::kSwShow : plat::kSwHide);
    vbar->InvalidateRect(nullptr, false);
  }
  if (hbar) {
    if (hBarShown_) hbar->SetWindowPos({}, area.left, area.bottom, area.right - area.left, hh, plat::kSwpNoZOrder);
    hbar->ShowWindow(hBarShown_ ? plat::kSwShow : plat::kSwHide);
    hbar->InvalidateRect(nullptr, false);
  }
  lastLayout.preview = QonZRect(area.left, area.top, area.right, area.bottom);
  return SetPreviewRect(area.left, area.top, area.right, area.bottom, notify ? 1 : 0);
}

void CDlgMain::OnSize() {
  QonYDebugLog& log = QonYDebugLog::Instance();
  log.TraceText("CDlgMain::OnSize() Entered(Logger).", "DlgMain", __LINE__);
  if (initialised_ != 0) {
    Relayout(true);
    UpdateDialogControls();
    UpdateZoomText();
  }
  log.TraceText("CDlgMain::OnSize() Exit(Logger).", "DlgMain", __LINE__);
}

// ---- control refresh ---------------------------------------------------------------------

int16_t CDlgMain::QueryScrollInfo(int16_t out[6], bool bothBars) { return GetScrollInfo(out, bothBars ? 1 : 0); }

void CDlgMain::UpdateDialogControls() {
  // A call that arrives during a refresh is dropped, not queued. The flag is cleared only on the
  // last line, so a return added in between would block later refreshes.
  if (gRefreshing != 0) return;
  gRefreshing = 1;
  const int32_t type = GetDisplayType();
  const int32_t types[] = {1, 2, 3, 5, 25, 100};
  // A type that is not in the table, such as the 1000 that OnCommand knows, leaves the buttons'
  // checks as they are.
  for (int32_t k = 0; k < 6; ++k)
    if (types[k] == type)
      for (int32_t j = 0; j < 6; ++j)
        if (auto* b = dynamic_cast<plat::Button*>(Item(kIdType1 + j))) b->SetCheck(j == k ? 1 : 0);
  if (controlsShown_ != 0) {
    if (plat::Window* b = Item(kIdNarrow)) b->EnableWindow(type != 1);
    if (plat::Window* b = Item(kIdNarrowMarked)) b->EnableWindow(type != 1 && GetMarkedItemCount(type, 2) > 0);
    if (plat::Window* b = Item(kIdWiden)) b->EnableWindow(type != 100);
  }
  if (plat::Window* b = Item(kIdRowBack)) b->EnableWindow(CanScrollBack());
  if (plat::Window* b = Item(kIdRowOn)) b->EnableWindow(CanScrollForward());
  const int32_t aid = GetPreviewPanelMode();
  // Modes 1 to 3 map to the three aid buttons, whose ids must be consecutive; any other mode
  // clears them all.
  for (int32_t k = 0; k < 3; ++k)
    if (auto* b = dynamic_cast<plat::Button*>(Item(kIdAidGray + k))) b->SetCheck(aid == k + 1 ? 1 : 0);
  toolRadio_ = GetLayerMode();
  {
    QonZStringEx2 info;
    GetCurrentFileInfoText(&info);
    fileInfoText_ = info.GetString() ? info.GetString() : "";
  }

  // Scroll bars: until both visibilities stop changing.
  int32_t pass = 0;
  bool both = false;
  scrollPasses.clear();
  // A bar that appears shrinks the preview, which can call for the other bar too, so the question
  // is put again after each change. For example, the first pass shows the horizontal bar, the
  // second adds the vertical one, and the third query, now made with both set, agrees with what is
  // shown and ends the loop.
  for (;;) {
    int16_t info[6] = {0, 0, 0, 0, 0, 0};
    bool h = false, v = false;
    scrollPasses.push_back(both);
    // With any other result h and v stay false, which takes both bars away.
    if (QueryScrollInfo(info, both) == 0) {
      auto set = [&](int32_t id, int16_t count, int16_t pos, int16_t page) {
        if (auto* bar = dynamic_cast<plat::ScrollBar*>(Item(id))) {
          plat::ScrollInfo si;
          si.min = 0;
          // The maximum is inclusive: count positions run from 0 to count - 1.
          si.max = count - 1;
          si.page = uint32_t(std::max<int16_t>(page, 0));
          si.pos = pos;
          bar->SetScrollInfo(si, true);
        }
      };
      if (info[0] != 0) {
        set(kIdHScroll, info[0], info[1], info[2]);
        h = true;
      }
      if (info[3] != 0) {
        set(kIdVScroll, info[3], info[4], info[5]);
        v = true;
      }
    }
    if (h == (hBarShown_ != 0) && v == (vBarShown_ != 0)) break;
    hBarShown_ = h ? 1 : 0;
    vBarShown_ = v ? 1 : 0;
    if (!Relayout(false)) break;
    UpdateTrimInfo(true);
    ++pass;
    if (pass >= 2 && (h || v)) both = true;
  }
  if ((pass & 1) != 0) {
    SetPicViewArea(true);
    InvalidateKoma(-1);
  }

  if (plat::Window* s = Item(kIdExposureSlider)) s->EnableWindow(exposureEnabled_ != 0 && controlsShown_ != 0);
  if (plat::Window* c = Item(kIdExposureCombo)) {
    c->EnableWindow(exposureEnabled_ != 0 && controlsShown_ != 0);
    c->SendMessage(plat::kCbResetContent);
    for (const char* const* t = kExposureFractions; *t != nullptr; ++t)
      c->SendMessage(plat::kCbAddString, 0, plat::LParam(*t));
  }
  // Must come after the combo was reset, since emptying the list clears the field as well; this
  // writes comboText_ back.
  MembersToControls();
  SetDevelopParamToPanel(nullptr);
  if (standardPanel_ != nullptr) standardPanel_->UpdateFunctionState();
  // Comes after the enabling above so that, without a frame, the greying has the last word.
  GreyWithoutFrame();
  if (PreviewShown()) {
    const plat::Point p = ScreenToClient(plat::GetCursorPos());
    ShowPixelInfo(p.x, p.y);
  }
  // Paints these windows at once instead of leaving them until the message queue is empty.
  for (plat::WindowHandle w : refreshed_)
    if (plat::Window* win = plat::Window::FromHandle(w)) win->UpdateWindow();
  gRefreshing = 0;
}

// Without a frame (closed, or none opened), what acts on a frame is greyed
// and shows no frame's values: the panel, the layout buttons, the
// rotations, the zoom and exposure boxes, the tools and aids.
void CDlgMain::GreyWithoutFrame() {
  const bool frame = GetCurrentFileData() != nullptr;
  const bool any = GetFileCount() > 0;
  if (!frame) {
    exposureEnabled_ = 0;
    // The members are emptied along with the controls; otherwise the next MembersToControls would
    // put the old texts back.
    comboText_.clear();
    zoomText_.clear();
    for (int32_t id : {int32_t(kIdExposureCombo), int32_t(kIdZoomText)})
      if (plat::Window* w = Item(id)) w->SendMessage(plat::kWmSetText, 0, plat::LParam(""));
    for (int32_t id : {int32_t(kIdExposureCombo), int32_t(kIdExposureSlider)})
      if (plat::Window* w = Item(id)) w->EnableWindow(false);
    if (auto* slider = dynamic_cast<plat::TrackBar*>(Item(kIdExposureSlider))) slider->ShowThumb(false);
  }
  if (controlsShown_ == 0) return;
  // The exposure box and slider follow exposureEnabled_ already.
  for (int32_t id : {int32_t(kIdRotatePlus), int32_t(kIdRotateMinus), int32_t(kIdHighlight), int32_t(kIdToolZoom),
                     int32_t(kIdToolLupe), int32_t(kIdToolGray), int32_t(kIdToolWhite), int32_t(kIdAidGray),
                     int32_t(kIdAidGrad), int32_t(kIdAidHist)})
    if (plat::Window* w = Item(id)) w->EnableWindow(frame);
  for (int32_t id = kIdZoomFit; id <= kIdZoomFree; ++id)
    if (plat::Window* w = Item(id)) w->EnableWindow(frame);
  // The layout buttons depend on files being open, not on a current frame. With files but no frame
  // they keep the state UpdateDialogControls gave them.
  if (!any)
    for (int32_t id : {int32_t(kIdNarrow), int32_t(kIdNarrowMarked), int32_t(kIdWiden)})
      if (plat::Window* w = Item(id)) w->EnableWindow(false);
  // The shown panel and each of its controls that takes input are greyed
  // (drawn so, as a disabled panel alone would not be), and its controls
  // show no frame's value; the same ones come back with a frame. Walked at
  // each refresh: a panel shown since (the other kind) is greyed too.
  if (frame) {
    UngreyPanel();
    return;
  }
  std::vector<plat::Window*> shown;
  for (BrelmonteControl* panel : {standardPanel_, detailedPanel_})
    if (auto* w = dynamic_cast<plat::Window*>(panel); w && w->IsAlive() && w->IsVisible()) shown.push_back(w);
  if (shown.empty()) return;
  // A control about to be blanked gives up the focus first: its kill-focus
  // handling then reads its own value, not a blank.
  for (const plat::Window* f = plat::Window::FromHandle(plat::GetFocus()); f != nullptr;
       f = plat::Window::FromHandle(f->GetParent()))
    if (std::find(shown.begin(), shown.end(), f) != shown.end()) {
      // The chain of parents from the focused window has reached a shown panel, so the focus lies
      // inside it, and the dialog itself takes it over.
      plat::SetFocus(Handle());
      break;
    }
  // While this is set GetDevelopParamFromPanel answers null, so the blanks are not read as values.
  // The earlier state is put back afterwards rather than false, so a caller that was already quiet
  // stays so.
  const bool quiet = panelQuiet_;
  panelQuiet_ = true;
  // A std::function captured by reference, because a lambda cannot otherwise call itself to walk
  // down the children.
  const std::function<void(plat::Window&)> grey = [&](plat::Window& w) {
    // Only a control that is enabled now is remembered. One the panel had disabled for its own
    // reasons is left out, so UngreyPanel does not switch it on.
    if (w.IsWindowEnabled()) {
      w.EnableWindow(false);
      if (std::find(greyedPanel_.begin(), greyedPanel_.end(), w.Handle()) == greyedPanel_.end())
        greyedPanel_.push_back(w.Handle());
    }
    // A drop-down's field is blanked with it (its edit is its own).
    if (BlankPanelControl(w)) return;
    for (plat::WindowHandle h : w.Children())
      if (plat::Window* c = plat::Window::FromHandle(h)) grey(*c);
  };
  for (plat::Window* w : shown) grey(*w);
  panelQuiet_ = quiet;
}

// Empties what a panel control shows: an edit's text, a list's row, a
// check box's or option's mark, a slider's thumb, a value box's text. What it showed is kept (the first time) for
// UngreyPanel. A row or a mark set by message is not reported to the
// panel; an empty text does not parse as a value. True for a drop-down,
// whose field is emptied with it.
bool CDlgMain::BlankPanelControl(plat::Window& w) {
  const plat::WindowHandle h = w.Handle();
  // A control that is blanked again keeps its first record. A second one would be restored after
  // it in UngreyPanel, and the later value would win.
  const bool kept = std::any_of(blankedPanel_.begin(), blankedPanel_.end(),
                                [&](const BlankedControl& b) { return b.handle == h; });
  if (auto* combo = dynamic_cast<plat::ComboBox*>(&w)) {
    BlankedControl b{h, combo->EditControl() ? combo->EditControl()->Text() : std::string(), combo->CurSel(), 0};
    if (b.selection >= 0 || !b.text.empty()) {
      if (!kept) blankedPanel_.push_back(b);
      combo->SendMessage(plat::kCbSetCurSel, plat::WParam(-1));
    }
    // True even if there was nothing to blank, so that the walk stays out of the drop-down and
    // does not record its inner edit separately.
    return true;
  }
  if (dynamic_cast<plat::Edit*>(&w) != nullptr) {
    BlankedControl b{h, w.Text(), -1, 0};
    if (!b.text.empty()) {
      if (!kept) blankedPanel_.push_back(b);
      w.SendMessage(plat::kWmSetText, 0, plat::LParam(""));
    }
    return false;
  }
  // A slider shows its value by its thumb; a sunken box (the exposure's
  // base beside its field) shows a value as text.
  if (auto* slider = dynamic_cast<plat::TrackBar*>(&w)) {
    if (slider->ThumbShown()) {
      // The 1 is not read back: UngreyPanel shows the thumb of any recorded slider.
      if (!kept) blankedPanel_.push_back(BlankedControl{h, std::string(), -1, 1});
      slider->ShowThumb(false);
    }
    return false;
  }
  if (dynamic_cast<plat::Static*>(&w) != nullptr && (w.Style() & plat::kSsSunken) != 0) {
    BlankedControl b{h, w.Text(), -1, 0};
    if (!b.text.empty()) {
      if (!kept) blankedPanel_.push_back(b);
      w.SendMessage(plat::kWmSetText, 0, plat::LParam(""));
    }
    return false;
  }
  // Only a check box or an option carries a mark.
  if (dynamic_cast<plat::Button*>(&w) != nullptr) {
    BlankedControl b{h, std::string(), -1, uint32_t(w.SendMessage(plat::kBmGetCheck))};
    if (b.check != 0) {
      if (!kept) blankedPanel_.push_back(b);
      w.SendMessage(plat::kBmSetCheck, plat::WParam(0));
    }
  }
  return false;
}

void CDlgMain::UngreyPanel() {
  // What was blanked comes back first (a frame's set then shows over it),
  // while the panel's set is not taken for a frame.
  std::vector<BlankedControl> blanked;
  // Swapped out before any message is sent, so a call that comes back in here finds the list empty
  // and restores nothing twice.
  blanked.swap(blankedPanel_);
  const bool quiet = panelQuiet_;
  panelQuiet_ = true;
  for (const BlankedControl& b : blanked) {
    plat::Window* w = plat::Window::FromHandle(b.handle);
    // A panel window destroyed since it was blanked is skipped.
    if (w == nullptr) continue;
    if (auto* combo = dynamic_cast<plat::ComboBox*>(w)) {
      // Selecting a row brings its text into the field. A typed text that matches no row was kept
      // with selection -1, so the text is compared and set afterwards.
      combo->SendMessage(plat::kCbSetCurSel, plat::WParam(b.selection));
      if (plat::Edit* e = combo->EditControl(); e && e->Text() != b.text)
        e->SendMessage(plat::kWmSetText, 0, plat::LParam(b.text.c_str()));
    } else if (dynamic_cast<plat::Button*>(w) != nullptr) {
      w->SendMessage(plat::kBmSetCheck, plat::WParam(b.check));
    } else if (auto* slider = dynamic_cast<plat::TrackBar*>(w)) {
      slider->ShowThumb(true);
    } else {
      w->SendMessage(plat::kWmSetText, 0, plat::LParam(b.text.c_str()));
    }
  }
  panelQuiet_ = quiet;
  std::vector<plat::WindowHandle> greyed;
  greyed.swap(greyedPanel_);
  // Only now, with the values back in place, do the controls take input again.
  for (plat::WindowHandle h : greyed)
    if (plat::Window* w = plat::Window::FromHandle(h)) w->EnableWindow(true);
}

// One list serves both directions, chosen by the argument of UpdateData. All seven members travel
// together, so a handler that writes them out must have the others current too, or it overwrites
// newer control contents.
void CDlgMain::DoDataExchange(plat::DataExchange& dx) {
  dx.Radio(kIdToolZoom, toolRadio_);
  dx.Radio(kIdZoomFit, zoomRadio_);
  dx.Text(kIdZoomText, zoomText_);
  dx.Text(kIdFileInfo, fileInfoText_);
  dx.SliderPos(kIdExposureSlider, sliderPos_);
  dx.Text(kIdExposureCombo, comboText_);
  dx.Check(kIdHighlight, highlightCheck_);
}

void CDlgMain::ControlsToMembers() { UpdateData(true); }
void CDlgMain::MembersToControls() { UpdateData(false); }

// ---- exposure and panels --------------------------------------------------------------------

// The detailed panel while it is linked (the view links one panel at a
// time), else the standard one.
BrelmonteControl* CDlgMain::ActivePanel() const {
  return controlsShown_ != 0 && detailedPanel_ != nullptr ? detailedPanel_ : standardPanel_;
}

int16_t CDlgMain::SetDevelopParamToDialog(QonGDevelopParam* set) {
  // A frame's set: the panel greyed without a frame takes input again
  // first, so that what the set greys stays greyed.
  if (set != nullptr) UngreyPanel();
  if (BrelmonteControl* panel = ActivePanel()) panel->SetDevelopParam(set);
  ShowExposure(set);
  // The argument is not used there. The call refreshes the host's panels and then shows the
  // exposure again from the set the active panel holds.
  SetDevelopParamToPanel(nullptr);
  return 0;
}

void CDlgMain::ShowExposure(const QonGDevelopParam* set) {
  // A null set, or a chosen preset that is absent or not valid, leaves this 0: slider and box are
  // disabled and the thumb is hidden, while the position and the text are not recomputed.
  exposureEnabled_ = 0;
  double ev = 0.0;
  if (set != nullptr) {
    const QonGDPBrightness* item = set->brightness.GetAt(set->brightness.GetMethod());
    if (item != nullptr && item->valid) {
      exposureEnabled_ = 1;
      ev = item->GetBias();
    }
  }
  if (exposureEnabled_ != 0) {
    comboText_ = Formatted(ev);
    const int32_t pos = SliderOf(ev);
    if (auto* slider = dynamic_cast<plat::TrackBar*>(Item(kIdExposureSlider))) {
      // The range goes in before the position because a track bar confines its position to it.
      // -1.0 to 2.0 becomes -5 to 10.
      slider->SetRange(SliderOf(-1.0), SliderOf(2.0), true);
      slider->SetPos(pos, true);
    }
    sliderPos_ = pos;
  }
  if (auto* slider = dynamic_cast<plat::TrackBar*>(Item(kIdExposureSlider))) {
    slider->EnableWindow(exposureEnabled_ != 0);
    slider->ShowThumb(exposureEnabled_ != 0);
  }
  if (plat::Window* c = Item(kIdExposureCombo)) c->EnableWindow(exposureEnabled_ != 0);
  if (IsAlive()) MembersToControls();
}

void CDlgMain::OnExposureScroll(uint32_t code) {
  if (auto* slider = dynamic_cast<plat::TrackBar*>(Item(kIdExposureSlider))) sliderPos_ = slider->GetPos();
  const double ev = sliderPos_ * 0.2;
  // The last argument is true only for the end of a drag and tells a settled value from those
  // passed on the way. Position 10 stands for 2.0.
  SetBrightnessTo(ev, GetCurrentIndex(), code == plat::kTbEndTrack);
  comboText_ = Formatted(ev);
  MembersToControls();
}

void CDlgMain::OnExposureComboChange() {
  auto* combo = dynamic_cast<plat::ComboBox*>(Item(kIdExposureCombo));
  if (combo == nullptr) return;
  const int32_t sel = combo->CurSel();
  if (sel < 0) return;
  const plat::LResult len = combo->SendMessage(plat::kCbGetLbTextLen, plat::WParam(sel));
  if (len < 0) return;
  // One byte more than the length, for the terminator that comes with the text; the resize below
  // cuts it off again.
  std::string text(size_t(len) + 1, '\0');
  combo->SendMessage(plat::kCbGetLbText, plat::WParam(sel), plat::LParam(text.data()));
  text.resize(size_t(len));
  comboText_ = text;
  double value = 0.0;
  // A text that does not parse changes neither the slider nor the brightness, yet it still goes
  // back into the box below.
  if (ParseFractionText(text.c_str(), &value) == 0) {
    sliderPos_ = SliderOf(value);
    SetBrightnessTo(value, GetCurrentIndex(), true);
  }
  MembersToControls();
  // Refilling the list during a refresh, or writing the field's text, can lose the selected row,
  // so it is chosen again last.
  combo->SendMessage(plat::kCbSetCurSel, plat::WParam(sel));
}

int16_t CDlgMain::ShowFileInfoOnPanel(QonGDevelopParam* set, BrelmonteFileData* record) {
  // Applies only while the detailed panel is linked. The showFileInfo callback is optional, but
  // the panel's function state is updated with or without it.
  if (controlsShown_ == 0 || detailedPanel_ == nullptr) return -1;
  if (showFileInfo) showFileInfo(set, record);
  detailedPanel_->UpdateFunctionState();
  return 0;
}

QonGDevelopParam* CDlgMain::GetDevelopParamFromPanel() {
  // Not while the panel's values are blanked or given back.
  if (panelQuiet_) return nullptr;
  BrelmonteControl* panel = ActivePanel();
  return panel ? panel->GetDevelopParam() : nullptr;
}

void CDlgMain::SetDevelopParamToPanel(QonGDevelopParam* /*set*/) {
  if (host_->IsViewAlive()) {
    host_->RefreshPanels(0);
    if (BrelmonteFileData* r = GetSingleSelectedFileData()) host_->SetHistogramParams(GetDevelopParam(r));
  }
  // The dialog's exposure box follows the panel after its edits too (a
  // final change refreshes the panel through here).
  BrelmonteControl* panel = ActivePanel();
  // Calls ShowExposure directly: SetDevelopParamToDialog ends by calling this method, and going
  // through it would recurse without end.
  if (GetSingleSelectedFileData() != nullptr && panel != nullptr)
    if (const QonGDevelopParam* shown = panel->GetDevelopParam()) ShowExposure(shown);
}

void CDlgMain::ToggleToneCurveWindow() {
  if (standardPanel_ != nullptr) standardPanel_->ToggleToneCurveWindow();
}

int32_t CDlgMain::RefreshToneCurveWindow() {
  if (standardPanel_ == nullptr) return -1;
  standardPanel_->AddToneCurveMarkerPoints();
  return 0;
}

int32_t CDlgMain::NotifyPanel(uint32_t value) {
  if (standardPanel_ == nullptr) return -1;
  standardPanel_->OnRequest(value);
  return 0;
}

int16_t CDlgMain::FitLayer(const QonZRect& rect, bool testOnly, bool redraw) {
  if (initialised_ == 0) return 0;
  // The refresh can show or hide a scroll bar and so change the preview rectangle, which is why it
  // precedes the fit.
  UpdateDialogControls();
  return BrelmonteMain::FitLayer(rect, testOnly, redraw);
}

void CDlgMain::SetHighlightWarning(int32_t mode) {
  SetWarningFlags(mode);
  if (GetDisplayType() == 1) RefreshLayer();
  if (GetDisplayType() != 1) return;
  // The running timer is ended before another is started, so repeated calls leave one blink timer
  // at most.
  if (blinkTimer_ != 0) {
    KillTimer(blinkTimer_);
    blinkTimer_ = 0;
  }
  if (mode != 0) blinkTimer_ = SetTimer(kBlinkTimer, kBlinkMs);
  else SwitchLayer(false, true);
}

// ---- window side of the other dialogs: scripted by the host later ------------------------

int16_t CDlgMain::GetApplicationFolder(int32_t /*kind*/, QonYPathSpecDirA* /*out*/) { return -1; }
int16_t CDlgMain::ShowDevelopSaveDialog(QonYPathSpecA* out, BrelmonteFileData*, const QonGEnvironment*,
                                        const QonYPathSpecA*, const char*, int32_t) {
  if (out) out->Clear();
  return 1;
}
bool CDlgMain::QueryPanel() {
  BrelmonteControl* panel = ActivePanel();
  return panel != nullptr && panel->IsDevelopParamChanged();
}
void CDlgMain::ClearPanelParam() {
  if (BrelmonteControl* panel = ActivePanel()) panel->SetDevelopParam(nullptr);
}
int16_t CDlgMain::SaveDevelopParamFile(QonGDevelopParam*) { return 1; }
int16_t CDlgMain::LoadDevelopParamFile(QonGDevelopParam*) { return 1; }
bool CDlgMain::IsFolderWritable(const QonYPathSpecDirA&) { return false; }
int16_t CDlgMain::ShowOpenFileDialog(std::vector<QonYPathSpecA>* out, const BrelmonteFileKindList&) {
  if (out) out->clear();
  return 1;
}
void CDlgMain::LoadPanelRegister() {
  if (BrelmonteControl* panel = ActivePanel()) panel->LoadReserveParam(-1);
}
void CDlgMain::RestartTimer() {
  // Ending the running timer makes the interval count from the latest call.
  if (historyTimer_ != 0) KillTimer(historyTimer_);
  historyTimer_ = SetTimer(kHistoryTimer, kHistoryMs);
}
// The high bit says that the key is down; the low bit is its toggle state and is masked out.
bool CDlgMain::IsControlKeyDown() { return (plat::GetKeyState(plat::kVkControl) & 0x8000) != 0; }
bool CDlgMain::IsShiftKeyDown() { return (plat::GetKeyState(plat::kVkShift) & 0x8000) != 0; }

// ---- commands and the window procedure --------------------------------------------------------

bool CDlgMain::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  // The setting buttons are offered the command first, and what they take goes no further.
  if (OnSettingButtons(id, code)) return true;
  // The File and Folder buttons open the open dialogs.
  if ((id == kIdFile || id == kIdFolder) && code == plat::kBnClicked) {
    Function(id == kIdFile ? kFnOpenFile : kFnOpenFolder, -1, -1, 0);
    return true;
  }
  if (id == kCmdColorMatching || id == kCmdAutoColorMatching) {
    if (id == kCmdColorMatching)
      ShowColorMatching();
    else
      AutoColorMatching();
    return true;
  }
  // File and Folder open as the File menu's items and their keys do.
  if (id == kIdFile || id == kIdFolder) {
    Function(id == kIdFile ? kFnOpenFile : kFnOpenFolder, -1, -1, 0);
    return true;
  }
  if (id == kIdRowBack || id == kIdRowOn) {
    const int32_t type = GetDisplayType();
    // One press moves by a full row where the layout is a grid, 5 images for the 5x5 type and 10
    // for the 10x10, and by a single image in the small layouts.
    const int32_t step = type == 25 ? 5 : type == 100 ? 10 : type == 1000 ? 6 : 1;
    UpdateStartListIndex(id == kIdRowBack ? -step : step);
    UpdateDialogControls();
    return true;
  }
  if (id >= kIdType1 && id <= kIdType100) {
    // In the order of the template's type buttons: the fifth, kIdType1 + 4, gives 25.
    const int32_t types[] = {1, 2, 3, 5, 25, 100};
    SetDisplayType(types[id - kIdType1], true, false);
    return true;
  }
  if (id == kIdNarrow || id == kIdNarrowMarked || id == kIdWiden) {
    // Each step method says whether the layout changed; at either end of the range nothing is
    // refreshed.
    const bool changed = id == kIdNarrow ? StepLayoutDown() : id == kIdNarrowMarked ? StepLayoutDownMarked()
                                                                                      : StepLayoutUp();
    if (changed) UpdateDialogControls();
    return true;
  }
  if (id == kIdToolZoom || id == kIdToolSpuit || id == kIdToolLupe || id == kIdToolGray || id == kIdToolWhite) {
    // An auto radio button has already checked itself when its command arrives, so the exchange
    // reads the new index into toolRadio_.
    ControlsToMembers();
    SetLayerMode(toolRadio_, true);
    return true;
  }
  if (id >= kIdZoomFit && id <= kIdZoomFree) {
    ControlsToMembers();
    SetZoomType(zoomRadio_, false);
    UpdateDialogControls();
    return true;
  }
  if (id == kIdExposureCombo && code == plat::kCbnSelChange) {
    OnExposureComboChange();
    return true;
  }
  if (id == kIdHighlight) {
    ControlsToMembers();
    SetHighlightWarning(highlightCheck_ != 0 ? 1 : 0);
    return true;
  }
  return plat::Dialog::OnCommand(id, code, control);
}

plat::LResult CDlgMain::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  using namespace plat;
  // Both ends are included, so 21 message numbers are taken here, passed on as 0 to 20, and never
  // reach the switch.
  if (message >= kBrelmonteMessageBase && message <= kBrelmonteMessageBase + 20)
    return OnApplicationMessage(message - kBrelmonteMessageBase, w, l);
  switch (message) {
    case kWmEraseBkgnd:
      // A non-zero answer says that the background is done, which keeps the system from clearing
      // what the paint handler will cover.
      return 1;
    case kWmKeyDown:
    case kWmSysKeyDown: {
      const int32_t key = host_->TranslateKey(message, w, l);
      // -1 means that the key has no function here; the message then goes on to the base dialog's
      // own key handling.
      if (key != -1) {
        ExecuteKeyFunction(key);
        return 0;
      }
      break;
    }
    case kWmPaint:
      OnPaintMessage();
      return 0;
    case kWmSize: {
      const LResult r = Dialog::WindowProc(message, w, l);
      OnSize();
      return r;
    }
    case kWmLButtonDown:
      OnLButtonDown(uint32_t(w), XFromLParam(l), YFromLParam(l));
      return 0;
    case kWmLButtonDblClk:
      OnLButtonDblClk(uint32_t(w), XFromLParam(l), YFromLParam(l));
      return 0;
    case kWmRButtonDown:
      OnContextMenuRequest(uint32_t(w), XFromLParam(l), YFromLParam(l));
      return 0;
    case kWmRButtonDblClk:
      OnRButtonDblClk(uint32_t(w), XFromLParam(l), YFromLParam(l));
      return 0;
    case kWmMouseMove:
      OnMouseMove(XFromLParam(l), YFromLParam(l));
      return 0;
    case kWmMouseWheel:
      return OnMouseWheel(uint32_t(LoWord(w)), WheelDeltaFromWParam(w)) ? 1 : 0;
    case kWmHScroll:
      // The control row's bar and the preview's bar send the same message and are told apart by
      // the control handle. Everything else falls through to OnScroll, which handles both
      // directions.
      if (rowScroll_ && ControlOfLParam(l) == rowScroll_->Handle()) {
        OnControlRowScroll(uint32_t(LoWord(w)), int32_t(int16_t(HiWord(w))));
        return 0;
      }
      [[fallthrough]];
    case kWmVScroll:
      OnScroll(message == kWmVScroll, uint32_t(LoWord(w)), int32_t(int16_t(HiWord(w))), ControlOfLParam(l));
      return 0;
    case kWmTimer:
      OnTimer(uintptr_t(w));
      return 0;
    case kWmDestroy:
      // Breaks instead of returning, because the base dialog must still receive the message.
      OnDestroyDialog();
      break;
    default:
      break;
  }
  return Dialog::WindowProc(message, w, l);
}

void CDlgMain::OnDestroyDialog() {
  if (destroyed_) return;
  destroyed_ = true;
  // The layer display's thread: posting only, stopped (a send it waits in
  // is delivered meanwhile), then without the callback.
  postCallbacks_.store(true);
  BrelmonteMain::SetLayerDispActive(false);
  GetLayerDisp().SetCallBack(nullptr);
  // Release comes before the reference is given up: if the display still holds one, the forwarder
  // outlives the dialog and must no longer point to it. The cast holds because OnInitDialog puts
  // an AreaForwarder there.
  if (auto* f = static_cast<AreaForwarder*>(areaForwarder_.object)) f->Release();
  areaForwarder_.SetLocked(nullptr);
  // The workers end first; their sends are delivered meanwhile.
  RequestExitThread();
  // A worker may be blocked in a send to this thread and could not end if the wait did not let
  // such sends through.
  WaitForThreadsToEnd();
  // From here on a sender finds no window. Those that read the handle earlier are counted in
  // sendsInFlight_, and the loop below runs until that count is 0.
  target_.store(0);
  // Sends that read the window before it was cleared are delivered now.
  while (sendsInFlight_.load() != 0)
    plat::MessageQueue::Current().WaitDeliveringSent([this] { return sendsInFlight_.load() == 0; }, 2);
  if (blinkTimer_ != 0) KillTimer(blinkTimer_);
  if (historyTimer_ != 0) KillTimer(historyTimer_);
  blinkTimer_ = historyTimer_ = 0;
  // Left until the threads have ended, so none of them is at work while the selection is cleared.
  if (GetFileCount() > 0) SelectFileIndex(-1, true, true, true, 1);
  if (drawDc_) {
    // The drawing context is moved out, so drawDc_ gives up its hold, and the count is reset to
    // match.
    ReleaseDC(std::move(drawDc_));
    drawDcCount_ = 0;
  }
  // The test leaves the pointer alone if another dialog has registered itself since.
  if (gMainDialog == this) gMainDialog = nullptr;
}
