// The trouble-shooting settings (template 166, "トラブル・シューティング設定").
#include "Brelmonte/CDlgTroubleSetting.h"

#include "ui/DataExchange.h"

// Builds and runs a modal dialog of four check boxes over a private copy of the settings. The
// constructor fills the copy, OnInitDialog turns it into check states, and OnOK writes the states
// back before it ends the dialog; until then the copy keeps what it was given. Three boxes travel
// through int members and DoDataExchange, while the slow box has no member and is set and read by
// button messages.
plat::DialogTemplate CDlgTroubleSetting::Template166() {
  using namespace plat;
  DialogTemplateBuilder b("トラブル・シューティング設定", 345, 281,
                          kWsPopup | kWsCaption | kWsSysMenu | kDsModalFrame | kDsCenter);
  b.Font("ＭＳ Ｐゴシック", 9);
  const uint32_t tab = kWsTabStop;
  b.GroupBox(kNoControlId, "トラブル・シューティング", 7, 7, 331, 248);
  b.CheckBox(kIdPlainAccess, "メモリ･マップ形式でファイルをアクセスしない", 15, 21, 300, 10, tab);
  b.Label(1027,
          "チェックすると、ファイル･アクセスのパフォーマンスが低下します。\nこの設定は一部のデバイス･ドライバがメモリ･"
          "マップ形式でのファイル･アクセスを正しく処理できない問題を回避するためのものです。通常はチェックしないでくださ"
          "い。",
          24, 33, 306, 37);
  b.CheckBox(kIdNoParallel, "現像処理時の並列処理を禁止する", 15, 73, 300, 10, tab);
  b.Label(1029,
          "チェックすると、現像処理時の並列処理を禁止します。このため、マルチプロセッサ(HyperThread(R)含む)環境では現像"
          "速度が低下します。現像処理中に他のアプリケーションを快適に使いたい場合や、現像処理でエラーが発生する問題を回"
          "避するためのものです。通常はチェックしないでください。",
          24, 85, 306, 49);
  b.CheckBox(kIdSlow, "現像処理をゆっくり行う", 15, 137, 300, 10, tab);
  b.Label(1033,
          "チェックすると、現像処理をゆっくりと行います。本ツールは非常に高負荷のアプリケーションであるため、ＣＰＵが熱暴"
          "走したり、メモリエラーが発生したりする障害が報告されています。これらのＰＣ環境の問題を確認するためのモードで"
          "す。\n通常はチェックしないでください。",
          24, 149, 306, 49);
  b.CheckBox(kIdStripMaker, "EXIF情報のメーカー名を削除する", 15, 201, 300, 10, tab);
  b.Label(1031,
          "チェックすると、現像結果のJPEG/TIFFに格納されるEXIF情報から“メーカー名”を削除します。\n一部の画像閲覧ツール等で"
          "EXIF情報が正しく表示できない問題を回避するためのものです。\n通常はチェックしないでください。",
          24, 213, 306, 37);
  b.PushButton(kIdCancel, "ｷｬﾝｾﾙ", 234, 261, 50, 14, tab);
  b.DefPushButton(kIdOk, "OK", 288, 261, 50, 14, tab);
  return b.Build();
}

CDlgTroubleSetting::CDlgTroubleSetting(const QonGEnvironment& settings, plat::WindowHandle parent)
    : parent_(parent) {
  settings_.Assign(settings);
}

void CDlgTroubleSetting::DoDataExchange(plat::DataExchange& dx) {
  dx.Check(kIdStripMaker, stripMaker_);
  dx.Check(kIdNoParallel, noParallel_);
  dx.Check(kIdPlainAccess, plainAccess_);
}

bool CDlgTroubleSetting::OnInitDialog() {
  // Two boxes are worded as prohibitions, so their values are turned round: UseMultiThread true
  // leaves its box clear. An access method other than MEMORYMAPPED ticks the first box, and OK
  // then stores NORMAL.
  plainAccess_ = settings_.FileAccessMethod != QonGEnvironment::MEMORYMAPPED ? 1 : 0;
  noParallel_ = settings_.UseMultiThread ? 0 : 1;
  stripMaker_ = settings_.StripMakeTag ? 1 : 0;
  // The three members must be set before this call, or the boxes would show the zeros they start
  // with.
  QonNResizeDialog::OnInitDialog();  // the members to the controls
  if (plat::Window* slow = Control(kIdSlow))
    slow->SendMessage(plat::kBmSetCheck, settings_.bSlowDevelopment ? plat::kBstChecked : plat::kBstUnchecked);
  return true;
}

void CDlgTroubleSetting::OnOK() {
  // If the transfer from the controls fails, the dialog stays open and the copy is unchanged.
  if (!UpdateData(true)) return;
  settings_.FileAccessMethod = plainAccess_ != 0 ? QonGEnvironment::NORMAL : QonGEnvironment::MEMORYMAPPED;
  settings_.UseMultiThread = noParallel_ == 0;
  settings_.StripMakeTag = stripMaker_ != 0;
  if (plat::Window* slow = Control(kIdSlow)) settings_.bSlowDevelopment = slow->SendMessage(plat::kBmGetCheck) == plat::kBstChecked;
  EndDialog(plat::kIdOk);
}
