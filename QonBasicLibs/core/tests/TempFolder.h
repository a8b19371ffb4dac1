// The test folder helper lives with the lowest layer, so every layer's tests
// can use it; this name stays for the tests that include it from here.
#pragma once

#include "platform/tests/TempFolder.h"
