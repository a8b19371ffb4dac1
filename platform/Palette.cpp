/*
 * Builds palettes from logical palette blocks, refusing a wrong version or entry count with null,
 * and copies ranges of their entries out.
 */
#include "platform/Palette.h"

#include <new>

namespace plat {

std::shared_ptr<Palette> Palette::Create(const LogPalette* block) {
  if (!block || block->version != kLogPaletteVersion) return nullptr;
  if (block->count < 1 || block->count > kMaxPaletteEntries) return nullptr;
  std::shared_ptr<Palette> p(new (std::nothrow) Palette());
  if (!p) return nullptr;
  p->entries_.assign(block->entries, block->entries + block->count);
  return p;
}

int32_t Palette::GetEntries(int32_t first, int32_t count, PaletteEntry* out) const {
  int32_t done = 0;
  // Stops at the palette's end: with 16 entries, first 14 and count 5 copy two. A negative first
  // copies none.
  for (int32_t i = first; first >= 0 && i < first + count && i < Count(); ++i) out[done++] = entries_[size_t(i)];
  return done;
}

}  // namespace plat
