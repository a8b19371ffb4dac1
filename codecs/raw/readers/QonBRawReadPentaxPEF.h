// Line reader of Pentax PEF files (raw kind 42): TIFF files whose first
// directory holds the sensor rows in strips, either as 16-bit big-endian
// words (compression 1) or as big-endian 12-bit pairs, and whose "AOC"
// maker note carries the camera's develop settings. Reads the columns and
// rows of a crop area. PrepareDevelop turns the maker note's white
// balance, gains, saturation, matrices, picture modes, contrast, ISO-driven
// filter levels, black levels, tone curve and defect pixels into the
// develop record, with the parameters' choices resolved against them.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/colour/QonZMatrix3.h"
#include "QonBasicLibs/colour/QonZWBCalc.h"
#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/metadata/PixelPointList.h"
#include "codecs/raw/host/QonBRawReadBase.h"

// One white-balance preset: gains, green level, temperature, deviation.
struct QonBRawPentaxPreset {
  double red = 1.0;
  double blue = 1.0;
  double green = 1.0;
  double kelvin = 5500.0;
  double deviation = 0.0;
};

// One row of the picture-mode table; step indices pick an adjustment of
// kPentaxAdjustSteps, -1 (or any index outside 0..6) none.
struct QonBRawPentaxPictureMode {
  int16_t id = 0;
  int16_t saturationIndex = 0;
  int16_t contrastIndex = 0;
  int16_t sharpnessIndex = 0;
  int16_t matrixIndex = -1;
  int16_t curveIndex = -1;
};

// The adjustment steps a picture-mode index selects.
extern const int32_t kPentaxAdjustSteps[7];

// The contrast factor of step index k (0 .. 10); 0 for k = 5 (no factor)
// and for any k outside 0 .. 10.
double PentaxContrastFactor(int64_t k);
// The 4088-entry tone table (0 .. 4087 scale, one entry per input level) of
// a contrast factor: the contrast curve around 0.461 sampled at i / 4087.
// -1 when the curve cannot be built.
int16_t MakePentaxContrastTable(double factor, uint16_t* table);
// The filter levels of an effective ISO speed for the band chosen by the
// first level: level, second and third (Q3, Q5, Q7 of the filter group).
void PentaxIsoFilterLevels(int32_t iso, int32_t q1, int32_t* level, int32_t* second, int32_t* third);

class QonBRawReadPentaxPEF : public QonBRawReadBase {
public:
  static constexpr int32_t kMaxStrips = 256;

  QonBRawReadPentaxPEF() = default;
  ~QonBRawReadPentaxPEF() override;

  // area (left, top, right, bottom) is cut to the image; an empty cut fails
  // with -1. -1 also for sizes that are not positive, more than 256 strips,
  // rows per strip 0, samples per pixel other than 1, strips that do not
  // cover the height or whose byte counts cannot hold their rows, the
  // compressed layout (65535), an odd left edge or odd full width of packed
  // rows, and a maker note without the picture-mode bytes (tag 51). Else
  // the metadata's, the defect list's or the storage's status.
  int16_t Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area, int32_t* left,
               int32_t* top) override;
  int16_t Close() override;
  // Null when not open, below the crop or when the row cannot be read
  // whole; the current row then stays.
  uint16_t* ReadNextLine() override;
  // The crop's size.
  int16_t GetSize(int32_t* width, int32_t* height) override;
  int16_t GetFullSize(int32_t* width, int32_t* height) override;
  int32_t GetRawKind() override { return 42; }
  // Fills the record from what Open read and a copy of param; *flag gets
  // the colour-space index (-1, 0 or 1). The status of the parameter
  // block's conversion.
  int16_t PrepareDevelop(QonFDevelopParam* record, const QonBRawReadParam* param, int32_t* flag) override;

  int32_t GetCompression() const { return compression_; }
  int32_t GetModelClass() const { return modelClass_; }
  const PixelPointList& GetPixelPoints() const { return pixelPoints_; }

private:
  // The picture-mode row for the parameters, or null.
  const QonBRawPentaxPictureMode* FindPictureMode(const QonBRawReadParam& p) const;

  uint16_t* line_ = nullptr;
  uint8_t* packed_ = nullptr;
  int32_t currentRow_ = 0;
  int32_t packedLength_ = 0;
  int32_t compression_ = -1;
  int32_t fullWidth_ = 0;
  int32_t fullHeight_ = 0;
  int32_t rowsPerStrip_ = 0;
  int32_t stripCount_ = 0;
  uint32_t stripOffsets_[kMaxStrips] = {};
  double asShot_[3] = {1.0, 1.0, 1.0};  // red, blue, green level
  int32_t matrixSelector_ = 0;
  QonZMatrix3 matrix1_ = QonZMatrix3::Identity;
  QonZMatrix3 matrix2_ = QonZMatrix3::Identity;
  uint16_t blackLevels_[4] = {0, 0, 0, 0};
  uint8_t toneTable_[4096] = {};
  bool hasToneTable_ = false;
  PixelPointList pixelPoints_;
  QonBRawPentaxPreset presets_[8];
  int32_t saturationSetting_ = 0;
  int32_t filterSetting_ = 0;
  int32_t isoSpeed_ = 0;
  int32_t modelClass_ = -1;
  std::vector<QonZMatrix3> pictureMatrices_;
  QonZMatrix3 secondaryMatrix_ = QonZMatrix3::Identity;
  std::vector<QonZBuffer<uint8_t>> pictureCurves_;
  std::vector<QonBRawPentaxPictureMode> pictureModes_;
  double correction_[3] = {1.0, 1.0, 1.0};  // red, blue, green level
  int32_t pictureTone_ = -1;
  int32_t pictureModeBytes_[3] = {-1, -1, -1};
  QonZWBCalc wbCalc_;
  int32_t crop_[4] = {0, 0, 0, 0};
};

QonBRawReadBase* CreateQonBRawReadPentaxPEF();
