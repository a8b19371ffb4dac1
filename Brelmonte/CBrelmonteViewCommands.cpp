// The menu commands that reach the view: most send a fixed function number
// (with an option) to the controller and take their menu state from the
// controller's state of a function; a few ask first, and the settings
// reset is the view's own.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Brelmonte/BrelmonteDevelopTimer.h"
#include "Brelmonte/BrelmonteFileData.h"
#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/CBrelmonteApp.h"
#include "Brelmonte/CBrelmonteView.h"
#include "Brelmonte/CDlgMark.h"
#include "Brelmonte/CMainFrame.h"
#include "Brelmonte/CProgressDlg.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonE/devchain/QonEDevelopChainDefaults.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/server/QonEImageServer.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryStart.h"
#include "platform/MessageBox.h"
#include "ui/Cursor.h"
#include "ui/WindowMessages.h"

namespace {

enum : uint8_t { kEnabled = 1, kChecked = 2 };

struct Forwarded {
  uint32_t command;
  int32_t function;
  int32_t option;
  int32_t stateOf;
  uint8_t update;
  bool wait;
  int32_t confirmation;  // 0 none, else 1..3
};

constexpr Forwarded kForwarded[] = {
    {32814, 1, 0, 1, kEnabled, false, 0},
    {32813, 2, 0, 2, kEnabled, false, 0},
    {32920, 4, 0, 4, kEnabled, true, 0},
    {32921, 5, 0, 5, kEnabled, true, 0},
    {32819, 7, 0, 7, kChecked, false, 0},
    {32820, 8, 0, 8, kChecked, false, 0},
    {32918, 9, 0, 9, kChecked, false, 0},
    {32836, 10, 0, 10, kEnabled, false, 0},
    {32837, 11, 0, 11, kEnabled, false, 0},
    {32822, 19, 0, 19, kChecked, false, 0},
    {32967, 19, 0, 19, kChecked, false, 0},
    {32823, 20, 0, 20, kChecked, false, 0},
    {32968, 20, 0, 20, kChecked, false, 0},
    {32824, 21, 0, 21, kChecked, false, 0},
    {32969, 21, 0, 21, kChecked, false, 0},
    {32825, 22, 0, 22, kChecked, false, 0},
    {32970, 22, 0, 22, kChecked, false, 0},
    {32826, 23, 0, 23, kChecked, false, 0},
    {32971, 23, 0, 23, kChecked, false, 0},
    {32972, 24, 0, 24, kChecked, false, 0},
    {32821, 25, 0, 25, kChecked, false, 0},
    {32827, 26, 0, 26, kChecked, false, 0},
    {32868, 30, 0, 30, kEnabled, true, 0},
    {32874, 31, 0, 31, kEnabled, true, 1},
    {32872, 32, 0, 32, kEnabled, true, 2},
    {32931, 44, 0, 44, kEnabled, false, 0},
    {32811, 45, 0, 45, kEnabled, true, 0},
    {32829, 46, 0, 46, kEnabled, true, 0},
    {32867, 47, 0, 47, kChecked, false, 0},
    {32928, 47, 3, 47, kChecked, false, 0},
    {32866, 48, 0, 1, kEnabled, false, 0},
    {32861, 49, 0, 49, kEnabled, false, 0},
    {32932, 51, 0, 51, kEnabled, false, 0},
    {32933, 52, 0, 52, kEnabled, false, 0},
    {32934, 53, 0, 53, kEnabled, false, 0},
    {32935, 54, 0, 54, kEnabled, false, 0},
    {32936, 55, 0, 55, kEnabled, false, 0},
    {32937, 56, 0, 56, kEnabled, false, 0},
    {32816, 58, 0, 58, kChecked, false, 0},
    {32817, 59, 0, 59, kChecked, false, 0},
    {32879, 67, 0, 67, kChecked, false, 0},
    {32880, 68, 0, 68, kChecked, false, 0},
    {32881, 69, 0, 69, kChecked, false, 0},
    {32882, 70, 0, 70, kChecked, false, 0},
    {32946, 71, 0, 71, kEnabled, false, 0},
    {32929, 72, 0, 72, kEnabled, false, 3},
    {32947, 73, 0, 73, kChecked, false, 0},
    {32950, 76, 0, 76, kEnabled, false, 0},
    {32960, 77, 0, 77, kEnabled, false, 0},
    {32966, 79, 0, 79, kEnabled, false, 0},
    {32973, 80, 0, 80, kEnabled, false, 0},
    {32977, 82, 0, 82, kChecked, false, 0},
};

const Forwarded* Find(uint32_t command) {
  for (const Forwarded& f : kForwarded)
    if (f.command == command) return &f;
  return nullptr;
}

// Every confirmation's default answer is No: Enter never runs what cannot
// be undone.
bool Confirm(int32_t which) {
  const char* text = which == 1   ? CBrelmonteView::kConfirmResetAllText
                     : which == 2 ? CBrelmonteView::kConfirmCopyToAllText
                                  : CBrelmonteView::kConfirmTroubleshootingText;
  plat::MessageBoxRequest r;
  r.text = text;
  r.caption = "";
  r.icon = plat::MessageIcon::Question;
  r.buttons = plat::MessageButtons::YesNo;
  r.defaultButton = 2;
  return plat::ShowMessageBox(r) == plat::kAnswerYes;
}

}  // namespace

