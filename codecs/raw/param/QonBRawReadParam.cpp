// Equality, setters and getters of the raw-read parameter block.
#include "codecs/raw/param/QonBRawReadParam.h"

#include <algorithm>
#include <cstring>

namespace {

// Fills a curve from a point list, without sorting.
void SetCurve(QonZSplineCurve& curve, const QonBRawReadPointList& list) {
  curve.SetPoints(list.points, list.count, false);
}

// Getters pass their optional outputs straight through; a null destination means the caller does
// not want that curve.
void CopyCurveOut(const QonZSplineCurve& curve, QonZSplineCurve* out) {
  if (out) out->SetPoints(curve.GetPoints(), curve.GetCount(), false);
}

template <class T>
void Put(T* out, const T& value) {
  if (out) *out = value;
}

// A null argument leaves the field as it stands. What that means depends on the setter: where the
// field was reset just before, the default remains; where it was not, the value of an earlier call
// survives.
template <class T>
void Take(T& field, const T* in) {
  if (in) field = *in;
}

// Works row by row through IsNearVector3, while plain arrays of doubles are compared with ==.
bool MatricesEqual(const QonZMatrix3& a, const QonZMatrix3& b) {
  for (int r = 0; r < 3; ++r)
    if (!IsNearVector3(a.m + 3 * r, b.m + 3 * r)) return false;
  return true;
}

// Deducing N from both arguments makes arrays of different lengths fail to compile. Elements are
// compared with ==, so a NaN makes a block unequal even to itself.
template <class T, size_t N>
bool ArraysEqual(const T (&a)[N], const T (&b)[N]) {
  return std::equal(a, a + N, b);
}

// The caller supplies n, which must not exceed the length of either array.
bool CurvesEqual(const QonZSplineCurve* a, const QonZSplineCurve* b, int n) {
  for (int i = 0; i < n; ++i)
    if (!a[i].IsEqual(b[i])) return false;
  return true;
}

}  // namespace

