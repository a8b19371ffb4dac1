// Helpers of the metallic text tests: an independent python3 model (the
// system interpreter, which has numpy) fed on its standard input, and hex
// forms of record bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace qon_metal_test {

constexpr const char* kPython = QON_TEST_PYTHON;

inline bool HavePython() { return std::system(QON_TEST_PYTHON " -c 1 >/dev/null 2>&1") == 0; }
inline bool HaveNumpy() { return std::system(QON_TEST_PYTHON " -c 'import numpy' >/dev/null 2>&1") == 0; }

// Runs the program with the input on its standard input; its output.
inline std::string RunPython(const std::string& dir, const std::string& program, const std::string& input) {
  const std::string py = dir + "/model.py", in = dir + "/model.in";
  std::ofstream(py) << program;
  std::ofstream(in, std::ios::binary) << input;
  FILE* p = popen((std::string(kPython) + " " + py + " < " + in).c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

inline std::string Hex(const uint8_t* b, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[b[i] >> 4];
    s += digits[b[i] & 15];
  }
  return s;
}

}  // namespace qon_metal_test
