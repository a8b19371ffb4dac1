// Colour-chart definition texts: loading and the xyY target conversion; see
// QonZColorChart.h. The measurement lives in QonZColorChartMeasurement.cpp.
#include "QonBasicLibs/colour/QonZColorChart.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "QonBasicLibs/colour/QonZColorSpace.h"
#include "QonBasicLibs/core/QonZDoubleMath.h"
#include "QonBasicLibs/core/QonZStorageStrIO.h"

namespace {
// Turns a chart definition text into a filled patch grid. Load gathers the geometry lines in a
// local Geometry; the first target line checks it and sizes the patch array, and each target line
// then fills one cell. Once the text is read and every cell has a rectangle, the name and chart
// rectangle are taken over, and xyY targets are rewritten in place by ConvertXyYTargets.
constexpr int16_t kFail = int16_t(0xFFFF);

// The value after key when the line begins with it (any case), else null.
const char* ValueOf(const char* line, const char* key) {
  const size_t n = std::strlen(key);
  // The comparison stops at the line's end, so a line shorter than the key just fails to match.
  // Leading blanks are not skipped.
  return strncasecmp(line, key, n) == 0 ? line + n : nullptr;
}

// Geometry as read so far; -1 marks a value not seen yet, which Valid rejects.
struct Geometry {
  QonZRect rect{-1, -1, -1, -1};
  int columns = -1, rows = -1;
  int topLeftX = -1, topLeftY = -1, bottomRightX = -1, bottomRightY = -1;
  int width = -1, height = -1;

  bool Valid() const {
    // At least two columns and rows are required because CellRect divides by columns - 1 and rows
    // - 1. The patch limit also keeps columns * rows within int when Load allocates.
    return rect.right > rect.left && rect.bottom > rect.top && columns > 1 && rows > 1 && topLeftX >= 0 &&
           topLeftY >= 0 && bottomRightX >= 0 && bottomRightY >= 0 && width > 0 && height > 0 &&
           int64_t(columns) * rows <= QonZColorChart::kMaxPatches;
  }
  // Centre of the cell by integer interpolation, then a width x height box.
  QonZRect CellRect(int column, int row) const {
    // With centres from 100 to 1100 and 6 columns, column 2 lies at 1000 * 2 / 5 + 100 = 500; a
    // width of 81 then gives left 460 and right 541. The 64-bit arithmetic keeps large coordinates
    // from overflowing before they are saturated.
    const int64_t cx = (int64_t(bottomRightX) - topLeftX) * column / (columns - 1) + topLeftX;
    const int64_t cy = (int64_t(bottomRightY) - topLeftY) * row / (rows - 1) + topLeftY;
    const int64_t left = cx - width / 2, top = cy - height / 2;
    return {QonZSaturateToInt(double(left)), QonZSaturateToInt(double(top)), QonZSaturateToInt(double(left + width)),
            QonZSaturateToInt(double(top + height))};
  }
};

// 1: geometry key read, 0: not a geometry key, -1: malformed value.
int ReadGeometryKey(const char* s, Geometry& g, QonZStringEx2& name) {
  if (const char* v = ValueOf(s, "ChartName=")) {
    name = v;
    return 1;
  }
  if (const char* v = ValueOf(s, "ChartRect=")) {
    QonZRect& r = g.rect;
    // Each skipped field needs at least one separator and is not counted by sscanf, so 4 means
    // that all four numbers were read.
    return std::sscanf(v, "%d%*[ \t,]%d%*[ \t,]%d%*[ \t,]%d", &r.left, &r.top, &r.right, &r.bottom) == 4 ? 1 : -1;
  }
  struct Pair {
    const char* key;
    int* a;
    int* b;
  };
  const Pair pairs[] = {{"PatchCount=", &g.columns, &g.rows},
                        {"PatchCenterTopLeft=", &g.topLeftX, &g.topLeftY},
                        {"PatchCenterBottomRight=", &g.bottomRightX, &g.bottomRightY},
                        {"PatchWidthHeight=", &g.width, &g.height}};
  for (const Pair& p : pairs)
    if (const char* v = ValueOf(s, p.key)) return std::sscanf(v, "%d%*[ \t,]%d", p.a, p.b) == 2 ? 1 : -1;
  return 0;
}

// A target line's value in its gray or colour form; false when it does not parse.
bool ParseTarget(const char* v, int& column, int& row, QonZColorChartPatch& p) {
  while (*v == ' ' || *v == '\t') ++v;
  double a, b, c;
  if (strncasecmp(v, "GRAY", 4) == 0) {
    v += 4;
    // The three-value form is tried first; when it does not match fully, the short form uses its
    // single value for all three components.
    if (std::sscanf(v, "%*[ \t,]%d%*[ \t,]%d%*[ \t,]%lf%*[ \t,]%lf%*[ \t,]%lf", &column, &row, &a, &b, &c) != 5) {
      if (std::sscanf(v, "%*[ \t,]%d%*[ \t,]%d%*[ \t,]%lf", &column, &row, &a) != 3) return false;
      b = c = a;
    }
    p.gray = 1;
    p.weight = 1.0;
  } else {
    double w;
    if (std::sscanf(v, "%lf%*[ \t,]%d%*[ \t,]%d%*[ \t,]%lf%*[ \t,]%lf%*[ \t,]%lf", &w, &column, &row, &a, &b, &c) != 6)
      return false;
    p.gray = 0;
    p.weight = w;
  }
  p.color[0] = c;
  p.color[1] = b;
  p.color[2] = a;
  return true;
}
}  // namespace

