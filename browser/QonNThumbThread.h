// The preview worker of the file dialog: the browser worker's queue, work
// loop, break test and build steps, with these differences.
//
// - Progress is always reported (code 31 on every change to a multiple of
//   5 percent of a decode).
// - Kinds 0 and 1 are reduced from what the reader delivers by nearest
//   neighbour, the source positions advancing in steps of
//   ceil((target - 1) x 1024 / (source - 1)) 1/1024 units; a source one
//   pixel wide or high repeats its only column or line. Kind 2 goes
//   through the zoom node.
// - Cache option 1 looks thumbnails up in and stores them into the
//   thumbnail cache; cache option 0 uses the thumbnail mirror, which is
//   off and keeps nothing. The thumbnail of a scrambled record is never
//   stored, under either option.
// - Its work loops are counted apart from the browser worker's (neither
//   count holds the other's loops); its foreground mode 2 rule reads its
//   own count.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "browser/QonNThumbThread4.h"

class QonNThumbThread : public QonNThumbThread4 {
public:
  QonNThumbThread();
  ~QonNThumbThread() override;

  // Preview work loops running in the process.
  static int32_t RunningPreviewLoops() { return s_previewLoops.load(); }

  // The source positions (whole pixels) nearest-neighbour reduction keeps
  // for each of target positions out of source ones.
  static std::vector<int32_t> StepPositions(int32_t source, int32_t target);

  std::atomic<int32_t> cacheForScaled{1};
  std::atomic<int32_t> cacheOption{0};
  std::atomic<int32_t> spareOption{1};
  std::atomic<int32_t> spareSetting{1};

protected:
  // A built thumbnail of a plain record: the thumbnail cache under option
  // 1, the mirror (which keeps nothing) under option 0; storeToCache off
  // or a scrambled record stores nothing.
  void StoreBuiltThumbnail(const std::string& path, int32_t kind, QonZTccb* image, int32_t scrambled) override;
  QonZTccb* LoadCachedThumbnail(const std::string& path, int32_t kind, int32_t* kindOut,
                                int32_t scrambled) override;
  QonZTccb* ZoomToThumbnail(QonNGIOR* source, int32_t width, int32_t height, int32_t kind) override;

private:
  static std::atomic<int32_t> s_previewLoops;
};