// A new field has to be added to this chain, or two blocks that differ just in that field will
// compare equal. Fields the current mode does not use count too: two blocks in the same satMode
// differ if an earlier mode 40 left another satValue in one of them.
bool QonBRawReadParam::operator==(const QonBRawReadParam& o) const {
  // The chain stops at the first difference. The tone tables are compared as raw bytes, which
  // needs toneTables to stay an array member: for a pointer, sizeof would cover just the pointer.
  return tmcMode == o.tmcMode && ArraysEqual(tmcValues, o.tmcValues) && shadMode == o.shadMode &&
         shadStrength == o.shadStrength && CurvesEqual(shadCurves, o.shadCurves, 3) && shadExtra == o.shadExtra &&
         daMode == o.daMode && dcMode == o.dcMode && ArraysEqual(daValues, o.daValues) && daFlag == o.daFlag &&
         wbMode == o.wbMode && ArraysEqual(wbFactors, o.wbFactors) && ArraysEqual(wbValues, o.wbValues) &&
         wbFifth == o.wbFifth && brightnessMode == o.brightnessMode && brightnessFactor == o.brightnessFactor &&
         cmMode == o.cmMode && MatricesEqual(colourMatrix, o.colourMatrix) && cmGamma == o.cmGamma &&
         colourSpace == o.colourSpace && colourMapNumber == o.colourMapNumber && IsCurveSetEqual(nlCurveSet, o.nlCurveSet) && satMode == o.satMode &&
         satLevel == o.satLevel && MatricesEqual(satMatrix, o.satMatrix) && satValue == o.satValue &&
         sharpMode == o.sharpMode && ArraysEqual(sharpValues, o.sharpValues) && sharpFlag == o.sharpFlag &&
         sharpS10 == o.sharpS10 && extraFlag == o.extraFlag && switch1Mode == o.switch1Mode &&
         ArraysEqual(switch1Values, o.switch1Values) && switch2Mode == o.switch2Mode &&
         ArraysEqual(switch2Values, o.switch2Values) && switch3Mode == o.switch3Mode &&
         switch3Value == o.switch3Value && toneTableMode == o.toneTableMode &&
         std::memcmp(toneTables, o.toneTables, sizeof toneTables) == 0 && outputSwitch == o.outputSwitch &&
         shrinkFactor == o.shrinkFactor && ArraysEqual(developSwitches, o.developSwitches) &&
         readMode == o.readMode && readerKey == o.readerKey && ArraysEqual(appendixValues, o.appendixValues) &&
         ArraysEqual(appendixWords, o.appendixWords) && appendixWhite == o.appendixWhite &&
         ArraysEqual(appendixRect, o.appendixRect) && appendixLineSize == o.appendixLineSize &&
         ArraysEqual(appendixLens, o.appendixLens) && toneCurveMode == o.toneCurveMode &&
         baseCurve.IsEqual(o.baseCurve) && IsCurveSetEqual(baseCurveSet, o.baseCurveSet) &&
         contrastMode == o.contrastMode && ArraysEqual(contrastValues, o.contrastValues) &&
         contrastValue == o.contrastValue && distMode == o.distMode && distFactor == o.distFactor &&
         distCurve.IsEqual(o.distCurve) && ArraysEqual(distInts, o.distInts) && distScale == o.distScale &&
         ArraysEqual(distDoubles, o.distDoubles) && clMode == o.clMode && ArraysEqual(clValues, o.clValues) &&
         rbMode == o.rbMode && ArraysEqual(rbValues1, o.rbValues1) && CurvesEqual(rbCurves, o.rbCurves, 2) &&
         ArraysEqual(rbValues2, o.rbValues2) && userToneBlack == o.userToneBlack &&
         userToneWord == o.userToneWord && CurvesEqual(userToneCurves, o.userToneCurves, 4) &&
         ArraysEqual(userToneTypes, o.userToneTypes) && spareFlag == o.spareFlag &&
         ArraysEqual(spareValues, o.spareValues) && hotPixelMode == o.hotPixelMode &&
         ArraysEqual(hotPixelValues, o.hotPixelValues) && channelLevelMode == o.channelLevelMode &&
         ArraysEqual(channelLevels, o.channelLevels) && engineVersionFlag == o.engineVersionFlag &&
         cmVariant == o.cmVariant && rotAffineMode == o.rotAffineMode &&
         ArraysEqual(rotAffineValues, o.rotAffineValues) && outputScale == o.outputScale &&
         darkLevel == o.darkLevel && distortionBlend == o.distortionBlend;
}

// The mode is stored unchecked and the values go back to 2, 0, 0 before mode 2 may replace them.
// Mode 2 with a = 5 and two nulls gives 5, 0, 0; a later call with mode 1 returns to 2, 0, 0
// whatever it passes.
int16_t QonBRawReadParam::SetTmcParam(int32_t mode, const int32_t* a, const int32_t* b, const int32_t* c) {
  tmcMode = mode;
  tmcValues[0] = 2;
  tmcValues[1] = 0;
  tmcValues[2] = 0;
  if (mode == 2) {
    Take(tmcValues[0], a);
    Take(tmcValues[1], b);
    Take(tmcValues[2], c);
  }
  return 0;
}

// The getters in this file share one form: each stored value goes to its non-null pointer whether
// or not the mode uses it, and most return the mode itself.
int32_t QonBRawReadParam::GetTmcParam(int32_t* a, int32_t* b, int32_t* c) const {
  Put(a, tmcValues[0]);
  Put(b, tmcValues[1]);
  Put(c, tmcValues[2]);
  return tmcMode;
}

