// The pixel layout of a raw file without header, asked in one modal dialog.
#include "Brelmonte/CDlgPSRawSet.h"

#include "ui/ControlMessages.h"
#include "ui/DataExchange.h"

// Asks for the layout of a headerless raw image and leaves the answers in public members.
// DoDataExchange ties the number fields and the combo index to those members. Sample depth and
// byte order have no field of their own: OnSelchangeDepth derives them when the user picks another
// depth item. A caller that presets m_depthIndex must therefore preset m_bitsPerSample and
// m_bigEndian to match, because opening the dialog does not derive them.
const char* const CDlgPSRawSet::kDepthTexts[kDepthItems] = {"8bit(Big)",  "8bit(Little)",  "12bit(Big)",
                                                             "12bit(Little)", "16bit(Big)", "16bit(Little)"};
// Runs parallel to kDepthTexts and is attached to the combo items as their data. A new item must
// keep the alternation of big and little, since the byte order is read from the index.
const int32_t CDlgPSRawSet::kDepthBits[kDepthItems] = {8, 8, 12, 12, 16, 16};

plat::DialogTemplate CDlgPSRawSet::Template144() {
  plat::DialogTemplateBuilder b("汎用フォーマットオプション", 236, 206,
                                plat::kWsPopup | plat::kWsCaption | plat::kWsSysMenu | plat::kDsModalFrame |
                                    plat::kDsCenter);
  b.Font("ＭＳ Ｐゴシック", 9);
  const uint32_t edit = plat::kEsAutoHScroll | plat::kWsBorder | plat::kWsTabStop;
  struct Row {
    const char* label;
    int32_t id;
  };
  // Left column: the layout of the pixels; right column: levels and optics.
  static const Row kLeft[] = {{"幅", kIdWidth}, {"高さ", kIdHeight}, {"ヘッダーサイズ", kIdHeaderSize},
                              {"ラインサイズ", kIdLineSize}};
  int32_t y = 10;
  for (const Row& r : kLeft) {
    b.Label(plat::kNoControlId, r.label, 7, y + 2, 52, 10);
    b.Edit(r.id, 60, y, 50, 13, edit);
    y += 18;
  }
  b.Label(plat::kNoControlId, "↑負の場合、幅と深さからﾗｲﾝｻｲｽﾞを求めます。", 7, y, 222, 10);
  y += 14;
  b.Label(plat::kNoControlId, "深さ", 7, y + 2, 52, 10);
  // The height of 90 covers the dropped-down list as well, not just the closed field.
  b.ComboBox(kIdDepth, 60, y, 70, 90, plat::kCbsDropDownList | plat::kWsVScroll | plat::kWsTabStop);
  static const Row kRight[] = {{"黒", kIdBlack}, {"白", kIdWhite}};
  int32_t ry = 10;
  for (const Row& r : kRight) {
    b.Label(plat::kNoControlId, r.label, 122, ry + 2, 40, 10);
    b.Edit(r.id, 172, ry, 57, 13, edit);
    ry += 18;
  }
  // The four left rows end at 82, the note moves y to 96 for the depth row, and this step puts the
  // first optics row at 120. The third one sits at 156, clear of the buttons at 185.
  y += 24;
  static const Row kOptics[] = {{"センサーサイズ", kIdSensorSize}, {"レンズ焦点距離", kIdLensFocal},
                                {"35mm換算焦点距離", kIdFocal35}};
  for (const Row& r : kOptics) {
    b.Label(plat::kNoControlId, r.label, 7, y + 2, 80, 10);
    b.Edit(r.id, 90, y, 50, 13, edit);
    b.Label(plat::kNoControlId, "mm", 144, y + 2, 20, 10);
    y += 18;
  }
  b.DefPushButton(plat::kIdOk, "OK", 122, 185, 50, 14, plat::kWsTabStop);
  b.PushButton(plat::kIdCancel, "キャンセル", 179, 185, 50, 14, plat::kWsTabStop);
  return b.Build();
}

bool CDlgPSRawSet::OnInitDialog() {
  const bool r = plat::Dialog::OnInitDialog();
  if (plat::Window* combo = Control(kIdDepth)) {
    for (int32_t i = 0; i < kDepthItems; ++i) {
      const plat::LResult at = combo->SendMessage(plat::kCbAddString, 0, plat::LParam(kDepthTexts[i]));
      // The data goes to the index that the combo returned for the added string, which keeps text
      // and bit count together.
      combo->SendMessage(plat::kCbSetItemData, plat::WParam(at), plat::LParam(kDepthBits[i]));
    }
    // An index outside the items selects nothing.
    combo->SendMessage(plat::kCbSetCurSel, plat::WParam(m_depthIndex), 0);
  }
  return r;
}

bool CDlgPSRawSet::OnCommand(int32_t id, uint32_t code, plat::WindowHandle control) {
  if (id == kIdDepth && code == plat::kCbnSelChange) {
    OnSelchangeDepth();
    return true;
  }
  return plat::Dialog::OnCommand(id, code, control);
}

void CDlgPSRawSet::OnSelchangeDepth() {
  plat::Window* combo = Control(kIdDepth);
  if (!combo) return;
  const int32_t index = int32_t(combo->SendMessage(plat::kCbGetCurSel));
  // Without a valid selection the depth and byte order keep their former values.
  if (index < 0 || index >= kDepthItems) return;
  m_bitsPerSample = int32_t(combo->SendMessage(plat::kCbGetItemData, plat::WParam(index)));
  // Even indexes are the big-endian items: index 3, "12bit(Little)", gives 12 bits and 0 here.
  m_bigEndian = (index % 2 == 0) ? 1 : 0;
}

void CDlgPSRawSet::DoDataExchange(plat::DataExchange& dx) {
  dx.Int(kIdBlack, m_black);
  dx.Int(kIdWhite, m_white);
  dx.Int(kIdWidth, m_width);
  dx.Int(kIdHeight, m_height);
  dx.Int(kIdHeaderSize, m_headerSize);
  dx.Int(kIdLineSize, m_lineSize);
  // Only the index is exchanged here.
  dx.ComboIndex(kIdDepth, m_depthIndex);
  dx.Double(kIdSensorSize, m_sensorSize);
  dx.Double(kIdFocal35, m_focal35);
  dx.Double(kIdLensFocal, m_lensFocal);
}
