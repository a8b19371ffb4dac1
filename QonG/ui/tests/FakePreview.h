// A develop-preview element for the display tests: a develop preview whose
// level threshold is its reduction factor. It records (in a recorder shared
// by its copies, under a mutex) the factor and rectangle of every paint
// and of every tile it is asked to render, and reports as cached, per
// factor, what it rendered; from a factor the test names up, its
// rendering fails.
#pragma once

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "QonBasicLibs/core/QonZRectList.h"
#include "QonBasicLibs/drawing/QonZBSPreviewBase.h"
#include "QonE/preview/QonEBSPreview.h"
#include "QonG/ui/QonGLayerDisp.h"

namespace qon_test {

struct FakeEntry {
  double factor;
  QonZRect rect;
  uint32_t pass;
};

class FakeRecorder {
public:
  std::vector<FakeEntry> Painted() {
    std::lock_guard<std::mutex> g(m_);
    return painted_;
  }
  std::vector<FakeEntry> Tiles() {
    std::lock_guard<std::mutex> g(m_);
    return tiles_;
  }
  void ClearPainted() {
    std::lock_guard<std::mutex> g(m_);
    painted_.clear();
  }
  // Forgets paints, tiles and the cache (the content changed).
  void Reset() {
    std::lock_guard<std::mutex> g(m_);
    painted_.clear();
    tiles_.clear();
    cached_.clear();
  }
  // Called on the rendering thread with the tile's index, outside the lock.
  void SetTileHook(std::function<void(int32_t)> hook) {
    std::lock_guard<std::mutex> g(m_);
    hook_ = std::move(hook);
  }
  // Tells which pass a tile belongs to.
  void SetPassSource(std::function<uint32_t()> source) {
    std::lock_guard<std::mutex> g(m_);
    passSource_ = std::move(source);
  }

  void AddPaint(double factor, const QonZRect& r) {
    std::lock_guard<std::mutex> g(m_);
    painted_.push_back({factor, r, 0});
  }
  // Rendering fails at that factor and above (a picture that the coarsest
  // reductions cannot make; 0 for every one); none when infinite.
  void SetFailingFrom(double factor) { failingFrom_.store(factor); }
  // Records the tile; false when it is to fail.
  bool AddTile(double factor, QonZRectList* region) {
    std::function<void(int32_t)> hook;
    int32_t index;
    {
      std::lock_guard<std::mutex> g(m_);
      QonZRect bounds;
      for (int32_t i = 0; i < region->GetCount(); ++i) {
        QonZRect r = region->GetAt(i);
        if (i == 0) {
          bounds = r;
        } else {
          bounds.UnionRect(r);
        }
        cached_[Key(factor)].AddRect(r);
      }
      index = static_cast<int32_t>(tiles_.size());
      tiles_.push_back({factor, bounds, passSource_ ? passSource_() : 0});
      hook = hook_;
    }
    if (hook) hook(index);
    return factor < failingFrom_.load();
  }
  void GetCached(double factor, QonZRectList* out) {
    std::lock_guard<std::mutex> g(m_);
    auto it = cached_.find(Key(factor));
    if (it != cached_.end()) out->CopyFrom(&it->second);
  }

private:
  static long Key(double factor) { return std::lround(factor * 10000.0); }

  std::mutex m_;
  std::vector<FakeEntry> painted_;
  std::vector<FakeEntry> tiles_;
  std::map<long, QonZRectList> cached_;
  std::function<void(int32_t)> hook_;
  std::function<uint32_t()> passSource_;
  std::atomic<double> failingFrom_{HUGE_VAL};
};

class FakePreview : public QonEBSPreview {
public:
  FakePreview(std::shared_ptr<FakeRecorder> recorder, const QonZRect& bounds)
      : recorder_(std::move(recorder)), bounds_(bounds) {
    SetLevelThreshold(0.0);
  }
  FakePreview(const FakePreview& o) : QonEBSPreview(o), recorder_(o.recorder_), bounds_(o.bounds_) {}

  QonZBSBase* Clone() override { return new FakePreview(*this); }
  QonZRect* GetSourceRect(QonZRect* out) override {
    *out = bounds_;
    return out;
  }
  int16_t Render(QonZList*, const QonZRect& update, void*, int32_t) override {
    recorder_->AddPaint(GetLevelThreshold(), update);
    return 0;
  }
  int16_t GetValidRects(QonZRectList* out, const QonZScaleOffset*) override {
    out->Clear();
    recorder_->GetCached(GetLevelThreshold(), out);
    return 0;
  }
  int16_t PrepareRendering(QonZRectList* region, const QonZScaleOffset*, QonZRectList* out, QonZProgress*,
                           int32_t) override {
    if (!IsCacheOnly()) return -1;
    if (!recorder_->AddTile(GetLevelThreshold(), region)) return -1;
    if (out) out->CopyFrom(region);
    return 0;
  }

private:
  std::shared_ptr<FakeRecorder> recorder_;
  QonZRect bounds_;
};

}  // namespace qon_test
