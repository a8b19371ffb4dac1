// What the tile-store host asks of the display and the main controller,
// which sit above the store: the display painter's target, the pen-tablet
// library and the assertion tracker's exit report. Each may be absent; an
// absent painter accepts every target.
#pragma once

#include <cstdint>

class QonZTccb;

struct TccbHostServices {
  // Prepares the painter over the image (no device context: the screen's).
  int16_t (*setupTarget)(QonZTccb* tccb, int32_t flags, int32_t width, int32_t height, bool display);
  void (*releaseTarget)();
  void (*loadTablet)();
  // Closes an open tablet context, then unloads the library.
  void (*unloadTablet)();
  void (*writeExitReport)();
};

// The display painter's two hooks, registered by the display layer before the
// store starts. They serve whenever the services above leave setupTarget or
// releaseTarget null; with none registered the host prepares no painter.
struct TccbPainterHooks {
  int16_t (*setupTarget)(QonZTccb* tccb, int32_t flags, int32_t width, int32_t height, bool display);
  void (*releaseTarget)();
};

// The pen-tablet library's two hooks, which the program's start-up fills in
// (the library holder sits in the application, above the store). They serve
// whenever the services above leave loadTablet or unloadTablet null.
struct TccbTabletHooks {
  void (*load)();
  // Closes an open tablet context, then unloads the library.
  void (*unload)();
};
