// The bit reader against a bit-at-a-time model of the same bytes: stuffed
// (the byte after each 0xFF dropped) and plain, across its read-buffer ends,
// with reads of every width, tops-up at every fill level and the data's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/raw/decompress/QonZRawBitReader.h"

namespace {

struct Stream {
  std::vector<uint8_t> file;  // as stored
  std::vector<uint8_t> data;  // the bytes the reader must deliver
};

// Random bytes, 0xFF about one in eight, each run of them placed so that
// some fall on the last bytes of a read and on every position of an 8-byte
// window.
Stream MakeStream(bool stuffed, size_t dataBytes, uint32_t seed) {
  std::mt19937 rng(seed);
  Stream s;
  for (size_t i = 0; i < dataBytes; ++i) {
    uint8_t b = rng() % 8 == 0 ? 0xFF : uint8_t(rng());
    size_t at = s.file.size() % QonZRawBitReader::kReadSize;
    if (at >= QonZRawBitReader::kReadSize - 3) b = 0xFF;  // at a read's end
    s.data.push_back(b);
    s.file.push_back(b);
    if (stuffed && b == 0xFF) s.file.push_back(0x00);
  }
  return s;
}

template <bool kStuffed>
void ReadAgainstModel(const Stream& s, uint32_t seed) {
  QonZStorageMemBrowse storage(s.file.data(), int32_t(s.file.size()));
  QonZRawBitReader reader;
  ASSERT_TRUE(reader.Allocate());
  reader.Start(&storage);
  std::mt19937 rng(seed);
  size_t bit = 0;  // the model's position in data
  const size_t total = s.data.size() * 8;
  auto modelBits = [&](int n) {
    uint32_t v = 0;
    for (int k = 0; k < n; ++k) {
      size_t at = bit + size_t(k);
      uint32_t b = at < total ? (s.data[at / 8] >> (7 - at % 8)) & 1 : 0;
      v = v << 1 | b;
    }
    return v;
  };
  while (bit < total + 64) {
    // Top up at a random level, as the decoders do below 32 and the tree
    // walk does at 0.
    if (reader.Count() < int32_t(rng() % 57)) reader.Fill<kStuffed>();
    if (reader.Count() < 16) reader.Fill<kStuffed>();
    ASSERT_GE(reader.Count(), 16);
    int n = 1 + int(rng() % 16);
    ASSERT_EQ(reader.Peek(n), modelBits(n)) << "at bit " << bit << " width " << n;
    reader.Drop(n);
    bit += size_t(n);
    ASSERT_EQ(reader.Overran(), bit > total) << "at bit " << bit;
  }
}

TEST(QonZRawBitReader, DeliversTheModelsBitsStuffedAndPlain) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    // Over three read buffers, and one shorter than a single 8-byte load.
    for (size_t bytes : {size_t(3 * QonZRawBitReader::kReadSize + 77), size_t(5)}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " bytes " << bytes);
      ReadAgainstModel<true>(MakeStream(true, bytes, seed), seed + 10);
      ReadAgainstModel<false>(MakeStream(false, bytes, seed), seed + 20);
    }
  }
}

}  // namespace
