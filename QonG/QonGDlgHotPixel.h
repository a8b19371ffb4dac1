// The hot-pixel settings dialog, as logic over a record of its control
// values: the level list and three numeric slider fields for the
// thresholds of the hot-pixel set it is given. The shell's dialog window
// derives from it and fills the record through ReadControls and
// RefreshControls.
#pragma once

#include <cstdint>
#include <functional>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonG/QonGDPSetHotPixel.h"

class CDlgHotPixel {
public:
  // The three slider fields: range, step and display format.
  static constexpr double kFieldMin = 0.0;
  static constexpr double kFieldMax = 1.0;
  static constexpr double kFieldStep = 0.1;
  static constexpr const char* kFieldFormat = "%1.2f";

  virtual ~CDlgHotPixel() = default;
  virtual void ReadControls() {}
  virtual void RefreshControls() {}

  // The set the dialog works on (a copy sharing its presets), or none.
  void SetHotPixelSet(const QonGDPSetHotPixel* set);
  QonGDPSetHotPixel* GetHotPixelSet() const { return static_cast<QonGDPSetHotPixel*>(hotPixelSet.object); }

  // Opening: the level list shows the set's method, the fields its preset's
  // values, enabled when the method is not 0.
  void OnInitDialog();
  // A new level: the dialog is read into the set, the owner notified, and
  // the fields enabled only when the method is not 0.
  void OnLevelChanged();
  // OK: the set after reading the dialog, then the owner is notified.
  QonGDPSetHotPixel* OnOK();
  // The selected level L becomes the method; for L not 0 the three fields
  // replace preset L's values when all lie in 0.0..1.0 and differ from
  // them (the preset made private first). "NONE" touches no preset. Null
  // when the dialog has no set.
  QonGDPSetHotPixel* GetHotPixelParam();

  // Controls.
  int32_t levelIndex = 0;  // the level list's selection; item data = index
  double whiteTh = 1.0;
  double blackTh = 0.0;
  double allowanceFact = 0.0;
  bool fieldsEnabled = false;
  // The owner's change notification.
  std::function<void()> notifyOwner;

  QonZObjRef hotPixelSet;
};
