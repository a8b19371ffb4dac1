// The develop-parameter set: construction and copies, comparison, copying
// chosen groups between frames, automatic results, the neutral settings
// for measurements and the conversion into the raw-read block.
#include "QonG/QonGDevelopParam.h"

#include <cstring>
#include <new>
#include <string>

#include "QonBasicLibs/QonY/QonYDebugLog.h"
#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonBasicLibs/core/QonZEngineVersion.h"
#include "QonG/QonGDPGroupTable.h"
#include "QonG/QonGDevelopParamEquality.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {

bool Near(double a, double b) { return QonZIsNear(a, b, 1e-10); }

// Trimmed of blanks at both ends.
std::string TrimmedName(const QonZStringEx2& name) {
  // A null string pointer becomes the empty text here, because building a std::string from null is
  // undefined.
  std::string s = name.GetString() ? name.GetString() : "";
  size_t b = s.find_first_not_of(" \t");
  // A name of blanks alone counts as no name. Without this return, substr would be called with
  // npos as its start and throw.
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t");
  // Both positions are inclusive, hence the + 1: for " X1 " b is 1 and e is 2, which gives a
  // length of 2.
  return s.substr(b, e - b + 1);
}

// Decides which of the two branches CopyGroups takes. Two missing names count as the same camera,
// while one missing name against a present one does not. " abc1" and "ABC1" match here, although
// the appendix's IsEqual, which compares bytes, reports them as different.
bool SameCamera(const QonGDevelopParamAppendix& a, const QonGDevelopParamAppendix& b) {
  std::string x = TrimmedName(a.cameraName), y = TrimmedName(b.cameraName);
  if (x.empty() && y.empty()) return true;
  if (x.empty() || y.empty() || x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    char c = x[i], d = y[i];
    // Folding by arithmetic on a to z does not depend on the locale. Bytes outside that range must
    // match exactly.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
    if (c != d) return false;
  }
  return true;
}

// The group's difference: none when the sets are equal; bit 24 when the
// methods are equal and only presets of automatic methods differ; else the
// group's own bit.
template <class Set>
uint32_t CompareGroup(const Set& a, const Set& b, uint32_t bit) {
  if (a.IsEqual(b)) return 0;
  // A different method gives the group's own bit even when both methods are automatic, so
  // "automatic only" is reported for equal methods alone.
  if (a.method != b.method) return bit;
  // Presets of methods that are not selected count as well: one differing preset of a
  // non-automatic method is enough for the group's bit. When the loop finds none, the inequality
  // found by IsEqual is put down to the automatic presets.
  for (int32_t i = 0; i < Set::kCount; ++i) {
    if (a.IsAutoMethod(i)) continue;
    if (!QonGDPPresetEqual(*a.GetAt(i), *b.GetAt(i))) return bit;
  }
  return QON_DP_DIFF_AUTO_ONLY;
}

// The source's method when it lies in the group and names a preset valid
// here; then every preset valid in both sets takes the source's through
// take(target, source). False (no change) when the method is not taken.
template <class Set, class Take>
bool CopyByMethodRule(Set& dst, const Set& src, Take take) {
  // The method number is checked before anything is written, so a refusal leaves the set as it
  // was. With a kCount of 3, a source method of 5 or -1 is refused. The source's own preset for
  // that method is not tested: if it is not valid, the method is still taken and this set's preset
  // for it stays.
  int32_t m = src.method;
  if (m < 0 || m >= Set::kCount || !dst.GetAt(m)->valid) return false;
  dst.method = static_cast<typename Set::MethodType>(m);
  for (int32_t i = 0; i < Set::kCount; ++i) {
    const auto* theirs = src.GetAt(i);
    // Sets copied from one another share their preset arrays, so both pointers can be the same
    // address. Then there is nothing to take, and skipping it avoids asking for write access to a
    // shared array.
    if (!theirs->valid || !dst.GetAt(i)->valid || theirs == dst.GetAt(i)) continue;
    take(dst.presets.GetAtForWrite(i), *theirs);
  }
  return true;
}

template <class Item>
void TakeAssigned(Item* mine, const Item& theirs) {
  *mine = theirs;
}

// The matrix and its factor go in through SetMatrix, as in SetSatOff, instead of by plain
// assignment. The valid flag and the title are not among its arguments and are copied separately.
void TakeSat(QonGDPSat* mine, const QonGDPSat& theirs) {
  mine->valid = theirs.valid;
  mine->title = theirs.title;
  mine->SetMatrix(&theirs.M, theirs.ManualSet);
}

