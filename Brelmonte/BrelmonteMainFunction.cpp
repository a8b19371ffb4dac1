// Main controller: the function dispatcher with its enable and check
// states, the key entry and the cursor-key move.
#include "Brelmonte/BrelmonteMain.h"

#include "Brelmonte/BrelmonteFunctionIds.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGHistoryList.h"
#include "QonG/QonGLibraryFront.h"

namespace {

using Trace = BrelmonteMainTrace;

// The function id is the index into this table, so the order of the strings must follow the ids.
// The 88 entries run from 0 to 87; a string put in or taken out in the middle would shift the name
// of every id after it.
const char* const kFunctionNames[kNamedFunctionCount] = {
    "プレビューに反映",  // 0
    "現像と保存",  // 1
    "現像予約コマの一括現像",  // 2
    "現像予約",  // 3
    "全てのコマを現像予約",  // 4
    "全てのコマの現像予約を解除",  // 5
    "現像バッチ処理登録",  // 6
    "露出補正ツール",  // 7
    "グレーバランスツール",  // 8
    "肌色指定ツール",  // 9
    "元に戻す",  // 10
    "やり直し",  // 11
    "ヘルプの参照",  // 12
    "1つ前のコマへ",  // 13
    "次のコマへ",  // 14
    "ファイルを開く",  // 15
    "フォルダを開く",  // 16
    "拡大(+)",  // 17
    "縮小(-)",  // 18
    "25%表示",  // 19
    "50%表示",  // 20
    "100%表示",  // 21
    "200%表示",  // 22
    "400%表示",  // 23
    "全体表示",  // 24
    "フィット表示",  // 25
    "ズームツール",  // 26
    "手のひらツール",  // 27
    "ルーペツール [拡大+]",  // 28
    "ルーペツール [縮小-]",  // 29
    "現像パラメータの初期化",  // 30
    "全てのコマのParameterの初期化",  // 31
    "全てのコマに現在のParameterをCopy",  // 32
    "ページアップ",  // 33
    "ページダウン",  // 34
    "先頭ページ表示",  // 35
    "最終ページ表示",  // 36
    "トーンカーブ",  // 37
    "ヒストグラム",  // 38
    "削除予約",  // 39
    "コピー・移動予約",  // 40
    "現像予約",  // 41
    "削除予約されたItemの削除",  // 42
    "削除予約コマの削除",  // 43
    "すべてのコマを選択",  // 44
    "画像の回転 +90°",  // 45
    "画像の回転 -90°",  // 46
    "現像パラメータの貼り付け",  // 47
    "現像パラメータのコピー",  // 48
    "現像パラメータの読込",  // 49
    "現像パラメータの保存",  // 50
    "ユーザーマーク1[青]のコマを選択",  // 51
    "ユーザーマーク2[緑]のコマを選択",  // 52
    "ユーザーマーク3[赤]のコマを選択",  // 53
    "削除予約のコマを選択",  // 54
    "コピー・移動予約のコマを選択",  // 55
    "現像予約のコマを選択",  // 56
    "現像パラメータの部分貼り付け",  // 57
    "プレビュー表示",  // 58
    "サムネイル表示",  // 59
    "表示モードの変更",  // 60
    "選択されたアイテムの削除",  // 61
    "選択コマの削除",  // 62
    "コピー予約コマのコピー",  // 63
    "移動予約コマの移動",  // 64
    "選択コマのコピー",  // 65
    "選択コマの移動",  // 66
    "一時登録1の現像パラメータを設定",  // 67
    "一時登録2の現像パラメータを設定",  // 68
    "一時登録3の現像パラメータを設定",  // 69
    "一時登録4の現像パラメータを設定",  // 70
    "全処理対象画像のサムネイル作成",  // 71
    "全処理対象画像のThumbnail(mvi)の削除",  // 72
    "トリミング領域設定",  // 73
    "Triming領域解除",  // 74
    "Triming領域にFit表示する",  // 75
    "選択の反転",  // 76
    "選択コマの一括リネーム",  // 77
    "Triming領域を固定縦横比に設定する",  // 78
    "選択コマの一括現像",  // 79
    "トリミング領域の初期化",  // 80
    "RAWに記録されている全ての領域を有効にする",  // 81
    "簡易プレビュー",  // 82
    "トーンカーブの構成点追加",  // 83
    "ドラッグ版回転",  // 84
    "グリッド表示",  // 85
    "アクセス履歴の削除",  // 86
    "印刷",  // 87
};

// Zoom types of the ids kFnZoom25..kFnZoomTool.
constexpr int32_t kZoomTypeOfId[8] = {1, 2, 3, 4, 5, 7, 0, 6};

// Layer modes of the tool ids that toggle with the normal mode.
int32_t ToolLayerMode(int32_t id) {
  // -1 marks an id without a toggling tool. Dispatch calls this just for the five ids listed here,
  // so a new toggling tool needs a line both here and in Dispatch's case group.
  switch (id) {
    case kFnExposureTool: return kLayerExposure;
    case kFnGreyBalanceTool: return kLayerGreyBalance;
    case kFnSkinColourTool: return kLayerSkinColour;
    case kFnToneCurvePointTool: return kLayerToneCurvePoint;
    case kFnDragRotate: return kLayerToneCurvePointLine;
    default: return -1;
  }
}

// Cells per row and step of kFnPreviousFrame and kFnNextFrame.
int32_t ListColumns(int32_t type) { return type == 25 ? 5 : type == 100 ? 10 : type == 1000 ? 6 : 1; }

// The count is loaded afresh on each call. Dispatch and FunctionState therefore take it once into
// a local, so that all their tests work with the same number.
int32_t SelectedCount() { return BrelmonteSelectedCount.load(); }

}  // namespace

