// Lossless decoding speed: a two-component 14-bit frame of about 20
// megapixels (2736 x 3648 columns of pairs), decoded row by row, beside
// LibRaw's single-threaded unpack() of the same stream in a DNG.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "codecs/jpeg/QonBHJLossLessDecoder.h"

#if __has_include(<libraw/libraw.h>)
#include <libraw/libraw.h>
// Set only when the LibRaw header is found; otherwise the DNG builder and its benchmark are left
// out and the rest still builds.
#define QON_HAVE_LIBRAW 1
#endif

namespace {

constexpr int kFrameWidth = 2736;  // pairs per row: 5472 samples
constexpr int kHeight = 3648;
constexpr int kPrecision = 14;

// Code lengths of the categories 0 to 16 (a prefix code with room to spare).
constexpr int kLengths[17] = {4, 4, 3, 3, 3, 3, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// Packs bits most significant first. Fewer than 8 bits stay pending between calls, so with at most
// 16 added n never passes 23. Bits already written remain higher in acc, where they do no harm.
struct BitWriter {
  std::vector<uint8_t> out;
  uint64_t acc = 0;
  int n = 0;
  void Put(uint32_t v, int bits) {
    acc = (acc << bits) | (v & ((1u << bits) - 1));
    n += bits;
    while (n >= 8) {
      uint8_t b = static_cast<uint8_t>(acc >> (n - 8));
      out.push_back(b);
      // A 0xFF data byte is followed by a zero so that a decoder does not take it for the start of
      // a marker.
      if (b == 0xFF) out.push_back(0);
      n -= 8;
    }
  }
  void Flush() {
    // Fills the last byte with ones: with 3 bits pending it adds five, the value 31. Going through
    // Put means a final 0xFF is stuffed too.
    if (n) Put((1u << (8 - n)) - 1, 8 - n);
  }
};

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

// Builds the whole JPEG once: Huffman table, lossless frame header, scan header, coded samples and
// end marker. Both benchmarks below use this one stream.
const std::vector<uint8_t>& Stream() {
  static const std::vector<uint8_t> stream = [] {
    // Canonical codes from the lengths.
    uint32_t codes[17];
    std::vector<int> order;
    for (int len = 1; len <= 16; ++len) {
      // Within one length the symbols go in ascending order. The table segment lists them in this
      // same order, from which a decoder rebuilds the codes.
      for (int s = 0; s < 17; ++s) {
        if (kLengths[s] == len) order.push_back(s);
      }
    }
    uint32_t code = 0;
    int prev = kLengths[order[0]];
    for (int s : order) {
      // Moving to a longer length shifts the running code left. Categories 2 to 6 take the 3-bit
      // codes 0 to 4; then 5 becomes 10, so categories 0, 1 and 7 take the 4-bit codes 10, 11 and
      // 12.
      code <<= (kLengths[s] - prev);
      prev = kLengths[s];
      codes[s] = code++;
    }
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xC4};
    // The length counts its own 2 bytes, the table id, 16 length counts and 17 symbols: 36.
    Put16(out, 2 + 1 + 16 + 17);
    out.push_back(0);
    for (int len = 1; len <= 16; ++len) {
      int c = 0;
      for (int s = 0; s < 17; ++s) c += kLengths[s] == len;
      out.push_back(static_cast<uint8_t>(c));
    }
    for (int s : order) out.push_back(static_cast<uint8_t>(s));
    out.insert(out.end(), {0xFF, 0xC3});
    Put16(out, 8 + 3 * 2);
    out.push_back(kPrecision);
    Put16(out, kHeight);
    Put16(out, kFrameWidth);
    out.push_back(2);
    out.insert(out.end(), {1, 0x11, 0, 2, 0x11, 0});
    out.insert(out.end(), {0xFF, 0xDA, 0, 10, 2, 1, 0, 2, 0, 1, 0, 0});
    BitWriter bw;
    uint32_t seed = 12345;
    std::vector<int> prevRow(2 * kFrameWidth, 1 << (kPrecision - 1));
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kFrameWidth; ++x) {
        for (int c = 0; c < 2; ++c) {
          // The fixed seed and wrapping unsigned arithmetic give the same stream on every run.
          seed = seed * 1103515245u + 12345u;
          int noise = static_cast<int>((seed >> 16) & 127) - 64;
          // Values run from 3936 to 8855, well inside the 14-bit range.
          int v = 4000 + ((x + y) & 1023) * 4 + c * 700 + noise;
          // The first pair of the frame is predicted from half the range, 8192. At x == 0 prevRow
          // still holds the row above; further right, the pair to the left has already been
          // overwritten with this row's values.
          int pred = y == 0 && x == 0 ? 1 << (kPrecision - 1) : x == 0 ? prevRow[c] : prevRow[2 * (x - 1) + c];
          prevRow[2 * x + c] = v;
          int d = v - pred;
          int s = 0;
          // The category s is the number of bits in |d|, and is 0 when d is 0.
          for (int a = d < 0 ? -d : d; a; a >>= 1) ++s;
          bw.Put(codes[s], kLengths[s]);
          // Negative differences are stored as d + 2^s - 1, so the top bit tells the sign: with s
          // = 3, 5 is written as 101 and -5 as 010. Category 0 has no extra bits.
          if (s) bw.Put(static_cast<uint32_t>(d > 0 ? d : d + (1 << s) - 1), s);
        }
      }
      // prevRow now holds this row: column 0 of the next row reads it.
    }
    bw.Flush();
    out.insert(out.end(), bw.out.begin(), bw.out.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
  }();
  return stream;
}

