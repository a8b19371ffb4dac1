// The resampling zoom the FZoom stage uses. The full zoom lives in the
// effect-filter layer above the engine; that layer registers a maker here
// at start-up. The engine start registers its own plain zoom
// (QonEZoomPortPlain.h) when none is registered; with no maker at all the stage
// cannot prepare a zoom.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"

class QonEImageServer;

// The zoom's parameter record.
struct QonEZoomPortParam {
  int32_t outputWidth = 0;
  int32_t outputHeight = 0;
  QonEImageServer* source = nullptr;
  double stepX = 1.0;
  double stepY = 1.0;
  int32_t bitsPerPixel = 0;
  QonZRect sourceRect;
  QonZRect outputRect;
};

// Reads the next source line into line: 0, else a failure status.
using QonEZoomPortLineReader = int16_t (*)(void* context, void* line);

class QonEZoomPort {
public:
  // The status of a depth the zoom does not take.
  static constexpr int32_t kUnsupportedDepth = 35535;

  virtual ~QonEZoomPort() = default;
  // Puts the record back to its defaults.
  virtual void ResetParam(QonEZoomPortParam* param);
  virtual void FreeBuffers() = 0;
  // Prepares a run over the record, pulling source lines through the
  // reader: 0 on success.
  virtual int16_t Start(const QonEZoomPortParam& param, QonEZoomPortLineReader reader, void* context) = 0;
  // The next output line: 0, else -1.
  virtual int16_t NextLine(void* line) = 0;
  virtual void End() = 0;
  // 0 for 8, 24, 32, 48 or 64 bits a pixel, else kUnsupportedDepth.
  virtual int32_t CheckBitsPerPixel(int32_t bits);

  static int32_t CheckDepth(int32_t bits);
};

// Makes a zoom (owned by the caller), or null.
using QonEZoomPortMaker = QonEZoomPort* (*)();
// The layer that owns the zoom registers its maker (null removes it).
void RegisterFZoomMaker(QonEZoomPortMaker maker);
// Registers the maker only when none is registered; true when it did.
bool RegisterFZoomMakerIfNone(QonEZoomPortMaker maker);
// Removes the maker when it is the registered one.
void UnregisterFZoomMaker(QonEZoomPortMaker maker);
// A new zoom from the registered maker; null when none is registered.
QonEZoomPort* CreateFZoom();
