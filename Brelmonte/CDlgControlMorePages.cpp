// Pages 4 to 6 of the detailed develop dialog.
#include "Brelmonte/CDlgControlMorePages.h"

#include <algorithm>

#include "Brelmonte/CDlgControlSupport.h"
#include "QonG/QonGDevelopParam.h"
#include "ui/DataExchange.h"
#include "ui/DeviceContext.h"

namespace brelwin {

using namespace dlgc_support;

namespace {

// Tab stop style added by hand to the edits, sliders, combos and first radio buttons laid out
// below.
constexpr uint32_t kTab = plat::kWsTabStop;

// Lays out one 12-unit-high row: label, edit, low mark, slider, high mark. The edit id comes
// before the slider id in the arguments, and both are plain integers, so a swapped pair would
// compile and exchange the two controls' ids. With lo and hi left empty their labels are still
// created, just without text.
void SliderPair(plat::DialogTemplateBuilder& b, const char* label, int32_t edit, int32_t slider, int32_t y,
                const char* lo = "", const char* hi = "") {
  // Label text starts 2 units lower than the edit so that the 8-unit text sits in the middle of
  // the 12-unit row.
  b.Label(plat::kNoControlId, label, 14, y + 2, 50, 8);
  b.Edit(edit, 64, y, 34, 12, plat::kEsAutoHScroll | plat::kWsBorder | kTab);
  b.Label(plat::kNoControlId, lo, 100, y + 2, 12, 8);
  b.Control("msctls_trackbar32", slider, "", 112, y, 56, 12, kTab | plat::kWsVisible);
  b.Label(plat::kNoControlId, hi, 168, y + 2, 14, 8);
}

// Builds a 3 x 3 grid whose edits take nine consecutive ids, row by row: row r, column c is first
// + 3 * r + c, so row 1, column 2 is first + 5. The data exchange and the enabling loops address
// the cells as first + i and rely on this numbering.
void MatrixEdits(plat::DialogTemplateBuilder& b, int32_t first, int32_t y) {
  static const char* const kNames[3] = {"R", "G", "B"};
  // One pass places both the column heading i (48 units apart) and the row heading i (14 units
  // apart), matching the steps of the edits below.
  for (int32_t i = 0; i < 3; ++i) {
    b.Label(plat::kNoControlId, kNames[i], 36 + i * 48, y, 40, 8);
    b.Label(plat::kNoControlId, kNames[i], 14, y + 12 + i * 14, 14, 8);
  }
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c)
      b.Edit(first + 3 * r + c, 30 + c * 48, y + 10 + r * 14, 44, 12, plat::kEsAutoHScroll | plat::kWsBorder | kTab);
}

// Replaces the whole list of a combo, so calling it again does not append duplicates. An id
// without a control is passed over silently.
void SetComboEntries(plat::Dialog& d, int32_t id, std::initializer_list<const char*> texts) {
  plat::Window* c = d.Control(id);
  if (!c) return;
  c->SendMessage(plat::kCbResetContent);
  for (const char* t : texts) c->SendMessage(plat::kCbAddString, 0, plat::LParam(t));
}

// The preset of a combo row when it lies in first..last, else 0.
int32_t PresetOf(plat::Dialog& d, int32_t id, int32_t row, int32_t first, int32_t last) {
  // The combo rows carry their preset number as item data, so a row index is not itself a method
  // number. A number outside first..last becomes 0, which the callers then set as the "none"
  // method.
  const int32_t p = ItemData(d, id, row);
  return p >= first && p <= last ? p : 0;
}

// Both ends belong to the range. A NaN fails both comparisons and is therefore rejected like any
// value out of range.
bool In(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

// ---- colour space and tone ------------------------------------------------------------------------

plat::DialogTemplate CDlgControl4::Template136() {
  // A child dialog without a caption; WithCommonControls at the end puts the shared strip with the
  // page selector and develop buttons above it.
  plat::DialogTemplateBuilder b("", 187, 484, plat::kWsChild | plat::kDsControl);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.GroupBox(plat::kNoControlId, "色空間", 4, 4, 179, 196);
  // The group style starts a radio group here, and m_cmRadio is the position in it: none 0, camera
  // 1, camera preset 2, preset 3, matrix 4. Inserting or reordering buttons means changing the
  // mappings in SetCMToControls, GetCMFromControls and OnCMChoice as well.
  b.RadioButton(kIdCMFirst, "なし(RAWダイレクト)", 10, 16, 160, 10, plat::kWsGroup | kTab);
  b.RadioButton(kIdCMCamera, "カメラ設定値(撮影時設定)", 10, 28, 160, 10);
  b.RadioButton(kIdCMCameraPreset, "カメラ設定プリセット", 10, 40, 160, 10);
  b.ComboBox(kIdCMCameraCombo, 22, 52, 150, 100, plat::kCbsDropDownList | plat::kWsVScroll | kTab);
  b.RadioButton(kIdCMPreset, "プリセット", 10, 68, 160, 10);
  b.ComboBox(kIdCMPresetCombo, 22, 80, 150, 100, plat::kCbsDropDownList | plat::kWsVScroll | kTab);
  b.RadioButton(kIdCMMatrix, "リニアマトリックス指定", 10, 96, 160, 10);
  MatrixEdits(b, kIdFirstMatrixEdit, 108);
  b.Label(plat::kNoControlId, "ガンマ(γ)", 14, 166, 50, 8);
  // This id has to follow the nine matrix cells directly: the loops over ten edits reach the gamma
  // as kIdFirstMatrixEdit + 9 and keep it in m_matrix[9].
  b.Edit(kIdMatrixGamma, 64, 164, 44, 12, plat::kEsAutoHScroll | plat::kWsBorder | kTab);
  b.Label(plat::kNoControlId, "生成される色空間", 14, 182, 64, 8);
  b.ComboBox(kIdColourSpace, 80, 180, 96, 80, plat::kCbsDropDownList | plat::kWsVScroll | kTab);
  b.GroupBox(plat::kNoControlId, "調子表現", 4, 204, 179, 196, plat::kWsGroup);
  // Second radio group, read into methodIndex: none 0, camera 1, camera preset 2, preset 3, manual
  // 4.
  b.RadioButton(kIdToneFirst, "なし", 10, 216, 160, 10, plat::kWsGroup | kTab);
  b.RadioButton(kIdToneCamera, "カメラ設定値(撮影時設定)", 10, 228, 160, 10);
  b.RadioButton(kIdToneCameraPreset, "カメラ設定プリセット", 10, 240, 160, 10);
  b.ComboBox(kIdToneCameraCombo, 22, 252, 150, 100, plat::kCbsDropDownList | plat::kWsVScroll | kTab);
  b.RadioButton(kIdTonePreset, "プリセット", 10, 268, 160, 10);
  b.ComboBox(kIdTonePresetCombo, 22, 280, 150, 100, plat::kCbsDropDownList | plat::kWsVScroll | kTab);
  b.RadioButton(kIdToneManual, "マニュアル指定", 10, 296, 160, 10);
  SliderPair(b, "コントラスト", kIdContrastText, kIdContrast, 310);
  SliderPair(b, "コントラスト中心", kIdCentreText, kIdCentre, 326);
  SliderPair(b, "ガンマ", kIdGammaText, kIdGamma, 342);
  b.Label(plat::kNoControlId, "基本カーブ", 14, 360, 50, 8);
  b.ComboBox(kIdBaseCurve, 64, 358, 112, 80, plat::kCbsDropDownList | plat::kWsVScroll | kTab);
  return WithCommonControls(b);
}

// Gives the combos their starting lists. The colour-space and base-curve combos are not refilled
// later, so their row order is part of the mapping; the preset combos go through FillPresetCombo
// when a set is shown.
void CDlgControl4::PageInit() {
  for (int32_t id : {int32_t(kIdCMCameraCombo), int32_t(kIdCMPresetCombo), int32_t(kIdToneCameraCombo)})
    SetComboEntries(*this, id, {"sRGB", "adobeRGB", "KodakProphotoRGB"});
  // Rows 0 to 2 are the colour-space numbers themselves. Row 3 stands for a space outside these
  // and is read back as -1.
  SetComboEntries(*this, kIdColourSpace, {"sRGB", "adobeRGB", "KodakProphotoRGB", "その他(未定義)"});
  // Nine names, as many as the tone methods 12 to 20 that SetToneToControls offers in this combo.
  SetComboEntries(*this, kIdTonePresetCombo,
                  {"超軟調", "軟調", "やや軟調", "標準", "やや硬調", "硬調", "超硬調", "ハイキー", "ローキー"});
  SetComboEntries(*this, kIdBaseCurve, {"ガンマカーブ", "カメラ指定カーブ", "ITU-R BT.709"});
}

// Runs in both directions: Read moves the controls into these members, Write moves the members
// into the controls. A handler that changes a member without calling Write loses the change at the
// next Read.
void CDlgControl4::PageExchange(plat::DataExchange& dx) {
  dx.Radio(kIdToneFirst, methodIndex);
  dx.ComboIndex(kIdTonePresetCombo, m_tonePresetIndex);
  dx.ComboIndex(kIdBaseCurve, baseCurveIndex);
  dx.SliderPos(kIdContrast, m_sliders[0]);
  dx.Double(kIdContrastText, contrast);
  dx.SliderPos(kIdCentre, m_sliders[1]);
  dx.Double(kIdCentreText, contrastCenter);
  dx.SliderPos(kIdGamma, m_sliders[2]);
  dx.Double(kIdGammaText, contrastGamma);
  dx.Radio(kIdCMFirst, m_cmRadio);
  dx.ComboIndex(kIdCMCameraCombo, m_cmCameraIndex);
  dx.ComboIndex(kIdCMPresetCombo, m_cmPresetIndex);
  for (int32_t i = 0; i < 10; ++i) dx.Double(kIdFirstMatrixEdit + i, m_matrix[i]);
  dx.ComboIndex(kIdColourSpace, m_colourSpaceIndex);
  dx.ComboIndex(kIdToneCameraCombo, m_toneCameraIndex);
  // Only on reading, and only after both combo indexes have been taken above, since the item data
  // is looked up by those indexes.
  if (dx.Saving()) {
    cameraPresetItemData = ItemData(*this, kIdToneCameraCombo, m_toneCameraIndex);
    presetItemData = ItemData(*this, kIdTonePresetCombo, m_tonePresetIndex);
  }
}

// Called back by the parameter record when it wants current values. It does nothing while
// GetToneFromControls holds m_skipRead, because the controls were read just before, and nothing
// without a window.
void CDlgControl4::ReadControls() {
  if (!m_skipRead && IsAlive()) Read();
}

// A null set is passed on as null groups, which empties the page's copies and disables the group
// controls.
void CDlgControl4::SetGroups(QonGDevelopParam* set) {
  SetCMToControls(set ? &set->cm : nullptr);
  SetToneToControls(set ? &set->tone : nullptr);
}

// A getter returns null when the page holds no copy of that group; the group in set is then left
// as it is.
void CDlgControl4::GetGroups(QonGDevelopParam* set) {
  if (QonGDPSetCM* s = GetCMFromControls()) set->cm = *s;  // whole, with its colour-space entries
  if (QonGDPSetTone* s = GetToneFromControls()) set->tone.Assign(*s);
}

// Shows the colour group: takes a copy, maps its method to a radio button, fills both preset
// combos, loads the matrix fields and finally lets OnCMChoice narrow what is enabled to the chosen
// button.
void CDlgControl4::SetCMToControls(const QonGDPSetCM* set) {
  // The page works on its own copy, so the caller's group does not change until GetGroups writes
  // it back. If the allocation fails the copy is null and is treated like a missing set.
  m_cmSet.SetLocked(set ? new (std::nothrow) QonGDPSetCM(*set) : nullptr);
  QonGDPSetCM* cm = GetCMSet();
  const bool usable = cm && cm->HasSeveralValidPresets();
  const int32_t m = cm ? int32_t(cm->GetMethod()) : 0;
  // Method numbers and button positions differ: method 2 is button 4, methods 28 to 30 share
  // button 2 and methods 3 to 27 share button 3. Method 29, for example, selects button 2, and the
  // camera combo tells which of the three it is.
  if (m == 0 || m == 1) m_cmRadio = m;
  else if (m == 2) m_cmRadio = 4;
  else if (m >= 28 && m <= 30) m_cmRadio = 2;
  else if (m >= 3 && m <= 27) m_cmRadio = 3;
  // 31..44 cannot be chosen here: the buttons stay as they were.
  Enable(kIdCMFirst, usable && Present(cm, 0));
  Enable(kIdCMCamera, usable && Present(cm, 1));
  // The returned number of entries decides below whether the button can be chosen at all; the row
  // to select comes back through the last argument.
  const int32_t cameras = FillPresetCombo(*this, kIdCMCameraCombo, cm, 28, 30, m, &m_cmCameraIndex);
  const int32_t presets = FillPresetCombo(*this, kIdCMPresetCombo, cm, 3, 27, m, &m_cmPresetIndex);
  Enable(kIdCMCameraPreset, usable && cameras > 0);
  Enable(kIdCMPreset, usable && presets > 0);
  const bool manual = usable && Present(cm, 2);
  if (manual) {
    cm->presets.Create();
    QonZMatrix3 computed;
    // The fields show the computed matrix of preset 2, not its stored one. A result other than 0
    // means there is nothing to show, and the fields are not loaded.
    if (cm->CalcMatrix(&computed, 2, nullptr) == 0) {
      // CrosswiseElement turns the cell number on the page into the element of the matrix.
      // GetCMFromControls uses the same mapping, so a value returns to the element it came from.
      for (int32_t i = 0; i < 9; ++i) m_matrix[i] = computed.m[CrosswiseElement(i)];
      m_matrix[9] = cm->GetAt(2)->gamma;
      const int32_t cs = cm->GetAt(2)->colorSpace;
      // Anything but 0, 1 or 2 is shown as the last row, "other".
      m_colourSpaceIndex = cs >= 0 && cs <= 2 ? cs : 3;
    }
  }
  Enable(kIdCMMatrix, manual);
  for (int32_t i = 0; i < 10; ++i) Enable(kIdFirstMatrixEdit + i, manual);
  Enable(kIdColourSpace, manual);
  // The members must reach the controls before OnCMChoice, because that begins with Read and would
  // otherwise replace the new values with what the controls still held.
  Write();
  OnCMChoice();
}

// Brings the page's copy up to date with the controls and returns it. The object stays in m_cmSet,
// so callers copy from it and do not delete it.
QonGDPSetCM* CDlgControl4::GetCMFromControls() {
  QonGDPSetCM* cm = GetCMSet();
  if (cm == nullptr) return nullptr;
  // Without several valid presets there is nothing to choose, and without a window nothing to
  // read: the copy goes back unchanged.
  if (!cm->HasSeveralValidPresets() || !IsAlive()) return cm;
  Read();
  int32_t m = 0;
  switch (m_cmRadio) {
    case 1: m = 1; break;
    case 2: m = PresetOf(*this, kIdCMCameraCombo, m_cmCameraIndex, 28, 30); break;
    case 3: m = PresetOf(*this, kIdCMPresetCombo, m_cmPresetIndex, 3, 27); break;
    case 4: m = 2; break;
    default: m = 0; break;
  }
  cm->SetMethod(m);
  if (m == 2) {
    // The edits are made on a duplicate of preset 2 and stored with one SetAt, so each field that
    // fails its check keeps the value it had.
    QonGDPCM copy(*cm->GetAt(2));
    QonZMatrix3 typed, inverse;
    for (int32_t i = 0; i < 9; ++i) typed.m[CrosswiseElement(i)] = m_matrix[i];
    // Only a matrix that can be inverted is accepted; the inverse itself is not used. Nine zeros
    // typed in, for instance, leave the stored matrix and its parentMethod as they were.
    if (typed.Invert(inverse) == 0) {
      copy.matrix = typed;
      copy.parentMethod = 0;
    }
    // The limits are inclusive: 5.0 is stored, while 5.1 is ignored and the former gamma stays.
    if (In(m_matrix[9], 0.2, 5.0)) copy.gamma = m_matrix[9];
    // Row 1 gives 1, row 3 gives -1 and no selection gives -2. The result is stored only if
    // IsValidCMColorSpace accepts it.
    const int32_t cs = m_colourSpaceIndex >= 0 && m_colourSpaceIndex <= 2 ? m_colourSpaceIndex : m_colourSpaceIndex == 3 ? -1 : -2;
    if (IsValidCMColorSpace(cs)) copy.colorSpace = cs;
    cm->SetAt(2, &copy);
  }
  return cm;
}

// Same course as the colour group, but the copy and the chosen button belong to the parameter
// record, which later evaluates them in GetToneParam.
void CDlgControl4::SetToneToControls(const QonGDPSetTone* set) {
  SetToneSet(set);
  QonGDPSetTone* tone = GetToneSet();
  const bool usable = tone && tone->HasSeveralValidPresets();
  const int32_t m = tone ? int32_t(tone->GetMethod()) : 0;
  if (!usable) methodIndex = 0;
  else if (m >= 3 && m <= 11) methodIndex = 2;
  else if (m >= 12 && m <= 20) methodIndex = 3;
  else methodIndex = m == 1 ? 1 : m == 2 ? 4 : 0;
  Enable(kIdToneFirst, usable && Present(tone, 0));
  Enable(kIdToneCamera, usable && Present(tone, 1));
  const int32_t cameras = FillPresetCombo(*this, kIdToneCameraCombo, tone, 3, 11, m, &m_toneCameraIndex);
  const int32_t presets = FillPresetCombo(*this, kIdTonePresetCombo, tone, 12, 20, m, &m_tonePresetIndex);
  Enable(kIdToneCameraPreset, usable && cameras > 0);
  Enable(kIdTonePreset, usable && presets > 0);
  const bool manual = usable && Present(tone, 2);
  for (int32_t id : {int32_t(kIdToneManual), int32_t(kIdContrast), int32_t(kIdCentre), int32_t(kIdGamma),
                     int32_t(kIdContrastText), int32_t(kIdCentreText), int32_t(kIdGammaText), int32_t(kIdBaseCurve)})
    Enable(id, manual);
  if (manual) {
    const QonGDPTone* p = tone->GetAt(2);
    // Sliders hold whole numbers, so a position is a tenth of the value: 2..50 stands for 0.2 to
    // 5.0, and the centre's 0..10 for 0.0 to 1.0.
    SetRange(*this, kIdContrast, 2, 50);
    SetRange(*this, kIdCentre, 0, 10);
    SetRange(*this, kIdGamma, 2, 50);
    contrast = p->Contrast;
    contrastCenter = p->ContrastCenter;
    contrastGamma = p->ContrastGamma;
    // Rounding is needed because 0.1 has no exact binary form: 1.2 / 0.1 comes out slightly below
    // 12, and cutting off the fraction would place the slider at 11.
    m_sliders[0] = Nearest(contrast / 0.1);
    m_sliders[1] = Nearest(contrastCenter / 0.1);
    m_sliders[2] = Nearest(contrastGamma / 0.1);
    const int32_t curve = int32_t(p->BaseCurve);
    // Row and curve number agree for 0, 1 and 2; any other number is shown as row 0.
    baseCurveIndex = curve == 1 || curve == 2 ? curve : 0;
  }
  // Written first for the same reason as in the colour group: OnToneChoice starts by reading the
  // controls.
  Write();
  OnToneChoice();
}

// Reads the window once, then lets the record turn the members into its set. The result belongs to
// the record.
QonGDPSetTone* CDlgControl4::GetToneFromControls() {
  if (GetToneSet() == nullptr) return nullptr;
  if (!IsAlive()) return GetToneSet();
  Read();
  // GetToneParam asks for the controls through ReadControls; the flag suppresses that second read
  // and has to be cleared again for later callers.
  m_skipRead = true;  // the record reads through ReadControls
  QonGDPSetTone* r = GetToneParam();
  m_skipRead = false;
  return r;
}

// Enables just the inputs of the selected button and then previews. It serves both a click and the
// end of SetCMToControls, so showing a set can also start a preview.
void CDlgControl4::OnCMChoice() {
  Read();
  QonGDPSetCM* cm = GetCMSet();
  Enable(kIdCMCameraCombo, m_cmRadio == 2 && ComboCount(*this, kIdCMCameraCombo) > 0);
  Enable(kIdCMPresetCombo, m_cmRadio == 3 && ComboCount(*this, kIdCMPresetCombo) > 0);
  // The order of the tests matters, since cm may be null. SetCMToControls puts the radio on 0 in
  // that case, so the chain ends before cm is used.
  const bool manual = m_cmRadio == 4 && Present(cm, 2) && cm->HasSeveralValidPresets();
  for (int32_t i = 0; i < 10; ++i) Enable(kIdFirstMatrixEdit + i, manual);
  Enable(kIdColourSpace, manual);
  Preview();
}

// The tone counterpart of OnCMChoice: button 2 opens the camera combo, button 3 the preset combo
// and button 4 the sliders, their edits and the base curve.
void CDlgControl4::OnToneChoice() {
  Read();
  QonGDPSetTone* tone = GetToneSet();
  Enable(kIdToneCameraCombo, methodIndex == 2 && ComboCount(*this, kIdToneCameraCombo) > 0);
  Enable(kIdTonePresetCombo, methodIndex == 3 && ComboCount(*this, kIdTonePresetCombo) > 0);
  const bool manual = methodIndex == 4 && Present(tone, 2) && tone->HasSeveralValidPresets();
  for (int32_t id : {int32_t(kIdContrast), int32_t(kIdContrastText), int32_t(kIdCentre), int32_t(kIdCentreText),
                     int32_t(kIdGamma), int32_t(kIdGammaText), int32_t(kIdBaseCurve)})
    Enable(id, manual);
  Preview();
}

// Returns true for a notice it has dealt with and false for the rest.
bool CDlgControl4::PageCommand(int32_t id, uint32_t code) {
  if (code == plat::kBnClicked) {
    // The tone buttons, written as numbers that must follow the ids in the template. Ids are
    // unique within a page only: 1137 and 1138 are saturation buttons on CDlgControl5.
    for (int32_t r : {1117, 1137, 1138, 1076, 1081})
      if (r == id) {
        OnToneChoice();
        return true;
      }
    // The colour-space buttons, likewise written as numbers.
    for (int32_t r : {1121, 1122, 1123, 1124, 1125})
      if (r == id) {
        OnCMChoice();
        return true;
      }
  }
  if (code == plat::kCbnSelChange) {
    // A new row is not read here. GetCMFromControls and GetToneFromControls read the controls
    // themselves when the parameters are collected.
    for (int32_t c : {1077, 1078, 1086, 1080, 1082, 1079})
      if (c == id) {
        Preview();
        return true;
      }
  }
  // Typed values are taken when the field loses the focus, so a half-typed number does not start a
  // preview.
  if (code == plat::kEnKillFocus) {
    const int32_t texts[3] = {kIdContrastText, kIdCentreText, kIdGammaText};
    for (int32_t i = 0; i < 3; ++i)
      if (texts[i] == id) {
        // Read has to come before the array below, which copies the members as they are at that
        // moment.
        Read();
        const double values[3] = {contrast, contrastCenter, contrastGamma};
        // Makes the slider follow the typed number: 2.5 moves it to position 25. Write then brings
        // the position to the control.
        m_sliders[i] = Nearest(values[i] / 0.1);
        Write();
        Preview();
        return true;
      }
    if (id >= kIdFirstMatrixEdit && id <= kIdMatrixGamma) {
      Read();
      Preview();
      return true;
    }
  }
  return false;
}

// The reverse of the focus handling: here the slider leads and the edit follows.
void CDlgControl4::PageScroll(int32_t id, uint32_t code, int32_t messagePos) {
  QonGDPSetTone* tone = GetToneSet();
  if (!tone || !tone->HasSeveralValidPresets()) return;
  const int32_t sliders[3] = {kIdContrast, kIdCentre, kIdGamma};
  for (int32_t i = 0; i < 3; ++i)
    if (sliders[i] == id) {
      int32_t pos = 0;
      // Scroll codes that carry no usable position end here, without a write or a preview.
      if (!ScrollPosition(Control(id), code, messagePos, &pos)) return;
      // One step is a tenth, so position 25 becomes 2.5 in the member belonging to the same index.
      m_sliders[i] = pos;
      (i == 0 ? contrast : i == 1 ? contrastCenter : contrastGamma) = pos * 0.1;
      Write();
      Preview();
      return;
    }
}

// ---- the tone-curve control ----------------------------------------------------------------------

void CStTone::SetPoints(const std::vector<QonZVector2>& points) {
  // A curve needs two points to be a line, so shorter lists are ignored and the former curve
  // stays. Points have to come sorted by x, because the click handler searches them that way.
  if (points.size() >= 2) m_points = points;
  InvalidateRect(nullptr, true);
}

void CStTone::SetKind(int32_t kind, bool redraw) {
  // Any kind other than 0 is stored as 1, so Kind yields one of two values.
  m_kind = kind == 0 ? 0 : 1;
  if (redraw) InvalidateRect(nullptr, true);
}

// Returns to the straight diagonal with kind 1. It does not call onChange; the caller starts the
// preview itself, as the Reset button of CDlgControl5 does.
void CStTone::Reset() {
  m_points = {{0.0, 0.0}, {1.0, 1.0}};
  m_kind = 1;
  InvalidateRect(nullptr, true);
}

plat::LResult CStTone::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  if (message == plat::kWmPaint) {
    plat::PaintContext pc(*this);
    const plat::Rect r = GetClientRect();
    // Grey over the full area and white one pixel further in leave a one-pixel grey frame.
    pc.Dc().FillRect(r, plat::SolidBrush(plat::Rgb(128, 128, 128)));
    pc.Dc().FillRect(plat::Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, plat::SolidBrush(plat::Rgb(255, 255, 255)));
    // A disabled control draws its curve in grey, so a change of the enabled state needs a repaint
    // to become visible. The previous pen is kept and selected again after drawing.
    const plat::Pen old =
        pc.Dc().SelectPen(plat::SolidPen(IsWindowEnabled() ? plat::Rgb(0, 0, 0) : plat::Rgb(160, 160, 160)));
    // Maps the unit square to pixels with y pointing up. In a 128 x 128 area the point (0.5, 0.5)
    // gives x = int(63.5 + 0.5) = 64 and y = 127 - 64 = 63, while 0 and 1 fall on the outermost
    // pixels.
    auto at = [&](const QonZVector2& p) {
      return plat::Point{r.left + int32_t(p.x * (r.Width() - 1) + 0.5), r.bottom - 1 - int32_t(p.y * (r.Height() - 1) + 0.5)};
    };
    for (size_t i = 0; i < m_points.size(); ++i) {
      const plat::Point p = at(m_points[i]);
      if (i == 0) pc.Dc().MoveTo(p.x, p.y);
      else pc.Dc().LineTo(p.x, p.y);
    }
    pc.Dc().SelectPen(old);
    return 0;
  }
  if (message == plat::kWmLButtonDown && IsWindowEnabled()) {
    const plat::Rect r = GetClientRect();
    // The two halves of the message value are signed 16-bit client coordinates, hence the casts
    // before widening.
    const int32_t x = int16_t(plat::LoWord(plat::WParam(l))), y = int16_t(plat::HiWord(plat::WParam(l)));
    // Inverse of the mapping used for painting. The max(1, ...) prevents a division by zero when
    // the control is only one pixel wide or high, and the clamp keeps the point inside the unit
    // square.
    QonZVector2 p{std::clamp(double(x) / std::max(1, r.Width() - 1), 0.0, 1.0),
                  std::clamp(1.0 - double(y) / std::max(1, r.Height() - 1), 0.0, 1.0)};
    // A binary search for the first point whose x is not smaller than the new one. Inserting there
    // keeps the list sorted, which this search needs on the next click.
    auto it = std::lower_bound(m_points.begin(), m_points.end(), p,
                               [](const QonZVector2& a, const QonZVector2& b) { return a.x < b.x; });
    // A click exactly on an existing x adds nothing, so no two points inserted here share an x.
    // The owner is notified in either case.
    if (it == m_points.end() || it->x != p.x) m_points.insert(it, p);
    InvalidateRect(nullptr, true);
    if (onChange) onChange();
    return 0;
  }
  return plat::Static::WindowProc(message, w, l);
}

// ---- saturation, highlight and tone curve ---------------------------------------------------------

plat::DialogTemplate CDlgControl5::Template137() {
  plat::DialogTemplateBuilder b("", 187, 588, plat::kWsChild | plat::kDsControl);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.GroupBox(plat::kNoControlId, "彩度", 4, 4, 179, 170);
  // Positions in this group, as kept in m_satRadio: none 0, camera 1, preset 2, matrix 3, manual
  // 4, monochrome 5.
  b.RadioButton(kIdSatFirst, "なし(RAWダイレクト)", 10, 16, 160, 10, plat::kWsGroup | kTab);
  b.RadioButton(kIdSatCamera, "カメラ設定値(撮影時設定)", 10, 28, 160, 10);
  b.RadioButton(kIdSatPreset, "プリセット", 10, 40, 60, 10);
  b.ComboBox(kIdSatCombo, 72, 39, 104, 100, plat::kCbsDropDownList | plat::kWsVScroll | kTab);
  b.RadioButton(kIdSatMatrix, "マニュアル指定(マトリックス)", 10, 54, 160, 10);
  MatrixEdits(b, kIdFirstMatrixEdit, 66);
  b.RadioButton(kIdSatManual, "マニュアル指定", 10, 124, 160, 10);
  SliderPair(b, "", kIdFactor, kIdFactorSlider, 136, "弱", "強");
  b.RadioButton(kIdSatMono, "モノクロ", 10, 154, 160, 10);
  b.GroupBox(plat::kNoControlId, "ハイライト・コントローラー", 4, 178, 179, 50, plat::kWsGroup);
  b.Label(plat::kNoControlId, "彩度重視", 10, 188, 40, 8);
  b.Label(plat::kNoControlId, "輝度重視", 140, 188, 40, 8);
  // Digits only, in keeping with the unsigned exchange used for this field.
  b.Edit(kIdLuminance, 10, 198, 30, 12, plat::kEsAutoHScroll | plat::kWsBorder | kTab | plat::kEsNumber);
  b.Control("msctls_trackbar32", kIdLuminanceSlider, "", 44, 198, 134, 12, kTab | plat::kWsVisible);
  b.Label(plat::kNoControlId, "色相重視", 140, 212, 40, 8);
  b.Edit(kIdHue, 10, 212, 30, 12, plat::kEsAutoHScroll | plat::kWsBorder | kTab | plat::kEsNumber);
  b.Control("msctls_trackbar32", kIdHueSlider, "", 44, 212, 94, 12, kTab | plat::kWsVisible);
  b.GroupBox(plat::kNoControlId, "トーンカーブ", 4, 232, 179, 240, plat::kWsGroup);
  b.RadioButton(kIdToneFirst, "なし", 10, 244, 60, 10, plat::kWsGroup | kTab);
  b.RadioButton(kIdToneManual, "マニュアル指定", 72, 244, 100, 10);
  // The group style on this combo closes the radio group of the two tone buttons before it.
  b.ComboBox(kIdChannel, 10, 258, 50, 80, plat::kCbsDropDownList | plat::kWsVScroll | kTab | plat::kWsGroup);
  b.ComboBox(kIdKind, 64, 258, 60, 80, plat::kCbsDropDownList | plat::kWsVScroll | kTab);
  b.PushButton(kIdReset, "Reset", 128, 258, 48, 13, kTab);
  // Only marks the place of the curve; PageInit hides it and creates the curve control over the
  // same area.
  b.Label(kIdCurve, "", 10, 274, 128, 128, plat::kSsNotify);
  b.Label(plat::kNoControlId, "黒レベル", 10, 408, 40, 8);
  b.Edit(kIdBlack, 52, 406, 30, 12, plat::kEsAutoHScroll | plat::kWsBorder | kTab | plat::kEsNumber);
  b.Control("msctls_trackbar32", kIdBlackSlider, "", 86, 406, 92, 12, kTab | plat::kWsVisible);
  return WithCommonControls(b);
}

// The three tests cover both a missing copy and one without several valid presets, so code behind
// them may use the set without a null check of its own.
bool CDlgControl5::SatUsable() { return GetSatSet() && GetSatSet()->HasSeveralValidPresets(); }
bool CDlgControl5::CLUsable() { return GetCLSet() && GetCLSet()->HasSeveralValidPresets(); }
bool CDlgControl5::ToneUsable() { return GetUserToneSet() && GetUserToneSet()->HasSeveralValidPresets(); }

// Creates the curve window and gives the combos and the curve a common starting state: spline, RGB
// channel.
void CDlgControl5::PageInit() {
  if (plat::Window* placeholder = Control(kIdCurve)) {
    // The template is in dialog units, so the pixel rectangle is taken from the finished
    // placeholder. It is in screen coordinates and is converted to the page's client area for the
    // new child.
    const plat::Rect r = placeholder->GetWindowRect();
    const plat::Point tl = ScreenToClient({r.left, r.top});
    placeholder->ShowWindow(plat::kSwHide);
    // The placeholder still exists, merely hidden, so the curve gets a different id.
    m_curve.Create(0, "", plat::kWsChild | plat::kWsVisible, plat::Rect{tl.x, tl.y, tl.x + r.Width(), tl.y + r.Height()},
                   Handle(), kIdCurve + 0x1000);
  }
  m_curve.onChange = [this] { Preview(); };
  SetComboEntries(*this, kIdKind, {"直線", "スプライン"});
  SetComboEntries(*this, kIdChannel, {"RGB", "R", "G", "B"});
  m_kindIndex = 1;
  m_channelIndex = 0;
  m_curveKind = 1;
  m_curve.SetKind(1, true);
}

void CDlgControl5::PageExchange(plat::DataExchange& dx) {
  dx.Radio(kIdSatFirst, m_satRadio);
  dx.ComboIndex(kIdSatCombo, m_satComboIndex);
  for (int32_t i = 0; i < 9; ++i) dx.Double(kIdFirstMatrixEdit + i, m_matrix[i]);
  dx.Double(kIdFactor, m_factor);
  dx.SliderPos(kIdFactorSlider, m_factorPos);
  dx.Radio(kIdToneFirst, m_toneRadio);
  dx.UInt(kIdBlack, m_black);
  dx.SliderPos(kIdBlackSlider, m_blackPos);
  dx.UInt(kIdLuminance, m_luminance);
  dx.SliderPos(kIdLuminanceSlider, m_luminancePos);
  dx.UInt(kIdHue, m_hue);
  dx.SliderPos(kIdHueSlider, m_huePos);
  dx.ComboIndex(kIdKind, m_kindIndex);
  dx.ComboIndex(kIdChannel, m_channelIndex);
}

// Each group is copied and shown on its own; null empties all three copies.
void CDlgControl5::SetGroups(QonGDevelopParam* set) {
  SetSatToControls(set ? &set->sat : nullptr);
  SetUserToneToControls(set ? &set->userTone : nullptr);
  SetCLToControls(set ? &set->cl : nullptr);
}

void CDlgControl5::GetGroups(QonGDevelopParam* set) {
  if (QonGDPSetSat* s = GetSatFromControls()) set->sat.Assign(*s);
  if (QonGDPSetUserTone* s = GetUserToneFromControls()) set->userTone.Assign(*s);
  if (QonGDPSetCL* s = GetCLFromControls()) set->cl.Assign(*s);
}

// Besides the radio button this loads the preset combo, the nine matrix cells and the manual
// factor, each only if its preset is present.
void CDlgControl5::SetSatToControls(const QonGDPSetSat* set) {
  m_satSet.SetLocked(set ? new (std::nothrow) QonGDPSetSat(*set) : nullptr);
  QonGDPSetSat* sat = GetSatSet();
  const bool usable = SatUsable();
  const int32_t m = sat ? int32_t(sat->GetMethod()) : 0;
  // Finds the first valid preset, used for the combo when the current method is not one of its own
  // presets.
  int32_t fallback = -1;
  if (usable) sat->FindFirstValidPreset(&fallback);
  // The order of buttons and methods is shifted: method 2 is button 3, method 3 is button 4 and
  // method 4 is button 5, because the presets 6 to 12 take button 2.
  if (!usable) m_satRadio = 0;
  else if (m >= 6 && m <= 12) m_satRadio = 2;
  else if (m != 5) m_satRadio = m == 1 ? 1 : m == 2 ? 3 : m == 3 ? 4 : m == 4 ? 5 : 0;
  Enable(kIdSatFirst, usable && Present(sat, 0));
  Enable(kIdSatCamera, usable && Present(sat, 1));
  const int32_t entries =
      FillPresetCombo(*this, kIdSatCombo, sat, 6, 12, m >= 6 && m <= 12 && Present(sat, m) ? m : fallback, &m_satComboIndex);
  Enable(kIdSatPreset, usable && entries > 0);
  Enable(kIdSatCombo, usable && entries > 0);
  const bool matrix = usable && Present(sat, 2);
  Enable(kIdSatMatrix, matrix);
  for (int32_t i = 0; i < 9; ++i) Enable(kIdFirstMatrixEdit + i, matrix);
  if (matrix)
    for (int32_t i = 0; i < 9; ++i) m_matrix[i] = sat->GetAt(2)->M.m[CrosswiseElement(i)];
  const bool manual = usable && Present(sat, 3);
  Enable(kIdSatManual, manual);
  Enable(kIdFactor, manual);
  Enable(kIdFactorSlider, manual);
  if (manual) {
    // One step is 0.05, so 0..60 covers 0.0 to 3.0 and a factor of 1.5 stands at position 30.
    SetRange(*this, kIdFactorSlider, 0, 60);
    m_factor = sat->GetAt(3)->ManualSet;
    m_factorPos = Nearest(m_factor * 20.0);
  }
  Enable(kIdSatMono, usable && Present(sat, 4));
  // The new values must be in the controls before OnSatChoice reads them back.
  Write();
  OnSatChoice();
}

QonGDPSetSat* CDlgControl5::GetSatFromControls() {
  QonGDPSetSat* sat = GetSatSet();
  if (sat == nullptr) return nullptr;
  if (!SatUsable() || !IsAlive()) return sat;
  Read();
  // Undoes the button mapping of SetSatToControls: button 3 becomes method 2, button 4 method 3
  // and button 5 method 4. A preset button without a usable row ends as method 0.
  int32_t m = 0;
  switch (m_satRadio) {
    case 1: m = 1; break;
    case 2: m = PresetOf(*this, kIdSatCombo, m_satComboIndex, 6, 12); break;
    case 3: m = 2; break;
    case 4: m = 3; break;
    case 5: m = 4; break;
    default: m = 0; break;
  }
  sat->SetMethod(m);
  if (m == 2) {
    QonZMatrix3 typed, inverse;
    for (int32_t i = 0; i < 9; ++i) typed.m[CrosswiseElement(i)] = m_matrix[i];
    // As for the colour matrix, a matrix without an inverse is not stored; the method stays
    // selected with the former matrix.
    if (typed.Invert(inverse) == 0) {
      QonGDPSat copy(*sat->GetAt(2));
      copy.M = typed;
      sat->SetAt(2, &copy);
    }
  } else if (m == 3 && m_factor >= 0.0) {
    QonGDPSat copy(*sat->GetAt(3));
    copy.ManualSet = m_factor;
    sat->SetAt(3, &copy);
  }
  return sat;
}

// Leaves active only the inputs of the chosen button, and only where the copy has the preset
// behind them.
void CDlgControl5::OnSatChoice() {
  Read();
  QonGDPSetSat* sat = GetSatSet();
  const bool usable = SatUsable();
  Enable(kIdSatCombo, usable && m_satRadio == 2 && ComboCount(*this, kIdSatCombo) > 0);
  const bool matrix = usable && m_satRadio == 3 && Present(sat, 2);
  for (int32_t i = 0; i < 9; ++i) Enable(kIdFirstMatrixEdit + i, matrix);
  const bool manual = usable && m_satRadio == 4 && Present(sat, 3);
  Enable(kIdFactor, manual);
  Enable(kIdFactorSlider, manual);
  Preview();
}

void CDlgControl5::SetCLToControls(const QonGDPSetCL* set) {
  m_clSet.SetLocked(set ? new (std::nothrow) QonGDPSetCL(*set) : nullptr);
  const bool usable = CLUsable();
  if (usable) {
    // Preset 1 holds the editable highlight factors, and GetCLFromControls writes to the same one.
    const QonGDPCL* p = GetCLSet()->GetAt(1);
    SetRange(*this, kIdLuminanceSlider, 0, 256);
    SetRange(*this, kIdHueSlider, 0, 256);
    m_luminancePos = p->LuminanceFact;
    m_huePos = p->HueFact;
    // The edits are unsigned, so a negative factor is shown as 0 instead of wrapping to a huge
    // number.
    m_luminance = uint32_t(std::max(0, p->LuminanceFact));
    m_hue = uint32_t(std::max(0, p->HueFact));
  }
  for (int32_t id : {int32_t(kIdLuminance), int32_t(kIdLuminanceSlider), int32_t(kIdHue), int32_t(kIdHueSlider)})
    Enable(id, usable);
  // This group has no radio buttons, so no choice handler and no preview follow the write.
  Write();
}

QonGDPSetCL* CDlgControl5::GetCLFromControls() {
  QonGDPSetCL* cl = GetCLSet();
  if (cl == nullptr) return nullptr;
  if (!CLUsable() || !IsAlive()) return cl;
  Read();
  // Reading the controls selects method 1 in any case, the one whose factors the page edits.
  cl->SetMethod(1);
  QonGDPCL copy(*cl->GetAt(1));
  // 256 is still allowed. A typed 300 is ignored and the former factor remains in the copy.
  if (m_luminance <= 256) copy.LuminanceFact = int32_t(m_luminance);
  if (m_hue <= 256) copy.HueFact = int32_t(m_hue);
  auto in = [](int32_t v) { return v >= 0 && v <= 256; };
  // All three factors are checked before storing. HighestFact has no control here, but a value of
  // it outside 0..256 holds back the other two as well.
  if (in(copy.LuminanceFact) && in(copy.HueFact) && in(copy.HighestFact)) cl->SetAt(1, &copy);
  return cl;
}

void CDlgControl5::SetUserToneToControls(const QonGDPSetUserTone* set) {
  m_toneSet.SetLocked(set ? new (std::nothrow) QonGDPSetUserTone(*set) : nullptr);
  QonGDPSetUserTone* tone = GetUserToneSet();
  const bool usable = ToneUsable();
  // Any method other than 0 counts as manual, as the page offers just two buttons.
  m_toneRadio = tone && int32_t(tone->GetMethod()) != 0 ? 1 : 0;
  Enable(kIdToneFirst, usable && Present(tone, 0));
  Enable(kIdToneManual, usable && Present(tone, 1));
  const bool preset1 = usable && Present(tone, 1);
  if (preset1) {
    const QonGDPUserTone* p = tone->GetAt(1);
    SetRange(*this, kIdBlackSlider, 0, 100);
    m_black = p->BkLevel;
    m_blackPos = int32_t(p->BkLevel);
    const int32_t kind = p->types[QonGDPUserTone::kRGB] == 0 ? 0 : 1;
    const QonZSplineCurve& rgb = p->curves[QonGDPUserTone::kRGB];
    // GetPoints gives a plain array, copied here with its count; fewer than two points leave the
    // curve display as it was.
    if (rgb.GetCount() >= 2) m_curve.SetPoints(std::vector<QonZVector2>(rgb.GetPoints(), rgb.GetPoints() + rgb.GetCount()));
    m_curve.SetKind(kind, true);
    // The combo row and m_curveKind are set together. The combo handler compares them to find out
    // whether the user really changed the kind.
    m_kindIndex = kind;
    m_curveKind = kind;
  }
  for (int32_t id : {int32_t(kIdChannel), int32_t(kIdKind), int32_t(kIdBlack), int32_t(kIdBlackSlider)})
    Enable(id, preset1);
  if (m_curve.IsAlive()) m_curve.EnableWindow(preset1);
  Write();
  OnUserToneChoice();
}

QonGDPSetUserTone* CDlgControl5::GetUserToneFromControls() {
  QonGDPSetUserTone* tone = GetUserToneSet();
  if (tone == nullptr) return nullptr;
  if (!ToneUsable() || !IsAlive()) return tone;
  Read();
  const int32_t m = m_toneRadio == 1 ? 1 : 0;
  tone->SetMethod(m);
  if (m == 1) {
    QonGDPUserTone copy(*tone->GetAt(1));
    // The limit guards the narrowing to 16 bits and matches the slider's 0..100. Above it the
    // curve is not taken over either, and preset 1 is stored as it was.
    if (m_black <= 100) {
      copy.BkLevel = uint16_t(m_black);
      // The page edits the RGB curve only: R, G and B become straight lines.
      const std::vector<QonZVector2>& points = m_curve.Points();
      copy.curves[QonGDPUserTone::kRGB].SetPoints(points.data(), int32_t(points.size()), true);
      copy.types[QonGDPUserTone::kRGB] = m_curve.Kind();
      for (int32_t channel : {QonGDPUserTone::kR, QonGDPUserTone::kG, QonGDPUserTone::kB})
        copy.SetLinearCurve(channel);
    }
    tone->SetAt(1, &copy);
  }
  return tone;
}

void CDlgControl5::OnUserToneChoice() {
  Read();
  const bool on = m_toneRadio == 1 && Present(GetUserToneSet(), 1) && ToneUsable();
  for (int32_t id : {int32_t(kIdChannel), int32_t(kIdKind), int32_t(kIdBlack), int32_t(kIdBlackSlider), int32_t(kIdReset)})
    Enable(id, on);
  // The curve window exists only if PageInit found its placeholder. It is repainted because its
  // line colour depends on the enabled state.
  if (m_curve.IsAlive()) {
    m_curve.EnableWindow(on);
    m_curve.InvalidateRect(nullptr, true);
  }
  Preview();
}

bool CDlgControl5::PageCommand(int32_t id, uint32_t code) {
  if (code == plat::kBnClicked) {
    // The saturation buttons by number; they have to agree with the ids in the template.
    for (int32_t r : {1137, 1138, 1140, 1141, 1142, 1144})
      if (r == id) {
        OnSatChoice();
        return true;
      }
    if (id == kIdToneFirst || id == kIdToneManual) {
      OnUserToneChoice();
      return true;
    }
    if (id == kIdReset) {
      m_curve.Reset();
      // CStTone::Reset has set its kind to 1, so the combo row and the remembered kind are brought
      // into line before Write shows them.
      m_curveKind = m_kindIndex = 1;
      Write();
      Preview();
      return true;
    }
  }
  if (code == plat::kCbnSelChange) {
    if (id == kIdSatCombo) {
      Preview();
      return true;
    }
    if (id == kIdKind) {
      Read();
      const int32_t kind = m_kindIndex == 0 ? 0 : 1;
      // Selecting the same row again neither resets nor redraws the curve, though a preview still
      // follows.
      if (kind != m_curveKind) {
        m_curveKind = kind;
        m_curve.SetKind(kind, true);
      }
      Preview();
      return true;
    }
    // No preview here: the channel is only remembered, as the page edits the RGB curve alone.
    if (id == kIdChannel) {
      Read();
      return true;
    }
  }
  if (code == plat::kEnKillFocus) {
    if (id >= kIdFirstMatrixEdit && id < kIdFirstMatrixEdit + 9) {
      Read();
      Preview();
      return true;
    }
    if (id == kIdFactor) {
      Read();
      // A typed factor of 1.25 puts the slider at position 25, twenty steps to 1.0.
      m_factorPos = Nearest(m_factor * 20.0);
      Write();
      Preview();
      return true;
    }
  }
  return false;
}

void CDlgControl5::PageScroll(int32_t id, uint32_t code, int32_t messagePos) {
  int32_t pos = 0;
  // The position is fetched before it is known whose slider it is; the chain below then accepts it
  // only if that slider's group is usable.
  if (!ScrollPosition(Control(id), code, messagePos, &pos)) return;
  if (id == kIdFactorSlider && SatUsable()) {
    // Position and value change together, so the following Write shows them in agreement: position
    // 30 gives 1.5.
    m_factorPos = pos;
    m_factor = pos * 0.05;
  } else if (id == kIdBlackSlider && ToneUsable()) {
    m_blackPos = pos;
    m_black = uint32_t(std::max(0, pos));
  } else if ((id == kIdLuminanceSlider || id == kIdHueSlider) && CLUsable()) {
    (id == kIdLuminanceSlider ? m_luminancePos : m_huePos) = pos;
    (id == kIdLuminanceSlider ? m_luminance : m_hue) = uint32_t(std::max(0, pos));
  } else {
    // An unknown slider or an unusable group leaves the page untouched and starts no preview.
    return;
  }
  Write();
  Preview();
}

// ---- lens corrections -----------------------------------------------------------------------------

plat::DialogTemplate CDlgControl6::Template145() {
  plat::DialogTemplateBuilder b("", 187, 529, plat::kWsChild | plat::kDsControl);
  b.Font("ＭＳ Ｐゴシック", 9);
  b.GroupBox(plat::kNoControlId, "シェーディング（周辺光量）", 4, 4, 179, 120);
  // Button positions in the shading group: none 0, camera 1, preset 2, manual 3. The distortion
  // group below has the same order.
  b.RadioButton(kIdShadFirst, "なし(RAWダイレクト)", 10, 16, 160, 10, plat::kWsGroup | kTab);
  b.RadioButton(kIdShadCamera, "カメラ設定値(撮影時設定)", 10, 28, 160, 10);
  SliderPair(b, "", kIdShadFactor, kIdShadFactorSlider, 40);
  b.RadioButton(kIdShadPreset, "プリセット", 10, 56, 60, 10);
  b.ComboBox(kIdShadCombo, 72, 55, 104, 100, plat::kCbsDropDownList | plat::kWsVScroll | kTab);
  b.RadioButton(kIdShadManual, "マニュアル指定(cos^4)", 10, 72, 160, 10);
  SliderPair(b, "", kIdShadCos4, kIdShadCos4Slider, 84);
  b.GroupBox(plat::kNoControlId, "ディストーション", 4, 128, 179, 120, plat::kWsGroup);
  b.RadioButton(kIdDistFirst, "なし(RAWダイレクト)", 10, 140, 160, 10, plat::kWsGroup | kTab);
  b.RadioButton(kIdDistCamera, "カメラ設定値(撮影時設定)", 10, 152, 160, 10);
  SliderPair(b, "", kIdDistFactor, kIdDistFactorSlider, 164);
  b.RadioButton(kIdDistPreset, "プリセット", 10, 180, 60, 10);
  b.ComboBox(kIdDistCombo, 72, 179, 104, 100, plat::kCbsDropDownList | plat::kWsVScroll | kTab);
  b.RadioButton(kIdDistManual, "マニュアル指定", 10, 196, 160, 10);
  SliderPair(b, "", kIdDistCoefficient, kIdDistCoefficientSlider, 208, "弱", "強(%)");
  b.GroupBox(plat::kNoControlId, "倍率色収差", 4, 252, 179, 100, plat::kWsGroup);
  b.RadioButton(kIdRBFirst, "なし(RAWダイレクト)", 10, 264, 160, 10, plat::kWsGroup | kTab);
  b.RadioButton(kIdRBPreset, "プリセット", 10, 276, 60, 10);
  // The group style ends the radio group after two buttons, so m_rbRadio is 0 for none and 1 for
  // preset.
  b.ComboBox(kIdRBCombo, 72, 275, 104, 100, plat::kCbsDropDownList | plat::kWsVScroll | kTab | plat::kWsGroup);
  SliderPair(b, "R適用率", kIdRRate, kIdRRateSlider, 292);
  SliderPair(b, "B適用率", kIdBRate, kIdBRateSlider, 308);
  return WithCommonControls(b);
}

void CDlgControl6::PageInit() {
  for (int32_t id : {int32_t(kIdShadCombo), int32_t(kIdDistCombo), int32_t(kIdRBCombo)})
    SetComboEntries(*this, id, {"sRGB", "adobeRGB", "KodakProphotoRGB"});
}

// Each value with a slider appears twice, as text and as position. Handlers must update both
// members before Write, or the two controls disagree.
void CDlgControl6::PageExchange(plat::DataExchange& dx) {
  dx.Radio(kIdShadFirst, m_shadRadio);
  dx.ComboIndex(kIdShadCombo, m_shadComboIndex);
  dx.Double(kIdShadFactor, m_shadFactor);
  dx.SliderPos(kIdShadFactorSlider, m_shadFactorPos);
  dx.SliderPos(kIdShadCos4Slider, m_shadCos4Pos);
  dx.Double(kIdShadCos4, m_shadCos4);
  dx.Radio(kIdDistFirst, m_distRadio);
  dx.SliderPos(kIdDistFactorSlider, m_distFactorPos);
  dx.SliderPos(kIdDistCoefficientSlider, m_distCoefficientPos);
  dx.ComboIndex(kIdDistCombo, m_distComboIndex);
  dx.Double(kIdDistFactor, m_distFactor);
  dx.Double(kIdDistCoefficient, m_distCoefficient);
  dx.Radio(kIdRBFirst, m_rbRadio);
  dx.ComboIndex(kIdRBCombo, m_rbComboIndex);
  dx.Double(kIdBRate, m_bRate);
  dx.Double(kIdRRate, m_rRate);
  dx.SliderPos(kIdBRateSlider, m_bRatePos);
  dx.SliderPos(kIdRRateSlider, m_rRatePos);
}

void CDlgControl6::SetGroups(QonGDevelopParam* set) {
  SetShadToControls(set ? &set->shad : nullptr);
  SetDistToControls(set ? &set->dist : nullptr);
  SetRBToControls(set ? &set->rb : nullptr);
}

void CDlgControl6::GetGroups(QonGDevelopParam* set) {
  if (QonGDPSetShad* s = GetShadFromControls()) set->shad.Assign(*s);
  if (QonGDPSetDist* s = GetDistFromControls()) set->dist.Assign(*s);
  if (QonGDPSetRB* s = GetRBFromControls()) set->rb.Assign(*s);
}

void CDlgControl6::SetShadToControls(const QonGDPSetShad* set) {
  m_shadSet.SetLocked(set ? new (std::nothrow) QonGDPSetShad(*set) : nullptr);
  QonGDPSetShad* shad = GetShadSet();
  const bool usable = shad && shad->HasSeveralValidPresets();
  const int32_t m = shad ? int32_t(shad->GetMethod()) : 0;
  // Methods 5 to 12 share the preset button 2 and method 2 is the manual button 3. Method 7 thus
  // gives 2, and the combo names the preset.
  m_shadRadio = !usable ? 0 : m == 1 ? 1 : m == 2 ? 3 : m >= 5 && m <= 12 ? 2 : 0;
  Enable(kIdShadFirst, usable && Present(shad, 0));
  const bool camera = usable && Present(shad, 1);
  for (int32_t id : {int32_t(kIdShadCamera), int32_t(kIdShadFactor), int32_t(kIdShadFactorSlider)}) Enable(id, camera);
  if (camera) {
    // Tenths again: 0..20 stands for 0.0 to 2.0, the same limits GetShadFromControls accepts.
    SetRange(*this, kIdShadFactorSlider, 0, 20);
    m_shadFactor = shad->GetAt(1)->ShadFactor;
    m_shadFactorPos = Nearest(m_shadFactor / 0.1);
  }
  // If the method is none of the combo's presets, the first valid one is passed for the selection.
  int32_t fallback = -1;
  if (usable) shad->FindFirstValidPreset(&fallback);
  const int32_t entries = FillPresetCombo(*this, kIdShadCombo, shad, 5, 12, m >= 5 && m <= 12 ? m : fallback,
                                          &m_shadComboIndex);
  Enable(kIdShadPreset, usable && entries > 0);
  Enable(kIdShadCombo, usable && entries > 0);
  const bool manual = usable && Present(shad, 2);
  for (int32_t id : {int32_t(kIdShadManual), int32_t(kIdShadCos4), int32_t(kIdShadCos4Slider)}) Enable(id, manual);
  if (manual) {
    SetRange(*this, kIdShadCos4Slider, 0, 10);
    m_shadCos4 = shad->GetAt(2)->ShadCos4;
    m_shadCos4Pos = Nearest(m_shadCos4 / 0.1);
  }
  Write();
  OnShadChoice();
}

QonGDPSetShad* CDlgControl6::GetShadFromControls() {
  QonGDPSetShad* shad = GetShadSet();
  if (shad == nullptr) return nullptr;
  if (!shad->HasSeveralValidPresets() || !IsAlive()) return shad;
  Read();
  const int32_t m = m_shadRadio == 1   ? 1
                    : m_shadRadio == 2 ? PresetOf(*this, kIdShadCombo, m_shadComboIndex, 5, 12)
                    : m_shadRadio == 3 ? 2
                                       : 0;
  shad->SetMethod(m);
  // The method has been set already; only the number is checked. A factor of 2.5 is dropped and
  // preset 1 keeps its former one.
  if (m == 1 && In(m_shadFactor, 0.0, 2.0)) {
    QonGDPShad copy(*shad->GetAt(1));
    copy.ShadFactor = m_shadFactor;
    shad->SetAt(1, &copy);
  } else if (m == 2 && In(m_shadCos4, 0.0, 1.0)) {
    QonGDPShad copy(*shad->GetAt(2));
    copy.ShadCos4 = m_shadCos4;
    shad->SetAt(2, &copy);
  }
  return shad;
}

void CDlgControl6::SetDistToControls(const QonGDPSetDist* set) {
  m_distSet.SetLocked(set ? new (std::nothrow) QonGDPSetDist(*set) : nullptr);
  QonGDPSetDist* dist = GetDistSet();
  const bool usable = dist && dist->HasSeveralValidPresets();
  const int32_t m = dist ? int32_t(dist->GetMethod()) : 0;
  // Same button order as shading, but the presets are methods 4 to 11 here.
  m_distRadio = !usable ? 0 : m == 1 ? 1 : m == 2 ? 3 : m >= 4 && m <= 11 ? 2 : 0;
  Enable(kIdDistFirst, usable && Present(dist, 0));
  const bool camera = usable && Present(dist, 1);
  for (int32_t id : {int32_t(kIdDistCamera), int32_t(kIdDistFactor), int32_t(kIdDistFactorSlider)}) Enable(id, camera);
  if (camera) {
    SetRange(*this, kIdDistFactorSlider, 0, 10);
    m_distFactor = dist->GetAt(1)->DistFactor;
    m_distFactorPos = Nearest(m_distFactor / 0.1);
  }
  int32_t fallback = -1;
  if (usable) dist->FindFirstValidPreset(&fallback);
  const int32_t entries = FillPresetCombo(*this, kIdDistCombo, dist, 4, 11, m >= 4 && m <= 11 ? m : fallback,
                                          &m_distComboIndex);
  Enable(kIdDistPreset, usable && entries > 0);
  Enable(kIdDistCombo, usable && entries > 0);
  const bool manual = usable && Present(dist, 2);
  for (int32_t id : {int32_t(kIdDistManual), int32_t(kIdDistCoefficient), int32_t(kIdDistCoefficientSlider)})
    Enable(id, manual);
  if (manual) {
    // The page shows the distance from 0.5 in hundredths: a stored 0.62 appears as 0.12 at slider
    // position 12, and a stored 0.5 as 0. The slider spans stored values from 0.3 to 0.7.
    SetRange(*this, kIdDistCoefficientSlider, -20, 20);
    m_distCoefficient = dist->GetAt(2)->DistMNFactor - 0.5;
    m_distCoefficientPos = Nearest(m_distCoefficient / 0.01);
  }
  Write();
  OnDistChoice();
}

QonGDPSetDist* CDlgControl6::GetDistFromControls() {
  QonGDPSetDist* dist = GetDistSet();
  if (dist == nullptr) return nullptr;
  if (!dist->HasSeveralValidPresets() || !IsAlive()) return dist;
  Read();
  const int32_t m = m_distRadio == 1   ? 1
                    : m_distRadio == 2 ? PresetOf(*this, kIdDistCombo, m_distComboIndex, 4, 11)
                    : m_distRadio == 3 ? 2
                                       : 0;
  dist->SetMethod(m);
  if (m == 1 && In(m_distFactor, 0.0, 1.0)) {
    QonGDPDist copy(*dist->GetAt(1));
    copy.DistFactor = m_distFactor;
    dist->SetAt(1, &copy);
  } else if (m == 2 && In(m_distCoefficient + 0.5, 0.0, 1.0)) {
    // The 0.5 taken off for display is added back here, so -0.2 in the field is stored as 0.3.
    QonGDPDist copy(*dist->GetAt(2));
    copy.DistMNFactor = m_distCoefficient + 0.5;
    dist->SetAt(2, &copy);
  }
  return dist;
}

// The factor, the combo and the cos^4 value each belong to one button and are active only while it
// is selected.
void CDlgControl6::OnShadChoice() {
  Read();
  QonGDPSetShad* shad = GetShadSet();
  const bool usable = shad && shad->HasSeveralValidPresets();
  const bool camera = usable && m_shadRadio == 1 && Present(shad, 1);
  Enable(kIdShadFactor, camera);
  Enable(kIdShadFactorSlider, camera);
  Enable(kIdShadCombo, usable && m_shadRadio == 2 && ComboCount(*this, kIdShadCombo) > 0);
  const bool manual = usable && m_shadRadio == 3 && Present(shad, 2);
  Enable(kIdShadCos4, manual);
  Enable(kIdShadCos4Slider, manual);
  Preview();
}

void CDlgControl6::OnDistChoice() {
  Read();
  QonGDPSetDist* dist = GetDistSet();
  const bool usable = dist && dist->HasSeveralValidPresets();
  const bool camera = usable && m_distRadio == 1 && Present(dist, 1);
  Enable(kIdDistFactor, camera);
  Enable(kIdDistFactorSlider, camera);
  Enable(kIdDistCombo, usable && m_distRadio == 2 && ComboCount(*this, kIdDistCombo) > 0);
  const bool manual = usable && m_distRadio == 3 && Present(dist, 2);
  Enable(kIdDistCoefficient, manual);
  Enable(kIdDistCoefficientSlider, manual);
  Preview();
}

// Loads the rates of one preset into the members and sets the slider ranges. It does not touch the
// edits or slider positions, so the caller has to follow with Write.
void CDlgControl6::ShowRBRates(int32_t preset) {
  QonGDPSetRB* rb = GetRBSet();
  const QonGDPRB* item = rb ? rb->GetAt(preset) : nullptr;
  // A missing set or an unknown preset leaves the rates last shown.
  if (!item) return;
  // Rates 0..1 in steps of 0.01.
  SetRange(*this, kIdRRateSlider, 0, 100);
  SetRange(*this, kIdBRateSlider, 0, 100);
  m_rRate = item->RBFactor_R;
  m_bRate = item->RBFactor_B;
  // A rate of 0.75 stands at position 75.
  m_rRatePos = Nearest(m_rRate / 0.01);
  m_bRatePos = Nearest(m_bRate / 0.01);
}

void CDlgControl6::SetRBToControls(const QonGDPSetRB* set) {
  // The copy is made by the set's own Dup, unlike the other groups, which use the copy
  // constructor.
  m_rbSet.SetLocked(set ? set->Dup() : nullptr);
  QonGDPSetRB* rb = GetRBSet();
  const bool usable = rb && rb->HasSeveralValidPresets();
  const int32_t m = rb ? int32_t(rb->GetMethod()) : 0;
  const bool presetMethod = m >= QonGDPSetRB::kPresetNone && m <= QonGDPSetRB::kHighHigh;
  // Camera, manual and linear have no choice here: none is shown, so a
  // read-back keeps the method instead of taking another frame's choice.
  m_rbRadio = m == QonGDPSetRB::kNone ? 0 : presetMethod ? 1 : -1;
  Enable(kIdRBFirst, usable && Present(rb, 0));
  int32_t fallback = -1;
  if (usable) rb->FindFirstValidPreset(&fallback);
  // The current method is selected if it is one of the presets, otherwise the first valid preset.
  // The row found here decides whose rates are loaded next.
  const int32_t entries = FillPresetCombo(*this, kIdRBCombo, rb, QonGDPSetRB::kPresetNone, QonGDPSetRB::kHighHigh,
                                          presetMethod ? m : fallback, &m_rbComboIndex);
  Enable(kIdRBPreset, usable);
  // The rates of the entry the combo shows.
  if (entries > 0) ShowRBRates(ItemData(*this, kIdRBCombo, m_rbComboIndex));
  // Must follow ShowRBRates, whose results are so far only in the members, and precede OnRBChoice,
  // which reads the controls.
  Write();
  OnRBChoice();
}

QonGDPSetRB* CDlgControl6::GetRBFromControls() {
  QonGDPSetRB* rb = GetRBSet();
  if (rb == nullptr) return nullptr;
  if (!rb->HasSeveralValidPresets() || !IsAlive()) return rb;
  Read();
  if (m_rbRadio < 0) return rb;  // no choice shown: the method stays
  const int32_t m =
      m_rbRadio == 1 ? PresetOf(*this, kIdRBCombo, m_rbComboIndex, QonGDPSetRB::kPresetNone, QonGDPSetRB::kHighHigh)
                     : 0;
  rb->SetMethod(m);
  if (m_rbRadio == 1 && m != 0) {
    // The rates are stored in the preset selected in the combo, so each preset keeps its own pair.
    // R and B are checked separately: with 0.8 and 1.5 typed, R is stored and B keeps its former
    // value.
    QonGDPRB copy(*rb->GetAt(m));
    if (In(m_rRate, 0.0, 1.0)) copy.RBFactor_R = m_rRate;
    if (In(m_bRate, 0.0, 1.0)) copy.RBFactor_B = m_bRate;
    rb->SetAt(m, &copy);
  }
  return rb;
}

void CDlgControl6::OnRBChoice() {
  Read();
  QonGDPSetRB* rb = GetRBSet();
  // Combo, edits and sliders go together, since the rates have a meaning only for a selected
  // preset.
  const bool on = rb && rb->HasSeveralValidPresets() && m_rbRadio == 1 && ComboCount(*this, kIdRBCombo) > 0;
  for (int32_t id : {int32_t(kIdRBCombo), int32_t(kIdRRate), int32_t(kIdRRateSlider), int32_t(kIdBRate),
                     int32_t(kIdBRateSlider)})
    Enable(id, on);
  Preview();
}

bool CDlgControl6::PageCommand(int32_t id, uint32_t code) {
  if (code == plat::kBnClicked) {
    // A range test, so the shading buttons must keep ids between these two, with no other button's
    // id among them.
    if (id >= kIdShadFirst && id <= kIdShadManual) {
      OnShadChoice();
      return true;
    }
    // The distortion buttons are compared one by one and must match the template.
    for (int32_t r : {1169, 1170, 1173, 1175})
      if (r == id) {
        OnDistChoice();
        return true;
      }
    if (id == kIdRBFirst || id == kIdRBPreset) {
      OnRBChoice();
      return true;
    }
  }
  if (code == plat::kCbnSelChange && id == kIdRBCombo) {
    // Read supplies the newly selected row, ShowRBRates loads that preset's rates, and Write shows
    // them. In another order the rates of the previous row would be loaded or the new ones
    // overwritten.
    Read();
    ShowRBRates(ItemData(*this, kIdRBCombo, m_rbComboIndex));
    Write();
    return true;
  }
  return false;
}

void CDlgControl6::PageScroll(int32_t id, uint32_t code, int32_t messagePos) { OnSliderScroll(id, code, messagePos); }

// Entry for the B rate slider alone, taking the same route as the general scroll handling.
void CDlgControl6::OnBRateScroll(uint32_t code, int32_t pos) { OnSliderScroll(kIdBRateSlider, code, pos); }

void CDlgControl6::OnSliderScroll(int32_t id, uint32_t code, int32_t messagePos) {
  // Each group's sliders act while their own group is usable.
  auto usable = [](auto* set) { return set && set->HasSeveralValidPresets(); };
  // One row ties a slider to its position member, its value member and the size of a step. A new
  // slider on this page needs a row here, with the same step as in its Set method, or scrolling it
  // has no effect.
  struct Slider {
    int32_t id;
    int32_t* pos;
    double* value;
    double step;
    bool active;
  } sliders[] = {
      {kIdShadFactorSlider, &m_shadFactorPos, &m_shadFactor, 0.1, usable(GetShadSet())},
      {kIdShadCos4Slider, &m_shadCos4Pos, &m_shadCos4, 0.1, usable(GetShadSet())},
      {kIdDistFactorSlider, &m_distFactorPos, &m_distFactor, 0.1, usable(GetDistSet())},
      {kIdDistCoefficientSlider, &m_distCoefficientPos, &m_distCoefficient, 0.01, usable(GetDistSet())},
      {kIdRRateSlider, &m_rRatePos, &m_rRate, 0.01, usable(GetRBSet())},
      {kIdBRateSlider, &m_bRatePos, &m_bRate, 0.01, usable(GetRBSet())},
  };
  for (const Slider& s : sliders)
    if (s.id == id) {
      int32_t pos = 0;
      // An inactive group or a scroll code without a position changes nothing. Otherwise the
      // position is multiplied by the row's step: -7 on the distortion coefficient gives -0.07.
      if (!s.active || !ScrollPosition(Control(id), code, messagePos, &pos)) return;
      *s.pos = pos;
      *s.value = pos * s.step;
      Write();
      Preview();
      return;
    }
}

}  // namespace brelwin
