// The view: the main dialog and the develop panel divided by a splitter,
// the dialog's host towards the main frame and the frame's link to the
// dialog.
#include "Brelmonte/CBrelmonteView.h"

#include <algorithm>

#include "Brelmonte/CDlgControl.h"
#include "Brelmonte/CDlgControlProductVer10.h"
#include "Brelmonte/CDlgMainDevelopSave.h"
#include "Brelmonte/CMainFrame.h"
#include "Brelmonte/TccbResMgr.h"
#include "Brelmonte/BrelmonteMarkIcons.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/drawing/QonZLayer.h"
#include "QonG/QonGGlobal.h"
#include "browser/QonNDropFilename.h"
#include "ui/Cursor.h"
#include "platform/ProcessLaunch.h"

namespace {

// The frame's link: the controller's part, and the hand-over through the
// view's opener.
class ViewFrameLink : public BrelmonteMainFrameLink {
public:
  ViewFrameLink(CDlgMain* dialog, CDlgMainOpen* opener, std::function<void()> displayChanged)
      : BrelmonteMainFrameLink(dialog), dialog_(dialog), opener_(opener), displayChanged_(std::move(displayChanged)) {}
  // The panel's side follows the display settings too.
  void DisplaySettingsChanged() override {
    BrelmonteMainFrameLink::DisplaySettingsChanged();
    if (displayChanged_) displayChanged_();
  }
  void AcceptHandedOverFiles(const std::vector<std::string>& names) override {
    opener_->AcceptHandedOverFiles(names);
  }
  bool IsBusy() override { return opener_->IsPending() || BrelmonteMainFrameLink::IsBusy(); }
  void ShowHelp() override { dialog_->ShowHelp(); }
  int32_t GetWarningMode() override { return dialog_->GetWarningFlags(); }
  void SetHighlightWarning(int32_t mode) override {
    if (mode >= 0 && mode <= 3) dialog_->SetHighlightWarning(mode);
  }
  // For the keyboard: the pointer's place in the dialog, the cursor left
  // alone while the pointer is outside it.
  void UpdateCursor() override {
    if (!dialog_->IsAlive()) return;
    const plat::Point p = dialog_->ScreenToClient(plat::GetCursorPos());
    dialog_->UpdateCursor(true, p.x, p.y);
  }

private:
  CDlgMain* dialog_;
  CDlgMainOpen* opener_;
  std::function<void()> displayChanged_;
};

int32_t XOf(plat::LParam l) { return int16_t(plat::LoWord(uintptr_t(l))); }

// The main dialog's drop target: files while no names are pending.
class BrelmonteDropFilename : public QonNDropFilename {
public:
  BrelmonteDropFilename(CDlgMainOpen* opener, BrelmonteMain* main) : opener_(opener), main_(main) {}
  bool CanAcceptFiles() override { return !opener_->IsPending() && !main_->IsFileListHeld(); }

private:
  CDlgMainOpen* opener_;
  BrelmonteMain* main_;
};

}  // namespace

CBrelmonteView::CBrelmonteView()
    : dialog_(std::make_unique<CDlgMainDevelopSave>()), opener_(std::make_unique<CDlgMainOpen>(dialog_.get())) {
  link_ = std::make_unique<ViewFrameLink>(dialog_.get(), opener_.get(), [this] {
    if (const QonGGlobal* g = GetQonGGlobal()) SetPanelOnRight(g->environment.DisplayType != 0);
  });
  dialog_->toggleHistogram = [this] { ToggleHistogram(); };
  openInEditor = [](const std::string& path) { return plat::OpenWithDesktop(path); };
}

CBrelmonteView::~CBrelmonteView() {
  if (drop_) drop_->Revoke();
  drop_.reset();
  if (CMainFrame::MainDialog() == link_.get()) CMainFrame::SetMainDialog(nullptr);
  dialog_->toggleHistogram = nullptr;
  dialog_->showFileInfo = nullptr;
  dialog_->fileListReleased = nullptr;
  if (histogram_.IsAlive()) histogram_.DestroyWindow();
  if (dialog_->IsAlive()) dialog_->DestroyWindow();
  if (panel_ && panel_->IsAlive()) panel_->DestroyWindow();
  if (detail_) detail_->ShowWithPages(plat::kSwHide);
  if (detail_ && detail_->IsAlive()) detail_->DestroyWindow();
  if (detailPlace_.IsAlive()) detailPlace_.DestroyWindow();
  if (IsAlive()) DestroyWindow();
  // The dialog (with the controller and its threads) goes before the
  // panels it may still call.
  dialog_.reset();
  panel_.reset();
  detail_.reset();
}

int32_t CBrelmonteView::StopSplitter(int32_t x, int32_t width) {
  const int32_t high = width - kSplitMargin;
  if (high < kSplitMargin) return std::max(0, width / 2);
  return std::clamp(x, kSplitMargin, high);
}

