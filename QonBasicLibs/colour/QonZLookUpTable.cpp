// Byte tables, blend-mode tables, alpha factors and the stored table set.
#include "QonBasicLibs/colour/QonZLookUpTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZFileFormat.h"

namespace {

// Builds and holds the byte tables for blending pixels: one 256 x 256 result table per channel,
// 256-entry channel tables and a table of scaled alpha factors. A QonZLookUpTable either owns its
// buffer or is an alias, a plain pointer to bytes held elsewhere, and the set uses aliases to
// store equal channel tables once. BuildTables makes one blend table for the three channels, while
// BuildChannelTables, also reached through ReadFrom, first stores the given tables and then
// computes blend tables from them. Aliases are not counted, so they have to be set again whenever
// their owner reallocates.
constexpr uint32_t kBlendBytes = 65536;
constexpr uint32_t kChannelBytes = 256;
constexpr uint32_t kStep = 32897;  // 2^23 / 255, rounded up

// A table of nothing but 255 has no effect as an opacity, so BuildChannelTables stores it as an
// empty one.
bool AllFull(const uint8_t* t) {
  for (uint32_t i = 0; i < kChannelBytes; ++i)
    if (t[i] != 255) return false;
  return true;
}

int32_t Clamp255(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255)); }

// A double limited to 0..255 before it becomes a byte (NaN gives 0).
int32_t ByteOf(double v) {
  // The range is tested before the cast because converting a double that does not fit the integer
  // is undefined.
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : static_cast<int32_t>(v);
}

}  // namespace

QonZLookUpTable::~QonZLookUpTable() { delete[] owned_; }

// The old buffer goes first, so after a failure or a size of 0 the table is empty rather than
// unchanged.
bool QonZLookUpTable::Alloc(uint32_t size) {
  FreeBuffer();
  if (size == 0) return false;
  owned_ = new (std::nothrow) uint8_t[size];
  if (!owned_) return false;
  std::memset(owned_, 0, size);
  data_ = owned_;
  size_ = size;
  return true;
}

void QonZLookUpTable::FreeBuffer() {
  delete[] owned_;
  owned_ = nullptr;
  data_ = nullptr;
  size_ = 0;
}

// An owned buffer of the right size keeps its contents and address. An alias is replaced by a
// zeroed buffer of its own, so writing cannot reach the bytes it shared.
bool QonZLookUpTable::EnsureSize(uint32_t size) { return (IsOwned() && size_ == size) || Alloc(size); }

// Refused input leaves the table as it was. Otherwise the own buffer is freed first, so data must
// not point into it.
bool QonZLookUpTable::SetAlias(const uint8_t* data, uint32_t size) {
  if (!data || size == 0) return false;
  delete[] owned_;
  owned_ = nullptr;
  data_ = data;
  size_ = size;
  return true;
}

bool QonZLookUpTable::IsEqual(const QonZLookUpTable& other) const {
  if (size_ == 0 && other.size_ == 0) return true;
  if (!data_ || !other.data_ || size_ != other.size_) return false;
  // Aliases of one buffer compare equal by address, without reading the bytes.
  return data_ == other.data_ || std::memcmp(data_, other.data_, size_) == 0;
}

// Makes an owned copy even when the source is an alias; copying an empty table empties this one
// and counts as success.
bool QonZLookUpTable::CopyFrom(const QonZLookUpTable& other) {
  if (!other.data_) {
    FreeBuffer();
    return true;
  }
  if (&other == this) return true;
  if (!EnsureSize(other.size_)) return false;
  std::memcpy(owned_, other.data_, size_);
  return true;
}

// Returns the blend at full opacity for row value d and column value s, both expected in 0..255.
// Modes 5 and 7 are one formula with different switches: 5 branches on d, 7 on s.
int32_t BlendModeValue(uint32_t mode, int32_t d, int32_t s) {
  switch (mode) {
    case 3: return s * d / 255;
    case 4: return 255 - (255 - s) * (255 - d) / 255;
    case 5: return Clamp255(d < 128 ? s * d / 127 : s + (255 - s) * (d - 128) / 127);
    case 6: {
      // The exponent runs from 2 at s = 0 through 1 at s = 128 to 0.5 at s = 255, so d = 64 with s
      // = 255 gives 255 * sqrt(64 / 255) = 127.
      const double e = s > 128 ? std::pow(2.0, (128 - s) / 127.0) : std::pow(2.0, (128 - s) / 128.0);
      return ByteOf(255 * std::pow(d * 0.00392156862745098, e));
    }
    case 7: return Clamp255(s < 128 ? s * d / 127 : s + (255 - s) * (d - 128) / 127);
    // The first test avoids a division by zero, as do the tests for s = 0 in modes 9 and 17. With
    // d = 50 and s = 155 the result is 50 * 255 / 100 = 127.
    case 8: return s == 255 ? (d > 0 ? 255 : 0) : Clamp255(d * 255 / (255 - s));
    case 9: return s == 0 ? (d == 255 ? 255 : 0) : Clamp255((s + d - 255) * 255 / s);
    case 10: return std::min(s, d);
    case 11: return std::max(s, d);
    case 12: return std::abs(s - d);
    case 13: return Clamp255(d + (255 - 2 * d) * s / 255);
    case 14: return std::min(255, s + d);
    case 15: return std::max(0, d - s);
    case 17: return s == 0 ? 255 : Clamp255(d * 255 / s);
    default: return s;  // 2, 16 (normal) and unknown modes
  }
}

