// A colour chart as the system knows it: a named grid of patches in the
// chart's own coordinate frame, with target colours and weights loaded from
// a chart definition text, and, once an image of the chart is scanned, one
// measurement per patch (the mean of the converted pixels inside the
// patch's window in the image).
//
// Definition text: lines ending at CR, LF or a zero byte; each line matched
// case-insensitively by its beginning against "ChartName=", "ChartRect=",
// "PatchCount=", "PatchCenterTopLeft=", "PatchCenterBottomRight=",
// "PatchWidthHeight=" (accepted before the first target line only),
// "TargetColor=" (one per grid cell: "GRAY col row v [v v]" or
// "weight col row v v v") and "ColorSpace=" ("CIExyY" marks x, y, Y targets).
// Fields are separated by blanks, tabs or commas. Targets are stored in
// system order: the file's first value is the third component.
//
// Used by one thread; only the name has its own lock.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZColorConversionBlock.h"
#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "QonBasicLibs/core/QonZVector2.h"

class QonZStorage;

// One grid cell; all zero when new (so its rectangle is empty).
struct QonZColorChartPatch {
  double color[3] = {0, 0, 0};
  double weight = 0;  // gray patches have 1.0
  uint8_t gray = 0;
  QonZRect rect;  // chart coordinates

  void GetColor(double* out) const {
    for (int k = 0; k < 3; ++k) out[k] = color[k];
  }
};

// One patch measured: its record with the rectangle in image coordinates,
// the sums of the accepted pixels' converted channels (system order) and
// the accepted and rejected (saturated) pixel counts.
struct QonZColorChartMeasurement {
  QonZColorChartPatch patch;
  double sums[3] = {0, 0, 0};
  int32_t accepted = 0;
  int32_t rejected = 0;

  void GetColor(double* out) const { patch.GetColor(out); }
};

class QonZColorChart {
public:
  // The largest grid a definition may declare (columns times rows).
  static constexpr int64_t kMaxPatches = 65536;

  QonZColorChart() = default;
  QonZColorChart(const QonZColorChart& other) { *this = other; }
  virtual ~QonZColorChart() = default;
  // Copies every field (arrays and texts deeply); the copied block's tables
  // are left for rebuilding.
  virtual QonZColorChart& operator=(const QonZColorChart& other);

  // Reads the whole definition text from the storage's position. 0, or
  // 0xFFFF for a malformed or incomplete definition (the name and chart
  // rectangle then stay as they were; the patches may be partly filled).
  int16_t Load(QonZStorage* storage);
  // 0xFFFF for an index outside the measurements.
  int16_t GetMeasurement(QonZColorChartMeasurement& out, int32_t index) const;

  // Prepares one measurement per patch for an image whose rows `scanned`
  // will be passed to AccumulateLine from top to bottom. corners: the
  // chart's top-left, top-right, bottom-right and bottom-left corners in the
  // image. bits: 32 (four 8-bit channels) or 64 (four 16-bit channels).
  // block: the conversion applied to the pixels before measuring (none: a
  // neutral block). 0, or 0xFFFF (bad pixel size, no patches, no memory) or
  // the plane mapping's status; a bad pixel size changes nothing.
  int16_t BeginMeasurement(const QonZRect& scanned, const QonZVector2* corners, int32_t bits,
                           const QonZColorConversionBlock* block);
  // Adds the pixels of the current line (scanned.right - scanned.left
  // pixels) to the patches it crosses, then moves to the next line. A pixel
  // with a converted channel at or above the block's value limit counts as
  // rejected. The line itself is not changed. 0xFFFF without measurements.
  int16_t AccumulateLine(const void* pixels);
  // Zeroes the accepted count of every patch that kept fewer than nine
  // tenths of its window's pixels. Returns 0.
  int16_t DropSparsePatches();

  QonZStringEx2 name;
  QonZRect chartRect;
  // Row r, column c at index r * columns + c.
  QonZBuffer<QonZColorChartPatch> patches;
  uint8_t xyY = 0;
  // Set for an xyY chart: the reference gray's XYZ scaled to Y = 100, and
  // the inverse of the scaling that gives the reference gray three equal
  // components (in system order).
  double referenceWhite[3] = {0, 0, 0};
  QonZMatrix3 whiteScalingInverse;
  QonZBuffer<QonZColorChartMeasurement> measurements;
  int32_t pixelSize = 0;
  QonZColorConversionBlock block;
  int32_t currentLine = 0;
  QonZRect scannedRect;

private:
  int16_t ConvertXyYTargets();
};
