// Parameter sets for the develop-parameter set tests: an edited raw set with
// a preset chosen in every group, curves, colour-matrix references, paths,
// an output rectangle and shot data.
#pragma once

#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGLibrarySwitches.h"
#include "platform/tests/TempFolder.h"

namespace qon_test {

// Engine version and software text for one test, put back afterwards.
class ParamFileEnvironment {
public:
  // The initialiser reads the current engine version before the body sets the new one; in the
  // other order the destructor would restore the test's own version. The software text is not
  // remembered: the destructor passes null, so use one object at a time, since an inner one would
  // end the outer one's text too.
  ParamFileEnvironment(int32_t engine, const char* software) : engine_(GetEngineVersion()) {
    QonZSetEngineVersion(engine);
    SetSoftwareVersionText(software);
  }
  ~ParamFileEnvironment() {
    QonZSetEngineVersion(engine_);
    SetSoftwareVersionText(nullptr);
  }
  // A copy would set the engine version a second time when it dies, possibly over a version that
  // another test has set by then.
  ParamFileEnvironment(const ParamFileEnvironment&) = delete;
  ParamFileEnvironment& operator=(const ParamFileEnvironment&) = delete;

private:
  int32_t engine_;
};

// Passes the list as pointer and count. The list's array lives only until the caller's full
// expression ends. In the calls below the first component rises from 0 to 1.
inline void SetCurve(QonZSplineCurve* c, std::initializer_list<QonZVector2> pts) {
  c->SetPoints(pts.begin(), static_cast<int32_t>(pts.size()), false);
}

// Selects method m of a group with a valid preset m changed by edit.
template <class Set, class Edit>
void Choose(Set& set, int32_t m, Edit edit) {
  // Detach comes before the pointer is taken, because p must point into the array that this set
  // goes on using; copies of a set share their presets.
  set.presets.Detach();
  auto* p = set.presets.GetAtForWrite(m);
  // The flag is set before edit runs, so an edit that does nothing, as for p.dc below, still
  // leaves a valid and selected preset.
  p->valid = 1;
  edit(p);
  // The method is set on each call, so when a group is chosen twice the last call wins. No range
  // is checked: m must be a preset index of the group.
  set.method = static_cast<typename Set::MethodType>(m);
}

// What reading fills in besides the file's presets: the linearisation's
// "SET" preset and every hot-pixel preset are valid after any read.
inline void MarkPresetsReadingFills(QonGDevelopParam* p) {
  // A set built in memory has to carry these flags as well, or it would differ from the same set
  // after writing and reading.
  p->nonLinear.presets.GetAtForWrite(QonGDPSetNonLinear::kSet)->valid = 1;
  for (int32_t i = 0; i < QonGDPSetHotPixel::kCount; ++i) p->hotPixel.presets.GetAtForWrite(i)->valid = 1;
}

// A raw set at every group's defaults, as a file of VER10 holds it.
inline QonGDevelopParam DefaultRawSet() {
  QonGDevelopParam p;
  p.isRaw = 1;
  // A fresh set has -1 here, as the reset test checks. Compare ignores this member, so a test that
  // cares must look at it directly.
  p.paramVersion = 0;
  MarkPresetsReadingFills(&p);
  return p;
}

// Each call builds a new set with equal contents, so tests compare against a second EditedSet() to
// show that nothing changed. Tests repeat many of these values as literals (FactGrB 12, WBR 2.0,
// ManualSet 1.25, sensorWidth 23.6), so a value changed here must be changed there too.
inline QonGDevelopParam EditedSet() {
  QonGDevelopParam p;
  p.isRaw = 1;
  MarkPresetsReadingFills(&p);
  p.userOrientation = 6;
  p.userMark = 0x1a2b;
  p.paramVersion = 1;
  p.sensorWidth = 23.6;
  p.sensorHeight = 15.8;
  p.analogR = 1.0;
  p.analogG = 1.25;
  p.analogB = 0.0;
  p.appendix.SetCameraName("ABC-100");
  p.appendix.SetISO(200);
  p.appendix.SetExposureTime(0.004);
  p.appendix.SetFNumber(5.6);
  p.appendix.SetFocalLength(35);

  Choose(p.tmc, 3, [](QonGDPTmc* t) { t->SetValues(12, 34); });
  Choose(p.da, QonGDPSetDA::kMorvelin17, [](QonGDPDA* d) { d->SetValues(700, 20, 2, 1); });
  Choose(p.dc, QonGDPSetDC::kFix, [](QonGDPDC*) {});
  Choose(p.nonLinear, QonGDPSetNonLinear::kSet, [](QonGDPNonLinear* n) {
    QonZSplineCurveSet3 set;
    SetCurve(&set.curves[0], {{0, 0}, {0.5, 0.45}, {1, 1}});
    SetCurve(&set.curves[1], {{0, 0}, {1, 1}});
    SetCurve(&set.curves[2], {{0, 0.01}, {0.25, 0.3}, {1, 0.99}});
    n->SetValue(&set);
  });
  Choose(p.brightness, 0, [](QonGDPBrightness* b) { CheckParamRanges(b, 0.5, -0.25); });
  Choose(p.brightness, 1, [](QonGDPBrightness* b) { CheckParamRanges(b, 1.5, 0.0); });
  Choose(p.wb, QonGDPSetWB::kAuto, [](QonGDPWB* w) { w->SetValues(1.8, 1.4, 1.0, 1.0, 0.0); });
  // Chosen after kAuto so that kSet stays the method, while the automatic preset keeps valid
  // values of its own. CopyAutoResults relies on that: it takes WBR 1.8 from the kAuto preset, not
  // the 2.0 set here.
  Choose(p.wb, QonGDPSetWB::kSet, [](QonGDPWB* w) { w->SetValues(2.0, 1.5, 1.1, 0.9, 0.01); });
  Choose(p.sharp, 2, [](QonGDPSharp* s) { s->SetValues(600, 700, 10, 100, 20); });
  Choose(p.tone, 2, [](QonGDPTone* t) { t->SetValues(1.2, 0.5, 0.9, QonGDPTone::kCurveBT709); });
  Choose(p.cm, QonGDPSetCM::kSet, [](QonGDPCM* c) {
    QonZMatrix3 m;
    // Each run of three values sums to 1, for example 0.02 + 0.08 + 0.9.
    const double v[9] = {0.9, 0.05, 0.05, 0.1, 0.8, 0.1, 0.02, 0.08, 0.9};
    for (int i = 0; i < 9; ++i) m.m[i] = v[i];
    QonZMatrix3 refs[2] = {m, QonZMatrix3::Identity};
    QonZVector2 gains[2] = {{2.0, 1.5}, {1.5, 2.0}};
    const double estimates[2] = {0.5, 0.25};
    // The 2 is the length of refs, gains and estimates alike; an entry added to one needs an entry
    // in the others and a new count. The same holds for the three arrays given to SetBaseWB.
    c->SetValues(&m, 2.2, 0, 0.75, 2, refs, gains, estimates, 0);
    QonZVector2 base{2.0, 1.5};
    QonZVector2 baseRefs[2] = {{2.0, 1.5}, {1.5, 2.0}};
    const double kelvins[2] = {5000, 3200};
    const double deltas[2] = {0.0, -10.0};
    c->SetBaseWB(&base, 5000, 0.0, 2, baseRefs, kelvins, deltas);
  });
  // The count has to match the title entries filled below. The first text is not ASCII, so a test
  // that passes the set through a file also covers multi-byte characters.
  p.cm.csTitleCount = 2;
  p.cm.csTitles[0].text = "sRGB（標準）";
  p.cm.csTitles[0].colorSpace = 0;
  p.cm.csTitles[1].text = "Adobe RGB";
  p.cm.csTitles[1].colorSpace = 1;
  Choose(p.sat, 3, [](QonGDPSat* s) { s->SetMatrix(nullptr, 1.25); });
  Choose(p.shad, QonGDPSetShad::kManual, [](QonGDPShad* s) {
    s->ShadFactor = 0.75;
    s->ShadCos4 = 0.5;
    SetCurve(&s->curves[0], {{0, 1}, {1, 1.5}});
    SetCurve(&s->curves[1], {{0, 1}, {1, 1.25}});
    SetCurve(&s->curves[2], {{0, 1}, {0.5, 1.1}, {1, 1.5}});
  });
  Choose(p.dist, QonGDPSetDist::kManual, [](QonGDPDist* d) {
    d->DistFactor = 0.875;
    d->DistMNFactor = 0.625;
    d->DistPow5 = 0.125;
    SetCurve(&d->curve, {{0, 0}, {0.5, 0.01}, {1, 0.03}});
  });
  Choose(p.userTone, 1, [](QonGDPUserTone* u) {
    QonZSplineCurve rgb, g;
    SetCurve(&rgb, {{0, 0}, {0.25, 0.3}, {1, 1}});
    SetCurve(&g, {{0, 0.05}, {1, 0.95}});
    // The arguments after the first are pairs of curve and flag: a given curve goes with 0 and a
    // null curve with 1.
    u->SetValue(5, &rgb, 0, nullptr, 1, &g, 0, nullptr, 1);
  });
  Choose(p.cl, QonGDPSetCL::kSet, [](QonGDPCL* c) {
    c->LuminanceFact = 32;
    c->HueFact = 100;
    c->HighestFact = 10;
  });
  Choose(p.rb, QonGDPSetRB::kManual, [](QonGDPRB* r) {
    QonZSplineCurve red, blue;
    SetCurve(&red, {{0, 0}, {1, 0.002}});
    SetCurve(&blue, {{0, 0}, {1, -0.002}});
    r->SetValues(0.5, 0.625, &red, &blue, 0.125, -0.125);
  });
  Choose(p.hotPixel, 3, [](QonGDPHotPixel* h) { h->SetValues(0.875, 0.125, 0.25); });
  Choose(p.rotAffine, QonGDPSetRotAffine::kManual, [](QonGDPRotAffine* r) {
    // The preset's own ShiftAng and ShiftAngDef are handed back in, so that just the first three
    // values change.
    r->SetValues(0.125, 0.25, -0.375, r->ShiftAng, r->ShiftAngDef);
  });
  p.srcPath.SetPath("/photos/2026/IMG_0001.CRW");
  p.dstPath.SetPath("/photos/out/IMG_0001.jpg");
  const int32_t rect[4] = {10, 20, 3010, 2020};
  p.SetOutputRect(rect);
  p.SetFullSizeMode(true);
  return p;
}

// A failed write gives an empty string, so a test that compares two results should also check that
// they are not empty: two failures would compare equal. The length is passed explicitly, because
// the bytes may contain zeros that would otherwise end the string early.
inline std::string BytesOf(const QonGDevelopParam& p, bool compress) {
  QonZBuffer<uint8_t> buf;
  if (p.WriteMemory(&buf, compress) != 0) return std::string();
  return std::string(reinterpret_cast<const char*>(buf.GetData()), static_cast<size_t>(buf.GetCount()));
}

}  // namespace qon_test
