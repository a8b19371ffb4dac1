// Fuzz target: any bytes typed into a numeric field are evaluated.
#include <cstdint>
#include <string>

#include "QonBasicLibs/core/QonZTermCalc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  // The field hands over a zero-terminated text: a zero byte ends it.
  std::string text(reinterpret_cast<const char*>(data), size);
  QonZTermCalc calc;
  double v = 0;
  calc.Evaluate(text.c_str(), &v);
  return 0;
}