int16_t QonBRawReadParam::SetShadParam(int32_t mode, const double* strength, const QonBRawReadPointList* list1,
                                       const QonBRawReadPointList* list2, const QonBRawReadPointList* list3,
                                       const double* extra) {
  // An unlisted mode is stored as 0 rather than refused, so mode 7 clears the curves and still
  // returns 0.
  const bool known = mode == 0 || mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 10;
  shadMode = known ? mode : 0;
  // The strength starts again at 1.0 on each call, so a null strength means 1.0 and not the
  // previous value.
  shadStrength = 1.0;
  switch (shadMode) {
    case 2: {
      const QonBRawReadPointList* lists[3] = {list1, list2, list3};
      for (int i = 0; i < 3; ++i) {
        // In this mode a missing list empties its curve, so no curve from an earlier call is mixed
        // with the new ones.
        if (lists[i])
          SetCurve(shadCurves[i], *lists[i]);
        else
          shadCurves[i].SetPoints(nullptr, 0, false);
      }
      Take(shadStrength, strength);
      break;
    }
    case 4:
      // Mode 4 sets the extra value, 0.0 when absent, and then shares the strength and curve
      // handling of modes 1 and 3. The other modes do not touch shadExtra, so GetShadParam can
      // still return an older one.
      shadExtra = extra ? *extra : 0.0;
      [[fallthrough]];
    case 1:
    case 3:
      Take(shadStrength, strength);
      for (auto& c : shadCurves) c.SetPoints(nullptr, 0, false);
      break;
    // Unlike the other modes, 10 leaves the curves alone, so those of an earlier mode 2 call stay
    // in the block.
    case 10:
      Take(shadStrength, strength);
      break;
    // Mode 0 ignores a strength passed in; it stays at the 1.0 set above.
    default:  // 0
      for (auto& c : shadCurves) c.SetPoints(nullptr, 0, false);
      break;
  }
  return 0;
}

int32_t QonBRawReadParam::GetShadParam(double* strength, QonZSplineCurve* curve1, QonZSplineCurve* curve2,
                                       QonZSplineCurve* curve3, double* extra) const {
  Put(strength, shadStrength);
  CopyCurveOut(shadCurves[0], curve1);
  CopyCurveOut(shadCurves[1], curve2);
  CopyCurveOut(shadCurves[2], curve3);
  Put(extra, shadExtra);
  return shadMode;
}

// Modes that need pointers fall back to a related mode when one is missing, 101 to 100, 201 to
// 200, and 203 or 205 to 202, and the stored values then stay as they were. Other modes store just
// the number. The call returns 0 even after a fallback, so a caller learns of it through
// GetDAParam.
int16_t QonBRawReadParam::SetDAParam(int32_t mode, const int32_t* a, const uint8_t* flag, const int32_t* b,
                                     int32_t c, int32_t d) {
  daMode = mode;
  if (mode == 101) {
    if (!a || !flag) {
      daMode = 100;
    } else {
      daValues[0] = *a;
      daFlag = *flag;
    }
  } else if (mode == 201) {
    if (!a || !b) {
      daMode = 200;
    } else {
      daValues[0] = *a;
      daValues[1] = *b;
      // Mode 201 does not use d, so daValues[3] keeps whatever an earlier 203 or 205 call stored.
      daValues[2] = c;
    }
  } else if (mode == 203 || mode == 205) {
    if (!a || !b) {
      // Both modes end at 202 here, so the fallback does not tell which one was asked for.
      daMode = 202;
    } else {
      daValues[0] = *a;
      daValues[1] = *b;
      daValues[2] = c;
      daValues[3] = d;
    }
  }
  return 0;
}

int32_t QonBRawReadParam::GetDAParam(int32_t* a, uint8_t* flag, int32_t* b, int32_t* c, int32_t* d) const {
  Put(a, daValues[0]);
  Put(flag, daFlag);
  Put(b, daValues[1]);
  Put(c, daValues[2]);
  Put(d, daValues[3]);
  return daMode;
}

int16_t QonBRawReadParam::SetDCParam(int32_t mode) {
  dcMode = mode;
  return 0;
}

int16_t QonBRawReadParam::SetWBParam(int32_t mode, const double* f1, const double* f2, const double* g1,
                                     const double* g2) {
  // 1000 keeps a camera-default mode (1 or 3) as 3, anything else becomes 2.
  if (mode == 1000) mode = (wbMode == 1 || wbMode == 3) ? 3 : 2;
  // The handling of 1000 reads the previous wbMode, so this store has to come after it. If the
  // block was in mode 1, a call with 1000 stores 3, and the factors are then taken as for a direct
  // call with 3.
  wbMode = mode;
  wbFactors[0] = wbFactors[1] = 1.0;
  wbValues[0] = wbValues[1] = 0.0;
  // From 11 to 25 the odd modes take factors: 13 uses f1 and f2, while 12 keeps 1.0 for both even
  // if they are passed.
  const bool takesFactors = mode == 2 || mode == 3 || mode == 5 || (mode >= 11 && mode <= 25 && (mode & 1) != 0);
  if (takesFactors) {
    Take(wbFactors[0], f1);
    Take(wbFactors[1], f2);
  } else if (mode == 6) {
    // Mode 6 works with the second pair of values; the factors remain at the 1.0 set above.
    Take(wbValues[0], g1);
    Take(wbValues[1], g2);
  }
  return 0;
}

