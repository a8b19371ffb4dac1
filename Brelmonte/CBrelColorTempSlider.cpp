// The colour-temperature edit-slider.
#include "Brelmonte/CBrelColorTempSlider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Maps slider positions to temperatures and back through one ascending table, expanded from a
// short list of runs at compile time. On slider moves OnHScroll writes the entry into the edit,
// then reports the change. Spin steps reach WindowProc as a pointer to the value, which OnStepUp
// or OnStepDown looks up with ValueToPos and overwrites in place.
struct Run {
  int32_t first, last, step;
};
// Both ends belong to a run, and each later run starts one of its own steps past the previous end:
// 2650 + 50 = 2700. ValueToPos needs this rising order.
constexpr Run kRuns[] = {{2000, 2650, 25},    {2700, 4000, 50},    {4100, 7000, 100},
                         {7250, 10000, 250},  {10500, 15000, 500}, {16000, 25000, 1000},
                         {27500, 35000, 2500}, {40000, 50000, 5000}, {60000, 90000, 10000}};

constexpr std::array<int32_t, 127> MakeTable() {
  std::array<int32_t, 127> t{};
  size_t i = 0;
  for (const Run& r : kRuns)
    for (int32_t v = r.first; v <= r.last && i < t.size(); v += r.step) t[i++] = v;
  return t;
}
constexpr int32_t kLast = 126;
}  // namespace

const std::array<int32_t, 127> kColorTempTable = MakeTable();
// Too few entries would leave zeros at the end, too many would be cut off; 84 = 27 + 27 + 30 is
// where the fourth run starts.
static_assert(MakeTable()[126] == 90000 && MakeTable()[84] == 7250, "the runs fill the table exactly");

double CBrelColorTempSlider::PosToValue(int32_t pos) {
  return kColorTempTable[size_t(std::clamp(pos, 0, kLast))];
}

int32_t CBrelColorTempSlider::ValueToPos(double value) {
  // NaN fails every comparison below and would come out as -1, above the table.
  if (!(value == value)) return 0;
  const double t = std::trunc(value);
  for (int32_t i = 0; i <= kLast; ++i) {
    if (kColorTempTable[size_t(i)] == t) return i;
    // The first larger entry ends the search: 2690 stops at 2700, index 27, and gives 26, which is
    // 2650.
    if (kColorTempTable[size_t(i)] > t) return i > 0 ? i - 1 : 0;
  }
  return -1;
}

void CBrelColorTempSlider::UpdateSliderSteps() {
  if (!m_slider.IsAlive()) return;
  m_slider.SendMessage(plat::kTbmSetPageSize, 0, 5);
  m_slider.SendMessage(plat::kTbmSetLineSize, 0, 1);
  m_slider.SetRange(0, kLast, false);
}

bool CBrelColorTempSlider::Create(uint32_t id, plat::WindowHandle parent, TccbResMgr* resMgr,
                                  plat::Window* placeholder, const char* format, const char* imageName) {
  const bool ok = CBrelEditSliderCtrl::Create(id, parent, resMgr, placeholder, format, imageName);
  if (ok) {
    m_sliderPositions = kLast + 1;
    SetRange(kColorTempTable.front(), kColorTempTable.back());
    char text[32];
    std::snprintf(text, sizeof text, "%dK", kColorTempTable.back());
    SetRightLabelText(text);
    std::snprintf(text, sizeof text, "%dK", kColorTempTable.front());
    SetLeftLabelText(text);
  }
  return ok;
}

plat::LResult CBrelColorTempSlider::OnStepUp(double* value) {
  if (!value) return 0;
  int32_t i = ValueToPos(*value);
  if (i < 0) i = kLast;  // above the table: stays at its end
  *value = kColorTempTable[size_t(std::min(i + 1, kLast))];
  return 1;
}

plat::LResult CBrelColorTempSlider::OnStepDown(double* value) {
  if (!value) return 0;
  int32_t i = ValueToPos(*value);
  if (i < 0) i = kLast;
  // On an entry it goes one down, 2700 to 2650; between two it falls to the lower, 2690 to 2650.
  if (kColorTempTable[size_t(i)] == *value) *value = kColorTempTable[size_t(std::max(i - 1, 0))];
  else *value = kColorTempTable[size_t(i)];
  return 1;
}

void CBrelColorTempSlider::OnHScroll(uint32_t code, int32_t pos) {
  // The end-of-tracking code lies above kTbBottom: it leaves the edit alone but still reports the
  // change below.
  if (code <= plat::kTbBottom) {
    const int32_t at = code == plat::kTbThumbTrack ? pos : int32_t(m_slider.SendMessage(plat::kTbmGetPos));
    Edit().SetValue(PosToValue(at));
  }
  plat::SetFocus(m_slider.Handle());
  OnValueChanged(kCodeSlider, 0);
}

plat::LResult CBrelColorTempSlider::WindowProc(uint32_t message, plat::WParam w, plat::LParam l) {
  switch (message) {
    case CTLM_STEPUP: return OnStepUp(reinterpret_cast<double*>(w));
    case CTLM_STEPDOWN: return OnStepDown(reinterpret_cast<double*>(w));
    default: return CBrelEditSliderCtrl::WindowProc(message, w, l);
  }
}
