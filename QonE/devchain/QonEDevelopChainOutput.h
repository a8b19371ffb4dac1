// The output stages of the develop chain, after the third cache.
#pragma once

#include "QonE/devchain/QonEDevelopChainFrame.h"

// Appends the output stages to a table that ends with the third cache.
void AppendOutputStages(QonEDevelopStageTable& table);
