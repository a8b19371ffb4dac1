// The main frame: the program's one top-level window. Its window class
// name is the one a later start looks for; it takes that start's names,
// carries the toolbar (with the two drop-down buttons of the recent files
// and folders and the popups of four buttons) and the six-pane status bar
// with the colour box, the mark icon and the busy icon, fills the File
// menu with the recent files and folders, writes the assigned keys beside
// the menu texts, removes the debug commands without the debug mode,
// turns keys into key indexes for the controller and forwards its
// commands to the main dialog.
//
// The main dialog is reached through one program-wide pointer
// (SetMainDialog); every handler does nothing while it is null. The frame
// itself is CMainFrame::Current() from the start of its creation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Brelmonte/CMainFrameDialog.h"
#include "Brelmonte/CMenuFunction.h"
#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZListTemplate.h"
#include "ui/FrameWindow.h"
#include "ui/StatusBar.h"
#include "ui/ToolBar.h"
#include "ui/ToolTipControl.h"

class QonExpColorStatic;
class QonExpIconStatic;

// The key index of a key-down (virtual key, key data): -1 for a repeat and
// for keys without one; F1-F12 0-11, Ctrl+A-Z 12-37, Ctrl+0-9 38-47
// (Ctrl+Alt+0 58), Ctrl with plus 56 and minus 57, PageUp 48, PageDown 49,
// End 50, Home 51, Shift+arrows 52-55, arrows 59-62, Delete 63,
// Shift+Delete 64. The modifier keys are read as they are now. The main
// dialog (when there is one) refreshes its cursor before the answer.
int32_t TranslateKeyToIndex(uint32_t virtualKey, uint32_t keyData);

// How the frame is made.
struct CMainFrameSetup {
  bool debugMode = false;       // keeps the debug menu and 32959, 32960
  bool trimmingTool = false;    // shows the trimming-area button
  std::vector<std::string> commandLineFiles;  // become the first hand-over
  std::string installFolder;    // holds res/ with the toolbar bitmaps
  std::string title = "MORVELIN Vantor";
};

class CMainFrame : public plat::FrameWindow {
public:
  static constexpr const char* kClassName = "BRELMONTE_MainWindow@QON";
  static constexpr const char* kMessageName = "Brelmonte_Message@QON";
  static constexpr intptr_t kAskReady = -2;
  static constexpr intptr_t kTakeNames = -3;
  static constexpr intptr_t kOpenNames = -4;
  // The answers to a hand-over (-3): refused (not ready, no names), taken
  // and opened now, or taken while a long run works on the frame list and
  // opened when it ends (a later hand-over meanwhile replaces them).
  static constexpr intptr_t kNamesRefused = 0;
  static constexpr intptr_t kNamesTaken = 1;
  static constexpr intptr_t kNamesTakenForLater = 2;
  static constexpr int32_t kMinWidth = 800;
  static constexpr int32_t kMinHeight = 600;
  // The debug menu's command that opens a raw file without header.
  static constexpr uint32_t kGenericFormatCommand = 32805;
  static constexpr int32_t kToolBarId = 59392;
  static constexpr int32_t kStatusBarId = 59393;
  static constexpr int32_t kImageSize = 24;
  static constexpr int32_t kModeImage = 22;  // 22 + zoom type; 29-31 layer modes 5-7
  static constexpr int32_t kPaneCount = 6;
  static constexpr int32_t kMessagePaneWidth = 150;
  static constexpr int32_t kColorPaneWidth = 20;
  static constexpr int32_t kBusyPaneWidth = 18;
  static constexpr int32_t kNoFontTextWidth = 100;
  static constexpr int32_t kMaxRecentItems = 10;
  static constexpr uint32_t kRecentFileFirst = 32896;
  static constexpr uint32_t kRecentFolderFirst = 32906;
  static constexpr const char* kUnknownFolderText = "(不明)";

  CMainFrame();
  ~CMainFrame() override;

  // The instance message's number.
  static uint32_t InstanceMessage();
  static CMainFrame* Current();
  // The program-wide main dialog (null: none yet).
  static void SetMainDialog(CMainFrameDialog* dialog);
  static CMainFrameDialog* MainDialog();

  // Creates the frame hidden with its bars and menus. False when the
  // frame, the toolbar or the status bar cannot be made.
  bool CreateMainFrame(const CMainFrameSetup& setup);
  // 1 until the window starts closing: the answer to a later start.
  int32_t IsReady() const { return ready_; }
  const std::string& BaseTitle() const { return baseTitle_; }
  // Whether destroying the window ends the thread's message loop (on).
  void SetQuitOnDestroy(bool on) { quitOnDestroy_ = on; }

