// Main controller: the picking tools and the automatic corrections. The
// file record measures (grey point, white point, skin colour, colour
// chart); the controller turns the results into the frame's white balance,
// exposure bias, colour-matrix preset or linearisation curves, imports the
// new set into the record, renders the frame again, writes its parameter
// file where said and hands the set to the panel.
#include <cmath>
#include <cstring>

#include "Brelmonte/BrelmonteMain.h"
#include "Brelmonte/BrelmonteMainTrace.h"
#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZTextBuffer.h"
#include "QonBasicLibs/metadata/QonZExifValues.h"
#include "QonG/QonGDPCM.h"
#include "QonG/QonGDPDA.h"
#include "QonG/QonGDPSetBrightness.h"
#include "QonG/QonGDPWB.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGPanelEdits.h"
#include "platform/MessageBox.h"
#include "ui/ClipboardText.h"

namespace {

using PickTrace = BrelmonteMainTrace;

// Shown by SetOneValueTo when neither the panel nor the record yields a set; the pick tools' own
// early exits return -1 without it.
constexpr const char* kNoParam = "現像パラメータが得られません。";

// The cast is unchecked, so a holder passed here must hold a develop set; the callers pass the
// result of a set's Dup. An empty holder gives null, which they test before use.
QonGDevelopParam* Held(QonZObjRef& holder) { return static_cast<QonGDevelopParam*>(holder.object); }

// Preset 2 of the white balance rebuilt from itself; the gains taken when
// both lie strictly inside 0..9.9, unless equal ones are already set.
void StoreSkinWB(QonGDevelopParam* set, double red, double blue) {
  // The set is switched to this preset even when the gains are refused below; the preset then
  // keeps the gains it had. The two gains stand or fall together: 2.1 and 1.4 are taken, 2.1 and
  // 9.9 change neither.
  set->wb.SetMethod(QonGDPSetWB::kSet);
  QonGDPWB p(*set->wb.GetAt(QonGDPSetWB::kSet));
  // SetWB keeps a near-equal pair and otherwise stores Kelvin -1 and the
  // black-body deviation 0 with the gains.
  if (red > 0.0 && red < 9.9 && blue > 0.0 && blue < 9.9) p.SetWB(red, blue);
  p.valid = 1;
  set->wb.SetAt(QonGDPSetWB::kSet, &p);
}

// The preset of the brightness method: its own two values again, then the
// bias when it lies strictly inside -10..10.
void StoreBias(QonGDevelopParam* set, double bias) {
  // Unlike the white balance, the brightness method is not switched: the bias goes into whichever
  // preset is in use, and is dropped when that method has none.
  const int32_t m = set->brightness.GetMethod();
  const QonGDPBrightness* own = set->brightness.GetAt(m);
  if (own == nullptr) return;
  QonGDPBrightness p(*own);
  CheckParamRanges(&p, own->BiasEV, own->BiasEVAdjust);
  // A bias outside the limits, such as 12, leaves the preset's own values standing. An accepted
  // one also resets the adjustment to 0, so the measured bias is not added to an earlier manual
  // one.
  if (bias > -10.0 && bias < 10.0) CheckParamRanges(&p, bias, 0.0);
  set->brightness.SetAt(m, &p);
}

}  // namespace

// ---- measurements (the record's) ------------------------------------------------------------

int16_t BrelmonteMain::MeasureGrayPoint(BrelmonteFileData* record, const QonZRect& r, double* red, double* blue,
                                        double rgb[3]) {
  // The gains serve the normal white balance; rgb, the measured channel levels, is used only by
  // the curve branch of ExecuteGrayPoint2WB. The pick tools take any status but 0 as a failed
  // measurement.
  return record->CalcGrayPoint2WB(red, blue, r.left, r.top, r.right, r.bottom, rgb, nullptr, false);
}

int16_t BrelmonteMain::MeasureWhitePoint(BrelmonteFileData* record, const QonZRect& r, double* bias) {
  return record->CalcWhitePoint2BiasEV(bias, r.left, r.top, r.right, r.bottom, -1);
}

int16_t BrelmonteMain::MeasureSkinPoint(BrelmonteFileData* record, const QonZRect& r, double* red, double* blue,
                                        double* bias) {
  return record->CalcSkinPoint2WBBrightness(red, blue, bias, r.left, r.top, r.right, r.bottom);
}

