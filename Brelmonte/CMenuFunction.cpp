// The main menu's function table and menu bar.
#include "Brelmonte/CMenuFunction.h"

#include <string>

// Defines the main menu's commands as a fixed table and builds the menu bar from it. A row joins
// an item id with its text and a function number, -1 where it names no function. Init fills the
// object through the base class and can add a key table, while CreateMenuBar is static and reads
// the rows directly, so it needs no object. Commands missing from the table bring their own text
// where their menu is put together. The rows must agree with kEntryCount: a longer list does not
// compile, a shorter one leaves zeroed rows at the end.
const BrelmonteFunction::Entry CMenuFunction::kMainMenu[kEntryCount] = {
    {32808, "ファイルを開く(&O)...\tCtrl+O", 15},
    {32809, "フォルダを開く(&D)...\tCtrl+F", 16},
    {32814, "現像と保存(&S)...\tCtrl+S", 1},
    {32813, "現像予約コマの一括現像(&V)...", 2},
    {32966, "選択コマの一括現像...", 79},
    {32924, "閉じる", -1},
    {32861, "現像パラメータの読込(&R)...", 49},
    {32862, "現像パラメータの保存...", 50},
    {32863, "削除予約コマの削除(&E)", -1},
    {32864, "コピー予約コマのコピー(&C)...", -1},
    {32865, "移動予約コマの移動(&M)...", -1},
    {32942, "選択コマの削除\tDel", 62},
    {32943, "選択コマのコピー", -1},
    {32944, "選択コマの移動", -1},
    {32960, "選択コマの一括リネーム", 77},
    {57665, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", -1},
    {32836, "元に戻す(&U)\tCtrl+Z", 10},
    {32837, "やり直し(&R)\tCtrl+Y", 11},
    {32931, "すべてのコマを選択\tCtrl+A", 44},
    {32935, "削除予約のコマを選択", 54},
    {32936, "コピー・移動予約のコマを選択", 55},
    {32937, "現像予約のコマを選択", 56},
    {32932, "ユーザーマーク1[青]のコマを選択", 51},
    {32933, "ユーザーマーク2[緑]のコマを選択", 52},
    {32934, "ユーザーマーク3[赤]のコマを選択", 53},
    {32950, "選択の反転", 76},
    {32866, "現像パラメータのコピー(&C)\tCtrl+C", 48},
    {32867, "現像パラメータの貼り付け(&P)\tCtrl+V", 47},
    {32928, "現像パラメータの部分貼り付け...", 57},
    {32868, "現像パラメータの初期化(&O)\tCtrl+X", 30},
    {32973, "トリミング領域の初期化(&T)", 80},
    {32811, "画像の回転 +90°\tCtrl+R", 45},
    {32829, "画像の回転 -90°\tCtrl+E", 46},
    {32895, "フィット表示", 25},
    {32888, "ズームツール", 26},
    {32889, "ルーペツール [拡大+]", 28},
    {32890, "ルーペツール [縮小-]", 29},
    {32891, "手のひらツール", 27},
    {32819, "露出補正ツール\tF2", 7},
    {32820, "グレーバランスツール\tF3", 8},
    {32918, "肌色指定ツール\tF4", 9},
    {32859, "トーンカーブ(&T)\tCtrl+M", 37},
    {32841, "ヒストグラム(&H)\tCtrl+H", 38},
    {32938, "警告しない", -1},
    {32939, "ハイライト警告する", -1},
    {32940, "シャドー警告する", -1},
    {32941, "ハイライト/シャドー警告する", -1},
    {32959, "トリミング領域設定", -1},
    {32870, "表示設定(&D)...", -1},
    {32816, "プレビュー表示", 58},
    {32817, "サムネイル表示", 59},
    {32916, "前のコマへ\tF11", 13},
    {32917, "次のコマへ\tF12", 14},
    {32872, "選択されているコマの現像パラメータをすべてのコマに設定(&A)", 32},
    {32874, "すべてのコマの現像パラメータの初期化(&I)", 31},
    {32875, "現像パラメータを一時登録1", -1},
    {32876, "現像パラメータを一時登録2", -1},
    {32877, "現像パラメータを一時登録3", -1},
    {32878, "現像パラメータを一時登録4", -1},
    {32879, "一時登録1の現像パラメータを設定", 67},
    {32880, "一時登録2の現像パラメータを設定", 68},
    {32881, "一時登録3の現像パラメータを設定", 69},
    {32882, "一時登録4の現像パラメータを設定", 70},
    {32920, "すべてのコマを現像予約(&A)", 4},
    {32921, "すべてのコマの現像予約の解除(&R)", 5},
    {32883, "現像結果保存設定(&E)...", -1},
    {32870, "表示設定(&D)...", -1},
    {32884, "機能設定(&F)...", -1},
    {32927, "トラブル・シューティング設定(&T)...", -1},
    {32946, "全処理対象画像のサムネイル作成", -1},
    {57670, "ヘルプの参照(&H)\tF1", 12},
    {32885, "MORVELIN WEB サイト表示", -1},
    {32929, "サムネイルの初期化", -1},
    {32930, "ユーザー設定ファイルの初期化", -1},
    {32894, "バージョン情報 (&A)...", -1},
    {32967, "25%(&1)", 19},
    {32968, "50%(&2)", 20},
    {32969, "100%(&0)\tShift+→", 21},
    {32970, "200%(&5)", 22},
    {32971, "400%(&7)", 23},
    {32972, "全体表示(&F)\tShift+←", 24},
};

CMenuFunction::~CMenuFunction() = default;

const BrelmonteFunction::Entry* CMenuFunction::StaticTable(int32_t* count) const {
  *count = kEntryCount;
  // The table is static, so the pointer stays valid for the whole run; count is written without a
  // check and must not be null.
  return kMainMenu;
}

// Fill comes first, and a status other than 0 is handed back unchanged without building the key
// table. With withTables false the result of Fill is the whole answer.
int16_t CMenuFunction::Init(bool withTables) {
  const int16_t status = Fill();
  if (status != 0 || !withTables) return status;
  return MakeKeyTable();
}

namespace {

// One menu of the bar: ids from the table (0 = separator), or a text of
// their own for the commands the table lacks.
struct Item {
  uint32_t id;
  const char* text;  // null: the table's text
};

// Searches from the top and takes the first match. 32870 stands in the table twice, so a changed
// text has to be changed in both rows or the second one is ignored here.
const char* TableText(uint32_t id) {
  for (const BrelmonteFunction::Entry& e : CMenuFunction::kMainMenu)
    if (uint32_t(e.id) == id) return e.text;
  return "";
}

// Builds a flat menu in list order. {32808, nullptr} takes its text from the table, {32964, "印刷"}
// shows its own, and {0, nullptr} becomes a separator. Submenus cannot be expressed in an Item, so
// callers append them afterwards.
plat::MenuPtr MakeMenu(std::initializer_list<Item> items) {
  plat::MenuPtr m = plat::Menu::Create();
  for (const Item& i : items) {
    if (i.id == 0) m->AppendSeparator();
    else m->AppendMenu(plat::kMfString, i.id, i.text ? i.text : TableText(i.id));
  }
  return m;
}

}  // namespace

// Builds the popups first and hangs them into the bar at the end. Some ids occur in two menus:
// 32870 in View and Settings, 32959 in View and debug, 32960 in File and debug. Code that looks an
// item up by its id must therefore reckon with a second one.
plat::MenuPtr CMenuFunction::CreateMenuBar() {
  // 32964 has no row in the table and so carries its text here; the exit command does have one.
  plat::MenuPtr file = MakeMenu({{32808, nullptr}, {32809, nullptr}, {32924, nullptr}, {0, nullptr},
                                 {32814, nullptr}, {32813, nullptr}, {32966, nullptr}, {0, nullptr},
                                 {32861, nullptr}, {32862, nullptr}, {0, nullptr},
                                 {32863, nullptr}, {32864, nullptr}, {32865, nullptr}, {0, nullptr},
                                 {32942, nullptr}, {32943, nullptr}, {32944, nullptr}, {32960, nullptr},
                                 {0, nullptr}, {32964, "印刷"}, {0, nullptr}, {kExitCommand, nullptr}});

  // The four store commands have no function number in the table, whereas the recall commands
  // below run from 67 to 70: slot 2 is stored by 32876 and recalled by 32880, function 68.
  plat::MenuPtr registerMenu = MakeMenu({{32875, nullptr}, {32876, nullptr}, {32877, nullptr}, {32878, nullptr}});
  plat::MenuPtr recallMenu = MakeMenu({{32879, nullptr}, {32880, nullptr}, {32881, nullptr}, {32882, nullptr}});
  // The list ends with a separator because the two submenus follow directly after it.
  plat::MenuPtr edit = MakeMenu({{32836, nullptr}, {32837, nullptr}, {0, nullptr}, {32931, nullptr},
                                 {32950, nullptr}, {32935, nullptr}, {32936, nullptr}, {32937, nullptr},
                                 {32932, nullptr}, {32933, nullptr}, {32934, nullptr}, {0, nullptr},
                                 {32866, nullptr}, {32867, nullptr}, {32928, nullptr}, {32868, nullptr},
                                 {32973, nullptr}, {0, nullptr}});
  edit->AppendPopup(plat::kMfString, registerMenu, "現像パラメータの一時登録");
  edit->AppendPopup(plat::kMfString, recallMenu, "一時登録の現像パラメータを設定");
  edit->AppendSeparator();
  // The rest of the menu comes after the submenus, so it cannot be part of the list above; 0 again
  // stands for a separator.
  for (uint32_t id : {32872u, 32874u, 0u, 32920u, 32921u}) {
    if (id == 0) edit->AppendSeparator();
    else edit->AppendMenu(plat::kMfString, id, TableText(id));
  }

  // The function numbers do not follow the ids throughout: 32889 has 28 and 32890 has 29, but
  // 32891 has 27. The number must be read from the table, not computed from the id.
  plat::MenuPtr zoom = MakeMenu({{32895, nullptr}, {32888, nullptr}, {32889, nullptr}, {32890, nullptr},
                                 {32891, nullptr}, {0, nullptr}, {32967, nullptr}, {32968, nullptr},
                                 {32969, nullptr}, {32970, nullptr}, {32971, nullptr}, {32972, nullptr}});
  // The items stand in the order of the warning modes 0 to 3: none, highlight, shadow, both.
  plat::MenuPtr warning = MakeMenu({{32938, nullptr}, {32939, nullptr}, {32940, nullptr}, {32941, nullptr}});
  // Only 32859 and 32841 have rows in the table; the other windows need their text here.
  plat::MenuPtr tools = MakeMenu({{32859, nullptr}, {32948, "トーンカーブ(RGB)"}, {32841, nullptr},
                                  {32949, "Exif情報の表示"}, {32945, "ハイライトコントローラ"},
                                  {32952, "ホットピクセル除去"}, {32953, "WBターゲット"}, {32962, "WBターゲット2"},
                                  {32974, "カラーマッチング"}, {32975, "ピクセル情報"}});
  plat::MenuPtr view = MakeMenu({{32817, nullptr}, {32816, nullptr}, {0, nullptr}, {32916, nullptr},
                                 {32917, nullptr}, {0, nullptr}});
  view->AppendPopup(plat::kMfString, zoom, "プレビューの操作モード");
  view->AppendSeparator();
  for (uint32_t id : {32811u, 32829u, 0u, 32819u, 32820u, 32918u}) {
    if (id == 0) view->AppendSeparator();
    else view->AppendMenu(plat::kMfString, id, TableText(id));
  }
  // Automatic exposure of the current frame beside the exposure tools;
  // only the average metering has an operation, the other two stay greyed.
  view->AppendPopup(plat::kMfString,
                    MakeMenu({{32955, "自動露出(平均測光)"}, {32956, "自動露出(中央重点平均測光)"},
                              {32957, "自動露出(評価測光)"}}),
                    "自動露出");
  // The same command is offered once more at the end of the debug menu.
  view->AppendMenu(plat::kMfString, 32959, TableText(32959));
  view->AppendSeparator();
  view->AppendPopup(plat::kMfString, warning, "ハイライト/シャドー警告");
  view->AppendPopup(plat::kMfString, tools, "ツールウィンドウ");
  view->AppendSeparator();
  view->AppendMenu(plat::kMfString, 32870, TableText(32870));

  plat::MenuPtr settings = MakeMenu({{32883, nullptr}, {32870, nullptr}, {32884, nullptr}, {32927, nullptr},
                                     {32963, "キー設定..."}, {0, nullptr}, {32946, nullptr}, {32929, nullptr},
                                     {32930, nullptr}});
  plat::MenuPtr help = MakeMenu({{57670, nullptr}, {32885, nullptr}, {0, nullptr}, {32894, nullptr}});

  plat::MenuPtr orientation = plat::Menu::Create();
  static const char* const kOrientations[8] = {
      "1:TOPLEFT_TO_TOPRIGHT( 0°)",       "2:TOPRIGHT_TO_TOPLEFT( 0°)",
      "3:BOTTOMRIGHT_TO_BOTTOMLEFT(180°)", "4:BOTTOMLEFT_TO_BOTTOMRIGHT(180°)",
      "5:LEFTTOP_TO_RIGHTTOP(90°)",       "6:RIGHTTOP_TO_RIGHTBOTTOM(90°)",
      "7:RIGHTBOTTOM_TO_LEFTBOTTOM(270°)", "8:BOTTOMLEFT_TO_TOPLEFT(270°)"};
  // The ids run from 32784 to 32791 and the number in the text is one higher than i: i = 5 gives
  // 32789 with "6:". The range is full, since 32792 is already the first engine switch.
  for (uint32_t i = 0; i < 8; ++i) orientation->AppendMenu(plat::kMfString, 32784 + i, kOrientations[i]);
  plat::MenuPtr debug = MakeMenu({{32773, "実行時間のレポート(タイムクリティカル)"}, {32774, "実行時間の計測"},
                                  {0, nullptr}, {32771, "1/1 現像"}, {32793, "1/2 現像"}, {32772, "1/4 現像"},
                                  {32802, "ThreadTest"}, {0, nullptr}, {32775, "TIFF への書き出し"},
                                  {32776, "JPEG への書き出し"}, {32961, "リニア書き出し"},
                                  {32976, "シェーディングテスト書き出し"}, {32779, "ダンプの作成"},
                                  {32780, "マッピングダンプ作成"}, {0, nullptr}});
  debug->AppendPopup(plat::kMfString, orientation, "ユーザー回転情報");
  debug->AppendSeparator();
  // The engine's switches, with the develop-gain and white-balance methods
  // of the chains, and the self-tests each in a submenu: the menu fits
  // under the bar of an 800 x 600 screen.
  static const char* const kMethods[3] = {"デモザイク前", "オート", "最終段"};
  plat::MenuPtr gain = plat::Menu::Create(), wb = plat::Menu::Create();
  // Both submenus share the three texts but not the ids: i = 2 gives 32798 for the gain and 32801
  // for the white balance. A fourth method would make the gain ids run into 32799 and the
  // white-balance ids into 32802, which is taken as well.
  for (uint32_t i = 0; i < 3; ++i) {
    gain->AppendMenu(plat::kMfString, 32796 + i, kMethods[i]);
    wb->AppendMenu(plat::kMfString, 32799 + i, kMethods[i]);
  }
  plat::MenuPtr engine = MakeMenu({{32792, "NEW エンジン使用"}, {32794, "キャッシュ使用"}});
  engine->AppendPopup(plat::kMfString, gain, "現像ゲイン方式");
  engine->AppendPopup(plat::kMfString, wb, "ホワイトバランス方式");
  engine->AppendMenu(plat::kMfString, 32804, "スレッド分割現像");
  plat::MenuPtr tests = MakeMenu({{32806, "RAW 現像信頼性テスト"}, {32835, "サブイメージの取り出し"}, {0, nullptr},
                                  {32795, "リニアマトリックス生成"}, {32919, "自動リニアマトリックス生成"}});
  debug->AppendPopup(plat::kMfString, engine, "現像エンジン");
  debug->AppendPopup(plat::kMfString, tests, "テスト機能");
  debug->AppendSeparator();
  // The detailed develop dialog in the panel's place, then the file list.
  for (const Item& i : {Item{32807, "詳細ＵＩ使用"}, Item{32951, "ファイル情報リストの作成"}, Item{32960, nullptr},
                        Item{32959, nullptr}})
    debug->AppendMenu(plat::kMfString, i.id, i.text ? i.text : TableText(i.id));

  // The order here fixes the positions: File 0, Edit 1, View 2, Settings 3, Help 4, debug 5. With
  // the debug menu last, taking it off leaves the positions of the others as they are.
  plat::MenuPtr bar = plat::Menu::Create();
  bar->AppendPopup(plat::kMfString, file, "ファイル(&F)");
  bar->AppendPopup(plat::kMfString, edit, "編集(&E)");
  bar->AppendPopup(plat::kMfString, view, "表示(&V)");
  bar->AppendPopup(plat::kMfString, settings, "設定(&O)");
  bar->AppendPopup(plat::kMfString, help, "ヘルプ(&H)");
  bar->AppendPopup(plat::kMfString, debug, "デバッグ・テスト機能");
  return bar;
}
