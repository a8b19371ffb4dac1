// The function numbers the main controller runs (BrelmonteMain::Function)
// and reports the state of (BrelmonteMain::GetFunctionState), and the
// preview layer modes the tools set.
#pragma once

#include <cstdint>

enum BrelmonteFunctionId : int32_t {
  kFnApplyToPreview = 0,           // "プレビューに反映"
  kFnDevelopAndSave = 1,           // "現像と保存"
  kFnBatchDevelopReserved = 2,     // "現像予約コマの一括現像"
  kFnDevelopReservation = 3,       // "現像予約"
  kFnReserveAllForDevelop = 4,     // "全てのコマを現像予約"
  kFnClearAllDevelopReserves = 5,  // "全てのコマの現像予約を解除"
  kFnRegisterDevelopBatch = 6,     // "現像バッチ処理登録"
  kFnExposureTool = 7,             // "露出補正ツール"
  kFnGreyBalanceTool = 8,          // "グレーバランスツール"
  kFnSkinColourTool = 9,           // "肌色指定ツール"
  kFnUndo = 10,                    // "元に戻す"
  kFnRedo = 11,                    // "やり直し"
  kFnHelp = 12,                    // "ヘルプの参照"
  kFnPreviousFrame = 13,           // "1つ前のコマへ"
  kFnNextFrame = 14,               // "次のコマへ"
  kFnOpenFile = 15,                // "ファイルを開く"
  kFnOpenFolder = 16,              // "フォルダを開く"
  kFnZoomIn = 17,                  // "拡大(+)"
  kFnZoomOut = 18,                 // "縮小(-)"
  kFnZoom25 = 19,                  // "25%表示"
  kFnZoom50 = 20,                  // "50%表示"
  kFnZoom100 = 21,                 // "100%表示"
  kFnZoom200 = 22,                 // "200%表示"
  kFnZoom400 = 23,                 // "400%表示"
  kFnWholeImage = 24,              // "全体表示"
  kFnFit = 25,                     // "フィット表示"
  kFnZoomTool = 26,                // "ズームツール"
  kFnHandTool = 27,                // "手のひらツール"
  kFnLoupeEnlarge = 28,            // "ルーペツール [拡大+]"
  kFnLoupeReduce = 29,             // "ルーペツール [縮小-]"
  kFnResetParam = 30,              // "現像パラメータの初期化"
  kFnResetAllFramesParam = 31,     // "全てのコマのParameterの初期化"
  kFnCopyParamToAllFrames = 32,    // "全てのコマに現在のParameterをCopy"
  kFnPageUp = 33,                  // "ページアップ"
  kFnPageDown = 34,                // "ページダウン"
  kFnFirstPage = 35,               // "先頭ページ表示"
  kFnLastPage = 36,                // "最終ページ表示"
  kFnToneCurve = 37,               // "トーンカーブ"
  kFnHistogram = 38,               // "ヒストグラム"
  kFnReserveDelete = 39,           // "削除予約"
  kFnReserveCopyMove = 40,         // "コピー・移動予約"
  kFnReserveDevelop = 41,          // "現像予約"
  kFnDeleteReservedItems = 42,     // "削除予約されたItemの削除"
  kFnDeleteReservedFrames = 43,    // "削除予約コマの削除"
  kFnSelectAllFrames = 44,         // "すべてのコマを選択"
  kFnRotatePlus90 = 45,            // "画像の回転 +90°"
  kFnRotateMinus90 = 46,           // "画像の回転 -90°"
  kFnPasteParam = 47,              // "現像パラメータの貼り付け"
  kFnCopyParam = 48,               // "現像パラメータのコピー"
  kFnLoadParam = 49,               // "現像パラメータの読込"
  kFnSaveParam = 50,               // "現像パラメータの保存"
  kFnSelectUserMark1 = 51,         // "ユーザーマーク1[青]のコマを選択"
  kFnSelectUserMark2 = 52,         // "ユーザーマーク2[緑]のコマを選択"
  kFnSelectUserMark3 = 53,         // "ユーザーマーク3[赤]のコマを選択"
  kFnSelectDeleteReserved = 54,    // "削除予約のコマを選択"
  kFnSelectCopyMoveReserved = 55,  // "コピー・移動予約のコマを選択"
  kFnSelectDevelopReserved = 56,   // "現像予約のコマを選択"
  kFnPartialPasteParam = 57,       // "現像パラメータの部分貼り付け"
  kFnPreviewDisplay = 58,          // "プレビュー表示"
  kFnThumbnailDisplay = 59,        // "サムネイル表示"
  kFnChangeDisplayMode = 60,       // "表示モードの変更"
  kFnDeleteSelectedItems = 61,     // "選択されたアイテムの削除"
  kFnDeleteSelectedFrames = 62,    // "選択コマの削除"
  kFnCopyReservedFrames = 63,      // "コピー予約コマのコピー"
  kFnMoveReservedFrames = 64,      // "移動予約コマの移動"
  kFnCopySelectedFrames = 65,      // "選択コマのコピー"
  kFnMoveSelectedFrames = 66,      // "選択コマの移動"
  kFnSetTemporaryParam1 = 67,      // "一時登録1の現像パラメータを設定"
  kFnSetTemporaryParam2 = 68,      // "一時登録2の現像パラメータを設定"
  kFnSetTemporaryParam3 = 69,      // "一時登録3の現像パラメータを設定"
  kFnSetTemporaryParam4 = 70,      // "一時登録4の現像パラメータを設定"
  kFnMakeAllThumbnails = 71,       // "全処理対象画像のサムネイル作成"
  kFnDeleteAllThumbnailFiles = 72, // "全処理対象画像のThumbnail(mvi)の削除"
  kFnSetTrimming = 73,             // "トリミング領域設定"
  kFnClearTrimming = 74,           // "Triming領域解除"
  kFnFitToTrimming = 75,           // "Triming領域にFit表示する"
  kFnInvertSelection = 76,         // "選択の反転"
  kFnRenameSelectedFrames = 77,    // "選択コマの一括リネーム"
  kFnTrimmingFixedAspect = 78,     // "Triming領域を固定縦横比に設定する"
  kFnBatchDevelopSelected = 79,    // "選択コマの一括現像"
  kFnResetTrimming = 80,           // "トリミング領域の初期化"
  kFnEnableWholeRawArea = 81,      // "RAWに記録されている全ての領域を有効にする"
  kFnSimplePreview = 82,           // "簡易プレビュー"
  kFnToneCurvePointTool = 83,      // "トーンカーブの構成点追加"
  kFnDragRotate = 84,              // "ドラッグ版回転"
  kFnGridDisplay = 85,             // "グリッド表示"
  kFnClearAccessHistory = 86,      // "アクセス履歴の削除"
  kFnPrint = 87,                   // "印刷"
  kNamedFunctionCount = 88,
  // Numbers without a name of their own.
  kFnSaveAsUserDefaultParam = 88,  // the frame's set becomes the user default
  kFnDropUserDefaultParam = 89,    // the user default is dropped
  // State queries only.
  kStateSingleFrameReady = 10000,
  kStateNoNoiseSettings = 10001,  // the current file's format keeps noise level and precision off
};

// Preview layer modes.
enum BrelmonteLayerMode : int32_t {
  kLayerNormal = 0,
  kLayerGreyBalance = 3,
  kLayerExposure = 4,
  kLayerLoupeEnlarge = 5,
  kLayerLoupeReduce = 6,
  kLayerHand = 7,
  kLayerParamPaste = 8,
  kLayerSkinColour = 9,
  kLayerShadow = 10,
  kLayerLuminanceCentre = 11,
  kLayerTrimming = 12,
  kLayerToneCurvePoint = 13,
  kLayerToneCurvePointLine = 14,
};