// Stores a built preset as valid and selects its method.
template <class Set>
int16_t StoreNeutral(Set& set, int32_t index, typename Set::ItemType& item) {
  item.valid = 1;
  // Other sets may share this preset array, so it is detached before SetAt writes. Otherwise the
  // neutral preset could show up in sets that were merely copied from this one.
  set.presets.Detach();
  if (set.SetAt(index, &item) != 0) return -1;
  // The method changes only after the preset is stored, so a failed SetAt leaves the former method
  // selected.
  set.method = static_cast<typename Set::MethodType>(index);
  return 0;
}

// The section object is built on the first assignment and then shared by all of them. The language
// runs the construction of a local static once, even when several threads arrive together.
QonYPerformanceProfiler& AssignSection() {
  static QonYPerformanceProfiler section("QonGDevelopParam::operator = : 時間");
  return section;
}

QonYPerformanceProfiler& DupSection() {
  static QonYPerformanceProfiler section("QonGDevelopParam::Dup() : 時間");
  return section;
}

}  // namespace

// Indexed by the group constants, not computable from the index: the fourth entry is bit 19, while
// the others climb from bit 3 to bit 18. Together they give 0xFFFF8, the value of
// QON_DP_DIFF_GROUPS, so a changed entry must stay within that mask for HasEqualGroups to see it.
const uint32_t QonGDevelopParamGroupBits[17] = {
    0x8,    0x10,   0x20,   0x80000, 0x40,   0x80,    0x100,   0x200,   0x400,
    0x800,  0x1000, 0x2000, 0x4000,  0x8000, 0x10000, 0x20000, 0x40000,
};

// --- Appendix -----------------------------------------------------------------

QonGDevelopParamAppendix::QonGDevelopParamAppendix(const QonGDevelopParamAppendix& o)
    : QonGDPTypeDefine(),
      QonZObjContents(),
      cameraName(o.cameraName),
      iso(o.iso),
      exposureTime(o.exposureTime),
      fNumber(o.fNumber),
      focalLength(o.focalLength) {}

// The base parts are not assigned and keep the state of this object, just as the copy constructor
// default-constructs them instead of copying.
QonGDevelopParamAppendix& QonGDevelopParamAppendix::operator=(const QonGDevelopParamAppendix& o) {
  if (&o == this) return *this;
  cameraName = o.cameraName;
  iso = o.iso;
  exposureTime = o.exposureTime;
  fNumber = o.fNumber;
  focalLength = o.focalLength;
  return *this;
}

// With a null out the call still tells whether a name is present. The name is not trimmed here, so
// one made of blanks is returned with 0, although SameCamera treats it as missing.
int16_t QonGDevelopParamAppendix::GetCameraName(QonZStringEx2* out) const {
  QonZStringEx2 copy(cameraName);
  if (copy.GetLength() == 0) return -1;
  if (out) *out = copy;
  return 0;
}

namespace {
int16_t GetShot(double v, double* out) {
  // Written as !(v > 0.0) so that NaN is refused too. On -1 the caller's variable keeps its former
  // value.
  if (!out || !(v > 0.0)) return -1;
  *out = v;
  return 0;
}
// NaN fails the comparison and becomes 0 like a negative number: -2.0 and NaN are both stored as
// 0, the mark of a missing value.
double ShotValue(double v) { return v > 0.0 ? v : 0.0; }
}  // namespace

int16_t QonGDevelopParamAppendix::GetISO(double* out) const { return GetShot(iso, out); }
int16_t QonGDevelopParamAppendix::GetExposureTime(double* out) const { return GetShot(exposureTime, out); }
int16_t QonGDevelopParamAppendix::GetFNumber(double* out) const { return GetShot(fNumber, out); }
int16_t QonGDevelopParamAppendix::GetFocalLength(double* out) const { return GetShot(focalLength, out); }
void QonGDevelopParamAppendix::SetCameraName(const char* name) { cameraName = name ? name : ""; }
void QonGDevelopParamAppendix::SetISO(double v) { iso = ShotValue(v); }
void QonGDevelopParamAppendix::SetExposureTime(double v) { exposureTime = ShotValue(v); }
void QonGDevelopParamAppendix::SetFNumber(double v) { fNumber = ShotValue(v); }
void QonGDevelopParamAppendix::SetFocalLength(double v) { focalLength = ShotValue(v); }

void QonGDevelopParamAppendix::Clear() {
  cameraName.Empty();
  iso = exposureTime = fNumber = focalLength = 0.0;
}