// The copy constructor also runs through here, so a new field has to be added to this list or both
// kinds of copy lose it.
QonZColorChart& QonZColorChart::operator=(const QonZColorChart& o) {
  if (&o == this) return *this;
  name = o.name;
  chartRect = o.chartRect;
  patches = o.patches;
  xyY = o.xyY;
  std::copy_n(o.referenceWhite, 3, referenceWhite);
  whiteScalingInverse = o.whiteScalingInverse;
  measurements = o.measurements;
  pixelSize = o.pixelSize;
  block = o.block;
  currentLine = o.currentLine;
  scannedRect = o.scannedRect;
  return *this;
}

int16_t QonZColorChart::Load(QonZStorage* storage) {
  if (!storage) return kFail;
  QonZStorageStrIO io(storage, 16, false);
  // Reset so that an earlier xyY chart does not affect this one. The flag is used only after the
  // last line, so the colour space may be stated before or after the targets.
  xyY = 0;
  Geometry g;
  QonZStringEx2 newName;
  bool targets = false;
  QonZStringEx2 line;
  while (io.ReadLine(&line)) {
    const char* s = line.GetString();
    // Geometry is frozen at the first target, because the array size and the cell rectangles
    // already depend on it; later geometry lines match nothing below and are passed over.
    if (!targets) {
      const int r = ReadGeometryKey(s, g, newName);
      if (r < 0) return kFail;
      if (r > 0) continue;
    }
    if (const char* v = ValueOf(s, "TargetColor=")) {
      if (!targets) {
        if (!g.Valid() || !patches.Alloc(g.columns * g.rows, true)) return kFail;
        targets = true;
      }
      int column = -1, row = -1;
      QonZColorChartPatch p;
      // A bad target line ends the reading but does not itself fail the load: the checks after the
      // loop decide, and they pass if every cell was filled before it.
      if (!ParseTarget(v, column, row, p) || column < 0 || column >= g.columns || row < 0 || row >= g.rows) break;
      p.rect = g.CellRect(column, row);
      *patches.At(row * g.columns + column) = p;
      continue;
    }
    if (const char* v = ValueOf(s, "ColorSpace="))
      if (ValueOf(v, "CIExyY")) xyY = 1;
  }
  if (!targets || g.rect.IsEmpty()) return kFail;
  // A new patch has an empty rectangle, so one that is still empty marks a cell without a target
  // line.
  for (int32_t i = 0; i < patches.GetCount(); ++i)
    if (patches.At(i)->rect.IsEmpty()) return kFail;
  name = newName;
  chartRect = g.rect;
  return xyY ? ConvertXyYTargets() : 0;
}

// Stored xyY targets are (Y, y, x). The reference gray (the brightest gray
// but one, or the brightest) is scaled to three equal components 2.55 Y_w;
// every target becomes that scaling of its XYZ, in system order.
int16_t QonZColorChart::ConvertXyYTargets() {
  const int32_t n = patches.GetCount();
  int32_t brightest = -1;
  for (int32_t i = 0; i < n; ++i)
    if (patches.At(i)->gray && (brightest < 0 || patches.At(i)->color[0] > patches.At(brightest)->color[0]))
      brightest = i;
  if (brightest < 0) return kFail;
  int32_t ref = -1;
  for (int32_t i = 0; i < n; ++i) {
    const QonZColorChartPatch* p = patches.At(i);
    // With grays of Y 90, 60 and 20 the reference is 60; a single gray serves as its own
    // reference. A second gray as bright as the first also qualifies.
    if (i != brightest && p->gray && p->color[0] > 0 && (ref < 0 || p->color[0] > patches.At(ref)->color[0])) ref = i;
  }
  if (ref < 0) ref = brightest;

  auto toXyz = [](const QonZColorChartPatch* p, double* xyz) {
    const double xyYValue[3] = {p->color[2], p->color[1], p->color[0]};
    return xyYToXYZ(xyz, xyYValue);
  };
  double w[3];
  // Taken before the loop below, which overwrites the reference patch along with the others.
  if (toXyz(patches.At(ref), w) != 0) return kFail;
  // A reference gray with a zero component cannot be scaled to equal ones.
  for (double c : w)
    if (std::fabs(c) <= 1e-10) return kFail;
  const QonZMatrix3 m(0, 0, 2.55 * w[1] / w[0], 0, 2.55, 0, 2.55 * w[1] / w[2], 0, 0);
  for (int32_t i = 0; i < n; ++i) {
    double xyz[3];
    // Patches before a failing one have already been converted, so after a failure the array can
    // hold a mix of xyY and scaled values.
    if (toXyz(patches.At(i), xyz) != 0) return kFail;
    m.MultiplyVector(patches.At(i)->color, xyz);
  }
  // A reference XYZ of 45, 50, 40 is stored as 90, 100, 80. The check above has ruled out a zero
  // w[1].
  for (int k = 0; k < 3; ++k) referenceWhite[k] = w[k] * 100.0 / w[1];
  if (m.GetDeterminant() != 0.0) m.Invert(whiteScalingInverse);
  return 0;
}

int16_t QonZColorChart::GetMeasurement(QonZColorChartMeasurement& out, int32_t index) const {
  // On failure out keeps its previous contents; an index equal to the count is already outside.
  if (index < 0 || index >= measurements.GetCount()) return kFail;
  out = *measurements.At(index);
  return 0;
}
