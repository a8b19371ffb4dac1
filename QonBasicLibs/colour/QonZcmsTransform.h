// The system colour transform, built from ICC profiles: converts colour
// lists and lines of 32-bit pixels (blue, green, red, a fourth byte).
// Reference-counted and held through reference holders; it carries no lock
// of its own, and translations may run from several threads at once.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjContents.h"

class QonYPathSpecA;
class QonZcmsProfile;
namespace plat {
struct ColorValue;
}

// A list of colours handed to TranslateColorList.
class QonZcmsColorList {
public:
  virtual ~QonZcmsColorList() = default;
  // Resizes the array to count colours; false when it cannot.
  virtual bool SetColorCount(uint32_t count) = 0;
  virtual uint32_t GetColorCount() = 0;
  virtual plat::ColorValue* GetColors() = 0;
  // One of the plat::kColor... kinds.
  virtual uint32_t GetColorType() = 0;
};

class QonZcmsTransform : public QonZObjContents {
public:
  QonZcmsTransform() = default;
  ~QonZcmsTransform() override = default;
  QonZcmsTransform(const QonZcmsTransform&) = delete;
  QonZcmsTransform& operator=(const QonZcmsTransform&) = delete;

  // From the source (sRGB, or with calibrated the profile file the path
  // names) to the destination, through the target when given.
  virtual bool Create(QonZcmsProfile* destination, QonZcmsProfile* target, uint32_t flags, bool calibrated,
                      const QonYPathSpecA* sourcePath) = 0;
  // Through count profiles in order; intents has intentCount entries.
  virtual bool CreateMulti(QonZcmsProfile** profiles, uint32_t count, const uint32_t* intents,
                           uint32_t intentCount) = 0;
  virtual bool IsValid() = 0;
  virtual bool Delete() = 0;
  virtual bool TranslateColorList(QonZcmsColorList* output, QonZcmsColorList* input) = 0;
  // count pixels of 4 bytes.
  virtual bool TranslateLine(const void* source, void* destination, uint32_t count) = 0;
};