// Case and surrounding blanks count here, so two sets can differ in QON_DP_DIFF_APPENDIX and still
// be treated as the same camera by CopyGroups.
bool QonGDevelopParamAppendix::IsEqual(const QonGDevelopParamAppendix& o) const {
  QonZStringEx2 a(cameraName), b(o.cameraName);
  const char* x = a.GetString() ? a.GetString() : "";
  const char* y = b.GetString() ? b.GetString() : "";
  return std::strcmp(x, y) == 0 && Near(iso, o.iso) && Near(exposureTime, o.exposureTime) &&
         Near(fNumber, o.fNumber) && Near(focalLength, o.focalLength);
}

bool QonGDevelopParamRawLayout::IsEqual(const QonGDevelopParamRawLayout& o) const {
  if (first != o.first || width != o.width || height != o.height || formatCode != o.formatCode ||
      fifth != o.fifth || level != o.level || lineLength != o.lineLength)
    return false;
  for (int i = 0; i < 4; ++i)
    if (words[i] != o.words[i] || rect[i] != o.rect[i]) return false;
  for (int i = 0; i < 3; ++i)
    if (!Near(lens[i], o.lens[i])) return false;
  return true;
}

// --- Construction ---------------------------------------------------------------

QonGDevelopParam::QonGDevelopParam() = default;

// The members are listed by hand, here and again in CopyMembers, and a new member must be added to
// both lists. Left out here, it would have its default value in every set made by Dup; left out
// there, an assignment and Reset would keep the target's old value. The bases are
// default-constructed, so a copy starts with its own base state.
QonGDevelopParam::QonGDevelopParam(const QonGDevelopParam& o)
    : QonGDPTypeDefine(),
      QonGDPStringTable(),
      QonZStorageTools(),
      QonZObjContents(),
      isRaw(o.isRaw),
      hasRawLayout(o.hasRawLayout),
      userOrientation(o.userOrientation),
      userMark(o.userMark),
      appendix(o.appendix),
      tmc(o.tmc),
      da(o.da),
      dc(o.dc),
      nonLinear(o.nonLinear),
      brightness(o.brightness),
      wb(o.wb),
      sharp(o.sharp),
      tone(o.tone),
      cm(o.cm),
      sat(o.sat),
      shad(o.shad),
      dist(o.dist),
      userTone(o.userTone),
      cl(o.cl),
      rb(o.rb),
      hotPixel(o.hotPixel),
      rotAffine(o.rotAffine),
      srcPath(o.srcPath),
      dstPath(o.dstPath),
      rawLayout(o.rawLayout),
      outputRect(o.outputRect),
      fullSizeMode(o.fullSizeMode),
      reductionFactor(o.reductionFactor),
      paramVersion(o.paramVersion),
      sensorWidth(o.sensorWidth),
      sensorHeight(o.sensorHeight),
      analogR(o.analogR),
      analogG(o.analogG),
      analogB(o.analogB) {}

QonGDevelopParam::~QonGDevelopParam() = default;

void QonGDevelopParam::CopyMembers(const QonGDevelopParam& o) {
  isRaw = o.isRaw;
  hasRawLayout = o.hasRawLayout;
  userOrientation = o.userOrientation;
  userMark = o.userMark;
  appendix = o.appendix;
  tmc = o.tmc;
  da = o.da;
  dc = o.dc;
  nonLinear = o.nonLinear;
  brightness = o.brightness;
  wb = o.wb;
  sharp = o.sharp;
  tone = o.tone;
  cm = o.cm;
  sat = o.sat;
  shad = o.shad;
  dist = o.dist;
  userTone = o.userTone;
  cl = o.cl;
  rb = o.rb;
  hotPixel = o.hotPixel;
  rotAffine = o.rotAffine;
  srcPath.Copy(o.srcPath);
  dstPath.Copy(o.dstPath);
  rawLayout = o.rawLayout;
  outputRect = o.outputRect;
  fullSizeMode = o.fullSizeMode;
  reductionFactor = o.reductionFactor;
  paramVersion = o.paramVersion;
  sensorWidth = o.sensorWidth;
  sensorHeight = o.sensorHeight;
  analogR = o.analogR;
  analogG = o.analogG;
  analogB = o.analogB;
}

QonGDevelopParam& QonGDevelopParam::operator=(const QonGDevelopParam& o) {
  // Tested before the profiler starts, so a self-assignment is not timed.
  if (&o == this) return *this;
  QonYPerformanceProfiler& section = AssignSection();
  section.Start();
  CopyMembers(o);
  section.Stop();
  return *this;
}

