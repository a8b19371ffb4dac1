// Pixel-format line conversions.
#include "QonE/server/QonEConvertLine.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "QonBasicLibs/colour/QonZColorConversionBlock.h"
#include "QonBasicLibs/core/QonZSpinLock.h"

namespace {

// Scales lines of pixels from one set of channel maxima to another while changing sample width,
// channel count or channel order. All but two of the line wrappers pick a layout through template
// arguments and share one general loop, which applies a ChannelScale to each channel. The 48-to-32
// path chooses between a byte copy, a reciprocal and a table shared by the whole process under a
// lock; the 32-to-48 path chooses between a limit, a table built once and the exact quotient. The
// two colour-conversion entries only forward to the block.
inline uint32_t MaxOf(uint64_t m, int c) { return uint32_t(m >> (16 * c)) & 0xFFFF; }

// One channel's scaling of the general rule, decided once per line.
struct ChannelScale {
  uint32_t s = 0, t = 0;
  uint32_t Apply(uint32_t v) const {
    // Testing equality first keeps the division for unequal maxima, and the zero test after it
    // keeps s = 0 from being a divisor.
    if (s == t) return std::min(v, t);
    if (s == 0) return 0;
    // 128 of 255 towards 4095 gives 524160 / 255 = 2055. A sample above s is capped only after
    // scaling: 300 of 255 would give 4817 and becomes 4095.
    return uint32_t(std::min<uint64_t>(uint64_t(v) * t / s, t));
  }
};

// Source and target layout of one routine: sample type and stride, which
// target channel each source channel goes to, and what becomes of alpha.
enum class Alpha { kNone, kSetMax, kConvert };

// The strides count samples, not bytes. kConvert reads in[3] and so needs a source stride of 4;
// both kSetMax and kConvert write out[3] and need a target stride of 4.
template <class S, int kSrcStride, class T, int kDstStride, Alpha kAlpha, bool kSwap>
void ConvertGeneral(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax) {
  if (count < 1) return;
  ChannelScale c[4];
  for (int k = 0; k < 4; ++k) c[k] = {MaxOf(sourceMax, k), MaxOf(targetMax, k)};
  const S* in = static_cast<const S*>(source);
  T* out = static_cast<T*>(target);
  const T alphaMax = T(MaxOf(targetMax, 3));
  for (int32_t i = 0; i < count; ++i, in += kSrcStride, out += kDstStride) {
    // The scale is chosen by the source channel k, also when swapped. Apply never exceeds the
    // target maximum, so the cast to T loses nothing as long as that maximum fits T.
    for (int k = 0; k < 3; ++k) out[kSwap ? 2 - k : k] = T(c[k].Apply(in[k]));
    if constexpr (kAlpha == Alpha::kSetMax) out[3] = alphaMax;
    if constexpr (kAlpha == Alpha::kConvert) out[3] = T(c[3].Apply(in[3]));
  }
}

// ---- 48 to 32 ----
// 31-bit reciprocal of S and the rounding term (S - 1) / 2 of one channel.
struct Reciprocal {
  // With 16-bit maxima, limited * t + h stays below 2^32 and r below 2^31 for every s that Set
  // accepts above 1, so the product in Apply fits 64 bits.
  uint64_t s = 1, t = 0, h = 0, r = 0;
  void Set(uint32_t source, uint32_t target) {
    s = source;
    t = target;
    h = source > 0 ? (source - 1) / 2 : 0;
    r = source > 1 ? (uint64_t(1) << 31) / source : 0x7FFFFFFF;
  }
  uint8_t Apply(uint32_t v) const {
    const uint64_t limited = std::min<uint64_t>(v, s);
    // The rounding term also makes up for the truncated reciprocal. With s = 65535 and t = 255, r
    // is 32768 and white gives (16711425 + 32767) * 32768 >> 31 = 255; without h it would give
    // 254.
    return uint8_t(((limited * t + h) * r) >> 31);
  }
};

// The process-wide table of the 48-to-32 conversion for maxima up to 4095:
// entry[i] byte c is channel c's value of the sample i. Rebuilt (and read)
// under its lock whenever a line comes with other maxima.
constexpr uint32_t kTable32Size = 4096;
struct Table32 {
  uint8_t entries[kTable32Size][4] = {};
  // Source maxima in 0-2, target maxima in 3-5, describing what the entries hold. They start at
  // zero, which no line reaching the table can match, because equal maxima are handled earlier;
  // the first such line therefore builds the table.
  uint32_t maxima[6] = {};
  uint8_t lock = 0;
};
Table32 g_table32;

// The caller must hold the table's lock. With s = 4095 and t = 255, sample 2048 becomes (2047 +
// 522240) / 4095 = 128.
void BuildTable32(const uint32_t src[3], const uint32_t dst[3]) {
  for (int c = 0; c < 3; ++c) {
    const uint32_t s = src[c], t = dst[c];
    if (s >= kTable32Size) continue;  // such a channel takes the reciprocal
    const uint64_t h = s > 0 ? (s - 1) / 2 : 0;
    // Entries above s keep values from an earlier build, so readers must limit the sample to s
    // before indexing.
    for (uint32_t i = 0; i <= s; ++i) g_table32.entries[i][c] = s > 0 ? uint8_t((h + uint64_t(i) * t) / s) : 0;
  }
  for (int c = 0; c < 3; ++c) {
    // Maxima of skipped channels are recorded too; otherwise a line mixing small and large maxima
    // would never match and would rebuild the table each time.
    g_table32.maxima[c] = src[c];
    g_table32.maxima[3 + c] = dst[c];
  }
}

template <int kSrcStride>
void Convert16To32(const uint16_t* in, uint8_t* out, int32_t count, uint64_t sourceMax, uint64_t targetMax,
                   bool convertAlpha) {
  uint32_t src[3], dst[3];
  for (int c = 0; c < 3; ++c) {
    src[c] = MaxOf(sourceMax, c);
    dst[c] = MaxOf(targetMax, c);
  }
  const ChannelScale alpha{MaxOf(sourceMax, 3), MaxOf(targetMax, 3)};
  const uint8_t alphaByte = uint8_t(MaxOf(targetMax, 3));
  // The fourth sample is read only with convertAlpha, which a three-sample source must leave off:
  // p[3] would belong to the next pixel or lie past the line.
  auto putAlpha = [&](const uint16_t* p, uint8_t* o) { o[3] = convertAlpha ? uint8_t(alpha.Apply(p[3])) : alphaByte; };

  // Equal maxima need no scaling and return before the shared table is touched.
  if (src[0] == dst[0] && src[1] == dst[1] && src[2] == dst[2]) {
    for (int32_t i = 0; i < count; ++i, in += kSrcStride, out += 4) {
      for (int c = 0; c < 3; ++c) out[c] = uint8_t(in[c]);
      putAlpha(in, out);
    }
    return;
  }
  Reciprocal rc[3];
  for (int c = 0; c < 3; ++c) rc[c].Set(src[c], dst[c]);
  // With no channel small enough for the table, the line avoids the lock, so such lines can run in
  // parallel.
  if (src[0] >= kTable32Size && src[1] >= kTable32Size && src[2] >= kTable32Size) {
    for (int32_t i = 0; i < count; ++i, in += kSrcStride, out += 4) {
      for (int c = 0; c < 3; ++c) out[c] = rc[c].Apply(in[c]);
      putAlpha(in, out);
    }
    return;
  }
  // The guard stays in force through the pixel loops, not just the rebuild: another line with
  // other maxima could otherwise overwrite entries while this one reads them.
  QonZSpinLockGuard guard(&g_table32.lock);
  bool same = true;
  for (int c = 0; c < 3; ++c) same = same && g_table32.maxima[c] == src[c] && g_table32.maxima[3 + c] == dst[c];
  if (!same) BuildTable32(src, dst);
  const bool inTable[3] = {src[0] < kTable32Size, src[1] < kTable32Size, src[2] < kTable32Size};
  if (inTable[0] && inTable[1] && inTable[2] && !convertAlpha) {
    // The usual case (every channel from the table, alpha the target's
    // maximum): one 4-byte store a pixel, no test per channel.
    const uint8_t(*e)[4] = g_table32.entries;
    for (int32_t i = 0; i < count; ++i, in += kSrcStride, out += 4) {
      const uint8_t pixel[4] = {e[std::min<uint32_t>(in[0], src[0])][0], e[std::min<uint32_t>(in[1], src[1])][1],
                                e[std::min<uint32_t>(in[2], src[2])][2], alphaByte};
      std::memcpy(out, pixel, 4);
    }
    return;
  }
  // Reached when channels differ in kind, for example source maxima 4095, 65535, 4095: channels 0
  // and 2 use the table and channel 1 the reciprocal.
  for (int32_t i = 0; i < count; ++i, in += kSrcStride, out += 4) {
    for (int c = 0; c < 3; ++c)
      out[c] = inTable[c] ? g_table32.entries[std::min<uint32_t>(in[c], src[c])][c] : rc[c].Apply(in[c]);
    putAlpha(in, out);
  }
}

// ---- 32 to 48 ----
uint16_t g_table4087[256];
// Lines may be converted on several threads; call_once lets one build the table while the others
// wait, and later reads need no lock because it never changes.
std::once_flag g_table4087Once;

void BuildTable4087() {
  // 128 gives 523136 / 255 = 2051 and 255 gives exactly 4087, the same values as ChannelScale, so
  // the table only saves the division.
  for (uint32_t i = 0; i < 256; ++i) g_table4087[i] = uint16_t(4087 * i / 255);
}

template <bool kSwap>
void Convert32To48(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax) {
  if (count < 1) return;
  const uint8_t* in = static_cast<const uint8_t*>(source);
  uint16_t* out = static_cast<uint16_t*>(target);
  uint32_t src[3], dst[3];
  for (int c = 0; c < 3; ++c) {
    src[c] = MaxOf(sourceMax, c);
    dst[c] = MaxOf(targetMax, c);
  }
  // Maps a source channel to its target position; the maxima keep following the source channel.
  auto to = [](int c) { return kSwap ? 2 - c : c; };
  if (src[0] == dst[0] && src[1] == dst[1] && src[2] == dst[2]) {
    for (int32_t i = 0; i < count; ++i, in += 4, out += 3)
      for (int c = 0; c < 3; ++c) out[to(c)] = uint16_t(std::min<uint32_t>(in[c], dst[c]));
    return;
  }
  if (src[0] == 255 && src[1] == 255 && src[2] == 255 && dst[0] == 4087 && dst[1] == 4087 && dst[2] == 4087) {
    std::call_once(g_table4087Once, BuildTable4087);
    for (int32_t i = 0; i < count; ++i, in += 4, out += 3)
      for (int c = 0; c < 3; ++c) out[to(c)] = g_table4087[in[c]];
    return;
  }
  // The exact quotient: a truncated reciprocal would bring white (255 of
  // 255) to one below the target's maximum.
  ChannelScale sc[3];
  for (int c = 0; c < 3; ++c) sc[c] = {src[c], dst[c]};
  for (int32_t i = 0; i < count; ++i, in += 4, out += 3)
    for (int c = 0; c < 3; ++c) out[to(c)] = uint16_t(sc[c].Apply(in[c]));
}

}  // namespace