// An id outside the table gives an empty string rather than null, so the result can be used as
// text without a check.
const char* BrelmonteMain::GetFunctionName(int32_t id) {
  return id >= 0 && id < kNamedFunctionCount ? kFunctionNames[id] : "";
}

// Entry for commands from outside and for nested calls alike. Restore in ExecuteFunction sits
// inside the guarded lambda, so the command guard is already put back when an exception leaves
// that lambda.
int16_t BrelmonteMain::Function(int32_t id, int32_t a, int32_t b, int32_t c) {
  return QonYDebugLog::Instance().RunGuarded("BrelmonteMain::Function()", "BrelmonteMain", __LINE__, int16_t(-1),
                                             [&] { return ExecuteFunction(id, a, b, c); });
}

// The count is tested first because current_ alone does not tell how many frames are selected.
// Dispatch and FunctionState build the same condition as oneReady from their own locals.
bool BrelmonteMain::IsSingleSelectionReady() {
  if (SelectedCount() != 1) return false;
  BrelmonteFileData* record = GetFileData(current_);
  return record != nullptr && record->IsReady();
}

// Equal flags return early, which spares a needless layer refresh. Outside the preview, or without
// a current frame, the new flags are just stored.
void BrelmonteMain::SetDisplayFlags(int32_t flags) {
  if (flags == displayFlags_) return;
  displayFlags_ = flags;
  if (displayType_ == 1 && GetFileData(current_) != nullptr) RefreshLayer();
}

// info[4] is the present position, and info[3] - info[5] the largest one. With info[3] = 1000,
// info[5] = 300 and info[4] = 650, a relative step of 100 gives 750, which is cut to 700. In the
// preview (type 1) the target is not limited here.
void BrelmonteMain::ScrollToY(int32_t value, bool relative) {
  int16_t info[6];
  if (GetScrollInfo(info, 0) != 0) return;
  int32_t target = relative ? info[4] + value : value;
  if (displayType_ != 1) {
    const int32_t upper = info[3] - info[5];
    // The upper limit must come before the lower one. When the content is shorter than the page,
    // say 200 - 300 = -100, the target first becomes -100 and the next line lifts it to 0.
    if (target > upper) target = upper;
    if (target < 0) target = 0;
  }
  if (target != info[4]) SetScrollPosY(target);
}

// The cursor keys 59 to 62 go straight to MoveKoma and so bypass the command guard; in the preview
// they give -1. Other keys are translated to a function id and run as a command, without asking
// GetFunctionState first.
int32_t BrelmonteMain::ExecuteKeyFunction(int32_t key) {
  if (key >= 59 && key <= 62) return displayType_ == 1 ? -1 : MoveKoma(key);
  return Function(GetKeyFunction(key), -1, -1, 0);
}

