// Function tables of the menus.
#include "Brelmonte/BrelmonteFunction.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "QonG/QonGGlobal.h"

// The main dialog's context menu.
const BrelmonteFunction::Entry BrelmonteFunction::kContextMenu[] = {
    {1, "コピー・移動予約\tF7", 40},
    {2, "削除予約\tF6", 39},
    {3, "現像予約\tF8", 41},
    {4, "予約・マークの全解除", -1},
    {5, "ユーザーマーク1[青]", -1},
    {6, "ユーザーマーク2[緑]", -1},
    {7, "ユーザーマーク3[赤]", -1},
    {8, "予約・マークの設定...", -1},
    {11, "フィット表示", 25},
    {12, "ズームツール", 26},
    {13, "ルーペツール [拡大+]", -1},
    {14, "ルーペツール [縮小-]", -1},
    {15, "手のひらツール", -1},
    {21, "拡大(&+)\tShift+↑", 17},
    {22, "縮小(&-)\tShift+↓", 18},
    {23, "25%(&1)", 19},
    {24, "50%(&2)", 20},
    {25, "100%(&0)\tShift+→", 21},
    {26, "200%(&5)", 22},
    {27, "400%(&7)", 23},
    {28, "全体表示(&F)\tShift+←", 24},
    {31, "ここをグレーバランス[WB]", -1},
    {32, "ここをハイライト[露出補正]", -1},
    {35, "ここを肌色[肌色指定]", -1},
    {36, "ここを構成点[トーンカーブ]", -1},
    {37, "ここをWBターゲット", -1},
    {41, "現像と保存(&S)...\tCtrl+S", 1},
    {51, "前のコマへ\tF11", 13},
    {52, "次のコマへ\tF12", 14},
    {69, "TEST用情報表示", -1},
    {71, "プレビュー表示", -1},
    {72, "サムネイル表示", -1},
    {73, "名前の変更(M)...", -1},
    {74, "選択コマの一括リネーム", -1},
    {81, "現像パラメータのコピー(&C)\tCtrl+C", 48},
    {82, "現像パラメータの貼り付け(&P)\tCtrl+V", 47},
    {83, "現像パラメータの初期化(&O)\tCtrl+X", 30},
    {84, "現像パラメータの部分貼り付け...", -1},
    {91, "現像パラメータを一時登録1", -1},
    {92, "現像パラメータを一時登録2", -1},
    {93, "現像パラメータを一時登録3", -1},
    {94, "現像パラメータを一時登録4", -1},
    {95, "一時登録1の現像パラメータを設定", 67},
    {96, "一時登録2の現像パラメータを設定", 68},
    {97, "一時登録3の現像パラメータを設定", 69},
    {98, "一時登録4の現像パラメータを設定", 70},
    {101, "画像の回転 +90°\tCtrl+R", 45},
    {102, "画像の回転 -90°\tCtrl+E", 46},
};
// Taken from the array itself, so a row added above is counted without another edit. It gives 48
// now, while the ids run to 102 with gaps, so an id is no index into the table.
const int32_t BrelmonteFunction::kContextMenuCount = int32_t(sizeof kContextMenu / sizeof kContextMenu[0]);

// Key 56 reads "Ctrl++" here: the hints show it, no stored file holds it.
const BrelmonteFunction::Entry BrelmonteFunctionKey::kKeys[kKeyCount] = {
    {0, "F1", -1},           {1, "F2", -1},           {2, "F3", -1},           {3, "F4", -1},
    {4, "F5", -1},           {5, "F6", -1},           {6, "F7", -1},           {7, "F8", -1},
    {8, "F9", -1},           {9, "F10", -1},          {10, "F11", -1},         {11, "F12", -1},
    {12, "Ctrl+A", -1},      {13, "Ctrl+B", -1},      {14, "Ctrl+C", -1},      {15, "Ctrl+D", -1},
    {16, "Ctrl+E", -1},      {17, "Ctrl+F", -1},      {18, "Ctrl+G", -1},      {19, "Ctrl+H", -1},
    {20, "Ctrl+I", -1},      {21, "Ctrl+J", -1},      {22, "Ctrl+K", -1},      {23, "Ctrl+L", -1},
    {24, "Ctrl+M", -1},      {25, "Ctrl+N", -1},      {26, "Ctrl+O", -1},      {27, "Ctrl+P", -1},
    {28, "Ctrl+Q", -1},      {29, "Ctrl+R", -1},      {30, "Ctrl+S", -1},      {31, "Ctrl+T", -1},
    {32, "Ctrl+U", -1},      {33, "Ctrl+V", -1},      {34, "Ctrl+W", -1},      {35, "Ctrl+X", -1},
    {36, "Ctrl+Y", -1},      {37, "Ctrl+Z", -1},      {38, "Ctrl+0", -1},      {39, "Ctrl+1", -1},
    {40, "Ctrl+2", -1},      {41, "Ctrl+3", -1},      {42, "Ctrl+4", -1},      {43, "Ctrl+5", -1},
    {44, "Ctrl+6", -1},      {45, "Ctrl+7", -1},      {46, "Ctrl+8", -1},      {47, "Ctrl+9", -1},
    {48, "PageUp", -1},      {49, "PageDown", -1},    {50, "End", -1},         {51, "Home", -1},
    {52, "Shift+←", -1},     {53, "Shift+↑", -1},     {54, "Shift+→", -1},     {55, "Shift+↓", -1},
    {56, "Ctrl++", -1},      {57, "Ctrl+-", -1},      {58, "Alt+Ctrl+0", -1},  {59, "Ctrl+←", -1},
    {60, "Ctrl+↑", -1},      {61, "Ctrl+→", -1},      {62, "Ctrl+↓", -1},      {63, "Delete", -1},
    {64, "Shift+Delete", -1},
};

