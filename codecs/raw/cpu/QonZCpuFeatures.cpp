// Capability word of the raw side and the divisor holder.
#include "codecs/raw/cpu/QonZCpuFeatures.h"

uint32_t GetCpuFeatures() { return plat::GetCpuFeatures(); }

uint32_t ProbeCpuFeatures() { return plat::ProbeCpuFeatures(); }

uint32_t IdentifyCpu(QonZCpuIdentity* out) {
  plat::CpuIdentity id;
  const uint32_t word = plat::IdentifyCpu(&id);
  if (out) {
    out->word = id.word;
    out->type = id.signature;
  }
  return word;
}

int32_t QonZDivisorReciprocal::SetDivisorWithReciprocal(int32_t n) {
  if (n == 0) return 0;
  // divisor_ starts at 0, which is turned away above, so the first accepted n is sure to be
  // computed.
  if (n != divisor_) {
    divisor_ = n;
    // 2^31 needs 64 bits: n = 1 gives 2147483648, one above INT32_MAX, hence the clamp.
    const int64_t r = (int64_t{1} << 31) / n;
    reciprocal_ = r > INT32_MAX ? INT32_MAX : int32_t(r);
  }
  return reciprocal_;
}
