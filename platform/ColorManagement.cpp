// Colour management over lcms2. A transform keeps its profiles and builds
// one engine transform per pair of pixel layouts on first use; the first
// one (in the native 16-bit layouts of its end profiles) is built at once,
// so a transform that cannot work is refused when it is created.
#include "platform/ColorManagement.h"

#include <lcms2.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace plat {

namespace {

struct ProfileHandle {
  explicit ProfileHandle(cmsHPROFILE h) : handle(h) {}
  ~ProfileHandle() { cmsCloseProfile(handle); }
  ProfileHandle(const ProfileHandle&) = delete;
  ProfileHandle& operator=(const ProfileHandle&) = delete;
  cmsHPROFILE handle;
};

using SharedProfile = std::shared_ptr<ProfileHandle>;

cmsUInt32Number EngineIntent(uint32_t intent) {
  return intent <= kIntentAbsoluteColorimetric ? intent : INTENT_PERCEPTUAL;
}

cmsUInt32Number IntentOfGamutMap(uint32_t gamutMap) {
  switch (gamutMap) {
    case kGamutMapBusiness:
      return INTENT_SATURATION;
    case kGamutMapGraphics:
      return INTENT_RELATIVE_COLORIMETRIC;
    case kGamutMapAbsColorimetric:
      return INTENT_ABSOLUTE_COLORIMETRIC;
    default:
      return INTENT_PERCEPTUAL;
  }
}

// Engine flags of the precision mode bits.
cmsUInt32Number EngineModeFlags(uint32_t flags) {
  switch (flags & kColorTransformModeMask) {
    case kColorTransformProofMode:
      return cmsFLAGS_LOWRESPRECALC;
    case kColorTransformBestMode:
      return cmsFLAGS_HIGHRESPRECALC;
    default:
      return 0;
  }
}

}  // namespace

struct ColorProfile {
  SharedProfile profile;
};

struct ColorTransform {
  std::vector<SharedProfile> chain;  // source .. destination
  SharedProfile proof;               // soft-proofing target, or none
  std::vector<cmsUInt32Number> intents;
  cmsUInt32Number proofIntent = INTENT_ABSOLUTE_COLORIMETRIC;
  cmsUInt32Number engineFlags = 0;

  std::mutex lock;
  std::map<std::pair<cmsUInt32Number, cmsUInt32Number>, cmsHTRANSFORM> built;

  ~ColorTransform() {
    for (auto& entry : built) cmsDeleteTransform(entry.second);
  }

  cmsHTRANSFORM Build(cmsUInt32Number in, cmsUInt32Number out, cmsUInt32Number extraFlags) const {
    const cmsUInt32Number flags = engineFlags | extraFlags;
    if (proof)
      return cmsCreateProofingTransform(chain.front()->handle, in, chain.back()->handle, out, proof->handle,
                                        intents.front(), proofIntent, flags);
    if (chain.size() == 2 && intents.size() == 1)
      return cmsCreateTransform(chain[0]->handle, in, chain[1]->handle, out, intents[0], flags);
    std::vector<cmsHPROFILE> handles;
    std::vector<cmsBool> bpc(chain.size(), (flags & cmsFLAGS_BLACKPOINTCOMPENSATION) != 0);
    std::vector<cmsFloat64Number> adaptation(chain.size(), cmsSetAdaptationState(-1));
    for (const auto& p : chain) handles.push_back(p->handle);
    return cmsCreateExtendedTransform(nullptr, cmsUInt32Number(handles.size()), handles.data(), bpc.data(),
                                      const_cast<cmsUInt32Number*>(intents.data()), adaptation.data(), nullptr, 0,
                                      in, out, flags);
  }

  // The engine transform for the layouts, built once; null when refused.
  cmsHTRANSFORM Get(cmsUInt32Number in, cmsUInt32Number out, cmsUInt32Number extraFlags) {
    std::lock_guard<std::mutex> guard(lock);
    auto key = std::make_pair(in, out);
    auto it = built.find(key);
    if (it != built.end()) return it->second;
    cmsHTRANSFORM t = Build(in, out, extraFlags);
    if (t) built.emplace(key, t);
    return t;
  }

  // Builds the transform in the end profiles' native 16-bit layouts.
  bool Validate() {
    if (chain.empty()) return false;
    cmsUInt32Number in = cmsFormatterForColorspaceOfProfile(chain.front()->handle, 2, FALSE);
    cmsUInt32Number out = cmsFormatterForColorspaceOfProfile(chain.back()->handle, 2, FALSE);
    return in != 0 && out != 0 && Get(in, out, 0) != nullptr;
  }
};

namespace {

ColorProfile* Wrap(cmsHPROFILE h) {
  if (!h) return nullptr;
  auto* p = new ColorProfile;
  p->profile = std::make_shared<ProfileHandle>(h);
  return p;
}

// Pixel layout and channel count of a colour-list kind; false for others.
bool ListFormat(uint32_t kind, cmsUInt32Number* format, uint32_t* channels) {
  switch (kind) {
    case kColorGray:
      *format = TYPE_GRAY_16;
      *channels = 1;
      return true;
    case kColorRgb:
      *format = TYPE_RGB_16;
      *channels = 3;
      return true;
    case kColorCmyk:
      *format = TYPE_CMYK_16;
      *channels = 4;
      return true;
    default:
      return false;
  }
}

ColorTransform* Finish(std::unique_ptr<ColorTransform> t) {
  if (!t->Validate()) return nullptr;
  return t.release();
}

}  // namespace

