// The settings of the debug colour matching, asked in one modal dialog.
#include "Brelmonte/CDlgColorMatchSetting.h"

#include "ui/DataExchange.h"

// Builds the colour-matching settings dialog in code and moves its choices between controls and
// fields. The template creates each radio group in the order of its index, and DoDataExchange
// names a group by its first id, so the two have to stay in step.
const int32_t CDlgColorMatchSetting::kMethodIds[8] = {1229, 1230, 1231, 1232, 1233, 1240, 1234, 1241};

plat::DialogTemplate CDlgColorMatchSetting::Template163() {
  plat::DialogTemplateBuilder b("ﾀﾞｲｱﾛｸﾞ", 313, 265, plat::kWsPopup | plat::kWsCaption | plat::kWsSysMenu |
                                                       plat::kDsModalFrame | plat::kDsCenter);
  b.Font("ＭＳ Ｐゴシック", 9);
  const uint32_t tab = plat::kWsTabStop;
  b.GroupBox(plat::kNoControlId, "色差評価方式", 7, 7, 299, 112);
  static const char* const kMethods[8] = {
      "ターゲット色空間RGBの差の絶対値の和のRMS",
      "ターゲット色空間でのH,SとRGB差による評価",
      "CIE 1931 xy での距離(または、ターゲット色空間の等エネルギーRG面距離)",
      "CIE 1976 u'v' UCS での距離",
      "CIELUV(1976) での距離",
      "CIELUV(1976) での LCH 距離",
      "CIELAB(1976) での距離",
      "CIELAB(1976) での LCH 距離",
  };
  // The position in the table is the method's number, not the id: id 1240 comes sixth and stands
  // for method 5. Only the first radio carries the group style, so all eight form one group, which
  // the next group box ends.
  for (int32_t i = 0; i < 8; ++i)
    b.RadioButton(kMethodIds[i], kMethods[i], 14, 19 + i * 12, 286, 10, i == 0 ? plat::kWsGroup | tab : 0u);
  b.GroupBox(plat::kNoControlId, "各要素の重み付け", 7, 124, 299, 34, plat::kWsGroup);
  // The three edits get ids 1235 to 1237 at x 14, 112 and 210, matching m_weights by index.
  for (int32_t i = 0; i < 3; ++i)
    b.Edit(kIdWeight0 + i, 14 + i * 98, 138, 90, 13, plat::kEsAutoHScroll | plat::kWsBorder | tab | plat::kWsGroup);
  b.GroupBox(plat::kNoControlId, "ターゲット色空間", 7, 163, 299, 30, plat::kWsGroup);
  b.RadioButton(kIdSpaceFirst, "sRGB", 14, 176, 80, 10, plat::kWsGroup | tab);
  b.RadioButton(1239, "adobeRGB", 100, 176, 80, 10);
  b.CheckBox(kIdAfterNonLinear, "ノンリニア補正後にマッチングを行う", 7, 202, 299, 10, plat::kWsGroup | tab);
  b.DefPushButton(plat::kIdOk, "OK", 196, 242, 50, 14, plat::kWsGroup | tab);
  b.PushButton(plat::kIdCancel, "ｷｬﾝｾﾙ", 256, 242, 50, 14, tab);
  return b.Build();
}

void CDlgColorMatchSetting::DoDataExchange(plat::DataExchange& dx) {
  dx.Radio(kIdMethodFirst, m_method);
  dx.Check(kIdAfterNonLinear, m_matchAfterNonLinear);
  for (int32_t i = 0; i < 3; ++i) dx.Double(kIdWeight0 + i, m_weights[i], 0.0, 100.0);
  dx.Radio(kIdSpaceFirst, m_targetSpace);
}
