// Polylines and polygons, and the recording contexts of DeviceContext.
#include <algorithm>

#include "ui/DeviceContext.h"
#include "ui/EnhMetaRecorder.h"

namespace plat {

// Without a path being recorded, a recording context stores the points and stops there. With one,
// the call goes to the recorder and into the path as well, so recorder_ is moved out first to keep
// LineTo from recording each segment again.
bool DeviceContext::Polyline(const Point* points, int32_t count) {
  if (!points || count < 2) return false;
  if (recorder_) {
    // The points go in unmapped together with map_, and a null pen is passed as width 0.
    recorder_->Poly(kEmrPolyline, map_, points, count, pen_.style == kPenNull ? 0 : pen_.width, path_.Recording());
    if (!path_.Recording()) return true;
  }
  // Drawn (or added to the path) through the line calls, the position kept.
  const std::shared_ptr<EnhMetaRecorder> recorder = std::move(recorder_);
  const Point keep = position_;
  if (path_.Recording()) {
    double x, y;
    DevicePoint(points[0].x, points[0].y, &x, &y);
    path_.MoveTo(x, y);
    for (int32_t i = 1; i < count; ++i) {
      DevicePoint(points[i].x, points[i].y, &x, &y);
      path_.LineTo(x, y);
    }
    // Moves back to the kept position; otherwise the next line added to the path would continue
    // from points[count - 1].
    DevicePoint(keep.x, keep.y, &x, &y);
    path_.MoveTo(x, y);
    recorder_ = recorder;
    return true;
  }
  bool ok = true;
  position_ = points[0];
  // LineTo stands on the left of && so that the remaining segments are still drawn after one
  // fails.
  for (int32_t i = 1; i < count; ++i) ok = LineTo(points[i].x, points[i].y) && ok;
  position_ = keep;
  recorder_ = recorder;
  return ok;
}

bool DeviceContext::Polygon(const Point* points, int32_t count) {
  if (!points || count < 2) return false;
  if (recorder_) {
    recorder_->Poly(kEmrPolygon, map_, points, count, pen_.style == kPenNull ? 0 : pen_.width, path_.Recording());
    if (!path_.Recording()) return true;
  }
  const std::shared_ptr<EnhMetaRecorder> recorder = std::move(recorder_);
  const auto figure = [&](DevicePath& p) {
    double x, y;
    DevicePoint(points[0].x, points[0].y, &x, &y);
    bool ok = p.MoveTo(x, y);
    for (int32_t i = 1; i < count && ok; ++i) {
      DevicePoint(points[i].x, points[i].y, &x, &y);
      ok = p.LineTo(x, y);
    }
    return ok && p.CloseFigure();
  };
  bool ok;
  if (path_.Recording()) {
    ok = figure(path_);
    double x, y;
    // CloseFigure leaves the path at the polygon's first point, so the current position has to be
    // set again.
    DevicePoint(position_.x, position_.y, &x, &y);
    path_.MoveTo(x, y);
  } else {
    // The polygon as a path of its own, filled and stroked; the path being
    // held (ended, not yet used) is kept.
    DevicePath held = path_;
    double x, y;
    DevicePoint(position_.x, position_.y, &x, &y);
    path_.Begin(x, y);
    // recorder_ is empty here, so DrawPath cannot record the polygon a second time.
    ok = figure(path_) && path_.End() && DrawPath(true, true);
    path_ = held;
  }
  recorder_ = recorder;
  return ok;
}

std::unique_ptr<DeviceContext> DeviceContext::CreateEnhMetafile(const DeviceContext* reference, const Rect* frame) {
  const DeviceContext& ref = reference ? *reference : Screen();
  std::unique_ptr<DeviceContext> dc(new DeviceContext(ref.GetDeviceCaps(kCapBitsPixel)));
  Size device{ref.GetDeviceCaps(kCapHorzRes), ref.GetDeviceCaps(kCapVertRes)};
  // One unusable dimension replaces both, so 0 x 1080 becomes 1920 x 1080.
  if (device.cx <= 0 || device.cy <= 0) device = Size{1920, 1080};
  dc->recorder_ = std::make_shared<EnhMetaRecorder>(device, frame);
  return dc;
}

// Ends recording: recorder_ is dropped, so a second call returns null.
EnhMetafile* DeviceContext::CloseEnhMetafile() {
  if (!recorder_) return nullptr;
  EnhMetafile* mf = recorder_->Close();
  recorder_.reset();
  return mf;
}

}  // namespace plat