int32_t QonBRawReadParam::GetWBParam(double* f1, double* f2, double* g1, double* g2) const {
  Put(f1, wbFactors[0]);
  Put(f2, wbFactors[1]);
  Put(g1, wbValues[0]);
  Put(g2, wbValues[1]);
  return wbMode;
}

// The factor is used in modes 2 and 3. In any other mode it returns to 1.0, so an old factor does
// not come back when mode 2 is set later with a null pointer.
int16_t QonBRawReadParam::SetBrightnessParam(int32_t mode, const double* factor) {
  brightnessMode = mode;
  brightnessFactor = 1.0;
  if (mode == 2 || mode == 3) Take(brightnessFactor, factor);
  return 0;
}

int32_t QonBRawReadParam::GetBrightnessParam(double* factor) const {
  Put(factor, brightnessFactor);
  return brightnessMode;
}

// Each field gets its default before the arguments are looked at, so a call replaces the whole
// group and nothing carries over. A non-null matrix must hold nine doubles and must not point at
// this block's own colourMatrix, which has become the identity by the time of the copy.
int16_t QonBRawReadParam::SetCMParam(int32_t mode, const double* matrix, const double* gamma,
                                     const int32_t* space) {
  cmMode = mode;
  colourMatrix = QonZMatrix3::Identity;
  cmGamma = gamma ? *gamma : 2.2;
  colourSpace = space ? *space : -1;
  // Mode 2 and modes 101 to 199 take the matrix; 100 and 200 lie outside the range and keep the
  // identity.
  if ((mode == 2 || (mode >= 101 && mode <= 199)) && matrix) std::copy(matrix, matrix + 9, colourMatrix.m);
  // Has to follow the assignment above, since mode 0 forces 1.0 even when the caller passes a
  // gamma.
  if (mode == 0) cmGamma = 1.0;
  return 0;
}

int32_t QonBRawReadParam::GetCMParam(double* matrix, double* gamma, int32_t* space) const {
  if (matrix) std::copy(colourMatrix.m, colourMatrix.m + 9, matrix);
  Put(gamma, cmGamma);
  Put(space, colourSpace);
  return cmMode;
}

// There is no mode here: a null set empties the three curves, which serves as the way to clear the
// group.
int16_t QonBRawReadParam::SetNLParam(const QonZSplineCurveSet3* set) {
  if (set) {
    nlCurveSet = *set;
  } else {
    for (auto& c : nlCurveSet.curves) c.SetPoints(nullptr, 0, false);
  }
  return 0;
}

int16_t QonBRawReadParam::SetSatParam(int32_t mode, int32_t level, const double* matrix, int32_t value) {
  satLevel = 100;
  satMatrix = QonZMatrix3::Identity;
  if (mode == 2 || mode == 101) {
    // Level 0 is accepted. A negative level is refused before satMode is assigned, so the previous
    // mode stays.
    if (level < 0) return static_cast<int16_t>(kFailure);
    satMode = mode;
    satLevel = level;
  } else if (mode == 3) {
    satMode = 3;
    if (matrix) std::copy(matrix, matrix + 9, satMatrix.m);
  } else if (mode == 40) {
    satMode = 40;
    // No other mode writes satValue, so it outlasts later mode changes and still takes part in the
    // equality test.
    satValue = value;
  } else {
    satMode = mode;
  }
  return 0;
}

int32_t QonBRawReadParam::GetSatParam(int32_t* level, double* matrix, int32_t* value) const {
  Put(level, satLevel);
  if (matrix) std::copy(satMatrix.m, satMatrix.m + 9, matrix);
  Put(value, satValue);
  return satMode;
}

