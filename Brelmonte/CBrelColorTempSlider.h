// The colour-temperature edit-slider: slider positions are the entries of
// a fixed table of 127 temperatures whose spacing grows with the
// temperature, and the spin edit steps from entry to entry.
#pragma once

#include <array>
#include <cstdint>

#include "Brelmonte/CBrelEditSliderCtrl.h"

// 2000 K to 90000 K in runs of growing steps.
extern const std::array<int32_t, 127> kColorTempTable;

class CBrelColorTempSlider : public CBrelEditSliderCtrl {
public:
  // The entry at pos (limited to 0..126).
  double PosToValue(int32_t pos) override;
  // The entry equal to the truncated value, else the one below it (0 below
  // the first); -1 above the last.
  int32_t ValueToPos(double value) override;
  // Page 5, line 1, range 0..126.
  void UpdateSliderSteps() override;
  // The base's creation, then the table's range and the "%dK" end labels.
  bool Create(uint32_t id, plat::WindowHandle parent, TccbResMgr* resMgr, plat::Window* placeholder,
              const char* format, const char* imageName) override;

  // The spin edit's step requests: the next entry up, or the entry below
  // (the lower entry for a value between two). Answer 1; 0 for no value.
  plat::LResult OnStepUp(double* value);
  plat::LResult OnStepDown(double* value);

protected:
  plat::LResult WindowProc(uint32_t message, plat::WParam w, plat::LParam l) override;
  void OnHScroll(uint32_t code, int32_t pos) override;
};