ColorProfile* OpenColorProfileFromMemory(const void* data, size_t size) {
  if (!data || size == 0 || size > 0xFFFFFFFFu) return nullptr;
  return Wrap(cmsOpenProfileFromMem(data, cmsUInt32Number(size)));
}

ColorProfile* OpenColorProfileFromFile(const char* path) {
  if (!path || !*path) return nullptr;
  return Wrap(cmsOpenProfileFromFile(path, "r"));
}

ColorProfile* OpenStandardRgbProfile() { return Wrap(cmsCreate_sRGBProfile()); }

bool GetStandardRgbProfileBytes(std::vector<uint8_t>* out) {
  if (!out) return false;
  cmsHPROFILE h = cmsCreate_sRGBProfile();
  if (!h) return false;
  cmsUInt32Number size = 0;
  bool ok = cmsSaveProfileToMem(h, nullptr, &size) && size > 0;
  if (ok) {
    out->assign(size, 0);
    ok = cmsSaveProfileToMem(h, out->data(), &size) != 0;
  }
  cmsCloseProfile(h);
  return ok;
}

void CloseColorProfile(ColorProfile* profile) { delete profile; }

ColorTransform* CreateColorTransform(const LogicalColorSpace& source, const ColorProfile* destination,
                                     const ColorProfile* target, uint32_t flags) {
  if (!destination) return nullptr;
  std::unique_ptr<ColorProfile> src;
  if (source.fileName && *source.fileName)
    src.reset(OpenColorProfileFromFile(source.fileName));
  else if (source.type == LogicalColorSpaceType::kStandardRgb)
    src.reset(OpenStandardRgbProfile());
  if (!src) return nullptr;

  auto t = std::make_unique<ColorTransform>();
  t->chain = {src->profile, destination->profile};
  t->intents = {IntentOfGamutMap(source.intent)};
  t->engineFlags = EngineModeFlags(flags);
  if (target) {
    t->proof = target->profile;
    t->engineFlags |= cmsFLAGS_SOFTPROOFING;
    if (flags & kColorTransformGamutCheck) t->engineFlags |= cmsFLAGS_GAMUTCHECK;
    if (flags & kColorTransformUseRelativeColorimetric) t->proofIntent = INTENT_RELATIVE_COLORIMETRIC;
  }
  return Finish(std::move(t));
}

ColorTransform* CreateMultiProfileTransform(const ColorProfile* const* profiles, uint32_t count,
                                            const uint32_t* intents, uint32_t intentCount, uint32_t flags) {
  if (!profiles || count == 0 || !intents || (intentCount != count && intentCount != 1)) return nullptr;
  auto t = std::make_unique<ColorTransform>();
  for (uint32_t i = 0; i < count; ++i) {
    if (!profiles[i]) return nullptr;
    t->chain.push_back(profiles[i]->profile);
    cmsUInt32Number intent = EngineIntent(intents[intentCount == count ? i : 0]);
    if ((flags & kColorTransformUseRelativeColorimetric) && intent == INTENT_ABSOLUTE_COLORIMETRIC)
      intent = INTENT_RELATIVE_COLORIMETRIC;
    t->intents.push_back(intent);
  }
  t->engineFlags = EngineModeFlags(flags);
  return Finish(std::move(t));
}

void DeleteColorTransform(ColorTransform* transform) { delete transform; }

bool TranslateColors(ColorTransform* transform, const ColorValue* input, uint32_t count, uint32_t inputKind,
                     ColorValue* output, uint32_t outputKind) {
  cmsUInt32Number inFormat = 0, outFormat = 0;
  uint32_t inChannels = 0, outChannels = 0;
  if (!transform || !ListFormat(inputKind, &inFormat, &inChannels) ||
      !ListFormat(outputKind, &outFormat, &outChannels))
    return false;
  if (count == 0) return true;
  if (!input || !output) return false;
  cmsHTRANSFORM t = transform->Get(inFormat, outFormat, 0);
  if (!t) return false;
  std::vector<uint16_t> in(size_t{count} * inChannels), out(size_t{count} * outChannels);
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t c = 0; c < inChannels; ++c) in[size_t{i} * inChannels + c] = input[i].channel[c];
  cmsDoTransform(t, in.data(), out.data(), count);
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t c = 0; c < outChannels; ++c) output[i].channel[c] = out[size_t{i} * outChannels + c];
  return true;
}

bool TranslateBitmap(ColorTransform* transform, const void* source, uint32_t sourceFormat, uint32_t width,
                     uint32_t height, uint32_t sourceStride, void* destination, uint32_t destinationFormat,
                     uint32_t destinationStride, ColorProgressCallback progress, void* progressData) {
  if (!transform || sourceFormat != kBitmapBgrx8 || destinationFormat != kBitmapBgrx8) return false;
  if (width == 0 || height == 0) return true;
  if (!source || !destination) return false;
  const size_t line = size_t{width} * 4;
  const size_t inStride = sourceStride ? sourceStride : line;
  const size_t outStride = destinationStride ? destinationStride : line;
  if (inStride < line || outStride < line) return false;
  cmsHTRANSFORM t = transform->Get(TYPE_BGRA_8, TYPE_BGRA_8, cmsFLAGS_COPY_ALPHA);
  if (!t) return false;
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  for (uint32_t y = 0; y < height; ++y) {
    cmsDoTransform(t, in + y * inStride, out + y * outStride, width);
    if (progress && !progress(height, y + 1, progressData)) return false;
  }
  return true;
}

}  // namespace plat