int16_t QonBRawReadParam::SetSharpParam(int32_t mode, const int32_t* s1, const int32_t* s2, const int32_t* s3,
                                        const int32_t* s4, const int32_t* s5, const int32_t* s6,
                                        const int32_t* s7, const uint8_t* flag, const int32_t* s8,
                                        const int32_t* s9, const int32_t* s10) {
  static constexpr int32_t kReset[9] = {0, 3, 32, 112, 128, 64, 200, -1, 0};
  sharpMode = mode;
  // Indexes 0 to 8 hold s1 to s9, and kReset must keep that order. The flag and s10 live in fields
  // of their own and are reset separately.
  std::copy(kReset, kReset + 9, sharpValues);
  sharpFlag = 0;
  sharpS10 = 0;
  // Modes 2 and 3 read s1 and s2; 10, 11 and 101 read everything but s10; 20 reads s10 alone.
  // Arguments a mode does not read are dropped, and their fields hold the reset values.
  if (mode == 2 || mode == 3) {
    Take(sharpValues[0], s1);
    Take(sharpValues[1], s2);
  } else if (mode == 10 || mode == 11 || mode == 101) {
    // Shifted by two on storing: s3 goes to index 2 and s7 to index 6, leaving 7 and 8 for s8 and
    // s9.
    const int32_t* mid[5] = {s3, s4, s5, s6, s7};
    for (int i = 0; i < 5; ++i) Take(sharpValues[2 + i], mid[i]);
    Take(sharpFlag, flag);
    Take(sharpValues[7], s8);
    Take(sharpValues[8], s9);
    Take(sharpValues[0], s1);
    Take(sharpValues[1], s2);
  } else if (mode == 20) {
    Take(sharpS10, s10);
  }
  return 0;
}

int32_t QonBRawReadParam::GetSharpParam(int32_t* s1, int32_t* s2, int32_t* s3, int32_t* s4, int32_t* s5,
                                        int32_t* s6, int32_t* s7, uint8_t* flag, int32_t* s8, int32_t* s9,
                                        int32_t* s10) const {
  // Mirrors the index order of SetSharpParam. The flag stands between s7 and s8 in the parameter
  // list but has no slot in the array.
  int32_t* out[9] = {s1, s2, s3, s4, s5, s6, s7, s8, s9};
  for (int i = 0; i < 9; ++i) Put(out[i], sharpValues[i]);
  Put(flag, sharpFlag);
  Put(s10, sharpS10);
  return sharpMode;
}

// Nothing is reset here. Mode 0 switches the mode but keeps the values, so storing a = 0.5 in mode
// 1, then setting 0, then 1 with nulls brings 0.5 back.
int16_t QonBRawReadParam::SetHotPixelParam(int32_t mode, const double* a, const double* b, const double* c) {
  hotPixelMode = mode;
  if (mode != 0) {
    Take(hotPixelValues[0], a);
    Take(hotPixelValues[1], b);
    Take(hotPixelValues[2], c);
  }
  return 0;
}

int32_t QonBRawReadParam::GetHotPixelParam(double* a, double* b, double* c) const {
  Put(a, hotPixelValues[0]);
  Put(b, hotPixelValues[1]);
  Put(c, hotPixelValues[2]);
  return hotPixelMode;
}

// Keeps the four values across mode 0 in the same way as SetHotPixelParam.
int16_t QonBRawReadParam::SetRotAffineParam(int32_t mode, const double* a, const double* b, const double* c,
                                            const double* d) {
  rotAffineMode = mode;
  if (mode != 0) {
    Take(rotAffineValues[0], a);
    Take(rotAffineValues[1], b);
    Take(rotAffineValues[2], c);
    Take(rotAffineValues[3], d);
  }
  return 0;
}

int32_t QonBRawReadParam::GetRotAffineParam(double* a, double* b, double* c, double* d) const {
  Put(a, rotAffineValues[0]);
  Put(b, rotAffineValues[1]);
  Put(c, rotAffineValues[2]);
  Put(d, rotAffineValues[3]);
  return rotAffineMode;
}

int16_t QonBRawReadParam::SetToneCurveParam(int32_t mode, const QonBRawReadPointList* list,
                                            const QonZSplineCurveSet3* set) {
  toneCurveMode = mode;
  // Mode 2 reads the list and mode 13 the set, and neither clears the other's data. Mode 2 without
  // a list still becomes the mode and goes on with the curve already stored.
  if (mode == 2 && list) SetCurve(baseCurve, *list);
  if (mode == 13 && set) baseCurveSet = *set;
  return 0;
}

