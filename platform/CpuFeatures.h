// The processor capability word: probed once with CPUID and cached. Every
// layer that keeps more than one form of an inner loop asks it to pick its
// default form; all forms are portable code with the same arithmetic, so the
// word never decides whether a result is right, only which form runs.
#pragma once

#include <cstdint>

namespace plat {

// Bits of the capability word.
constexpr uint32_t kCpuClassMask = 0xFF;       // processor class, bits 0-7
constexpr uint32_t kCpuHasCpuid = 0x100;
constexpr uint32_t kCpuFpu = 0x200;            // CPUID 1 EDX bit 0
constexpr uint32_t kCpuCmov = 0x400;           // EDX bit 15
constexpr uint32_t kCpuMmx = 0x800;            // EDX bit 23
constexpr uint32_t kCpuSse = 0x1000;           // EDX bit 25
constexpr uint32_t kCpu3DNow = 0x2000;         // CPUID 0x80000001 EDX bit 31 (AMD, Centaur)
constexpr uint32_t kCpuCmpxchg8b = 0x4000;     // EDX bit 8
constexpr uint32_t kCpuHyperThreading = 0x10000;  // EDX bit 28
constexpr int kCpuVendorShift = 24;            // vendor code, bits 24-31

// Vendor codes (bits 24-31).
enum CpuVendor : uint32_t {
  kCpuVendorOther = 0,
  kCpuVendorIntel = 1,
  kCpuVendorAmd = 2,
  kCpuVendorCyrix = 3,
  kCpuVendorCentaur = 4,
  kCpuVendorRise = 5,
};

// What the four CPUID leaves report.
struct CpuIdLeaves {
  char vendor[13] = {};           // leaf 0: EBX, EDX, ECX
  uint32_t signature = 0;         // leaf 1: EAX
  uint32_t features = 0;          // leaf 1: EDX
  uint32_t maxExtended = 0;       // leaf 0x80000000: EAX
  uint32_t extendedFeatures = 0;  // leaf 0x80000001: EDX
};

// Reads the leaves; false on a processor without CPUID (then all zero).
bool ReadCpuIdLeaves(CpuIdLeaves* out);
// The capability word of what the leaves report (no probe).
uint32_t CpuFeatureWordOf(const CpuIdLeaves& leaves);

// The word and the signature of the probe that made it.
struct CpuIdentity {
  uint32_t word = 0;
  uint32_t signature = 0;
};

// Probes, stores the word in the cache and returns it (0 without CPUID);
// fills out when given.
uint32_t IdentifyCpu(CpuIdentity* out = nullptr);
// Probes again and stores the word, whatever the cache holds.
uint32_t ProbeCpuFeatures();
// The cached word; the first call probes (once, whichever thread asks first).
uint32_t GetCpuFeatures();

// Vector extensions the word does not carry (SSE4.1, and AVX2 with the
// system's support for the wide registers); probed once, safe from any
// thread and during static initialisation.
bool CpuHasSse41();
bool CpuHasAvx2();

// The processors the calling thread may run on (its affinity mask, which a
// container's or taskset's limit narrows), at least 1; the machine's count
// where the mask cannot be read.
int32_t UsableProcessorCount();

}  // namespace plat