// Returns 0 after a move, 100 when the selection is already at the end it was pushed towards, and
// -1 when there is no single selected frame in the list or the key is not a cursor key.
int16_t BrelmonteMain::MoveKoma(int32_t key) {
  if (SelectedCount() != 1) return -1;
  const int32_t type = displayType_;
  const int32_t position = SearchImageIndex(current_, type);
  if (position < 0) return -1;
  const int32_t columns = ListColumns(type);
  int32_t next = position;
  // Keys 59 and 61 step one frame back and forward; 60 and 62 step a whole row. For type 1000 a
  // row is 6 frames, so key 62 leads from position 8 to 14.
  switch (key) {
    case 59: next = position - 1; break;
    case 60: next = position - columns; break;
    case 61: next = position + 1; break;
    case 62: next = position + columns; break;
    default: return -1;
  }
  // A step past an end lands on the end frame instead of being refused. With 12 frames, 14 becomes
  // 11; going up from position 2 in rows of 6 gives -4 and then 0. The column is not kept in these
  // cases.
  const int32_t count = GetDisplayOrderCount(type);
  if (next >= count) next = count - 1;
  if (next < 0) next = 0;
  if (next == position) return 100;
  BrelmonteFileData* item = GetListData(next, type);
  if (item == nullptr) return -1;
  // The first visible index has to be read before the selection changes, as it is compared
  // afterwards: a new layer is requested just when the selection made the list scroll.
  const int32_t firstVisible = GetStartListIndex(type);
  SelectFileIndex(item->fileIndex, true, true, true, 1);
  if (GetStartListIndex(type) != firstVisible) RequestCreateLayer(false);
  return 0;
}

// Besides being an argument of some commands, c carries kPassGuard. A nested call that passes it
// hands the same value on to Dispatch, so it suits commands that do not use c.
int16_t BrelmonteMain::ExecuteFunction(int32_t id, int32_t a, int32_t b, int32_t c) {
  // A command arriving while another runs is dropped, unless it asks to
  // pass; a nested call leaves the guard as it found it, so the rest of
  // the outer command stays guarded.
  if (functionGuard_ && c != kPassGuard) return 0;
  // The guard comes back even when the command ends in an exception: a
  // guard left set would drop every later command and hold the frame list
  // for good.
  struct Restore {
    // Holds the guard value from before this call: zero for an outermost command, nonzero for a
    // nested one.
    BrelmonteMain* main;
    uint8_t outer;
    // The guard is restored first, then the list is released, and that just at the end of the
    // outermost command with no other hold left. A nested command ends with outer still set and
    // leaves the release to its caller.
    ~Restore() {
      main->functionGuard_ = outer;
      if (outer == 0 && main->fileListHolds_ == 0) main->FileListReleased();
    }
  } restore{this, functionGuard_};
  // This must stay below the construction of restore, which copies the old guard value. Set
  // earlier, the guard would be saved as 1 and never return to 0.
  functionGuard_ = 1;
  // An id out of range counts as a command that does nothing. It still passes through restore, so
  // the release check runs for it too.
  return id < 0 || id >= kFunctionCount ? int16_t(0) : Dispatch(id, a, b, c);
}

