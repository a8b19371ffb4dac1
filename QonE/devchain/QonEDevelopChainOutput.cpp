#include "QonE/devchain/QonEDevelopChainOutput.h"

void AppendOutputStages(QonEDevelopStageTable& table) { (void)table; }
