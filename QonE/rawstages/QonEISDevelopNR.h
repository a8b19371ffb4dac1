// Raw noise reduction ahead of the demosaic: every site becomes a blend of
// the mean of itself and those of its eight same-colour neighbours that lie
// within the noise level L of it, and the plain mean of all nine, the plain
// mean weighing L / 512 (all of it from L = 512 on). Below L = 1 lines pass
// unchanged.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/rawstages/QonERawStageBase.h"

class QonEISDevelopNR : public QonERawStageBase {
public:
  QonEISDevelopNR() = default;
  ~QonEISDevelopNR() override = default;

  int32_t GetClassId() override { return 466; }
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;

  // Takes effect at the next BeginRect. 0.
  virtual int16_t SetLevel(int32_t level);
  int32_t GetLevel() const { return level_; }

private:
  int32_t level_ = 0;
  QonZRect rect_;
  int32_t row_ = 0;
  // The level the open rectangle runs with.
  int32_t active_ = 0;
};
