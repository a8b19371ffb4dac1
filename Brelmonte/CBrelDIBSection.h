// An off-screen surface: a device-independent bitmap whose pixels are a
// memory section held by a bitmap selected into a memory device context of
// its own. Code writes the pixels through the QonZDIB interface and copies
// the picture to a window with BitBlt from MemoryDC().
//
// Create answers false, and the surface holds nothing, when the size
// overflows (width x height x bytes is checked first) or the section
// cannot be made. A second Create releases the first surface and keeps
// the one memory context.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/drawing/QonZDIB.h"
#include "ui/Bitmap.h"
#include "ui/DeviceContext.h"

class CBrelDIBSection : public QonZDIB {
public:
  CBrelDIBSection() = default;
  ~CBrelDIBSection() override;
  CBrelDIBSection(const CBrelDIBSection&) = delete;
  CBrelDIBSection& operator=(const CBrelDIBSection&) = delete;

  using QonZDIB::Create;
  // Rows always top-down: the header's height is -|height|.
  bool Create(const plat::DeviceContext* reference, int32_t width, int32_t height, int32_t bitCount);

  // The memory context the section is selected into (null before Create).
  plat::DeviceContext* MemoryDC() const { return m_dc.get(); }
  const std::shared_ptr<plat::Bitmap>& Section() const { return m_section; }
  const void* HeaderBlock() const { return m_header; }

  // Tests: counts of header blocks freed and sections let go.
  static int32_t FreedCount();
  static void ResetCounts();

private:
  void Release();
  void DetachBase();

  std::shared_ptr<plat::Bitmap> m_section;
  uint8_t* m_bits = nullptr;
  void* m_header = nullptr;
  std::shared_ptr<plat::Bitmap> m_previous;
  std::unique_ptr<plat::DeviceContext> m_dc;
};
