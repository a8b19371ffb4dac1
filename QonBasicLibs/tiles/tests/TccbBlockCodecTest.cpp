// The tile stream's block codec: the fixed code, its forms and runs, round
// trips and damaged input.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "QonBasicLibs/tiles/TccbBlockCodec.h"

namespace {

// The bits of a coded buffer from bit `from` as a string of 0 and 1.
std::string Bits(const std::vector<uint8_t>& b, size_t from, size_t count) {
  std::string s;
  for (size_t i = from; i < from + count; ++i) s += (b[i / 8] >> (7 - i % 8) & 1) ? '1' : '0';
  return s;
}
std::string CodeBits(int symbol) {
  const TccbBlockCode& c = TccbBlockCodeOf(symbol);
  std::string s;
  for (int i = c.length - 1; i >= 0; --i) s += (c.value >> i & 1) ? '1' : '0';
  return s;
}

std::vector<uint8_t> Encode(const std::vector<uint32_t>& u, bool alpha = false) {
  std::vector<uint8_t> out(u.size() * 4 + 1);
  const int32_t n = alpha ? TccbBlockEncode2(u.data(), out.data(), int32_t(u.size()))
                          : TccbBlockEncode(u.data(), out.data(), int32_t(u.size()));
  out.resize(size_t(n));
  return out;
}

}  // namespace

TEST(TccbBlockCodec, CodeIsPrefixFreeAndComplete) {
  // Kraft sum exactly 1 (in units of 2^-11) and no code a prefix of another.
  uint32_t kraft = 0;
  for (int s = 0; s < 257; ++s) {
    const TccbBlockCode& c = TccbBlockCodeOf(s);
    ASSERT_GE(c.length, 3);
    ASSERT_LE(c.length, 11);
    kraft += 1u << (11 - c.length);
    for (int t = 0; t < 257; ++t) {
      if (t == s) continue;
      const std::string a = CodeBits(s), b = CodeBits(t);
      EXPECT_NE(b.compare(0, a.size(), a), 0) << s << " is a prefix of " << t;
    }
  }
  EXPECT_EQ(kraft, 2048u);
}

TEST(TccbBlockCodec, FormsRunsAndFallbacks) {
  // One unit: always raw, 5 bytes; for the alpha plane the coded 2 bytes.
  EXPECT_EQ(Encode({0x11223344}).size(), 5u);
  EXPECT_EQ(Encode({0x11223344})[0], 0);
  EXPECT_EQ(Encode({0x11223344}, true), (std::vector<uint8_t>{1, 0x11}));

  // 1024 equal units: per plane the raw byte, code 0, then runs.
  const std::vector<uint32_t> flat(1024, 0x80402010);
  const auto f = Encode(flat);
  EXPECT_EQ(f[0], 1);
  EXPECT_LT(f.size(), 64u);
  EXPECT_EQ(f[1], 0x40);  // plane of byte 2 first
  EXPECT_EQ(Bits(f, 16, 3), "011");

  // Widely alternating differences cost 11 bits each: the raw form.
  std::vector<uint32_t> wide(300);
  uint32_t v = 0;
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = v += (i % 2 ? 100 : 150) * 0x01010101u;
  const auto w = Encode(wide);
  EXPECT_EQ(w.size(), 4 * wide.size() + 1);
  EXPECT_EQ(w[0], 0);
  std::vector<uint32_t> back(wide.size());
  EXPECT_EQ(TccbBlockDecode(back.data(), w.data(), int64_t(w.size()), int32_t(back.size())), int32_t(w.size()));
  EXPECT_EQ(back, wide);

  // Nine equal differences after a coded unit: code, escape, code of 1;
  // seven: eight single codes.
  for (int repeats : {9, 7}) {
    std::vector<uint32_t> u = {0};
    for (int i = 1; i <= repeats + 1; ++i) u.push_back(uint32_t(i * 2) << 16);  // plane 2 rises by 2
    u.push_back(u.back());  // a last unit with difference 0
    const auto c = Encode(u);
    ASSERT_EQ(c[0], 1);
    const std::string two = CodeBits(2);
    const std::string want =
        repeats == 9 ? two + CodeBits(256) + CodeBits(1) + CodeBits(0) : [&] {
          std::string s;
          for (int i = 0; i < 8; ++i) s += two;
          return s + CodeBits(0);
        }();
    EXPECT_EQ(Bits(c, 16, want.size()), want) << repeats;
  }
}

TEST(TccbBlockCodec, RoundTripsAndDamagedInput) {
  std::mt19937 rng(9);
  for (int32_t n : {1, 2, 3, 9, 10, 263, 272, 1024, 4096}) {
    for (int kind = 0; kind < 3; ++kind) {
      std::vector<uint32_t> u(static_cast<size_t>(n));
      uint32_t v = rng();
      for (auto& x : u) {
        if (kind == 0) v = rng();                        // noise
        else if (kind == 1) v += (rng() % 5) * 0x01010101u;  // small steps
        else if (rng() % 50 == 0) v = rng();             // long runs
        x = v;
      }
      for (bool alpha : {false, true}) {
        const auto c = Encode(u, alpha);
        std::vector<uint32_t> back(u.size(), 0);
        const int32_t used = alpha ? TccbBlockDecode2(back.data(), c.data(), int64_t(c.size()), n)
                                   : TccbBlockDecode(back.data(), c.data(), int64_t(c.size()), n);
        ASSERT_EQ(used, int32_t(c.size())) << n << " " << kind << " " << alpha;
        for (int32_t i = 0; i < n; ++i)
          ASSERT_EQ(alpha ? back[i] >> 24 : back[i], alpha ? u[i] >> 24 : u[i]) << i;
        // Cut input never decodes to its full length; flipped bits never
        // run past the buffer or the units (ASan watches).
        for (size_t cut : {size_t(1), c.size() / 2, c.size() - 1}) {
          if (cut >= c.size() || c[0] == 0) continue;
          const std::vector<uint8_t> part(c.begin(), c.begin() + long(cut));
          const int32_t r = alpha ? TccbBlockDecode2(back.data(), part.data(), int64_t(part.size()), n)
                                  : TccbBlockDecode(back.data(), part.data(), int64_t(part.size()), n);
          EXPECT_NE(r, int32_t(c.size()));
        }
        for (int k = 0; k < 20; ++k) {
          auto bad = c;
          bad[rng() % bad.size()] ^= uint8_t(1 << (rng() % 8));
          std::vector<uint32_t> tight(u.size());
          const int32_t r = alpha ? TccbBlockDecode2(tight.data(), bad.data(), int64_t(bad.size()), n)
                                  : TccbBlockDecode(tight.data(), bad.data(), int64_t(bad.size()), n);
          EXPECT_LE(r, int32_t(bad.size()));
        }
      }
    }
  }
  uint32_t one = 0;
  const uint8_t form9[2] = {9, 0};
  EXPECT_EQ(TccbBlockDecode(&one, form9, 2, 1), -1);
  EXPECT_EQ(TccbBlockDecode(&one, form9, 0, 1), -1);
}