// Each row's id and function are the same number, and that number is the value in
// BrelmonteFunctionId, so a new function needs a row here, an enumerator there and a higher
// kNameCount. With fewer rows than kNameCount the language fills the rest with zeros: entries of
// id 0 and null text that would sort beside the real entry 0.
const BrelmonteFunction::Entry BrelmonteFunctionStr::kNames[kNameCount] = {
    {0, "プレビューに反映", 0},
    {1, "現像と保存", 1},
    {2, "現像予約コマの一括現像", 2},
    {3, "現像予約", 3},
    {4, "全てのコマを現像予約", 4},
    {5, "全てのコマの現像予約を解除", 5},
    {6, "現像バッチ処理登録", 6},
    {7, "露出補正ツール", 7},
    {8, "グレーバランスツール", 8},
    {9, "肌色指定ツール", 9},
    {10, "元に戻す", 10},
    {11, "やり直し", 11},
    {12, "ヘルプの参照", 12},
    {13, "1つ前のコマへ", 13},
    {14, "次のコマへ", 14},
    {15, "ファイルを開く", 15},
    {16, "フォルダを開く", 16},
    {17, "拡大(+)", 17},
    {18, "縮小(-)", 18},
    {19, "25%表示", 19},
    {20, "50%表示", 20},
    {21, "100%表示", 21},
    {22, "200%表示", 22},
    {23, "400%表示", 23},
    {24, "全体表示", 24},
    {25, "フィット表示", 25},
    {26, "ズームツール", 26},
    {27, "手のひらツール", 27},
    {28, "ルーペツール [拡大+]", 28},
    {29, "ルーペツール [縮小-]", 29},
    {30, "現像パラメータの初期化", 30},
    {31, "全てのコマのParameterの初期化", 31},
    {32, "全てのコマに現在のParameterをCopy", 32},
    {33, "ページアップ", 33},
    {34, "ページダウン", 34},
    {35, "先頭ページ表示", 35},
    {36, "最終ページ表示", 36},
    {37, "トーンカーブ", 37},
    {38, "ヒストグラム", 38},
    {39, "削除予約", 39},
    {40, "コピー・移動予約", 40},
    {41, "現像予約", 41},
    {42, "削除予約されたItemの削除", 42},
    {43, "削除予約コマの削除", 43},
    {44, "すべてのコマを選択", 44},
    {45, "画像の回転 +90°", 45},
    {46, "画像の回転 -90°", 46},
    {47, "現像パラメータの貼り付け", 47},
    {48, "現像パラメータのコピー", 48},
    {49, "現像パラメータの読込", 49},
    {50, "現像パラメータの保存", 50},
    {51, "ユーザーマーク1[青]のコマを選択", 51},
    {52, "ユーザーマーク2[緑]のコマを選択", 52},
    {53, "ユーザーマーク3[赤]のコマを選択", 53},
    {54, "削除予約のコマを選択", 54},
    {55, "コピー・移動予約のコマを選択", 55},
    {56, "現像予約のコマを選択", 56},
    {57, "現像パラメータの部分貼り付け", 57},
    {58, "プレビュー表示", 58},
    {59, "サムネイル表示", 59},
    {60, "表示モードの変更", 60},
    {61, "選択されたアイテムの削除", 61},
    {62, "選択コマの削除", 62},
    {63, "コピー予約コマのコピー", 63},
    {64, "移動予約コマの移動", 64},
    {65, "選択コマのコピー", 65},
    {66, "選択コマの移動", 66},
    {67, "一時登録1の現像パラメータを設定", 67},
    {68, "一時登録2の現像パラメータを設定", 68},
    {69, "一時登録3の現像パラメータを設定", 69},
    {70, "一時登録4の現像パラメータを設定", 70},
    {71, "全処理対象画像のサムネイル作成", 71},
    {72, "全処理対象画像のThumbnail(mvi)の削除", 72},
    {73, "トリミング領域設定", 73},
    {74, "Triming領域解除", 74},
    {75, "Triming領域にFit表示する", 75},
    {76, "選択の反転", 76},
    {77, "選択コマの一括リネーム", 77},
    {78, "Triming領域を固定縦横比に設定する", 78},
    {79, "選択コマの一括現像", 79},
    {80, "トリミング領域の初期化", 80},
    {81, "RAWに記録されている全ての領域を有効にする", 81},
    {82, "簡易プレビュー", 82},
    {83, "トーンカーブの構成点追加", 83},
    {84, "ドラッグ版回転", 84},
    {85, "グリッド表示", 85},
    {86, "アクセス履歴の削除", 86},
    {87, "印刷", 87},
};

