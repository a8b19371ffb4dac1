// The test view of a manager's chain: its holders with their stored values,
// and the class ids along the chain as built.
#include <algorithm>

#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/server/QonEImageServer.h"
#include "QonE/server/QonEImageServerFilter.h"

std::vector<QonEDevelopISManager::ChainHolderView> QonEDevelopISManager::ListChainHolders() {
  QonZRecursiveLockGuard g(&lock_);
  std::vector<ChainHolderView> out;
  for (int32_t s = 0; s < kSlotCount; ++s) {
    ChainHolderView v;
    v.slot = s;
    v.node = static_cast<QonEImageServer*>(chain_.nodes[s].object);
    v.classId = v.node ? v.node->GetClassId() : -1;
    v.values = chain_.values[s].get();
    out.push_back(v);
  }
  return out;
}

std::vector<int32_t> QonEDevelopISManager::ListChainClasses() {
  QonZRecursiveLockGuard g(&lock_);
  std::vector<int32_t> ids;
  auto* node = static_cast<QonEImageServer*>(lastNode_.object);
  while (node) {
    ids.push_back(node->GetClassId());
    auto* f = dynamic_cast<QonEImageServerFilter*>(node);
    node = f ? f->GetSource() : nullptr;
  }
  std::reverse(ids.begin(), ids.end());
  return ids;
}
