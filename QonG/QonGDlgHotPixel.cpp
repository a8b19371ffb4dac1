// The hot-pixel settings dialog.
#include "QonG/QonGDlgHotPixel.h"

#include <new>

#include "QonBasicLibs/core/QonZDoubleMath.h"

// Moves one hot-pixel set between its owner and the control record. Opening loads the chosen
// preset into the fields; a level change or OK goes through GetHotPixelParam, which stores the
// edit before the owner is notified. The owner therefore sees the updated set.
void CDlgHotPixel::SetHotPixelSet(const QonGDPSetHotPixel* set) {
  hotPixelSet.SetLocked(set ? new (std::nothrow) QonGDPSetHotPixel(*set) : nullptr);
}

void CDlgHotPixel::OnInitDialog() {
  const QonGDPSetHotPixel* set = GetHotPixelSet();
  if (set) {
    levelIndex = set->method;
    const QonGDPHotPixel* p = set->GetAt(set->method);
    whiteTh = p->WhiteTh;
    blackTh = p->BlackTh;
    allowanceFact = p->AllowanceFact;
  }
  fieldsEnabled = set && set->method != 0;
  RefreshControls();
}

void CDlgHotPixel::OnLevelChanged() {
  GetHotPixelParam();
  if (notifyOwner) notifyOwner();
  const QonGDPSetHotPixel* set = GetHotPixelSet();
  fieldsEnabled = set && set->method != 0;
  RefreshControls();
}

QonGDPSetHotPixel* CDlgHotPixel::OnOK() {
  QonGDPSetHotPixel* set = GetHotPixelParam();
  if (notifyOwner) notifyOwner();
  return set;
}

QonGDPSetHotPixel* CDlgHotPixel::GetHotPixelParam() {
  QonGDPSetHotPixel* set = GetHotPixelSet();
  if (!set) return nullptr;
  ReadControls();
  // A selection outside the list, such as -1, counts as level 0.
  int32_t level = levelIndex >= 0 && levelIndex < QonGDPSetHotPixel::kCount ? levelIndex : 0;
  const QonGDPHotPixel* preset = set->GetAt(level);
  double w = preset->WhiteTh, b = preset->BlackTh, a = preset->AllowanceFact;
  // One field out of range rejects all three, and the preset's own values stand.
  if (level != 0 && QonGDPHotPixel::InRanges(whiteTh, blackTh, allowanceFact)) {
    w = whiteTh;
    b = blackTh;
    a = allowanceFact;
  }
  set->method = static_cast<QonGDPSetHotPixel::MethodType>(level);
  bool unchanged = QonZIsNear(w, preset->WhiteTh, -1) && QonZIsNear(b, preset->BlackTh, -1) &&
                   QonZIsNear(a, preset->AllowanceFact, -1);
  if (!unchanged && level != 0) {
    // The presets are shared with the set given, so writing without detaching would change that
    // one too.
    set->presets.Detach();
    set->presets.GetAtForWrite(level)->SetValues(w, b, a);
  }
  return set;
}