int16_t BrelmonteMain::MeasureColorMatching(BrelmonteFileData* record, double matrix[9], double* red, double* blue,
                                            double* brightness, double* score, const QonZPoint corners[4],
                                            const QonYPathSpecA& chartFile, int32_t method, const double params[3],
                                            bool useNonLinear, int32_t space, QonZStringEx2* report) {
  return record->CalcColorMatching(matrix, red, blue, brightness, score, corners, chartFile, method, params,
                                   useNonLinear, space, report);
}

void BrelmonteMain::SetClipboardText(const char* text) {
  // Null leaves the clipboard as it is; the image analysis passes its text on without testing it.
  if (text != nullptr) plat::SetClipboardText(text);
}

// ---- one value to a frame --------------------------------------------------------------------

int16_t BrelmonteMain::SetOneValueTo(int32_t index, bool write, const char* failText,
                                    const std::function<int16_t(QonGDevelopParam*)>& set) {
  BrelmonteFileData* record = GetFileData(index);
  // For the current frame the panel's set is the base, so that values shown there are carried
  // along with the new one. Other frames, or a missing panel set, fall back to the record's.
  QonGDevelopParam* source = index == current_ ? GetPanelDevelopParam() : nullptr;
  if (source == nullptr && record != nullptr) source = record->GetDevelopParam();
  if (source == nullptr) {
    ShowErrorMessageId(kNoParam);
    return -1;
  }
  // The setter works on a copy, so a refused value leaves both the panel's set and the record's
  // untouched.
  QonZObjRef holder(source->Dup());
  QonGDevelopParam* copy = Held(holder);
  if (copy == nullptr) return -1;
  int16_t status = set(copy);
  if (status != 0) {
    ShowErrorMessageId(failText);
    return status;
  }
  ModifyDevelopParam(index, copy, 1, false);
  // A parameter file that cannot be written is told; the frame keeps the
  // value and shows it all the same.
  status = write && record != nullptr ? WriteDevelopParam(record) : int16_t(0);
  if (status < 0) ShowParamWriteFailure(record);
  if (index == current_) SetDevelopParamToDialogResolveAuto(copy);
  // Positive statuses count as success and become 0. A failed write is still returned as negative,
  // although the frame already has the value.
  return status < 0 ? status : int16_t(0);
}

int16_t BrelmonteMain::SetWhiteBalanceTo(double red, double blue, int32_t index, bool write) {
  PickTrace t("BrelmonteMain::SetWhiteBalanceTo", __LINE__);
  // The lambda holds red and blue by reference; that is sound because SetOneValueTo calls it
  // before returning and does not keep it.
  return SetOneValueTo(index, write, "ホワイトバランス設定に失敗しました。",
                       [&](QonGDevelopParam* set) { return set->SetWBManual(red, blue); });
}

int16_t BrelmonteMain::SetBrightnessTo(double bias, int32_t index, bool write) {
  PickTrace t("BrelmonteMain::SetBrightnessTo", __LINE__);
  return SetOneValueTo(index, write, "ホワイトレベル指定露出補正の設定に失敗しました。",
                       [&](QonGDevelopParam* set) { return set->SetBiasEV(bias); });
}

// ---- the three pick tools ----------------------------------------------------------------------