bool CBrelmonteView::ForwardCommand(BrelmonteMain& main, uint32_t command) {
  if (command == kAutoExposureCommand) {
    plat::SetCursor(plat::CursorShape::Wait);
    const int16_t result = main.ExecuteAutoExposure();
    plat::SetCursor(plat::CursorShape::Arrow);
    if (result < 0) plat::ShowMessageBox(kAutoExposureFailedText, "", plat::MessageIcon::Stop);
    return true;
  }
  const Forwarded* f = Find(command);
  if (f == nullptr) return false;
  if (f->confirmation != 0 && !Confirm(f->confirmation)) return true;
  if (f->wait) plat::SetCursor(plat::CursorShape::Wait);
  const int16_t result = main.Function(f->function, -1, -1, f->option);
  if (f->wait) plat::SetCursor(plat::CursorShape::Arrow);
  if (f->function == 2 && result != 0 && result != 5)
    plat::ShowMessageBox(kBatchDevelopErrorText, "", plat::MessageIcon::Stop);
  return true;
}

bool CBrelmonteView::ForwardedCommandState(BrelmonteMain& main, uint32_t command, bool* enabled, int32_t* checked) {
  if (command == kAutoExposureCommand) {
    // Enabled with the current frame's set; checked while its brightness
    // is automatic.
    const QonGDevelopParam* set = main.GetDevelopParam(main.GetCurrentIndex());
    if (enabled) *enabled = set != nullptr;
    if (checked) *checked = set != nullptr && int32_t(set->brightness.GetMethod()) == 1 ? 1 : 0;
    return true;
  }
  const Forwarded* f = Find(command);
  if (f == nullptr) return false;
  uint8_t on = 0;
  const bool e = main.GetFunctionState(f->stateOf, &on);
  if (enabled) *enabled = e;
  if (checked) *checked = f->update == kChecked ? (on != 0 ? 1 : 0) : -1;
  return true;
}

