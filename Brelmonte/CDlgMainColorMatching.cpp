// Colour matching from a photographed chart.
#include "Brelmonte/CDlgMainColorMatching.h"

#include <cmath>
#include <cstdio>

#include "Brelmonte/BrelmonteControl.h"
#include "Brelmonte/BrelmonteFileData.h"
#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/CDlgColorMatchSetting.h"
#include "Brelmonte/QonFileDialog.h"
#include "Brelmonte/QonInterface.h"
#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGPanelEdits.h"
#include "ui/ControlMessages.h"

namespace {
// Builds a linear colour matrix from four clicked chart corners, which both commands take from the
// controller and hand to its MakeLinearMatrixOfColorMatrix. ShowColorMatching gets its settings
// and chart file by asking through the host, then shows the score and report. AutoColorMatching
// asks nothing: it runs a fixed method on the installed reference chart once per target space and
// saves the panel's parameters after each run. The paths it saved stay in m_written, which the
// main dialog copies when the command returns.
constexpr const char* kFailed = "カラーマッチングに失敗しました。";
constexpr const char* kNoFolder = "HHHHHHHHHHHHHH [%s]\n↑フォルダを作成できません\n";
constexpr const char* kNotSaved = "HHHHHHHHHHHHHH 現像Parameterの保存に失敗しました";
constexpr const char* kNeedOneFrame = "自動リニアマトリックス生成には、フレームを1つだけ選択してください。";
constexpr const char* kNeedPanel = "自動リニアマトリックス生成には、標準パネルを表示してください。";
// Indexed by target space, 0 for sRGB and 1 for Adobe RGB, the same numbering as Settings::space
// and m_written.
constexpr const char* kSpaceSuffix[2] = {"_D65_sRGB.mvd", "_D65_adobeRGB.mvd"};

std::string PathText(const QonYPathSpecA& p) {
  QonZStringEx2 t;
  // A std::string must not be built from a null pointer, so a path without text becomes "", which
  // AutoColorMatching then refuses.
  p.GetPathText(t);
  return t.GetString() ? t.GetString() : "";
}
}  // namespace

std::string CDlgMainColorMatching::TemperatureSuffix(bool known, double kelvin, double compensation) {
  // The bounds keep the int64_t conversions below defined. NaN needs the isfinite test because it
  // would pass the comparison with 1e9.
  if (!known || !std::isfinite(kelvin) || !std::isfinite(compensation) || std::fabs(kelvin) > 1e9 ||
      std::fabs(compensation) > 1e9)
    return "(xxxxK+xxC)";
  const int64_t k = int64_t(std::trunc(kelvin)), c = int64_t(std::trunc(compensation));
  char text[64];
  // A negative number brings its own minus sign, so only the other format has a literal plus:
  // 5200.9 and -3.7 give "(5200K-3C)", while -0.4 truncates to 0 and gives "+0C".
  std::snprintf(text, sizeof text, c < 0 ? "(%lldK%lldC)" : "(%lldK+%lldC)", static_cast<long long>(k),
                static_cast<long long>(c));
  return text;
}

std::string CDlgMainColorMatching::ChartReferencePath(const std::string& installFolder) {
  std::string path = installFolder;
  // Adds the separator only where it is lacking, so "/opt/app" and "/opt/app/" give the same path.
  // An empty folder stays empty and leaves kChartFile as a relative path.
  if (!path.empty() && path.back() != '/') path += '/';
  return path + kChartFile;
}

const char* CDlgMainColorMatching::StepText(int32_t method) {
  if (method == 0 || method == 1)
    return "RGB でのマッチングです。\n次のステップで、ターゲット色空間への RGB 値が記録されているチャート基準データを指定し"
           "てください。";
  if (method == 2)
    return "等エネルギー面での色度座標マッチングです。次のステップで、\nターゲット色空間への RGB 値が記録されているチャー"
           "ト基準データを指定すれば、RG 面が、\nxyY 絶対座標で記録されているチャート基準データを指定すれば、xy 面が使用"
           "されます。";
  // Reached by every method other than 0, 1 and 2, the default 7 included.
  return "CIE 座標系でのマッチングです。\n次のステップで、ターゲット色空間への xyY 絶対座標で記録されているチャート基準"
         "データを指定してください。";
}

bool CDlgMainColorMatching::Ask(Settings* s) {
  if (m_host.askSettings) return m_host.askSettings(s);
  return AskWithDialog(m_host.owner, s);
}

bool CDlgMainColorMatching::AskChartFileWithDialog(plat::WindowHandle owner, std::string* path) {
  QonFileDialog dlg(true, nullptr, nullptr, 0, "*.*|*.*||", owner, false, false);
  if (dlg.DoModal() != plat::kIdOk) return false;
  *path = dlg.GetPathName();
  // OK with an empty path counts as a cancel, so true guarantees a path to the caller.
  return !path->empty();
}

bool CDlgMainColorMatching::AskWithDialog(plat::WindowHandle owner, Settings* s) {
  CDlgColorMatchSetting dlg(owner);
  dlg.m_method = s->method;
  dlg.m_targetSpace = s->space;
  for (int i = 0; i < 3; ++i) dlg.m_weights[i] = s->weights[i];
  dlg.m_matchAfterNonLinear = s->afterNonLinear;
  // Nothing has been written to s yet, so a cancel leaves the caller's settings as they were.
  if (dlg.DoModal() != plat::kIdOk) return false;
  s->method = dlg.m_method;
  // Folds anything but 1 to 0, which keeps the space a valid index for two-entry tables.
  s->space = uint8_t(dlg.m_targetSpace == 1 ? 1 : 0);
  for (int i = 0; i < 3; ++i) s->weights[i] = dlg.m_weights[i];
  s->afterNonLinear = dlg.m_matchAfterNonLinear;
  return true;
}

