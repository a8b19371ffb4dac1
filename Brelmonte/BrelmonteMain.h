// The application's controller: the open records, the current and selected
// records, the render queue with its own thread and two job threads (the
// automatic develop parameters of one record, the screen preview of the
// current record). It knows no window: everything that needs one is a
// virtual operation the main dialog implements. The threads report to the
// user-interface thread only by sending the application messages
// kBrelmonteMessageBase + 0..20 to the dialog, which routes them back here.
//
// Every wait of the user-interface thread for these threads delivers the
// messages sent to it meanwhile, so no thread waits for one that waits for
// it. A thread whose send finds the window gone ends its job.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Brelmonte/BrelmonteFileData.h"
#include "Brelmonte/BrelmonteRecordOps.h"
#include "Brelmonte/BrelmonteThumbnailPool.h"
#include "QonBasicLibs/QonY/QonYFileErrorText.h"
#include "QonBasicLibs/QonY/QonYFolderOperations.h"
#include "QonBasicLibs/QonY/QonYThreadBase.h"
#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZPtrArray.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGKeyAssign.h"
#include "QonG/ui/QonGLayerDisp.h"
#include "display/QonGLayer.h"
#include "ui/Window.h"

class BrelmonteAreaSelect;
class BrelmonteLineSelect;
class QonGDevelopParam;
class QonGDevelopPicView;
class QonDrawHistogram;
class QonGLayer;
class QonXLayerDisp;
class QonZBSBase;
class QonZLayer;
namespace plat {
class DeviceContext;
}

// WM_APP: the first application message.
constexpr uint32_t kBrelmonteMessageBase = 0x8000;

// One trimming aspect preset: its title and ratio.
struct BrelmonteTrimData {
  QonZStringEx2 title;
  int32_t x = 3;
  int32_t y = 2;
};

// --- preview zoom and scroll ---
// The fit of a source rectangle into a destination rectangle: the smaller
// (FitRect) or the larger (FitRect2) of the two side ratios, kept between
// minimum and maximum, with the centres made to meet; t is set (its status
// returned). kFitRectEmpty, t unchanged, when a side is below 1.
constexpr int16_t kFitRectEmpty = -10101;
int16_t FitRect(QonZScaleOffset* t, const QonZRect& source, const QonZRect& destination, double minimum,
                double maximum);
int16_t FitRect2(QonZScaleOffset* t, const QonZRect& source, const QonZRect& destination, double minimum,
                 double maximum);

// Process-wide counters of the threads.
extern std::atomic<int32_t> BrelmonteRunningRenderLoops;
extern std::atomic<int32_t> BrelmonteRunningAutoJobs;
extern std::atomic<int32_t> BrelmonteRunningScreennailJobs;

