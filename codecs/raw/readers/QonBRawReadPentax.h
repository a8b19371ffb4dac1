// Line reader of single-channel Pentax TIFF files (raw kind 40): the mono
// TIFF reader's 12-bit samples scaled to 16 bits. No develop defaults of
// its own: the dispatcher applies the kind's.
#pragma once

#include <cstdint>

#include "codecs/raw/readers/QonBTiffMono16BitRead.h"

class QonBRawReadPentax : public QonBTiffMono16BitRead {
public:
  // The mono reader's line with every sample shifted left by 4 bits, or null.
  uint16_t* ReadNextLine() override;
};

QonBRawReadBase* CreateQonBRawReadPentax();