int16_t BrelmonteMain::ExecuteGrayPoint2WB(int32_t index, const QonZRect& rect) {
  PickTrace t("BrelmonteMain::ExecuteGrayPoint2WB", __LINE__);
  BrelmonteFileData* record = GetFileData(index);
  if (record == nullptr) return -1;
  if (index == current_) {
    // The measurement is made on the record, so the values in the panel have to be imported first
    // or it would work from an older set.
    if (QonGDevelopParam* panel = GetPanelDevelopParam()) ModifyDevelopParam(index, panel, 0, false);
  }
  // Both the flag bit of value 2 and the Control key are needed: a flag of 6 has the bit, 5 does
  // not.
  const bool debug = (settings_.uDebugFlag & 2) != 0 && IsControlKeyDown();
  double red = 0.0, blue = 0.0, rgb[3] = {0.0, 0.0, 0.0};
  int16_t status = MeasureGrayPoint(record, rect, &red, &blue, rgb);
  if (status != 0) return status;
  if (!debug) {
    status = SetWhiteBalanceTo(red, blue, index, true);
    if (status == 0 && index == current_) ChangeDevelopParamRealTime(false);
    return status;
  }
  // Linearisation curves instead: per channel a straight line through
  // (0, 0) and (the measured level, the measured green level). The
  // measurement does not see the present curves, so a repeat on the same
  // patch gives the same curves.
  QonGDevelopParam* own = record->GetDevelopParam();
  // The levels must be above zero because the scaling below divides by each of them, and a line to
  // a zero level would have no slope.
  if (own == nullptr || !(rgb[0] > 0.0 && rgb[1] > 0.0 && rgb[2] > 0.0)) return -1;
  QonZObjRef holder(own->Dup());
  QonGDevelopParam* set = Held(holder);
  if (set == nullptr) return -1;
  QonGDPNonLinear item(*set->nonLinear.GetAt(QonGDPSetNonLinear::kSet));
  QonZSplineCurveSet3 curves = item.curves;
  const double range = curves.range > 0.0 ? curves.range : 65535.0;
  for (int32_t c = 0; c < 3; ++c) {
    // With levels 0.25, 0.5, 0.4 and range 65535, red runs to (16383.75, 32767.5) and is doubled,
    // green maps onto itself, and blue is raised by 1.25. All three channels then meet at the
    // green level, which makes the patch neutral.
    const QonZVector2 straight[2] = {QonZVector2(0.0, 0.0), QonZVector2(rgb[c] * range, rgb[1] * range)};
    // Shift refines the curve already there instead of replacing it; a curve with fewer than two
    // points has no shape to scale and gets the straight line. Since the measurement ignores the
    // curves, a repeat with Shift multiplies again: a factor of 2 becomes 4.
    if (IsShiftKeyDown() && curves.curves[c].GetCount() >= 2) {
      // From the present curve: its outputs scaled by green over the channel.
      QonZSplineCurve scaled;
      scaled.SetScaled(curves.curves[c], 1.0, rgb[1] / rgb[c]);
      curves.curves[c] = scaled;
    } else {
      curves.curves[c].SetPoints(straight, 2, false);
    }
  }
  item.SetValue(&curves);
  item.valid = 1;
  set->nonLinear.SetAt(QonGDPSetNonLinear::kSet, &item);
  set->nonLinear.SetMethod(QonGDPSetNonLinear::kSet);
  // The set edited here is only a copy; the new curves reach the frame with this import. Only a
  // negative status stops the method.
  status = ModifyDevelopParam(index, set, 1, false);
  if (status < 0) return status;
  if (index == current_) {
    SetDevelopParamToDialogResolveAuto(set);
    ChangeDevelopParamRealTime(false);
  }
  return 0;
}

int16_t BrelmonteMain::ExecuteWhitePoint2BiasEV(int32_t index, const QonZRect& rect) {
  PickTrace t("BrelmonteMain::ExecuteWhitePoint2BiasEV", __LINE__);
  BrelmonteFileData* record = GetFileData(index);
  if (record == nullptr) return -1;
  // This branch only reports on the rectangle. It returns before the panel's set is imported, so
  // the frame is not altered.
  if ((settings_.uDebugFlag & 2) != 0 && IsControlKeyDown()) {
    QonZTextBuffer text;
    record->AnalizeImage(&text, rect.left, rect.top, rect.right, rect.bottom);
    const char* s = text.GetText();
    SetClipboardText(s);
    // The analysis may yield no text, and the box is then given an empty string instead of null.
    plat::ShowMessageBox(s != nullptr ? s : "", "", plat::MessageIcon::Information);
    return 0;
  }
  if (index == current_) {
    if (QonGDevelopParam* panel = GetPanelDevelopParam()) ModifyDevelopParam(index, panel, 0, false);
  }
  double bias = 0.0;
  int16_t status = MeasureWhitePoint(record, rect, &bias);
  if (status != 0) return status;
  status = SetBrightnessTo(bias, index, true);
  if (status == 0 && index == current_) ChangeDevelopParamRealTime(false);
  return status;
}