class BrelmonteMain : public QonYThreadBase, public QonGLayerDispThreadCallBack, public QonZProgress,
                      public QonGEnvironmentBase {
public:
  // Codes of the results.
  static constexpr int16_t kCancelled = 0x4000;
  static constexpr int32_t kKeyCount = 65;

  // The automatic-parameter job thread; the screennail thread derives from it.
  class BrelmonteAutoThread : public QonZProgress, public QonYThreadBase {
  public:
    explicit BrelmonteAutoThread(BrelmonteMain* owner) : owner_(owner) {}
    // Deletes an owned job (after a run has ended).
    ~BrelmonteAutoThread() override;
    // -1 while working; else a no-write copy of the record becomes the job.
    int16_t RequestJob(BrelmonteFileData* record);
    bool IsThreadWorking();
    // Sets the cancel byte while working; does not wait.
    void RequestCancelThread();
    void RequestExitThread() { RequestCancelThread(); }
    bool IsCancelled() override;
    // Deletes the job when owned (a start failure).
    void DropJob();
    // The file index and record id of the job (-1, -1 when idle).
    void GetJobIdentity(int32_t* index, int32_t* id);
    void Run() override;

  protected:
    void EndJob();
    BrelmonteMain* owner_;
    BrelmonteFileData* job_ = nullptr;
    uint8_t ownsJob_ = 0;
    uint8_t lock_ = 0;
    std::atomic<uint8_t> cancel_{0};
  };

  class BrelmonteScreennailThread : public BrelmonteAutoThread {
  public:
    explicit BrelmonteScreennailThread(BrelmonteMain* owner) : BrelmonteAutoThread(owner) {}
    ~BrelmonteScreennailThread() override;
    void Run() override;
    std::atomic<uint8_t> develop{0};
  };

  BrelmonteMain();
  BrelmonteMain(const BrelmonteMain&) = delete;
  BrelmonteMain& operator=(const BrelmonteMain&) = delete;
  // Waits (delivering sent messages) until the render loop and both job
  // threads have ended, then deletes every record (each writes its
  // parameters first).
  ~BrelmonteMain() override;
  // The destructor's waits: delivering sent messages, until the render
  // loop and both job threads have ended. The dialog calls it from its own
  // destructor, while the operations the threads call are still its own.
  void WaitForThreadsToEnd();

  // --- object (second stage, settings) ----------------------------------------------
  // The settings the controller reads (a copy; the shell hands them in
  // before Init and again when they change).
  void SetEnvironment(const QonGEnvironment& settings) { settings_ = settings; }
  const QonGEnvironment& GetEnvironment() const { return settings_; }
  // The settings file whose sections Init reads (null: none). Not owned.
  void SetSettingsFile(QonZIniFileIO* ini) { ini_ = ini; }
  // Trimming defaults and presets from the settings: 0; -3 a preset
  // without title, -2 one whose aspect is not two numbers of at least 1.
  int16_t Init(plat::WindowHandle parent);
  const std::vector<BrelmonteTrimData>& GetTrimList() const { return trimList_; }
  const BrelmonteTrimData& GetDefaultTrimAspect() const { return trimDefault_; }

  BrelmonteFileData* GetFileData(int32_t index) const { return files_.GetAt(index); }
  int32_t GetFileCount() const { return files_.GetCount(); }
  BrelmonteFileArray& GetFileArray() { return files_; }
  // Adds a record for the paths at the end of the file array.
  BrelmonteFileData* AddRecord(const QonYPathSpecA* paths, int32_t count);
  int32_t GetCurrentIndex() const { return current_; }
  // The current record (its id published as CurrentRecordId) and anchor.
  void SetCurrentIndex(int32_t index);
  BrelmonteFileData* GetCurrentFileData() const { return GetFileData(current_); }

  void RequestExitThread();
  void UpdateFileKindFilter();
  const std::vector<QonYPathSpecFileKind>& GetFileKindFilter() const { return kindFilter_; }
  // "All Images", "RAW Images", "Jpeg", "Tiff"; "RAW Images" only with
  // the settings' bRawOnly.
  std::unique_ptr<BrelmonteFileKindList> CreateFileKindList();
  bool IsCancelled() override;
  int32_t GetKeyFunction(int32_t key) const { return key >= 0 && key < kKeyCount ? keyTable_[size_t(key)] : -1; }
  int32_t GetDisplayType() const { return displayType_; }
  // Stores the type alone, without any layout work (tests of the queue).
  void SetDisplayType(int32_t type) { displayType_ = type; }

  bool SetPreviewRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t redraw);
  QonZRect GetTargetRect() const { return previewRect_; }

  // --- job threads ----------------------------------------------------------------
  int16_t RequestAutoResolve(int32_t index);
  void ResumeAutoThreadJob(BrelmonteFileData* copy, int16_t result);
  // A resolve asked for from the main loop (PostAutoResolveRequest): runs
  // only while the record at the index still has the id, is the current
  // record selected alone and is unresolved.
  int16_t ResumeAutoResolveRequest(int32_t index, int32_t recordId);
  int16_t RequestScreennailThreadJob(bool develop);
  void ResumeScreenThreadJob(BrelmonteFileData* copy, QonZObjContents* image, int16_t code);
  int16_t GetScreennailState() const { return screennailState_; }
  int16_t GetPreviousScreennailState() const { return screennailPrevious_; }
  QonZObjContents* GetScreennailObject() const { return screennail_.object; }
  BrelmonteAutoThread& GetAutoThread() { return autoThread_; }
  BrelmonteScreennailThread& GetScreennailThread() { return screenThread_; }

  // --- render queue ----------------------------------------------------------------
  int16_t CreateThumbnail(BrelmonteFileData* record, int32_t level, bool front);
  void ResumeThreadJob(QonZObjRef* holder, int16_t code);
  int16_t SetErrorImage(BrelmonteFileData* record, int16_t code, int32_t imageIndex);
  void CancelThreadJob(BrelmonteFileData* record);
  void RequestCancelThread(bool wait);
  void UpdateThreadJobPriprity();
  void Run() override;
  bool IsRenderBusy();
  // A snapshot of the queue: (record id, state, level) from the head.
  struct QueueEntry {
    int32_t recordId;
    int32_t fileIndex;
    int32_t state;
    int32_t level;
  };
  std::vector<QueueEntry> GetRenderQueue();
  // Thumbnails of the whole folder made ahead by workers on the processors
  // the process may use, the visible cells first (the desktop program
  // turns them on); the render thread then only builds the layers.
  void StartBackgroundThumbnails();
  BrelmonteThumbnailPool* GetThumbnailPool() { return pool_.get(); }

  // The visible cells while no layout window is placed (tests of the
  // queue): the file indexes of the records shown in the cells, in cell
  // order, and which cells show something. Once a window is placed the
  // cells of the layout answer instead.
  void SetVisibleCells(std::vector<int32_t> fileIndexes);
  void SetCellHasContent(int32_t cell, bool on);
  // The cell of a record (-1 when not shown) and whether it shows something.
  int32_t GetCellOfRecord(int32_t recordId);
  bool CellHasContent(int32_t cell);
  int32_t SearchFileInfo(int32_t recordId) const;
  int32_t SearchImageIndex(const BrelmonteFileData* record) const;

  // --- mark icons ---
  // The record's icons added to a layer (null or no layer: 0): the marks
  // develop, copy, delete, blue, green, red from x 4 in steps of 16 at y 4,
  // then trimming; with force error or a failed render the error icon
  // centred in the cell's top square. Cell units keep the icons' pixel size
  // in every cell size. -1 without the nine icons.
  virtual int16_t AppendMarkLayer(QonZObjContents* object, BrelmonteFileData* record, bool pixel, bool forceError);
  // A copy of the icon at (x, y) appended to the layer; -999 without icon.
  int16_t AddLayer(QonZLayer* layer, QonZBSBase* icon, int32_t x, int32_t y, bool pixel);
  // The icons of every cell that shows something rebuilt for its size.
  void ResizeMarkLayer();
  // The width of the current record's icons while exactly one frame is
  // selected, else 0.
  int32_t GetMarkLayerWidth();
  QonGLayer* GetPreviewMarkLayer() const;
  // The current record's icons drawn into r (a status-bar pane), and the
  // developing status icon, through the second layer display.
  void DrawMarkIcon(plat::DeviceContext* dc, const QonZRect& r);
  void DrawDevelopingStatusIcon(plat::DeviceContext* dc, const QonZRect& r);
  // The display that draws the icons and the gradation bar on the
  // user-interface thread.
  QonXLayerDisp& GetSecondLayerDisp();

  // --- operations the develop-parameter windows call (BrelmonteControl) -----------------
  // (The function dispatcher is declared with the dispatcher's operations below.)

  // ---- parameter changes, history, registers, develop and save ----
  // Every change of a record's set goes through the record's import
  // (QonGFileData::ImportDevelopParam): a set the record cannot take (another
  // camera, unresolved automatic values) leaves the record as it was.
  //
  // Imports set into the record at index (all groups, stored); on 0, or
  // with force, the frame is rendered again (RefreshLayer2 (index, redraw)).
  // The import's status; 0xFFFF for a bad index. Writes no file.
  int16_t ModifyDevelopParam(int32_t index, QonGDevelopParam* set, int32_t redraw, bool force);
  // The record's set (read on first use); null for a bad index.
  QonGDevelopParam* GetDevelopParam(int32_t index);
  // Writes the record's parameter file when needed; 0xFFFF for a bad index.
  int16_t WriteDevelopParam(int32_t index);
  // The record's main image developed with set (null: its own); 0xFFFF for
  // a bad index or a record that is not raw.
  int16_t GetDevelopedImage(QonZObjRef* out, QonGDevelopParam* set, int32_t index, int32_t a, int32_t b);
  // The panel's final change: import, history entry, parameter file (a
  // failed write is shown). Nothing without a panel set.
  virtual void ChangeDevelopParam();
  // The panel's change while a control is dragged: the set is kept as the
  // real-time copy, the window's timer restarted, the set imported and the
  // frame rendered again (also after a failed import when force). No file,
  // no history entry: the window side's timer hands the real-time copy to
  // UpdateHistory once no mouse button is down.
  virtual void ChangeDevelopParamRealTime(bool force);
  // The set last received by ChangeDevelopParamRealTime (empty before).
  QonGDevelopParam* GetRealTimeDevelopParam();
  // A dry import of source into the current record while exactly one
  // frame is selected: out becomes the set the record would hold (an empty
  // set when none), ok (may be null) whether the import succeeded; with
  // another selection out is emptied and ok left alone. groups: 31 option
  // bytes, null for all. Returns out.
  virtual QonGDevelopParam* PrepareImportedParam(QonGDevelopParam* out, QonGDevelopParam* source, bool* ok,
                                                 const uint8_t* groups);

  // Undo history of the current frame: at most kHistoryLimit whole sets,
  // oldest first; the position names the entry of the current state (-1
  // while empty). Records the state (null: the current record's set) while
  // exactly one frame is selected, unless it imports equal to the entry at
  // the position; entries after the position are dropped first.
  static constexpr int32_t kHistoryLimit = 100;
  void UpdateHistory(QonGDevelopParam* set);
  // The entry as the current record would take it (a dry import); null
  // when it cannot be taken or the index is outside.
  QonGDevelopParam* GetHistoryEntry(int32_t index);
  // Empties the history, then records the current record's set.
  virtual void ClearHistory();
  int32_t GetHistoryCount() const { return history_.GetCount(); }
  int32_t GetHistoryPosition() const { return historyPosition_; }
  // Undo and redo of the dispatcher: the neighbouring entry goes to the
  // panel and through the final change; false (nothing moves) when there
  // is none or it cannot be taken.
  bool CanUndoDevelopParam();
  bool CanRedoDevelopParam();
  bool UndoDevelopParam();
  bool RedoDevelopParam();

  // Parameter slots: 0..3 the temporary registers, 4 the copy buffer.
  static constexpr int32_t kRegisterCount = 5;
  static constexpr int32_t kCopyBuffer = 4;
  // Stores the record's set (and, with a strong preview cache, a copy of
  // the record) and the title in the slot.
  virtual void SetReserveParam(int32_t slot, QonGFileData* record, QonZStringEx2 title);
  // The set of a filled slot (title: its title); null.
  virtual QonGDevelopParam* GetReserveParam(int32_t slot, QonZStringEx2* title);
  // Hands the slot's set (-1: the pending register) to the selected frames
  // through their imports; mode 3 asks the window side for the groups. One
  // frame: the import's success. Several: each record imported, written
  // and its images cleared; the failures are counted and shown once, false
  // when any failed.
  virtual bool LoadReserveParam(int32_t slot, int32_t mode);
  // Whether the slot can be pasted (see the menu states) and whether the
  // result equals the current record's set.
  bool CheckReservedParam(int32_t slot, bool* same);
  // Copy of the dispatcher (function 48): the current record's set into
  // the copy buffer while exactly one frame is selected; false otherwise.
  bool CopyCurrentDevelopParam();
  // Register preview (layer mode 8) of the control panel.
  virtual bool BeginRegisterPreview(int32_t slot);
  virtual void EndRegisterPreview();
  virtual int32_t CancelRegisterPreview();
  virtual int32_t GetPendingRegister() const { return pendingRegister_; }
  // Deletes the record copies kept with the slots (the settings or the
  // monitor profile changed).
  void ReleaseRegisterRecords();

  // Develop and save of the current frame: the save dialog's target, the
  // panel's set imported, the parameter file written, the frame developed
  // into the target. A target naming one of the frame's own files is
  // refused with the write warning and nothing written. The panel's
  // button passes its option; it develops without a progress object.
  void ExecuteDevelop(QonZProgress* progress);
  virtual void ExecuteDevelop(int32_t /*option*/) { ExecuteDevelop(static_cast<QonZProgress*>(nullptr)); }
  // Develops the record at index into target (settings null: the
  // controller's), with the develop threads below normal under the
  // settings' bLowPrioriy (the old priority code put back). -1 without a
  // raw record or for a target that is one of its own files; else the
  // record's status (0 written, negative failure).
  virtual int16_t WriteDevelopedImage(int32_t index, const QonYPathSpecA& target, const QonGEnvironment* settings,
                                      QonZProgress* progress, int32_t sequence, int32_t total, int32_t option);
  // The batch output path of a record from the settings; empty when the
  // frame is not to be developed (cancelled set when the user cancelled
  // the conflict dialog).
  virtual QonYPathSpecA GetTargetPath2(BrelmonteFileData* record, const QonGEnvironment* settings,
                                       uint8_t* cancelled);
  // Whether path names one of the record's files, its parameter file or
  // its developed thumbnail (the same file, or the same name when absent).
  static bool IsOwnFileOfRecord(BrelmonteFileData* record, const QonYPathSpecA& path);
  // The message of a failed develop and save. The write failure names the
  // target and why it could not be written (WriteFailureText) when the
  // write failed, when the develop found no memory, or when the target
  // cannot take a save now (plat::SaveTargetError: a name too long, a
  // read-only file system, no permission, no folder, a full disk ...);
  // otherwise the read failure names the frame's raw and what is wrong with
  // it (RawFailureReason). *ofOutput (when given) tells which of the two.
  static std::string DevelopFailureText(BrelmonteFileData* record, const QonYPathSpecA& target, int16_t status,
                                        bool* ofOutput = nullptr);
  // "現像結果の書き込みに失敗しました。", the target's path (when given) and the
  // reason line of the errno value (none for 0), one a line.
  static std::string WriteFailureText(const std::string& target, int error);
  // Why the raw could not be developed: missing, not readable, damaged or
  // cut short (the develop's status of damaged data), of a form the program
  // does not develop, or either of the last two.
  static std::string RawFailureReason(const std::string& raw, int16_t status);
  static constexpr const char* kRawMissingText = "ファイルが見つかりません。";
  static constexpr const char* kRawNotReadableText = "ファイルを読む権限がありません。";
  static constexpr const char* kRawDamagedText = "RAWデータが壊れているか、途中で切れています。";
  static constexpr const char* kRawFormNotReadText = "このRAWデータの形式には対応していません。";
  static constexpr const char* kRawNotDevelopedText = "RAWデータが壊れているか、読み込めない形式です。";
  // The line that names a full disk (or quota) in a failed save's message.
  static constexpr const char* kSaveDiskFullText = kQonYDiskFullText;
  // The main dialog sets 1 in debug mode: a timed develop shows its report.
  void SetDebugReport(int32_t on) { debugReport_ = on; }
  int32_t GetDebugReport() const { return debugReport_; }

