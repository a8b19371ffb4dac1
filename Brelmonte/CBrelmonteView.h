// The view: the main frame's client window. It holds the main dialog (the
// preview and the frames' cells, carrying the controller) and the develop
// panel beside it, divided by a splitter the user drags; it is the main
// dialog's host towards the frame, and the frame's link to the main
// dialog (the frame's commands reach the controller through it, names
// handed over by a later start open through CDlgMainOpen).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CDlgControlScroller.h"
#include "Brelmonte/CDlgHistogram.h"
#include "Brelmonte/CDlgMain.h"
#include "Brelmonte/CDlgMainDevelopSave.h"
#include "Brelmonte/CDlgMainHost.h"
#include "Brelmonte/CDlgMainOpen.h"
#include "Brelmonte/CMainFrameDialog.h"
#include "QonE/server/QonEISThread.h"
#include "QonE/server/QonEThread.h"
#include "ui/Window.h"

class CMainFrame;
class QonNDropFilename;
class TccbResMgr;
namespace brelwin {
class CDlgControl;
class CDlgControlProductVer10;
}

class CBrelmonteView : public plat::Window, public CDlgMainHost {
public:
  static constexpr int32_t kPanelWidth = 215;
  static constexpr int32_t kDetailedPanelWidth = 320;
  static constexpr int32_t kSplitterWidth = 5;
  // The splitter stays this far from either edge.
  static constexpr int32_t kSplitMargin = 100;
  static constexpr uint32_t kProcessNamesMessage = plat::kWmApp + 11;
  static constexpr uint32_t kResetSettingsCommand = 32930;
  static constexpr const char* kConfirmResetAllText =
      "全てのコマの現像パラメータを初期状態に戻します。\nただし、予約やマーク、回転情報は残ります。\n"
      "実行すると元に戻せません。\n本当に実行してよろしいですか？";
  static constexpr const char* kConfirmCopyToAllText =
      "現在選択されているコマの現像パラメータを全てのコマに設定します。\n実行すると元に戻せません。\n"
      "本当に実行してよろしいですか？";
  static constexpr const char* kConfirmTroubleshootingText =
      "本機能はトラブル・シューティングを目的としたもので、弊社サポートからの\n"
      "指示がある場合を除いて実行しないでください。\n続行しますか？";
  static constexpr const char* kBatchDevelopErrorText = "一括現像処理中にエラーが発生し、処理を中断しました。";
  static constexpr const char* kClosingText = "アプリケーションを終了します。";
  // Automatic exposure (average metering) of the selected frames.
  static constexpr uint32_t kAutoExposureCommand = 32955;
  static constexpr const char* kAutoExposureFailedText = "自動露出補正に失敗しました。";
  // The menu's two further meterings, without an operation (greyed).
  static constexpr uint32_t kCenterWeightedExposureCommand = 32956;
  static constexpr uint32_t kEvaluativeExposureCommand = 32957;
  static constexpr const char* kReliabilityPassedText = "RAW 現像信頼性テストは、合格です。";
  static constexpr const char* kReliabilityFailedText = "RAW 現像信頼性テストは、不合格です。";
  // The view's own commands.
  enum : uint32_t {
    kHistogramCommand = 32841,
    kDetailedPanelCommand = 32807,
    kFileListCommand = 32951,
    kGenericFormatCommand = 32805,
    kTimingReportCommand = 32773,
    kTimingMeasureCommand = 32774,
    kDevelopFullCommand = 32771,
    kDevelopHalfCommand = 32793,
    kDevelopQuarterCommand = 32772,
    kThreadTestCommand = 32802,
  };
  static constexpr const char* kFileListName = "MVDFileList.txt";
  static constexpr const char* kFileListFailedText = "ファイル情報リストの生成に失敗しました。";
  static constexpr const char* kCannotDevelopText = "現像できないファイルです。";
  static constexpr const char* kDevelopFailedText = "現像に失敗しました。";

  CBrelmonteView();
  ~CBrelmonteView() override;

  // Creates the view as the frame's view with the panel and the main
  // dialog, and makes it the frame's main dialog. False when a window
  // could not be made. withPanel false keeps an empty panel slot.
  bool CreateView(CMainFrame* frame, TccbResMgr* resources, bool withPanel = true);

