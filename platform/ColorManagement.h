// Colour management of the system: opened ICC profiles, colour transforms
// between them, translation of 8-bit BGRx pixel lines and of 16-bit colour
// lists, and the built-in sRGB profile. The colour engine underneath is
// lcms2; callers only see opaque handles.
//
// Transforms may be shared between threads: translations take no lock of
// the caller's and may run at the same time on one transform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat {

struct ColorProfile;    // an opened profile
struct ColorTransform;  // a transform between opened profiles

// Transform flags (the published values of the system's colour management).
constexpr uint32_t kColorTransformProofMode = 0x1;   // fast, low-resolution tables
constexpr uint32_t kColorTransformNormalMode = 0x2;
constexpr uint32_t kColorTransformBestMode = 0x3;    // high-resolution tables
constexpr uint32_t kColorTransformModeMask = 0xF;
constexpr uint32_t kColorTransformGamutCheck = 0x10000;
// Relative instead of absolute colorimetric rendering: for the proofing
// step of a two-profile transform and for every absolute intent of a
// multi-profile transform.
constexpr uint32_t kColorTransformUseRelativeColorimetric = 0x20000;
constexpr uint32_t kColorTransformFastTranslate = 0x40000;

// ICC rendering intents.
constexpr uint32_t kIntentPerceptual = 0;
constexpr uint32_t kIntentRelativeColorimetric = 1;
constexpr uint32_t kIntentSaturation = 2;
constexpr uint32_t kIntentAbsoluteColorimetric = 3;

// Gamut-mapping intents of a logical colour space.
constexpr uint32_t kGamutMapBusiness = 1;          // saturation
constexpr uint32_t kGamutMapGraphics = 2;          // relative colorimetric
constexpr uint32_t kGamutMapImages = 4;            // perceptual
constexpr uint32_t kGamutMapAbsColorimetric = 8;   // absolute colorimetric

// The colour space of a source described without an opened profile.
enum class LogicalColorSpaceType : uint32_t { kCalibratedRgb = 0, kStandardRgb = 0x73524742 };

struct LogicalColorSpace {
  LogicalColorSpaceType type = LogicalColorSpaceType::kStandardRgb;
  uint32_t intent = kGamutMapImages;
  // 16.16 gamma values of the calibrated form (endpoints are not kept: a
  // calibrated space without a profile file cannot be built).
  uint32_t gammaRed = 0, gammaGreen = 0, gammaBlue = 0;
  // A profile file that describes the source; null or empty for none.
  const char* fileName = nullptr;
};

// Colour kinds of a colour list (published values).
constexpr uint32_t kColorGray = 1;
constexpr uint32_t kColorRgb = 2;
constexpr uint32_t kColorCmyk = 7;

// One colour of a list: up to 8 channels of 16 bits, in the channel order
// of the colour kind (gray; red, green, blue; cyan, magenta, yellow, black).
struct ColorValue {
  uint16_t channel[8] = {};
};

// Pixel layouts of bitmap translation.
constexpr uint32_t kBitmapBgrx8 = 8;  // 4 bytes a pixel: blue, green, red, unused

// Called after each translated line with the line count and the lines done;
// false stops the translation (which then fails).
using ColorProgressCallback = bool (*)(uint32_t maximum, uint32_t current, void* data);

// Opening profiles; null when the bytes or the file hold no usable profile.
ColorProfile* OpenColorProfileFromMemory(const void* data, size_t size);
ColorProfile* OpenColorProfileFromFile(const char* path);
// The built-in sRGB profile.
ColorProfile* OpenStandardRgbProfile();
// The bytes of the built-in sRGB profile; false when they cannot be made.
bool GetStandardRgbProfileBytes(std::vector<uint8_t>* out);
void CloseColorProfile(ColorProfile* profile);

// A transform from the logical colour space (the profile file when named;
// else the built-in sRGB profile for the standard form) to the destination,
// through the target profile when one is given (soft proofing). Null when
// the destination is missing or the engine cannot build it.
ColorTransform* CreateColorTransform(const LogicalColorSpace& source, const ColorProfile* destination,
                                     const ColorProfile* target, uint32_t flags);
// A transform through count profiles in order. intents has intentCount
// entries: one per profile, or a single intent used throughout.
ColorTransform* CreateMultiProfileTransform(const ColorProfile* const* profiles, uint32_t count,
                                            const uint32_t* intents, uint32_t intentCount, uint32_t flags);
void DeleteColorTransform(ColorTransform* transform);

// Translates count colours of the input kind into the output kind. False
// for a kind the engine does not carry or the transform's profiles refuse.
bool TranslateColors(ColorTransform* transform, const ColorValue* input, uint32_t count, uint32_t inputKind,
                     ColorValue* output, uint32_t outputKind);

// Translates width x height pixels. A stride of 0 means packed lines.
// Only kBitmapBgrx8 is carried; the unused byte is copied through.
bool TranslateBitmap(ColorTransform* transform, const void* source, uint32_t sourceFormat, uint32_t width,
                     uint32_t height, uint32_t sourceStride, void* destination, uint32_t destinationFormat,
                     uint32_t destinationStride, ColorProgressCallback progress, void* progressData);

}  // namespace plat
