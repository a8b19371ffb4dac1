// Logical palettes of the drawing layer, for 8-bit displays: a block of
// entries (red, green, blue, flags) that a device context selects and
// realises. Realising a palette on an 8-bit screen context loads its entries
// into the screen's colour table, so that indices drawn through it show the
// palette's colours; on other contexts realising maps nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace plat {

struct PaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t flags;
};
static_assert(sizeof(PaletteEntry) == 4, "a palette entry is 4 bytes");

// The packed logical palette: version 0x300, the entry count, the entries.
struct LogPalette {
  uint16_t version;
  uint16_t count;
  PaletteEntry entries[1];
};

constexpr uint16_t kLogPaletteVersion = 0x300;
constexpr int32_t kMaxPaletteEntries = 256;

// Bytes of a logical palette block of count entries.
constexpr size_t LogPaletteBytes(int32_t count) {
  return 4 + sizeof(PaletteEntry) * static_cast<size_t>(count < 1 ? 1 : count);
}

class Palette {
public:
  // A palette of the block's entries; null for a null block, a version other
  // than 0x300, or a count outside 1..256.
  static std::shared_ptr<Palette> Create(const LogPalette* block);

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  const PaletteEntry* Entries() const { return entries_.data(); }
  // Entries first..first+count-1 clipped to the palette; the number copied.
  int32_t GetEntries(int32_t first, int32_t count, PaletteEntry* out) const;

private:
  Palette() = default;
  std::vector<PaletteEntry> entries_;
};

}  // namespace plat
