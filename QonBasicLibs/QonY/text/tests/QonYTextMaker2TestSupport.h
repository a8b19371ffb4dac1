// Helpers of the outline maker's tests: running an independent python3
// model and building synthetic outlines with points set directly.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"
#include "ui/Font.h"

namespace qon_text_test {

inline bool HavePython() { return std::system(QON_TEST_PYTHON " -c 1 >/dev/null 2>&1") == 0; }

// Runs the program with the input on its standard input; its output.
inline std::string RunPython(const std::string& dir, const std::string& program, const std::string& input) {
  const std::string py = dir + "/model.py", in = dir + "/model.in";
  std::ofstream(py) << program;
  std::ofstream(in) << input;
  FILE* p = popen((QON_TEST_PYTHON " " + py + " < " + in).c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

inline void UseProgramFonts() { plat::SetFontConfigFile(QON_RESOURCES_DIR "/fonts.conf"); }

// A maker whose outline is the given closed polygons (points in outline
// units), all in line 0, without building.
inline void SetPolygons(QonYTextMaker2* m, const std::vector<std::vector<plat::Point>>& polys) {
  m->pathPoints.clear();
  m->pathTypes.clear();
  for (const auto& poly : polys) {
    for (size_t i = 0; i < poly.size(); ++i) {
      m->pathPoints.push_back(poly[i]);
      m->pathTypes.push_back(i == 0 ? 6 : (i + 1 == poly.size() ? 3 : 2));
    }
  }
  m->pathCount = static_cast<int32_t>(m->pathPoints.size());
  m->BuildFigureLines();
  m->BuildFigures();
}

}  // namespace qon_text_test
