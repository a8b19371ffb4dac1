// A small CIFF (CRW) writer for the tests: heaps of records, each record
// data, an in-record value (words 0x4000 and up) or a sub-heap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ciff {

using Bytes = std::vector<uint8_t>;

struct Heap;

struct Record {
  uint16_t word = 0;
  Bytes data;                 // data, or the 8 bytes of an in-record value
  std::shared_ptr<Heap> sub;  // a sub-heap instead of data
  // Written as is in place of the computed size / offset when set.
  int64_t forceSize = -1;
  int64_t forceOffset = -1;
};

struct Heap {
  std::vector<Record> records;
  int64_t forceCount = -1;
};

class Writer {
public:
  explicit Writer(bool big = false) : big_(big) {}

  void Put16(Bytes& b, uint32_t v) const {
    if (big_) {
      b.push_back(static_cast<uint8_t>(v >> 8));
      b.push_back(static_cast<uint8_t>(v));
    } else {
      b.push_back(static_cast<uint8_t>(v));
      b.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  void Put32(Bytes& b, uint32_t v) const {
    if (big_) {
      Put16(b, v >> 16);
      Put16(b, v & 0xFFFF);
    } else {
      Put16(b, v & 0xFFFF);
      Put16(b, v >> 16);
    }
  }
  Bytes Shorts(std::initializer_list<uint32_t> v) const {
    Bytes b;
    for (uint32_t x : v) Put16(b, x);
    return b;
  }
  Bytes Longs(std::initializer_list<uint32_t> v) const {
    Bytes b;
    for (uint32_t x : v) Put32(b, x);
    return b;
  }

  // Data area, record table, table count, table offset.
  Bytes HeapBytes(const Heap& h) const {
    Bytes out;
    std::vector<std::pair<uint32_t, uint32_t>> places;
    for (const Record& r : h.records) {
      if (r.word >= 0x4000) {
        places.emplace_back(0, 0);
        continue;
      }
      Bytes d = r.sub ? HeapBytes(*r.sub) : r.data;
      places.emplace_back(static_cast<uint32_t>(d.size()), static_cast<uint32_t>(out.size()));
      out.insert(out.end(), d.begin(), d.end());
      if (out.size() % 2) out.push_back(0);
    }
    uint32_t table = static_cast<uint32_t>(out.size());
    Put16(out, h.forceCount >= 0 ? static_cast<uint32_t>(h.forceCount) : static_cast<uint32_t>(h.records.size()));
    for (size_t i = 0; i < h.records.size(); ++i) {
      const Record& r = h.records[i];
      Put16(out, r.word);
      if (r.word >= 0x4000) {
        Bytes d = r.data;
        d.resize(8);
        out.insert(out.end(), d.begin(), d.end());
      } else {
        Put32(out, r.forceSize >= 0 ? static_cast<uint32_t>(r.forceSize) : places[i].first);
        Put32(out, r.forceOffset >= 0 ? static_cast<uint32_t>(r.forceOffset) : places[i].second);
      }
    }
    Put32(out, table);
    return out;
  }

  Bytes File(const Heap& root) const {
    Bytes out = {static_cast<uint8_t>(big_ ? 'M' : 'I'), static_cast<uint8_t>(big_ ? 'M' : 'I')};
    Put32(out, 26);
    const char* sig = "HEAPCCDR";
    out.insert(out.end(), sig, sig + 8);
    Put32(out, 0x00010002);
    out.resize(26, 0);
    Bytes h = HeapBytes(root);
    out.insert(out.end(), h.begin(), h.end());
    return out;
  }

private:
  bool big_;
};

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace ciff