bool CBrelmonteView::OnCommand(uint32_t command) {
  if (command == kResetSettingsCommand) {
    ResetSettings();
    return true;
  }
  switch (command) {
    case kHistogramCommand:
      ToggleHistogram();
      return true;
    case kDetailedPanelCommand:
      SetDetailedPanelShown(!detailed_);
      return true;
    case kFileListCommand: {
      const QonGGlobal* g = GetQonGGlobal();
      const char* folder = g != nullptr ? g->userFolder.GetFolderText() : nullptr;
      WriteFileInformationList(folder != nullptr ? folder : "");
      return true;
    }
    case kGenericFormatCommand:
      dialog_->OpenGenericFormat();
      return true;
    case kTimingReportCommand:
    case kTimingMeasureCommand: {
      const int32_t mode = command == kTimingReportCommand ? 1 : 4;
      BrelmonteDevelopTimingMode = BrelmonteDevelopTimingMode.load() == mode ? 0 : mode;
      return true;
    }
    case kDevelopFullCommand:
    case kDevelopHalfCommand:
    case kDevelopQuarterCommand:
      if (BrelmonteDevelopTimingMode.load() == 0) return true;
      if (command == kDevelopFullCommand) RunDevelopTimeReport(1, 1);
      else if (command == kDevelopHalfCommand) RunDevelopTimeReport(2, 5);
      else RunDevelopTimeReport(4, 10);
      return true;
    case kThreadTestCommand:
      if (BrelmonteDevelopTimingMode.load() != 0) RunTimedDevelop();
      return true;
    default:
      break;
  }
  // The colour-matching commands are the main dialog's own.
  if (command == uint32_t(CDlgMain::kCmdColorMatching) || command == uint32_t(CDlgMain::kCmdAutoColorMatching)) {
    dialog_->SendMessage(plat::kWmCommand, plat::WParam(command), 0);
    return true;
  }
  return ForwardCommand(*dialog_, command);
}

bool CBrelmonteView::AskMarks(int32_t* bits, int32_t* mask) {
  return dialog_ && CDlgMark::Ask(dialog_.get(), dialog_->Handle(), bits, mask);
}

std::string CBrelmonteView::GetInstallFolder() {
  CBrelmonteApp* app = CBrelmonteApp::Current();
  if (!app || !app->GetInstallFolder().IsValid() || !app->GetInstallFolder().GetFolderText()) return std::string();
  return app->GetInstallFolder().GetFolderText();
}

bool CBrelmonteView::ResetSettings() {
  if (!Confirm(3)) return false;
  QonGGlobal* g = GetQonGGlobal();
  if (g) g->writeSettingsAtExit = 0;
  DeleteSettingsFiles(g);
  plat::ShowMessageBox(kClosingText, "", plat::MessageIcon::Information);
  // The main window (the frame the view sits in) closes.
  if (plat::Window* top = IsAlive() ? GetTopLevel() : nullptr) top->PostMessage(plat::kWmClose);
  return true;
}

bool CBrelmonteView::CommandState(uint32_t command, bool* enabled, int32_t* checked) {
  const auto answer = [&](bool e, int32_t c) {
    if (enabled) *enabled = e;
    if (checked) *checked = c;
    return true;
  };
  const int32_t mode = BrelmonteDevelopTimingMode.load();
  switch (command) {
    case kHistogramCommand: return answer(true, IsHistogramShown() ? 1 : 0);
    case kDetailedPanelCommand: return answer(true, detailed_ ? 1 : 0);
    case kFileListCommand:
    case kGenericFormatCommand:
    case kResetSettingsCommand: return answer(true, -1);
    case kTimingReportCommand: return answer(true, mode == 1 ? 1 : 0);
    case kTimingMeasureCommand: return answer(true, mode == 4 ? 1 : 0);
    case kDevelopFullCommand:
    case kDevelopHalfCommand:
    case kDevelopQuarterCommand:
    case kThreadTestCommand: return answer(mode != 0, -1);
    default: return ForwardedCommandState(*dialog_, command, enabled, checked);
  }
}

// ---- the histogram window ------------------------------------------------------------------

bool CBrelmonteView::IsHistogramShown() const { return histogram_.IsAlive() && histogram_.IsVisible(); }

void CBrelmonteView::UpdateHistogram() {
  if (!histogram_.IsAlive()) return;
  QonZObjRef data;
  dialog_->GetHistogramData(&data);
  if (data.object != nullptr) histogram_.SetHistogramData(data);
}

void CBrelmonteView::SetHistogramParams(const QonGDevelopParam* /*set*/) {
  if (IsHistogramShown()) UpdateHistogram();
}

void CBrelmonteView::ToggleHistogram() {
  if (!histogram_.IsAlive()) return;
  if (histogram_.IsVisible()) {
    histogram_.ShowWindow(plat::kSwHide);
    return;
  }
  UpdateHistogram();
  PlaceHistogram();
  histogram_.ShowWindow(plat::kSwShow);
}

