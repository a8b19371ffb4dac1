// Logical palettes of the drawing layer, for 8-bit displays.
#include "ui/Palette.h"

#include <cstring>
#include <new>

namespace plat {

std::shared_ptr<Palette> Palette::Create(const LogPalette* block) {
  if (!block || block->version != kLogPaletteVersion) return nullptr;
  if (block->count < 1 || block->count > kMaxPaletteEntries) return nullptr;
  std::shared_ptr<Palette> p(new (std::nothrow) Palette());
  if (!p) return nullptr;
  p->entries_.resize(block->count);
  // The entries run on past the declared one.
  std::memcpy(p->entries_.data(), reinterpret_cast<const uint8_t*>(block) + 4, sizeof(PaletteEntry) * block->count);
  return p;
}

int32_t Palette::GetEntries(int32_t first, int32_t count, PaletteEntry* out) const {
  int32_t done = 0;
  for (int32_t i = first; first >= 0 && i < first + count && i < Count(); ++i) out[done++] = entries_[size_t(i)];
  return done;
}

}  // namespace plat