// The display type, selection count and current frame are read once on entry, so they describe the
// state before the command; code placed after a call that changes the display or selection must
// read them again. A result of 0 also covers commands whose conditions were not met, so it does
// not prove that anything was done.
int16_t BrelmonteMain::Dispatch(int32_t id, int32_t a, int32_t b, int32_t c) {
  const bool preview = displayType_ == 1;
  const bool list = !preview;
  const int32_t selected = SelectedCount();
  BrelmonteFileData* current = GetFileData(current_);
  const bool oneReady = selected == 1 && current != nullptr && current->IsReady();
  uint8_t checked = 0;
  switch (id) {
    case kFnApplyToPreview:
      // The panel is queried only for a single ready frame, and the parameter change follows only
      // if that query succeeds.
      if (oneReady && QueryPanel()) {
        ChangeDevelopParam();
        UpdateDialogControls();
      }
      return 0;
    case kFnDevelopAndSave:
      if (oneReady) {
        // The state is remembered so that a layer display that was inactive before developing is
        // not switched on afterwards.
        const bool active = GetLayerDisp().IsActive();
        if (active) SetLayerDispActive(false);
        ExecuteDevelop(static_cast<QonZProgress*>(nullptr));
        if (active) SetLayerDispActive(true);
      }
      return 0;
    case kFnBatchDevelopReserved:
      // The first flag separates developing from clearing the reservations, the second picks the
      // selected frames instead of the reserved ones. The three callers use true/false,
      // false/false and true/true.
      return ExecuteReservedDevelop(true, false);
    case kFnReserveAllForDevelop:
      ReserveAllFiles();
      return 0;
    case kFnClearAllDevelopReserves:
      return ExecuteReservedDevelop(false, false);
    case kFnExposureTool:
    case kFnGreyBalanceTool:
    case kFnSkinColourTool:
    case kFnToneCurvePointTool:
    case kFnDragRotate:
      // The check state decides the direction: with layerMode_ already at kLayerExposure, the
      // exposure command finds checked = 1 and goes back to kLayerNormal. A disabled tool leaves
      // the mode alone.
      if (!GetFunctionState(id, &checked)) return 0;
      SetLayerMode(checked ? kLayerNormal : ToolLayerMode(id), true);
      return 0;
    case kFnUndo:
      if (CanUndoDevelopParam()) UndoDevelopParam();
      return 0;
    case kFnRedo:
      if (CanRedoDevelopParam()) RedoDevelopParam();
      return 0;
    case kFnHelp:
      // The key the help command is shown with (F1) opens the manual as
      // the menu's entry does.
      ShowHelp();
      return 0;
    case kFnPreviousFrame:
    case kFnNextFrame:
      if (GetFileCount() > 1) {
        // The step is one row of the present display: 5 for type 25, 10 for 100, 6 for 1000, and a
        // single frame for other types, the preview among them.
        const int32_t step = ListColumns(displayType_);
        UpdateStartListIndex(id == kFnPreviousFrame ? -step : step);
        UpdateDialogControls();
        UpdateZoomText();
      }
      return 0;
    case kFnOpenFile: {
      std::vector<QonYPathSpecA> files;
      std::unique_ptr<BrelmonteFileKindList> kinds = CreateFileKindList();
      // The kind list may be null, so it is tested before it is dereferenced. Even if several
      // files come back, just the first is opened; the controls are updated after a cancel as
      // well.
      if (kinds && ShowOpenFileDialog(&files, *kinds) == 0 && !files.empty()) SelectNewFile(files.front(), nullptr);
      UpdateDialogControls();
      return 0;
    }
    case kFnOpenFolder: {
      QonYPathSpecDirA folder;
      int32_t depth = 0;
      if (ShowOpenFolderDialog(&folder, &depth) == 0) SelectNewFolder(folder, depth);
      UpdateDialogControls();
      return 0;
    }
    case kFnZoomIn:
    case kFnZoomOut:
      if (preview && previewLayer_ != nullptr) {
        // The device context is taken for this one call and has to be released below on both
        // branches. Zooming in is played as a left button press at a, b and zooming out as a right
        // one.
        plat::DeviceContext* dc = GetDrawDC();
        if (id == kFnZoomIn)
          PicViewLButtonDown(dc, a, b, 2, 0, false);
        else
          PicViewRButtonDown(dc, a, b, 2);
        ReleaseDrawDC(dc);
      }
      return 0;
    case kFnZoom25:
    case kFnZoom50:
    case kFnZoom100:
    case kFnZoom200:
    case kFnZoom400:
    case kFnWholeImage:
    case kFnFit:
    case kFnZoomTool:
      // The table index is the distance from kFnZoom25, so the eight ids must stay consecutive.
      // kFnZoom100 has distance 2 and gives type 3; kFnZoomTool has distance 7 and gives type 6.
      if (preview && previewLayer_ != nullptr) SetZoomType(kZoomTypeOfId[id - kFnZoom25], 0);
      return 0;
    case kFnHandTool:
      // Unlike the tools above, the hand and loupe commands do not toggle: a second call sets the
      // same mode again.
      SetLayerMode(kLayerHand, true);
      return 0;
    case kFnLoupeEnlarge:
      SetLayerMode(kLayerLoupeEnlarge, true);
      return 0;
    case kFnLoupeReduce:
      SetLayerMode(kLayerLoupeReduce, true);
      return 0;
    case kFnResetParam:
    case kFnResetAllFramesParam:
      return ResetParameter(id == kFnResetAllFramesParam);
    case kFnCopyParamToAllFrames:
      return CopyCurrentParam2All();
    case kFnPageUp:
    case kFnPageDown:
      PageScroll(id == kFnPageUp);
      return 0;
    case kFnFirstPage:
    case kFnLastPage:
      if (list) {
        int16_t info[6];
        if (GetScrollInfo(info, 0) != 0) return 0;
        const int32_t last = info[3] - info[5];
        // If the content is shorter than the page, last is negative and both commands use it: 200
        // - 300 gives -100 for either. Otherwise the first page is 0.
        const int32_t target = id == kFnFirstPage ? (last < 0 ? last : 0) : last;
        if (target != info[4]) SetScrollPosY(target);
      }
      return 0;
    case kFnToneCurve:
      ToggleToneCurveWindow();
      return 0;
    case kFnHistogram:
      ToggleHistogramWindow();
      return 0;
    case kFnReserveDelete:
    case kFnReserveCopyMove: {
      // Bit 2 reserves for deletion and bit 1 for copy or move, and a frame keeps at most one of
      // them. With mark 5, the delete command gives (5 ^ 2) & ~1 = 6, so bit 4 survives; a second
      // call gives 4. For several frames the value 3 names both bits together.
      const int32_t bit = id == kFnReserveDelete ? 2 : 1;
      const int32_t other = id == kFnReserveDelete ? 1 : 2;
      if (selected == 1 && current != nullptr)
        SetMark(current_, (GetMark(current_) ^ bit) & ~other);
      else if (selected > 1)
        SetMark4SelectedItem(bit, c, 3);
      return 0;
    }
    case kFnReserveDevelop:
      // Bit 4 is independent of the delete and copy bits, so nothing else is cleared: mark 6
      // becomes 2, and 2 becomes 6 again. A single frame must be ready for this, while a multiple
      // selection is passed on without that test.
      if (selected == 1 && current != nullptr && current->IsReady())
        SetMark(current_, GetMark(current_) ^ 4);
      else if (selected > 1)
        SetMark4SelectedItem(4, c, 0);
      UpdateZoomText();
      return 0;
    case kFnDeleteReservedItems:
    case kFnDeleteReservedFrames:
      if (list) DeleteMarkItem(id == kFnDeleteReservedFrames, 2);
      return 0;
    case kFnSelectAllFrames:
    case kFnInvertSelection:
      SelectAllOrInvert(id == kFnInvertSelection);
      return 0;
    case kFnRotatePlus90:
    case kFnRotateMinus90:
      // A turn by -90 degrees is passed as 270, so Rotate receives a positive angle either way.
      return Rotate(id == kFnRotatePlus90 ? 90 : 270);
    case kFnPasteParam:
      LoadReserveParam(kCopyBuffer, c);
      return 0;
    case kFnCopyParam:
      if (selected == 1 && current != nullptr) CopyCurrentDevelopParam();
      return 0;
    case kFnLoadParam:
      return LoadParamFromFile();
    case kFnSaveParam:
      return SaveDevelopParamFile(current != nullptr ? GetDevelopParam(current) : nullptr);
    case kFnSelectUserMark1:
      // These values are mark bits, whereas FunctionState counts the same marks by bit index: 8,
      // 16 and 32 belong to the indexes 3, 4 and 5.
      return SelectMarkedItem(8);
    case kFnSelectUserMark2:
      return SelectMarkedItem(16);
    case kFnSelectUserMark3:
      return SelectMarkedItem(32);
    case kFnSelectDeleteReserved:
      return SelectMarkedItem(2);
    case kFnSelectCopyMoveReserved:
      return SelectMarkedItem(1);
    case kFnSelectDevelopReserved:
      return SelectMarkedItem(4);
    case kFnPartialPasteParam:
      LoadReserveParam(kCopyBuffer, 3);
      return 0;
    case kFnPreviewDisplay:
      if (selected == 1 && list) SetDisplayType(1, true, false);
      return 0;
    case kFnThumbnailDisplay:
      if (openMode_ == 1 && displayType_ != 1000) SetDisplayType(1000, true, false);
      return 0;
    // 59 and 58 are the ids of the thumbnail and the preview display, as in the name table. Their
    // own conditions still apply: leaving the preview needs openMode_ 1, and entering it needs
    // exactly one selected frame.
    case kFnChangeDisplayMode:
      // The inner call runs as a nested call: the guard stays with this one.
      Function(preview ? 59 : 58, -1, -1, kPassGuard);
      return 0;
    case kFnDeleteSelectedItems:
    case kFnDeleteSelectedFrames:
      // kMaskSelected takes the place of a mark bit here, so the same routine serves reserved and
      // selected frames.
      if (selected >= 1 && list) DeleteMarkItem(id == kFnDeleteSelectedFrames, kMaskSelected);
      return 0;
    case kFnCopyReservedFrames:
    case kFnMoveReservedFrames:
      if (list) CopyMoveMarkedFiles(id == kFnCopyReservedFrames, 1);
      return 0;
    case kFnCopySelectedFrames:
    case kFnMoveSelectedFrames:
      if (selected >= 1 && list) CopyMoveMarkedFiles(id == kFnCopySelectedFrames, kMaskSelected);
      return 0;
    case kFnSetTemporaryParam1:
    case kFnSetTemporaryParam2:
    case kFnSetTemporaryParam3:
    case kFnSetTemporaryParam4:
      // The four ids map to the slots 0 to 3 and must stay consecutive. FunctionState derives the
      // slot in the same way.
      LoadReserveParam(id - kFnSetTemporaryParam1, c);
      return 0;
    case kFnMakeAllThumbnails:
      // The state is tested again at this point because a key reaches Dispatch without any enable
      // check.
      if (!GetFunctionState(id, nullptr)) return 0;
      return CreateAllMvi();
    case kFnDeleteAllThumbnailFiles:
      DeleteThumbnail();
      return 0;
    case kFnSetTrimming:
      ToggleTrimmingMode(c);
      return 0;
    case kFnClearTrimming:
      ResetTrimming();
      return 0;
    case kFnFitToTrimming:
      ZoomToTrimming();
      return 0;
    case kFnRenameSelectedFrames:
      if (!GetFunctionState(id, nullptr)) return 0;
      return RenameSelectedItems();
    case kFnTrimmingFixedAspect:
      ApplyTrimAspect();
      return 0;
    case kFnBatchDevelopSelected:
      return ExecuteReservedDevelop(true, true);
    case kFnResetTrimming:
      InitTrimingSelected();
      return 0;
    case kFnEnableWholeRawArea:
      SetTrimFullSizeMode(c);
      return 0;
    case kFnSimplePreview: {
      if (!GetFunctionState(id, nullptr)) return 0;
      // The member and the global environment are both set from one changed copy, which keeps them
      // equal. The check mark in FunctionState is read from the member.
      QonGEnvironment changed = settings_;
      changed.bDispScreennail = !changed.bDispScreennail;
      settings_ = changed;
      SetGlobalEnvironment(changed);
      UpdateDialogControls();
      return 0;
    }
    case kFnGridDisplay:
      if (!GetFunctionState(id, nullptr)) return 0;
      ToggleTrimGrid();
      return 0;
    case kFnClearAccessHistory:
      // This test also protects the calls below from a null ini_, since HasHistoryEntries returns
      // false in that case.
      if (!GetFunctionState(id, nullptr)) return 0;
      ClearFolderHistory(ini_);
      ClearFileHistory(ini_);
      ClearCopyFolderHistory(ini_);
      ClearMoveFolderHistory(ini_);
      return 0;
    case kFnSaveAsUserDefaultParam: {
      // The results differ by cause: -2 without a single current frame, 0 when the function is
      // disabled, -1 when the frame has no parameter set.
      if (selected != 1 || current == nullptr) return -2;
      if (!GetFunctionState(id, nullptr)) return 0;
      QonGDevelopParam* set = GetDevelopParam(current);
      if (set == nullptr) return -1;
      // The leading :: is needed: without it the name would resolve to the member function that
      // kFnSaveParam uses.
      return ::SaveDevelopParamFile(set);
    }
    case kFnDropUserDefaultParam:
      if (!GetFunctionState(id, nullptr)) return 0;
      return ::SaveDevelopParamFile(nullptr);
    case kFnDevelopReservation:
    case kFnRegisterDevelopBatch:
    case kFnPrint:
      // Nothing.
      return 0;
    default:
      return 0;
  }
}