QonGDevelopParam* QonGDevelopParam::Dup() const {
  QonYPerformanceProfiler& section = DupSection();
  section.Start();
  // Runs the copy constructor and not the assignment, so a duplicate is timed in its own section
  // alone. Stop is reached for a null result as well.
  QonGDevelopParam* copy = new (std::nothrow) QonGDevelopParam(*this);
  section.Stop();
  return copy;
}

// Goes through the assignment operator and is therefore timed in its section. The members are
// assigned in place, so a pointer obtained from GetAppendix stays usable and then shows the
// cleared shot data.
void QonGDevelopParam::Reset() {
  QonGDevelopParam fresh;
  *this = fresh;
}

// --- Comparison -------------------------------------------------------------------

uint32_t QonGDevelopParam::Compare(const QonGDevelopParam& o) const {
  uint32_t w = 0;
  // Flags are compared as truth values, so 1 and 2 count as equal.
  if ((isRaw != 0) != (o.isRaw != 0)) w |= QON_DP_DIFF_RAW;
  if (userOrientation != o.userOrientation) w |= QON_DP_DIFF_ORIENTATION;
  if (userMark != o.userMark) w |= QON_DP_DIFF_MARK;
  // Unless both sets are raw, the groups, paths, rectangle and the rest are not looked at: two
  // non-raw sets with different groups compare as equal. A raw set against a non-raw one with
  // another mark gives 0x80000002 and nothing more.
  if (!isRaw || !o.isRaw) return w;
  if (!appendix.IsEqual(o.appendix)) w |= QON_DP_DIFF_APPENDIX;

  const uint32_t* bit = QonGDevelopParamGroupBits;
  // Several groups can raise the one shared bit QON_DP_DIFF_AUTO_ONLY, which then does not tell
  // which group it was. If merely an automatic brightness preset differs, the word is 0x1000000:
  // operator== says false, while HasEqualGroups says true.
  w |= CompareGroup(tmc, o.tmc, bit[QON_DP_TMC]);
  w |= CompareGroup(da, o.da, bit[QON_DP_DA]);
  w |= CompareGroup(dc, o.dc, bit[QON_DP_DC]);
  w |= CompareGroup(nonLinear, o.nonLinear, bit[QON_DP_NONLINEAR]);
  w |= CompareGroup(brightness, o.brightness, bit[QON_DP_BRIGHTNESS]);
  w |= CompareGroup(wb, o.wb, bit[QON_DP_WB]);
  w |= CompareGroup(sharp, o.sharp, bit[QON_DP_SHARP]);
  w |= CompareGroup(tone, o.tone, bit[QON_DP_TONE]);
  w |= CompareGroup(cm, o.cm, bit[QON_DP_CM]);
  w |= CompareGroup(sat, o.sat, bit[QON_DP_SAT]);
  w |= CompareGroup(shad, o.shad, bit[QON_DP_SHAD]);
  w |= CompareGroup(dist, o.dist, bit[QON_DP_DIST]);
  w |= CompareGroup(userTone, o.userTone, bit[QON_DP_USERTONE]);
  w |= CompareGroup(cl, o.cl, bit[QON_DP_CL]);
  w |= CompareGroup(rb, o.rb, bit[QON_DP_RB]);
  w |= CompareGroup(hotPixel, o.hotPixel, bit[QON_DP_HOTPIXEL]);
  w |= CompareGroup(rotAffine, o.rotAffine, bit[QON_DP_ROTAFFINE]);

  if (srcPath.IsNotEqual(o.srcPath)) w |= QON_DP_DIFF_SRC_PATH;
  if (dstPath.IsNotEqual(o.dstPath)) w |= QON_DP_DIFF_DST_PATH;
  if (!outputRect.IsEqual(o.outputRect)) w |= QON_DP_DIFF_OUTPUT_RECT;
  if ((fullSizeMode != 0) != (o.fullSizeMode != 0)) w |= QON_DP_DIFF_FULL_SIZE;
  if (reductionFactor != o.reductionFactor) w |= QON_DP_DIFF_REDUCTION;
  // The layout's fields count only when both flags are set. With both clear, leftover numbers are
  // ignored, since SetRawLayout clears the flag without resetting the fields.
  if (hasRawLayout && o.hasRawLayout) {
    if (!rawLayout.IsEqual(o.rawLayout)) w |= QON_DP_DIFF_RAW_LAYOUT;
  } else if ((hasRawLayout != 0) != (o.hasRawLayout != 0)) {
    w |= QON_DP_DIFF_RAW_LAYOUT;
  }
  return w;
}

