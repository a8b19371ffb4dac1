// Tests of QonZCrc32: CRC-32 checksums (reflected, polynomial 0xEDB88320, the
// checksum of zlib and PNG).
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "QonBasicLibs/core/QonZCrc32.h"

// Compares both checksum functions with the known check value and with zlib's results, and expects
// 0 for empty or negative lengths.
TEST(Crc32, CheckValueAndEmptyInputs) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32OfString("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32("x", 0), 0u);
  EXPECT_EQ(Crc32("x", -5), 0u);
  EXPECT_EQ(Crc32OfString(""), 0u);
}

TEST(Crc32, MatchesZlib) {
  std::vector<std::string> buffers = {"a", std::string(1, '\0'), std::string(3, '\xff'),
                                      "The quick brown fox jumps over the lazy dog"};
  std::string ramp;
  // The ramp starts with a zero byte and runs to 70000 bytes of mixed values.
  for (int i = 0; i < 70000; ++i) ramp.push_back(static_cast<char>((i * 131 + i / 7) & 0xFF));
  buffers.push_back(ramp);
  for (const std::string& b : buffers) {
    const auto* p = reinterpret_cast<const Bytef*>(b.data());
    const uint32_t want = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), p, static_cast<uInt>(b.size())));
    EXPECT_EQ(Crc32(b.data(), static_cast<int32_t>(b.size())), want) << b.size();
    // Crc32OfString takes no length and ends at the first zero byte, so only texts without one can
    // match.
    if (b.find('\0') == std::string::npos) {
      EXPECT_EQ(Crc32OfString(b.c_str()), want);
    }
  }
}