namespace {

// Order for qsort by ascending id, the order Find relies on. Two entries with the same id compare
// equal, and qsort promises no order between them, so ids must be unique within a table for Find
// to give a fixed answer.
int CompareIds(const void* a, const void* b) {
  // The difference of two 32-bit ids can need 33 bits, so it is taken in 64 bits and only its sign
  // is returned.
  const int64_t d = int64_t(static_cast<const BrelmonteFunction::Entry*>(a)->id) -
                    int64_t(static_cast<const BrelmonteFunction::Entry*>(b)->id);
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}

}  // namespace

BrelmonteFunction::BrelmonteFunction() = default;

// Frees just what the ownership flags mark as its own; the texts are static data and are never
// freed. The mirrored count is written one last time here, so the integer given to
// SetExternalCount must outlive this object or be detached with null first.
BrelmonteFunction::~BrelmonteFunction() {
  if (ownsNameTable_) delete nameTable_;
  nameTable_ = nullptr;
  if (ownsKeyTable_) delete keyTable_;
  keyTable_ = nullptr;
  if (ownsEntries_) delete[] entries_;
  entries_ = nullptr;
  count_ = 0;
  if (externalCount_) *externalCount_ = 0;
}

// The new target gets the current count at once, later changes through Fill. A target set before
// is simply let go and keeps the last value written to it.
void BrelmonteFunction::SetExternalCount(int32_t* out) {
  externalCount_ = out;
  if (externalCount_) *externalCount_ = count_;
}

// Fill gets its source through this virtual call, so the one copy-and-sort routine serves all
// three classes. The call must come after construction, since inside the base constructor it would
// still pick the context menu; that is why filling is left to Init.
const BrelmonteFunction::Entry* BrelmonteFunction::StaticTable(int32_t* count) const {
  *count = kContextMenuCount;
  return kContextMenu;
}

const BrelmonteFunction::Entry* BrelmonteFunctionKey::StaticTable(int32_t* count) const {
  *count = kKeyCount;
  return kKeys;
}

const BrelmonteFunction::Entry* BrelmonteFunctionStr::StaticTable(int32_t* count) const {
  *count = kNameCount;
  return kNames;
}

// Replaces the working copy with a fresh sorted one. The old copy goes first and the count drops
// to 0, so a failed allocation leaves an empty table in which Find meets no entry, not a stale
// one. Pointers got earlier from GetEntries are invalid after this call.
int16_t BrelmonteFunction::Fill() {
  int32_t n = 0;
  const Entry* table = StaticTable(&n);
  if (ownsEntries_) delete[] entries_;
  entries_ = nullptr;
  count_ = 0;
  ownsEntries_ = 1;
  int16_t status = 0;
  if (n > 0) {
    entries_ = new (std::nothrow) Entry[size_t(n)];
    if (entries_) {
      // A byte copy is enough because an entry holds two numbers and a pointer; both copies share
      // the static text.
      std::memcpy(entries_, table, sizeof(Entry) * size_t(n));
      std::qsort(entries_, size_t(n), sizeof(Entry), CompareIds);
      // Set only once the entries are copied and sorted, as Find trusts the count to cover sorted
      // entries.
      count_ = n;
    } else {
      status = -1;
    }
  }
  // Done on the failure path too, so the mirror then shows 0.
  if (externalCount_) *externalCount_ = count_;
  return status;
}