void CBrelmonteView::PlaceHistogram() {
  plat::Rect r = histogram_.GetWindowRect();
  const int32_t w = r.Width(), h = r.Height();
  if (!histogramPlaced_) {
    histogramPlaced_ = true;
    const QonGGlobal* g = GetQonGGlobal();
    const bool saved = g != nullptr && g->environment.RectHistgramDialog.left >= 1 &&
                       g->environment.RectHistgramDialog.top >= 1;
    if (!saved && dialog_ != nullptr && dialog_->IsAlive()) {
      // The bottom right corner of the picture's side, clear of the frame's
      // menu and toolbar and of the develop panel.
      const plat::Rect side = dialog_->GetWindowRect();
      r = plat::Rect{side.right - w - 8, side.bottom - h - 8, side.right - 8, side.bottom - 8};
    }
  }
  const plat::Rect area = plat::GetWorkArea();
  const int32_t left = std::max(area.left, std::min(r.left, area.right - w));
  const int32_t top = std::max(area.top, std::min(r.top, area.bottom - h));
  if (left != histogram_.GetWindowRect().left || top != histogram_.GetWindowRect().top)
    histogram_.SetWindowPos(plat::WindowHandle{}, left, top, w, h,
                            plat::kSwpNoZOrder | plat::kSwpNoSize | plat::kSwpNoActivate);
}

// ---- the detailed panel -------------------------------------------------------------------

void CBrelmonteView::SetDetailedPanelShown(bool detailed) {
  detailed_ = detailed;
  int32_t width = kDetailedPanelWidth;
  if (!detailed) {
    const QonGGlobal* g = GetQonGGlobal();
    const QonZRect r = g != nullptr ? g->environment.RectMainDialog : QonZRect(-1, -1, 0, 0);
    width = InitialPanelWidth(r.left, r.top, r.right, r.bottom, false);
  }
  panelWidth_ = width;
  dialog_->SetMultiFileDisplayType(detailed ? 25 : 1000);
  // The tool bar goes with the standard panel.
  if (frame_ != nullptr && frame_->IsAlive()) frame_->ShowToolBar(!detailed);
  LayOut();
}

// ---- the file-information list -------------------------------------------------------------

bool CBrelmonteView::WriteFileInformationList(const std::string& folder) {
  QonZStringEx2 text;
  bool ok = !folder.empty() && dialog_->MakeFileInfoList(&text) == 0 && text.GetString() != nullptr;
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += kFileListName;
  if (ok) {
    // Written to a fresh name beside its place (never an existing file or
    // link) and renamed over it only when complete.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    ok = fd >= 0;
    if (ok) {
      const std::string data = text.GetString();
      size_t done = 0;
      while (ok && done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n > 0) done += size_t(n);
        else if (n < 0 && errno == EINTR) continue;
        else ok = false;
      }
      ok = ::close(fd) == 0 && ok;
      ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
      if (!ok) ::unlink(temporary.c_str());
    }
  }
  if (!ok) {
    plat::ShowMessageBox(kFileListFailedText, "", plat::MessageIcon::Stop);
    return false;
  }
  if (openInEditor) openInEditor(path);
  return true;
}

// ---- develop timings -----------------------------------------------------------------------

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

int64_t Divide(int64_t a, int64_t b) { return b != 0 ? a / b : 0; }

}  // namespace