void ConvertLine48To32(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax) {
  // An empty line stops here, before Convert16To32 could take the lock and rebuild the table for
  // nothing.
  if (count < 1) return;
  Convert16To32<3>(static_cast<const uint16_t*>(source), static_cast<uint8_t*>(target), count, sourceMax,
                   targetMax, false);
}

void ConvertLine64To32(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax) {
  // The general rule truncates where the 48-to-32 form rounds: 2048 of 4095 towards 255 gives 127
  // here and 128 there.
  ConvertGeneral<uint16_t, 4, uint8_t, 4, Alpha::kConvert, false>(source, target, count, sourceMax, targetMax);
}

void ConvertLine48To64(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax) {
  ConvertGeneral<uint16_t, 3, uint16_t, 4, Alpha::kSetMax, false>(source, target, count, sourceMax, targetMax);
}

void ConvertLine64To64(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax) {
  ConvertGeneral<uint16_t, 4, uint16_t, 4, Alpha::kConvert, false>(source, target, count, sourceMax, targetMax);
}

void ConvertLine32To48(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax) {
  Convert32To48<false>(source, target, count, sourceMax, targetMax);
}

void ConvertLine32To48Swapped(const void* source, void* target, int32_t count, uint64_t sourceMax,
                              uint64_t targetMax) {
  ConvertGeneral<uint8_t, 4, uint16_t, 3, Alpha::kNone, true>(source, target, count, sourceMax, targetMax);
}

