// The user tone-curve group.
#include "QonG/QonGDPSetUserTone.h"

#include <cmath>
#include <string>
#include <vector>

#include "QonG/QonGDPGroupTable.h"
#include "QonG/QonGDPGroupText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

namespace {
// Indexed by channel number, so the order has to match kRGB, kB, kG, kR; ReadIni and WriteIni
// build their key names from it, for example "CNVPOLY_G" for channel 2.
const char* const kChannelNames[QonGDPUserTone::kChannels] = {"RGB", "B", "G", "R"};

// Two points are enough for output equal to input; they are already in x order, so no sorting is
// asked for.
void SetStraight(QonZSplineCurve& c) {
  const QonZVector2 line[2] = {{0.0, 0.0}, {1.0, 1.0}};
  c.SetPoints(line, 2, false);
}

// Points copied as they are (an empty curve stays empty); no curve gives
// the straight line.
void CopyOrStraight(QonZSplineCurve& c, const QonZSplineCurve* from) {
  if (!from) {
    SetStraight(c);
  } else if (&c != from) {
    c = *from;
  }
}

// The curve of one channel from its count and point keys, sorted by x; the
// straight line for a count outside 2..65536, a list of any other length
// than twice the count, a number that is not finite, or a missing key.
// Buffers follow the list text, never the count.
void ReadCurve(QonZIniFileIOSection* s, const char* channel, QonZSplineCurve& c) {
  // Emptied first so that the count test at the end can tell whether this read delivered a curve;
  // points from an earlier read cannot pass for new ones.
  c.FreePoints();
  std::string numKey = std::string("CNVPOLYNUM_") + channel;
  std::string polyKey = std::string("CNVPOLY_") + channel;
  int32_t n = 0;
  QonZStringEx2 text;
  if (s->GetIntArray(numKey.c_str(), &n, 1) == 1 && n >= 2 && n <= QonGDPUserTone::kMaxIniPoints &&
      s->FindValue(polyKey.c_str(), &text, nullptr) == 0) {
    // Every comma-separated item reads as one number.
    int64_t items = 1;
    // Counts commas plus one: "0,0,0.5,0.7,1,1" has five commas, so six items, which fits a count
    // of 3. An empty text counts as one item and never matches, since the smallest accepted list
    // has four.
    for (const char* p = text.GetString(); *p; ++p) items += *p == ',' ? 1 : 0;
    if (items == 2 * static_cast<int64_t>(n)) {
      std::vector<double> v(static_cast<size_t>(items));
      // The cast keeps the value, because a matching item count is at most 2 * 65536 = 131072. An
      // item that does not read as a number makes the totals differ and drops the list.
      if (s->GetDoubleArray(polyKey.c_str(), v.data(), static_cast<int32_t>(items)) == items) {
        // A list holding an infinity or NaN cannot be ordered: a bad list.
        bool finite = true;
        for (double d : v) finite = finite && std::isfinite(d);
        // Stays empty for a list that is not finite; the fill loop and SetPoints below are then
        // skipped as well.
        std::vector<QonZVector2> pts(finite ? static_cast<size_t>(n) : 0);
        for (int32_t i = 0; finite && i < n; ++i) pts[i] = QonZVector2(v[2 * i], v[2 * i + 1]);
        if (finite) c.SetPoints(pts.data(), n, true);
      }
    }
  }
  // One fallback for every refusal above, including a SetPoints call that left fewer than two
  // points.
  if (c.GetCount() < 2) SetStraight(c);
}

// The list borrows the curve's point buffer, so the curve must stay alive and unchanged while the
// list is in use.
QonBRawReadPointList ListOf(const QonZSplineCurve& c) {
  QonBRawReadPointList l;
  l.count = c.GetCount();
  l.points = c.GetPoints();
  return l;
}
}  // namespace

QonGDPUserTone::QonGDPUserTone() {
  for (QonZSplineCurve& c : curves) SetStraight(c);
}

// Delegating to the default constructor gives the object its defaults first. If SetValue refuses a
// black level above 100, the copy keeps level 0, straight lines and types 1.
QonGDPUserTone::QonGDPUserTone(const QonGDPUserTone& other) : QonGDPUserTone() {
  QonGDPBase::operator=(other);
  SetValue(other.BkLevel, &other.curves[0], other.types[0], &other.curves[1], other.types[1], &other.curves[2],
           other.types[2], &other.curves[3], other.types[3]);
}

