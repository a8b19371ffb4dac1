// GIF files put together by the tests: an LZW encoder that writes what a
// decoder following the usual code-width rule reads, a code packer for
// hand-made code streams, and a block builder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qon_test {

// Packs codes least significant bit first with the widths a decoder uses:
// m + 1 bits after a clear, one more once the entries fill 2^w codes, at
// most 12; no entry is added for the first code after a clear.
inline std::vector<uint8_t> PackCodes(const std::vector<int32_t>& codes, int32_t m) {
  const int32_t clear = 1 << m, end = clear + 1;
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int32_t bits = 0, width = m + 1, nextFree = clear + 2;
  bool first = true;
  for (int32_t c : codes) {
    acc |= static_cast<uint32_t>(c) << bits;
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
    if (c == clear) {
      width = m + 1;
      nextFree = clear + 2;
      first = true;
    } else if (c != end) {
      if (first) {
        first = false;
      } else if (nextFree < 4096) {
        ++nextFree;
        if (nextFree >= (1 << width) && width < 12) ++width;
      }
    }
  }
  if (bits > 0) out.push_back(static_cast<uint8_t>(acc));
  return out;
}

// Plain LZW codes of the pixels: a clear first, no clear when the table is
// full (the codes then stay 12 bits wide), the end code when asked.
inline std::vector<int32_t> LzwCodes(const std::vector<uint8_t>& pixels, int32_t m, bool endCode = true) {
  const int32_t clear = 1 << m;
  std::vector<int32_t> codes{clear};
  std::map<std::pair<int32_t, uint8_t>, int32_t> table;
  int32_t nextFree = clear + 2;
  int32_t current = -1;
  for (uint8_t p : pixels) {
    if (current < 0) {
      current = p;
      continue;
    }
    auto it = table.find({current, p});
    if (it != table.end()) {
      current = it->second;
      continue;
    }
    codes.push_back(current);
    if (nextFree < 4096) table[{current, p}] = nextFree++;
    current = p;
  }
  if (current >= 0) codes.push_back(current);
  if (endCode) codes.push_back(clear + 1);
  return codes;
}

// Splits data into sub-blocks of at most 255 bytes; the zero terminator
// follows when asked.
inline std::vector<uint8_t> SubBlocks(const std::vector<uint8_t>& data, bool terminator = true, size_t size = 255) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < data.size(); i += size) {
    size_t n = data.size() - i < size ? data.size() - i : size;
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(i), data.begin() + static_cast<ptrdiff_t>(i + n));
  }
  if (terminator) out.push_back(0);
  return out;
}

class GifBuilder {
public:
  explicit GifBuilder(const char* signature = "GIF89a") {
    bytes_.assign(signature, signature + 6);
  }
  // The logical screen with an optional global table (entries red, green,
  // blue; a power of two from 2 to 256).
  GifBuilder& Screen(int32_t w, int32_t h, const std::vector<uint8_t>& table = {}) {
    Put16(w);
    Put16(h);
    bytes_.push_back(table.empty() ? 0 : static_cast<uint8_t>(0x80 | TableBits(table)));
    bytes_.push_back(0);
    bytes_.push_back(0);
    bytes_.insert(bytes_.end(), table.begin(), table.end());
    return *this;
  }
  GifBuilder& Control(const std::vector<uint8_t>& data) {
    bytes_.push_back(0x21);
    bytes_.push_back(0xF9);
    Raw(SubBlocks(data));
    return *this;
  }
  GifBuilder& Comment(const std::string& text) {
    bytes_.push_back(0x21);
    bytes_.push_back(0xFE);
    Raw(SubBlocks(std::vector<uint8_t>(text.begin(), text.end())));
    return *this;
  }
  GifBuilder& Descriptor(int32_t w, int32_t h, bool interlaced = false, const std::vector<uint8_t>& table = {}) {
    bytes_.push_back(0x2C);
    Put16(0);
    Put16(0);
    Put16(w);
    Put16(h);
    uint8_t flags = interlaced ? 0x40 : 0;
    if (!table.empty()) flags |= static_cast<uint8_t>(0x80 | TableBits(table));
    bytes_.push_back(flags);
    bytes_.insert(bytes_.end(), table.begin(), table.end());
    return *this;
  }
  // The minimum code size, the packed codes in sub-blocks, the terminator.
  GifBuilder& Codes(int32_t m, const std::vector<int32_t>& codes, bool terminator = true) {
    bytes_.push_back(static_cast<uint8_t>(m));
    Raw(SubBlocks(PackCodes(codes, m), terminator));
    return *this;
  }
  GifBuilder& Image(int32_t m, const std::vector<uint8_t>& pixels) { return Codes(m, LzwCodes(pixels, m)); }
  GifBuilder& Raw(const std::vector<uint8_t>& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  std::vector<uint8_t> Trailer() {
    bytes_.push_back(0x3B);
    return bytes_;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
  static int32_t TableBits(const std::vector<uint8_t>& table) {
    int32_t bits = 0;
    while ((2 << bits) * 3 < static_cast<int32_t>(table.size())) ++bits;
    return bits;
  }
  void Put16(int32_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  std::vector<uint8_t> bytes_;
};

// A grey ramp table of n entries (red = green = blue = i * 255 / (n - 1)).
inline std::vector<uint8_t> GreyTable(int32_t n) {
  std::vector<uint8_t> t;
  for (int32_t i = 0; i < n; ++i)
    for (int32_t c = 0; c < 3; ++c) t.push_back(static_cast<uint8_t>(n > 1 ? i * 255 / (n - 1) : 0));
  return t;
}

}  // namespace qon_test