protected:
  QonZObjRef realTimeParam_;  // QonGDevelopParam
  QonZList history_;          // QonZListElementTemplate<QonGDevelopParam>
  int32_t historyPosition_ = -1;
  QonZObjRef historyResult_;  // QonGDevelopParam
  struct RegisterSlots;
  std::shared_ptr<RegisterSlots> registers_;
  int32_t pendingRegister_ = -1;
  int32_t debugReport_ = 0;

public:
  // ---- end parameter changes, history, registers, develop and save ----

  // --- frame display layers ---------------------------------------------------------
  // Builds (preview) or requests (cells) the layer of the frame at a list
  // index of the current order: 7 while layer creation is suspended, 8 work
  // queued, 9 an error picture set, -999 no record, else the status.
  int16_t CreateDispLayer(int32_t listIndex);
  // The caption of file name (with detailed: shooting date, F-number,
  // exposure and ISO) appended to the layer object; -999 without a record.
  virtual int16_t AppendFileNameLayer(QonZObjContents* object, BrelmonteFileData* record, bool detailed);
  // The five image-information lines appended; 4 without a layer, -999
  // without Exif data or caption texts.
  virtual int16_t AppendImageInfoLayer(QonZObjContents* object, BrelmonteFileData* record);
  // After a rename: the record's kept caption is dropped and the cell that
  // shows it (if any) takes the caption of its name now.
  void RefreshCaption(BrelmonteFileData* record);
  // Installs a copy of the layer object (null: empties the cell) in the
  // cell of a list index; 3 when that index is not visible, else 0.
  virtual int16_t SetLayer(int32_t listIndex, QonZObjContents* object, bool failed);
  int16_t RequestCreateLayer(bool all);
  int16_t RefreshLayer2(int32_t fileIndex, bool recreate);
  int16_t RefreshLayer(int32_t fileIndex, bool recreate, const QonZScaleOffset* zoom);
  int16_t RefreshLayer();
  void CreateZoomDispLayer(bool redraw);
  // No preview picture any more (and no failure message): the preview
  // draws its background until a frame's layer is made.
  void DropPreviewLayer();
  // The preview of a frame whose picture cannot be made: no picture (never
  // the previous frame's), the error icon and the message in its place.
  void ShowPreviewFailure(BrelmonteFileData* record);
  void DrawPreviewFailure(plat::DeviceContext* dc, const QonZRect& clip, const QonZRect& area);
  // The message the preview shows in place of a picture ("" with one).
  const std::string& GetPreviewFailure() const { return previewFailure_; }
  int16_t UpdateDispLayer(bool redraw);
  int16_t SwitchLayer(bool on, bool redraw);
  int16_t SwitchLayer(bool redraw);
  // The preview layer (null while none is built).
  QonGLayer* GetPreviewLayer() const { return previewLayer_; }
  double GetTextScale() const { return textScale_; }
  void SetWarningFlags(int32_t flags) { warningFlags_ = flags; }
  int32_t GetWarningFlags() const { return warningFlags_; }
  // The layer display of the preview and the develop picture view over it.
  QonGLayerDisp& GetLayerDisp();
  QonGDevelopPicView& GetPicView();
  // Entries 0 and 1 of the layer display's list when they are of their
  // kinds; null otherwise.
  BrelmonteAreaSelect* GetAreaSelectLayer();
  BrelmonteLineSelect* GetLineSelectLayer();
  void SetLayerCreationSuspended(bool on) { layerCreationSuspended_ = on ? 1 : 0; }
  // The warning levels the display images are built with: the settings'
  // levels while their warning flag is set, else 200 and -100.
  int32_t GetHighlightLevel() const;
  int32_t GetShadowLevel() const;
  // The record's display image of kind 2 into holder (frame: the rectangle
  // to fit it into, or null), with the warning levels. Tests replace it.
  virtual int16_t GetRecordDisplayImage(BrelmonteFileData* record, QonZObjRef* holder, const QonZRect* frame);

  // --- preview zoom and scroll ------------------------------------------------------
  // The zoom transform: window point = preview-layer point x scale + offset.
  const QonZScaleOffset& GetZoomTransform() const { return zoom_; }
  // The develop picture view's area (the preview area less its side panel).
  QonZRect GetPicViewRect() const { return picViewRect_; }
  int32_t GetZoomType() const { return zoomType_; }
  // Stores a zoom type without zooming (a type restored from elsewhere).
  void SetZoomTypeOnly(int32_t zoomType) { zoomType_ = zoomType; }
  int32_t GetLayerMode() const { return layerMode_; }
  int32_t GetPreviousLayerMode() const { return previousLayerMode_; }
  bool IsTrimming() const { return trimming_ != 0; }
  void SetFitToTrimming(bool on) { fitToTrimming_ = on ? 1 : 0; }
  void SetTrimGrid(bool on) { trimGrid_ = on ? 1 : 0; }
  bool GetTrimGrid() const { return trimGrid_ != 0; }
  void SetPicViewArea(bool relayout);
  void SetLayerMode(int32_t mode, bool leaveTrimming);
  void SetZoomType(int32_t zoomType, int32_t option);
  virtual int16_t FitLayer(const QonZRect& rect, bool testOnly, bool redraw);
  void ZoomLayer(const QonZPoint& point, double scale, bool centre);
  void PicViewZoom(plat::DeviceContext* dc, int32_t x, int32_t y, bool zoomIn);
  void PicViewRButtonDblClk(plat::DeviceContext* dc, int32_t x, int32_t y);
  void PicViewRButtonDown(plat::DeviceContext* dc, int32_t x, int32_t y, int32_t mode);
  int16_t UpdateLayerMap(const QonZScaleOffset& zoom, const QonZRect& oldReference, const QonZRect& oldTrimming);
  int16_t LayerZoomUpdate(QonXLayerDisp* display, const QonZScaleOffset& placement);
  // Horizontal range, position, page, vertical range, position, page.
  int16_t GetScrollInfo(int16_t out[6], int32_t argument);
  int16_t SetScrollPosX(int32_t pos);
  int16_t SetScrollPosY(int32_t pos);
  int32_t GetScrollUnitX();
  int32_t GetScrollUnitY();
  int32_t GetScrollPageX();
  int32_t GetScrollPageY();
  bool ScrollByLines(int32_t lines, bool vertical);
  int16_t GetImagePoint(int32_t x, int32_t y, int32_t* fileIndex, QonZPoint* point);
  int16_t GetPixel(int32_t x, int32_t y, int32_t* fileIndex, uint32_t colour[2], int32_t mode);
  // The next zoom step of the menu and the wheel from scale s.
  static double NextZoomStep(double s, bool zoomIn);
  // The layer and record of the cell under a window point in the band
  // layouts, the mapping of that cell's image points to the window (its
  // layer's preview placement followed by the cell transform) and the cell
  // transform alone; false when the cell shows nothing.
  bool CellTransform(int32_t x, int32_t y, QonGLayer** layer, BrelmonteFileData** record, QonZScaleOffset* m,
                     QonZScaleOffset* cellTransform);
  // The preview scrolled to a horizontal or vertical scroll position.
  int16_t ScrollPreviewTo(int32_t pos, bool vertical);
  // --- Opening and listing files ----------------------------------------------------
  // Closes the list, then opens the one file in the preview (open mode 0);
  // params (may be null) become the record's set. The layer request's
  // failure closes the list again and is returned.
  virtual int16_t SelectNewFile(const QonYPathSpecA& path, const QonGDevelopParam* params);
  // Closes the list, then opens every file of the folder (and of its
  // subfolders down to depth levels below it, every level at
  // kAllSubfolders, never through a link) whose extension the file-kind
  // filter holds, grouped into frames. The collection's status.
  static constexpr int32_t kAllSubfolders = -1;
  virtual int16_t SelectNewFolder(const QonYPathSpecDirA& folder, int32_t depth);
  // The depth below a folder that the folder dialog's search choice
  // (0 only the folder, 1 its children, 2 its grandchildren, 3 all) asks.
  static int32_t SearchDepthOfChoice(int32_t choice);
  void InitNewMultiFiles(const QonYPathSpecDirA& folder);
  // Files dropped on an open list: a file of a frame already listed joins
  // that frame (or is dropped), the others become frames of a new append
  // generation, sorted after the earlier ones. 0.
  int16_t AppendNewFiles(QonYPathList& paths);
  void AddFileDataInternal(QonYPathList& paths);
  // Reads the new records' parameter files on several threads at once.
  static void ReadParameterFilesAhead(const std::vector<BrelmonteFileData*>& records);
  // The paths sorted, and the sizes of the runs that share a name without
  // extension (one frame each), in order.
  static void CreateItemList(QonYPathList& paths, std::vector<QonYPathSpecA>* out, std::vector<int32_t>* groups);
  // Orders paths by their name without extension (folder included), then
  // by their full text: a frame's files stay neighbours.
  static int32_t SortSpecA(const QonYPathSpecA* a, const QonYPathSpecA* b);
  // Decides the no-write flag, appends the record (owned) to the file
  // array and every display order and counts its marks; its file index.
  int32_t AddFileData(BrelmonteFileData* record);
  void AddFolderToList(const QonYPathSpecDirA& folder);
  // Stops the threads, deletes every record (each writes its parameters)
  // and resets the list. 0.
  virtual int16_t CloseFiles();
  void DeleteFileData();
  // Deletes the records whose file index is -1 (already out of the orders),
  // without writing their parameters: their files are gone or moved.
  void DeleteUnselectedFileData();
  // Drops the records whose main file lies in folder (null: whose main
  // file is gone), renumbers the rest and chooses the current one. 0.
  int16_t ReInitializeFileList(int32_t keep, const QonYPathSpecDirA* folder);
  // After the current index became entered: which records keep which
  // cached images, the left record's parameters written (with write), the
  // panel handed the new one.
  virtual void ChangeSelectedItem(int32_t left, int32_t entered, bool write);
  int16_t SetCache(bool on);
  int32_t GetCacheModeFirst();
  int32_t GetCacheModeSecond();
  int16_t SetCacheModeFirst(int32_t mode);
  int16_t SetCacheModeSecond(int32_t mode);
  // The develop-gain and white-balance methods of the current record's
  // chains (0 before demosaic, 1 at the final stage, 2 automatic): set only
  // while exactly one frame is selected; read as 2 otherwise.
  int16_t SetGainMethod(int32_t method) { return SetCacheModeFirst(method); }
  int32_t GetGainMethod() { return GetCacheModeFirst(); }
  int16_t SetWBMethod(int32_t method) { return SetCacheModeSecond(method); }
  int32_t GetWBMethod() { return GetCacheModeSecond(); }
  int32_t GetDisplayOrderCount(int32_t type) const;
  // Display order 0 by CompareListItems, options 0, ascending.
  void SortItem();
  int32_t GetOpenMode() const { return openMode_; }
  int32_t GetAppendGeneration() const { return appendGeneration_; }
  int32_t GetMarkCounter(int32_t i) const { return i >= 0 && i < 6 ? markCounters_[i] : 0; }
  QonYFolderList& GetFolderList() { return folderList_; }
  // The kept-records list, most recent first.
  const std::vector<int32_t>& GetKeptRecords() const { return keptRecords_; }
  // The first record of the current order whose selected flag is 1; -1.
  int32_t SearchSelectedIndex();
  // Traced forms of the record's parameter access. A record whose folder
  // takes no file (no-write flag, "SaveDafulatMvd" set, folder found not
  // writable) is not written: when it holds edits its file does not have,
  // the result is QON_FILE_ERR_CREATE with the folder's reason in its
  // ParamWriteError, else 1.
  QonGDevelopParam* GetDevelopParam(BrelmonteFileData* record);
  int16_t WriteDevelopParam(BrelmonteFileData* record);
  // The warning of a failed parameter write of the record, with its folder
  // (or its write-protected file) and the reason. Told once for a folder
  // while its writes keep failing: a run of edits gives one warning; a
  // write that succeeds there, or closing the list, makes the next failure
  // told again.
  void ShowParamWriteFailure(BrelmonteFileData* record);
  // At the end of a run of edits (the window's drag-end timer): when the
  // current frame's folder takes no parameter file, edits of it that would
  // be lost are told now (ShowParamWriteFailure), not only when the frame
  // is left. Nothing is written.
  void TellUnkeptEdits();
  // Fills in the record's folder-writable value (when "SaveDafulatMvd" is
  // set and it is still -1) and sets its no-write flag by it.
  void DecideNoWrite(BrelmonteFileData* record);
  // Hands the set (null as null) to the window side's SetExposureText.
  int32_t SetDevelopParamToDialogResolveAuto(QonGDevelopParam* set);

  // --- Display layouts and frame cells --------------------------------------------
  int32_t GetKomaColumns(int32_t type) const;
  double GetKomaRows(int32_t type) const;
  int32_t GetVisibleKomaCount(int32_t type) const;
  static int32_t GetListGroup(int32_t type);
  static int32_t CalcKomaHeight(int32_t width);
  int32_t GetUnitHeight() const;
  void GetKomaRect(QonZRect* out, int32_t cell);
  void GetUsedPreviewRect(QonZRect* out);
  // The cell under the point; -1.
  int32_t GetKomaIndex(int32_t x, int32_t y);
  // The cell showing the record of the file index; -1.
  int32_t GetKomaIndex(int32_t fileIndex);
  int32_t GetListIndex(int32_t x, int32_t y);
  int32_t GetImageIndex(int32_t x, int32_t y);
  BrelmonteFileData* GetListData(int32_t listIndex, int32_t type);
  // The list index of the file index in the type's order; -1.
  int32_t SearchImageIndex(int32_t fileIndex, int32_t type);
  int32_t GetVisibleListIndex(int32_t fileIndex);
  int32_t GetStartListIndex(int32_t type) const;
  int32_t GetEndListIndex(int32_t type, bool clamp) const;
  int32_t SetStartListIndex(int32_t index, int32_t type, bool computeOnly);
  void UpdateStartListIndex(int32_t delta);
  bool CanScrollBack() const;
  bool CanScrollForward() const;
  // Columns of the current type and the rows its order fills.
  void GetListGeometry(int32_t out[2]) const;
  int16_t DeleteKoma(int32_t cell);
  int16_t DeleteAllKoma();
  void SetDisplayType(int32_t type, bool copyOrder, bool force);
  bool StepLayoutDown();
  bool StepLayoutDownMarked();
  bool StepLayoutUp();
  bool IsValidItem(const QonYPathSpecA& path);
  static int32_t CompareListItems(const BrelmonteFileData* a, const BrelmonteFileData* b, int32_t flags);
  // Every cell layer deleted; the records they showed back to render
  // state 0 unless failed.
  void DeleteLayer();
  // The cell layers: slot k shows cell k; a slot owns its layer.
  int32_t GetCellCount() const { return int32_t(cellLayers_.size()); }
  QonGLayer* GetCellLayer(int32_t cell) const;
  // Replaces the layer of a cell (owned; null empties it); false outside.
  bool SetCellLayer(int32_t cell, QonGLayer* layer);
  bool CellLayerHasContent(int32_t cell) const;
  // The display order of a group (0..4); null for another group.
  QonZPtrArray* GetDisplayOrder(int32_t group);

  // --- Selecting frames -------------------------------------------------------------
  void SelectFileIndex(int32_t index, bool scroll, bool update, bool exclusive, int32_t notify);
  // A left click on a cell with the key flags (4 Shift, 8 Control): 100
  // when no record is hit, else 0.
  int16_t SelectFileIndex(int32_t x, int32_t y, int32_t keyFlags);
  int32_t UnselectAllItems(int32_t index, bool except);
  int32_t GetMarkedItemCount(int32_t type, int32_t mark);
  bool AnyMarkedItem();
  int32_t GetAnchorIndex() const { return anchor_; }

  // The mark icons, kept in step by the selection above.
  // Rebuilds the record's mark icons in its cell's layer (unless skip cell)
  // and, for the current record, the preview's mark layer (in pixel units;
  // cleared instead while several frames are selected). 0, or the status of
  // adding an icon.
  virtual int16_t UpdateMark(BrelmonteFileData* record, bool skipCell);
  // Drops the preview's mark layer (the current frame's icons): several
  // frames are selected, and no one frame's marks stand for them.
  virtual void ClearMarkLayer();

  // --- key table, mark status and other services --------------------------------------
  // The key table from the settings' key assignment: every entry -1, then
  // each function id 0..89 written into the entries of its keys (a later id
  // wins). An empty assignment leaves the table as it is. Key numbers
  // outside 0..64 are skipped (noted once in the trace). 0.
  int32_t BuildKeyTable();
  // Grey (128, 128, 128) through the monitor transform of sRGB when one is
  // installed; red in the low byte, then green and blue.
  void UpdateBackgroundColour();
  uint32_t GetBackgroundColour() const { return backgroundColour_; }
  // The mark icons picked by name from a layer of named elements (null:
  // nothing changes): "MARK_DEVELOP", "MARK_COPY", "MARK_DELETE", "MARK_B",
  // "MARK_G", "MARK_R", "STATUS_DEVELOPING", "ERROR_IMAGE", "MARK_TRIMING";
  // an entry without a match is null. The layer is kept referenced.
  void SetMarkImages(QonZObjContents* set);
  static constexpr int32_t kMarkImageCount = 9;
  static const char* const kMarkImageNames[kMarkImageCount];
  int32_t GetMarkImageCount() const { return int32_t(markImages_.size()); }
  QonZBSBase* GetMarkImage(int32_t i) const {
    return i >= 0 && size_t(i) < markImages_.size() ? markImages_[size_t(i)] : nullptr;
  }
  // Mark bit 1, 2, 4, 8, 16, 32 to index 0..5; -1 for any other value.
  static int32_t MarkBitToIndex(int32_t bit);
  // Six entries, one per mark bit 1 << i, over the selected records of the
  // current order: -1 none selected, 0 none has it, 1 all have it, 2 mixed.
  void GetSelectedMarkStatus(std::vector<int32_t>* out);
  // The current record's file name, and with Exif data "\r\n" date,
  // "\r\n" F-number ", " exposure time; empty without a current record.
  void GetCurrentFileInfoText(QonZStringEx2* out);
  // The list's vertical scroll bar in rows: false with zeros when the
  // filled rows fit one page (unless force) or when a thumbnail list area
  // is too narrow for a cell.
  bool GetListScrollInfo(int32_t* total, int32_t* first, int32_t* page, bool force);
  // The single selected current record's target white balance; -1.
  int16_t CalcTargetWB(double* redFactor, double* blueFactor, const double source[2], const double target[2],
                       const QonGDevelopParam* set);
  // The current record while exactly one frame is selected; null.
  BrelmonteFileData* GetSingleSelectedFileData();
  // The re-entry guard of the area-rendered handler.
  bool BeginAreaDraw();
  void EndAreaDraw() { areaDrawGuard_ = 0; }
  // Traced; 0.
  int16_t Printout(int32_t argument);

  // ---- marks, marked-file operations, batch rename and batch develop ----
  // Mark bits: 1 copy or move, 2 delete, 4 develop reservation, 8, 16, 32
  // the blue, green and red user marks; a mask of 0x1000 means the selected
  // frames.
  static constexpr int32_t kMaskSelected = 0x1000;
  int32_t GetMark(int32_t index);
  // Stores the mark (counters kept exact, parameter file written), then
  // refreshes the cell and, for the current record, the panel.
  void SetMark(int32_t index, int32_t mark);
  // Whether a frame of the type's list (-2 the current type, -1 any)
  // carries every bit of the mark.
  bool IsValidMark(int32_t mark, int32_t type);
  // Modes: 0 toggle, 1 set (the develop bit only on ready records), 2
  // clear, 4 set without the develop bit on records not ready. A clear
  // mask of 0 is the bits. 0.
  int16_t SetMark4SelectedItem(int32_t bits, int32_t mode, int32_t clear);
  // Selects exactly the frames carrying any bit of the mask: 0; 100 none
  // carries one (nothing changes); -1 list not ready or the preview shown.
  int16_t SelectMarkedItem(int32_t mask);
  // The records of the current order whose mark holds every bit of the
  // mask (0x1000: selected), unlocked when asked; true when any.
  bool GetMarkedItem(int32_t mask, std::vector<BrelmonteFileData*>* records, bool unlock);
  // Their main paths, or (expand) every file of each frame: 0; -1 none
  // marked; a listing's failure.
  int16_t GetMarkedItem(int32_t mask, QonYPathList& paths, bool expand, bool unlock);
  int16_t UnlockFile(int32_t index);
  // Leaves the current record when it is among them; writes each one's
  // parameters and clears its images.
  void UnlockFiles(int32_t mask);
  // Copies or moves the frames (each with all its files, parameters written
  // first) into the folder, frame by frame, each frame whole or not at all.
  // A frame with a file of the same name there is refused and named in a
  // warning. Moved frames leave the list. 0 all done; -1 none marked or a
  // frame failed; 2 the user aborted.
  int16_t CopyMoveItems(const QonYPathSpecDirA& folder, bool copy, int32_t mask);
  // Deletes the frames' files into the trash or for good after the user
  // confirmed (1 when not); a failed or partial delete is warned of, and
  // frames whose main file remains stay listed.
  int16_t DeleteMarkItem(bool toTrash, int32_t mask);
  virtual int16_t DeleteMarkItem(std::vector<BrelmonteFileData*>& records, bool toTrash, const QonZStringEx2& title);
  // Window side: an OK/Cancel question (true for OK) and a warning.
  virtual bool ConfirmFileOperation(const char* text, bool defaultCancel);
  virtual void ShowFileOperationWarning(const char* text);
  // Batch rename: one item per selected frame in display order (its files
  // released); a record pointed at its new base name (-1 without one).
  int16_t CollectRenameItems(QonZListTemplate<struct BrelmonteRenameItem>* items);
  int16_t RenameItemInternal(int32_t index, const QonZStringEx2& newBaseName);
  // Batch develop of the reserved (or selected) frames in file order, each
  // into the output path of the settings; without develop it clears every
  // develop reservation. Counts finished, failed, skipped and interrupted
  // frames; in debug mode (bit 4) writes the batch log beside the first
  // output. The status of the last develop (0 when none ran).
  int16_t ExecuteReservedDevelop(bool develop, bool selected);
  // Automatic white balance and exposure of a frame measured on the darkest
  // of eight corner patches of its full develop (patches that cannot be
  // measured are left out); -1 when nothing could be measured or set (the
  // frame keeps its parameters), else the exposure's status.
  int16_t AutoExpAWB(int32_t index);
  // Reserves every ready frame for developing; the develop counter.
  int32_t ReserveAllFiles();
  // The lines, each followed by CR LF, as the whole file at path (a file
  // there replaced only once the new one is complete). 0; -1.
  static int16_t WriteBatchLog(const QonYPathSpecA& path, const std::vector<std::string>& lines);
  // The end message of a batch that could not develop every frame: how
  // many failed (and, when an output was at fault, to look at the output
  // folder), each failed frame's line ("name: what went wrong", the first
  // kBatchNamedFailures of them), then how many were written, failed and
  // not tried (and skipped, when any were).
  static std::string BatchFailureText(const std::vector<std::string>& failures, int32_t written, int32_t skipped,
                                      int32_t notTried, bool outputAtFault = true);
  static constexpr size_t kBatchNamedFailures = 5;
  static constexpr const char* kBatchNoParamText = "現像パラメータがありません。";
  static constexpr const char* kBatchNoTargetText = "保存先を決められませんでした。";
  // The w x h rectangle in corner 0 top-left, 1 bottom-left, 2 top-right,
  // 3 bottom-right of r (inset first, wider than tall by 100 left and right
  // and 300 top and bottom, else the other way); any other corner: empty.
  static QonZRect MakeCornerRect(int32_t corner, int32_t w, int32_t h, const QonZRect& r, bool inset);
  // The local time (year, month, day, hour, minute, second) the batch log
  // stamps; tests give their own clock.
  virtual void GetBatchLocalTime(int32_t out[6]);
  // The sum of the first three channels over the patch's valid pixels (the
  // fourth channel at the node's opaque value) of an image-server node; -1
  // when the patch cannot be read from the node, -2 when a line fails.
  virtual int64_t SumPatchBrightness(QonZObjContents* node, const QonZRect& patch);
  // ---- end marks, marked-file operations, batch rename and batch develop ----

