// An off-screen surface.
#include "Brelmonte/CBrelDIBSection.h"

#include <atomic>
#include <climits>
#include <cstdlib>

namespace {
std::atomic<int32_t> g_freed{0};
}  // namespace

int32_t CBrelDIBSection::FreedCount() { return g_freed.load(); }
void CBrelDIBSection::ResetCounts() { g_freed = 0; }

CBrelDIBSection::~CBrelDIBSection() {
  Release();
  m_dc.reset();
}

void CBrelDIBSection::DetachBase() {
  // The base cannot be pointed at nothing directly: it takes a block of its
  // own for a moment and frees it, which leaves it empty.
  if (QonZDIB::Create(1, 1, 24)) FreeOwned();
}

void CBrelDIBSection::Release() {
  if (m_section == nullptr) return;
  DetachBase();
  if (DIBFree(m_header)) ++g_freed;
  if (m_dc) m_dc->SelectBitmap(m_previous);
  m_previous.reset();
  m_section.reset();
  m_bits = nullptr;
  m_header = nullptr;
}

bool CBrelDIBSection::Create(const plat::DeviceContext* reference, int32_t width, int32_t height, int32_t bitCount) {
  if (reference == nullptr) return false;
  Release();
  const int64_t rows = height < 0 ? -int64_t{height} : int64_t{height};
  if (width <= 0 || rows == 0 || rows > INT32_MAX) return false;
  // The header carries no colour table: direct colour only.
  if (bitCount != 16 && bitCount != 24 && bitCount != 32) return false;
  const int64_t rowBytes = DIBRowBytes(width, bitCount);
  if (rowBytes <= 0 || rowBytes > kDIBMaxTotal / rows) return false;
  int64_t total = 0;
  void* header = DIBAllocate(width, int32_t(-rows), bitCount, 0, -1, &total, 0);
  if (header == nullptr) return false;
  std::shared_ptr<plat::Bitmap> section =
      plat::Bitmap::CreateSection(static_cast<const plat::BitmapInfo*>(header), size_t(total));
  if (section == nullptr || section->Bits() == nullptr) {
    DIBFree(header);
    return false;
  }
  if (m_dc == nullptr) m_dc = plat::DeviceContext::CreateMemory(reference);
  if (m_dc == nullptr || !Attach(header)) {
    DetachBase();
    DIBFree(header);
    return false;
  }
  m_header = header;
  m_section = std::move(section);
  m_bits = m_section->Bits();
  m_previous = m_dc->SelectBitmap(m_section);
  SetBits(m_bits);
  return true;
}
