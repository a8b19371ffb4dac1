// Fuzz target: profile bytes opened by the colour management, then, when
// they open, transforms from sRGB into them and through them translate a
// few colours and a pixel line.
#include <cstdint>
#include <vector>

#include "platform/ColorManagement.h"

// Drives the opened profile through two paths: a transform from a default LogicalColorSpace into
// it, and a chain of sRGB, profile, sRGB. Results are not compared, so only a crash, hang or
// sanitizer report reveals a failure. Each transform is deleted before the profiles are closed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  plat::ColorProfile* profile = plat::OpenColorProfileFromMemory(data, size);
  if (!profile) return 0;
  plat::ColorProfile* srgb = plat::OpenStandardRgbProfile();
  plat::ColorValue in[4], out[4];
  // Steps of 21845 spread the colours over the 16-bit range; the last one wraps, as 65535 + 1000
  // becomes 999.
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) in[i].channel[c] = static_cast<uint16_t>(i * 21845 + c * 1000);
  std::vector<uint8_t> line(16 * 4), result(16 * 4);
  for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(i * 17);

  plat::LogicalColorSpace space;
  plat::ColorTransform* t = plat::CreateColorTransform(space, profile, nullptr, plat::kColorTransformNormalMode);
  // Bytes that open as a profile may still yield no transform, which is an accepted outcome here.
  if (t) {
    plat::TranslateColors(t, in, 4, plat::kColorRgb, out, plat::kColorRgb);
    plat::TranslateBitmap(t, line.data(), plat::kBitmapBgrx8, 16, 1, 0, result.data(), plat::kBitmapBgrx8, 0,
                          nullptr, nullptr);
    plat::DeleteColorTransform(t);
  }
  const plat::ColorProfile* chain[3] = {srgb, profile, srgb};
  const uint32_t intent = plat::kIntentPerceptual;
  t = plat::CreateMultiProfileTransform(chain, 3, &intent, 1, plat::kColorTransformProofMode);
  if (t) {
    plat::TranslateColors(t, in, 4, plat::kColorRgb, out, plat::kColorRgb);
    plat::DeleteColorTransform(t);
  }
  plat::CloseColorProfile(srgb);
  plat::CloseColorProfile(profile);
  return 0;
}
