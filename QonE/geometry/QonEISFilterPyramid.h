// Reduction of 16-bit colour (format 48) by an integer factor d from 2 to
// 16: every d-th pixel of every d-th line, without filtering. The factor is
// the node's reduction (SetReduction), which the chain builder sets.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/server/QonEISFilterResizeBase.h"

class QonEISFilterPyramid : public QonEISFilterResizeBase {
public:
  static constexpr int32_t kClassId = 331;

  QonEISFilterPyramid() = default;

  int32_t GetClassId() override { return kClassId; }
  // A source of another format than 48: -1 and not stored; none is accepted.
  int16_t SetSource(QonEImageServer* source) override;
  // 2, 3, ..., 16.
  const int32_t* GetReductionList() override;
  // Scale d; offset (0, 0), or -(d - 2) / 2 in x and y for d > 2.
  int16_t GetInfo(QonZScaleOffset* out) override;

  // Each coordinate divided by d (truncating toward zero).
  int16_t MapFromSource(QonZRect* out, const QonZRect& source, const QonZRect& reference) override;
  // Each coordinate multiplied by d.
  int16_t MapToSource(QonZRect* out, const QonZRect& output, const QonZRect& reference) override;

  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;

private:
  int32_t Factor() { return GetReduction() < 2 ? 1 : GetReduction(); }

  QonZRect outRect_;
  int32_t nextOutputLine_ = 0;
  int32_t nextSourceLine_ = 0;
};
