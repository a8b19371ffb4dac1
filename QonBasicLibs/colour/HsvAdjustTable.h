// Hue, saturation and value curves that depend on the pixel's colour: the
// hue curve is chosen by the pixel's saturation and value, the saturation
// curve by its hue and value, the value curve by its hue and saturation,
// blending the four neighbouring curves bilinearly. Curves are byte maps
// built from a gamma, a contrast power and its pivot; a null map is the
// identity. Tables are filled line by line, from "[HTBL]", "[STBL]" and
// "[VTBL]" sections of a table file or by the owner, each line scaled by a
// strength (255: as given).
//
// Bands: hue x / 8 (32 bands, circular), saturation and value x / 16 (16
// bands, the last its own neighbour). Pixels are blue, green, red and a
// fourth byte left alone.
#pragma once

#include <cstdint>

struct HsvAdjustEntry {
  HsvAdjustEntry() = default;
  ~HsvAdjustEntry();
  HsvAdjustEntry(const HsvAdjustEntry&) = delete;
  HsvAdjustEntry& operator=(const HsvAdjustEntry&) = delete;

  // Builds the map for the parameters, or frees it when they are the
  // identity; a map equal to the identity is freed as well.
  void BuildMap(double g, double c, uint8_t pivot);
  uint8_t Map(uint8_t x) const { return map ? map[x] : x; }

  uint8_t* map = nullptr;
  double gamma = 1.0;
  double contrast = 1.0;
  uint8_t pivot = 127;
  uint8_t identity = 1;
};

inline int32_t HueBin(uint8_t x) { return x / 8; }
inline int32_t HueFraction(uint8_t x) { return (x * 32) & 255; }
inline int32_t LevelBin(uint8_t x) { return x / 16; }
inline int32_t LevelFraction(uint8_t x) { return (x * 16) & 255; }

class HsvAdjustTable {
public:
  static constexpr int16_t kCannotOpen = -10004;
  static constexpr int16_t kUnreadableLine = -10005;

  HsvAdjustTable() = default;
  HsvAdjustTable(const HsvAdjustTable&) = delete;
  HsvAdjustTable& operator=(const HsvAdjustTable&) = delete;

  // 0, -10004 when the file cannot be opened or is not a regular file (a
  // FIFO or a device is never opened for reading, so that a named pipe
  // cannot stall the caller), -10005 when a section line was unreadable (the
  // readable lines are applied).
  int16_t LoadFile(const char* path, uint16_t strength);
  // Merge one line into a family: bands first..last, gamma, contrast and
  // pivot at level 0 and 15 (interpolated between). 0.
  int16_t SetHueEntries(int32_t first, int32_t last, double g0, double g15, double c0, double c15, int32_t p0,
                        int32_t p15, uint16_t strength);
  int16_t SetSaturationEntries(int32_t first, int32_t last, double g0, double g15, double c0, double c15,
                               int32_t p0, int32_t p15, uint16_t strength);
  int16_t SetValueEntries(int32_t first, int32_t last, double g0, double g15, double c0, double c15, int32_t p0,
                          int32_t p15, uint16_t strength);

  uint8_t MapHue(uint8_t h, int32_t sBand, int32_t sFraction, int32_t vBand, int32_t vFraction) const;
  uint8_t MapSaturation(uint8_t s, int32_t hBand, int32_t hFraction, int32_t vBand, int32_t vFraction) const;
  uint8_t MapValue(uint8_t v, int32_t hBand, int32_t hFraction, int32_t sBand, int32_t sFraction) const;

  // Adjusts the pixels in place; a mask (one 32-bit element per pixel, its
  // first byte read) of 0 leaves a pixel. 0.
  int16_t Apply(uint32_t* pixels, int32_t count, const uint32_t* mask) const;
  int16_t ApplySaturationValue(uint32_t* pixels, int32_t count, const uint32_t* mask) const;
  // One pixel through every axis whose curves are not all identity, always
  // rewritten through HSVToRGB8 (a pixel whose curves are identity still
  // makes the round trip).
  void AdjustPixel(uint8_t* b, uint8_t* g, uint8_t* r) const;

  // Becomes a copy of other (its entries, maps and flags); false, with this
  // table left as a mix of both, when a map cannot be allocated.
  bool CopyFrom(const HsvAdjustTable& other);

  const HsvAdjustEntry& HueEntry(int32_t i) const { return hue_[i]; }
  const HsvAdjustEntry& SaturationEntry(int32_t i) const { return saturation_[i]; }
  const HsvAdjustEntry& ValueEntry(int32_t i) const { return value_[i]; }
  bool IsHueIdentity() const { return hueIdentity_; }
  bool IsSaturationIdentity() const { return saturationIdentity_; }
  bool IsValueIdentity() const { return valueIdentity_; }

private:
  static int16_t Merge(HsvAdjustEntry* family, int32_t bands, uint8_t* identity, int32_t first, int32_t last,
                       double g0, double g15, double c0, double c15, int32_t p0, int32_t p15, uint16_t strength);
  // The bilinear blend of four entries of a family at x.
  static uint8_t Blend(const HsvAdjustEntry* family, uint8_t x, int32_t a, int32_t fa, int32_t aBands, int32_t b,
                       int32_t fb);

  HsvAdjustEntry hue_[256];
  HsvAdjustEntry saturation_[512];
  HsvAdjustEntry value_[512];
  uint8_t hueIdentity_ = 1;
  uint8_t saturationIdentity_ = 1;
  uint8_t valueIdentity_ = 1;
};
