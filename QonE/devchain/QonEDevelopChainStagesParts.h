// Pieces the stage groups of the chain share: the failure status, a holder
// emptied without counting as a change, and a pipelining point taken when
// the manager asks for it and the stage's condition holds.
#pragma once

#include <cstdint>
#include <functional>
#include <new>

#include "QonE/devchain/QonEDevelopChainDefaults.h"
#include "QonE/devchain/QonEDevelopChainFrame.h"
#include "QonE/server/QonEImageServerFilter.h"

namespace qon_chain_stages {

constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);

// Empties the holder and its values; the change flags are left alone.
inline void ClearSlot(QonEDevelopChainBuild& b, int32_t slot) {
  b.State().nodes[slot].SetLocked(nullptr);
  b.State().values[slot].reset();
}

// The point attaches when the manager sets it and `when` holds.
inline int16_t Point(QonEDevelopChainBuild& b, int32_t point, bool when) {
  return b.ThreadPoint(point, when && b.Inputs().stagePoints[point] != 0) == 0 ? 0 : kFail;
}

template <class T>
QonEDevelopChainBuild::NodeMaker Maker() {
  return [] { return static_cast<QonEImageServerFilter*>(new (std::nothrow) T()); };
}

// The setup of a T node.
template <class T>
QonEDevelopChainBuild::NodeSetup SetupOf(std::function<int16_t(T*)> f) {
  return [f](QonEImageServerFilter* n) -> int16_t { return f(static_cast<T*>(n)); };
}

// Whether this build places the residual gains before the chroma stages of
// the full demosaic branch (instead of behind cache 2).
bool ResidualGainBeforeChroma(const QonEDevelopChainBuild& b);
// The residual gains: white balance and exposure divided by what the
// raw-domain stage applied. 0, else a failure.
int16_t InsertResidualGainStage(QonEDevelopChainBuild& b);

}  // namespace qon_chain_stages