protected:
  uint32_t backgroundColour_ = 0x808080;
  QonZObjRef markImageSet_;
  std::vector<QonZBSBase*> markImages_;
  uint8_t areaDrawGuard_ = 0;
  QonZObjRef markLayer_;  // the current record's icons in pixel units
  std::shared_ptr<QonXLayerDisp> secondDisp_;

public:
  // ---- preview drawing and side panels ----
  // Paints the preview area inside clip: the background before anything is
  // opened; in the preview its side panel and the preview layer; in the
  // list layouts the bands outside the cells and every visible cell. A
  // draw arriving while one runs invalidates instead. 0.
  virtual int16_t DrawPreview(plat::DeviceContext* dc, const QonZRect& clip);
  // Paints cell k's layer inside clip under the cell's placement (the
  // display's own placement given back after); an empty cell paints
  // nothing. The short form clips to the picture area (the whole preview
  // area in the list layouts, which show no side panel). 0.
  virtual int32_t DrawKoma(plat::DeviceContext* dc, int32_t cell, const QonZRect& clip);
  int32_t DrawKoma(plat::DeviceContext* dc, int32_t cell) {
    return DrawKoma(dc, cell, displayType_ == 1 ? picViewRect_ : previewRect_);
  }
  // Draws one cell at once on a context that shows again only that cell.
  void DrawKomaNow(int32_t cell);
  // Paints what the layer display's thread has finished; its status.
  int16_t DrawThreadRenderingArea();
  bool IsDrawing() const { return drawing_ != 0; }
  uint32_t GetEmptyCellColour() const { return emptyCellColour_; }
  void SetEmptyCellColour(uint32_t colour) { emptyCellColour_ = colour; }
  // -1 none, 1 grey frame, 2 gradation bar, 3 histogram band; in the
  // preview the picture area is laid out again (refitted under zoom type 0).
  void SetPreviewPanelMode(int32_t mode);
  int32_t GetPreviewPanelMode() const { return panelMode_; }
  // Each panel drawn into dc (null: only laid out); the area left for the
  // picture.
  QonZRect DrawGreyFrame(const QonZRect& area, const QonZRect& clip, plat::DeviceContext* dc);
  QonZRect DrawGradationBar(const QonZRect& area, const QonZRect& clip, plat::DeviceContext* dc);
  QonZRect DrawHistgram(const QonZRect& area, const QonZRect& clip, plat::DeviceContext* dc);
  // The panel of the current mode (none: the area as it is).
  QonZRect TakeOffPreviewPanel(const QonZRect& area, const QonZRect& clip, plat::DeviceContext* dc);
  // The 256 x 256 black-to-white ramp layer (built on first use; -1 when
  // it cannot be made).
  int16_t BuildGreyRamp();
  QonZLayer* GetGreyRampLayer() const;
  // Recomputes the current record's histogram when a group that changes it
  // changed: 1 when the held one is still valid, -10001 without a current
  // record, its parameters, or while they wait for an automatic scan; else
  // the computation's status.
  virtual int16_t CalcHistogram();
  // CalcHistogram, then out takes a reference to the held result.
  void GetHistogramData(QonZObjRef* out);
  // The computation of the current record's histogram (tests count it).
  virtual int16_t ComputeHistogram(BrelmonteFileData* record, QonZObjRef* out, const QonGDevelopParam* params);
  QonDrawHistogram& GetHistogramDrawer();