void QonZLookUpTable::BuildBlendTable(uint32_t type, const uint8_t* opacity) {
  // Only an owned table of full size is written; filling an alias would change the table it points
  // to.
  if ((type & LookUpTableSet::kTypeHsv) || !owned_ || size_ != kBlendBytes) return;
  const uint32_t mode = type & 0xFF;
  for (int32_t d = 0; d < 256; ++d) {
    const int32_t o = opacity ? opacity[d] : 255;
    uint8_t* row = owned_ + d * 256;
    // Opacity is looked up by d and mixes the result back towards d: mode 2 with o = 128, d = 100,
    // s = 200 gives (25600 + 12700) / 255 = 150.
    for (int32_t s = 0; s < 256; ++s) row[s] = static_cast<uint8_t>(Clamp255((o * BlendModeValue(mode, d, s) + (255 - o) * d) / 255));
  }
}

void BuildPivotCurve(uint32_t* curve, int32_t pivot, int32_t strength, int32_t shift) {
  const int32_t m = std::clamp(pivot + shift, 0, 255);
  // Strength 0 gives exponent 1; a larger one bends values away from the pivot. Pivot 160,
  // strength 50 and shift 0 give exponent 2, so 80 becomes 160 * 0.25 = 40 and 200 becomes 255 -
  // 31 = 224.
  const double g = 1 + 0.02 * strength;
  for (int32_t i = 0; i < 256; ++i) {
    int64_t v;
    // The strict comparisons also prevent a zero divisor: no i lies below m = 0 or above m = 255.
    if (i < m) {
      v = static_cast<int64_t>(m * std::pow(double(i) / m, g)) + shift;
    } else if (i > m) {
      const int32_t j = 255 - i;
      v = 255 + shift - static_cast<int64_t>((255 - m) * std::pow(double(j) / (255 - m), g));
    } else {
      v = m + shift;
    }
    curve[i] = static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255));
  }
}

LookUpTableSet::LookUpTableSet() = default;

LookUpTableSet::LookUpTableSet(const LookUpTableSet& other) { Assign(other); }

LookUpTableSet& LookUpTableSet::operator=(const LookUpTableSet& other) {
  if (this != &other) Assign(other);
  return *this;
}

const QonZLookUpTable* LookUpTableSet::GetTable(int32_t index) const {
  if (index >= 0 && index < 3) return &t_[index];
  return index == 3 ? &alpha_ : nullptr;
}

void LookUpTableSet::EnsureAlphaFactors() {
  // An existing table is kept, so factors set by BuildScaleTable survive later table builds.
  if (alpha_.GetData() || !alpha_.Alloc(256 * 4)) return;
  auto* a = reinterpret_cast<uint32_t*>(alpha_.GetWritableData());
  // Entry 255 becomes 8388735, just over 2^23, so the rounded-up step keeps full alpha from
  // falling short of one.
  for (uint32_t k = 0; k < 256; ++k) a[k] = k * kStep;
}

bool LookUpTableSet::BuildTables(uint32_t type) { return MakeTables(type, true); }

// Assign passes false for computeBlend because it overwrites the blend table straight afterwards.
bool LookUpTableSet::MakeTables(uint32_t type, bool computeBlend) {
  type_ = type;
  if (type == kTypeNone) return true;
  if (t_[0].EnsureSize(kBlendBytes)) {
    t_[1].SetAlias(t_[0].GetData(), kBlendBytes);
    t_[2].SetAlias(t_[0].GetData(), kBlendBytes);
  }
  if (a_[0].EnsureSize(kChannelBytes)) {
    std::memset(a_[0].GetWritableData(), 255, kChannelBytes);
    a_[1].SetAlias(a_[0].GetData(), kChannelBytes);
    a_[2].SetAlias(a_[0].GetData(), kChannelBytes);
    b_[1].SetAlias(a_[0].GetData(), kChannelBytes);
    b_[2].SetAlias(a_[0].GetData(), kChannelBytes);
  }
  if (computeBlend) t_[0].BuildBlendTable(type, nullptr);
  EnsureAlphaFactors();
  // A non-zero word requests the default curves; clearing it lets later calls keep curves that
  // were changed since.
  if (curveWord != 0) {
    curveWord = 0;
    BuildPivotCurve(saturationCurve, 82, 0, 0);
    BuildPivotCurve(valueCurve, 160, 0, 0);
  }
  return true;
}

