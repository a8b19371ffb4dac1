// The processor capability word as the raw side and the layers above it ask
// for it. The probe and its cache live in the platform layer, so that lower
// layers share the same word; these calls answer it.
#pragma once

#include <cstdint>

#include "platform/CpuFeatures.h"

// The word and the processor's signature (CPUID 1 EAX) of the probe that
// made it.
struct QonZCpuIdentity {
  uint32_t word = 0;
  uint32_t type = 0;
};

// The cached word; the first call probes.
uint32_t GetCpuFeatures();
// Probes again and caches the word (the area filters call it before
// GetCpuFeatures).
uint32_t ProbeCpuFeatures();
// Probes, caches and returns the word; fills out when given.
uint32_t IdentifyCpu(QonZCpuIdentity* out = nullptr);

// A divisor kept with its reciprocal 2^31 / n, so that a division by n
// becomes a multiplication and a shift. The reciprocal is recomputed only
// when n changes; 1 gives 0x7FFFFFFF.
class QonZDivisorReciprocal {
public:
  // Stores n and answers its reciprocal. n = 0 has none: the divisor is
  // left as it was and 0 is answered.
  int32_t SetDivisorWithReciprocal(int32_t n);
  int32_t GetDivisor() const { return divisor_; }
  int32_t GetReciprocal() const { return reciprocal_; }

private:
  int32_t divisor_ = 0;
  int32_t reciprocal_ = 0;
};
