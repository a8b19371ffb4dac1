// CPUID probe and the cached capability word.
#include "platform/CpuFeatures.h"

#include <sched.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define QON_HAVE_CPUID 1
#endif

namespace plat {
namespace {

std::atomic<uint32_t> g_word{0};
std::once_flag g_probed;

uint32_t VendorCode(const char* v) {
  static const struct {
    const char* text;
    uint32_t code;
  } kVendors[] = {{"GenuineIntel", kCpuVendorIntel},
                  {"AuthenticAMD", kCpuVendorAmd},
                  {"CyrixInstead", kCpuVendorCyrix},
                  {"CentaurHauls", kCpuVendorCentaur},
                  {"RiseRiseRise", kCpuVendorRise}};
  for (const auto& e : kVendors)
    if (std::strcmp(v, e.text) == 0) return e.code;
  return kCpuVendorOther;
}

uint32_t ProcessorClass(uint32_t vendor, uint32_t sig) {
  const uint32_t s = sig & 0x3FF0, f = sig & 0xF00;
  switch (vendor) {
    case kCpuVendorIntel:
      if (f == 0x400) return 2;
      if (f == 0x500) return 3;
      if (f == 0x600) return 4;
      return f > 0x600 ? 15 : 0;
    case kCpuVendorAmd:
      if ((sig & 0x3F00) == 0x400) return 0x40;
      if (s == 0x500 || s == 0x510 || s == 0x520 || s == 0x530) return 0x50;
      if (s == 0x560 || s == 0x570 || s == 0x580 || s == 0x590) return 0x60;
      if (s == 0x610 || s == 0x620) return 0xA0;
      return f > 0x500 ? 15 : 0;
    case kCpuVendorCyrix:
      if (s == 0x440) return 0x10;
      if (s == 0x520 || s == 0x540) return 0x20;
      if (s == 0x600) return 0x30;
      if (f == 0x400) return 0x10;
      if (f == 0x500) return 0x20;
      if (f == 0x600) return 0x30;
      return f > 0x600 ? 15 : 0;
    case kCpuVendorCentaur:
      if (s == 0x540 || s == 0x580) return 0x70;
      return f > 0x500 ? 15 : 0;
    case kCpuVendorRise:
      if (s == 0x500) return 0x90;
      return f > 0x500 ? 15 : 0;
    default:
      return 0;
  }
}

}  // namespace

bool ReadCpuIdLeaves(CpuIdLeaves* out) {
  *out = CpuIdLeaves{};
#ifdef QON_HAVE_CPUID
  unsigned a, b, c, d;
  // On x86-64 CPUID always exists; __get_cpuid also answers 0 for a missing
  // leaf, which covers the 32-bit parts without it.
  if (!__get_cpuid(0, &a, &b, &c, &d)) return false;
  std::memcpy(out->vendor, &b, 4);
  std::memcpy(out->vendor + 4, &d, 4);
  std::memcpy(out->vendor + 8, &c, 4);
  if (a >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
    out->signature = a;
    out->features = d;
  }
  if (__get_cpuid(0x80000000, &a, &b, &c, &d)) {
    out->maxExtended = a;
    if (a >= 0x80000001 && __get_cpuid(0x80000001, &a, &b, &c, &d)) out->extendedFeatures = d;
  }
  return true;
#else
  return false;
#endif
}

uint32_t CpuFeatureWordOf(const CpuIdLeaves& l) {
  const uint32_t vendor = VendorCode(l.vendor);
  uint32_t bits = kCpuHasCpuid;
  const uint32_t d = l.features;
  if (d & (1u << 0)) bits |= kCpuFpu;
  if (d & (1u << 15)) bits |= kCpuCmov;
  if (d & (1u << 23)) bits |= kCpuMmx;
  if (d & (1u << 25)) bits |= kCpuSse;
  if (d & (1u << 8)) bits |= kCpuCmpxchg8b;
  if (d & (1u << 28)) bits |= kCpuHyperThreading;
  if ((vendor == kCpuVendorAmd || vendor == kCpuVendorCentaur) && l.maxExtended > 0x80000000 &&
      (l.extendedFeatures & (1u << 31)))
    bits |= kCpu3DNow;
  return vendor << kCpuVendorShift | bits | ProcessorClass(vendor, l.signature);
}

uint32_t IdentifyCpu(CpuIdentity* out) {
  CpuIdLeaves l;
  const uint32_t word = ReadCpuIdLeaves(&l) ? CpuFeatureWordOf(l) : 0;
  g_word.store(word, std::memory_order_release);
  if (out) {
    out->word = word;
    out->signature = l.signature;
  }
  return word;
}

uint32_t ProbeCpuFeatures() {
  const uint32_t word = IdentifyCpu(nullptr);
  std::call_once(g_probed, [] {});
  return word;
}

uint32_t GetCpuFeatures() {
  std::call_once(g_probed, [] { IdentifyCpu(nullptr); });
  return g_word.load(std::memory_order_acquire);
}

#ifdef QON_HAVE_CPUID
bool CpuHasSse41() {
  static const bool has = [] {
    __builtin_cpu_init();  // may run before the compiler's own probe
    return __builtin_cpu_supports("sse4.1") != 0;
  }();
  return has;
}

bool CpuHasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#else
bool CpuHasSse41() { return false; }
bool CpuHasAvx2() { return false; }
#endif

int32_t UsableProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n >= 1) return n;
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all >= 1 ? int32_t(all) : 1;
}

}  // namespace plat
