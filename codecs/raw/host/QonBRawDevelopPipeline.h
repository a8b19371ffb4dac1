// What the raw-kind dispatcher needs of the classic develop pipeline, which
// lives in a higher layer: the pipeline's operations, the run geometry it is
// built on, the two optional stages of its defect map, the shot record it is
// handed, and the factory through which the higher layer supplies pipelines.
//
// The higher layer installs its factory at start-up
// (QonBRawInstallDevelopPipelineFactory); without one no raw read can build
// a pipeline and fails.
#pragma once

#include <cstdint>

struct QonFDevelopParam;

// The run geometry handed to the pipeline: origin of the run area in the
// image, its size, two zero words, the bits per pixel of the pipeline's
// output (48), the full image size, then the colour-mode byte and the
// refusal byte (both 0 from the dispatcher). The pipeline's own run
// description starts with this layout.
struct QonBRawRunGeometry {
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t reserved[2] = {0, 0};
  int32_t bitsPerPixel = 48;
  int32_t fullWidth = 0;
  int32_t fullHeight = 0;
  uint8_t colourMode = 0;
  uint8_t refusal = 0;
};

// The least the dispatcher uses of the pipeline's defect map: whether the
// map holds measured data for its two optional corrections (dark-frame
// subtraction, seam smoothing) and the per-frame switches that use them.
// The pipeline's full map derives from this.
struct DefectMapSwitches {
  virtual ~DefectMapSwitches() = default;
  uint8_t darkValid = 0;  // capability of the first optional stage
  uint8_t seamValid = 0;  // capability of the second optional stage
  uint8_t darkOn = 0;     // use of the first stage for the next build
  uint8_t seamOn = 0;     // use of the second stage for the next build
};

// The camera's shot record (160 bytes) handed whole to the pipeline's build:
// the defect stage reads the ISO index in 1/3-stop steps at byte 56 and the
// exposure time as a double at byte 64.
struct DefectShotRecord {
  static constexpr int32_t kBytes = 160;
  alignas(8) uint8_t bytes[kBytes] = {};
};

// A line source of the pipeline: fills line with the next mosaic line of
// 48-bit pixels; the status is the low 16 bits of the result.
using QonBRawLineSource = int32_t (*)(void* context, void* line);

class QonBRawDevelopPipeline {
public:
  virtual ~QonBRawDevelopPipeline() = default;
  // Writes {1, size of the parameter block} into record when one is given.
  virtual int16_t Init(int32_t* record) = 0;
  // The analysis pass: pulls the whole mosaic through source and writes the
  // two measured scale factors into param.
  virtual int16_t Prescan(const QonBRawRunGeometry* desc, QonBRawLineSource source, void* context,
                          QonFDevelopParam* param, int32_t reserved) = 0;
  // One finished line of 4 bytes per pixel; context is passed to the source.
  virtual int16_t ReadLine(void* context, uint8_t* line) = 0;
  // Releases every stage, table and work line.
  virtual int16_t End() = 0;
  virtual int16_t Reset() = 0;
  // Builds the stages from a copy of param; outDesc, defectMap and
  // defectRecord are each optional.
  virtual int16_t Build(const QonBRawRunGeometry* desc, QonBRawRunGeometry* outDesc, QonBRawLineSource source,
                        const QonFDevelopParam* param, DefectMapSwitches* defectMap,
                        const DefectShotRecord* defectRecord) = 0;
  // One finished line of 8 bytes per pixel.
  virtual int16_t ReadLine16(void* context, uint8_t* line) = 0;
};

// Makes a new pipeline, or null.
using QonBRawDevelopPipelineFactory = QonBRawDevelopPipeline* (*)();

// Installs the factory (null removes it) and answers the previous one.
QonBRawDevelopPipelineFactory QonBRawInstallDevelopPipelineFactory(QonBRawDevelopPipelineFactory factory);
// A new pipeline from the installed factory; null without one.
QonBRawDevelopPipeline* QonBRawCreateDevelopPipeline();
