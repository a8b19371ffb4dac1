// The two display colour transforms of the process: sRGB to the monitor and
// the Adobe RGB profile file to the monitor. Empty while colour management
// is off (or building a transform failed); the develop library's front
// fills and empties them, and readers take a reference under each holder's
// own lock and use the transform without it. Each holder lets its
// transform go once, at program exit.
#pragma once

#include "QonBasicLibs/core/QonZObjRef.h"

extern QonZObjRef DisplayTransformSRGB;
extern QonZObjRef DisplayTransformAdobeRGB;
