// Fuzz target: INI texts of any bytes read as a tone curve (a count key and
// a points key); a loaded curve is evaluated across and beyond its range
// and written back.
// fuzz-max-len: 1048576
#include <cmath>
#include <cstdint>

#include "QonBasicLibs/QonY/QonZIniFileIO.h"
#include "QonBasicLibs/colour/QonZSplineCurve.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  QonZStorageMemBrowse in(data, static_cast<int32_t>(size));
  QonZIniFileIO ini;
  if (ini.ReadStorage(&in) != 0) return 0;
  QonZSplineCurve curve;
  if (curve.LoadFromIni(&ini, "Curve", "Count", "Points") != 0) return 0;
  volatile double sink = 0;
  for (double x = -0.5; x <= 1.5; x += 0.125) {
    sink = sink + curve.EvaluateLinear(x, true);
    sink = sink + curve.EvaluateSmooth(x, false);
  }
  QonZIniFileIO copy;
  curve.SaveToIni(&copy, "Curve", "Count", "Points");
  return 0;
}