protected:
  uint8_t drawing_ = 0;
  uint32_t emptyCellColour_ = 0;
  int32_t panelMode_ = -1;
  QonZObjRef greyRamp_;
  std::shared_ptr<QonDrawHistogram> histogramDrawer_;
  QonZObjRef histogramResult_;
  QonZObjRef histogramParams_;
  int32_t histogramRecordId_ = -1;
  // ---- end preview drawing and side panels ----

public:
  // ---- function dispatcher, test exports and self-tests ----
  // The command entry of menus, keys, buttons and the panel: ids 0..89
  // dispatched (10000 and 10001 are state queries only), three arguments
  // (callers pass -1, -1, 0 unless the id uses them). A command arriving
  // while another runs (a long command pumps messages) is dropped with 0,
  // unless its third argument is kPassGuard. Runs under the trace's guard:
  // -1 while the trace is frozen or when the command ends in an exception.
  static constexpr int32_t kPassGuard = 8;
  static constexpr int32_t kFunctionCount = 90;
  virtual int16_t Function(int32_t id, int32_t a, int32_t b, int32_t c);
  // The dispatcher's body.
  int16_t ExecuteFunction(int32_t id, int32_t a, int32_t b, int32_t c);
  // Whether the id is enabled; checked (may be null) receives whether it is
  // checked. No side effects.
  bool GetFunctionState(int32_t id, uint8_t* checked);
  // Key 59..62 (left, up, right, down) moves the current frame in a list
  // (-1 in the preview); any other key runs its function of the key table.
  virtual int32_t ExecuteKeyFunction(int32_t key);
  // 0 moved, 100 at the edge already, -1 not possible.
  int16_t MoveKoma(int32_t key);
  virtual void SetDisplayFlags(int32_t flags);
  int32_t GetDisplayFlags() const { return displayFlags_; }
  void ScrollToY(int32_t value, bool relative);
  // One selected and the record at the current index is ready.
  bool IsSingleSelectionReady();
  // True while a dispatched command runs.
  bool IsFunctionRunning() const { return functionGuard_ != 0; }
  // True while a long run works on the frame list: a dispatched command
  // (a batch, a save, a dialog it shows) or a FileListHold outside the
  // dispatcher. Whatever would close, replace or add to the open frames
  // from outside (a hand-over, a drop, a recent entry) waits or is refused
  // meanwhile.
  bool IsFileListHeld() const { return functionGuard_ != 0 || fileListHolds_ > 0; }
  // Runs once each time the last hold ends (the window side opens what
  // waited); null: nothing.
  std::function<void()> fileListReleased;
  // A hold for a long run that does not go through the dispatcher.
  class FileListHold {
  public:
    explicit FileListHold(BrelmonteMain* main) : main_(main) { ++main_->fileListHolds_; }
    ~FileListHold() {
      if (--main_->fileListHolds_ == 0 && main_->functionGuard_ == 0) main_->FileListReleased();
    }
    FileListHold(const FileListHold&) = delete;
    FileListHold& operator=(const FileListHold&) = delete;

  private:
    BrelmonteMain* main_;
  };
  // True while a list of at least one frame is open and laid out.
  bool IsListReady() const { return displayType_ != -1 && GetFileCount() > 0; }
  // The display names of ids 0..87 ("" for others).
  static const char* GetFunctionName(int32_t id);

  // Debug exports of the current frame (exactly one selected, else -1 and
  // nothing shown). Each output is written beside its target and renamed
  // over it only when complete; a target that is one of the frame's own
  // files is never written (-1).
  // The non-raw frame decoded and written again: <file>.copy.tif / .copy.jpg.
  int16_t ExportCopyTiff();
  int16_t ExportCopyJpeg();
  // The raw frame developed with neutral parameters into a TIFF of four
  // 16-bit channels, <file>.copy.tif.
  int16_t ExportLinearTiff();
  // The frame's Tiff/Exif data as text: <file>.dmp.txt, or with mapping the
  // byte map <file>.map.txt.
  int16_t DumpTiffExif(bool mapping);
  // The dump's text callback: into the dump output while one is held
  // (0, -1 on a short write); 0 and nothing written without.
  static int32_t WriteDumpText(const char* text, BrelmonteMain* controller);
  // The raw file's JPEG sub-image into ExtractedSubImage/<base>.jpg beside
  // it (the folder made when missing).
  int16_t ExtractSubImage();
  // The engine self-tests: on the current raw frame (-1 otherwise), and the
  // tile-image test that needs no frame. 0 passed; the develop test shows
  // its rounds and stops on Cancel (kQonETestCancelled).
  int16_t TestRawDevelopReliability(QonGDevelopParam* set);
  int16_t TestImageServerThreadSafety(QonGDevelopParam* set);
  int16_t TestTccbThreadSafety();
  // Rounds of the three self-tests (tests shorten them).
  void SetSelfTestRounds(int32_t develop, int32_t imageServer, int32_t tccb) {
    selfTestRounds_[0] = develop;
    selfTestRounds_[1] = imageServer;
    selfTestRounds_[2] = tccb;
  }
  // Two header lines, then one tab-separated line per record, each ending
  // in CR LF; -1 (out empty) without records.
  int16_t MakeFileInfoList(QonZStringEx2* out);
  // Nothing: -1.
  int16_t ExportShadingTest() { return -1; }

