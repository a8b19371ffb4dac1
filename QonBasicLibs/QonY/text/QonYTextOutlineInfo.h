// Outline settings that travel in the font record of the text makers: the
// outline colour (bytes c0..c3), an outline value and an outline factor.
#pragma once

#include <cstdint>

#include "QonBasicLibs/QonY/text/QonYTextMaker2.h"

class QonYTextOutlineInfo {
public:
  QonYTextOutlineInfo() = default;
  QonYTextOutlineInfo(const QonYTextOutlineInfo&) = default;
  QonYTextOutlineInfo& operator=(const QonYTextOutlineInfo&) = default;
  virtual ~QonYTextOutlineInfo();

  // The value from bytes 88-91 and the factor from the double at 96-103;
  // the colour is not read.
  void LoadFromRecord(const TextFontBlock& record);
  // Bytes 84-87 take c2, c1, c0, c3; then the value and the factor. The
  // record's other bytes are left as they are.
  void SaveToRecord(TextFontBlock* record) const;

  uint8_t outlineColour[4] = {128, 128, 128, 0};
  int32_t outlineValue = 0;
  double outlineFactor = 0.002;
};