// The table is made once and kept; a later call returns 0 without refilling it. The ownership flag
// is set before Init, so the destructor frees the table even when filling it fails.
int16_t BrelmonteFunction::MakeKeyTable() {
  if (keyTable_) return 0;
  keyTable_ = new (std::nothrow) BrelmonteFunctionKey;
  if (!keyTable_) return -1;
  ownsKeyTable_ = 1;
  return keyTable_->Init(false);
}

int16_t BrelmonteFunction::MakeNameTable() {
  if (nameTable_) return 0;
  nameTable_ = new (std::nothrow) BrelmonteFunctionStr;
  if (!nameTable_) return -1;
  ownsNameTable_ = 1;
  return nameTable_->Init(false);
}

// Calling it again refills the entries but keeps the key and name tables already there. A failure
// ends the sequence: without the key table the name table is not tried.
int16_t BrelmonteFunction::Init(bool withTables) {
  int16_t status = Fill();
  if (status != 0 || !withTables) return status;
  status = MakeKeyTable();
  if (status != 0) return status;
  return MakeNameTable();
}

// The flag is ignored here and in the class below: a key or name table holds its own entries and
// builds no further tables inside itself.
int16_t BrelmonteFunctionKey::Init(bool /*withTables*/) { return Fill(); }
int16_t BrelmonteFunctionStr::Init(bool /*withTables*/) { return Fill(); }

// Binary search over the half-open range from low up to, but not including, high. For id 41 in the
// context menu it looks at indexes 24 (id 36), 36 (83), 30 (71), 27 (51) and 26, which matches. Id
// 9 lies in a gap and gives -1, as does an empty table.
int32_t BrelmonteFunction::Find(int32_t id) const {
  int32_t low = 0, high = count_;
  while (low < high) {
    const int32_t mid = (high - low) / 2 + low;
    if (id > entries_[mid].id) low = mid + 1;
    else if (id < entries_[mid].id) high = mid;
    else return mid;
  }
  return -1;
}

// A set assignment wins over the global one. The pointer leads into an object owned elsewhere, so
// it is fetched for each hint and not stored; null means there is neither.
const QonGKeyAssign* BrelmonteFunction::KeyAssign() const {
  if (keyAssign_) return keyAssign_;
  QonGGlobal* g = GetQonGGlobal();
  return g ? &g->environment.KeyAssign : nullptr;
}

// The result -1 stands both for an unknown id and for an entry that runs no function, such as id
// 4.
int32_t BrelmonteFunction::GetFunction(int32_t id) const {
  const int32_t i = Find(id);
  return i < 0 ? -1 : entries_[i].function;
}

std::string BrelmonteFunction::GetText(int32_t id, bool withKeyHint) const {
  const int32_t i = Find(id);
  if (i < 0 || !entries_[i].text) return std::string();
  std::string text = entries_[i].text;
  // Without the hint the stored text comes back whole, including a built-in key part after its
  // tab.
  if (!withKeyHint) return text;
  const size_t tab = text.find('\t');
  // Text without a tab gets no key shown, even when its function has one: id 11 stays as it is
  // although it runs function 25.
  if (tab == std::string::npos || tab == 0) return text;
  // The built-in key is cut off before the assignment is looked at, so from here on every early
  // return gives text without a key, not one that may no longer apply. Id 41 holds "Ctrl+S" after
  // its tab; if key 8 is the first key of function 1, the result ends in a tab and "F9".
  text.resize(tab);
  const int32_t function = entries_[i].function;
  const QonGKeyAssign* assign = KeyAssign();
  if (function < 0 || !assign) return text;
  bool anyKey = false;
  for (int32_t f = 0; f < kFunctionCount && !anyKey; ++f) anyKey = assign->GetKeyCount(f) > 0;
  if (!anyKey || assign->GetKeyCount(function) < 1) return text;
  // Only the first key is shown. Its number is the item id in the key table, so 30 reads "Ctrl+S".
  const int32_t key = assign->GetKey(function, 0);
  std::string name;
  if (keyTable_) name = keyTable_->GetText(key, false);
  else {
    // After Init(false) there is no kept key table, so one is filled for this single lookup. If
    // that fails it stays empty, the name comes back empty and the text is returned without a key.
    BrelmonteFunctionKey keys;
    keys.Init(false);
    name = keys.GetText(key, false);
  }
  if (name.empty()) return text;
  return text + "\t" + name;
}
