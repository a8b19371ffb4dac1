// What the detailed dialog's pages share: presence of presets, rounding,
// number texts, slider ranges and the preset combos.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonG/QonGPanelEdits.h"
#include "QonG/QonGSliderText.h"
#include "ui/ControlMessages.h"
#include "ui/Dialog.h"
#include "ui/TrackBar.h"

namespace brelwin {
namespace dlgc_support {

// Small helpers through which the pages reach presets, number texts and controls by id. Controls
// are looked up on each call, and a missing one yields an empty result instead of a failure.
// FillPresetCombo stores each preset's number as item data, and ItemData reads it back, so a row
// index never has to equal a preset number.
template <class Set>
inline bool Present(const Set* set, int32_t i) {
  const auto* p = set ? set->GetAt(i) : nullptr;
  return p && p->valid;
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
inline int32_t Nearest(double v) { return int32_t(std::floor(v + 0.5)); }

inline std::string Str(const QonZStringEx2& s) { return s.GetString() ? s.GetString() : ""; }

inline std::string Shortest(double v) {
  QonZStringEx2 s;
  FormatShortestValue(&v, &s);
  return Str(s);
}
inline std::string ShortestSigned(double v) {
  QonZStringEx2 s;
  FormatShortestSignedValue(&v, &s);
  return Str(s);
}
inline std::string Signed(double v) {
  QonZStringEx2 s;
  FormatSignedValue(v, &s, kExposureFractions);
  return Str(s);
}

inline void SetRange(plat::Dialog& d, int32_t id, int32_t lo, int32_t hi) {
  if (auto* t = dynamic_cast<plat::TrackBar*>(d.Control(id))) t->SetRange(lo, hi);
}

// A preset combo emptied and filled with the valid presets first..last
// (title, preset number as item data); the entry of want selected, else
// the first. The number of entries.
template <class Set>
inline int32_t FillPresetCombo(plat::Dialog& d, int32_t id, const Set* set, int32_t first, int32_t last, int32_t want,
                        int32_t* selected) {
  plat::Window* c = d.Control(id);
  *selected = -1;
  if (!c) return 0;
  c->SendMessage(plat::kCbResetContent);
  int32_t n = 0;
  for (int32_t i = first; set && i <= last; ++i) {
    if (!Present(set, i)) continue;
    const char* title = set->GetAt(i)->title.GetString();
    const auto row = c->SendMessage(plat::kCbAddString, 0, plat::LParam(title ? title : ""));
    // The number is attached to the row the combo returned, not to n, so it stays right if the
    // combo places the entry elsewhere. With presets 3 and 5 valid, the entries carry 3 and 5.
    c->SendMessage(plat::kCbSetItemData, plat::WParam(row), plat::LParam(i));
    if (i == want) *selected = int32_t(row);
    ++n;
  }
  if (*selected < 0 && n > 0) *selected = 0;
  return n;
}

inline int32_t ItemData(plat::Dialog& d, int32_t id, int32_t row) {
  plat::Window* c = d.Control(id);
  // A row of -1, meaning no selection, comes back as -1.
  if (!c || row < 0 || row >= int32_t(c->SendMessage(plat::kCbGetCount))) return -1;
  return int32_t(c->SendMessage(plat::kCbGetItemData, plat::WParam(row)));
}

inline int32_t ComboCount(plat::Dialog& d, int32_t id) {
  plat::Window* c = d.Control(id);
  return c ? int32_t(c->SendMessage(plat::kCbGetCount)) : 0;
}

inline std::string WindowText(plat::Window* w) {
  if (!w) return "";
  // One extra byte leaves room for the terminator; the count the control returns excludes it, so
  // the resize cuts it off again.
  std::string t(size_t(w->SendMessage(plat::kWmGetTextLength)) + 1, '\0');
  const auto n = w->SendMessage(plat::kWmGetText, plat::WParam(t.size()), plat::LParam(t.data()));
  t.resize(size_t(n < 0 ? 0 : n));
  return t;
}

}  // namespace dlgc_support

}  // namespace brelwin
