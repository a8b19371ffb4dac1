// The resampling filter the thumbnail shrinker drives, as an interface of
// this layer: a higher layer installs its own zoom filter through
// QonBGSetZoomFactory; until then a plain area-average filter serves.
//
// Use: Reset (reports the parameter record's size), InitParams, Start with
// the source size and the output size, ProduceLine once per output line
// (it pulls the source lines it needs through the line source), Finish.
// Pixels are 3 bytes (blue, green, red), rows unpadded.
#pragma once

#include <cstdint>

// Size of the parameter record Reset reports.
constexpr int32_t QON_ZOOM_PARAM_RECORD_SIZE = 136;

// Two words Reset writes: 0 and the parameter record's size.
struct QonBGZoomRecordSize {
  int32_t zero;
  int32_t size;
};

// Source of the picture.
struct QonBGZoomArea {
  int32_t width;
  int32_t height;
  int32_t bits;  // 24
};

// Delivers the next source line into line: 0, or -1 when there is none.
using QonBGZoomLineSource = int32_t (*)(void* context, uint8_t* line);

struct QonBGZoomParams {
  int32_t outputWidth;
  int32_t outputHeight;
  int32_t outputBits;  // 24
  void* context;       // handed to the line source
};

class QonBGZoomFilter {
public:
  QonBGZoomFilter() = default;
  virtual ~QonBGZoomFilter() = default;
  QonBGZoomFilter(const QonBGZoomFilter&) = delete;
  QonBGZoomFilter& operator=(const QonBGZoomFilter&) = delete;

  // Frees the line buffers; with a record, writes 0 and the record size.
  virtual int16_t Reset(QonBGZoomRecordSize* out) = 0;
  virtual int16_t InitParams(QonBGZoomParams* params) = 0;
  virtual int16_t Start(const QonBGZoomArea& source, int32_t reserved, QonBGZoomLineSource lines,
                        const QonBGZoomParams& params) = 0;
  // The next output line into outLine; 0, or -1.
  virtual int32_t ProduceLine(void* context, uint8_t* outLine) = 0;
  virtual int16_t Finish() = 0;
};

// Averages the source pixels that fall into each output pixel, with the
// source rows and columns split between output rows and columns by integer
// bounds (floor(i * source / output)). Enlarging repeats pixels.
class QonBGAreaAverageZoom : public QonBGZoomFilter {
public:
  ~QonBGAreaAverageZoom() override;
  int16_t Reset(QonBGZoomRecordSize* out) override;
  int16_t InitParams(QonBGZoomParams* params) override;
  int16_t Start(const QonBGZoomArea& source, int32_t reserved, QonBGZoomLineSource lines,
                const QonBGZoomParams& params) override;
  int32_t ProduceLine(void* context, uint8_t* outLine) override;
  int16_t Finish() override;

private:
  void Free();

  int32_t sourceWidth_ = 0;
  int32_t sourceHeight_ = 0;
  int32_t outputWidth_ = 0;
  int32_t outputHeight_ = 0;
  QonBGZoomLineSource lines_ = nullptr;
  int32_t outputLine_ = 0;
  int32_t sourceLinesTaken_ = 0;
  uint8_t* line_ = nullptr;     // the last source line taken
  uint64_t* sums_ = nullptr;    // per output pixel and channel
  int32_t* firstColumn_ = nullptr;  // outputWidth + 1 column bounds
};

using QonBGZoomFactory = QonBGZoomFilter* (*)();
// Installs the maker of zoom filters (null restores the area average).
void QonBGSetZoomFactory(QonBGZoomFactory factory);
// A new zoom filter from the installed maker; null when memory runs out.
QonBGZoomFilter* QonBGNewZoomFilter();
