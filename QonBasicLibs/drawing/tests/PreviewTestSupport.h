// A preview whose image is a known pattern, for the preview tests and its
// benchmark: keys and drawing are simple and counted, and a small compositor
// that draws rendering results into a buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/drawing/QonZBSPreviewBase.h"
#include "QonBasicLibs/drawing/QonZBSRenderingResultElement.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"

// The render key of a placement of scale s is the scale 1/s without offset:
// rendering pixels are destination pixels moved by the placement's offset,
// so scrolling keeps the key and a new scale makes a new one. The pattern
// of a rendering pixel depends on the key's 16.16 scale too.
class FakePreview : public QonZBSPreviewBase {
public:
  FakePreview(QonZTccbSection* section, const QonZRect& source) : section_(section), source_(source) {}
  // Shares the other's renderings; counts and drawing start afresh.
  FakePreview(const FakePreview& other)
      : QonZBSPreviewBase(other), section_(other.section_), source_(other.source_) {}
  ~FakePreview() override {
    if (image_) image_->DeleteSelf();
  }

  static uint32_t Pattern(int32_t x, int32_t y, int32_t fixedScale) {
    return (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ uint32_t(fixedScale) * 97u) | 0xFF000000u;
  }
  static constexpr uint32_t kSpoiled = 0xFF00FF00u;
  static QonZScaleOffset KeyFor(const QonZScaleOffset& p) { return QonZScaleOffset(1.0 / p.GetScale(), QonZPoint()); }

  QonZRect* GetSourceRect(QonZRect* out) override {
    *out = source_;
    return out;
  }
  int16_t GetLookupKey(const QonZScaleOffset& p, QonZScaleOffset* key) override {
    if (noKeys) return -1;
    *key = KeyFor(p);
    return 0;
  }
  int16_t GetRenderKey(const QonZScaleOffset& p, QonZScaleOffset* key) override {
    if (noKeys) return -1;
    *key = KeyFor(p);
    drawScale_ = key->GetFixedScale();
    bounds_ = key->InverseTransformRect(source_);
    return 0;
  }
  // Draws the pattern over the rectangle; the 8-pixel margins away from the
  // image's edges come out spoiled, as an edge-sensitive filter's would.
  QonZTccb* RenderSource(const QonZRect& r, QonZRect* out, QonZProgress*) override {
    renders.fetch_add(1);
    {
      std::lock_guard<std::mutex> g(requestsLock);
      requests.push_back(r);
    }
    if (failDrawing) return nullptr;
    if (!image_) image_ = section_->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
    if (!image_) return nullptr;
    const int32_t w = r.Width(), h = r.Height();
    buffer_.resize(size_t(w) * size_t(h));
    for (int32_t y = r.top; y < r.bottom; ++y) {
      for (int32_t x = r.left; x < r.right; ++x) {
        const bool margin = (x < r.left + kMargin && r.left > bounds_.left) ||
                            (x >= r.right - kMargin && r.right < bounds_.right) ||
                            (y < r.top + kMargin && r.top > bounds_.top) ||
                            (y >= r.bottom - kMargin && r.bottom < bounds_.bottom);
        buffer_[size_t(y - r.top) * size_t(w) + size_t(x - r.left)] =
            margin && spoilMargins ? kSpoiled : Pattern(x, y, drawScale_);
      }
    }
    image_->CopyBlocksFrom(r, QonZRect(0, 0, w, h), buffer_.data(), w, h);
    *out = r;
    return image_;
  }
  int16_t OnRenderingDone() override {
    done.fetch_add(1);
    return 0;
  }

  std::vector<QonZRect> TakeRequests() {
    std::lock_guard<std::mutex> g(requestsLock);
    std::vector<QonZRect> v;
    v.swap(requests);
    return v;
  }

  bool noKeys = false;
  bool failDrawing = false;
  bool spoilMargins = true;
  std::atomic<int32_t> renders{0};
  std::atomic<int32_t> done{0};
  std::mutex requestsLock;
  std::vector<QonZRect> requests;

private:
  QonZTccbSection* section_;
  QonZRect source_;
  QonZTccb* image_ = nullptr;
  int32_t drawScale_ = 65536;
  QonZRect bounds_;
  std::vector<uint32_t> buffer_;
};

// Draws every record of every result, from record 0 up, into a buffer of
// the destination rectangle dest (pixels outside stay 0). A record without
// an image draws nothing.
inline std::vector<uint32_t> ComposeResults(QonZList* results, const QonZRect& dest) {
  const int32_t w = dest.Width(), h = dest.Height();
  std::vector<uint32_t> out(size_t(w) * size_t(h), 0);
  for (QonZListElement* e = results->GetHead(); e && e != results->End(); e = e->next) {
    auto* r = static_cast<QonZBSRenderingResultElement*>(e);
    const QonZRect c = r->rect & dest;
    for (int32_t k = 0; k < r->count; ++k) {
      if (!r->images[k]) continue;
      for (int32_t y = c.top; y < c.bottom; ++y) {
        for (int32_t x = c.left; x < c.right; ++x) {
          const QonZPoint p = r->placements[k].InverseTransformPoint(QonZPoint(x, y));
          uint32_t v = 0;
          r->images[k]->GetPixel(p.x, p.y, &v);
          out[size_t(y - dest.top) * size_t(w) + size_t(x - dest.left)] = v;
        }
      }
    }
  }
  return out;
}

inline void ClearResults(QonZList* results) {
  while (QonZListElement* e = results->RemoveHead()) delete e;
}
