// Defect and hot-pixel correction on raw lines, the first correcting stage
// behind the Bayer input. Listed pixels (the camera's defect list) take the
// mean of nearby unlisted sites of their colour; with a hot-pixel level set,
// every pixel at or beyond the dark or bright threshold is clamped into the
// range its eight same-colour neighbours span (the k-th smallest to the
// k-th largest, k by site kind and level), widened by an allowance.
//
// The pixel under test is read from and written to the output line, its
// neighbours always come from the buffered source lines, so one correction
// never feeds another within a pass.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonBasicLibs/metadata/PixelPointList.h"
#include "QonE/rawstages/QonERawStageBase.h"

class QonEISDevelopDefects : public QonERawStageBase {
public:
  QonEISDevelopDefects() = default;
  ~QonEISDevelopDefects() override = default;

  int32_t GetClassId() override { return 461; }
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;
  // Links any source; with the auto-load flag set, takes the defect list of
  // the source's raw information (none when it has none).
  int16_t SetSource(QonEImageServer* source) override;

  // Copies the list's points that lie within its limits, sorted by row and
  // column, and indexes them by row; null or an empty list clears it. The
  // auto-load flag goes off. 0; 0xFFFF (list cleared) when memory runs out.
  virtual int16_t SetDefectList(const PixelPointList* list);
  virtual int16_t SetAutoDefectList(bool on);
  virtual bool IsAutoDefectList();
  // Level 0, 11, 12, 22, 23 or 33 (first digit the rank for red and blue
  // sites, second for greens); fractions of the white level for the dark
  // and bright thresholds, negative for none (both negative: level 0); the
  // allowance widens the neighbours' range, in 1/256 limited to 0..32767.
  virtual int16_t SetHotPixelParams(int32_t level, double blackFraction, double whiteFraction, double allowance);

  const PixelPointList& GetDefectList() const { return list_; }
  int32_t GetLevel() const { return level_; }
  int32_t GetDarkThreshold() const { return dark_; }
  int32_t GetBrightThreshold() const { return bright_; }
  int32_t GetAllowanceFixed() const { return allowanceFixed_; }

private:
  // Replaces the listed pixels of the row inside the rectangle: 1 when none
  // was handled, 0 when all were replaced, -1 when one had no usable site.
  int32_t InterpolateRow(uint16_t* out, const QonERawWindow& w, int32_t row) const;
  // -1 (pixel kept) without a usable site.
  int32_t InterpolatePoint(uint16_t* out, const QonERawWindow& w, int32_t x, int32_t row) const;
  bool IsListed(int32_t x, int32_t y) const;
  bool Usable(int32_t x, int32_t y) const;
  void HotPixelPass(uint16_t* out, const QonERawWindow& w, int32_t row) const;
  void ClearList();

  PixelPointList list_;
  // The sorted x values of each row: rowStart_[y] .. rowStart_[y + 1].
  std::vector<int32_t> rowStart_;
  std::vector<uint16_t> xs_;
  QonZRect rect_;
  int32_t row_ = 0;
  bool autoLoad_ = true;
  int32_t level_ = 0;
  double blackFraction_ = -1.0;
  double whiteFraction_ = -1.0;
  double allowance_ = 0.5;
  int32_t dark_ = -1;
  int32_t bright_ = -1;
  int32_t allowanceFixed_ = 128;
};
