// The camera's defect pixel list as the raw information record carries it.
// The shared record (QonE/chain/QonERawInfo.h) holds no defect list, so
// this record extends it with the list and the byte that marks it present;
// a Bayer input that reads a maker-note list hands on this record, and
// QonERawDefectListOf finds the list in whichever record it is given.
#pragma once

#include <cstdint>

#include "QonBasicLibs/metadata/PixelPointList.h"
#include "QonE/chain/QonERawInfo.h"

class QonERawInfoWithDefects : public QonERawInfo {
public:
  QonERawInfoWithDefects() = default;
  QonERawInfoWithDefects(const QonERawInfoWithDefects& other) = default;
  QonERawInfoWithDefects& operator=(const QonERawInfoWithDefects& other) = default;
  ~QonERawInfoWithDefects() override = default;

  QonERawInfo* Clone() const override;

  uint8_t defectListSet = 0;
  PixelPointList defectList;
};

// The record's defect list when it marks one present, else null (also for
// a null record or one without the list).
const PixelPointList* QonERawDefectListOf(const QonERawInfo* info);