protected:
  void FileListReleased() {
    if (fileListReleased) fileListReleased();
  }
  uint8_t functionGuard_ = 0;
  int32_t fileListHolds_ = 0;
  int32_t displayFlags_ = 0;
  QonZObjRef dumpOutput_;  // a QonZStorage while a dump is written
  int32_t selfTestRounds_[3] = {10000, 1000, 1000};

private:
  int16_t Dispatch(int32_t id, int32_t a, int32_t b, int32_t c);
  bool FunctionState(int32_t id, uint8_t* checked);
  void PageScroll(bool up);
  void SelectAllOrInvert(bool invert);
  bool HasHistoryEntries();
  // ---- end function dispatcher, test exports and self-tests ----

public:
  // ---- settings launcher, panel commands, rotate and aid buttons ----
  // Releases the image caches of every frame (after a change of the
  // warning levels, so that the warnings are drawn anew).
  virtual void ReleaseAllImageCaches();
  // Window side: the settings dialogs (1 save format, 2 functions, 3
  // trouble shooting; any other kind does nothing) and the panel windows
  // of the frame's commands, shown or hidden and whether shown (0 without
  // a standard panel).
  virtual void ShowSettingDialog(int32_t kind) { (void)kind; }
  virtual void TogglePanelWindow(uint32_t command) { (void)command; }
  virtual uint8_t IsPanelWindowShown(uint32_t command) {
    (void)command;
    return 0;
  }
  // ---- end settings launcher, panel commands, rotate and aid buttons ----

