// The definition for a frame's camera, the merge of two sets' presets and
// the presets fitted to a frame's camera.
#include "QonG/QonGDefaultSelection.h"

#include <cmath>
#include <string>

#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "QonG/QonGDPValueText.h"

namespace {

std::string Trimmed(const QonZStringEx2& text) {
  std::string s = text.GetLength() > 0 ? text.GetString() : "";
  const size_t first = s.find_first_not_of(" \t");
  // A text of nothing but blanks and tabs becomes empty, which the camera filter treats as having
  // no camera name. Past this test the search from the end must find a character.
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because the comparison covers only the given count of characters;
  // without that, a name would equal any longer one that begins with it.
  return a.size() == b.size() && QonZStrNICmp(a.c_str(), b.c_str(), static_cast<int>(a.size())) == 0;
}

// Copies the chosen sets (indexes into sets) into out: 0, or -1 when none
// was chosen or memory ran out.
int16_t TakeSets(QonGDefinitionList* out, const QonGDevelopParam* sets, const int32_t* chosen, int32_t n) {
  if (n < 1 || out->Alloc(n, true) == nullptr) {
    // On failure the list is emptied, so a caller never finds half-filled entries.
    out->Alloc(0, true);
    return -1;
  }
  for (int32_t i = 0; i < n; ++i) *out->At(i) = sets[chosen[i]];
  return 0;
}

using ValueOf = double (*)(const QonGDevelopParamAppendix&);

int16_t FilterByValue(QonGDefinitionList* out, const QonGDevelopParam* sets, int32_t count,
                      const QonGDevelopParamAppendix* appendix, ValueOf value) {
  if (!out) return -1;
  // The output is emptied before the input is read, so sets must not point into out. The camera
  // filter has the same condition.
  out->Alloc(0, true);
  if (!sets || count < 1) return -1;
  // Room for count indexes is enough: a set either states no value and is taken below, or states
  // one and can be taken only once as the nearest.
  QonZBuffer<int32_t> chosen(count, true);
  if (!chosen.GetData()) return -1;
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i)
    if (!(value(sets[i].appendix) > 0.0)) *chosen.At(n++) = i;
  // Without an appendix, or with a value of 0 in it, only the sets that state no value are kept.
  // If every set states one, nothing is chosen and the result is -1.
  const double wanted = appendix ? value(*appendix) : 0.0;
  if (wanted > 0.0) {
    int32_t nearest = -1;
    double best = 1e10;
    for (int32_t i = 0; i < count; ++i) {
      const double v = value(sets[i].appendix);
      if (!(v > 0.0)) continue;
      const double d = std::fabs(v - wanted);
      // With stated values 100, 400 and 1600 and 500 wanted, the distances are 400, 100 and 1100,
      // so the set with 400 is added after those without a value. On a tie the earlier set wins.
      if (d < best) {
        best = d;
        nearest = i;
      }
    }
    if (nearest >= 0) *chosen.At(n++) = nearest;
  }
  return TakeSets(out, sets, chosen.GetData(), n);
}

}  // namespace

int16_t FilterDefinitionsByCamera(QonGDefinitionList* out, const QonGDevelopParam* sets, int32_t count,
                                  const QonGDevelopParamAppendix* appendix) {
  if (!out) return -1;
  out->Alloc(0, true);
  if (!sets || count < 1) return -1;
  QonZBuffer<int32_t> chosen(count, true);
  if (!chosen.GetData()) return -1;
  int32_t n = 0;
  // The generic definitions: those without a camera name.
  auto takeGeneric = [&] {
    for (int32_t i = 0; i < count; ++i)
      if (Trimmed(sets[i].appendix.cameraName).empty()) *chosen.At(n++) = i;
    return TakeSets(out, sets, chosen.GetData(), n);
  };
  const std::string camera = appendix ? Trimmed(appendix->cameraName) : std::string();
  if (camera.empty()) return takeGeneric();
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = Trimmed(sets[i].appendix.cameraName);
    // Every definition whose name matches in full is kept, so several can remain for the later
    // stages to narrow.
    if (!name.empty() && EqualNoCase(name, camera)) *chosen.At(n++) = i;
  }
  if (n == 0) {
    // The longest stored name that begins the camera's name.
    size_t longest = 0;
    for (int32_t i = 0; i < count; ++i) {
      const QonZStringEx2& name = sets[i].appendix.cameraName;
      const size_t length = static_cast<size_t>(name.GetLength());
      // Only a name longer than the best so far is compared, so the first of two equally long ones
      // stays. For the camera "ABC 100", the stored names "ABC" and "ABC 10" both fit and the
      // second one is taken, as the single result.
      if (length == 0 || length <= longest || length > camera.size()) continue;
      if (QonZStrNICmp(name.GetString(), camera.c_str(), static_cast<int>(length)) != 0) continue;
      longest = length;
      *chosen.At(0) = i;
      n = 1;
    }
  }
  // A camera without a definition of its own takes the generic ones.
  if (n == 0) return takeGeneric();
  return TakeSets(out, sets, chosen.GetData(), n);
}

int16_t FilterDefinitionsByISO(QonGDefinitionList* out, const QonGDevelopParam* sets, int32_t count,
                               const QonGDevelopParamAppendix* appendix) {
  // The lambda captures nothing and so converts to the plain function pointer that FilterByValue
  // takes; the exposure time and F-number filters do the same.
  return FilterByValue(out, sets, count, appendix, [](const QonGDevelopParamAppendix& a) { return a.iso; });
}

int16_t FilterDefinitionsByExposureTime(QonGDefinitionList* out, const QonGDevelopParam* sets, int32_t count,
                                        const QonGDevelopParamAppendix* appendix) {
  return FilterByValue(out, sets, count, appendix, [](const QonGDevelopParamAppendix& a) { return a.exposureTime; });
}

