// The hot-pixel group.
#include "QonG/QonGDPSetHotPixel.h"

#include "QonG/QonGDPGroupTable.h"
#include "QonG/QonGDPGroupText.h"
#include "codecs/raw/param/QonBRawReadParam.h"

// Holds the hot-pixel thresholds, their INI form and the hand-over to the raw reader. Values enter
// an item through SetValues, which asks InRanges first, so copying, reading and choosing values
// obey the same 0.0 to 1.0 limits. The set reads and writes its presets through the shared group
// templates, then passes the preset of the current method to the raw parameters.
bool QonGDPHotPixel::InRanges(double w, double b, double a) {
  return w >= 0.0 && w <= 1.0 && b >= 0.0 && b <= 1.0 && a >= 0.0 && a <= 1.0;
}

int16_t QonGDPHotPixel::SetValues(double w, double b, double a) {
  if (!InRanges(w, b, a)) return -1;
  WhiteTh = w;
  BlackTh = b;
  AllowanceFact = a;
  return 0;
}

QonGDPHotPixel::QonGDPHotPixel(const QonGDPHotPixel& o) : QonGDPBase(o) {
  // If the source's values are refused, the member initialisers 1.0, 0.0 and 0.0 remain.
  SetValues(o.WhiteTh, o.BlackTh, o.AllowanceFact);
}

QonGDPHotPixel& QonGDPHotPixel::operator=(const QonGDPHotPixel& o) {
  QonGDPBase::operator=(o);
  SetValues(o.WhiteTh, o.BlackTh, o.AllowanceFact);
  return *this;
}

int16_t QonGDPHotPixel::ReadIni(QonZIniFileIO* ini, const char* subSection) {
  int16_t r = 0;
  QonZIniFileIOSection* s = BeginReadPreset(ini, subSection, &r);
  double w = 1.0, b = 0.0, a = 0.0;
  // A missing sub-section is no error here: the defaults above are stored and the result is 0, so
  // r is not passed on.
  if (s) {
    if (s->GetDoubleArray("WhiteTh", &w, 1) != 1) w = 1.0;
    if (s->GetDoubleArray("BlackTh", &b, 1) != 1) b = 0.0;
    if (s->GetDoubleArray("AllowanceFact", &a, 1) != 1) a = 0.0;
  }
  // One value out of range discards all three, so WhiteTh 0.8 with BlackTh 1.2 becomes 1.0, 0.0,
  // 0.0.
  if (SetValues(w, b, a) != 0) SetValues(1.0, 0.0, 0.0);
  valid = 1;
  return 0;
}

int16_t QonGDPHotPixel::WriteIni(QonZIniFileIO* ini, const char* subSection) const {
  // An item that is not valid is skipped with 0, which keeps the group's writing going.
  if (!valid) return 0;
  if (!ini) return -1;
  QonZIniFileIOSection s;
  s.SetName(subSection);
  int16_t r = s.SetDouble("WhiteTh", WhiteTh, -1);
  if (r == 0) r = s.SetDouble("BlackTh", BlackTh, -1);
  if (r == 0) r = s.SetDouble("AllowanceFact", AllowanceFact, -1);
  if (r == 0) r = ini->AddSection(&s, -1, true);
  return r;
}

const QonZIniEnumName QonGDPSetHotPixel::kMethodNames[] = {{"NONE", 0}, {"L11", 1}, {"L12", 2}, {"L22", 3},
                                                            {"L23", 4},  {"L33", 5}, {nullptr, 0}};

int16_t QonGDPSetHotPixel::ReadIni(QonZIniFileIO* ini) {
  return QonGDPReadGroup(*this, ini, QonGDPGroupTable[QON_DP_HOTPIXEL], kMethodNames);
}

int16_t QonGDPSetHotPixel::WriteIni(QonZIniFileIO* ini) const {
  return QonGDPWriteGroup(*this, ini, QonGDPGroupTable[QON_DP_HOTPIXEL], kMethodNames);
}

int16_t QonGDPSetHotPixel::SetToRawReadParam(QonBRawReadParam* param, const QonERawInfo*) const {
  int32_t m = method;
  if (m < 0 || m >= kCount || !param) return -1;
  // Method 0 needs no thresholds, so no preset is looked up and the call's own result is returned.
  if (m == 0) return param->SetHotPixelParam(0, nullptr, nullptr, nullptr);
  const QonGDPHotPixel* p = GetAt(m);
  param->SetHotPixelParam(m, &p->WhiteTh, &p->BlackTh, &p->AllowanceFact);
  return 0;
}

int16_t QonGDPSetHotPixel::CopyChosenValues(const QonGDPSetHotPixel* source, bool fw, bool fb, bool fa) {
  if (!fw && !fb && !fa) return 0;
  if (!source) return -1;
  int32_t m = source->method;
  // Checked before anything changes: the method must name a preset valid in this set.
  if (m < 0 || m >= kCount || !GetAt(m)->valid) return -1;
  method = static_cast<MethodType>(m);
  for (int32_t i = 0; i < kCount; ++i) {
    if (!source->GetAt(i)->valid || !GetAt(i)->valid) continue;
    QonGDPHotPixel* mine = presets.GetAtForWrite(i);
    // Fetched after GetAtForWrite, so the pointer is not one taken before the write access.
    const QonGDPHotPixel* t = source->GetAt(i);
    mine->valid = t->valid;
    mine->title = t->title;
    // Thresholds not chosen are handed back unchanged, as SetValues takes all three together.
    mine->SetValues(fw ? t->WhiteTh : mine->WhiteTh, fb ? t->BlackTh : mine->BlackTh,
                    fa ? t->AllowanceFact : mine->AllowanceFact);
  }
  return 0;
}