QonGDPUserTone& QonGDPUserTone::operator=(const QonGDPUserTone& other) {
  if (this == &other) return *this;
  QonGDPBase::operator=(other);
  SetValue(other.BkLevel, &other.curves[0], other.types[0], &other.curves[1], other.types[1], &other.curves[2],
           other.types[2], &other.curves[3], other.types[3]);
  return *this;
}

int16_t QonGDPUserTone::SetValue(uint16_t blackLevel, const QonZSplineCurve* rgb, int32_t typeRGB,
                                 const QonZSplineCurve* b, int32_t typeB, const QonZSplineCurve* g, int32_t typeG,
                                 const QonZSplineCurve* r, int32_t typeR) {
  // Tested before the first store, so a refused call changes neither level, curves nor types.
  if (blackLevel > 100) return -1;
  BkLevel = blackLevel;
  // Both arrays follow the channel enum; reordering one without the other would pair a curve with
  // another channel's type.
  const QonZSplineCurve* from[kChannels] = {rgb, b, g, r};
  const int32_t t[kChannels] = {typeRGB, typeB, typeG, typeR};
  for (int32_t i = 0; i < kChannels; ++i) {
    CopyOrStraight(curves[i], from[i]);
    types[i] = t[i];
  }
  return 0;
}

int16_t QonGDPUserTone::SetLinearCurve(int32_t channel) {
  if (channel < 0 || channel >= kChannels) return -1;
  CopyOrStraight(curves[channel], nullptr);
  types[channel] = 1;
  return 0;
}

// The wide parameter lets the range test run before narrowing: 65537 is refused here, whereas cast
// to uint16_t first it would become 1.
int16_t QonGDPUserTone::SetBlackLevel(int32_t level) {
  if (level < 0 || level > 100) return -1;
  BkLevel = static_cast<uint16_t>(level);
  return 0;
}

int16_t QonGDPUserTone::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t r = 0;
  QonZIniFileIOSection* s = BeginReadPreset(ini, subSection, &r);
  if (!s) return r;
  int32_t level = 0;
  // A level outside the range is replaced by 0, not clamped: 150 reads as 0, not 100.
  if (s->GetIntArray("BkLevel", &level, 1) != 1 || level < 0 || level > 100) level = 0;
  BkLevel = static_cast<uint16_t>(level);
  for (int32_t i = 0; i < kChannels; ++i) {
    ReadCurve(s, kChannelNames[i], curves[i]);
    std::string typeKey = std::string("CNVPOLYTYPE_") + kChannelNames[i];
    int32_t type = 0;
    // A type other than 0 or 1 becomes 1, so 7 is stored as 1. A missing key leaves the type the
    // item already had.
    if (s->GetIntArray(typeKey.c_str(), &type, 1) == 1) types[i] = type == 0 || type == 1 ? type : 1;
  }
  valid = 1;
  return 0;
}

int16_t QonGDPUserTone::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  // An item that is not valid is skipped as a success, even when ini is null.
  if (!valid) return 0;
  if (!ini) return -1;
  QonZIniFileIOSection s;
  s.SetName(subSection);
  int16_t r = s.SetInt("BkLevel", BkLevel, -1);
  for (int32_t i = 0; i < kChannels && r == 0; ++i) {
    std::string ch = kChannelNames[i];
    const QonZSplineCurve& c = curves[i];
    // A curve without points writes no count or list, only its type; ReadCurve turns the missing
    // keys into the straight line.
    if (c.GetCount() > 0) {
      r = s.SetInt(("CNVPOLYNUM_" + ch).c_str(), c.GetCount(), -1);
      if (r == 0) {
        std::vector<double> v;
        v.reserve(2 * static_cast<size_t>(c.GetCount()));
        // x and y alternate, the layout ReadCurve expects: point k sits at items 2k and 2k + 1.
        for (int32_t k = 0; k < c.GetCount(); ++k) {
          v.push_back(c.GetPoints()[k].x);
          v.push_back(c.GetPoints()[k].y);
        }
        r = s.SetDoubleArray(("CNVPOLY_" + ch).c_str(), v.data(), static_cast<int32_t>(v.size()), -1);
      }
    }
    if (r == 0) r = s.SetInt(("CNVPOLYTYPE_" + ch).c_str(), types[i], -1);
  }
  // The section is added only after every key was set, so a failure on the way leaves ini without
  // a partial section.
  if (r == 0) r = ini->AddSection(&s, -1, true);
  return r;
}

