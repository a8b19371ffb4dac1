// The main dialog: a child dialog of the view that is at the same time the
// main controller. It lays out the preview area and its side buttons,
// refreshes its controls from the controller, carries out the controller's
// window-side operations, and turns the worker threads' reports into the
// application messages kBrelmonteMessageBase + n that it handles on the
// user-interface thread.
//
// Threads: the Notify* operations and OnAreaReady may be called from any
// thread; they only send or post messages to the dialog's window (a send
// to a window that is gone answers 0 and runs nothing). Everything else
// runs on the thread that created the dialog.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/CDlgMainColorMatching.h"
#include "Brelmonte/CDlgMainHost.h"
#include "QonG/QonGKeyAssign.h"
#include "ui/Dialog.h"
#include "ui/Menu.h"
#include "ui/Region.h"
#include "ui/ScrollBar.h"

class BrelmonteControl;
class CDlgDevelop;
class CDlgFolderSelect;
class CDlgMainDragInput;
class CDlgParamCopy;
class CDlgRename;
class CDlgRename1;

class CDlgMain : public plat::Dialog, public BrelmonteMain {
public:
  // Controls of the dialog's template.
  enum : int32_t {
    kIdFile = 1000, kIdFolder = 1001, kIdRowBack = 1002, kIdRowOn = 1003, kIdRotatePlus = 1004,
    kIdRotateMinus = 1005, kIdType1 = 1008, kIdType100 = 1013, kIdExposureCombo = 1051, kIdNarrow = 1052,
    kIdNarrowMarked = 1053, kIdWiden = 1054, kIdAidGray = 1055, kIdAidGrad = 1056, kIdAidHist = 1057,
    kIdHighlight = 1058, kIdToolZoom = 1066, kIdToolSpuit = 1067, kIdToolLupe = 1068, kIdZoomFit = 1069,
    kIdZoomFree = 1075, kIdToolGray = 1076, kIdToolWhite = 1077, kIdZoomText = 1081, kIdFileInfo = 1082,
    kIdVScroll = 1083, kIdPixelInfo = 1084, kIdExposureSlider = 1116, kIdHScroll = 1156,
    // The scroll bar of the row of controls above the preview, shown while
    // the dialog is narrower than the row.
    kIdControlRowScroll = 1199,
  };
  // Timers.
  static constexpr uintptr_t kBlinkTimer = 0x1234;
  static constexpr uintptr_t kHistoryTimer = 0x1235;
  static constexpr uint32_t kBlinkMs = 1000;
  static constexpr uint32_t kHistoryMs = 300;
  // Cursors: the program's own (144, 145, 457-463) and the standard ones.
  enum : int32_t {
    kCursorArrow = 32512, kCursorSizeNWSE = 32642, kCursorSizeNESW = 32643, kCursorSizeWE = 32644,
    kCursorSizeNS = 32645, kCursorSizeAll = 32646,
  };
  // Rubber-band modes.
  enum : int32_t { kBandMove = 0, kBandRemove = 1, kBandSuspend = 2, kBandRestore = 3 };

  CDlgMain();
  ~CDlgMain() override;

  // The template of the dialog (a child with border and clip-children).
  static const plat::DialogTemplate& Template();
  // Creates the dialog as a child of parent; the host (may be null, not
  // owned) stands for the frame and the view.
  bool Create(plat::WindowHandle parent, CDlgMainHost* host);
  void SetHost(CDlgMainHost* host) { host_ = host ? host : &noHost_; }
  // The dialog alive, if any (set at initialisation, cleared at destroy).
  static CDlgMain* Instance();

  // --- panels and the view's switch ---
  void SetControlsShown(bool on) { controlsShown_ = on ? 1 : 0; }
  bool GetControlsShown() const { return controlsShown_ != 0; }
  void SetDetailedPanel(BrelmonteControl* panel) { detailedPanel_ = panel; }
  void SetStandardPanel(BrelmonteControl* panel) { standardPanel_ = panel; }
  // The detailed panel's information display (set by the view): the
  // frame's set and record after a change of the selection, two nulls
  // when not one frame is selected.
  std::function<void(QonGDevelopParam*, BrelmonteFileData*)> showFileInfo;
  void ShowChildControls();
  // Windows refreshed after every control refresh and trimming change.
  void AddRefreshedWindow(plat::WindowHandle w) { refreshed_.push_back(w); }

