// The develop engine version (10 or 15) as the develop-parameter library
// publishes it at its start-up; lower layers read it from here.
#pragma once

#include <cstdint>

// -1 until the develop-parameter library has set it.
int32_t GetEngineVersion();
// Called by the develop-parameter library once its global data exists
// (-1 again when that data goes).
void QonZSetEngineVersion(int32_t version);