int32_t CBrelmonteView::InitialPanelWidth(int32_t left, int32_t top, int32_t right, int32_t bottom, bool detailed) {
  if (left < 0 || top < 0 || right <= left || bottom <= top) return detailed ? kDetailedPanelWidth : kPanelWidth;
  return right - left;
}

bool CBrelmonteView::CreateView(CMainFrame* frame, TccbResMgr* resources, bool withPanel) {
  frame_ = frame;
  if (frame_ == nullptr || !frame_->IsAlive()) return false;
  const plat::Rect r = frame_->ViewRect();
  if (!Create(0, "", plat::kWsChild | plat::kWsVisible, r, frame_->Handle())) return false;
  opener_->SetOwner(Handle());
  opener_->SetScheduler([this] { PostMessage(kProcessNamesMessage, 0, 0); });
  // What waited for the end of a long run on the frame list: a drop taken
  // just before it, names handed over during it.
  dialog_->fileListReleased = [this] {
    if (opener_->IsPending() && IsAlive()) PostMessage(kProcessNamesMessage, 0, 0);
    if (frame_ != nullptr) frame_->OpenWaitingNames();
  };
  if (withPanel) {
    panel_ = std::make_unique<brelwin::CDlgControlProductVer10>(dialog_.get());
    if (!panel_->Create(Handle(), resources)) panel_.reset();
  }
  // The detailed develop dialog beside it, hidden until asked for.
  if (panel_) {
    detail_ = std::make_unique<brelwin::CDlgControl>(dialog_.get());
    detail_->m_resourceFolder = GetInstallFolder();
    if (!detailPlace_.Create(Handle(), detail_.get())) {
      if (detailPlace_.IsAlive()) detailPlace_.DestroyWindow();
      detail_.reset();
    }
  }
  if (detail_)
    dialog_->showFileInfo = [this](QonGDevelopParam* set, BrelmonteFileData* record) {
      detail_->UpdateInfoList(set, record);
    };
  // The standard panel starts at the width its columns were laid out for;
  // an empty slot at the default one.
  panelWidth_ = panel_ ? kDetailedPanelWidth : kPanelWidth;
  standardWidth_ = panelWidth_;
  standardOpenType_ = dialog_->GetMultiFileDisplayType();
  if (panel_) dialog_->SetStandardPanel(panel_.get());
  dialog_->SetDetailedPanel(nullptr);
  // The controller starts from the settings in force (the dialog's
  // initialisation publishes its copy again)
  // and keeps its histories (recent files and folders, copy and move
  // targets) in the settings object the frame's menus read.
  if (QonGGlobal* g = GetQonGGlobal()) {
    dialog_->SetEnvironment(g->environment);
    dialog_->SetSettingsFile(&g->settings);
    // The panel's side: "DisplayType" (0 left, else right).
    panelRight_ = g->environment.DisplayType != 0;
  }
  // The frame's -4 (posted at the end of the dialog's initialisation)
  // finds the link in place.
  CMainFrame::SetMainDialog(link_.get());
  if (!dialog_->Create(Handle(), this)) {
    CMainFrame::SetMainDialog(nullptr);
    return false;
  }
  // The frame-mark icons the cells show their marks, trimming and failure
  // with.
  {
    QonZObjRef icons(MakeFrameMarkIcons());
    dialog_->SetMarkImages(icons.object);
  }
  dialog_->StartBackgroundThumbnails();
  dialog_->ShowWindow(plat::kSwShow);
  RegisterDropTarget(dialog_->Handle());
  // The histogram window: the frame's, hidden until asked for.
  if (histogram_.CreateFromTemplate(CDlgHistogram::Template(), frame_->Handle())) {
    histogram_.LoadResources(GetInstallFolder());
    histogram_.ShowWindow(plat::kSwHide);
  }
  if (panel_) panel_->ShowWindow(plat::kSwShow);
  frame_->SetView(this);
  frame_->RecalcLayout();
  LayOut();
  return true;
}

bool CBrelmonteView::RegisterDropTarget(plat::WindowHandle window) {
  if (drop_) drop_->Revoke();
  drop_ = std::make_unique<BrelmonteDropFilename>(opener_.get(), dialog_.get());
  drop_->owner = this;
  drop_->effectAtPoint = [](void* o, int32_t, int32_t) -> uint32_t {
    const auto* view = static_cast<CBrelmonteView*>(o);
    return view->opener_->IsPending() || view->dialog_->IsFileListHeld() ? 0 : CDlgMainOpen::kEffectCopy;
  };
  drop_->onDrop = [](void* o, uint32_t, uint32_t allowed, int32_t x, int32_t y, const std::vector<std::string>& paths,
                     const plat::DataObject&, uint32_t keys) -> uint32_t {
    auto* view = static_cast<CBrelmonteView*>(o);
    // The opener's menu opens at the screen point of the drop.
    plat::Point at{x, y};
    if (plat::Window* w = plat::Window::FromHandle(view->drop_->Window())) at = w->ClientToScreen(at);
    return view->opener_->Drop(allowed, paths, keys, at.x, at.y) == 1 ? CDlgMainOpen::kEffectCopy : 0;
  };
  if (drop_->Register(window)) return true;
  drop_.reset();
  return false;
}

