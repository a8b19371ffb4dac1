// Packed sample layouts.
#include "QonE/bayer/QonEISInputBayerPacked.h"

#include <algorithm>
#include <new>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonE/bayer/QonEISInputBayerBase.h"

namespace QonEPackedLayout {

namespace {

constexpr int16_t kFail = -1;

// The sum is done in 64 bits. An empty span at x0 == width passes, and the readers return 0 for it
// without touching the storage.
bool SpanInRow(int64_t width, int64_t x0, int32_t n) { return x0 >= 0 && n >= 0 && x0 + n <= width; }

// Grows the buffer and does not shrink it, so a caller that passes the same buffer for each line
// reuses its memory. Old contents are not cleared.
bool Reserve(std::vector<uint8_t>* buffer, int64_t bytes) {
  if (buffer == nullptr || bytes < 0) return false;
  if (int64_t(buffer->size()) >= bytes) return true;
  try {
    buffer->resize(size_t(bytes));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The bytes AB CD EF (hex) give ABC and DEF with First and Second, and DAB and EFC with the
// little-endian forms.
inline uint16_t First(const uint8_t* p) { return uint16_t(p[0] << 4 | p[1] >> 4); }
inline uint16_t Second(const uint8_t* p) { return uint16_t((p[1] & 15) << 8 | p[2]); }
inline uint16_t FirstLe(const uint8_t* p) { return uint16_t(p[0] | (p[1] & 15) << 8); }
inline uint16_t SecondLe(const uint8_t* p) { return uint16_t(p[1] >> 4 | p[2] << 4); }

}  // namespace

// Handles a leading odd value, then whole triples, then a trailing even value. With first 3 and n
// 4, value 3 is the second half of triple 1, values 4 and 5 come from triple 2, and value 6 is the
// first half of triple 3.
void UnpackPairs(const uint8_t* bytes, int64_t first, int32_t n, uint16_t* out) {
  int64_t i = first;
  const int64_t end = first + n;
  if (i < end && (i & 1)) {
    *out++ = Second(bytes + 3 * (i >> 1));
    ++i;
  }
  const uint8_t* p = bytes + 3 * (i >> 1);
  for (; i + 1 < end; i += 2, p += 3) {
    out[0] = First(p);
    out[1] = Second(p);
    out += 2;
  }
  // First needs two bytes of the triple, which is what a row of odd width ends in.
  if (i < end) *out = First(p);
}

void UnpackGroups(const uint8_t* bytes, int64_t first, int32_t n, bool littleEndian, uint16_t* out) {
  int64_t g = first / 10;
  // Position within the group: value 23 is position 3 of group 2, the second half of the triple at
  // byte 32 + 3.
  int32_t k = int32_t(first % 10);
  const uint8_t* p = bytes + 16 * g;
  for (int32_t done = 0; done < n;) {
    if (k == 0 && n - done >= 10) {
      // A whole group.
      for (int32_t t = 0; t < 5; ++t) {
        const uint8_t* q = p + 3 * t;
        out[done + 2 * t] = littleEndian ? FirstLe(q) : First(q);
        out[done + 2 * t + 1] = littleEndian ? SecondLe(q) : Second(q);
      }
      done += 10;
      // Stepping by 16 rather than 15 passes over the unused last byte of the group.
      p += 16;
      continue;
    }
    const uint8_t* q = p + 3 * (k >> 1);
    if (k & 1)
      out[done++] = littleEndian ? SecondLe(q) : Second(q);
    else
      out[done++] = littleEndian ? FirstLe(q) : First(q);
    if (++k == 10) {
      k = 0;
      p += 16;
    }
  }
}

int16_t ReadPairSpan(QonZStorage* storage, int64_t rowStart, int64_t width, int64_t x0, int32_t n,
                     std::vector<uint8_t>* buffer, uint16_t* out) {
  if (!SpanInRow(width, x0, n) || rowStart < 0) return kFail;
  if (n == 0) return 0;
  // The span is widened to whole triples. Column 5 with n 4 covers triples 2 to 4, so bytes 6 to
  // 14 are read and unpacking starts at value 1 of the buffer.
  const int64_t t0 = x0 / 2, t1 = (x0 + n + 1) / 2;
  // An odd width ends in an incomplete triple: 7 values take 11 bytes, not 12. The min keeps the
  // read from running into the next row or past the end of the file.
  const int64_t from = 3 * t0, to = std::min(3 * t1, PairRowBytes(width));
  // The extra byte, zeroed below, fills up a triple that the row's end cuts short.
  if (!Reserve(buffer, to - from + 1)) return kFail;
  (*buffer)[size_t(to - from)] = 0;
  const int16_t st = QonEISInputBayerBase::ReadAt(storage, rowStart + from, buffer->data(), to - from);
  if (st != 0) return st;
  UnpackPairs(buffer->data(), x0 - 2 * t0, n, out);
  return 0;
}

int16_t ReadGroupSpan(QonZStorage* storage, int64_t rowStart, int64_t width, int64_t x0, int32_t n, bool littleEndian,
                      std::vector<uint8_t>* buffer, uint16_t* out) {
  if (!SpanInRow(width, x0, n) || rowStart < 0) return kFail;
  if (n == 0) return 0;
  // Rounds out to whole groups: column 23 with n 10 touches groups 2 and 3, so 32 bytes are read
  // and unpacking starts at value 3.
  const int64_t g0 = x0 / 10, g1 = (x0 + n + 9) / 10;
  const int64_t bytes = (g1 - g0) * 16;
  if (!Reserve(buffer, bytes)) return kFail;
  const int16_t st = QonEISInputBayerBase::ReadAt(storage, rowStart + 16 * g0, buffer->data(), bytes);
  if (st != 0) return st;
  UnpackGroups(buffer->data(), x0 - 10 * g0, n, littleEndian, out);
  return 0;
}

int16_t ReadWordSpan(QonZStorage* storage, int64_t rowStart, int64_t width, int64_t x0, int32_t n, bool bigEndian,
                     int32_t shift, uint16_t* out) {
  if (!SpanInRow(width, x0, n) || rowStart < 0) return kFail;
  if (n == 0) return 0;
  const int16_t st = QonEISInputBayerBase::ReadAt(storage, rowStart + 2 * x0, out, 2 * int64_t{n});
  if (st != 0) return st;
  // Converts in place: both bytes of word i are read before out[i] overwrites them, so no second
  // buffer is needed. Building the value from bytes makes the result independent of the host's
  // byte order.
  uint8_t* b = reinterpret_cast<uint8_t*>(out);
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t v = bigEndian ? uint16_t(b[2 * i] << 8 | b[2 * i + 1]) : uint16_t(b[2 * i] | b[2 * i + 1] << 8);
    out[i] = uint16_t(v >> shift);
  }
  return 0;
}

QonZRect CutVisible(const QonZRect& v, const QonZRect& raw) {
  // Right and bottom are exclusive, so the caller tests the pixel at right - 1, bottom - 1. In a
  // raw area of 100 x 100, a right edge of 100 passes and 120 is cut to 100.
  auto inside = [&](int32_t x, int32_t y) { return x >= raw.left && y >= raw.top && x < raw.right && y < raw.bottom; };
  if (inside(v.left, v.top) && inside(v.right - 1, v.bottom - 1)) return v;
  const QonZRect cut = v & raw;
  return cut.IsEmpty() ? QonZRect(0, 0, 0, 0) : cut;
}

int16_t CheckStrips(QonZStorage* storage, const std::vector<int64_t>& offsets, const QonZBuffer<uint32_t>* counts,
                    const std::vector<int64_t>& rowsUsed, int64_t rowBytes) {
  if (storage == nullptr || rowsUsed.size() > offsets.size()) return kFail;
  const int64_t size = storage->GetSize();
  // A count list of another length cannot be matched to the strips and is ignored, leaving the
  // storage size as the limit.
  const bool haveCounts = counts != nullptr && counts->GetCount() == int32_t(offsets.size());
  for (size_t s = 0; s < rowsUsed.size(); ++s) {
    const int64_t need = rowsUsed[s] * rowBytes;
    // A strip that holds no rows is skipped, so its offset and count do not matter.
    if (need <= 0) continue;
    if (haveCounts && int64_t{*counts->At(int32_t(s))} < need) return kFail;
    if (offsets[s] < 0 || offsets[s] + need > size) return kFail;
  }
  return 0;
}

}  // namespace QonEPackedLayout
