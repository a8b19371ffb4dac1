// Little-endian field access inside one metafile record, every read checked
// against the record's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace plat {

class RecordView {
public:
  RecordView(const uint8_t* p, size_t size) : p_(p), size_(size) {}
  size_t Size() const { return size_; }
  const uint8_t* Data() const { return p_; }
  bool Has(size_t off, size_t n) const { return off <= size_ && n <= size_ - off; }
  bool U8(size_t off, uint8_t* v) const {
    if (!Has(off, 1)) return false;
    *v = p_[off];
    return true;
  }
  bool U16(size_t off, uint16_t* v) const {
    if (!Has(off, 2)) return false;
    *v = uint16_t(p_[off] | p_[off + 1] << 8);
    return true;
  }
  bool I16(size_t off, int16_t* v) const {
    uint16_t u;
    if (!U16(off, &u)) return false;
    *v = int16_t(u);
    return true;
  }
  bool U32(size_t off, uint32_t* v) const {
    if (!Has(off, 4)) return false;
    *v = uint32_t(p_[off]) | uint32_t(p_[off + 1]) << 8 | uint32_t(p_[off + 2]) << 16 | uint32_t(p_[off + 3]) << 24;
    return true;
  }
  bool I32(size_t off, int32_t* v) const {
    uint32_t u;
    if (!U32(off, &u)) return false;
    *v = int32_t(u);
    return true;
  }

private:
  const uint8_t* p_;
  size_t size_;
};

inline void PutLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void SetLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

// UTF-16 code units (little-endian bytes) to UTF-8; unpaired surrogates
// become U+FFFD.
std::string Utf16ToUtf8(const uint8_t* p, size_t units);
// UTF-8 to UTF-16 code units.
std::u16string Utf8ToUtf16(const std::string& s);

}  // namespace plat
