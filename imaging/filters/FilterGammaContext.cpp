// The filter run context and the line conversions.
#include "imaging/filters/FilterGammaContext.h"

#include <algorithm>
#include <new>

// Carries a pair of gamma tables and converts pixel rows between 8-bit encoded samples and 16-bit
// linear ones on a 0 to 4087 scale. The public gamma conversions pick three or four channels at
// compile time and share one decoding and one encoding loop; the 24-bit conversions only move
// bytes and need no table. Rows keep no state between calls, so the caller alone supplies the
// tables, the pixel count and large enough buffers.
FilterGammaContext::FilterGammaContext(double decodeGamma0, double decodeGamma1, double decodeGamma2,
                                       uint8_t decodeGain0, uint8_t decodeGain1, uint8_t decodeGain2,
                                       double encodeGamma0, double encodeGamma1, double encodeGamma2,
                                       uint8_t encodeGain0, uint8_t encodeGain1, uint8_t encodeGain2)
    : ownsTables(1) {
  // The nothrow form turns a failed allocation into a null pointer, so test both tables before
  // dereferencing them for the line conversions, which take references.
  decodeTable = new (std::nothrow) GammaDecodeTable;
  if (decodeTable)
    decodeTable->Init(decodeGamma0, decodeGamma1, decodeGamma2, decodeGain0, decodeGain1, decodeGain2, 0);
  encodeTable = new (std::nothrow) GammaEncodeTable;
  if (encodeTable)
    encodeTable->Init(encodeGamma0, encodeGamma1, encodeGamma2, encodeGain0, encodeGain1, encodeGain2, 0);
}

// ownsTables keeps its default of 0 here, so the destructor leaves both tables alone and they must
// outlive this context.
FilterGammaContext::FilterGammaContext(GammaDecodeTable* decode, GammaEncodeTable* encode)
    : decodeTable(decode), encodeTable(encode) {}

FilterGammaContext::~FilterGammaContext() {
  if (ownsTables) {
    delete decodeTable;
    delete encodeTable;
  }
}

FilterGammaContext& GetFilterGammaContext() {
  // A function-local static is built once even when several threads make the first call together.
  static FilterGammaContext context(1.8, 1.8, 1.8, 255, 255, 255, 1.8, 1.8, 1.8, 255, 255, 255);
  return context;
}

namespace {

// 32-bit pixels decoded into 16-bit pixels of Channels samples (alpha, when
// kept, on the same 12-bit scale).
template <int Channels>
void DecodeLine(const GammaDecodeTable& decode, uint16_t* dst, const uint8_t* src, int32_t count) {
  const uint16_t* t0 = decode.GetTable(0);
  const uint16_t* t1 = decode.GetTable(1);
  const uint16_t* t2 = decode.GetTable(2);
  for (int32_t i = 0; i < count; ++i, src += 4, dst += Channels) {
    dst[0] = t0[src[0]];
    dst[1] = t1[src[1]];
    dst[2] = t2[src[2]];
    // The 7 puts alpha near the middle of its 16-wide step and maps 255 to exactly 4087; 128
    // becomes 2055, and the encoder's shift by 4 gives 128 back.
    if constexpr (Channels == 4) dst[3] = uint16_t(std::min(src[3] * 16 + 7, 4087));
  }
}

// A filter may return samples above 4087, the last table index, so the test must come before the
// lookup.
inline uint8_t Encode(const uint8_t* table, uint16_t v) { return v > 4087 ? 255 : table[v]; }

// 16-bit pixels of Channels samples encoded into 32-bit pixels (alpha, when
// there is one, shifted down; otherwise the destination's is kept).
template <int Channels>
void EncodeLine(const GammaEncodeTable& encode, uint8_t* dst, const uint16_t* src, int32_t count) {
  const uint8_t* t0 = encode.GetTable(0);
  const uint8_t* t1 = encode.GetTable(1);
  const uint8_t* t2 = encode.GetTable(2);
  for (int32_t i = 0; i < count; ++i, src += Channels, dst += 4) {
    dst[0] = Encode(t0, src[0]);
    dst[1] = Encode(t1, src[1]);
    dst[2] = Encode(t2, src[2]);
    // Without the cap a sample of 4096 would shift to 256 and wrap to alpha 0.
    if constexpr (Channels == 4) dst[3] = uint8_t(std::min(src[3] >> 4, 255));
  }
}

}  // namespace

void DecodeLine32To64(const GammaDecodeTable& decode, uint16_t* dst, const uint8_t* src, int32_t count) {
  DecodeLine<4>(decode, dst, src, count);
}

void DecodeLine32To48(const GammaDecodeTable& decode, uint16_t* dst, const uint8_t* src, int32_t count) {
  DecodeLine<3>(decode, dst, src, count);
}

void DropAlpha32To24(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t i = 0; i < count; ++i, src += 4, dst += 3) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
  }
}

void EncodeLine64To32(const GammaEncodeTable& encode, uint8_t* dst, const uint16_t* src, int32_t count) {
  EncodeLine<4>(encode, dst, src, count);
}

void EncodeLine48To32(const GammaEncodeTable& encode, uint8_t* dst, const uint16_t* src, int32_t count) {
  EncodeLine<3>(encode, dst, src, count);
}

void ExpandLine24To32(uint8_t* dst, const uint8_t* src, int32_t count, const uint8_t* alpha, int32_t alphaStride) {
  for (int32_t i = 0; i < count; ++i, src += 3, dst += 4) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    // A stride of 4 with alpha pointing at byte 3 of a 32-bit row takes that row's own alpha:
    // pixel 2 reads byte 11 of the row.
    if (alpha) dst[3] = alpha[int64_t(i) * alphaStride];
  }
}
