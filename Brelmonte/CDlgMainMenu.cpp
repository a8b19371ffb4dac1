// The main dialog's context-menu table and its key hints.
#include "Brelmonte/CDlgMainMenu.h"

#include <algorithm>
#include <iterator>

#include "QonG/QonGKeyAssign.h"

namespace cdlgmain {
namespace {

// Sorted by id.
const MenuEntry kEntries[] = {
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

}  // namespace

const MenuEntry* FindMenuEntry(int32_t id) {
  const auto* end = std::end(kEntries);
  const auto* it = std::lower_bound(std::begin(kEntries), end, id,
                                    [](const MenuEntry& e, int32_t v) { return e.id < v; });
  return it != end && it->id == id ? it : nullptr;
}

int32_t MenuFunction(int32_t id) {
  const MenuEntry* e = FindMenuEntry(id);
  return e ? e->function : -1;
}

std::string MenuText(int32_t id, const QonGKeyAssign& keys) {
  const MenuEntry* e = FindMenuEntry(id);
  if (e == nullptr || e->text == nullptr) return std::string();
  std::string text = e->text;
  const size_t tab = text.find('\t');
  if (tab == std::string::npos || tab == 0) return text;
  text.resize(tab);
  if (e->function >= 0 && keys.GetKeyCount(e->function) > 0) {
    const char* name = QonGEnvironmentBase::GetKeyName(keys.GetKey(e->function, 0));
    if (name != nullptr && *name != '\0') {
      text += '\t';
      text += name;
    }
  }
  return text;
}

}  // namespace cdlgmain
