// Zoomed rendering of tiled images: a rectangle of one image copied into
// another under a scale-and-offset placement, resampled by the zoom filter
// fed line by line from the source when the placement really scales and an
// interpolating mode is asked for; and the zoom of a source rectangle onto a
// destination rectangle of any size, reporting finished bands.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZLookUpTable.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "imaging/filters/QonFZoom.h"
#include "imaging/filters/RotatedGeometry.h"

// The zoomed path given an image that is not 4 bytes per pixel.
inline constexpr int16_t kZoomNot4Bytes = int16_t(-10402);
// A zoom run that cannot start or a zoom line that fails.
inline constexpr int16_t kZoomRunFailed = int16_t(-10409);
// A line buffer or result element that cannot be allocated.
inline constexpr int16_t kZoomNoMemory = int16_t(-10003);

// The next line of a read accessor copied into buffer (bytes long; a null
// buffer drops it): 0, or -10409 when the reader gives none.
int16_t CopyNextTccbLine(QonZTccbSequential* reader, void* buffer, int32_t bytes);

// The next row of a run of rows handed over in order, top to bottom, each
// once (4-byte pixels, the run's width; the pointer valid until the next
// call): 0, or a status that stops the zoom.
using ZoomRowFeed = int16_t (*)(void* context, const uint8_t** row);

// Feeds a QonFZoom from a tiled image, or from rows handed over one at a
// time, one source line at a time. Lives on its caller's stack for one run.
class ZoomLineSource {
public:
  ZoomLineSource() = default;
  ~ZoomLineSource();
  ZoomLineSource(const ZoomLineSource&) = delete;
  ZoomLineSource& operator=(const ZoomLineSource&) = delete;

  // sourceRect of source onto a destRect-sized output (the zoom derives the
  // steps from the two sizes). Rendering mode 2 zooms linearly, any other by
  // the spline, both alpha-weighted. False when a run is open or cannot start.
  bool Begin(QonZTccb* source, const QonZRect& sourceRect, const QonZRect& destRect, int32_t mode);
  // The source area that the placement maps onto destRect, with a margin of
  // 1 (mode 2) or 3 pixels, steps 1 / scale and the origin of destRect's
  // first pixel inside it.
  bool BeginTransformed(QonZTccb* source, const QonZRect& destRect, const QonZScaleOffset& placement, int32_t mode);
  // The same over a source whose rows of rowsRect feed hands over and whose
  // every other pixel is 0, as a fresh 4-byte tile image written over
  // rowsRect alone reads: rows above the fetched area are taken and dropped.
  bool BeginTransformedRows(const QonZRect& rowsRect, ZoomRowFeed feed, void* context, const QonZRect& destRect,
                            const QonZScaleOffset& placement, int32_t mode);
  // Closes the reader, ends and resets the zoom run.
  void End();
  // The zoom's line reader: lineBytes bytes of the next source line; 0, or
  // -10409 when the reader gives none.
  static int16_t ReadSourceLine(void* lineSource, void* buffer);

  QonFZoom& Zoom() { return zoom_; }
  // The rectangle the running reader fetches.
  const QonZRect& GetFetchedRect() const { return fetched_; }
  const AreaParam& GetParams() const { return params_; }

private:
  // The run description and the parameters both starts share.
  bool Prepare(int32_t bytesPerPixel, const QonZRect& fetch, const QonZRect& destRect, int32_t mode);
  // The source area and the steps and origin of a transformed start.
  bool PrepareTransformed(int32_t bytesPerPixel, const QonZRect& destRect, const QonZScaleOffset& placement,
                          int32_t mode, QonZRect* fetch);
  bool Start(QonZTccb* source, const QonZRect& fetch);
  // Starts the zoom once the line source is set.
  bool Run(const QonZRect& fetch);
  // The next fetched line from the fed rows.
  int16_t FeedLine(void* buffer);

  QonZTccb* source_ = nullptr;
  QonZTccbSequential* reader_ = nullptr;
  QonFZoom zoom_;
  uint8_t running_ = 0;
  FilterInfo info_{};
  FilterRunDescription run_{};
  AreaParam params_{};
  int32_t lineBytes_ = 0;
  QonZRect fetched_;
  ZoomRowFeed feed_ = nullptr;
  void* feedContext_ = nullptr;
  QonZRect rows_;
  int64_t nextFed_ = 0;      // the row the feed hands over next
  int64_t nextFetched_ = 0;  // the fetched line the zoom reads next
};

// Whether RenderTccbZoomed resamples through the zoom filter for this
// placement and mode (otherwise it takes the point-sampled transfer).
bool ZoomsThroughFilter(const QonZScaleOffset* placement, int32_t mode);

// Copies destRect of dest from source under placement (source to
// destination). An empty rectangle: 0, nothing touched. No placement, a
// scale of exactly 1 (16.16), or mode 0 or 1: the point-sampled transfer.
// Else both images need 4 bytes per pixel (-10402) and the zoom resamples;
// blend picks the write (0 copy, 1 copy, 2 composite by alpha, 3 multiply
// alpha; with a table 0 copies and any other blends through it). The
// destination's valid rectangle grows over the lines written.
int16_t RenderTccbZoomed(QonZTccb* source, QonZTccb* dest, const QonZRect& destRect, const QonZScaleOffset* placement,
                         int32_t blend, int32_t mode, const LookUpTableSet* table);

// RenderTccbZoomed with blend 0 and no table, for a placement and mode that
// resample through the zoom filter, of a source whose rows of rowsRect feed
// hands over as they come (each once; those the zoom needs no more are
// left untaken) and whose every other pixel is 0: the pixels a fresh 4-byte
// tile image written over rowsRect gives. -10402 for a destination of
// another pixel size, -10409 for a placement or mode outside the zoom
// filter, a feed that fails or a run that cannot start.
int16_t RenderRowsZoomed(const QonZRect& rowsRect, ZoomRowFeed feed, void* context, QonZTccb* dest,
                         const QonZRect& destRect, const QonZScaleOffset& placement, int32_t mode);

// Zooms sourceRect of source onto destRect of dest (same pixel size): bands
// of 32 lines go to callback once the writing is more than 64 lines past the
// band's top; its non-zero answer stops the zoom. status (when given) gets
// 0xFFFF for differing pixel sizes or a run that cannot start, -10409 for a
// failing accessor or line. True only when everything succeeded.
bool ZoomTccbRect(QonZTccb* source, const QonZRect* sourceRect, QonZTccb* dest, const QonZRect* destRect,
                  int32_t mode, void* userArg, ZoomBandCallback callback, int16_t* status);
