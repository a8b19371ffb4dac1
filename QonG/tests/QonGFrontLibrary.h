// Global data of the develop library installed for one test (definitions,
// engine version, a user default path in the test's folder) and taken down
// afterwards, with the display transforms dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QonG/QonGGlobal.h"
#include "QonG/QonGLibraryFront.h"
#include "QonG/tests/QonGDevelopParamSets.h"

namespace qon_test {

inline QonYPathSpecA PathOf(const std::string& text) {
  QonYPathSpecA p;
  p.SetPath(text.c_str());
  return p;
}

// A definition for a camera (empty: generic) whose sharpness method marks it.
inline QonGDevelopParam Definition(const char* camera, int32_t sharpMethod) {
  QonGDevelopParam p = DefaultRawSet();
  p.appendix.SetCameraName(camera);
  p.sharp.method = static_cast<decltype(p.sharp.method)>(sharpMethod);
  return p;
}

class FrontLibrary {
public:
  explicit FrontLibrary(std::vector<QonGDevelopParam> definitions, int32_t engine = 10) : env_(engine, "test") {
    auto* g = new QonGGlobal();
    g->engineVersion = engine;
    if (!definitions.empty()) {
      g->definitions.Alloc(int32_t(definitions.size()), true);
      for (size_t i = 0; i < definitions.size(); ++i) g->definitions.GetData()[i] = definitions[i];
    }
    g->userDefaultPath = PathOf(tmp_.File("UserDefault.mvd"));
    g->ready = 1;
    bool owned = false;
    QonGGlobal* previous = QonGSwapGlobal(g, true, &owned);
    if (owned) delete previous;
    global_ = g;
  }
  ~FrontLibrary() {
    SetMonitorProfile(nullptr);
    bool owned = false;
    QonGGlobal* g = QonGSwapGlobal(nullptr, false, &owned);
    if (owned) delete g;
  }
  FrontLibrary(const FrontLibrary&) = delete;
  FrontLibrary& operator=(const FrontLibrary&) = delete;
  QonGGlobal* Global() const { return global_; }
  const TempFolder& Tmp() const { return tmp_; }

private:
  ParamFileEnvironment env_;
  TempFolder tmp_;
  QonGGlobal* global_ = nullptr;
};

}  // namespace qon_test