  CDlgMain& Dialog() { return *dialog_; }
  CDlgMainDevelopSave& MainDialog() { return *dialog_; }
  brelwin::CDlgControlProductVer10* Panel() const { return panel_.get(); }
  // The detailed develop dialog (null without a panel).
  brelwin::CDlgControl* DetailedDialog() const { return detail_.get(); }
  CDlgMainOpen& Opener() { return *opener_; }
  CMainFrameDialog* FrameLink() const { return link_.get(); }

  // --- menu commands ---
  // A command of the forwarding table sent to the controller: its function
  // number with -1, -1 and its option, after its confirmation (default No)
  // where it has one. False when the command is not in the table.
  static bool ForwardCommand(BrelmonteMain& main, uint32_t command);
  // Its menu state: enabled from the controller's state of its function;
  // checked 0 or 1 where the item takes a check, else -1.
  static bool ForwardedCommandState(BrelmonteMain& main, uint32_t command, bool* enabled, int32_t* checked);
  // The commands that reach the view: the table above, the settings reset
  // and the view's own commands. False for others.
  bool OnCommand(uint32_t command);
  // The menu state of a command that reaches the view (as
  // ForwardedCommandState); false for others.
  bool CommandState(uint32_t command, bool* enabled, int32_t* checked);
  // The standard panel is the one in the panel's place.
  bool StandardPanelShown() const;
  // The standard panel's set into temporary register slot (1..4).
  void RegisterTemporary(int32_t slot) override;

  // --- the histogram window ---
  // Shown (after its data is brought up to date) while hidden, else hidden.
  void ToggleHistogram();
  // Where the histogram window shows: its saved place, or the first time
  // without one the main dialog's bottom right corner, kept inside the
  // work area.
  void PlaceHistogram();
  bool IsHistogramShown() const;
  // The current frame's histogram into the window.
  void UpdateHistogram();
  CDlgHistogram& Histogram() { return histogram_; }

  // --- the detailed panel ---
  // Shows the detailed develop dialog (with its pages) or the standard
  // panel in the panel's place; the one hidden hands its set to the one
  // shown, and the main dialog is told which of them is shown. The
  // detailed dialog's column is 320 pixels wide, the tool bar hidden and
  // frames open several at a time in the 5 x 5 grid; going back brings the
  // standard panel's width, the tool bar and the way of opening again.
  void SetDetailedPanelShown(bool detailed);
  bool DetailedPanelShown() const { return detailed_; }

  // --- the file-information list ---
  // The controller's list written to folder + "MVDFileList.txt" through a
  // temporary file renamed over it, then opened in the text editor (by an
  // argument list). False (said) when the list cannot be made or written.
  bool WriteFileInformationList(const std::string& folder);
  // Opens a file in the text editor (tests stand in).
  std::function<bool(const std::string&)> openInEditor;

  // --- the debug menu's develop timings ---
  // One timed develop: the counter's ticks it took, the size developed
  // and, when the develop's chain was kept, its statistics: the pipeline's
  // eleven stage points and the ten timed stages (microseconds) with their
  // thread counts and split modes.
  struct TimedDevelop {
    int64_t ticks = 0;
    int32_t width = 0, height = 0;
    bool hasStatistics = false;
    QonEISThread::Statistics points[11];
    QonEThread::Statistics stages[10];
    int32_t threads[10] = {};
    int32_t splitModes[10] = {};
  };
  // The report's text over the develops at frequency ticks a second: the
  // title, one line per develop (size, ms, microseconds a line and
  // nanoseconds a pixel); the pipeline section: each stage point that
  // passed lines (the first the reader) with its time, its time without
  // the waits, its waits on both sides, then the final stage, the time
  // after the last point; the parallel section: each timed stage that ran
  // on more than one thread with its samples, its main and sub part, its
  // synchronisation gap and wait. Statistics summed over the develops.
  static std::string DevelopTimeReport(const std::vector<TimedDevelop>& runs, int64_t frequency);
  // The current frame developed repeats times at the reduction with the
  // panel's parameters, each under a progress window; the report in an
  // information box. "現像できないファイルです。" without parameters,
  // "現像に失敗しました。" when a develop fails (the report is not shown).
  void RunDevelopTimeReport(int32_t reduction, int32_t repeats);
  // One develop of the current frame timed (raised to the time-critical
  // priority in timing mode 1): "現像時間\nTIME=%d micro sec\n" in a plain
  // box.
  void RunTimedDevelop();
  // The counter the timings read (ticks, and ticks a second); tests script
  // it.
  std::function<int64_t()> counter;
  int64_t counterFrequency = 1000000000;
  // The troubleshooting reset of the settings: after confirmation (default
  // No) the settings are not written at exit, their files go to the Trash
  // and the window closes. False when not confirmed.
  bool ResetSettings();