// --- Members ------------------------------------------------------------------------

int16_t QonGDevelopParam::SetAppendix(const QonGDevelopParamAppendix* source) {
  if (!source) return -1;
  appendix = *source;
  return 0;
}

int16_t QonGDevelopParam::SetOutputRect(const int32_t* r) {
  if (r) {
    outputRect.Set(r[0], r[1], r[2], r[3]);
  } else {
    outputRect.Set(0, 0, 0, 0);
  }
  return 0;
}

void QonGDevelopParam::GetOutputRect(int32_t* r) const {
  if (!r) return;
  r[0] = outputRect.left;
  r[1] = outputRect.top;
  r[2] = outputRect.right;
  r[3] = outputRect.bottom;
}

int16_t QonGDevelopParam::SetRawLayout(int32_t first, int32_t width, int32_t height, int32_t formatCode,
                                       int32_t fifth, const uint16_t* words, int32_t level, const int32_t* rect,
                                       int32_t lineLength, double lens0, double lens1, double lens2) {
  // A width or height of 0 withdraws the layout. The old fields stay in rawLayout, so readers must
  // test hasRawLayout first.
  if (width <= 0 || height <= 0) {
    hasRawLayout = 0;
    return 0;
  }
  QonGDevelopParamRawLayout& l = rawLayout;
  l.first = first;
  l.width = width;
  l.height = height;
  l.formatCode = formatCode;
  l.fifth = fifth;
  for (int i = 0; i < 4; ++i) {
    l.words[i] = words ? words[i] : 0;
    l.rect[i] = rect ? rect[i] : 0;
  }
  l.level = level;
  l.lineLength = lineLength;
  l.lens[0] = lens0;
  l.lens[1] = lens1;
  l.lens[2] = lens2;
  hasRawLayout = 1;
  return 0;
}

// --- Copying groups -------------------------------------------------------------------

