// The progress bar control: a range (0..100), a position kept within it,
// a step (10). PBM_SETRANGE (lParam: min low word, max high word; answers
// the previous range packed the same way), PBM_SETRANGE32 (wParam min,
// lParam max), PBM_GETRANGE (wParam: true for the low limit; lParam: a
// ProgressRange* to fill, may be null), PBM_SETPOS (answers the previous
// position), PBM_DELTAPOS, PBM_SETSTEP (answers the previous step),
// PBM_STEPIT (past max starts again from min), PBM_GETPOS,
// PBM_SETBARCOLOR (a ColorRef; kInvalidColor: kColorHighlight again).
// Painting: a sunken edge, the filled part in the bar colour.
#pragma once

#include <cstdint>

#include "ui/ControlMessages.h"
#include "ui/Window.h"

namespace plat {

struct ProgressRange {
  int32_t low = 0;
  int32_t high = 0;
};

class ProgressBar : public Window {
public:
  ProgressBar();
  ~ProgressBar() override;

  int32_t Pos() const { return pos_; }
  int32_t Low() const { return low_; }
  int32_t High() const { return high_; }
  // Width in pixels of the filled part of the inside.
  int32_t FilledWidth() const;

protected:
  LResult WindowProc(uint32_t message, WParam w, LParam l) override;
  virtual void PaintProgress(DeviceContext& dc);

private:
  int32_t SetPos(int64_t p);

  int32_t low_ = 0;
  int32_t high_ = 100;
  int32_t pos_ = 0;
  int32_t step_ = 10;
  ColorRef bar_ = kInvalidColor;
};

}  // namespace plat