// A page is five scroll units in the preview and the number of frame rows in a list. ScrollToY
// takes the step relative to the present position and limits it for lists.
void BrelmonteMain::PageScroll(bool up) {
  int32_t step = 0;
  if (displayType_ == 1 && previewLayer_ != nullptr)
    step = 5 * GetScrollUnitY();
  else
    step = int32_t(GetKomaRows(displayType_));
  ScrollToY(up ? -step : step, true);
}

void BrelmonteMain::SelectAllOrInvert(bool invert) {
  const int32_t type = displayType_;
  bool first = true;
  for (int32_t i = 0, n = GetDisplayOrderCount(type); i < n; ++i) {
    BrelmonteFileData* item = GetListData(i, type);
    // A position without an item is skipped, so a gap does not end the loop.
    if (item == nullptr) continue;
    if (!invert) {
      SetItemSelected(item, true);
      continue;
    }
    // The new state is worked out before SelectFileIndex is called, so whatever that call does to
    // the selection cannot alter the result for this frame.
    const bool becomes = item->GetSelected() != 1;
    if (becomes && first) {
      first = false;
      // The first frame that becomes selected is also made the file index in use. If the flags are
      // 1, 0, 0, 1, they turn into 0, 1, 1, 0 and the second frame is passed here; if all were
      // selected, no frame is passed.
      SelectFileIndex(item->fileIndex, false, false, false, 0);
    }
    SetItemSelected(item, becomes);
  }
  // The panels, the history and the frames are brought up to date once after the loop instead of
  // once per frame. This also happens for an empty list.
  SetDevelopParamToDialogResolveAuto(nullptr);
  SetFileInfoToPanel(nullptr, nullptr);
  ClearHistory();
  InvalidateKoma(-1);
  UpdateZoomText();
}

