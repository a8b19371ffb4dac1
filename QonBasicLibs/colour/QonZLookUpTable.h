// Blend lookup tables of drawable objects and layers.
//
// QonZLookUpTable is a byte table that owns its block or refers to another
// table's bytes (an alias). LookUpTableSet is what a drawable object carries:
// three per-channel blend tables of 65536 bytes (entry d * 256 + s is the
// result for destination value d and source value s; equal tables share one
// block), 256 alpha factors (full strength 0x80007F, so a factor f stands for
// f / 2^23), per-channel source and opacity tables, a type code, and the
// display overlays' map, limits, colours and switches.
//
// The type code: the low byte is the blend mode (2..17), bit 0x800 the HSV
// family (low byte 1: saturation and value curves), bits 0xF000 the
// compositing mode, bit 0x10000 the display rectangle. 4096 needs no tables;
// 4097 and 4098 lay the source over the destination by both alphas.
//
// Pixels are 4 bytes: channels 0, 1, 2 and byte 3 (alpha, or a mask code in
// the mask display).
#pragma once

#include <cstdint>

class QonZFileFormat;

class QonZLookUpTable {
public:
  QonZLookUpTable() = default;
  virtual ~QonZLookUpTable();
  QonZLookUpTable(const QonZLookUpTable&) = delete;
  QonZLookUpTable& operator=(const QonZLookUpTable&) = delete;

  // Frees the owned block and owns size new bytes; false for 0 or no memory.
  bool Alloc(uint32_t size);
  void FreeBuffer();
  // True at once when the table owns its data at this size, else Alloc.
  bool EnsureSize(uint32_t size);
  // Refers to the bytes without owning them; false for null or size 0.
  bool SetAlias(const uint8_t* data, uint32_t size);
  // Both with data, of one size and with equal bytes (two empty tables too).
  bool IsEqual(const QonZLookUpTable& other) const;
  // Fills the 65536 entries for the type's blend mode, mixed with the
  // destination by the opacity table (256 bytes, null: 255); nothing for the
  // HSV family or a table of another size.
  void BuildBlendTable(uint32_t type, const uint8_t* opacity);
  // A copy of the other's bytes (owned), or nothing when it has none.
  bool CopyFrom(const QonZLookUpTable& other);

  const uint8_t* GetData() const { return data_; }
  uint8_t* GetWritableData() { return owned_; }
  uint32_t GetSize() const { return size_; }
  bool IsOwned() const { return owned_ != nullptr && data_ == owned_; }
  bool IsAliasOf(const QonZLookUpTable& other) const { return data_ && !owned_ && data_ == other.data_; }

private:
  uint8_t* owned_ = nullptr;
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
};

// The result of a blend mode for destination d and source s, 0..255.
int32_t BlendModeValue(uint32_t mode, int32_t d, int32_t s);

// Fills a 256-entry curve: identity-like around the pivot p + d, steeper or
// flatter by the strength k (g = 1 + 0.02 k), shifted by d.
void BuildPivotCurve(uint32_t* curve, int32_t pivot, int32_t strength, int32_t shift);

class LookUpTableSet {
public:
  static constexpr uint32_t kFullFactor = 0x80007F;
  static constexpr uint32_t kTypeNone = 4096;
  static constexpr uint32_t kTypeHsv = 0x800;
  static constexpr uint32_t kTypeRect = 0x10000;
  // Size of the stored form that ReadFrom reads.
  static constexpr int32_t kStoredSize = 4 + 6 * 256;

  LookUpTableSet();
  LookUpTableSet(const LookUpTableSet& other);
  LookUpTableSet& operator=(const LookUpTableSet& other);
  ~LookUpTableSet() = default;

