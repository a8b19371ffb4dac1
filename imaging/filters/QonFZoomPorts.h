// The zoom filter behind the two resampling ports of lower layers: the
// engine's zoom port (the FZoom stage) and the thumbnail shrinker. One
// start-up call registers both adapters; the programs call it once before
// they develop or make thumbnails.
#pragma once

#include "QonE/geometry/QonEZoomPort.h"
#include "codecs/formats/codec/QonBGZoom.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "imaging/filters/QonFZoom.h"

// The engine's port over a QonFZoom in mode 0 (spline enlargement,
// exact-coverage reduction), the source rectangle's lines in, the output
// rectangle's lines out.
class QonFZoomEnginePort : public QonEZoomPort {
public:
  void FreeBuffers() override;
  int16_t Start(const QonEZoomPortParam& param, QonEZoomPortLineReader reader, void* context) override;
  int16_t NextLine(void* line) override;
  void End() override;

  static QonEZoomPort* Make();

private:
  QonFZoom zoom_;
  FilterRunDescription source_{};
  AreaParam param_{};
  bool running_ = false;
};

// The thumbnail shrinker's filter over a QonFZoom in mode 8 (24-bit lines).
class QonFZoomThumbnailPort : public QonBGZoomFilter {
public:
  int16_t Reset(QonBGZoomRecordSize* out) override;
  int16_t InitParams(QonBGZoomParams* params) override;
  int16_t Start(const QonBGZoomArea& source, int32_t reserved, QonBGZoomLineSource lines,
                const QonBGZoomParams& params) override;
  int32_t ProduceLine(void* context, uint8_t* outLine) override;
  int16_t Finish() override;

  static QonBGZoomFilter* Make();

private:
  static int16_t ReadLine(void* context, void* buffer);

  QonFZoom zoom_;
  FilterRunDescription source_{};
  AreaParam param_{};
  QonBGZoomLineSource lines_ = nullptr;
  void* linesContext_ = nullptr;
  bool running_ = false;
};

// The adapters of the other services the lower layers wait for: the
// surfaces' zoomed transfer, the thumbnail encoder's zoom and rotation, and
// the tile store's turn. 0 / true-as-1 / 0 on success as each port expects.
int16_t ZoomPortRenderTccbZoomed(QonZTccb* source, QonZTccb* destination, const QonZRect& rect,
                                 const QonZScaleOffset* placement, int32_t compositing, const void* table,
                                 int32_t zoom);
int16_t ZoomPortJpegZoom(QonZTccb* source, QonZTccb* destination, const QonZScaleOffset& transform,
                         const QonZRect& destinationRect);
// The thumbnail encoder's zoom over the rows of an image as they come,
// where the zoom resamples (not for an unscaled transform): what
// ZoomPortJpegZoom makes of a tile image holding those rows alone.
int16_t ZoomPortJpegZoomRows(const QonZRect& rows, int16_t (*feed)(void* context, const uint8_t** row),
                             void* context, QonZTccb* destination, const QonZScaleOffset& transform,
                             const QonZRect& destinationRect);
uint8_t ZoomPortJpegRotate(QonZTccb* source, QonZTccb* destination, const QonZRect& destinationRect, double angle);
int16_t ZoomPortRotateArea(QonZTccb* src, const QonZRect& srcRect, QonZTccb* dst, const QonZRect& dstRect,
                           double angle, int32_t flag);

// The start-up call: registers both zoom adapters (the engine's own plain
// zoom gives way to it) and installs the zoomed transfer of the surfaces,
// the engine's ZoomTccbRect, the thumbnail encoder's renderers (with the
// zoom of a written image's rows that stands for the zoom renderer) and the
// tile store's turn.
void RegisterZoomFilterPorts();
// Removes them where they are still the registered ones (the installed
// services go back to none or the built-in ones).
void UnregisterZoomFilterPorts();
