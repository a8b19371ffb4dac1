// Records of the auto-correction filter for its tests and the drivers'.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/filters/QonFCMY3.h"

namespace cmy3test {

// A record whose first words are given, the rest 0.
inline CMY3Param Record(std::initializer_list<int32_t> words) {
  int32_t w[70] = {};
  int i = 0;
  for (int32_t v : words) w[i++] = v;
  CMY3Param p;
  std::memcpy(&p, w, sizeof p);
  return p;
}

inline std::vector<int32_t> AllWords(const CMY3Param& p) {
  std::vector<int32_t> v(70);
  std::memcpy(v.data(), &p, sizeof p);
  return v;
}

// The 70 words as the model's lines hold them.
inline std::vector<int64_t> Wide(const CMY3Param& p) {
  const auto w = AllWords(p);
  return std::vector<int64_t>(w.begin(), w.end());
}

// " w0 w1 ..." of the first n words.
inline std::string Words(const CMY3Param& p, int n = 10) {
  const auto w = AllWords(p);
  std::ostringstream s;
  for (int i = 0; i < n; ++i) s << ' ' << w[size_t(i)];
  return s.str();
}

// " s0 .. s27": the settings words the model reads.
inline std::string SettingsWords(const CMY3CorrectionSettings& s) {
  std::vector<int32_t> w(89);
  std::memcpy(w.data(), &s, sizeof s);
  std::ostringstream o;
  for (int i = 0; i < 28; ++i) o << ' ' << w[size_t(i)];
  return o.str();
}

}  // namespace cmy3test
