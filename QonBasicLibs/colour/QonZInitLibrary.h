// Library start-up: builds the process-wide tables of the base library and
// the colour code, then fixes the numeric format of the runtime library.
//
// It lives with the colour code because it builds colour tables; the base
// library below it stays free of colour. Call it from the main thread before
// worker threads start; later calls rebuild nothing.
#pragma once

#include <cstdint>

// Builds the colour lookup and blend tables, the Planckian-locus tables and
// the shared empty string element; sets every locale category to the user's
// default and then the numeric category to one that writes and reads numbers
// with "." (the locale only at the first call; later calls return its
// status). Returns 0, or -1 when no such numeric locale is accepted.
int16_t QonZInitLibrary();