int16_t CDlgMainColorMatching::ShowColorMatching() {
  BrelmonteMain* main = m_host.controller;
  if (!main) return -1;
  QonZPoint corners[4];
  std::string list;
  for (int32_t i = 0; i < 4; ++i) {
    corners[i] = main->GetClickedPoint(i);
    char line[64];
    std::snprintf(line, sizeof line, "    [%d]：[%d,%d]\n", i, corners[i].x, corners[i].y);
    list += line;
  }
  ShowInfoMessageId(list.c_str());
  Settings s;
  if (!Ask(&s)) return -1;
  ShowInfoMessageId(StepText(s.method));
  std::string chart;
  // Unlike Ask, there is no built-in dialog to fall back on: a host without askChartFile ends the
  // command here without a message.
  if (!m_host.askChartFile || !m_host.askChartFile(&chart) || chart.empty()) return -1;
  QonYPathSpecA file;
  if (file.SetPath(chart.c_str()) != 0) return -1;
  double score = 1.0;
  QonZStringEx2 report;
  // Each Wait(true) needs its Wait(false), since the main dialog's callback counts up and down.
  // The status is therefore tested only after the cursor is released.
  Wait(true);
  const int16_t st = main->MakeLinearMatrixOfColorMatrix(corners, file, s.method, s.weights, s.afterNonLinear != 0,
                                                         s.space, &score, &report);
  Wait(false);
  if (st != 0) {
    ShowErrorMessageId(kFailed);
    return -1;
  }
  std::string text = report.GetString() ? report.GetString() : "";
  if (text.size() > 4096) text.resize(4096);
  char head[128];
  std::snprintf(head, sizeof head, "カラーマッチングを完了しました。\nマッチング評価点=%lf\n", score);
  ShowInfoMessageId((std::string(head) + text).c_str());
  return 0;
}

int16_t CDlgMainColorMatching::AutoColorMatching() {
  // Cleared before the first check, because the main dialog copies both names whatever the result;
  // a refused run must not show the files of an earlier one.
  m_written[0].clear();
  m_written[1].clear();
  BrelmonteMain* main = m_host.controller;
  if (!main) return -1;
  if (!m_host.standardPanel) {
    ShowErrorMessageId(kNeedPanel);
    return -1;
  }
  BrelmonteFileData* record = main->GetSingleSelectedFileData();
  if (!record) {
    ShowErrorMessageId(kNeedOneFrame);
    return -1;
  }
  QonYPathSpecA first;
  record->GetFirstPath(&first);
  const std::string path = PathText(first);
  const size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos) {
    ShowErrorMessageId(kNeedOneFrame);
    return -1;
  }
  std::string base = path.substr(slash + 1);
  // Cuts only the last extension: "IMG.01.raw" becomes "IMG.01". A dot in first place is kept, so
  // ".raw" does not become an empty name.
  if (const size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  const std::string folder = path.substr(0, slash) + "/" + kResultFolder;

  // Only the default weights and afterNonLinear are used from here; the method is kAutoMethod and
  // the space is the loop's.
  Settings s;
  QonZPoint corners[4];
  for (int32_t i = 0; i < 4; ++i) corners[i] = main->GetClickedPoint(i);
  QonYPathSpecA chart;
  chart.SetPath(ChartReferencePath(m_host.installFolder).c_str());
  // The spaces are done in order and the first failure ends the command, so an error in the Adobe
  // RGB pass returns -1 with the sRGB file already written and recorded.
  for (int32_t space = 0; space < 2; ++space) {
    // Done before each computation so that the second pass does not start from the panel as the
    // first pass left it.
    m_host.standardPanel->ResetParameter();
    double score = 1.0;
    QonZStringEx2 report;
    Wait(true);
    const int16_t st = main->MakeLinearMatrixOfColorMatrix(corners, chart, kAutoMethod, s.weights,
                                                           s.afterNonLinear != 0, space, &score, &report);
    Wait(false);
    if (st != 0) {
      ShowErrorMessageId(kFailed);
      return -1;
    }
    // Made only after a successful computation, so a failed match creates no folder.
    if (!MakeFolderPath(folder.c_str())) {
      char text[4200];
      std::snprintf(text, sizeof text, kNoFolder, folder.c_str());
      ShowErrorMessageId(text);
      return -1;
    }
    // Fetched after the computation, since this is the set that gets written. A null set gives an
    // unknown temperature here and is refused at the write below.
    QonGDevelopParam* set = main->GetPanelDevelopParam();
    double kelvin = 0, deviation = 0;
    bool known = false;
    if (set) {
      // Uses the entry of the white balance method in force; without one, known stays false and
      // the name carries "(xxxxK+xxC)".
      if (const QonGDPWB* wb = set->wb.GetAt(set->wb.GetMethod()))
        known = set->cm.WBToKelvin(&kelvin, wb->WBR, wb->WBB, &deviation) == 0;
    }
    // The deviation is scaled by 3000 before truncation: 0.0015 gives 4.5 and so "+4C". With
    // 5200.7 K and a frame "IMG_1.raw" the name is "IMG_1(5200K+4C)_D65_sRGB.mvd".
    const std::string file = folder + "/" + base + TemperatureSuffix(known, kelvin, deviation * 3000.0) +
                             kSpaceSuffix[space];
    QonYPathSpecA out;
    if (!set || out.SetPath(file.c_str()) != 0 || set->WriteFile(out, false) != 0) {
      ShowErrorMessageId(kNotSaved);
      return -1;
    }
    // Recorded only once the write returned 0, so a name that is not empty stands for a written
    // file.
    m_written[space] = file;
  }
  return 0;
}
