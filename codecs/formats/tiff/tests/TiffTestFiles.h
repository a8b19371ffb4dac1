// Test files for the TIFF codecs: fixtures made on the spot with
// ImageMagick and libtiff's tools, and small TIFFs assembled byte by byte
// for the cases the tools will not write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/tests/TempFolder.h"

namespace qon_test {

inline bool Sh(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

inline bool HaveTools() { return Sh("command -v convert && command -v tiffcp && command -v tiffdump"); }

// The standard output of a command ("" when it fails).
inline std::string Output(const std::string& command) {
  std::string text;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  if (pclose(p) != 0) return "";
  return text;
}

inline std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A one-strip, uncompressed TIFF put together from its entries. Values of
// at most four bytes go in the entry; longer arrays follow the pixels.
class TinyTiff {
public:
  explicit TinyTiff(bool bigEndian = false) : big_(bigEndian) {}

  void Short(uint16_t tag, std::vector<uint16_t> values) {
    std::vector<uint8_t> b;
    for (uint16_t v : values) Put16(&b, v);
    entries_.push_back({tag, 3, static_cast<uint32_t>(values.size()), b});
  }
  void Long(uint16_t tag, uint32_t value) {
    std::vector<uint8_t> b;
    Put32(&b, value);
    entries_.push_back({tag, 4, 1, b});
  }
  void Pixels(std::vector<uint8_t> pixels) { pixels_ = std::move(pixels); }

  // The strip offset and byte count entries are added here.
  std::vector<uint8_t> Build() const {
    std::vector<Entry> all = entries_;
    std::vector<uint8_t> off, cnt;
    all.push_back({273, 4, 1, {}});
    all.push_back({279, 4, 1, {}});
    std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    uint32_t ifdSize = 2 + 12 * static_cast<uint32_t>(all.size()) + 4;
    uint32_t pixelsAt = 8 + ifdSize;
    uint32_t extraAt = pixelsAt + static_cast<uint32_t>(pixels_.size());
    std::vector<uint8_t> out;
    out.push_back(big_ ? 'M' : 'I');
    out.push_back(big_ ? 'M' : 'I');
    Put16(&out, 42);
    Put32(&out, 8);
    Put16(&out, static_cast<uint16_t>(all.size()));
    std::vector<uint8_t> extra;
    for (const Entry& e : all) {
      Put16(&out, e.tag);
      Put16(&out, e.type);
      Put32(&out, e.count);
      std::vector<uint8_t> value = e.value;
      if (e.tag == 273) Put32(&value, pixelsAt);
      if (e.tag == 279) Put32(&value, static_cast<uint32_t>(pixels_.size()));
      if (value.size() <= 4) {
        value.resize(4, 0);
        out.insert(out.end(), value.begin(), value.end());
      } else {
        Put32(&out, extraAt + static_cast<uint32_t>(extra.size()));
        extra.insert(extra.end(), value.begin(), value.end());
      }
    }
    Put32(&out, 0);
    out.insert(out.end(), pixels_.begin(), pixels_.end());
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
  }

private:
  struct Entry {
    uint16_t tag, type;
    uint32_t count;
    std::vector<uint8_t> value;
  };
  void Put16(std::vector<uint8_t>* b, uint16_t v) const {
    if (big_) {
      b->push_back(static_cast<uint8_t>(v >> 8));
      b->push_back(static_cast<uint8_t>(v));
    } else {
      b->push_back(static_cast<uint8_t>(v));
      b->push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  void Put32(std::vector<uint8_t>* b, uint32_t v) const {
    if (big_) {
      Put16(b, static_cast<uint16_t>(v >> 16));
      Put16(b, static_cast<uint16_t>(v));
    } else {
      Put16(b, static_cast<uint16_t>(v));
      Put16(b, static_cast<uint16_t>(v >> 16));
    }
  }
  bool big_;
  std::vector<Entry> entries_;
  std::vector<uint8_t> pixels_;
};

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

}  // namespace qon_test
