// Tests of CpuFeatures: the processor capability word.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/CpuFeatures.h"

namespace {

// Flags and vendor of the first processor in /proc/cpuinfo; false when the
// file has neither.
bool ReadCpuInfo(std::set<std::string>* flags, std::string* vendor) {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  bool haveFlags = false, haveVendor = false;
  while (std::getline(in, line) && !(haveFlags && haveVendor)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, line.find_first_of(" \t"));
    std::istringstream value(line.substr(colon + 1));
    if (key == "flags" && !haveFlags) {
      for (std::string f; value >> f;) flags->insert(f);
      haveFlags = true;
    } else if (key == "vendor_id" && !haveVendor) {
      value >> *vendor;
      haveVendor = true;
    }
  }
  return haveFlags && haveVendor;
}

}  // namespace

TEST(CpuFeatures, AgreesWithProcCpuinfo) {
#if !(defined(__i386__) || defined(__x86_64__))
  EXPECT_EQ(plat::GetCpuFeatures(), 0u);
  GTEST_SKIP() << "not an x86 processor";
#endif
  std::set<std::string> flags;
  std::string vendor;
  if (!ReadCpuInfo(&flags, &vendor)) GTEST_SKIP() << "no /proc/cpuinfo";
  const uint32_t w = plat::GetCpuFeatures();
  const struct {
    uint32_t bit;
    const char* flag;
  } kBits[] = {{plat::kCpuFpu, "fpu"}, {plat::kCpuCmov, "cmov"}, {plat::kCpuMmx, "mmx"},
               {plat::kCpuSse, "sse"}, {plat::kCpuCmpxchg8b, "cx8"}, {plat::kCpuHyperThreading, "ht"}};
  for (const auto& b : kBits) EXPECT_EQ((w & b.bit) != 0, flags.count(b.flag) != 0) << b.flag;
  EXPECT_NE(w & plat::kCpuHasCpuid, 0u);
  const char* kVendors[] = {"", "GenuineIntel", "AuthenticAMD", "CyrixInstead", "CentaurHauls", "RiseRiseRise"};
  uint32_t want = 0;
  for (uint32_t i = 1; i < 6; ++i)
    if (vendor == kVendors[i]) want = i;
  EXPECT_EQ(w >> plat::kCpuVendorShift, want) << vendor;
  // The cache answers the probe's word; probing again changes nothing.
  EXPECT_EQ(plat::ProbeCpuFeatures(), w);
  plat::CpuIdentity id;
  EXPECT_EQ(plat::IdentifyCpu(&id), w);
  EXPECT_EQ(id.word, w);
}

TEST(CpuFeatures, WordOfLeaves) {
  struct Case {
    const char* vendor;
    uint32_t signature, features, maxExtended, extended, want;
  };
  const uint32_t all = 1u << 0 | 1u << 8 | 1u << 15 | 1u << 23 | 1u << 25 | 1u << 28;
  const Case cases[] = {
      // Every feature bit of leaf 1 and the Intel family classes.
      {"GenuineIntel", 0x633, all, 0x80000008, 1u << 31, 0x01000000 | 0x15F00 | 4},
      {"GenuineIntel", 0x543, 0, 0, 0, 0x01000100 | 3},
      {"GenuineIntel", 0xF29, 0, 0, 0, 0x01000100 | 15},
      // AMD: 3DNow! needs an extended leaf beyond 0x80000000.
      {"AuthenticAMD", 0x580, 0, 0x80000001, 1u << 31, 0x02000100 | 0x2000 | 0x60},
      {"AuthenticAMD", 0x580, 0, 0x80000000, 1u << 31, 0x02000100 | 0x60},
      {"AuthenticAMD", 0x612, 0, 0, 0, 0x02000100 | 0xA0},
      {"AuthenticAMD", 0x480, 0, 0, 0, 0x02000100 | 0x40},
      {"AuthenticAMD", 0xF48, 0, 0, 0, 0x02000100 | 15},
      {"CyrixInstead", 0x520, 0, 0, 0, 0x03000100 | 0x20},
      {"CyrixInstead", 0x610, 0, 0, 0, 0x03000100 | 0x30},
      {"CentaurHauls", 0x585, 0, 0x80000001, 1u << 31, 0x04000100 | 0x2000 | 0x70},
      {"RiseRiseRise", 0x500, 0, 0, 0, 0x05000100 | 0x90},
      // Another vendor: vendor 0, class 0, no 3DNow!, the leaf's feature bits.
      {"HygonGenuine", 0xF00, 1u << 25, 0x80000001, 1u << 31, 0x00000100 | 0x1000},
  };
  for (const Case& c : cases) {
    plat::CpuIdLeaves l;
    std::strcpy(l.vendor, c.vendor);
    l.signature = c.signature;
    l.features = c.features;
    l.maxExtended = c.maxExtended;
    l.extendedFeatures = c.extended;
    EXPECT_EQ(plat::CpuFeatureWordOf(l), c.want) << c.vendor << " " << std::hex << c.signature;
  }
}

// A thread held to one processor counts one; the process's own mask (as
// taskset or a container sets it) counts what it allows.
TEST(CpuFeatures, UsableProcessorsFollowTheAffinityMask) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  EXPECT_EQ(plat::UsableProcessorCount(), CPU_COUNT(&mine));
  int first = 0;
  while (!CPU_ISSET(first, &mine)) ++first;
  int32_t held = 0;
  std::thread t([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) == 0) held = plat::UsableProcessorCount();
  });
  t.join();
  EXPECT_EQ(held, 1);
}
