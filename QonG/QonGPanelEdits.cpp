// The develop panels' parameter edits.
#include "QonG/QonGPanelEdits.h"

#include <charconv>
#include <cmath>
#include <new>

#include "QonG/QonGSliderText.h"
#include "platform/MessageBox.h"

// Shows message boxes and turns the develop panels' control values into parameter sets. Each page
// works on its own copy of a set, made by HoldCopy. A getter calls ReadControls first, sets the
// method from the chosen button and then writes the accepted values into one preset. Values
// outside their range are clamped with a message on the green-balance page, but skipped silently
// on the sharpness and tone pages, where the preset keeps its old value. The exposure code works
// the other way, from a set or an adjustment to slider positions and texts.
void ShowErrorMessageId(const char* text) {
  if (text) plat::ShowMessageBox(text, "", plat::MessageIcon::Warning);
}

void ShowStopMessage(const char* text) {
  if (text) plat::ShowMessageBox(text, "", plat::MessageIcon::Stop);
}

void ShowInfoMessageId(const char* text) {
  if (text) plat::ShowMessageBox(text, "", plat::MessageIcon::Information);
}

bool AskYesNoMessage(const char* text) {
  if (!text) return false;
  plat::MessageBoxRequest request;
  request.text = text;
  request.icon = plat::MessageIcon::Question;
  request.buttons = plat::MessageButtons::YesNo;
  request.defaultButton = 1;
  // Any answer other than Yes counts as no.
  return plat::ShowMessageBox(request) == plat::kAnswerYes;
}

// The array is passed to FormatSignedValue without a count, so the null entry has to stay last.
const char* const kExposureFractions[] = {"+1.0", "+2/3", "+1/2", "+1/3", "0",
                                          "-1/3", "-1/2", "-2/3", "-1.0", nullptr};

namespace {
// Holds a new copy of the set (sharing its presets), or nothing for null or
// when the copy cannot be made.
template <class Set>
void HoldCopy(QonZObjRef& holder, const Set* set) {
  // If the allocation fails the holder ends up empty, just as for a null set, and the getters then
  // return null.
  holder.SetLocked(set ? new (std::nothrow) Set(*set) : nullptr);
}

// "%.02f" in the "C" number form.
std::string TwoDecimals(double v) {
  char buf[64];
  // to_chars ignores the locale, so 2.5 gives "2.50" everywhere. A value too long for the buffer
  // sets r.ec and yields an empty text.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return std::string(buf, r.ec == std::errc() ? r.ptr : buf);
}
}  // namespace

// --- CDlgControlEdits -------------------------------------------------------

void CDlgControlEdits::SetTmcSet(const QonGDPSetTmc* set) { HoldCopy(tmcSet, set); }

void CDlgControlEdits::NotifyParamChanged() {
  // Calling an empty std::function would throw, so a record without a controller function is
  // skipped.
  if (previewState && runFunction) runFunction(0);
}

void CDlgControlEdits::OnInitDialog() {
  // GetTmcParam leaves the controls unread until this flag is set.
  openFlag = 1;
  previewState = rememberedPreviewState;
  RefreshControls();
}

QonGDPSetTmc* CDlgControlEdits::GetTmcParam() {
  QonGDPSetTmc* set = GetTmcSet();
  if (!set) return nullptr;
  if (!set->HasSeveralValidPresets() || !openFlag) return set;
  ReadControls();
  // An index outside 0 to 3, such as -1, falls back to method 0.
  set->SetMethod(tmcMethodIndex >= 0 && tmcMethodIndex <= 3 ? tmcMethodIndex : 0);
  set->presets.Create();

  int32_t grb = 0, gbr = 0;
  bool unreadable = false;
  // Text that does not parse counts as 0, which is in range, so it brings up no message; the flag
  // makes the fields get emptied further down.
  if (ParseIntText(grbText.GetString(), &grb) != 0) {
    grb = 0;
    unreadable = true;
  }
  if (ParseIntText(gbrText.GetString(), &gbr) != 0) {
    gbr = 0;
    unreadable = true;
  }
  auto outside = [](int32_t v) { return v < 0 || v > QonGDPTmc::kMax; };
  bool outOfRange = outside(grb) || outside(gbr);
  if (outOfRange) {
    QonZStringEx2 message;
    // One message is enough: when both factors are outside, only GrB is named, though both are
    // clamped.
    if (outside(grb)) {
      message.Format("混色補正 GrB は、%d ～ %d までで指定してください", 0, QonGDPTmc::kMax);
    } else {
      message.Format("混色補正 GbR は、%d ～ %d までで指定してください", 0, QonGDPTmc::kMax);
    }
    ShowErrorMessageId(message.GetString());
    // A typed -5 becomes 0 and anything above kMax becomes kMax, so the preset below never
    // receives a factor outside the range.
    auto clamp = [](int32_t v) { return v < 0 ? 0 : v > QonGDPTmc::kMax ? QonGDPTmc::kMax : v; };
    grb = clamp(grb);
    gbr = clamp(gbr);
  }

  // Preset 3 keeps its valid flag and title and takes the factors.
  set->presets.Detach();
  set->presets.GetAtForWrite(3)->SetValues(grb, gbr);

  // Unreadable text takes precedence over a clamped factor: both fields are emptied, even if the
  // other one was readable. Fields that were fine are not rewritten.
  if (unreadable) {
    grbText = "";
    gbrText = "";
    RefreshControls();
  } else if (outOfRange) {
    // Read back from the preset, so the fields show the clamped factors that were stored and not
    // what was typed.
    const QonGDPTmc* p = set->GetAt(3);
    grbText.Format("%d", p->FactGrB);
    gbrText.Format("%d", p->FactGbR);
    RefreshControls();
  }
  return set;
}