void ConvertLine32To64(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax) {
  ConvertGeneral<uint8_t, 4, uint16_t, 4, Alpha::kConvert, false>(source, target, count, sourceMax, targetMax);
}

void ConvertLine64To48(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax) {
  ConvertGeneral<uint16_t, 4, uint16_t, 3, Alpha::kNone, false>(source, target, count, sourceMax, targetMax);
}

void ConvertLine24To48(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax) {
  ConvertGeneral<uint8_t, 3, uint16_t, 3, Alpha::kNone, false>(source, target, count, sourceMax, targetMax);
}

void ConvertLine24To64(const void* source, void* target, int32_t count, uint64_t sourceMax, uint64_t targetMax) {
  ConvertGeneral<uint8_t, 3, uint16_t, 4, Alpha::kSetMax, false>(source, target, count, sourceMax, targetMax);
}

int16_t ApplyColorConversionLine48(QonZColorConversionBlock* block, uint16_t* line, int32_t count,
                                   uint8_t matrixFlag, uint8_t curveFlag) {
  // Without a block or pixels the line stays unchanged and the result is still 0, so 0 alone does
  // not show that a conversion ran.
  if (!block || count < 1) return 0;
  return block->ConvertPixels16(line, count, 0, matrixFlag != 0, curveFlag != 0, 3);
}

int16_t ApplyColorConversionLine64(QonZColorConversionBlock* block, uint16_t* line, int32_t count,
                                   uint8_t matrixFlag, uint8_t curveFlag) {
  if (!block || count < 1) return 0;
  // Differs from the 48 variant only in the last argument, the number of samples a pixel.
  return block->ConvertPixels16(line, count, 0, matrixFlag != 0, curveFlag != 0, 4);
}
