// The defect-map stage of the classic pipeline and its calibration map.
//
// A sensor read out in three vertical segments (split at two seam columns)
// is corrected on the mosaic with a DefectMap: segment gains, or per-pixel
// flat-field gains with the seams smoothed by per-row curves and a dark
// frame subtracted (chosen by ISO class, interpolated by exposure time),
// and listed defective pixels replaced by the mean of their unlisted
// same-colour neighbours. Scan measures calibration frames into the map
// (block means, defect list and segment gains, flat-field gains, six dark
// frames, three seam frames).
//
// Map coordinates are those of the run (row 0, column 0 at its top left);
// pixels and rows beyond the map's 3072 x 2048 pass uncorrected, defects
// outside the frame are ignored, scanRect is cut to the map and the frame.
// The per-pixel tables (some 88.5 MB) are allocated once by Allocate, which
// answers a status; a map that is not allocated is refused.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/QonFDevelop.h"
#include "imaging/filters/QonFBuffer.h"

struct DefectMap : DefectMapSwitches {
  static constexpr int32_t kColumns = 3072, kRows = 2048, kMaxDefects = 27000;
  static constexpr int64_t kBytes = 88577088;  // the map as one block
  struct Defect {
    int32_t x, y, level;  // column, row, level in per cent of the block mean
  };
  struct DarkFrame {
    uint8_t iso = 0;
    double time = 0;
  };

  int32_t blockMean[3][4] = {};  // per segment, per site (blue, green, green, red)
  int32_t seamColumn[2] = {1045, 2070};
  int32_t blockRect[3][4] = {{507, 1008, 537, 1038}, {1541, 1008, 1571, 1038}, {2555, 1008, 2585, 1038}};
  int32_t scanRect[4] = {64, 64, 3008, 1982};  // left, top, right, bottom (exclusive)
  int32_t detectPercent = 8;
  int32_t markLow = 12;
  int32_t markHigh = 50;
  int32_t flatLimit = 1000;
  int32_t flatLimitNear = 500;
  int32_t segmentGain[2] = {4096, 4096};
  int32_t defectCount = 0;
  std::unique_ptr<Defect[]> defects;  // kMaxDefects, sorted by row
  int32_t flatLevel[4] = {125, 164, 164, 215};
  uint8_t flatValid = 0;
  DarkFrame darkFrame[6];
  uint8_t seamIso[3] = {};
  int32_t seamLevel[3][4][3] = {};      // segment, site, (a, b, c)
  std::unique_ptr<uint16_t[]> seamTable;   // kRows x 7 x 2 seams x 3 (p, q, r)
  std::unique_ptr<uint16_t[]> pixelTable;  // kRows x kColumns x 7: flat gain, dark 1 .. 6

  // Allocates (once) and clears the tables; 0, or kFilterFailed when
  // memory is short (the map stays unallocated).
  int16_t Allocate();
  bool IsAllocated() const { return pixelTable && seamTable && defects; }
  // Every field back to its default; the tables cleared (kept).
  void SetDefaults();

  uint16_t* Pixel(int32_t y, int32_t x) { return pixelTable.get() + (size_t(y) * kColumns + size_t(x)) * 7; }
  const uint16_t* Pixel(int32_t y, int32_t x) const {
    return pixelTable.get() + (size_t(y) * kColumns + size_t(x)) * 7;
  }
  uint16_t* Seam(int32_t y, int32_t offset, int32_t seam) {
    return seamTable.get() + ((size_t(y) * 7 + size_t(offset)) * 2 + size_t(seam)) * 3;
  }
};

class QonFDevelopDefect : public QonFBuffer, public QonFDevelopMapStage {
public:
  // {1, 88577088}; makes sure of the shared dither tables.
  int16_t Init(FilterInfo* info) override;
  // block: a DefectMap, set to its defaults.
  int16_t SetDefaultParam(void* block) override;
  // Without a map: kFilterFailed.
  int16_t Execute(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                  const void* params) override;
  // kFilterRunRefused, kFilterBadFormat for anything but 48 bits;
  // kFilterFailed without an allocated DefectMap or when the work line
  // cannot be made; a window of 5 widened lines.
  int16_t ExecuteWithMap(const FilterRunDescription* in, FilterRunDescription* out, FilterLineReader reader,
                         DefectMapSwitches* map, const DefectShotRecord* record) override;
  int16_t ProcessNextLine(void* lineContext, void* outLine) override;
  int16_t EndRun() override;
  int16_t ResetRun() override;
  int16_t CheckBitsPerPixel(int32_t bits) override;
  // Scan with the result as the map and the reserved word as the mode.
  int16_t PreScan(const FilterRunDescription* run, FilterLineReader reader, void* lineContext, void* result,
                  uint32_t reserved) override;

  // Measures a calibration frame into the map by mode (0 block means, 1
  // defects and segment gains, 2 flat-field gains, 3 .. 8 dark frames 1 ..
  // 6, 9 .. 11 seam frames; others measure nothing). The status of the last
  // line read; kFilterFailed without an allocated map.
  static int16_t Scan(const FilterRunDescription* desc, FilterLineReader reader, void* context, DefectMap* map,
                      int32_t mode, const DefectShotRecord* record);

  // The seam curve of one sample (integer, truncating).
  static int32_t SeamCurve(int32_t a, int32_t b, int32_t c, int32_t p, int32_t q, int32_t r, int32_t g, int32_t v);
  // The dark value of a pixel for exposure t between two dark frames.
  static int32_t DarkValue(double t, double t1, int32_t d1, double t2, int32_t d2);
  // The mark of a defect of level (per cent): 1, 2 or 3.
  static int32_t Mark(int32_t level, int32_t low, int32_t high);

private:
  static int16_t DefectSourceLine(void* self, void* line);
  void PrepareDefectLine(int32_t y, uint16_t* out);

  DefectMap* map_ = nullptr;
  DefectShotRecord record_;
  FilterLineReader source_ = nullptr;
  void* sourceContext_ = nullptr;
  std::unique_ptr<uint16_t[]> workLine_;
  int32_t sourceRow_ = 0;
  int32_t outRow_ = 0;
  int32_t cursor_ = 0;  // the first defect entry of a row not yet passed
};