std::string CBrelmonteView::DevelopTimeReport(const std::vector<TimedDevelop>& runs, int64_t frequency) {
  std::string text = "---- 現像処理時間 ----\n";
  int64_t total = 0, lines = 0;
  TimedDevelop sum;
  for (const TimedDevelop& r : runs) {
    const int64_t t = Divide(r.ticks * 1000000, frequency);
    const int64_t perLine = Divide(t, r.height);
    text += Format("現像サイズ %d x %d  現像時間:%d ms １ラインあたりの実質処理時間:%d μsec "
                   "１ピクセルあたりの実質処理時間:%d ns\n",
                   int(r.width), int(r.height), int(t / 1000), int(perLine), int(Divide(perLine * 1000, r.width)));
    total += t;
    lines += r.height;
    if (!r.hasStatistics) continue;
    sum.hasStatistics = true;
    for (int32_t p = 0; p < 11; ++p) {
      QonEISThread::Statistics& a = sum.points[p];
      const QonEISThread::Statistics& b = r.points[p];
      a.consumerLines += b.consumerLines;
      a.consumerWaits += b.consumerWaits;
      a.consumerRetries += b.consumerRetries;
      a.consumerWaitTime += b.consumerWaitTime;
      a.producerLines += b.producerLines;
      a.producerStalls += b.producerStalls;
      a.producerRetries += b.producerRetries;
      a.producerStallTime += b.producerStallTime;
      a.producerJobTime += b.producerJobTime;
    }
    for (int32_t k = 0; k < 10; ++k) {
      QonEThread::Statistics& a = sum.stages[k];
      const QonEThread::Statistics& b = r.stages[k];
      for (int32_t part = 0; part < 2; ++part) {
        a.jobTime[part] += b.jobTime[part];
        a.startDelay[part] += b.startDelay[part];
        a.endWait[part] += b.endWait[part];
      }
      a.jobCount += b.jobCount;
      sum.threads[k] = std::max(sum.threads[k], r.threads[k]);
      sum.splitModes[k] = r.splitModes[k];
    }
  }
  text += "---- パイプラインマルチスレッド情報 ----\n";
  // The time before the last stage point that passed lines.
  int64_t measured = 0;
  bool first = true;
  for (int32_t p = 0; p < 11 && sum.hasStatistics; ++p) {
    const QonEISThread::Statistics& s = sum.points[p];
    if (s.producerLines == 0) continue;
    const int64_t job = s.producerJobTime;
    const int64_t net = std::max<int64_t>(0, job - s.producerStallTime - s.consumerWaitTime);
    text += Format("●[%s] 処理時間:%d ms ウエイト時間を除く実質処理時間:%d ms １ラインの実質処理時間:%d μsec\n",
                   first ? "リーダー" : "画像処理", int(job / 1000), int(net / 1000),
                   int(Divide(net, s.producerLines)));
    const char* name = GetStagePointName(p);
    text += Format("\t↓(Write) %d ラインウエイト / %d ライン中 (スリープ %d 回) ウエイト時間:%d ms\n\t%s\n"
                   "\t↓(Read) %d ラインウエイト / %d ライン中 (スリープ %d 回) ウエイト時間:%d ms\n",
                   int(s.producerStalls), int(s.producerLines), int(s.producerRetries), int(s.producerStallTime / 1000),
                   name ? name : "", int(s.consumerWaits), int(s.consumerLines), int(s.consumerRetries),
                   int(s.consumerWaitTime / 1000));
    measured = job;
    first = false;
  }
  const int64_t rest = std::max<int64_t>(0, total - measured);
  text += Format("●[終段処理] 処理時間:%d ms ウエイト時間を除く実質処理時間:%d ms １ラインの実質処理時間:%d μsec\n",
                 int(total / 1000), int(rest / 1000), int(Divide(rest, lines)));
  text += "---- パラレルマルチスレッド情報 ----\n";
  for (int32_t k = 0; k < 10 && sum.hasStatistics; ++k) {
    const QonEThread::Statistics& s = sum.stages[k];
    if (s.jobCount <= 0 || sum.threads[k] <= 1) continue;
    const auto ms = [](int64_t us) { return int(us / 1000); };
    const auto mean = [&](int64_t us) { return int(Divide(us, s.jobCount)); };
    const char* name = GetTimedStageName(k);
    const char* split = GetSplitModeName(sum.splitModes[k]);
    text += Format("[%s] アルゴリズム:%s サンプル数:%d\n\tメイン処理時間:%d ms(平均:%d μsec) サブ処理時間:%d ms(平均:%d "
                   "μsec)\n\tシンクロギャップ:%d ms(平均:%d μsec) 同期待ち時間:%d ms(平均:%d μsec)\n",
                   name ? name : "", split ? split : "", int(s.jobCount), ms(s.jobTime[0]), mean(s.jobTime[0]),
                   ms(s.jobTime[1]), mean(s.jobTime[1]), ms(s.startDelay[1]), mean(s.startDelay[1]), ms(s.endWait[0]),
                   mean(s.endWait[0]));
  }
  return text;
}