  // --- layout and controls ---
  // What the last layout computed (x, y, width, height of the side
  // buttons and bars, as passed to the windows) and the preview area.
  struct LayoutRecord {
    std::array<int32_t, 4> narrow{}, narrowMarked{}, widen{}, vbar{}, hbar{};
    QonZRect preview;
  };
  LayoutRecord lastLayout;
  // The both-bars flag of each scroll query of the last control refresh.
  std::vector<bool> scrollPasses;
  bool IsInitialised() const { return initialised_ != 0; }
  bool Relayout(bool notify);
  void FitFileInfoBox();
  // The controls above the preview: where the dialog is narrower than
  // their row, a scroll bar under them moves them sideways, so each can be
  // brought into view.
  void LayOutControlRow(const plat::Rect& client);
  void OnControlRowScroll(uint32_t code, int32_t pos);
  void UpdateDialogControls() override;
  // Greys what acts on a frame while none is current; UngreyPanel gives
  // the panel's controls greyed so their input back.
  void GreyWithoutFrame();
  void UngreyPanel();
  // Exposure shown on the dialog: 0.
  int16_t SetDevelopParamToDialog(QonGDevelopParam* set);
  // The dialog's exposure box and slider show the set's exposure (greyed
  // without one).
  void ShowExposure(const QonGDevelopParam* set);
  int16_t ShowFileInfoOnPanel(QonGDevelopParam* set, BrelmonteFileData* record);
  QonGDevelopParam* GetDevelopParamFromPanel();
  void SetHighlightWarning(int32_t mode);
  int32_t RefreshToneCurveWindow();
  int32_t NotifyPanel(uint32_t value);
  // The key assignment the keys and the menu hints follow.
  const QonGKeyAssign& GetKeysInForce() const { return keysInForce_; }
  // A context-menu item's text with the hint of the key in force.
  std::string GetMenuText(int32_t id) const;

  // --- application messages ---
  // Queues function id with its argument as kBrelmonteMessageBase + 12 to
  // this dialog; only such a message runs it. False for an id outside
  // 0..89 or a dead window.
  bool PostFunction(int32_t id, int32_t argument);
  // The rubber band (line: the line form); dc may be null for the
  // suspend and restore modes.
  void DragFeedback(int32_t mode, plat::DeviceContext* dc, int32_t a, int32_t b, int32_t c, int32_t d, bool line);
  bool IsBandVisible() const { return bandVisible_ != 0; }
  int32_t GetDrawDCUseCount() const { return drawDcCount_; }

  // --- painting, mouse, scrolling ---
  void PaintClient(plat::DeviceContext* dc, const QonZRect* clip);
  void ShowPixelInfo(int32_t x, int32_t y);
  bool UpdateCursor(bool checkInside, int32_t x, int32_t y);
  // The cursor id the last UpdateCursor chose.
  int32_t GetCursorId() const { return cursorId_; }
  std::string GetZoomText() const { return zoomText_; }
  std::string GetPixelText() const { return pixelText_; }
  int32_t GetSliderPosition() const { return sliderPos_; }
  std::string GetExposureText() const { return comboText_; }
  bool GetExposureEnabled() const { return exposureEnabled_ != 0; }
  bool GetBarShown(bool vertical) const { return (vertical ? vBarShown_ : hBarShown_) != 0; }
  int32_t GetBlinkTimer() const { return int32_t(blinkTimer_); }
  void ExecuteContextMenuItem(int32_t listIndex, int32_t itemId, int32_t x, int32_t y);
  void OnContextMenuRequest(uint32_t keyFlags, int32_t x, int32_t y);
  // The scrolling steps of a wheel delta (delta / 120, truncated).
  static int32_t WheelSteps(int32_t delta) { return delta / 120; }
  // The zoom text of a zoom factor ("50%", "12.5%").
  static std::string FormatZoom(double z);