int16_t BrelmonteMain::ExecuteSkinPointAdjust(int32_t index, const QonZRect& rect) {
  PickTrace t("BrelmonteMain::ExecuteSkinPointAdjust", __LINE__);
  BrelmonteFileData* record = GetFileData(index);
  if (record == nullptr) return -1;
  if (index == current_ ? GetPanelDevelopParam() == nullptr : record->GetDevelopParam() == nullptr) return -1;
  QonGDevelopParam* own = record->GetDevelopParam();
  if (own == nullptr) return -1;
  QonZObjRef holder(own->Dup());
  QonGDevelopParam* set = Held(holder);
  if (set == nullptr) return -1;
  // For the current frame the set is imported before measuring in every case; for another frame
  // only when the matrix has to be switched.
  bool changed = index == current_;
  // The skin-colour matrix of the frame's colour space.
  const int32_t m = set->cm.GetMethod();
  const QonGDPCM* preset = set->cm.GetAt(m);
  // Without a preset the colour space counts as -1, which ends in the refusal for unsupported
  // spaces below.
  const int32_t space = preset != nullptr ? preset->colorSpace : -1;
  const auto available = [set](int32_t i) {
    const QonGDPCM* p = set->cm.GetAt(i);
    return p != nullptr && p->valid;
  };
  if (space == 0 || space == 1) {
    // Colour space 0 is sRGB and 1 is adobeRGB, as the messages below show. Each has two
    // skin-colour presets, a plain one and one for the methods 31 to 44.
    const int32_t plain = space == 0 ? 5 : 13, dng = space == 0 ? 33 : 36;
    int32_t want = m;
    // A frame already on either skin preset stays there. In sRGB, method 40 goes to 33 if that is
    // valid, otherwise to 5; method 7 can only go to 5. When no candidate is valid, want becomes
    // -1 and the tool is refused.
    if (m != plain && m != dng) {
      if (m >= 31 && m <= 44 && available(dng))
        want = dng;
      else if (available(plain))
        want = plain;
      else
        want = -1;
    }
    if (want < 0) {
      ShowErrorMessageId(space == 0 ? "このカメラでは sRGB の美肌色１の設定が存在しないため、この機能は使えません。"
                                    : "このカメラでは adobeRGB の美肌色１の設定が存在しないため、この機能は使えません。");
      // A separate code lets the caller tell a refusal, already explained to the user, from a
      // plain failure. Only the copy has been handled so far, so the record is unchanged.
      return kPickToolRefused;
    }
    if (want != m) {
      set->cm.SetMethod(want);
      changed = true;
    }
  } else {
    ShowErrorMessageId("sRGB, adobeRGB 以外のカラースペースでは、この機能は使えません。");
    return kPickToolRefused;
  }
  // The skin measurement reads the record, so the chosen matrix must be in it beforehand; gains
  // and bias measured under another matrix would not suit the one finally used.
  if (changed) ModifyDevelopParam(index, set, 0, false);
  double red = 0.0, blue = 0.0, bias = 0.0;
  int16_t status = MeasureSkinPoint(record, rect, &red, &blue, &bias);
  if (status != 0) return status;
  StoreSkinWB(set, red, blue);
  StoreBias(set, bias);
  status = ModifyDevelopParam(index, set, 1, false);
  if (status == 0 && index == current_) {
    const int32_t shown = SetDevelopParamToDialogResolveAuto(set);
    ChangeDevelopParamRealTime(false);
    if (shown < 0) return int16_t(shown);
  }
  if (WriteDevelopParam(record) < 0) {
    ShowParamWriteFailure(record);
    return -1;
  }
  return status < 0 ? status : int16_t(0);
}

// ---- automatic corrections -------------------------------------------------------------------