void CDlgControlEdits::OnTmcMethod() {
  if (!GetTmcSet()) return;
  ReadControls();
  // Both enable flags follow from the method just read and must be set before RefreshControls
  // carries them to the window. Methods 0 and 2 leave both groups disabled.
  defaultLabelsEnabled = tmcMethodIndex == 1;
  manualControlsEnabled = tmcMethodIndex == 3;
  RefreshControls();
  NotifyParamChanged();
}

void CDlgControlEdits::OnTmcLoad() {
  comboEntries.emplace_back("ABC");
  RefreshControls();
}

void CDlgControlEdits::OnTmcSave() {
  ReadControls();
  plat::ShowMessageBox(comboText.GetString(), "", plat::MessageIcon::None);
}

void CDlgControlEdits::OnPreview() {
  ReadControls();
  // Kept for the next OnInitDialog, which restores the box from it.
  rememberedPreviewState = previewState;
  NotifyParamChanged();
}

void CDlgControlEdits::OnDestroy() {
  // Must run before openFlag is cleared; otherwise GetTmcParam would return early and the last
  // control values would be lost.
  CollectDevelopParam();
  openFlag = 0;
}

// --- CDlgControl2 ----------------------------------------------------------

void CDlgControl2::SetBrightnessParam(const QonGDPSetBrightness* set) {
  HoldCopy(brightnessSet, set);
  const QonGDPSetBrightness* held = GetBrightnessSet();
  // With no set, or with preset 0 not valid, the controls are disabled and keep their earlier text
  // and positions.
  exposureEnabled = held && held->GetAt(0)->valid;
  if (exposureEnabled) {
    const QonGDPBrightness* p = held->GetAt(held->method);
    // A method without a preset shows as 0 EV.
    double v = p ? p->BiasEV : 0.0;
    FormatSignedValue(v, &exposureListText, kExposureFractions);
    // Rounds to the nearest tenth, halves upwards: 0.333 gives floor(3.83) = 3, and -0.25 gives
    // floor(-2.0) = -2.
    exposureSlider = static_cast<int32_t>(std::floor(10.0 * v + 0.5));
    fineSlider = 0;
  }
  RefreshControls();
}

// --- CDlgControl3 ----------------------------------------------------------

void CDlgControl3::SetSharpSet(const QonGDPSetSharp* set) { HoldCopy(sharpSet, set); }

