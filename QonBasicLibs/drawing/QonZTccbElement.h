// A tiled image shared by the bitmap surfaces of a layer. Every holder owns
// one reference; the image goes with the last one. A holder that wants to
// write asks MakeWritable, which replaces a shared element by a private one
// over a block-sharing duplicate, so the other holders keep their pixels.
// The filtered form of the image is the image itself until effect filters
// are attached (SetFilter records the filter; nothing is derived from it
// yet).
#pragma once

#include <atomic>
#include <cstdint>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZRect.h"

class QonZTccb;

class QonZTccbElement {
public:
  // A new element holding one reference to the image (null: no element).
  static QonZTccbElement* Create(QonZTccb* tccb);
  QonZTccbElement(const QonZTccbElement&) = delete;
  QonZTccbElement& operator=(const QonZTccbElement&) = delete;

  void IncrementCount() { count_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; the last one deletes the element and lets the
  // image go.
  void Release();
  int32_t GetCount() const { return count_.load(std::memory_order_acquire); }

  QonZTccb* GetData() const;
  // The image's valid rectangle; empty without an image.
  void GetRect(QonZRect* out) const;
  // The image to draw from for the rectangle (the image itself).
  QonZTccb* GetFiltered(const QonZRect& rect) const;
  void SetFilter(void* filter) { filter_ = filter; }
  void* GetFilter() const { return filter_; }
  // Drops derived filtered pixels: 0 when some were dropped, else 1.
  int16_t InvalidateFiltered(const QonZRect* rect);
  // Both elements show the same image.
  bool IsSameContent(const QonZTccbElement* other) const;

  // Leaves *slot pointing to an element that only the caller holds: a
  // shared one is released and replaced by a private copy. The image to
  // write, or null when the copy cannot be made (*slot unchanged then).
  static QonZTccb* MakeWritable(QonZTccbElement** slot);

private:
  explicit QonZTccbElement(QonZTccb* tccb);
  ~QonZTccbElement() = default;

  std::atomic<int32_t> count_{1};
  QonZObjRef tccb_;
  void* filter_ = nullptr;
};
