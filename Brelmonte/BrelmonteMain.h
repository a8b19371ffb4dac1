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
#include <vector>

#include "Brelmonte/BrelmonteFileData.h"
#include "Brelmonte/BrelmonteRecordOps.h"
#include "QonBasicLibs/QonY/QonYFolderOperations.h"
#include "QonBasicLibs/QonY/QonYThreadBase.h"
#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZPtrArray.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonG/QonGEnvironment.h"
#include "QonG/QonGKeyAssign.h"
#include "QonG/QonGLayerDisp.h"
#include "display/QonGLayer.h"
#include "platform/Window.h"

class BrelmonteAreaSelect;
class BrelmonteLineSelect;
class QonGDevelopParam;
class QonGDevelopPicView;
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
  // Layer operations of the frame display not built yet: each answers 0.
  virtual int16_t DrawKoma(plat::DeviceContext* /*dc*/, int32_t /*cell*/) { return 0; }

  // --- operations the develop-parameter windows call (BrelmonteControl) -----------------
  // The function dispatcher, the panel's changes, develop and save and the
  // temporary registers, not built yet: each does nothing and answers its
  // neutral value (GetPendingRegister: -1, none previewed).
  virtual int16_t Function(int32_t /*id*/, int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) { return 0; }
  virtual void ChangeDevelopParamRealTime(bool /*force*/) {}
  virtual void ExecuteDevelop(int32_t /*option*/) {}
  virtual QonGDevelopParam* GetReserveParam(int32_t /*index*/, QonZStringEx2* /*title*/) { return nullptr; }
  virtual void SetReserveParam(int32_t /*index*/, QonGFileData* /*record*/, QonZStringEx2 /*title*/) {}
  virtual bool LoadReserveParam(int32_t /*index*/, int32_t /*mode*/) { return false; }
  // Imports nothing: out stays as it is.
  virtual QonGDevelopParam* PrepareImportedParam(QonGDevelopParam* out, QonGDevelopParam* /*source*/, bool* /*ok*/,
                                                 const uint8_t* /*groups*/) {
    return out;
  }
  virtual bool BeginRegisterPreview(int32_t /*index*/) { return false; }
  virtual void EndRegisterPreview() {}
  virtual int32_t CancelRegisterPreview() { return -1; }
  virtual int32_t GetPendingRegister() const { return -1; }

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
  // Installs a copy of the layer object (null: empties the cell) in the
  // cell of a list index; 3 when that index is not visible, else 0.
  virtual int16_t SetLayer(int32_t listIndex, QonZObjContents* object, bool failed);
  int16_t RequestCreateLayer(bool all);
  int16_t RefreshLayer2(int32_t fileIndex, bool recreate);
  int16_t RefreshLayer(int32_t fileIndex, bool recreate, const QonZScaleOffset* zoom);
  int16_t RefreshLayer();
  void CreateZoomDispLayer(bool redraw);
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
  // subfolders, never through a link) whose extension the file-kind
  // filter holds, grouped into frames. The collection's status.
  virtual int16_t SelectNewFolder(const QonYPathSpecDirA& folder, bool withSubfolders);
  void InitNewMultiFiles(const QonYPathSpecDirA& folder);
  // Files dropped on an open list: a file of a frame already listed joins
  // that frame (or is dropped), the others become frames of a new append
  // generation, sorted after the earlier ones. 0.
  int16_t AppendNewFiles(QonYPathList& paths);
  void AddFileDataInternal(QonYPathList& paths);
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
  // Traced forms of the record's parameter access.
  QonGDevelopParam* GetDevelopParam(BrelmonteFileData* record);
  int16_t WriteDevelopParam(BrelmonteFileData* record);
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

  // Operations of parts not built yet, called by the ones above: each does
  // nothing.
  // Rebuilds the record's icons in its cell (unless skip cell) and, for the
  // current record, the preview mark layer.
  virtual int16_t UpdateMark(BrelmonteFileData* record, bool skipCell);
  virtual void ClearMarkLayer() {}
  virtual void ClearHistory() {}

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

protected:
  uint32_t backgroundColour_ = 0x808080;
  QonZObjRef markImageSet_;
  std::vector<QonZBSBase*> markImages_;
  uint8_t areaDrawGuard_ = 0;
  QonZObjRef markLayer_;  // the current record's icons in pixel units

public:
  // --- window side -------------------------------------------------------------------
  virtual plat::DeviceContext* GetDrawDC() = 0;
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
  virtual void ShowHelp() = 0;
  virtual void UpdateZoomText() = 0;
  virtual bool ShowDevelopSettingDialog() = 0;
  virtual int16_t ShowOpenFileDialog(std::vector<QonYPathSpecA>* out, const BrelmonteFileKindList& kinds) = 0;
  virtual int16_t ShowOpenFolderDialog(QonYPathSpecDirA* out) = 0;
  virtual void LoadPanelRegister() = 0;
  virtual void RestartTimer() = 0;
  virtual int32_t DragLoopLeft(int32_t x, int32_t y) = 0;
  virtual int32_t DragLoopRight(int32_t x, int32_t y) = 0;
  virtual void ToggleToneCurveWindow() = 0;
  virtual void ToggleHistogramWindow() = 0;
  virtual void SetDevelopParamToPanel(QonGDevelopParam* set) = 0;
  virtual int16_t ShowParamCopyDialog(QonGDevelopParam* set, uint32_t* groups) = 0;
  virtual int16_t CopyMoveMarkedFiles(bool copy, int32_t mask) = 0;
  virtual int32_t CreateAllThumbnailFiles(int32_t /*arg*/) { return 0; }
  virtual plat::WindowHandle GetWindowHandle() = 0;
  virtual int16_t RenameSelectedItems() { return -1; }
  virtual QonGDevelopParam* GetPanelDevelopParam() = 0;
  virtual void SetExposureText(QonGDevelopParam* set) = 0;
  virtual void SetFileInfoToPanel(QonGDevelopParam* set, BrelmonteFileData* record) = 0;
  virtual void SetLayerDispActive(bool /*on*/) {}
  // Thread side: each sends its message and answers whether the window
  // took it (false: the window is gone).
  virtual bool NotifyRenderItemDone(QonZObjContents* object, int16_t code) = 0;
  virtual int32_t RequestAutoResolveAsync(int32_t index, int32_t recordId) = 0;
  virtual bool NotifyAutoJobDone(BrelmonteFileData* copy, int16_t result) = 0;
  virtual bool NotifyScreennailJobDone(BrelmonteFileData* copy, QonZObjContents* image, int16_t code) = 0;
  virtual void PostScreennailRequest() {}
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
  uint8_t renderLock_ = 0;
  uint8_t busy_ = 0;
  uint8_t exit_ = 0;
  uint8_t cancel_ = 0;
  uint8_t restart_ = 0;
  std::atomic<uint8_t> progressFlags_{0};  // cancel | restart, for the progress query
  uint8_t layerCreationSuspended_ = 0;
  BrelmonteAutoThread autoThread_;
  BrelmonteScreennailThread screenThread_;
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

  // Display layouts and frame cells
  std::vector<std::unique_ptr<QonGLayer>> cellLayers_;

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
