// Colour transforms over the platform layer.
#include "QonBasicLibs/colour/QonXcmsTransform.h"

#include <vector>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/colour/QonZcmsProfile.h"
#include "platform/ColorManagement.h"

namespace {

// Keeps one platform colour transform in transform_ and runs colours through it. Create or
// CreateMulti must succeed before TranslateColorList or TranslateLine, which return false while
// the handle is null. Both creators drop the old handle first, so a failed call leaves none.
// During TranslateLine the platform gets this callback with the object as its data pointer, and
// the callback hands the question on to OnProgress, which a derived class can override; with null
// data it answers false.
bool ProgressOfTransform(uint32_t maximum, uint32_t current, void* data) {
  return data ? static_cast<QonXcmsTransform*>(data)->OnProgress(maximum, current) : false;
}

}  // namespace

QonXcmsTransform::~QonXcmsTransform() { plat::DeleteColorTransform(transform_); }

bool QonXcmsTransform::Create(QonZcmsProfile* destination, QonZcmsProfile* target, uint32_t flags,
                              bool calibrated, const QonYPathSpecA* sourcePath) {
  Delete();
  plat::LogicalColorSpace space;
  space.type = calibrated ? plat::LogicalColorSpaceType::kCalibratedRgb : plat::LogicalColorSpaceType::kStandardRgb;
  space.intent = plat::kGamutMapImages;
  if (calibrated) space.gammaRed = space.gammaGreen = space.gammaBlue = 2;
  space.fileName = sourcePath ? sourcePath->GetFullPathText() : nullptr;
  transform_ = plat::CreateColorTransform(space, destination ? destination->GetProfileHandle() : nullptr,
                                          target ? target->GetProfileHandle() : nullptr, flags);
  return IsValid();
}

bool QonXcmsTransform::CreateMulti(QonZcmsProfile** profiles, uint32_t count, const uint32_t* intents,
                                   uint32_t intentCount) {
  Delete();
  if (!profiles) return false;
  std::vector<const plat::ColorProfile*> handles;
  // A null profile becomes a null handle instead of being skipped, so the array keeps exactly
  // count entries, in step with the intents.
  for (uint32_t i = 0; i < count; ++i) handles.push_back(profiles[i] ? profiles[i]->GetProfileHandle() : nullptr);
  // Three profiles with three intents pass 3 on; three profiles with two intents pass 1.
  transform_ = plat::CreateMultiProfileTransform(handles.data(), count, intents, intentCount == count ? intentCount : 1,
                                                 plat::kColorTransformUseRelativeColorimetric);
  return IsValid();
}

bool QonXcmsTransform::Delete() {
  if (!transform_) return true;
  plat::DeleteColorTransform(transform_);
  // Cleared so that a second Delete does not free the same handle again and IsValid turns false.
  transform_ = nullptr;
  return true;
}

bool QonXcmsTransform::TranslateColorList(QonZcmsColorList* output, QonZcmsColorList* input) {
  if (!transform_ || !output || !input) return false;
  const uint32_t count = input->GetColorCount();
  if (output->GetColorCount() < count && !output->SetColorCount(count)) return false;
  return plat::TranslateColors(transform_, input->GetColors(), count, input->GetColorType(), output->GetColors(),
                               output->GetColorType());
}

bool QonXcmsTransform::TranslateLine(const void* source, void* destination, uint32_t count) {
  if (!transform_) return false;
  return plat::TranslateBitmap(transform_, source, plat::kBitmapBgrx8, count, 1, 0, destination, plat::kBitmapBgrx8, 0,
                               ProgressOfTransform, this);
}

bool QonXcmsTransform::OnProgress(uint32_t, uint32_t) { return true; }
