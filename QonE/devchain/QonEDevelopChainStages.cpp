// The develop chain's full stage table.
#include "QonE/devchain/QonEDevelopChainStages.h"

#include "QonE/devchain/QonEDevelopChainOutput.h"

// The groups append to one table in turn, so the order of these calls is the chain order.
std::shared_ptr<const QonEDevelopStageTable> MakeDevelopStageTable() {
  auto t = std::make_shared<QonEDevelopStageTable>();
  AppendRawDomainStages(*t);
  AppendDemosaicStages(*t);
  AppendRgbStages(*t);
  AppendOutputStages(*t);
  return t;
}
