// The drawable that shows image elements of the image model on a display
// layer. It is written over its base (the layer image element of the image
// model) and changes four behaviours of it: copying, preparing the reduced
// images of its two image elements, and giving memory back when physical
// memory runs short. Everything else is the base's.
//
// The base provides: its constructors and copy constructor; Clone,
// ReleaseMemory, PrepareFirstElement (uint32_t) and PrepareSecondElement
// (uint32_t) as virtual operations; GetFirstElement and GetSecondElement
// (pointers to its element type, null when none); IsPrepareEnabled,
// GetPreparedSize and GetPrepareOption; GetSizeLimitHigh and GetSizeLimitLow
// (QonZBSSize*); ReleaseMadeUpTccb; and the static cache preparation
// PrepareElementCache (mode, element, size, option, 64, 64). Its element
// type provides ReleaseAllBodyImages and ReleaseBodyImagesOutside (high
// pair, low pair).
#pragma once

#include <cstdint>
#include <new>

#include "QonBasicLibs/QonY/QonYWaitCursor.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"

// Below this much available physical memory the element images are given
// back (10 MiB).
constexpr uint64_t kQonXBSImageLowMemory = 0xA00000;

// The available physical memory as the image objects read it; a hook
// replaces the system's figure (null restores it).
using QonXMemoryProbe = uint64_t (*)();
void SetQonXMemoryProbe(QonXMemoryProbe probe);
uint64_t QonXAvailableMemory();

template <class Base>
class QonXBSImage : public Base {
public:
  QonXBSImage() = default;
  template <class Argument>
  explicit QonXBSImage(Argument argument) : Base(argument) {}
  QonXBSImage(const QonXBSImage& other) : Base(other) {}
  QonXBSImage& operator=(const QonXBSImage&) = delete;
  ~QonXBSImage() override = default;

  // A copy of the same class, so that these overrides stay in force; null
  // without memory.
  QonZBSBase* Clone() override { return new (std::nothrow) QonXBSImage(*this); }

  // With memory short, the first element's body images and the made-up
  // copy go; then the base's own release, whose status is the answer.
  int16_t ReleaseMemory() override {
    if (QonXAvailableMemory() < kQonXBSImageLowMemory) {
      if (auto* first = this->GetFirstElement()) first->ReleaseAllBodyImages();
      this->ReleaseMadeUpTccb();
    }
    return Base::ReleaseMemory();
  }

  int16_t PrepareFirstElement(uint32_t mode) override { return Prepare(mode, this->GetFirstElement()); }
  int16_t PrepareSecondElement(uint32_t mode) override { return Prepare(mode, this->GetSecondElement()); }

private:
  // 0 in every case: a failed preparation leaves the element as it was.
  template <class Element>
  int16_t Prepare(uint32_t mode, Element* element) {
    if (!this->IsPrepareEnabled() || !element) return 0;
    QonYWaitCursor wait;
    Base::PrepareElementCache(mode, element, this->GetPreparedSize(), this->GetPrepareOption(), 64, 64);
    QonZBSSize high;
    QonZBSSize low;
    this->GetSizeLimitHigh(&high);
    this->GetSizeLimitLow(&low);
    element->ReleaseBodyImagesOutside(high, low);
    if (QonXAvailableMemory() < kQonXBSImageLowMemory) element->ReleaseAllBodyImages();
    return 0;
  }
};