int16_t BrelmonteMain::ExecuteAutoExposure() {
  PickTrace t("BrelmonteMain::ExecuteAutoExposure", __LINE__);
  int16_t status = -1;
  // With several frames selected each record is changed directly, without the panel; otherwise the
  // single current frame goes through the panel's set further down.
  if (BrelmonteSelectedCount.load() > 1) {
    layerCreationSuspended_ = 1;
    // Passing true empties the queue, clears the thumbnail pool and waits until the render loop is
    // idle, so nothing renders from these records while their sets are replaced. The flag above
    // also keeps PlanBackgroundThumbnails from starting new work meanwhile.
    RequestCancelThread(true);
    const int32_t n = GetDisplayOrderCount(displayType_);
    for (int32_t i = 0; i < n; ++i) {
      BrelmonteFileData* record = GetListData(i, displayType_);
      if (record == nullptr || record->GetSelected() != 1) continue;
      QonGDevelopParam* own = record->GetDevelopParam();
      // This leaves the loop, not the method: the lines after it must still run, or layer creation
      // would stay suspended.
      if (own == nullptr) break;
      QonZObjRef holder(own->Dup());
      QonGDevelopParam* set = Held(holder);
      if (set == nullptr) break;
      set->brightness.SetMethod(1);
      status = record->SetDevelopParam(set);
      if (status >= 0) {
        if (WriteDevelopParam(record) < 0) ShowParamWriteFailure(record);
        // The cached images were made with the old brightness and have to go before layers are
        // requested again.
        record->ClearImages();
      }
    }
    // The flag is cleared before the request, as planning does nothing while it is set.
    layerCreationSuspended_ = 0;
    RequestCreateLayer(false);
    return status;
  }
  if (GetCurrentFileData() == nullptr) return -1;
  QonGDevelopParam* panel = GetPanelDevelopParam();
  if (panel == nullptr) return -1;
  QonZObjRef holder(panel->Dup());
  QonGDevelopParam* set = Held(holder);
  if (set == nullptr) return -1;
  set->brightness.SetMethod(1);
  status = ModifyDevelopParam(current_, set, 1, false);
  if (status >= 0) SetDevelopParamToDialogResolveAuto(GetCurrentFileData()->GetDevelopParam());
  return status;
}

int16_t BrelmonteMain::MakeLinearMatrixOfColorMatrix(const QonZPoint corners[4], const QonYPathSpecA& chartFile,
                                                     int32_t method, const double params[3], bool useNonLinear,
                                                     int32_t space, double* score, QonZStringEx2* report) {
  PickTrace t("BrelmonteMain::MakeLinearMatrixOfColorMatrix", __LINE__);
  BrelmonteFileData* record = GetCurrentFileData();
  if (record == nullptr) return -1;
  double matrix[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  double red = 1.0, blue = 1.0, factor = 1.0, fit = -1.0;
  if (MeasureColorMatching(record, matrix, &red, &blue, &factor, &fit, corners, chartFile, method, params,
                           useNonLinear, space, report) != 0)
    return -1;
  // The score is handed out as soon as the fit succeeds, so the caller has it even if a later step
  // returns -1.
  if (score != nullptr) *score = fit;
  QonGDevelopParam* panel = GetPanelDevelopParam();
  if (panel == nullptr) return -1;
  QonZObjRef holder(panel->Dup());
  QonGDevelopParam* set = Held(holder);
  if (set == nullptr) return -1;
  // Colour matrix: preset 2 takes an invertible fit.
  set->cm.SetMethod(2);
  QonGDPCM cm(*set->cm.GetAt(2));
  QonZMatrix3 fitted, inverse;
  std::memcpy(fitted.m, matrix, sizeof matrix);
  // The inverse itself is not used; inverting is only the test. A singular fit, such as an
  // all-zero matrix, leaves the preset's former matrix and parentMethod in place.
  if (fitted.Invert(inverse) == 0) {
    cm.matrix = fitted;
    cm.parentMethod = 0;
  }
  cm.estimateVal = fit;
  cm.gamma = 2.2;
  // A colour space that is not valid for a matrix leaves the preset's own.
  if (IsValidCMColorSpace(space)) cm.colorSpace = space;
  cm.valid = 1;
  set->cm.SetAt(2, &cm);
  StoreSkinWB(set, red, blue);
  // Brightness: the bias of the fitted factor.
  const int32_t bm = set->brightness.GetMethod();
  if (const QonGDPBrightness* own = set->brightness.GetAt(bm)) {
    QonGDPBrightness p(*own);
    // The factor must be positive for the logarithm. A factor of 2 gives a bias of +1 EV, 0.5
    // gives -1, and 1 gives 0. A bias that fails the range check is not stored, so the preset
    // stays as it was.
    if (factor > 0.0 && CheckParamRanges(&p, Log2(factor), 0.0) == 0) set->brightness.SetAt(bm, &p);
  }
  const int16_t status = ModifyDevelopParam(current_, set, 1, false);
  if (status == 0) {
    SetDevelopParamToDialogResolveAuto(set);
    ChangeDevelopParamRealTime(false);
    // A failed write is shown to the user but does not change the returned status, since the frame
    // already has the new set.
    if (WriteDevelopParam(record) < 0) ShowParamWriteFailure(record);
  }
  return status;
}
