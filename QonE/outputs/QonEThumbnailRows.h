// The thumbnail of a write by rows made beside the write: a zoom fed by the
// image's rows as they pass, on a thread of its own, so that little of it
// is left once the last row has gone to the writer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "codecs/jpeg/JpegThumbnailRender.h"
#include "platform/Threads.h"

// The next row of the image (4-byte pixels, the image's width; the pointer
// valid until the next call): 0, or a status that stops the zoom.
using QonEThumbnailRowFeed = int16_t (*)(void* context, const uint8_t** row);

// A zoom that stands for an installed thumbnail renderer: for a transform
// it takes, what it makes from the rows of an image, handed over in order,
// is what the renderer makes from a tile image holding those rows alone.
struct QonEThumbnailRowZoom {
  // The renderer it stands for; it is used only while that one is installed.
  JpegZoomRenderer renderer = nullptr;
  // Whether it takes the renderer's transform (otherwise the renderer
  // reduces a tile copy of the rows).
  bool (*takes)(const QonZScaleOffset& transform) = nullptr;
  // Zooms the image of rows (its rectangle) onto destinationRect of
  // destination under transform, taking the rows from feed as it needs
  // them (it may leave the last ones untaken): 0 or the status.
  int16_t (*zoom)(const QonZRect& rows, QonEThumbnailRowFeed feed, void* context, QonZTccb* destination,
                  const QonZScaleOffset& transform, const QonZRect& destinationRect) = nullptr;
};

// Installs the zoom (one without a renderer removes it). Set up before any
// write, as the renderers are.
void SetThumbnailRowZoom(const QonEThumbnailRowZoom& zoom);
// The installed zoom when it stands for renderer and takes transform; else null.
const QonEThumbnailRowZoom* GetThumbnailRowZoom(JpegZoomRenderer renderer, const QonZScaleOffset& transform);

// One zoom run beside the rows: the rows handed to Take are copied into
// chunks that the zoom's thread takes in order and hands back for reuse, so
// only the rows not yet zoomed are held.
class QonEThumbnailRowZoomRun {
public:
  QonEThumbnailRowZoomRun() = default;
  // Stops a run still going.
  ~QonEThumbnailRowZoomRun();
  QonEThumbnailRowZoomRun(const QonEThumbnailRowZoomRun&) = delete;
  QonEThumbnailRowZoomRun& operator=(const QonEThumbnailRowZoomRun&) = delete;

  // Starts the zoom of the image of rows onto destinationRect of
  // destination, which nothing else touches until Finish or Stop. False
  // when a run is going, for an empty image or when the thread cannot start.
  bool Start(const QonEThumbnailRowZoom& zoom, const QonZRect& rows, QonZTccb* destination,
             const QonZScaleOffset& transform, const QonZRect& destinationRect);
  // The next row of the image (the image's width of 4-byte pixels). 0; the
  // zoom's status once it has failed; rows after the zoom's end are dropped.
  int16_t Take(const uint8_t* row);
  // No more rows: waits for the zoom's end and gives its status (a zoom
  // that asks for a row that never came fails).
  int16_t Finish();
  // Ends the run early: the zoom's next row fails; waits for its end.
  void Stop();

private:
  struct Chunk {
    std::unique_ptr<uint8_t[]> rows;
    int32_t count = 0;
  };
  static int16_t Feed(void* context, const uint8_t** row);
  int16_t NextRow(const uint8_t** row);
  // Hands the chunk being filled to the zoom; false without memory for the next.
  bool Publish(bool last);
  std::unique_ptr<Chunk> NewChunk();
  void Join();

  plat::ThreadHandle thread_;
  bool started_ = false;
  size_t rowBytes_ = 0;
  int32_t chunkRows_ = 0;
  // The producer's own chunk.
  std::unique_ptr<Chunk> filling_;
  // The zoom's own chunk and its next row.
  std::unique_ptr<Chunk> reading_;
  int32_t readIndex_ = 0;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::unique_ptr<Chunk>> ready_;
  std::vector<std::unique_ptr<Chunk>> spare_;
  bool ended_ = false;    // no more rows will come
  bool stopped_ = false;  // the feed fails from now on
  bool done_ = false;     // the zoom has returned
  int16_t status_ = 0;
};