public:
  // --- window side -------------------------------------------------------------------
  virtual plat::DeviceContext* GetDrawDC() = 0;
  // A drawing context for a caller that draws only inside the area (the
  // window shows again only that part); handed back with ReleaseDrawDC.
  virtual plat::DeviceContext* GetCellDrawDC(const QonZRect& area) {
    (void)area;
    return GetDrawDC();
  }
  virtual void ReleaseDrawDC(plat::DeviceContext* dc) = 0;
  virtual void InvalidateKoma(int32_t cell) = 0;
  virtual void UpdateDialogControls() = 0;
  virtual int16_t GetApplicationFolder(int32_t kind, QonYPathSpecDirA* out) = 0;
  virtual int16_t ShowDevelopSaveDialog(QonYPathSpecA* out, BrelmonteFileData* record, const QonGEnvironment* settings,
                                        const QonYPathSpecA* proposed, const char* message, int32_t reserved) = 0;
  virtual bool QueryPanel() = 0;
  virtual void ClearPanelParam() = 0;
  virtual int16_t SaveDevelopParamFile(QonGDevelopParam* set) = 0;
  virtual int16_t LoadDevelopParamFile(QonGDevelopParam* set) = 0;
  virtual bool IsFolderWritable(const QonYPathSpecDirA& folder) = 0;
  // 0 when IsFolderWritable, else the errno value that says why (EACCES
  // where nothing more is known); the main dialog's own test gives it.
  virtual int32_t FolderWriteError(const QonYPathSpecDirA& folder);
  virtual void ShowHelp() = 0;
  virtual void UpdateZoomText() = 0;
  virtual bool ShowDevelopSettingDialog() = 0;
  virtual int16_t ShowOpenFileDialog(std::vector<QonYPathSpecA>* out, const BrelmonteFileKindList& kinds) = 0;
  // The folder chosen, and how deep below it frames are searched (a
  // depth of SelectNewFolder).
  virtual int16_t ShowOpenFolderDialog(QonYPathSpecDirA* out, int32_t* depth) = 0;
  virtual void LoadPanelRegister() = 0;
  virtual void RestartTimer() = 0;
  virtual int32_t DragLoopLeft(int32_t x, int32_t y) = 0;
  virtual int32_t DragLoopRight(int32_t x, int32_t y) = 0;
  virtual void ToggleToneCurveWindow() = 0;
  virtual void ToggleHistogramWindow() = 0;
  virtual void SetDevelopParamToPanel(QonGDevelopParam* set) = 0;
  virtual int16_t ShowParamCopyDialog(QonGDevelopParam* set, uint32_t* groups) = 0;
  virtual int16_t CopyMoveMarkedFiles(bool copy, int32_t mask) = 0;
  virtual plat::WindowHandle GetWindowHandle() = 0;
  virtual int16_t RenameSelectedItems() { return -1; }
  virtual QonGDevelopParam* GetPanelDevelopParam() = 0;
  virtual void SetExposureText(QonGDevelopParam* set) = 0;
  virtual void SetFileInfoToPanel(QonGDevelopParam* set, BrelmonteFileData* record) = 0;
  // The layer display's render thread on or off.
  virtual void SetLayerDispActive(bool on);
  // Thread side: each sends its message and answers whether the window
  // took it (false: the window is gone).
  virtual bool NotifyRenderItemDone(QonZObjContents* object, int16_t code) = 0;
  virtual int32_t RequestAutoResolveAsync(int32_t index, int32_t recordId) = 0;
  virtual bool NotifyAutoJobDone(BrelmonteFileData* copy, int16_t result) = 0;
  virtual bool NotifyScreennailJobDone(BrelmonteFileData* copy, QonZObjContents* image, int16_t code) = 0;
  virtual void PostScreennailRequest() {}
  // Queues ResumeAutoResolveRequest for the record on the window's own
  // message loop, never inside a wait that pumps the threads' reports.
  virtual void PostAutoResolveRequest(int32_t /*index*/, int32_t /*recordId*/) {}
  virtual void PumpThreadMessages() {}

protected:
  // Until done() holds: PumpThreadMessages, then a wait of stepMs that
  // delivers sent messages.
  void WaitDelivering(const std::function<bool()>& done, int32_t stepMs);
  // Cancel-and-wait of a job thread.
  void CancelAndWait(BrelmonteAutoThread& thread);
  void RenderLoop();
  int32_t SingleSelectedCurrentId() const;

  std::vector<int32_t> keyTable_;
  int32_t openMode_ = -1;
  int32_t current_ = -1;
  int32_t anchor_ = -1;
  BrelmonteFileArray files_;
  int32_t appendGeneration_ = 0;
  int32_t markCounters_[6] = {0, 0, 0, 0, 0, 0};
  int32_t displayType_ = -1;
  int32_t listViewType_ = 25;
  int32_t firstVisible_[5] = {-1, -1, -1, -1, -1};
  std::vector<QonYPathSpecFileKind> kindFilter_;
  QonZObjRef screennail_;
  int16_t screennailState_ = 0;
  int16_t screennailPrevious_ = 0;
  // Render queue: the list and the flags under renderLock_.
  std::vector<BrelmonteFileData*> renderList_;
  std::unique_ptr<BrelmonteThumbnailPool> pool_;
  // Plans the pool's work: the visible cells, then the rest of the order;
  // the records beyond those the pool keeps let their images go.
  void PlanBackgroundThumbnails();
  // The frames not among the nearest (the view's first) drop their
  // thumbnails and captions, those beyond the first `developed` of them
  // their developed renderings; the current frame and those the preview
  // cache keeps are left alone. Each frame shown kept them before, so that
  // paging through a folder held every page's pictures.
  void ReleaseImagesFarFromView(const std::vector<BrelmonteFileData*>& nearest, size_t developed);
  // Once the frames have closed: the memory their images and records took
  // (the tile store's free blocks, the heap's free pages) goes back to the
  // system, not kept for frames that may never come.
  void ReturnClosedFramesMemory();
  uint8_t renderLock_ = 0;
  uint8_t busy_ = 0;
  uint8_t exit_ = 0;
  uint8_t cancel_ = 0;
  uint8_t restart_ = 0;
  std::atomic<uint8_t> progressFlags_{0};  // cancel | restart, for the progress query
  uint8_t layerCreationSuspended_ = 0;
  BrelmonteAutoThread autoThread_;
  BrelmonteScreennailThread screenThread_;
  // The record of the last automatic-parameter job started (its cancelled
  // report names none); -1 when none is out.
  int32_t autoJobIndex_ = -1;
  int32_t autoJobId_ = -1;
  std::vector<BrelmonteTrimData> trimList_;
  BrelmonteTrimData trimDefault_;
  uint8_t trimFitOnToggle_ = 0;
  QonGEnvironment settings_;
  QonZIniFileIO* ini_ = nullptr;
  QonZRect previewRect_;
  // The visible cells (file indexes) and their content flags.
  std::vector<int32_t> visibleCells_;
  std::vector<uint8_t> cellContent_;

  // --- frame display layers ---
  QonGLayer* previewLayer_ = nullptr;
  uint8_t ownsPreviewLayer_ = 0;
  std::string previewFailure_;
  uint8_t previewBackColour_[4] = {128, 128, 128, 255};
  double textScale_ = 2.0;
  int32_t warningFlags_ = 0;
  std::unique_ptr<QonGLayerDisp> layerDisp_;
  std::unique_ptr<QonGDevelopPicView> picView_;

  // --- preview zoom and scroll ---
  QonZScaleOffset zoom_;
  QonZRect picViewRect_;
  int32_t zoomType_ = 0;
  int32_t layerMode_ = 0;
  int32_t previousLayerMode_ = 0;
  uint8_t trimming_ = 0;
  uint8_t freeDraw_ = 0;
  uint8_t fitToTrimming_ = 0;
  uint8_t trimGrid_ = 0;
  double textSizeFactor_ = 1.0;
  // Opening and listing files
  QonZPtrArray displayOrders_[5];
  QonYFolderList folderList_;
  std::vector<int32_t> keptRecords_;
  // Folders whose failed parameter write was told (ShowParamWriteFailure).
  std::set<std::string> paramWriteTold_;
  // The no-write flag set because "SaveDafulatMvd" is on and the record's
  // folder was found not writable.
  bool HeldBackByFolder(const BrelmonteFileData& record) const;

  // Display layouts and frame cells
  std::vector<std::unique_ptr<QonGLayer>> cellLayers_;

