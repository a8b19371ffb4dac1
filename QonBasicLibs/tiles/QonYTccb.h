// The program's tiled image: a QonZTccb made by the program's sections.
#pragma once

#include "QonBasicLibs/tiles/QonZTccb.h"

class QonYTccb : public QonZTccb {
public:
  using QonZTccb::QonZTccb;
  ~QonYTccb() override = default;
};