  // Counters and last values tests read.
  std::string lastTitle;
  int32_t lastWheelSteps = 0;
  int32_t trimDragSteps = 0;
  int32_t blinkSwitches = 0;
  int32_t areaDraws = 0;
  int32_t areaReposts = 0;

  // --- colour matching from a chart ---
  // The view's test-menu commands "リニアマトリックス生成" and
  // "自動リニアマトリックス生成"; a command with either id sent to the dialog
  // runs the same.
  static constexpr int32_t kCmdColorMatching = 32795;
  static constexpr int32_t kCmdAutoColorMatching = 32919;
  // 0 after a computation that succeeded; -1 when refused, cancelled or
  // failed (each with its message where the command shows one).
  int16_t ShowColorMatching();
  int16_t AutoColorMatching();
  // The files the last automatic command wrote (space 0 sRGB, 1 Adobe RGB).
  const std::string& GetColorMatchingFile(int32_t space) const { return colorMatchingFiles_[space == 0 ? 0 : 1]; }

  // --- controller's window side ---
  plat::DeviceContext* GetDrawDC() override;
  plat::DeviceContext* GetCellDrawDC(const QonZRect& area) override;
  void ReleaseDrawDC(plat::DeviceContext* dc) override;
  void InvalidateKoma(int32_t cell) override;
  int16_t GetApplicationFolder(int32_t kind, QonYPathSpecDirA* out) override;
  int16_t ShowDevelopSaveDialog(QonYPathSpecA* out, BrelmonteFileData* record, const QonGEnvironment* settings,
                                const QonYPathSpecA* proposed, const char* message, int32_t reserved) override;
  bool QueryPanel() override;
  void ClearPanelParam() override;
  int16_t SaveDevelopParamFile(QonGDevelopParam* set) override;
  int16_t LoadDevelopParamFile(QonGDevelopParam* set) override;
  bool IsFolderWritable(const QonYPathSpecDirA& folder) override;
  // The manual page opened by the desktop (CDlgMainHelp).
  void ShowHelp() override;
  void UpdateZoomText() override;
  bool ShowDevelopSettingDialog() override;
  int16_t ShowOpenFileDialog(std::vector<QonYPathSpecA>* out, const BrelmonteFileKindList& kinds) override;
  int16_t ShowOpenFolderDialog(QonYPathSpecDirA* out, int32_t* depth) override;
  void LoadPanelRegister() override;
  void RestartTimer() override;
  int32_t DragLoopLeft(int32_t, int32_t) override { return 0; }
  int32_t DragLoopRight(int32_t, int32_t) override { return 0; }
  void ToggleToneCurveWindow() override;
  void ToggleHistogramWindow() override {}
  void SetDevelopParamToPanel(QonGDevelopParam* set) override;
  int16_t ShowParamCopyDialog(QonGDevelopParam* set, uint32_t* groups) override;
  // Asks for the destination folder and copies or moves the frames there:
  // 1 when they went, 0 when it failed or the user cancelled.
  int16_t CopyMoveMarkedFiles(bool copy, int32_t mask) override;
  plat::WindowHandle GetWindowHandle() override { return Handle(); }
  QonGDevelopParam* GetPanelDevelopParam() override { return GetDevelopParamFromPanel(); }
  void SetExposureText(QonGDevelopParam* set) override { SetDevelopParamToDialog(set); }
  void SetFileInfoToPanel(QonGDevelopParam* set, BrelmonteFileData* record) override {
    ShowFileInfoOnPanel(set, record);
  }
  void SetLayerDispActive(bool on) override;
  bool NotifyRenderItemDone(QonZObjContents* object, int16_t code) override;
  int32_t RequestAutoResolveAsync(int32_t index, int32_t recordId) override;
  bool NotifyAutoJobDone(BrelmonteFileData* copy, int16_t result) override;
  bool NotifyScreennailJobDone(BrelmonteFileData* copy, QonZObjContents* image, int16_t code) override;
  void PostScreennailRequest() override;
  // Posted as kBrelmonteMessageBase + kAutoResolveLater (outside the
  // reports 0..9 that the waits pump): taken by the window's own loop.
  void PostAutoResolveRequest(int32_t index, int32_t recordId) override;
  static constexpr uint32_t kAutoResolveLater = 13;
  void PumpThreadMessages() override;
  void OnAreaReady() override;
  int16_t FitLayer(const QonZRect& rect, bool testOnly, bool redraw) override;
  bool IsControlKeyDown() override;
  bool IsShiftKeyDown() override;

