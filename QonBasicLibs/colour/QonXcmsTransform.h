// The colour transform over the platform's colour management.
#pragma once

#include "QonBasicLibs/colour/QonZcmsTransform.h"

namespace plat {
struct ColorTransform;
}

class QonXcmsTransform : public QonZcmsTransform {
public:
  QonXcmsTransform() = default;
  ~QonXcmsTransform() override;

  // Drops any transform held. The source is the built-in sRGB space, or
  // with calibrated the profile file at the path's full path text (the
  // calibrated form needs one). The destination and target are the
  // profiles' platform handles. Perceptual rendering; flags are the
  // platform's transform flags.
  bool Create(QonZcmsProfile* destination, QonZcmsProfile* target, uint32_t flags, bool calibrated,
              const QonYPathSpecA* sourcePath) override;
  // The intents are used one per profile when intentCount equals count,
  // else only the first; relative instead of absolute colorimetric.
  bool CreateMulti(QonZcmsProfile** profiles, uint32_t count, const uint32_t* intents,
                   uint32_t intentCount) override;
  bool IsValid() override { return transform_ != nullptr; }
  bool Delete() override;
  // Resizes a shorter output list to the input's count first.
  bool TranslateColorList(QonZcmsColorList* output, QonZcmsColorList* input) override;
  bool TranslateLine(const void* source, void* destination, uint32_t count) override;
  // Asked after each line; true continues.
  virtual bool OnProgress(uint32_t maximum, uint32_t current);

private:
  plat::ColorTransform* transform_ = nullptr;
};
