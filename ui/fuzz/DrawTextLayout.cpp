// Fuzz target: texts of any bytes (bad UTF-8 included) laid out and drawn by
// DrawText with format flags from the first byte, into a small bitmap and
// partly outside it. Needs an installed font; without one nothing is drawn.
//
// Input: 1 byte of flags, 1 byte of rectangle width, the text.
#include <cstdint>
#include <memory>
#include <string_view>

#include "ui/DeviceContext.h"

// fontconfig leaks a little once while it parses the system's setup.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  static std::shared_ptr<plat::Font> font = [] {
    plat::FontDescription d;
    d.height = -9;
    d.faceName = "Noto Sans CJK JP";
    return plat::Font::Create(d);
  }();
  static std::unique_ptr<plat::DeviceContext> dc = [] {
    auto c = plat::DeviceContext::CreateMemory();
    c->SelectBitmap(plat::Bitmap::CreateSection(40, 24, 24));
    c->SelectFont(font);
    return c;
  }();
  const uint8_t f = data[0];
  uint32_t format = 0;
  const uint32_t bits[8] = {plat::kDtCenter,     plat::kDtRight,     plat::kDtVCenter, plat::kDtWordBreak,
                            plat::kDtSingleLine, plat::kDtExpandTabs, plat::kDtNoClip, plat::kDtNoPrefix};
  for (int i = 0; i < 8; ++i)
    if (f & (1 << i)) format |= bits[i];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  plat::Rect r{-5, -3, -5 + data[1] % 64, 20};
  plat::Rect calc = r;
  dc->DrawText(text, &calc, format | plat::kDtCalcRect);
  dc->DrawText(text, &r, format);
  dc->TextOut(30, 10, text);
  return 0;
}