bool LookUpTableSet::BuildChannelTables(uint32_t type, const uint8_t* a0, const uint8_t* a1, const uint8_t* a2,
                                        const uint8_t* b0, const uint8_t* b1, const uint8_t* b2) {
  type_ = type;
  if (type & kTypeHsv) return false;
  const uint8_t* as[3] = {a0, a1, a2};
  const uint8_t* bs[3] = {b0, b1, b2};
  auto fill = [](QonZLookUpTable* group, const uint8_t* const* given) {
    for (int c = 0; c < 3; ++c) {
      if (given[c] && !AllFull(given[c]) && group[c].Alloc(kChannelBytes))
        std::memcpy(group[c].GetWritableData(), given[c], kChannelBytes);
      else
        group[c].FreeBuffer();
    }
    // A table equal to an earlier channel's shares its bytes.
    for (int c = 1; c < 3; ++c)
      for (int e = 0; e < c; ++e)
        if (group[c].GetData() && group[e].IsOwned() && group[c].IsEqual(group[e])) {
          // Sharing is offered only by tables that own their bytes, so an alias points directly at
          // an owner and not at another alias.
          group[c].SetAlias(group[e].GetData(), kChannelBytes);
          break;
        }
  };
  fill(a_, as);
  fill(b_, bs);
  // Needs b_ filled first: its tables are the opacities, and an empty one passes null, which
  // BuildBlendTable takes as 255 throughout.
  for (int c = 0; c < 3; ++c)
    if (t_[c].EnsureSize(kBlendBytes)) t_[c].BuildBlendTable(type, b_[c].GetData());
  for (int c = 1; c < 3; ++c)
    for (int e = 0; e < c; ++e)
      if (t_[e].IsOwned() && t_[c].IsEqual(t_[e])) {
        // SetAlias frees the duplicate, which saves 65536 bytes for each channel that matches an
        // earlier one.
        t_[c].SetAlias(t_[e].GetData(), kBlendBytes);
        break;
      }
  EnsureAlphaFactors();
  return true;
}

bool LookUpTableSet::BuildScaleTable(uint8_t mode, uint8_t threshold, uint8_t factor) {
  EnsureAlphaFactors();
  auto* a = reinterpret_cast<uint32_t*>(alpha_.GetWritableData());
  if (!a) return true;
  for (uint32_t i = 0; i < 256; ++i) {
    // Mode 0 scales the ramp: i = 128 with factor 100 gives 12800 / 255 = 50 steps. Mode 1 is a
    // hard switch above the threshold, and other modes leave the entries alone.
    if (mode == 0)
      a[i] = (i * factor / 255) * kStep;
    else if (mode == 1)
      a[i] = i > threshold ? uint32_t{factor} * kStep : 0;
  }
  return true;
}

int16_t LookUpTableSet::ReadFrom(QonZFileFormat* stream) {
  if (!stream) return -1;
  uint8_t bytes[kStoredSize];
  if (stream->ReadData(bytes, kStoredSize) != 0) return -1;
  const uint32_t type = stream->GetUInt32(bytes);
  const uint8_t* t = bytes + 4;
  // After the four type bytes the tables alternate by channel, a0, b0, a1, b1, a2, b2, at 256
  // bytes each, while the parameters take the three a tables first.
  return BuildChannelTables(type, t, t + 512, t + 1024, t + 256, t + 768, t + 1280) ? 0 : -1;
}

void LookUpTableSet::Assign(const LookUpTableSet& other) {
  if (this == &other) return;
  MakeTables(other.type_, false);
  t_[0].CopyFrom(other.t_[0]);
  alpha_.CopyFrom(other.alpha_);
  for (int c = 1; c < 3; ++c) {
    // An alias is pointed at this set's own first table; copying the pointer would tie this set to
    // a buffer that the other one may free.
    if (other.t_[c].IsAliasOf(other.t_[0]))
      t_[c].SetAlias(t_[0].GetData(), t_[0].GetSize());
    else
      t_[c].CopyFrom(other.t_[c]);
  }
  // Copied after MakeTables, which may have cleared the word and rebuilt the curves.
  curveWord = other.curveWord;
  std::memcpy(saturationCurve, other.saturationCurve, sizeof saturationCurve);
  std::memcpy(valueCurve, other.valueCurve, sizeof valueCurve);
  std::memcpy(upperLimits, other.upperLimits, sizeof upperLimits);
  std::memcpy(upperColor, other.upperColor, sizeof upperColor);
  std::memcpy(lowerColor, other.lowerColor, sizeof lowerColor);
  lowerLimit = other.lowerLimit;
  std::memcpy(switches, other.switches, sizeof switches);
  std::memcpy(rangeLow, other.rangeLow, sizeof rangeLow);
  std::memcpy(rangeHigh, other.rangeHigh, sizeof rangeHigh);
  std::memcpy(rangeColor, other.rangeColor, sizeof rangeColor);
  std::memcpy(rect, other.rect, sizeof rect);
  furtherWord = other.furtherWord;
  displayMap.CopyFrom(other.displayMap);
}