// Entry 0 stands for its whole list, so an entry stored only at a later index would go unnoticed.
// The four lists are the ones kFnClearAccessHistory clears, and both places must be kept in step.
bool BrelmonteMain::HasHistoryEntries() {
  if (ini_ == nullptr) return false;
  return ReadFolderHistoryEntry(ini_, 0).IsValid() || ReadFileHistoryEntry(ini_, 0).IsValid() ||
         ReadCopyFolderHistoryEntry(ini_, 0).IsValid() || ReadMoveFolderHistoryEntry(ini_, 0).IsValid();
}

// FunctionState writes through its pointer without a test, so the local takes the value and
// callers may pass null. Starting at 0 makes ids without a check mark report unchecked.
bool BrelmonteMain::GetFunctionState(int32_t id, uint8_t* checked) {
  uint8_t on = 0;
  const bool enabled = FunctionState(id, &on);
  if (checked) *checked = on;
  return enabled;
}

// The result is the enable state and *checked the check mark. The two are independent: a tool can
// be reported as checked and disabled at once, because the mark is set before the conditions are
// tested.
bool BrelmonteMain::FunctionState(int32_t id, uint8_t* checked) {
  const bool preview = displayType_ == 1;
  const bool list = !preview;
  const int32_t selected = SelectedCount();
  BrelmonteFileData* current = GetFileData(current_);
  const bool oneReady = selected == 1 && current != nullptr && current->IsReady();
  const int32_t files = GetFileCount();
  const bool previewImage = preview && previewLayer_ != nullptr;
  const int32_t mode = layerMode_;
  auto tool = [&](int32_t m) {
    *checked = mode == m ? 1 : 0;
  };
  switch (id) {
    case kFnDevelopAndSave:
    case kFnCopyParam:
    case kFnSaveParam:
      return oneReady;
    case kFnBatchDevelopReserved:
      return IsValidMark(4, -1);
    case kFnReserveAllForDevelop:
    case kFnResetAllFramesParam:
      return list && files != 0;
    case kFnClearAllDevelopReserves:
      return list && GetMarkCounter(MarkBitToIndex(4)) >= 1;
    case kFnExposureTool: {
      tool(kLayerExposure);
      BrelmonteFileData* single = GetSingleSelectedFileData();
      return single != nullptr && single->IsReady() && preview;
    }
    case kFnGreyBalanceTool:
      tool(kLayerGreyBalance);
      return oneReady && preview;
    case kFnSkinColourTool: {
      tool(kLayerSkinColour);
      if (!oneReady || !preview) return false;
      QonGDevelopParam* set = GetDevelopParam(current);
      // Beyond a ready frame in the preview, this tool needs a parameter set with several valid
      // white balance presets.
      return set != nullptr && set->wb.HasSeveralValidPresets();
    }
    case kFnUndo:
      return CanUndoDevelopParam();
    case kFnRedo:
      return CanRedoDevelopParam();
    case kFnPreviousFrame:
    case kFnNextFrame: {
      // Stepping is enabled by comparing the current record with the first or last one in the
      // preview order, so each direction is off at its own end.
      if (!preview || current == nullptr) return false;
      const int32_t n = GetDisplayOrderCount(1);
      if (id == kFnPreviousFrame) {
        BrelmonteFileData* first = GetListData(0, 1);
        return first != nullptr && first != current;
      }
      // With one frame or none there is no next one; the test also keeps n - 1 from becoming -1
      // for an empty list.
      BrelmonteFileData* last = n > 1 ? GetListData(n - 1, 1) : nullptr;
      return last != nullptr && last != current;
    }
    case kFnZoom25:
    case kFnZoom50:
    case kFnZoom100:
    case kFnZoom200:
    case kFnZoom400:
    case kFnWholeImage:
    case kFnFit:
    case kFnZoomTool: {
      bool on = false;
      const bool enabled = GetZoomTypeState(kZoomTypeOfId[id - kFnZoom25], &on);
      // Zoom type and layer mode are separate states. While another tool such as the hand is
      // active, the zoom tool must not appear checked beside it.
      if (id == kFnZoomTool && mode != kLayerNormal) on = false;
      *checked = on ? 1 : 0;
      return enabled;
    }
    case kFnHandTool:
      tool(kLayerHand);
      return previewImage;
    case kFnLoupeEnlarge:
      tool(kLayerLoupeEnlarge);
      return previewImage;
    case kFnLoupeReduce:
      tool(kLayerLoupeReduce);
      return previewImage;
    case kFnResetParam:
    case kFnLoadParam:
      // A single frame must be ready, but for several selected frames readiness is not examined
      // here.
      return oneReady || selected > 1;
    case kFnCopyParamToAllFrames:
      return list && oneReady && files >= 2;
    case kFnDeleteReservedItems:
    case kFnDeleteReservedFrames:
      return list && IsValidMark(2, -2);
    case kFnCopyReservedFrames:
    case kFnMoveReservedFrames:
      return list && IsValidMark(1, -2);
    case kFnSelectAllFrames:
    case kFnInvertSelection:
      return IsListReady() && list && files > 0;
    case kFnRotatePlus90:
    case kFnRotateMinus90:
      return selected >= 1;
    case kFnPasteParam:
    case kFnPartialPasteParam:
    case kFnSetTemporaryParam1:
    case kFnSetTemporaryParam2:
    case kFnSetTemporaryParam3:
    case kFnSetTemporaryParam4: {
      bool same = false;
      const bool paste = id == kFnPasteParam || id == kFnPartialPasteParam;
      const bool enabled = CheckReservedParam(paste ? kCopyBuffer : id - kFnSetTemporaryParam1, &same);
      *checked = same ? 1 : 0;
      return enabled;
    }
    case kFnSelectUserMark1:
    case kFnSelectUserMark2:
    case kFnSelectUserMark3:
    case kFnSelectDeleteReserved:
    case kFnSelectCopyMoveReserved:
    case kFnSelectDevelopReserved: {
      // Turns the id into a mark index by its distance from kFnSelectUserMark1.
      // kFnSelectDeleteReserved has distance 3 and gives index 1, which is bit 2. The order must
      // match the ids.
      static constexpr int32_t kMarkIndex[6] = {3, 4, 5, 1, 0, 2};
      return list && IsListReady() && files >= 1 && GetMarkedItemCount(-1, kMarkIndex[id - kFnSelectUserMark1]) >= 1;
    }
    case kFnPreviewDisplay:
      *checked = preview ? 1 : 0;
      return selected == 1;
    case kFnThumbnailDisplay:
      *checked = displayType_ == 1000 ? 1 : 0;
      return openMode_ == 1;
    case kFnDeleteSelectedItems:
    case kFnDeleteSelectedFrames:
    case kFnCopySelectedFrames:
    case kFnMoveSelectedFrames:
    case kFnRenameSelectedFrames:
    case kFnBatchDevelopSelected:
      return list && selected >= 1;
    case kFnMakeAllThumbnails:
    case kFnDeleteAllThumbnailFiles:
      return list && files > 0;
    case kFnSetTrimming: {
      tool(kLayerTrimming);
      return IsTrimmingAvailable() && previewImage && oneReady && GetListData(0, 1) != nullptr;
    }
    case kFnResetTrimming:
    case kFnPrint:
      return selected >= 1;
    case kFnEnableWholeRawArea:
      return preview && oneReady;
    case kFnSimplePreview:
      *checked = settings_.bDispScreennail ? 1 : 0;
      return list;
    case kFnToneCurvePointTool:
      tool(kLayerToneCurvePoint);
      return oneReady && preview;
    case kFnDragRotate:
      tool(kLayerToneCurvePointLine);
      return oneReady && preview;
    case kFnGridDisplay:
      *checked = trimGrid_ ? 1 : 0;
      return preview && selected >= 1;
    case kFnClearAccessHistory:
      return HasHistoryEntries();
    case kFnSaveAsUserDefaultParam:
      return selected == 1 && current != nullptr && current->IsReady();
    case kFnDropUserDefaultParam: {
      // The set read into probe is thrown away; just the success of the read matters, as it shows
      // that a user default exists.
      QonGDevelopParam probe;
      return GetUserDefaultDevelopParam(&probe) == 0;
    }
    // This id and the next are pure state queries: Dispatch has no case for them and answers 0.
    case kStateSingleFrameReady:
      return oneReady;
    case kStateNoNoiseSettings:
      return selected == 1 && current != nullptr && current->GetMainFileKind() == 121;
    // False does not block these commands, because their Dispatch cases do not ask for the state.
    // Adding a GetFunctionState test there, as other cases have, would stop them from ever
    // running.
    case kFnApplyToPreview:
    case kFnDevelopReservation:
    case kFnRegisterDevelopBatch:
    case kFnHelp:
    case kFnOpenFile:
    case kFnOpenFolder:
    case kFnZoomIn:
    case kFnZoomOut:
    case kFnPageUp:
    case kFnPageDown:
    case kFnFirstPage:
    case kFnLastPage:
    case kFnToneCurve:
    case kFnHistogram:
    case kFnReserveDelete:
    case kFnReserveCopyMove:
    case kFnReserveDevelop:
    case kFnChangeDisplayMode:
    case kFnClearTrimming:
    case kFnFitToTrimming:
    case kFnTrimmingFixedAspect:
      // No state of their own here.
      return false;
    default:
      return false;
  }
}