int32_t QonBRawReadParam::GetToneCurveParam(QonZSplineCurve* curve, QonZSplineCurveSet3* set) const {
  CopyCurveOut(baseCurve, curve);
  if (set) *set = baseCurveSet;
  return toneCurveMode;
}

// Mode 2 fills the three doubles and mode 10 the integer. Switching between them leaves the other
// group in place, and a null keeps the stored value.
int16_t QonBRawReadParam::SetContrastParam(int32_t mode, const double* c1, const double* c2, const double* c3,
                                           const int32_t* v) {
  contrastMode = mode;
  if (mode == 2) {
    Take(contrastValues[0], c1);
    Take(contrastValues[1], c2);
    Take(contrastValues[2], c3);
  } else if (mode == 10) {
    Take(contrastValue, v);
  }
  return 0;
}

int32_t QonBRawReadParam::GetContrastParam(double* c1, double* c2, double* c3, int32_t* v) const {
  Put(c1, contrastValues[0]);
  Put(c2, contrastValues[1]);
  Put(c3, contrastValues[2]);
  Put(v, contrastValue);
  return contrastMode;
}

// The mode does not decide what is read: any non-null argument is stored, even with mode 0, and a
// null one leaves its field unchanged. A caller can therefore update a single value by passing the
// mode and that value.
int16_t QonBRawReadParam::SetDistParam(int32_t mode, const double* factor, const QonBRawReadPointList* list,
                                       const int32_t* i1, const int32_t* i2, const double* d1, const double* d2) {
  distMode = mode;
  Take(distFactor, factor);
  if (list) SetCurve(distCurve, *list);
  Take(distInts[0], i1);
  Take(distInts[1], i2);
  Take(distDoubles[0], d1);
  Take(distDoubles[1], d2);
  return 0;
}

int32_t QonBRawReadParam::GetDistParam(double* factor, QonZSplineCurve* curve, int32_t* i1, int32_t* i2,
                                       double* d1, double* d2) const {
  Put(factor, distFactor);
  CopyCurveOut(distCurve, curve);
  Put(i1, distInts[0]);
  Put(i2, distInts[1]);
  Put(d1, distDoubles[0]);
  Put(d2, distDoubles[1]);
  return distMode;
}

// Partial updates work here too: passing x2 alone replaces clValues[1] and keeps its neighbours.
int16_t QonBRawReadParam::SetCLParam(int32_t mode, const int32_t* x1, const int32_t* x2, const int32_t* x3) {
  clMode = mode;
  Take(clValues[0], x1);
  Take(clValues[1], x2);
  Take(clValues[2], x3);
  return 0;
}

int32_t QonBRawReadParam::GetCLParam(int32_t* x1, int32_t* x2, int32_t* x3) const {
  Put(x1, clValues[0]);
  Put(x2, clValues[1]);
  Put(x3, clValues[2]);
  return clMode;
}

// A null list keeps the curve already stored, in contrast to mode 2 of SetShadParam, which empties
// it. To clear a curve, pass a list with a count of 0.
int16_t QonBRawReadParam::SetRBParam(int32_t mode, const double* a, const double* b,
                                     const QonBRawReadPointList* list1, const QonBRawReadPointList* list2,
                                     const double* c, const double* d) {
  rbMode = mode;
  Take(rbValues1[0], a);
  Take(rbValues1[1], b);
  if (list1) SetCurve(rbCurves[0], *list1);
  if (list2) SetCurve(rbCurves[1], *list2);
  Take(rbValues2[0], c);
  Take(rbValues2[1], d);
  return 0;
}

int32_t QonBRawReadParam::GetRBParam(double* a, double* b, QonZSplineCurve* curve1, QonZSplineCurve* curve2,
                                     double* c, double* d) const {
  Put(a, rbValues1[0]);
  Put(b, rbValues1[1]);
  CopyCurveOut(rbCurves[0], curve1);
  CopyCurveOut(rbCurves[1], curve2);
  Put(c, rbValues2[0]);
  Put(d, rbValues2[1]);
  return rbMode;
}