  // --- settings dialogs, panel commands, rotate and aid buttons ---
  void ShowSettingDialog(int32_t kind) override;
  void TogglePanelWindow(uint32_t command) override;
  uint8_t IsPanelWindowShown(uint32_t command) override;
  void OnBtRotate90();
  void OnBtRotate270();
  // A click on one of the aid buttons 1055..1057 (already toggled).
  void OnAidButton(int32_t id);

  // --- selected frame, shooting information, help and idle queries ---
  // The controller's change, then the shooting-information line.
  void ChangeSelectedItem(int32_t left, int32_t entered, bool write) override;
  // Status pane 1 gets the selected frame's line (empty without exactly one
  // selected frame), pane 2 is cleared.
  void UpdateShootingInfo();
  // -1 when the single selected frame's camera is unsupported and its state
  // was decided on an earlier call; 0 otherwise (the first call decides).
  int16_t IsUnsupportedCamera();
  // The single selected frame's camera model; "Unknown" without one.
  std::string GetSelectedCameraName();
  // The idle handler's warning: while *shown is false, asks
  // IsUnsupportedCamera and, on -1, sets *shown and shows the warning with
  // the camera's name. True when it was shown.
  bool WarnUnsupportedCamera(bool* shown);
  // The picker tools' drags (CDlgMainDrag): a rectangle held within
  // round(zoom x 128) pixels of its start, or a line; false when cancelled.
  bool DragRectangle(plat::DeviceContext* dc, int32_t x, int32_t y, QonZRect* out) override;
  bool DragLine(plat::DeviceContext* dc, int32_t x, int32_t y, QonZRect* out) override;
  // Opening through the controller: 0 rebuilds the frame's recent menus; a
  // file that fails shows "Fileの読込に失敗しました" (a folder's failure is
  // the controller's to show).
  int16_t SelectNewFile(const QonYPathSpecA& path, const QonGDevelopParam* params) override;
  int16_t SelectNewFolder(const QonYPathSpecDirA& folder, int32_t depth) override;
  // Function 86 asks with OK and Cancel while it is enabled (-1 unless OK);
  // everything else goes to the controller unchanged.
  static constexpr int32_t kClearAccessHistory = 86;
  int16_t Function(int32_t id, int32_t a, int32_t b, int32_t c) override;
  // The context menu's rename of the frame at a list index (client point
  // for the dialog): -1 without a record, else 0. The files are renamed on
  // OK only.
  int32_t RenameItem(int32_t listIndex, int32_t x, int32_t y);
  // Kind 0: the progress window of the thumbnail files made for all frames
  // (with Cancel); the controller drives and deletes it. Null for another
  // kind or when it cannot be made.
  QonZProgress* CreateAllThumbnailFiles(int32_t kind) override;
  QonZProgress* CreateProgressWindow(const char* caption) override;
  // The batch rename of the selection; the engine's code.
  int16_t RenameSelectedItems() override;
  // The test information of the single selected frame in a message box.
  void ShowTestInfo();
  // With colour management on, the monitor's profile (CDlgMainMonitorProfile)
  // becomes the display profile: true when installed; otherwise, and on any
  // failure, the display profile is reset to none. The display caches are
  // dropped either way.
  bool ApplyMonitorProfile();
  // --- end selected frame, shooting information, help and idle queries ---

protected:
  // Seams of the modal pickers: the answer of the dialog's run.
  virtual int32_t RunFolderPicker(CDlgFolderSelect& picker);
  virtual int32_t RunDevelopSettings(CDlgDevelop& dialog);
  // The controller's scroll state for the control refresh (tests script it).
  virtual int16_t QueryScrollInfo(int16_t out[6], bool bothBars);
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  bool OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}
  bool OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) override;
  void DoDataExchange(plat::DataExchange& dx) override;
  // The menu shown at a client point; the chosen id (0 none). Tests
  // script the choice.
  virtual int32_t TrackContextMenu(const plat::MenuPtr& menu, int32_t x, int32_t y);
  // Loop step of the trimming drag: whether the primary button is still
  // held (tests script the drag).
  virtual bool IsDragButtonHeld();
  // Waits for the pointer to move while a handle is held (no busy loop).
  virtual void WaitForPointer();
  void TrackTrimmingHandle(int32_t handle, int32_t x, int32_t y);
  // The colour-match settings and the chart reference file: the modal
  // dialogs by default (tests script them).
  virtual bool AskColorMatchSettings(CDlgMainColorMatching::Settings* s);
  virtual bool AskChartFile(std::string* path);
  // The settings dialog of kind 1..3 over *settings, run modally; true on
  // OK with *settings its result (tests script it).
  virtual bool RunSettingDialog(int32_t kind, QonGEnvironment* settings);
  // The rotate and aid buttons; true when id was one of them.
  bool OnSettingButtons(int32_t id, uint32_t code);
  // The modal rename and partial-paste dialogs (tests script them).
  virtual int32_t RunParamCopy(CDlgParamCopy& d);
  virtual int32_t RunBatchRename(CDlgRename& d);
  virtual int32_t RunSingleRename(CDlgRename1& d);
  // The input the drags read (the mouse by default; tests script it).
  virtual std::unique_ptr<CDlgMainDragInput> MakeDragInput(plat::DeviceContext* dc, bool line);

