// Byte builders for the Photoshop and IPTC tests and fuzz seeds: big-endian
// numbers, "8BIM" blocks, IPTC data sets and whole Photoshop files laid out
// field by field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qon_test {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes* b, uint32_t v) {
  b->push_back(uint8_t(v >> 8));
  b->push_back(uint8_t(v));
}
inline void Put32(Bytes* b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}
inline void Append(Bytes* b, const Bytes& more) { b->insert(b->end(), more.begin(), more.end()); }
inline void Append(Bytes* b, const std::string& text) { b->insert(b->end(), text.begin(), text.end()); }

// One "8BIM" block as a writer lays it out: name padded to even, odd data
// followed by a pad byte (left off with pad = false).
inline Bytes ResourceBlock(uint16_t id, const std::string& name, const Bytes& data, bool pad = true) {
  Bytes b;
  Append(&b, std::string("8BIM"));
  Put16(&b, id);
  b.push_back(uint8_t(name.size()));
  Append(&b, name);
  if ((name.size() + 1) % 2) b.push_back(0);
  Put32(&b, uint32_t(data.size()));
  Append(&b, data);
  if (pad && data.size() % 2) b.push_back(0);
  return b;
}

// One IPTC data set in the standard form, or with lengthOctets > 0 in the
// extended form with that many length octets.
inline Bytes IptcDataSet(uint8_t record, uint8_t dataSet, const Bytes& data, int lengthOctets = 0) {
  Bytes b = {0x1C, record, dataSet};
  if (lengthOctets == 0) {
    Put16(&b, uint32_t(data.size()));
  } else {
    Put16(&b, 0x8000u | uint32_t(lengthOctets));
    for (int i = lengthOctets - 1; i >= 0; --i) b.push_back(i < 8 ? uint8_t(uint64_t(data.size()) >> (8 * i)) : 0);
  }
  Append(&b, data);
  return b;
}

struct PsdLayout {
  uint16_t version = 1;
  uint16_t channels = 3;
  uint32_t rows = 4;
  uint32_t columns = 5;
  uint16_t depth = 8;
  uint16_t colorMode = 3;
  Bytes colorModeData;
  Bytes resources;
  Bytes layerMask;
  uint16_t compression = 0;
  Bytes image;  // composite data as stored (for RLE: count table and rows)
};

inline Bytes PsdFile(const PsdLayout& f) {
  Bytes b;
  Append(&b, std::string("8BPS"));
  Put16(&b, f.version);
  b.insert(b.end(), 6, 0);
  Put16(&b, f.channels);
  Put32(&b, f.rows);
  Put32(&b, f.columns);
  Put16(&b, f.depth);
  Put16(&b, f.colorMode);
  for (const Bytes* s : {&f.colorModeData, &f.resources, &f.layerMask}) {
    Put32(&b, uint32_t(s->size()));
    Append(&b, *s);
  }
  Put16(&b, f.compression);
  Append(&b, f.image);
  return b;
}

}  // namespace qon_test