QonGDPSetSharp* CDlgControl3::GetSharpParam() {
  QonGDPSetSharp* set = GetSharpSet();
  if (!set) return nullptr;
  // With fewer than two valid presets there is nothing to choose, so the set goes back untouched
  // and the controls are not read.
  if (!set->HasSeveralValidPresets()) return set;
  ReadControls();
  int32_t m = 0;
  switch (methodIndex) {
    case 1: m = QonGDPSetSharp::kCamera; break;
    // List item data from 4 to 11 is itself the method number; other data selects method 0.
    case 2: m = presetItemData >= 4 && presetItemData <= 11 ? presetItemData : 0; break;
    case 3: m = 1; break;
    case 4: m = 2; break;
    default: m = 0; break;
  }
  set->SetMethod(m);
  auto in = [](int32_t v, int32_t hi) { return v >= 0 && v <= hi; };
  if (m == 1) {
    set->presets.Create();
    QonGDPSharp work(*set->GetAt(1));
    // A strength of 1025 is ignored and the preset's own factor stays.
    if (in(autoStrength, 1024)) work.SharpFactor = autoStrength;
    *set->presets.GetAtForWrite(1) = work;
  } else if (m == 2) {
    // Working on a copy of preset 2 keeps the old value of each field whose slider is out of
    // range, as well as the fields this page does not edit.
    QonGDPSharp work(*set->GetAt(2));
    if (in(edgeEnhancement, 1024)) work.SharpFactor = edgeEnhancement;
    if (in(detailEnhancement, 1024)) work.SharpDetail = detailEnhancement;
    if (in(darkEdgeSuppression, 256)) work.AntiCromaFactor = darkEdgeSuppression;
    if (in(noiseLevel, 50)) work.NoiseLevel = noiseLevel;
    if (in(noiseCanceller, 256)) work.NRFactor = noiseCanceller;
    set->SetAt(2, &work);
  }
  return set;
}

// --- CDlgControl4 ----------------------------------------------------------

void CDlgControl4::SetToneSet(const QonGDPSetTone* set) { HoldCopy(toneSet, set); }

QonGDPSetTone* CDlgControl4::GetToneParam() {
  QonGDPSetTone* set = GetToneSet();
  if (!set) return nullptr;
  if (!set->HasSeveralValidPresets()) return set;
  ReadControls();
  int32_t m = 0;
  switch (methodIndex) {
    case 1: m = 1; break;
    // The two lists share one number range without overlap: 3 to 11 for the camera presets, 12 to
    // 20 for the others. Data from outside a list's own part gives method 0.
    case 2: m = cameraPresetItemData >= 3 && cameraPresetItemData <= 11 ? cameraPresetItemData : 0; break;
    case 3: m = presetItemData >= 12 && presetItemData <= 20 ? presetItemData : 0; break;
    case 4: m = 2; break;
    default: m = 0; break;
  }
  set->SetMethod(m);
  if (m == 2) {
    set->presets.Create();
    QonGDPTone work(*set->GetAt(2));
    // A NaN fails both comparisons, so it also leaves the preset's value in place.
    if (contrast >= 0.2 && contrast <= 5.0) work.Contrast = contrast;
    if (contrastCenter >= 0.0 && contrastCenter <= 1.0) work.ContrastCenter = contrastCenter;
    if (contrastGamma >= 0.2 && contrastGamma <= 5.0) work.ContrastGamma = contrastGamma;
    // Unlike the three numbers, the curve is written each time; an index other than 1 or 2 means
    // no curve.
    work.BaseCurve = baseCurveIndex == 1 ? QonGDPTone::kCurveCamera
                     : baseCurveIndex == 2 ? QonGDPTone::kCurveBT709
                                           : QonGDPTone::kCurveNone;
    set->presets.Detach();
    *set->presets.GetAtForWrite(2) = work;
  }
  return set;
}

// --- CDlgControlProductVer10 -----------------------------------------------

void CDlgControlProductVer10::ExposureSlider::SetValue(double v) {
  editValue = v;
  // Taking the smaller and larger end lets the range be given in either order. With -2 to 2, a
  // value of 3 leaves 3 in editValue and puts the slider at 2.
  double lo = std::fmin(rangeMin, rangeMax), hi = std::fmax(rangeMin, rangeMax);
  sliderValue = v < lo ? lo : v > hi ? hi : v;
}

void CDlgControlProductVer10::UpdateExposureRange() {
  // Without the sub-panel the offset and range stay as they were. An adjustment of 0.5 gives a
  // range of -1.5 to 2.5 with the labels "-1.50" and "+2.50".
  if (hasExposureSubPanel) {
    exposureOffset = subPanelExposureAdjust;
    exposureSlider.maxText = "+" + TwoDecimals(exposureOffset + 2.0);
    exposureSlider.minText = TwoDecimals(exposureOffset - 2.0);
    exposureSlider.rangeMin = exposureOffset - 2.0;
    exposureSlider.rangeMax = exposureOffset + 2.0;
  }
  // Clamps the slider again to the moved range. Starting from editValue, which is never clamped,
  // lets the slider return to the entered value once the range allows it.
  exposureSlider.SetValue(exposureSlider.editValue);
  // What is applied: the bias the slider now holds plus the base just taken.
  const double total = exposureSlider.sliderValue + exposureOffset;
  QonZStringEx2 text;
  FormatSignedValue(total, &text, kExposureFractions);
  exposureSlider.totalText = text.GetString();
}
