// The JPEG encoder's parameter block: kind 1 scales the base quantisation
// tables by a quality; kind 2 carries explicit tables (those of a decoded
// file, so that it can be encoded again with the same tables).
#pragma once

#include <cstdint>

// Parameter kinds.
constexpr int32_t QON_JPEG_PARAMS_QUALITY = 1;
constexpr int32_t QON_JPEG_PARAMS_TABLES = 2;

struct JpegEncodeParams {
  // 1: scale the base tables by the quality; 2: use the tables below.
  int32_t kind = QON_JPEG_PARAMS_QUALITY;
  // Kind 1: 0..100 as the caller means it; below 1 counts as 1.
  int32_t quality = 0;
  // Kind 2: quantisation tables in natural order.
  int16_t tables[4][64] = {};
  int32_t tableCount = 0;
  // Kind 2: must equal the frame's colour kind and component count.
  int32_t colourKind = 0;
  // Kind 2: sample precision to announce (8 gives 8-bit tables).
  int32_t precision = 0;
  int32_t componentCount = 0;
  // Kind 2: quantisation table index of components 0..3.
  int32_t tableSelectors[4] = {};
};

// A quality outside 0..100 gives false and leaves the block alone; otherwise
// the whole block is cleared, kind 1 and the quality stored.
inline bool InitJpegEncodeParams(JpegEncodeParams* params, int32_t quality) {
  if (params == nullptr || quality < 0 || quality > 100) return false;
  *params = JpegEncodeParams();
  params->kind = 1;
  params->quality = quality;
  return true;
}