private:
  friend class CDlgMainAccess;
  plat::LResult OnApplicationMessage(uint32_t n, plat::WParam w, plat::LParam l);
  void OnLayerAreaRendered();
  // The reports of the worker threads and the dialog's own posted requests,
  // one handler per application message number.
  plat::LResult OnRenderItemDone(plat::WParam w, plat::LParam l);
  plat::LResult OnAutoJobDone(plat::WParam w, plat::LParam l);
  plat::LResult OnRequestAutoResolve(plat::WParam w, plat::LParam l);
  plat::LResult OnScreennailDone(plat::WParam w, plat::LParam l);
  plat::LResult OnScreennailFailed(plat::WParam w, plat::LParam l);
  plat::LResult OnScreennailCode1000(plat::WParam w, plat::LParam l);
  plat::LResult OnExecuteFunction(plat::WParam w, plat::LParam l);
  plat::LResult OnDeferredKomaRedraw(plat::WParam w, plat::LParam l);
  plat::LResult OnScreennailRequest(plat::WParam w, plat::LParam l);
  void OnDestroyDialog();
  void OnSize();
  void OnPaintMessage();
  void OnLButtonDown(uint32_t keys, int32_t x, int32_t y);
  void OnLButtonDblClk(uint32_t keys, int32_t x, int32_t y);
  void OnRButtonDblClk(uint32_t keys, int32_t x, int32_t y);
  void OnMouseMove(int32_t x, int32_t y);
  bool OnMouseWheel(uint32_t keys, int32_t delta);
  void OnScroll(bool vertical, uint32_t code, int32_t thumb, plat::WindowHandle control);
  void OnExposureScroll(uint32_t code);
  void OnExposureComboChange();
  void OnTimer(uintptr_t id);
  void InstallKeys();
  void ControlsToMembers();
  void MembersToControls();
  void SetCursorId(int32_t id);
  BrelmonteControl* ActivePanel() const;
  plat::Window* Item(int32_t id) const { return Control(id); }
  bool PreviewShown() const { return GetDisplayType() == 1 && GetPreviewLayer() != nullptr; }
  bool SendToDialog(uint32_t n, plat::WParam w, plat::LParam l, plat::LResult* result);
  bool TrackDrag(plat::DeviceContext* dc, int32_t x, int32_t y, QonZRect* out, bool line);

  CDlgMainHost noHost_;
  CDlgMainHost* host_ = &noHost_;
  int32_t initialised_ = 0;
  int32_t controlsShown_ = 1;
  std::unique_ptr<plat::ScrollBar> rowScroll_;
  std::vector<std::pair<plat::WindowHandle, int32_t>> rowItems_;  // the row's controls and their own left
  int32_t rowWidth_ = 0;   // the row's extent, its margin included
  int32_t rowOffset_ = 0;  // how far it is scrolled
  BrelmonteControl* detailedPanel_ = nullptr;
  BrelmonteControl* standardPanel_ = nullptr;
  uint8_t hBarShown_ = 0;
  uint8_t vBarShown_ = 0;
  uint8_t exposureEnabled_ = 0;
  uint8_t hint_ = 0;
  uintptr_t blinkTimer_ = 0;
  uintptr_t historyTimer_ = 0;
  // The rubber band: one figure, in client coordinates.
  int32_t band_[4] = {0, 0, 0, 0};
  int32_t bandVisible_ = 0;
  // The shared drawing context and its borrowers.
  std::unique_ptr<plat::DeviceContext> drawDc_;
  int32_t drawDcCount_ = 0;
  // What the borrowers drew on: the whole client area unless every one
  // named its part, composed again when the last one hands the context back.
  bool drawDcWhole_ = false;
  plat::Region drawDcArea_;
  plat::DeviceContext* TakeDrawDC(const QonZRect* area);
  std::vector<plat::WindowHandle> refreshed_;
  // The panel's windows GreyWithoutFrame disabled, and the values it
  // blanked (given back by UngreyPanel); while blanking or giving back,
  // the panel's set is taken for no frame.
  std::vector<plat::WindowHandle> greyedPanel_;
  struct BlankedControl {
    plat::WindowHandle handle;
    std::string text;
    int32_t selection = -1;
    uint32_t check = 0;
  };
  std::vector<BlankedControl> blankedPanel_;
  bool panelQuiet_ = false;
  bool BlankPanelControl(plat::Window& w);
  // Layer-display callbacks: posted while set; a send in progress.
  std::atomic<bool> postCallbacks_{false};
  std::atomic<bool> callbackBeingSent_{false};
  // The window the threads send to (cleared at destroy), and the sends
  // that have read it and not yet returned: the destroy handler delivers
  // them before the window goes, so none waits on a window that is gone.
  std::atomic<uint64_t> target_{0};
  std::atomic<int32_t> sendsInFlight_{0};
  // Function requests queued by PostFunction: token to (id, argument).
  std::mutex functionLock_;
  std::map<uint64_t, std::pair<int32_t, int32_t>> pendingFunctions_;
  uint64_t functionSeed_ = 0;
  uint64_t functionCounter_ = 0;
  QonGKeyAssign keysInForce_;
  // The layer display's callback: a counted object of its own that
  // forwards to the dialog until the dialog lets go of it.
  QonZObjRef areaForwarder_;
  // Exchanged values.
  int32_t toolRadio_ = -1;
  int32_t zoomRadio_ = -1;
  std::string zoomText_;
  std::string fileInfoText_;
  int32_t sliderPos_ = 0;
  std::string comboText_;
  int32_t highlightCheck_ = 0;
  std::string pixelText_;
  int32_t cursorId_ = kCursorArrow;
  int32_t lastMoveX_ = -1;
  int32_t lastMoveY_ = -1;
  bool destroyed_ = false;
  std::string colorMatchingFiles_[2];
  CDlgMainColorMatching::Host ColorMatchingHost();
};