  // Blend table 0..2, or the alpha factors for 3; null otherwise.
  const QonZLookUpTable* GetTable(int32_t index) const;
  // One blend table for every channel, no opacity; true.
  bool BuildTables(uint32_t type);
  // Per-channel source and opacity tables (256 bytes or null); false for the
  // HSV family.
  bool BuildChannelTables(uint32_t type, const uint8_t* a0, const uint8_t* a1, const uint8_t* a2,
                          const uint8_t* b0, const uint8_t* b1, const uint8_t* b2);
  // Alpha factors: mode 0 A[i] = floor(i f / 255) * 32897, mode 1 f * 32897
  // above the threshold, else 0; true.
  bool BuildScaleTable(uint8_t mode, uint8_t threshold, uint8_t factor);
  // The stored form (type code, then a0 b0 a1 b1 a2 b2) from a container
  // stream, built with BuildChannelTables: 0, or -1 (a short read, the HSV
  // family).
  int16_t ReadFrom(QonZFileFormat* stream);
  void Assign(const LookUpTableSet& other);

  // Line compositing (LookUpTableSetBlend.cpp). x and y place the line for
  // the display rectangle. False for null lines, compositing modes outside
  // 0x1000..0x9000 and a mask display that writes nothing.
  bool BlendLine(const uint32_t* source, uint32_t* destination, int32_t count, int32_t x, int32_t y) const;
  // One pixel by the same rules (the HSV family included).
  uint32_t BlendPixel(uint32_t source, uint32_t destination) const;
  // 1 after compositing (the over composite for 4097 and 4098, else
  // BlendLine at (0, 0)), 0 for a null line.
  int CompositeLine(const uint32_t* source, uint32_t* destination, int32_t count) const;
  // The mask and trim displays over a scaled source: output pixel i reads
  // source pixel ((firstColumn + i) * numerator) / denominator.
  bool RenderDisplayLine(const uint32_t* source, uint32_t* destination, int32_t count, int32_t numerator,
                         int32_t denominator, int32_t firstColumn, int32_t x, int32_t y) const;
  bool IsDisplayMode() const;

  uint32_t GetType() const { return type_; }
  const uint8_t* GetUpperLimits() const { return upperLimits; }
  const uint8_t* GetUpperColor() const { return upperColor; }
  const uint8_t* GetLowerColor() const { return lowerColor; }
  const uint8_t* GetRangeLow() const { return rangeLow; }
  const uint8_t* GetRangeHigh() const { return rangeHigh; }
  const uint8_t* GetRangeColor() const { return rangeColor; }
  const QonZLookUpTable& GetSourceTable(int32_t c) const { return a_[c]; }
  const QonZLookUpTable& GetOpacityTable(int32_t c) const { return b_[c]; }

  // The display overlays' settings (public: the displays set them directly).
  QonZLookUpTable displayMap;
  uint32_t curveWord = 0x80000000u;
  uint32_t saturationCurve[256] = {};
  uint32_t valueCurve[256] = {};
  uint8_t upperLimits[3] = {255, 255, 255};
  uint8_t upperColor[4] = {255, 255, 255, 255};
  uint8_t lowerColor[4] = {255, 255, 255, 255};
  uint8_t lowerLimit = 0;  // also the mask display's invert switch
  // unread, upper test, lower test, upper on any channel, lower on any
  // channel, range test
  uint8_t switches[6] = {1, 1, 1, 1, 1, 0};
  uint8_t rangeLow[3] = {255, 255, 255};
  uint8_t rangeHigh[3] = {255, 255, 255};
  uint8_t rangeColor[4] = {255, 255, 255, 255};
  int32_t rect[4] = {0, 0, 0, 0};  // left, top, right, bottom
  uint32_t furtherWord = 0x80808080u;

private:
  // BuildTables' work; without computeBlend the blend table is only sized
  // (Assign copies it over).
  bool MakeTables(uint32_t type, bool computeBlend);
  void EnsureAlphaFactors();
  uint32_t Factor(uint8_t alpha) const;
  bool Composite(const uint8_t* s, uint8_t* d, uint32_t mode) const;
  void Over(const uint8_t* s, uint8_t* d) const;
  void HsvPixel(const uint8_t* s, uint8_t* d) const;
  // The display rule for one pixel; false when the mask display writes nothing.
  bool DisplayPixel(const uint8_t* s, uint8_t* d, uint32_t mode) const;
  void MapPixel(const uint8_t* s, uint8_t* d) const;
  bool HasRect() const;

  QonZLookUpTable t_[3];
  QonZLookUpTable alpha_;
  QonZLookUpTable a_[3];
  QonZLookUpTable b_[3];
  uint32_t type_ = kTypeNone;
};