void CBrelmonteView::SetPanelOnRight(bool right) {
  panelRight_ = right;
  LayOut();
}

int32_t CBrelmonteView::SplitterX() const {
  const int32_t w = GetClientRect().Width();
  return panelRight_ ? w - panelWidth_ - kSplitterWidth : panelWidth_;
}

void CBrelmonteView::MoveSplitter(int32_t x) {
  const int32_t w = GetClientRect().Width();
  const int32_t stopped = StopSplitter(x, w);
  panelWidth_ = panelRight_ ? std::max(0, w - stopped - kSplitterWidth) : stopped;
  LayOut();
}

void CBrelmonteView::LayOut() {
  if (!IsAlive()) return;
  const plat::Rect c = GetClientRect();
  const int32_t w = c.Width(), h = c.Height();
  // The detailed dialog's column is never narrower than its controls.
  if (detailed_ && detailPlace_.IsAlive()) panelWidth_ = std::max(panelWidth_, detailPlace_.WidthFor(h));
  // The panel keeps its width while the view allows it.
  const int32_t split = StopSplitter(panelRight_ ? w - panelWidth_ - kSplitterWidth : panelWidth_, w);
  if (panelRight_) {
    dialogRect_ = plat::Rect{0, 0, split, h};
    panelRect_ = plat::Rect{split + kSplitterWidth, 0, w, h};
  } else {
    panelRect_ = plat::Rect{0, 0, split, h};
    dialogRect_ = plat::Rect{split + kSplitterWidth, 0, w, h};
  }
  if (dialog_->IsAlive())
    dialog_->SetWindowPos({}, dialogRect_.left, dialogRect_.top, dialogRect_.Width(), dialogRect_.Height(),
                          plat::kSwpNoZOrder);
  if (panel_ && panel_->IsAlive())
    panel_->SetWindowPos({}, panelRect_.left, panelRect_.top, panelRect_.Width(), panelRect_.Height(),
                         plat::kSwpNoZOrder);
  if (detailPlace_.IsAlive()) {
    detailPlace_.SetWindowPos({}, panelRect_.left, panelRect_.top, panelRect_.Width(), panelRect_.Height(),
                              plat::kSwpNoZOrder);
    detailPlace_.LayOut();
  }
}

plat::LResult CBrelmonteView::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case plat::kWmSize:
      LayOut();
      return 0;
    case kProcessNamesMessage:
      return opener_->ProcessPending();
    case plat::kWmSetCursor:
      if (plat::WindowHandle{uint64_t(w)} == Handle()) {
        plat::SetCursor(plat::CursorShape::SizeWE);
        return 1;
      }
      break;
    case plat::kWmLButtonDown: {
      const int32_t x = XOf(l), s = SplitterX();
      if (x >= s && x < s + kSplitterWidth) {
        dragging_ = true;
        dragOffset_ = x - s;
        plat::SetCapture(Handle());
      }
      return 0;
    }
    case plat::kWmMouseMove:
      if (dragging_) MoveSplitter(XOf(l) - dragOffset_);
      return 0;
    case plat::kWmLButtonUp:
      if (dragging_) {
        dragging_ = false;
        plat::ReleaseCapture();
      }
      return 0;
    default:
      break;
  }
  return plat::Window::WindowProc(message, w, l);
}

// ---- the main dialog's host ---------------------------------------------------------------

void CBrelmonteView::SetStatusText(int32_t pane, const std::string& text) {
  if (frame_) frame_->SetStatusText(pane, text);
}

void CBrelmonteView::SetPixelStatus(const std::string& text, uint32_t colour, bool valid) {
  if (!frame_) return;
  // colour holds blue, green, red from the low byte up.
  const plat::ColorRef c = plat::Rgb((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
  frame_->SetStatusText(3, valid ? text : std::string(), c);
}

void CBrelmonteView::UpdateStatusIcons() {
  if (frame_) frame_->UpdateStatusIcons();
}

std::string CBrelmonteView::GetBaseTitle() { return frame_ ? frame_->BaseTitle() : std::string(); }

void CBrelmonteView::SetTitle(const std::string& title) {
  if (frame_) frame_->SetText(title);
}

void CBrelmonteView::RebuildMenuKeyTexts() {
  if (frame_) frame_->UpdateMenuTexts();
}

void CBrelmonteView::PostOpenCollectedNames() {
  if (frame_) frame_->PostMessage(CMainFrame::InstanceMessage(), plat::WParam(CMainFrame::kOpenNames), 0);
}

int32_t CBrelmonteView::TranslateKey(uint32_t message, plat::WParam vk, plat::LParam data) {
  if (message != plat::kWmKeyDown && message != plat::kWmSysKeyDown) return -1;
  return TranslateKeyToIndex(uint32_t(vk), uint32_t(uintptr_t(data)));
}