int16_t QonGDevelopParam::CopyGroups(const QonGDevelopParam* src, const QonERawInfo* info, const uint8_t* options,
                                     uint32_t* copied) {
  // Cleared before the checks, so a caller also reads 0 after a refusal.
  if (copied) *copied = 0;
  if (!src || !isRaw || !src->isRaw) return -1;
  // Stands in for a null options pointer and must live as long as the function, because options
  // points to it from then on.
  uint8_t all[QON_DP_COPY_OPTION_COUNT];
  if (!options) {
    std::memset(all, 1, sizeof all);
    options = all;
  }
  // Both lambdas capture the pointer's value at this point, so they have to be created after null
  // was replaced.
  auto on = [options](int i) { return options[i] != 0; };
  auto any = [options](int from, int to) {
    // Both ends are included: any(1, 4) tests options 1, 2, 3 and 4.
    for (int i = from; i <= to; ++i)
      if (options[i]) return true;
    return false;
  };
  uint32_t bits = 0;

  if (SameCamera(appendix, src->appendix)) {
    // Member order; the first failing step ends the copy, and the groups
    // copied before it stay copied (their bits say which).
    auto step = [&](bool wanted, bool ok, uint32_t bit) {
      // A group that is not wanted passes without setting its bit, so the chain goes on. A wanted
      // group that fails returns false and stops the && chain.
      if (!wanted) return true;
      if (!ok) return false;
      bits |= bit;
      return true;
    };
    // Arguments are evaluated before step is entered, so each optional copy repeats its option in
    // front of the call; without that, a group switched off would still be copied. With option 0
    // off and 5 on, the first step passes with no bit and dc then adds 0x4. nonLinear has no
    // option and is attempted whenever the chain reaches it. The wb step is handed this set's cm
    // and must run before the cm step, which takes over the source's values.
    bool ok = step(on(0), on(0) && CopyByMethodRule(tmc, src->tmc, TakeAssigned<QonGDPTmc>), 0x1) &&
              step(any(1, 4), any(1, 4) && da.CopyValues(&src->da, on(1), on(2), on(3), on(4)) == 0, 0x2) &&
              step(on(5), on(5) && CopyByMethodRule(dc, src->dc, TakeAssigned<QonGDPDC>), 0x4) &&
              step(true, CopyByMethodRule(nonLinear, src->nonLinear, TakeAssigned<QonGDPNonLinear>),
                   QON_DP_COPIED_NONLINEAR) &&
              step(any(6, 7), any(6, 7) && brightness.CopyChosenValues(&src->brightness, on(6), on(7)) == 0, 0x8) &&
              step(any(8, 10), any(8, 10) && wb.CopyFrom(&src->wb, &cm, &src->cm, on(8), on(9), true, on(10)) == 0,
                   0x10) &&
              step(any(11, 15),
                   any(11, 15) && sharp.CopyChosenValues(&src->sharp, on(11), on(12), on(13), on(14), on(15)) == 0,
                   0x20) &&
              step(any(16, 19), any(16, 19) && tone.CopyChosenValues(&src->tone, on(16), on(17), on(18), on(19)) == 0,
                   0x40) &&
              step(any(20, 21), any(20, 21) && cm.CopyFrom(&src->cm, info, on(20), on(21)) == 0, 0x80) &&
              step(on(22), on(22) && CopyByMethodRule(sat, src->sat, TakeSat), 0x100) &&
              step(on(23), on(23) && CopyByMethodRule(shad, src->shad, TakeAssigned<QonGDPShad>), 0x200) &&
              step(on(24), on(24) && CopyByMethodRule(dist, src->dist, TakeAssigned<QonGDPDist>), 0x400) &&
              step(any(25, 26), any(25, 26) && userTone.CopyChosenValues(&src->userTone, on(25), on(26)) == 0,
                   0x800) &&
              step(on(27), on(27) && CopyByMethodRule(cl, src->cl, TakeAssigned<QonGDPCL>), 0x1000) &&
              step(on(28), on(28) && CopyByMethodRule(rb, src->rb, TakeAssigned<QonGDPRB>), 0x2000) &&
              step(on(29), on(29) && hotPixel.CopyChosenValues(&src->hotPixel, true, true, true) == 0, 0x4000) &&
              step(on(30), on(30) && CopyByMethodRule(rotAffine, src->rotAffine, TakeAssigned<QonGDPRotAffine>),
                   0x8000);
    // Written ahead of the failure return, so that the caller learns which groups have already
    // changed.
    if (copied) *copied = bits;
    if (!ok) return -1;
    // The reduction factor follows only when the whole chain has passed.
    reductionFactor = src->reductionFactor;
    return 0;
  }

  // Other camera: the green balance and the linearisation belong to the
  // sensor and stay. A failed step only leaves its bit clear; for the groups
  // copied by preset an option that is off counts as done.
  if (any(1, 4) && da.CopyValues(&src->da, on(1), on(2), on(3), on(4)) == 0) bits |= 0x2;
  // From here a set bit does not prove a copy. With all 31 options off, dc, sat, shad, dist, cl,
  // rb, hotPixel and rotAffine still set theirs, the word is 0xF704 and the result is 0.
  if (!on(5) || CopyByMethodRule(dc, src->dc, TakeAssigned<QonGDPDC>)) bits |= 0x4;
  if (any(6, 7) && brightness.CopyChosenValues(&src->brightness, on(6), on(7)) == 0) bits |= 0x8;
  // Option 10 is not consulted in this branch: with it alone switched on, the white balance is
  // left as it is.
  if (any(8, 9) && wb.CopyFrom(&src->wb, &cm, &src->cm, on(8), on(9), false, true) == 0) bits |= 0x10;
  if (any(11, 15) && sharp.CopyChosenValues(&src->sharp, on(11), on(12), on(13), on(14), on(15)) == 0) bits |= 0x20;
  if (any(16, 19) && tone.CopyChosenValues(&src->tone, on(16), on(17), on(18), on(19)) == 0) bits |= 0x40;
  // Uses CopyMethod where the branch above uses CopyFrom, so the camera record in info plays no
  // part for another camera.
  if (any(20, 21) && cm.CopyMethod(&src->cm, on(20), on(21)) == 0) bits |= 0x80;
  if (!on(22) || CopyByMethodRule(sat, src->sat, TakeSat)) bits |= 0x100;
  if (!on(23) || CopyByMethodRule(shad, src->shad, TakeAssigned<QonGDPShad>)) bits |= 0x200;
  // dist, cl, rb and rotAffine go through CopyValidPresets in this branch, whereas dc, sat and
  // shad keep the method rule used for the same camera.
  if (!on(24) || dist.CopyValidPresets(&src->dist) == 0) bits |= 0x400;
  if (any(25, 26) && userTone.CopyChosenValues(&src->userTone, on(25), on(26)) == 0) bits |= 0x800;
  if (!on(27) || cl.CopyValidPresets(&src->cl) == 0) bits |= 0x1000;
  if (!on(28) || rb.CopyValidPresets(&src->rb) == 0) bits |= 0x2000;
  if (!on(29) || hotPixel.CopyChosenValues(&src->hotPixel, true, true, true) == 0) bits |= 0x4000;
  if (!on(30) || rotAffine.CopyValidPresets(&src->rotAffine) == 0) bits |= 0x8000;
  // Unlike in the branch above, the factor is taken whatever the bits say, even when -1 is
  // returned.
  reductionFactor = src->reductionFactor;
  if (copied) *copied = bits;
  return bits ? 0 : -1;
}

