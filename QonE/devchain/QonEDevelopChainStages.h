// The develop chain's full stage table: the frame with the stages from the
// Bayer input to the third cache, followed by the output stages.
#pragma once

#include <memory>

#include "QonE/devchain/QonEDevelopChainFrame.h"

std::shared_ptr<const QonEDevelopStageTable> MakeDevelopStageTable();