  void SetStatusText(int32_t pane, const std::string& text, plat::ColorRef color = 0);
  void UpdateStatusIcons();
  void UpdateRecentMenus();
  void UpdateMenuTexts();
  void ShowToolBar(bool show);
  // The update of the operation-mode button (its image and enabled
  // state); the idle pass runs it.
  void UpdateModeButton();
  // Every other button takes the enabled and checked state its command's
  // menu item would have (the same update pass).
  void UpdateToolBarButtons();
  // What the idle pass runs: the icons and the mode button.
  void OnIdleUpdate();

  plat::ToolBar& ToolBar() { return toolBar_; }
  plat::StatusBar& StatusBar() { return statusBar_; }
  CMenuFunction* MenuTable() const { return menuTable_; }
  QonExpColorStatic* ColorBox() const { return colorBox_; }
  QonExpIconStatic* BusyIcon() const { return busyIcon_; }
  QonExpIconStatic* MarkIcon() const { return markIcon_; }
  // The widths the panes were given (-1: the stretching pane).
  int32_t PaneWidth(int32_t pane) const { return pane >= 0 && pane < kPaneCount ? widths_[pane] : 0; }
  // The names waiting for the main dialog.
  std::vector<std::string> PendingNames();
  // Asks again for the waiting names to be opened (the main dialog's long
  // run has ended); nothing when none wait.
  void OpenWaitingNames();
  // The three toolbar strips after the light-grey replacement (normal,
  // hot, disabled); null when a bitmap could not be read.
  const std::shared_ptr<plat::Bitmap>& Strip(int32_t which) const { return strips_[which < 0 || which > 2 ? 0 : which]; }

  // The popups of the buttons, built as they open (tests read them).
  plat::MenuPtr BuildHistoryPopup(uint32_t button);
  plat::MenuPtr BuildModePopup();
  plat::MenuPtr BuildWarningPopup();
  // The command a popup answers; a test replaces the tracking (null: the
  // layer's popup tracking).
  using PopupTracker = int32_t (*)(const plat::MenuPtr& menu, int32_t x, int32_t y, CMainFrame* frame);
  static void SetPopupTracker(PopupTracker tracker);
  // Runs a chosen recent entry (i from 0) of the file or folder history.
  void OpenRecent(bool folder, int32_t index);

  // The path shortened with "..." for middle folders to fit width pixels
  // on dc; the file name stays (cut at its end, by whole characters, only
  // when even ".../name" is too wide).
  static std::string CompactPath(const plat::DeviceContext& dc, const std::string& path, int32_t width);

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  bool PreTranslateMessage(plat::Message& m) override;
  void OnUpdateCommandUi(plat::CommandUi& ui) override;

private:
  bool CreateToolBar(const CMainFrameSetup& setup);
  void LoadToolBarImages(const std::string& installFolder);
  bool CreateStatusBar();
  void LayOutPanes();
  void PlaceStatusChildren();
  int32_t TextWidth(const std::string& text);
  bool OnCommand(uint32_t id);
  void OnDropDown(uint32_t button, const plat::Rect& rect);
  void OnButtonPopup(uint32_t button);
  int32_t TrackAtButton(const plat::MenuPtr& menu, uint32_t button);
  void ShowDisplaySettings();
  void ShowAbout();
  void OnClose();
  plat::LResult OnInstanceMessage(intptr_t what, plat::LParam l);
  void RemoveDebugCommands();
  // The debug menu's entry for raw files without header, when missing.
  void AddGenericFormatCommand();

  plat::StatusBar statusBar_;
  plat::ToolBar toolBar_;
  // The thread's tooltip the toolbar's buttons show their names in, when
  // the frame made it (given back at destruction).
  plat::ToolTipControl* ownTip_ = nullptr;
  std::string pathText_;
  QonExpColorStatic* colorBox_ = nullptr;
  uint8_t ownsColorBox_ = 0;
  QonExpIconStatic* busyIcon_ = nullptr;
  // While the busy picture shows, a timer looks again: the work can end
  // after the last message, when nothing else would take the picture down.
  static constexpr uintptr_t kBusyTimer = 0x7781;
  uint8_t ownsBusyIcon_ = 0;
  QonExpIconStatic* markIcon_ = nullptr;
  uint8_t ownsMarkIcon_ = 0;
  int32_t ready_ = 1;
  std::vector<std::string> names_;
  uint8_t namesLock_ = 0;
  bool activateWhenOpened_ = false;  // names waited for a long run's end
  std::string baseTitle_;
  std::shared_ptr<plat::Bitmap> strips_[3];
  QonZListTemplate<QonYPathSpecA> recentFiles_;
  QonZListTemplate<QonYPathSpecDirA> recentFolders_;
  CMenuFunction* menuTable_ = nullptr;
  uint8_t ownsMenuTable_ = 0;
  int32_t widths_[kPaneCount] = {kMessagePaneWidth, -1, 0, 0, 0, kBusyPaneWidth};
  int32_t modeImage_ = kModeImage;
  bool debugMode_ = false;
  bool quitOnDestroy_ = true;
};
