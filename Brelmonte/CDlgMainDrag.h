// The rubber-band drags of the picker tools on the preview: a rectangle from
// a start point, held inside a square around it, or a line from it. Each
// step reads the input through CDlgMainDragInput, so the loop runs the same
// against the mouse and against a scripted state.
//
// The drag ends as cancelled by a pending double click (left or right) or
// by the other button held, and as completed when the primary button is
// released.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"

class CDlgMainDragInput {
public:
  virtual ~CDlgMainDragInput() = default;
  // A double-click message waits in the queue (not removed).
  virtual bool DoubleClickPending() = 0;
  virtual bool PrimaryHeld() = 0;
  virtual bool OtherHeld() = 0;
  // The pointer in client coordinates.
  virtual QonZPoint Cursor() = 0;
  // Pending input messages dropped.
  virtual void DiscardInput() {}
  // The wait of a step in which the pointer did not move.
  virtual void Wait() {}
  // The feedback: shown or moved (remove false) to a rectangle or a line
  // from (a, b) to (c, d), or removed.
  virtual void Feedback(bool remove, int32_t a, int32_t b, int32_t c, int32_t d) = 0;
};

class CDlgMainDrag {
public:
  // Half the side of the square a rectangle stays in: round(scale x 128).
  static int32_t HalfSide(double scale);
  // A rectangle from (x, y), the pointer clamped into the square of that
  // half side around it (negative: no limit). Completed: out (normalised,
  // left <= right, top <= bottom) and true; cancelled: out unchanged, false.
  static bool TrackRect(CDlgMainDragInput& input, int32_t x, int32_t y, int32_t halfSide, QonZRect* out);
  // A line from (x, y): out's left and top the start, right and bottom the
  // end where the button was released, unchanged whatever the direction.
  static bool TrackLine(CDlgMainDragInput& input, int32_t x, int32_t y, QonZRect* out);

private:
  static bool Track(CDlgMainDragInput& input, int32_t x, int32_t y, int32_t halfSide, bool line, QonZRect* out);
};