const QonZIniEnumName QonGDPSetUserTone::kMethodNames[] = {{"NONE", 0}, {"MANUAL", 1}, {nullptr, 0}};

int16_t QonGDPSetUserTone::ReadIni(QonZIniFileIO* ini) {
  int16_t r = QonGDPReadGroup(*this, ini, QonGDPGroupTable[QON_DP_USERTONE], kMethodNames);
  // Done whatever the group read returned, so preset 0 is usable even after a failed read.
  // SetValue does not touch the valid flag, which is why it is set separately.
  if (!GetAt(0)->valid) {
    QonGDPUserTone* p = presets.GetAtForWrite(0);
    p->SetValue(0, nullptr, 1, nullptr, 1, nullptr, 1, nullptr, 1);
    p->valid = 1;
  }
  return r;
}

int16_t QonGDPSetUserTone::WriteIni(QonZIniFileIO* ini) const {
  return QonGDPWriteGroup(*this, ini, QonGDPGroupTable[QON_DP_USERTONE], kMethodNames);
}

int16_t QonGDPSetUserTone::SetToRawReadParam(QonBRawReadParam* param, const QonERawInfo*) const {
  // Method 0 succeeds before param is looked at, so a null param is an error only for the other
  // methods.
  if (method == 0) return 0;
  if (method != 1 || !param) return -1;
  const QonGDPUserTone* p = GetAt(1);
  // The four lists are locals pointing into preset 1; they and the type pointers serve only for
  // the duration of the call below.
  QonBRawReadPointList rgb = ListOf(p->curves[QonGDPUserTone::kRGB]);
  QonBRawReadPointList r = ListOf(p->curves[QonGDPUserTone::kR]);
  QonBRawReadPointList g = ListOf(p->curves[QonGDPUserTone::kG]);
  QonBRawReadPointList b = ListOf(p->curves[QonGDPUserTone::kB]);
  // The block takes the user-tone mode as its word beside the black level.
  param->SetUserToneParam(p->BkLevel, 1, &rgb, &p->types[QonGDPUserTone::kRGB], &r, &p->types[QonGDPUserTone::kR],
                          &g, &p->types[QonGDPUserTone::kG], &b, &p->types[QonGDPUserTone::kB]);
  return 0;
}

int16_t QonGDPSetUserTone::CopyChosenValues(const QonGDPSetUserTone* source, bool curves, bool levels) {
  if (!curves && !levels) return 0;
  if (!source) return -1;
  int32_t m = source->method;
  // The source's method is adopted only if this set has a valid preset for it; otherwise nothing
  // in this set changes.
  if (m < 0 || m >= kCount || !GetAt(m)->valid) return -1;
  method = static_cast<MethodType>(m);
  for (int32_t i = 0; i < kCount; ++i) {
    if (!source->GetAt(i)->valid || !GetAt(i)->valid) continue;
    QonGDPUserTone* mine = presets.GetAtForWrite(i);
    const QonGDPUserTone* theirs = source->GetAt(i);
    mine->valid = theirs->valid;
    mine->title = theirs->title;
    // With own level 10 and source level 30, copying curves alone keeps 10, and copying with
    // levels gives 30.
    uint16_t level = levels ? theirs->BkLevel : mine->BkLevel;
    // SetValue would refuse such a level together with its curves, so neither is copied for this
    // preset.
    if (level > 100) continue;
    if (curves) {
      mine->SetValue(level, &theirs->curves[0], theirs->types[0], &theirs->curves[1], theirs->types[1],
                     &theirs->curves[2], theirs->types[2], &theirs->curves[3], theirs->types[3]);
    } else {
      mine->BkLevel = level;
    }
  }
  return 0;
}
