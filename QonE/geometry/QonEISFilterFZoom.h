// Resampling by a real factor through the registered zoom (QonEZoomPort.h):
// output coordinates are source coordinates times the scale. The zoom pulls
// the source lines it needs through this node's line buffer. Without a
// registered zoom BeginRect fails.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/geometry/QonEZoomPort.h"
#include "QonE/server/QonEISFilterResizeBase.h"

class QonEISFilterFZoom : public QonEISFilterResizeBase {
public:
  static constexpr int32_t kClassId = 0;

  QonEISFilterFZoom();
  ~QonEISFilterFZoom() override;

  int32_t GetClassId() override { return kClassId; }
  // A source of a depth the zoom does not take: QonEZoomPort::kUnsupportedDepth
  // (as a status word) and not stored; none is accepted.
  int16_t SetSource(QonEImageServer* source) override;

  // Each coordinate times the scale, truncated.
  int16_t MapFromSource(QonZRect* out, const QonZRect& source, const QonZRect& reference) override;
  // Each coordinate times 1 / scale, truncated.
  int16_t MapToSource(QonZRect* out, const QonZRect& output, const QonZRect& reference) override;

  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;

  // Positive and finite; 0, else -1 and no change.
  int16_t SetScale(double scale);
  double GetScale() const { return scale_; }
  QonEZoomPort* GetZoom() const { return zoom_.get(); }
  const QonEZoomPortParam& GetZoomParam() const { return param_; }

private:
  static int16_t ReadSourceLine(void* context, void* line);

  double scale_ = 1.0;
  QonZRect outRect_;
  std::unique_ptr<QonEZoomPort> zoom_;
  QonEZoomPortParam param_;
  bool running_ = false;
  // Where a skipped line goes.
  std::vector<uint8_t> scratch_;
};