  // --- drops ---
  // Takes the files and folders dropped on the window (the main dialog's,
  // once made) to the opener: a drop is taken as a copy and opened later,
  // a drop while names are pending is refused. False when the window
  // takes no drops.
  bool RegisterDropTarget(plat::WindowHandle window);
  QonNDropFilename* DropTarget() const { return drop_.get(); }

  // --- the splitter ---
  // The splitter's left edge for a wanted one in a view width wide: at
  // least kSplitMargin, at most width - kSplitMargin.
  static int32_t StopSplitter(int32_t x, int32_t width);
  // The panel's width from a saved panel rectangle: its width when the
  // rectangle is a valid one, else the default of the kind of panel.
  static int32_t InitialPanelWidth(int32_t left, int32_t top, int32_t right, int32_t bottom, bool detailed);
  // The panel on the right (the default) or on the left.
  void SetPanelOnRight(bool right);
  bool PanelOnRight() const { return panelRight_; }
  // The splitter's left edge in the view's client area.
  int32_t SplitterX() const;
  // Moves the splitter (stopped as above) and lays the view out.
  void MoveSplitter(int32_t x);
  int32_t PanelWidth() const { return panelWidth_; }
  void LayOut();
  // The rectangles the last layout gave the dialog and the panel slot.
  plat::Rect DialogRect() const { return dialogRect_; }
  plat::Rect PanelRect() const { return panelRect_; }

  // --- the main dialog's host ---
  void SetStatusText(int32_t pane, const std::string& text) override;
  void SetPixelStatus(const std::string& text, uint32_t colour, bool valid) override;
  void UpdateStatusIcons() override;
  std::string GetBaseTitle() override;
  void SetTitle(const std::string& title) override;
  void RebuildMenuKeyTexts() override;
  void PostOpenCollectedNames() override;
  int32_t TranslateKey(uint32_t message, plat::WParam vk, plat::LParam data) override;
  bool IsViewAlive() override { return IsAlive(); }
  // A changed set of the selected frame: a shown histogram window takes
  // the frame's histogram anew.
  void SetHistogramParams(const QonGDevelopParam* set) override;
  // The mark dialog over the selected frames; the program's install folder.
  bool AskMarks(int32_t* bits, int32_t* mask) override;
  std::string GetInstallFolder() override;

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;

private:
  CMainFrame* frame_ = nullptr;
  std::unique_ptr<CDlgMainDevelopSave> dialog_;
  std::unique_ptr<brelwin::CDlgControlProductVer10> panel_;
  std::unique_ptr<brelwin::CDlgControl> detail_;
  CDlgControlScroller detailPlace_;
  std::unique_ptr<CDlgMainOpen> opener_;
  std::unique_ptr<CMainFrameDialog> link_;
  std::unique_ptr<QonNDropFilename> drop_;
  CDlgHistogram histogram_;
  // Whether the histogram window has been placed once in this run.
  bool histogramPlaced_ = false;
  bool detailed_ = false;
  // What the standard panel had before the detailed dialog was shown.
  int32_t standardWidth_ = kPanelWidth;
  int32_t standardOpenType_ = 25;
  bool panelRight_ = true;
  int32_t panelWidth_ = kPanelWidth;
  bool dragging_ = false;
  int32_t dragOffset_ = 0;
  plat::Rect dialogRect_{};
  plat::Rect panelRect_{};
};