void BM_LosslessRows(benchmark::State& state) {
  // Fetched before the loop, so building the stream is not timed.
  const std::vector<uint8_t>& s = Stream();
  std::vector<uint16_t> row(2 * kFrameWidth);
  for (auto _ : state) {
    QonZStorageMemBrowse storage(s.data(), static_cast<int32_t>(s.size()));
    QonBHJLossLessDecoder d;
    if (!d.AttachWithMode(&storage, QON_LOSSLESS_INTERLEAVED, 1)) {
      state.SkipWithError("attach failed");
      return;
    }
    for (int y = 0; y < kHeight; ++y) {
      // Each row overwrites the last in one buffer, so the figure does not include filling a
      // full-size image.
      if (!d.ReadRow(row.data(), 0, 2 * kFrameWidth)) {
        state.SkipWithError("row failed");
        return;
      }
    }
    benchmark::DoNotOptimize(row.data());
  }
  state.counters["MP"] = 2.0 * kFrameWidth * kHeight / 1e6;
}
BENCHMARK(BM_LosslessRows)->Unit(benchmark::kMillisecond);

#ifdef QON_HAVE_LIBRAW
void Le16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Le32(std::vector<uint8_t>& b, uint32_t v) {
  Le16(b, v & 0xFFFF);
  Le16(b, v >> 16);
}

// The stream as the one tile of a minimal CFA DNG.
const std::vector<uint8_t>& Dng() {
  static const std::vector<uint8_t> file = [] {
    const std::vector<uint8_t>& s = Stream();
    struct Entry {
      uint16_t tag, type;
      uint32_t count, value;
    };
    // The DNG describes single samples, so its width is 5472, twice the pair count in the JPEG
    // frame header.
    const uint32_t width = 2 * kFrameWidth;
    std::vector<Entry> e = {{254, 4, 1, 0},          {256, 4, 1, width},       {257, 4, 1, kHeight},
                            {258, 3, 1, kPrecision}, {259, 3, 1, 7},           {262, 3, 1, 32803},
                            {277, 3, 1, 1},          {322, 4, 1, width},       {323, 4, 1, kHeight},
                            {324, 4, 1, 0},          {325, 4, 1, static_cast<uint32_t>(s.size())},
                            {33421, 3, 2, 0x00020002}, {33422, 1, 4, 0x02010100}, {50706, 1, 4, 0x00000401},
                            {50717, 4, 1, (1u << kPrecision) - 1}};
    // An entry count, 12 bytes per entry and the next-directory offset: 15 entries make 186 bytes,
    // so after the 8-byte file header the stream starts at 194.
    uint32_t ifdSize = 2 + 12 * static_cast<uint32_t>(e.size()) + 4;
    uint32_t dataAt = 8 + ifdSize;
    // The tile offset depends on the number of entries, so it is filled in once the list is
    // complete.
    for (Entry& x : e) {
      if (x.tag == 324) x.value = dataAt;
    }
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    Le32(out, 8);
    Le16(out, static_cast<uint32_t>(e.size()));
    for (const Entry& x : e) {
      Le16(out, x.tag);
      Le16(out, x.type);
      Le32(out, x.count);
      // A single 16-bit value sits in the first half of the 4-byte field and the rest is zero.
      // Packed values go out whole: 0x02010100 becomes the bytes 0, 1, 1, 2.
      if (x.type == 3 && x.count == 1) {
        Le16(out, x.value);
        Le16(out, 0);
      } else {
        Le32(out, x.value);
      }
    }
    Le32(out, 0);
    out.insert(out.end(), s.begin(), s.end());
    return out;
  }();
  return file;
}

void BM_LosslessLibRaw(benchmark::State& state) {
  const std::vector<uint8_t>& file = Dng();
  LibRaw proc;
  for (auto _ : state) {
    // Opening parses the file and is kept out of the timing, leaving unpack() as the measured
    // work.
    state.PauseTiming();
    int st = proc.open_buffer(const_cast<uint8_t*>(file.data()), file.size());
    state.ResumeTiming();
    if (st != LIBRAW_SUCCESS || proc.unpack() != LIBRAW_SUCCESS) {
      state.SkipWithError("LibRaw could not unpack the file");
      return;
    }
    benchmark::DoNotOptimize(proc.imgdata.rawdata.raw_alloc);
    state.PauseTiming();
    // Frees what this pass unpacked, so the same object can open the buffer again on the next one.
    proc.recycle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LosslessLibRaw)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
