// The engine's own resampling zoom: each output pixel is the mean of the
// source pixels its area covers (at least the one pixel under it, so that
// enlarging repeats pixels). The engine start registers it when no other
// zoom is registered, so a scaled develop works before the effect-filter
// layer brings its own.
#pragma once

#include <cstdint>
#include <vector>

#include "QonE/geometry/QonEZoomPort.h"

class QonEZoomPortPlain : public QonEZoomPort {
public:
  void FreeBuffers() override;
  int16_t Start(const QonEZoomPortParam& param, QonEZoomPortLineReader reader, void* context) override;
  int16_t NextLine(void* line) override;
  void End() override;

  static QonEZoomPort* Make();

private:
  // The source range [*first, *last) of output position index (absolute
  // output coordinate), within a source span that starts at origin and has
  // count positions.
  static void SourceRange(int32_t index, double step, int32_t origin, int32_t count, int32_t* first, int32_t* last);

  QonEZoomPortParam param_;
  QonEZoomPortLineReader reader_ = nullptr;
  void* context_ = nullptr;
  int32_t channels_ = 0, bytesPerChannel_ = 0;
  int32_t row_ = 0;   // next output row
  int32_t have_ = -1;  // source row held in line_ (-1: none)
  std::vector<uint8_t> line_;
  std::vector<uint64_t> sums_;
  std::vector<int32_t> firstColumn_, lastColumn_;
};

// Registers the engine's zoom unless a zoom is registered already; true
// when it did.
bool RegisterPlainFZoomIfNone();
// Removes the engine's zoom when it is the registered one.
void UnregisterPlainFZoom();