// black and word come by value and are overwritten on every call, while the curves and types are
// optional. A curve and its type are updated independently, so a new list with a null type keeps
// the old type.
int16_t QonBRawReadParam::SetUserToneParam(int32_t black, uint16_t word, const QonBRawReadPointList* list0,
                                           const int32_t* type0, const QonBRawReadPointList* list1,
                                           const int32_t* type1, const QonBRawReadPointList* list2,
                                           const int32_t* type2, const QonBRawReadPointList* list3,
                                           const int32_t* type3) {
  userToneBlack = black;
  userToneWord = word;
  const QonBRawReadPointList* lists[4] = {list0, list1, list2, list3};
  const int32_t* types[4] = {type0, type1, type2, type3};
  for (int i = 0; i < 4; ++i) {
    if (lists[i]) SetCurve(userToneCurves[i], *lists[i]);
    Take(userToneTypes[i], types[i]);
  }
  return 0;
}

int32_t QonBRawReadParam::GetUserToneParam(int32_t* black, QonZSplineCurve* curve0, int32_t* type0,
                                           QonZSplineCurve* curve1, int32_t* type1, QonZSplineCurve* curve2,
                                           int32_t* type2, QonZSplineCurve* curve3, int32_t* type3) const {
  Put(black, userToneBlack);
  QonZSplineCurve* curves[4] = {curve0, curve1, curve2, curve3};
  int32_t* types[4] = {type0, type1, type2, type3};
  for (int i = 0; i < 4; ++i) {
    CopyCurveOut(userToneCurves[i], curves[i]);
    Put(types[i], userToneTypes[i]);
  }
  // This group has no mode; the 16-bit word takes its place as the return value, widened to 0 to
  // 65535.
  return userToneWord;
}

int16_t QonBRawReadParam::SetShrinkFactor(int32_t factor) {
  shrinkFactor = factor;
  return 0;
}

// Replaces the whole group on each call, with nulls stored as zeros instead of keeping old values.
// Non-null words and values4 must each point to at least four elements.
int16_t QonBRawReadParam::SetAppendix(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5,
                                      const uint16_t* words, int32_t a6, const int32_t* values4, int32_t a7,
                                      double d1, double d2, double d3) {
  const int32_t values[5] = {a1, a2, a3, a4, a5};
  std::copy(values, values + 5, appendixValues);
  for (int i = 0; i < 4; ++i) appendixWords[i] = words ? words[i] : 0;
  appendixWhite = a6;
  for (int i = 0; i < 4; ++i) appendixRect[i] = values4 ? values4[i] : 0;
  appendixLineSize = a7;
  appendixLens[0] = d1;
  appendixLens[1] = d2;
  appendixLens[2] = d3;
  return 0;
}

int16_t QonBRawReadParam::SetOutputScale(double s) {
  // The condition is written as a negated range so that NaN, for which both comparisons are false,
  // is refused as well. The ends 0.0001 and 1.0 are accepted, and a refused value leaves
  // outputScale unchanged.
  if (!(s >= 0.0001 && s <= 1.0)) return static_cast<int16_t>(kFailure);
  outputScale = s;
  return 0;
}

int16_t QonBRawReadParam::SetEngineVersionFlag(int32_t v) {
  engineVersionFlag = v;
  return 0;
}

int32_t QonBRawReadParam::GetChannelLevels(uint16_t* out) const {
  // A non-null buffer must have room for four values.
  if (out) std::copy(channelLevels, channelLevels + 4, out);
  return channelLevelMode;
}

uint8_t QonBRawReadParam::GetSpareValues(int32_t* a, int32_t* b) const {
  Put(a, spareValues[0]);
  Put(b, spareValues[1]);
  // The flag is the return value here, in place of a mode.
  return spareFlag;
}

// Each non-null buffer receives a full table and needs room for kToneEntries values. Tables can be
// fetched singly by passing null for the others; with three nulls the call just reports the mode.
int32_t QonBRawReadParam::GetToneTables(uint16_t* t0, uint16_t* t1, uint16_t* t2) const {
  uint16_t* out[3] = {t0, t1, t2};
  for (int c = 0; c < 3; ++c)
    if (out[c]) std::copy(toneTables[c], toneTables[c] + kToneEntries, out[c]);
  return toneTableMode;
}