// The result speaks of the white balance alone: brightness presets may have been taken although 1
// is returned. The selected methods are not changed.
int16_t QonGDevelopParam::CopyAutoResults(const QonGDevelopParam* src) {
  if (!src) return 1;
  for (int32_t i = 0; i < QonGDPSetBrightness::kCount; ++i) {
    if (!brightness.IsAutoMethod(i)) continue;
    const QonGDPBrightness* theirs = src->brightness.GetAt(i);
    if (!theirs->valid || theirs == brightness.GetAt(i)) continue;
    QonGDPBrightness* mine = brightness.presets.GetAtForWrite(i);
    mine->valid = theirs->valid;
    mine->title = theirs->title;
    // The two values enter through the same call that SetBiasEV uses to fill its preset, not by
    // direct assignment.
    CheckParamRanges(mine, theirs->BiasEV, theirs->BiasEVAdjust);
  }
  int16_t result = 1;
  for (int32_t i = 0; i < QonGDPSetWB::kCount; ++i) {
    if (!wb.IsAutoMethod(i)) continue;
    const QonGDPWB* theirs = src->wb.GetAt(i);
    if (!theirs->valid) continue;
    if (theirs != wb.GetAt(i)) wb.presets.GetAtForWrite(i)->Assign(*theirs);
    // Also reached when both sets share the preset's address: nothing is copied then, but the
    // resolved preset is present here, so it counts as taken.
    result = 0;
  }
  return result;
}

// Looks at the automatic presets whatever methods are selected. With a manual method selected and
// the automatic preset still invalid, this is true, while that group does not make NeedsAutoScan
// true.
bool QonGDevelopParam::IsAutoPresetUnresolved() const {
  return !brightness.GetAt(1)->valid || !wb.GetAt(QonGDPSetWB::kAuto)->valid;
}

bool QonGDevelopParam::NeedsAutoScan() const {
  int32_t bm = brightness.method;
  // The range test comes before GetAt, so the preset is looked up for methods 0 and 1 alone; any
  // other brightness method asks for no scan.
  if (brightness.IsAutoMethod(bm) && bm >= 0 && bm <= 1 && !brightness.GetAt(bm)->valid) return true;
  // Whichever automatic method is selected, it is the kAuto preset that has to be valid.
  return wb.IsAutoMethod(wb.method) && !wb.GetAt(QonGDPSetWB::kAuto)->valid;
}

// --- Neutral settings -----------------------------------------------------------------------

int16_t QonGDevelopParam::SetWBManual(double red, double blue) {
  // The accepted ranges stand inside the negation, so NaN is refused along with values outside 0
  // to 9.9.
  if (!(red >= 0.0 && red <= 9.9 && blue >= 0.0 && blue <= 9.9)) return -1;
  QonGDPWB p;
  p.ResetValues();
  p.Kelvin = -1.0;
  p.DeltaBlackBody = 0.0;
  // Gains of 1 and 1 are not written: WBR and WBB then stay as ResetValues left them. A red of 2.0
  // with a blue of 1.5 is stored as given.
  if (!(Near(red, 1.0) && Near(blue, 1.0))) {
    p.WBR = red;
    p.WBB = blue;
  }
  return StoreNeutral(wb, QonGDPSetWB::kSet, p);
}

int16_t QonGDevelopParam::SetBiasEV(double bias) {
  QonGDPBrightness p;
  // The range test runs first, so NaN or a bias of 12 never reaches CheckParamRanges. That call
  // also fills p, which is why its status must be tested before p is stored.
  if (!(bias >= -10.0 && bias <= 10.0) || CheckParamRanges(&p, bias, 0.0) != 0) return -1;
  return StoreNeutral(brightness, 0, p);
}

int16_t QonGDevelopParam::SetToneLinear() {
  // As in the other neutral setters, the preset is built in a local object first, so values that
  // are refused leave the set untouched.
  QonGDPTone p;
  if (p.SetValues(1.0, 0.5, 1.0, QonGDPTone::kCurveNone) != 0) return -1;
  return StoreNeutral(tone, 0, p);
}

