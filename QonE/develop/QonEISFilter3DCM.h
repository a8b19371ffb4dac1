// The 3-D colour map stage on 16-bit RGB lines (format 48), in place: a 3x3
// matrix in fixed point (1/1024), a common level limit L, then an optional
// shared 3-D colour mapping applied with L as its input maximum.
//
// The mapping may be shared by several chains of different levels at once,
// so L goes with each call and the mapping itself is never written. It may
// also be replaced while lines are read: each line holds its own reference.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonE/server/QonEImageServerFilter.h"

class QonZColor3DMapping;

class QonEISFilter3DCM : public QonEImageServerFilter {
public:
  QonEISFilter3DCM();
  ~QonEISFilter3DCM() override;

  // m0..m8 as the chain passes them: output blue takes m0, m3, m6 for blue,
  // green and red, output green m1, m4, m7, output red m2, m5, m8. Near the
  // identity (each row within 1e-10 of its length) the matrix stays off. 0.
  int16_t SetMatrix(const double m[9]);
  // Holds a reference to the mapping (or none), releasing the previous. 0.
  int16_t SetMapping(QonZColor3DMapping* mapping);
  // The level limit; below 1 the smallest colour level of the source. 0.
  int16_t SetLevel(int32_t level);

  // All four words are L.
  int16_t GetMaxPixel(uint16_t out[4]) override;
  // None changes nothing; a source of another format than 48: -1.
  int16_t SetSource(QonEImageServer* source) override;
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t ReadLine(void* line) override;
  int32_t GetClassId() override { return 383; }

  // The forms of the line kernel: the portable one, and one with AVX2
  // vectors of eight pixels (the same arithmetic, the same bytes). Auto
  // takes AVX2 when the processor has it.
  enum class KernelForm { kAuto, kPortable, kAvx2 };
  void SetKernelForm(KernelForm form) { form_ = form; }
  static bool HasAvx2();

  bool IsMatrixOn() const { return matrixOn_ != 0; }
  // Coefficient i of the fixed-point matrix (blue row 0-2, green 3-5, red
  // 6-8; each row for blue, green, red).
  int32_t GetFixedCoefficient(int i) const { return fixed_[i]; }

private:
  int32_t Level();
  // The grid position (cell << 8 | weight) of every input 0..level.
  const uint16_t* AxisPositions(int32_t level);

  QonZObjRef mapping_;
  int32_t levelSetting_ = -1;
  double matrix_[9] = {};
  uint8_t matrixOn_ = 0;
  int32_t fixed_[9] = {};
  // Every row's coefficients sum in size below 2^15, so the sums of 16-bit
  // words fit 32 bits.
  bool fitsInt32_ = true;
  KernelForm form_ = KernelForm::kAuto;
  std::vector<uint16_t> axis_;
  int32_t axisLevel_ = -1;
};
