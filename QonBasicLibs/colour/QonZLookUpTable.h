// A blend lookup table as the tile store's line writer applies it to a run of
// pixels: a type code, three per-channel blend tables of 65536 bytes (entry
// d * 256 + s is the result for destination value d and source value s) and
// 256 alpha factors (full strength 0x80007F, so a factor f stands for
// f / 2^23). The tables are the caller's; this object does not own them.
//
// Pixels are 4 bytes: channels 0, 1, 2 and byte 3, the alpha.
#pragma once

#include <cstdint>

class QonZLookUpTable {
public:
  static constexpr uint32_t kFullFactor = 0x80007F;

  QonZLookUpTable() = default;
  virtual ~QonZLookUpTable() = default;

  void SetType(uint32_t type) { type_ = type; }
  uint32_t GetType() const { return type_; }
  // Blend table of channel 0..2 (65536 bytes) or null.
  void SetBlendTable(int channel, const uint8_t* table);
  // 256 alpha factors indexed by the source alpha, or null.
  void SetAlphaFactors(const uint32_t* factors) { alpha_ = factors; }

  // Paints count source pixels onto the destination pixels and answers 1;
  // nothing for null runs. Types 4097 and 4098 lay the source over the
  // destination by both alphas (no blend table). Otherwise bits 0xF000 pick
  // how the blend table meets the alpha factor a = A[source alpha]:
  //   0x1000  (T[d][s] * a + d * (F - a)) >> 23
  //   0x2000  T[d][(s * a) >> 23]
  //   0x3000  T[d][((255 - s) * a) >> 23]
  //   0x4000  T[d][s + (((255 - s) * (F - a)) >> 23)]
  // Other kinds, or missing tables, leave the destination as it is.
  int TransferRun(const uint32_t* src, uint32_t* dst, int32_t count) const;

private:
  void Over(const uint8_t* s, uint8_t* d) const;

  uint32_t type_ = 4096;
  const uint8_t* blend_[3] = {nullptr, nullptr, nullptr};
  const uint32_t* alpha_ = nullptr;
};