int16_t QonGDevelopParam::SetUserToneOff() {
  QonGDPUserTone p;
  if (p.SetValue(0, nullptr, 1, nullptr, 1, nullptr, 1, nullptr, 1) != 0) return -1;
  return StoreNeutral(userTone, 0, p);
}

int16_t QonGDevelopParam::SetSharpOff() {
  QonGDPSharp p;
  if (p.SetValues(0, 0, 0, 0, 0) != 0) return -1;
  return StoreNeutral(sharp, 0, p);
}

int16_t QonGDevelopParam::SetCMForCalc() {
  QonGDPCM p;
  if (p.SetValues(nullptr, 1.0, -1, -1.0, 0, nullptr, nullptr, nullptr, 0) != 0) return -1;
  // Set after SetValues, which does not take these two gains as arguments, so that the call cannot
  // overwrite them.
  p.wbR = 1.0;
  p.wbB = 1.0;
  return StoreNeutral(cm, QonGDPSetCM::kNone, p);
}

int16_t QonGDevelopParam::SetSatOff() {
  QonGDPSat p;
  if (p.SetMatrix(nullptr, 1.0) != 0) return -1;
  return StoreNeutral(sat, 0, p);
}

int16_t QonGDevelopParam::SetNonLinearOff() {
  QonGDPNonLinear p;
  p.SetValue(nullptr);
  return StoreNeutral(nonLinear, QonGDPSetNonLinear::kSet, p);
}

// --- Conversion -------------------------------------------------------------------------------

int16_t QonGDevelopParam::SetToRawReadParam(QonBRawReadParam* block, const QonERawInfo* info,
                                            uint32_t* failedGroups) const {
  if (failedGroups) *failedGroups = 0;
  if (!block || !isRaw) return -1;
  // A braced list is evaluated from left to right, so the groups write to the block in member
  // order and each result lands at its group's table index. All of them run, even after one has
  // failed. The conversion of wb is not a const method, hence the cast.
  const int16_t results[QON_DP_GROUP_COUNT] = {
      tmc.SetToRawReadParam(block, info),
      da.SetToRawReadParam(block, info),
      dc.SetToRawReadParam(block, info),
      nonLinear.SetToRawReadParam(block, info),
      brightness.SetToRawReadParam(block, info),
      const_cast<QonGDPSetWB&>(wb).SetToRawReadParam(block, info),
      sharp.SetToRawReadParam(block, info),
      tone.SetToRawReadParam(block, info),
      cm.SetToRawReadParam(block, info),
      sat.SetToRawReadParam(block, info),
      shad.SetToRawReadParam(block, info),
      dist.SetToRawReadParam(block, info),
      userTone.SetToRawReadParam(block, info),
      cl.SetToRawReadParam(block, info),
      rb.SetToRawReadParam(block, info),
      hotPixel.SetToRawReadParam(block, info),
      rotAffine.SetToRawReadParam(block, info),
  };
  // A group that could not convert leaves its part of the block at what it
  // held: the frame then develops without that correction. Callers rely on
  // the result 0, so the failures travel in the optional word and the trace.
  uint32_t failed = 0;
  for (int32_t g = 0; g < QON_DP_GROUP_COUNT; ++g) {
    if (results[g] == 0) continue;
    // The bit is the plain table index, a numbering of its own: a failed brightness conversion,
    // index 4, gives 0x10, whereas Compare marks that group with 0x40 and CopyGroups with 0x8.
    failed |= 1u << g;
    std::string line = std::string("QonGDevelopParam::SetToRawReadParam: ") + QonGDPGroupTable[g].setClass +
                       " failed (" + std::to_string(results[g]) + ")";
    QonYDebugLog::Instance().TraceText(line.c_str(), __FILE__, __LINE__);
  }
  if (failedGroups) *failedGroups = failed;

  // Reached after failed groups too, so the block still receives the factor, the engine flag and
  // the layout.
  block->SetShrinkFactor(reductionFactor);
  // For any other engine version the flag is not touched here, so a block that is used again keeps
  // what it held.
  if (GetEngineVersion() == 15) block->SetEngineVersionFlag(1);
  // Without the flag the block's layout is left alone, and numbers remaining in rawLayout from an
  // earlier call are not passed on.
  if (hasRawLayout) {
    const QonGDevelopParamRawLayout& l = rawLayout;
    block->SetAppendix(l.first, l.width, l.height, l.formatCode, l.fifth, l.words, l.level, l.rect, l.lineLength,
                       l.lens[0], l.lens[1], l.lens[2]);
  }
  return 0;
}