int16_t FilterDefinitionsByFNumber(QonGDefinitionList* out, const QonGDevelopParam* sets, int32_t count,
                                   const QonGDevelopParamAppendix* appendix) {
  return FilterByValue(out, sets, count, appendix, [](const QonGDevelopParamAppendix& a) { return a.fNumber; });
}

int16_t SelectDefaultDefinition(QonGDevelopParam* target, const QonGDevelopParam* definitions, int32_t count,
                                const QonGDevelopParamAppendix* appendix) {
  if (!target) return -1;
  QonGDefinitionList current;
  int16_t status = FilterDefinitionsByCamera(&current, definitions, count, appendix);
  // When no definition suits the camera, target is left as it was.
  if (status != 0) return status;
  using Stage = int16_t (*)(QonGDefinitionList*, const QonGDevelopParam*, int32_t, const QonGDevelopParamAppendix*);
  static const Stage kLater[] = {FilterDefinitionsByISO, FilterDefinitionsByExposureTime, FilterDefinitionsByFNumber};
  for (Stage stage : kLater) {
    // A single remaining definition is the answer, and the later stages are not asked.
    if (current.GetCount() < 2) break;
    // A separate list is needed because a stage empties its output before it reads its input.
    QonGDefinitionList next;
    // The appendix serves the camera stage alone. With null passed here, a stage keeps just the
    // definitions that state no value of its kind: ISO values 0, 0 and 800 leave the first two for
    // the exposure time stage.
    status = stage(&next, current.GetData(), current.GetCount(), nullptr);
    if (status != 0) break;  // the first set of the list this stage was given
    current = next;
  }
  *target = *current.At(0);
  // After a stage that chose nothing, target still holds the first definition of the list before
  // it, while the returned status is that stage's.
  return status;
}

// --- Members of the set ------------------------------------------------------

int16_t QonGDevelopParam::MergePresets(const QonGDevelopParam* other) {
  if (!other) return -1;
  // Width and height are replaced together, even if only one is missing, so the size never mixes
  // two sources. The negated comparison also treats NaN as missing.
  if (!(sensorWidth > 0.0) || !(sensorHeight > 0.0)) {
    sensorWidth = other->sensorWidth;
    sensorHeight = other->sensorHeight;
  }
  // A negative gain marks the values as not stated; 0.0 counts as stated. One negative value
  // replaces all three.
  if (analogR < 0.0 || analogG < 0.0 || analogB < 0.0) {
    analogR = other->analogR;
    analogG = other->analogG;
    analogB = other->analogB;
  }
  // The items' own assignments and MergeFrom carry each group's rule: the
  // green balance takes its factors only when both lie in range, the
  // demosaic the whole preset, the dark level valid and title.
  tmc.MergePresets(&other->tmc);
  da.MergePresets(&other->da);
  dc.MergePresets(&other->dc);
  nonLinear.MergePresets(&other->nonLinear);
  brightness.MergePresets(&other->brightness);
  wb.MergePresets(&other->wb);
  sharp.MergePresets(&other->sharp);
  tone.MergePresets(&other->tone);
  cm.MergePresets(&other->cm);
  sat.MergePresets(&other->sat);
  shad.MergePresets(&other->shad);
  dist.MergePresets(&other->dist);
  userTone.MergePresets(&other->userTone);
  cl.MergePresets(&other->cl);
  rb.MergePresets(&other->rb);
  hotPixel.MergePresets(&other->hotPixel);
  rotAffine.MergePresets(&other->rotAffine);
  return 0;
}

int16_t QonGDevelopParam::SetupCameraPresets(const QonERawInfo* info, bool lens,
                                             const QonGDevelopParamAppendix* shot) {
  // All three lengths must be known and in the same unit. A 36 by 24 sensor has a diagonal of
  // about 43.27, which at focal length 50 gives about 0.817 radians, or 46.8 degrees.
  if (lens && shot && sensorWidth > 0.0 && sensorHeight > 0.0 && shot->focalLength > 0.0) {
    // The diagonal angle of view.
    const double diagonal = std::sqrt(sensorWidth * sensorWidth + sensorHeight * sensorHeight);
    const double angle = 2.0 * std::atan2(diagonal / 2.0, shot->focalLength);
    // Only the shading angle is limited to 5..125 degrees. At focal length 10 the same sensor
    // gives about 130 degrees: shading gets 125, while the shift angle below gets the full value.
    const double shading = std::fmin(std::fmax(angle, QON_DP_DEG5), QON_DP_DEG125);
    QonGDPShad* cos4 = shad.presets.GetAtForWrite(QonGDPSetShad::kCos4Ang);
    cos4->ShadAng = shading;
    cos4->ShadAngDef = shading;

    QonGDPRotAffine manual(*rotAffine.GetAt(QonGDPSetRotAffine::kManual));
    manual.SetValues(manual.RotateAng, manual.VirticalAffineFactor, manual.HorizontalAffineFactor, manual.ShiftAng,
                     manual.ShiftAngDef);
    manual.SetShiftAng(angle);
    manual.SetShiftAngDef(angle);
    rotAffine.SetAt(QonGDPSetRotAffine::kManual, &manual);
  }
  // The lens part above needs no camera record, so its results stand and the call succeeds without
  // one.
  if (!info) return 0;
  sat.ResolveCameraPresets(*info);
  sharp.ResolveCameraPresets(*info);
  tone.ResolveCameraPresets(*info);
  // The colour matrix group is set up before white balance because the next call converts the
  // temperature presets through it; in the other order they would be converted with the group's
  // earlier state.
  cm.SetupCameraPresets(info);
  return wb.ResolveCameraPresets(info, &cm);
}