void CBrelmonteView::RunDevelopTimeReport(int32_t reduction, int32_t repeats) {
  QonGDevelopParam* panelSet = dialog_->GetPanelDevelopParam();
  BrelmonteFileData* record = dialog_->GetFileData(dialog_->GetCurrentIndex());
  if (panelSet == nullptr || record == nullptr || !record->GetKindFlag()) {
    plat::ShowMessageBox(kCannotDevelopText, "", plat::MessageIcon::Warning);
    return;
  }
  QonGDevelopParam set(*panelSet);
  if (reduction > 1) set.reductionFactor = reduction;
  const std::function<int64_t()> now = counter ? counter : [] {
    return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
  };
  const int64_t frequency = counter ? counterFrequency : 1000000000;
  std::vector<TimedDevelop> runs;
  plat::Window* top = IsAlive() ? GetTopLevel() : nullptr;
  for (int32_t i = 0; i < repeats; ++i) {
    const int64_t start = now();
    CBrelSProgressDlg progress;
    progress.Create(top != nullptr ? top->Handle() : plat::WindowHandle{});
    progress.SetRange(0, 100);
    // The whole image is developed: every line pulled.
    QonZObjRef image, manager;
    int16_t status = record->GetDevelopedImage(&image, &set, &manager, &progress, nullptr);
    auto* server = dynamic_cast<QonEImageServer*>(static_cast<QonZObjContents*>(image.object));
    QonZRect r;
    if (status == 0 && server != nullptr) {
      server->GetRect(&r);
      std::vector<uint8_t> line(size_t(std::max(0, r.Width())) * size_t(std::max(1, server->GetBytesPerPixel())));
      status = server->BeginRect(&r, &progress);
      for (int32_t y = r.top; status == 0 && y < r.bottom; ++y) status = server->ReadLine(line.data());
      server->EndRect();
    }
    if (progress.IsAlive()) progress.DestroyWindow();
    if (status != 0 || server == nullptr) {
      plat::ShowMessageBox(kDevelopFailedText, "", plat::MessageIcon::Stop);
      return;
    }
    TimedDevelop run;
    run.ticks = now() - start;
    run.width = r.Width();
    run.height = r.Height();
    if (auto* m = dynamic_cast<QonEDevelopISManager*>(static_cast<QonZObjContents*>(manager.object))) {
      run.hasStatistics = true;
      for (int32_t p = 0; p < 11; ++p) m->GetStagePointStats(p, &run.points[p]);
      for (int32_t k = 0; k < 10; ++k) {
        m->GetTimedStageStats(k, &run.stages[k]);
        run.threads[k] = m->GetThreadCount(k);
        run.splitModes[k] = m->GetSplitMode(k);
      }
    }
    runs.push_back(run);
  }
  plat::ShowMessageBox(DevelopTimeReport(runs, frequency).c_str(), "", plat::MessageIcon::Information);
}

void CBrelmonteView::RunTimedDevelop() {
  QonGDevelopParam* panelSet = dialog_->GetPanelDevelopParam();
  if (panelSet == nullptr) {
    plat::ShowMessageBox(kCannotDevelopText, "", plat::MessageIcon::Warning);
    return;
  }
  QonGDevelopParam set(*panelSet);
  // The watch raises the priority in mode 1 only and puts it back.
  BrelmonteDevelopTimer watch;
  if (!watch.Start("現像時間\n")) return;
  QonZObjRef image;
  const int16_t status = dialog_->GetDevelopedImage(&image, &set, dialog_->GetCurrentIndex(), 0, 0);
  if (status != 0 || image.object == nullptr) {
    watch.Stop();
    plat::ShowMessageBox(kDevelopFailedText, "", plat::MessageIcon::Stop);
    return;
  }
  watch.Stop(true);
}
