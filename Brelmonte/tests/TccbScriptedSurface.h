// A tone-curve surface on the program's tile images with a scripted
// pointer: the primary button is held while the path has steps left, each
// Idle takes one step; Present counts the painted calls. With
// releasedOnLastStep the button goes up in the Idle that takes the last
// step (a slow program reads the last moves and the release at once).
#pragma once

#include <vector>

#include "Brelmonte/CBrelTccbAccess.h"
#include "QonBasicLibs/core/QonZPoint.h"
#include "QonBasicLibs/core/QonZRect.h"

namespace tccb_test {

template <class Surface>
struct Scripted : Surface, CBrelTccbAccess {
  std::vector<QonZPoint> path;
  size_t step = 0;
  int presents = 0;
  bool releasedOnLastStep = false;
  uint32_t GetButtonState() override { return step + (releasedOnLastStep ? 1 : 0) < path.size() ? 1u : 0u; }
  QonZPoint* GetCursorPoint(QonZPoint* out) override {
    if (!path.empty()) *out = path[step < path.size() ? step : path.size() - 1];
    return out;
  }
  void Idle(plat::Window*) override { ++step; }
  void Present(const QonZRect&, bool paint) override { presents += paint ? 1 : 0; }
  void SelectForTest(int32_t index) { this->m_selected = index; }
};

}  // namespace tccb_test