public:
  // ---- trimming, left button, bulk operations and picking tools ----
  // The trimming information the dialog's trimming panel shows and edits.
  struct TrimInfo {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    QonZRect rect;
    int32_t aspectType = 0;  // 0 free, 1 the image's, 2 the custom ratio, 3 a preset
    int32_t ratioX = 3;
    int32_t ratioY = 2;
    int32_t presetIndex = 0;
    uint8_t turned = 0;
    QonZRect limit;  // moved to the origin
    QonZRect valid;  // the main image's valid rectangle moved to the origin
    uint8_t matchesAspect = 0;
    uint8_t fullSize = 0;
  };
  // Trimming handles of the drag geometry.
  enum : int32_t { kTrimMove = 4, kTrimTurn = 5, kTrimTop = 6, kTrimRight = 7, kTrimBottom = 8, kTrimLeft = 9,
                   kTrimApplyAspect = 10, kTrimFreeDraw = 11 };
  static constexpr int16_t kNoSelectionLayer = static_cast<int16_t>(0xFC19);

  // Trimming is a fixed switch of the controller: always available.
  bool IsTrimmingAvailable() const { return trimAvailable_ != 0; }
  // Enters or leaves layer mode 12 (argument 5 never leaves). 0.
  int16_t ToggleTrimmingMode(int32_t argument);
  // The preview layer's dimmed outside: the selection rectangle, or none
  // with off or without the layers. 0, -1 without a preview layer.
  int16_t SetTrimingArea4ColorBlend(bool off);
  // The trimming information again from the selection layer; unless keep
  // layer aspect the layer takes the fixed flag and aspect of the choice.
  void UpdateTrimInfo(bool keepLayerAspect);
  const TrimInfo& GetTrimInfo() const { return trimInfo_; }
  // Applies one edit of the panel; kNoSelectionLayer without the layer.
  int16_t SetTrimInfo(const TrimInfo& info);
  // The selection moved by a handle drag in image units and stored.
  int16_t UpdateTrimAreaRect(int32_t dx, int32_t dy, int32_t handle, bool fixedAspect, double aspect);
  // Stores the trimming rectangle into the current record (null, or the
  // valid rectangle: no trimming); fullSize -1 leaves the full-size mode.
  int16_t SetTrimingRect(const QonZRect* rect, int32_t fullSize = -1);
  // The handle under a window point in trimming mode; -1.
  int32_t GetTrimHandleIndex(int32_t x, int32_t y);
  // The rectangle after a drag of (dx, dy) window pixels on a handle under
  // the window-per-image scale of display, kept inside limit and at least
  // the minimum size; with a fixed aspect (height / width, finite and
  // above 0, else free) corners stay on the aspect line through the fixed
  // corner. Returns out.
  static QonZRect* CalcTrimingRect(QonZRect* out, int32_t dx, int32_t dy, const QonZScaleOffset& display,
                                   const QonZRect& current, int32_t handle, const QonZRect& limit, bool fixedAspect,
                                   double aspect);
  // The fixed aspect (height / width) of the current choice; 1.0 when it
  // has none.
  double GetTrimAspect() const;
  // Resets the trimming of every selected frame (function 80); -1 when
  // none is selected.
  int16_t InitTrimingSelected();
  // The dispatcher's trimming commands: 74 reset the current frame, 75 zoom
  // to the trimming, 78 apply the aspect, 81 full-size mode (argument 0
  // toggles, 6 sets, 7 clears), 85 the grid.
  int16_t ResetTrimming();
  int16_t ZoomToTrimming();
  int16_t ApplyTrimAspect();
  int16_t SetTrimFullSizeMode(int32_t argument);
  void ToggleTrimGrid();
  void SetTrimFreeDraw(bool on) { freeDraw_ = on ? 1 : 0; }
  const uint8_t* GetTrimBlendColour() const { return previewBackColour_; }

  // The preview's left button: a press (dc may be null; mode -1 the
  // current one; key flags of the button message, 4 Shift; from mouse:
  // the pick tools go back to the previous tool unless kept). 0.
  int16_t PicViewLButtonDown(plat::DeviceContext* dc, int32_t x, int32_t y, int32_t mode, int32_t keyFlags,
                             bool fromMouse);
  // A double click in the pointer mode: 100 % at the point, or fit at 100 %.
  void PicViewLButtonDblClk(plat::DeviceContext* dc, int32_t x, int32_t y, int32_t mode);
  // The panel's target-colour pick: blue, green, red of the dragged area
  // (option: neutral develop); 0xFFFF when cancelled or outside a frame.
  int16_t GetTargetColor(double out[3], plat::DeviceContext* dc, int32_t x, int32_t y, int32_t option);
  // The layer mode; effective: in trimming the mode before it.
  int32_t GetLayerMode(bool effective) const {
    return effective && layerMode_ == 12 ? previousLayerMode_ : layerMode_;
  }
  double GetZoomFactor() const { return zoom_.GetScale(); }
  // Menu state of the zoom commands: enabled with a preview layer shown.
  bool GetZoomTypeState(int32_t zoomType, bool* checked);
  // The image points of the last pointer-mode clicks, oldest first.
  int32_t GetClickedPointCount() const { return clickedCount_; }
  QonZPoint GetClickedPoint(int32_t i) const { return i >= 0 && i < clickedCount_ ? clicked_[i] : QonZPoint(); }
  // The window-side parts of the tools (defaults: drags cancelled, nothing
  // handed on, no key down, the message box of the platform).
  virtual bool DragRectangle(plat::DeviceContext* /*dc*/, int32_t /*x*/, int32_t /*y*/, QonZRect* /*out*/) {
    return false;
  }
  virtual bool DragLine(plat::DeviceContext* /*dc*/, int32_t /*x*/, int32_t /*y*/, QonZRect* /*out*/) {
    return false;
  }
  virtual int16_t SetToneCurvePointFromPreview() { return -1; }
  virtual int16_t SetRotationLine(const QonZRect& /*line*/) { return -1; }
  virtual bool IsControlKeyDown();
  virtual bool IsShiftKeyDown();
  virtual void ShowPlainMessage(const char* text);

  // Picking tools and automatic corrections on the frame at a file index
  // (picked rectangles in image coordinates). 0 when the frame's
  // parameters changed (and, where said, were written); warnings shown.
  int16_t SetWhiteBalanceTo(double red, double blue, int32_t index, bool write);
  int16_t SetBrightnessTo(double bias, int32_t index, bool write);
  // The frame's set (the panel's for the current frame) changed by one
  // setter, stored, written when asked and shown.
  int16_t SetOneValueTo(int32_t index, bool write, const char* failText,
                        const std::function<int16_t(QonGDevelopParam*)>& set);
  int16_t ExecuteGrayPoint2WB(int32_t index, const QonZRect& rect);
  int16_t ExecuteWhitePoint2BiasEV(int32_t index, const QonZRect& rect);
  // kPickToolRefused after its own warning (the camera has no skin matrix
  // for the frame's colour space, or the space is neither sRGB nor Adobe
  // RGB): the tool ends without another message.
  static constexpr int16_t kPickToolRefused = -2;
  int16_t ExecuteSkinPointAdjust(int32_t index, const QonZRect& rect);
  int16_t ExecuteAutoExposure();
  // The colour-matching command: the fit of the chart inside corners goes
  // into colour-matrix preset 2 (refused unless invertible), the white
  // balance and the exposure. -1 without a current record or panel set.
  int16_t MakeLinearMatrixOfColorMatrix(const QonZPoint corners[4], const QonYPathSpecA& chartFile, int32_t method,
                                        const double params[3], bool useNonLinear, int32_t space, double* score,
                                        QonZStringEx2* report);
  // The measurements of the record (tests replace them).
  virtual int16_t MeasureGrayPoint(BrelmonteFileData* record, const QonZRect& r, double* red, double* blue,
                                   double rgb[3]);
  virtual int16_t MeasureWhitePoint(BrelmonteFileData* record, const QonZRect& r, double* bias);
  virtual int16_t MeasureSkinPoint(BrelmonteFileData* record, const QonZRect& r, double* red, double* blue,
                                   double* bias);
  virtual int16_t MeasureColorMatching(BrelmonteFileData* record, double matrix[9], double* red, double* blue,
                                       double* brightness, double* score, const QonZPoint corners[4],
                                       const QonYPathSpecA& chartFile, int32_t method, const double params[3],
                                       bool useNonLinear, int32_t space, QonZStringEx2* report);
  // The statistics text of the debug white point goes here (the window
  // side's clipboard).
  virtual void SetClipboardText(const char* text);

  // Operations on the selected frames. Reset of the current frame, or with
  // all (or two or more selected) of every (selected) ready record, written;
  // failures counted and shown once. 0.
  int16_t ResetParameter(bool all);
  // The current frame's set into every other record, written; -1 when the
  // current frame has no set, else the last record's status.
  int16_t CopyCurrentParam2All();
  // A parameter file chosen by the window side into the current frame
  // (not written) or every selected frame (written); the chooser's status.
  int16_t LoadParamFromFile();
  // Turns the selected frames by 90 or 270 degrees; the last status.
  int16_t Rotate(int32_t angle);
  // Adds an Exif orientation step (1-8) to the record (-1: the current
  // one) into the image's tag or its parameter file by the settings.
  int16_t AddUserOrientation(int32_t code, int32_t index);
  // Every record's developed thumbnail file deleted, or written (stops at
  // the progress object's first cancel). 0.
  int16_t DeleteThumbnail();
  int16_t CreateAllMvi();
  // After the settings dialog: the no-write rule and the develop throttle.
  void UpdateEnvironment();
  // After a change of the display settings or the monitor profile.
  void ReleaseDisplayCaches();
  void GetParamFileFolder(QonYPathSpecDirA* out) const;
  void SetParamFileFolder(QonYPathSpecDirA folder);
  // The window side's wait cursor around long operations.
  virtual void SetWaitCursor(bool /*on*/) {}
  // The progress dialog of the creation of all thumbnail files (kind 0),
  // owned by the caller afterwards; null for any other kind, and by default
  // (the work then runs without progress).
  virtual QonZProgress* CreateAllThumbnailFiles(int32_t /*kind*/) { return nullptr; }
  // A progress window (with Cancel) of a long operation, owned by the
  // caller; null by default (the work then runs without one).
  virtual QonZProgress* CreateProgressWindow(const char* /*caption*/) { return nullptr; }

protected:
  uint8_t trimAvailable_ = 1;
  TrimInfo trimInfo_;
  int32_t clickedCount_ = 0;
  QonZPoint clicked_[4];
  // ---- end trimming, left button, bulk operations and picking tools ----

private:
  // Opening and listing files, display layouts: the calls into the frame
  // display layers and the preview, which answer 0 until those land.
  int16_t RequestWindowLayers(bool all);
  void UpdatePreviewLayers(bool redraw);
  void UpdatePicViewArea(bool relayout);
  int32_t CurrentLayerMode() const;
  // Display layouts: true while the current type has a placed window.
  bool HasPlacedWindow() const;
  BrelmonteFileData* NewRecord(const QonYPathSpecA* paths, int32_t count, int32_t generation);
  void SelectItems(int32_t from, int32_t to);
  void UpdateProgressFlags() { progressFlags_.store(uint8_t(cancel_ | (restart_ << 1))); }
  void DropItem(BrelmonteFileData* item, const BrelmonteFileData* queued);
};
