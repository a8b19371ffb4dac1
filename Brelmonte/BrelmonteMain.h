// The main controller of the application. So far it keeps the preview
// rectangle: the part of the main dialog's client area (client coordinates)
// in which the preview's layers are drawn. The dialog's painting leaves it
// out of its own fill and its hit tests count left <= x < right and
// top <= y < bottom as on the preview.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"

class BrelmonteMain {
public:
  BrelmonteMain() = default;
  BrelmonteMain(const BrelmonteMain&) = delete;
  BrelmonteMain& operator=(const BrelmonteMain&) = delete;

  // Stores the rectangle when it differs from the one held: true; equal
  // values change nothing: false. The redraw flag asks for the dialog's
  // cells to be redrawn after a change.
  bool SetPreviewRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t redraw);
  // A copy of the preview rectangle; (0, 0, 0, 0) in a new controller.
  QonZRect GetTargetRect() const { return previewRect_; }

private:
  QonZRect previewRect_;
};
