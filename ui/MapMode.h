// Map modes of the drawing layer: how a device context turns logical
// coordinates into device pixels.
//
//   device = viewport origin + (logical - window origin) * viewport extent / window extent
//
// computed in 64-bit integers and rounded to the nearest pixel (halves
// upward). kMmText keeps the extents at (1, 1): a logical unit is a pixel,
// the origins still apply. kMmAnisotropic takes the extents as given.
// kMmIsotropic keeps one scale on both axes (device pixels are square at
// the fixed 96 dpi): whenever an extent changes, the viewport extent of the
// axis with the larger scale |viewport / window| is shrunk to the other
// axis's scale, rounded, its sign kept and at least 1 in size. Entering
// kMmIsotropic starts from a window of the screen's size in tenths of a
// millimetre and a viewport of the screen's size in pixels, y pointing up.
#pragma once

#include <cstdint>

#include "ui/DrawingTypes.h"

namespace plat {

// Map modes beside kMmText.
enum : int32_t {
  kMmIsotropic = 7,
  kMmAnisotropic = 8,
};

struct MapState {
  int32_t mode = kMmText;
  Point windowOrg;
  Size windowExt{1, 1};
  Point viewportOrg;
  Size viewportExt{1, 1};
  bool operator==(const MapState&) const = default;

  bool IsIdentity() const {
    return windowOrg == Point{} && viewportOrg == Point{} && windowExt == viewportExt;
  }
  // Logical to device, rounded to pixels / exact.
  Point ToDevice(Point p) const;
  void ToDevice(double x, double y, double* dx, double* dy) const;
  // Device to logical, rounded to logical units.
  Point ToLogical(Point p) const;
  void ToLogical(double x, double y, double* lx, double* ly) const;
  // A logical rectangle as the device rectangle it covers (edges mapped,
  // then ordered left < right, top < bottom).
  Rect ToDevice(const Rect& r) const;

  // Enters a mode; false (nothing changed) for an unknown one.
  bool SetMode(int32_t newMode, Size screenPixels);
  // Extents are ignored in kMmText and refused when 0 (false).
  bool SetWindowExt(Size e);
  bool SetViewportExt(Size e);
  // The isotropic adjustment described above (nothing in other modes).
  void FixIsotropic();
};

// a * b / c rounded half away from zero in 64 bits; -1 when c is 0 or the
// result does not fit 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

}  // namespace plat
