// Preset sets of the develop-parameter groups: a selected method and one
// preset item per method in a copy-on-write preset array. Copies of a set
// share the array until one of them writes, so copying a whole parameter set
// costs one reference per group.
//
// An item class used here provides: a default constructor (the group's
// defaults, valid 0), a copy constructor and an assignment that take valid,
// title and then the values through the group's checks, ResetValues() (the
// group's reset values; valid and title untouched) and MergeFrom(item) (what
// a preset valid in both sets takes when sets merge; the base takes the
// title).
#pragma once

#include <cstddef>

#include <cstdint>

#include "QonBasicLibs/core/QonZArrayContainer.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "QonG/QonGDPTypeDefine.h"

class QonGDPSetBase : public QonZObjContents, public QonGDPBasicFunctions, public QonGDPTypeDefine, public QonGDPStringTable {
public:
  QonGDPSetBase() = default;
  // Every set starts a fresh counted part, whatever its source holds.
  QonGDPSetBase(const QonGDPSetBase&) : QonZObjContents() {}
  QonGDPSetBase& operator=(const QonGDPSetBase&) { return *this; }
  ~QonGDPSetBase() override = default;
};

template <class Item, class Method, int N, int M>
class QonGDPSetTemplate : public QonGDPSetBase {
  static_assert(M >= 0 && M < N, "the default method is one of the group's methods");

public:
  using ItemType = Item;
  using MethodType = Method;
  static constexpr int32_t kCount = N;
  static constexpr int32_t kDefaultMethod = M;

  // Method M, every preset at the group's defaults and only preset M valid.
  QonGDPSetTemplate() : method(static_cast<Method>(M)) {
    presets.Detach();
    presets.GetAtForWrite(M)->valid = 1;
  }
  // Shares the source's presets; no item is copied.
  QonGDPSetTemplate(const QonGDPSetTemplate& other) : QonGDPSetBase() {
    presets.Assign(other.presets);
    method = other.method;
  }
  QonGDPSetTemplate& operator=(const QonGDPSetTemplate& other) { return Assign(other); }
  ~QonGDPSetTemplate() override = default;

  // The method, then the presets shared with the source.
  QonGDPSetTemplate& Assign(const QonGDPSetTemplate& other) {
    method = other.method;
    presets.Assign(other.presets);
    return *this;
  }

  // True for a method whose values come from an automatic scan of the image.
  virtual bool IsAutoMethod(int32_t /*m*/) const { return false; }

  Method GetMethod() const { return method; }
  // -25001 and no change outside 0..N-1.
  int16_t SetMethod(int32_t m) {
    if (m < 0 || m >= N) return QON_DP_ERR_INDEX;
    method = static_cast<Method>(m);
    return 0;
  }

  // The preset for reading (it may be shared), null outside 0..N-1.
  const Item* GetAt(int32_t index) const {
    if (index < 0 || index >= N) return nullptr;
    return const_cast<QonGDPSetTemplate*>(this)->presets.GetAt(index);
  }

  // The first valid preset in the given order: 0 with its index in out
  // (optional), -1 with out untouched when none is.
  template <size_t K>
  int16_t FirstValidOf(const int32_t (&order)[K], int32_t* out) const {
    for (int32_t i : order) {
      const Item* p = GetAt(i);
      if (p && p->valid) {
        if (out) *out = i;
        return 0;
      }
    }
    return -1;
  }

  // True when at least two presets are valid.
  bool HasSeveralValidPresets() {
    if (presets.object == nullptr) presets.Detach();
    int32_t n = 0;
    for (int32_t i = 0; i < N && n < 2; ++i) n += presets.GetAt(i)->valid ? 1 : 0;
    return n >= 2;
  }

  // Stores a preset: valid, title, then the values through the group's
  // checks. Null resets the preset's values and clears valid; the title stays.
  int16_t SetAt(int32_t index, const Item* item) {
    if (index < 0 || index >= N) return QON_DP_ERR_INDEX;
    Item* p = presets.GetAtForWrite(index);
    if (item == nullptr) {
      p->valid = 0;
      p->ResetValues();
    } else if (item != p) {
      *p = *item;
    }
    return 0;
  }

  // Fills the presets this set does not define from other (typically the
  // set read from the parameter definitions).
  int16_t MergePresets(const QonGDPSetTemplate* other) {
    if (other == nullptr) return -1;
    for (int32_t i = 0; i < N; ++i) {
      const Item* theirs = other->GetAt(i);
      const Item* mine = GetAt(i);
      if (mine->valid) {
        if (theirs->valid) {
          presets.GetAtForWrite(i)->MergeFrom(*theirs);
        } else if (IsAutoMethod(i) && theirs->title.GetLength() > 0) {
          presets.GetAtForWrite(i)->title = theirs->title;
        }
      } else if (mine != theirs) {
        *presets.GetAtForWrite(i) = *theirs;
      }
    }
    if (!GetAt(method)->valid && !IsAutoMethod(method)) method = other->method;
    return 0;
  }

  // Takes other's method and every preset valid in both sets; -1 and no
  // change when this set does not define other's method.
  int16_t CopyValidPresets(const QonGDPSetTemplate* other) {
    if (other == nullptr) return -1;
    int32_t m = other->method;
    if (m < 0 || m >= N || !GetAt(m)->valid) return -1;
    method = static_cast<Method>(m);
    for (int32_t i = 0; i < N; ++i) {
      const Item* theirs = other->GetAt(i);
      if (!theirs->valid || !GetAt(i)->valid || theirs == GetAt(i)) continue;
      *presets.GetAtForWrite(i) = *theirs;
    }
    return 0;
  }

  Method method;
  QonZArrayContainer<Item, N> presets;
};
