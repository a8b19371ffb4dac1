// The ICC "XYZ " tag element: one XYZ number (20 bytes in all).
#pragma once

#include "QonBasicLibs/colour/QonZcmsElement.h"

class QonZcmsElementXYZ : public QonZcmsElement {
public:
  // Null data: fresh 20 bytes of type "XYZ "; exactly 20 bytes: adopted;
  // else empty.
  QonZcmsElementXYZ(uint8_t* data, uint32_t size);
  // "XYZ " even when empty.
  uint32_t GetType() const override { return QonZcmsSignature("XYZ "); }
  // The first XYZ number; 0.0 when empty.
  double GetX() const;
  double GetY() const;
  double GetZ() const;
  bool Dump(QonZStringEx2* out) override;
};
