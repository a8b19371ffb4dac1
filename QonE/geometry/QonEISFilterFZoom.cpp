// Real-factor resampling stage over the registered zoom.
#include "QonE/geometry/QonEISFilterFZoom.h"

#include <cmath>

namespace {

// Edges are truncated toward zero, so left 3 and right 10 at factor 0.5 become 1 and 5. The output
// is written only after all four edges pass, so a failure leaves it unchanged.
bool ScaleRect(const QonZRect& r, double f, QonZRect* out) {
  const double v[4] = {r.left * f, r.top * f, r.right * f, r.bottom * f};
  int32_t w[4];
  for (int i = 0; i < 4; ++i) {
    const double t = std::trunc(v[i]);
    // The negated test also rejects NaN, and it must precede the cast, which is undefined for
    // values outside int32_t.
    if (!(t >= INT32_MIN && t <= INT32_MAX)) return false;
    w[i] = int32_t(t);
  }
  *out = QonZRect(w[0], w[1], w[2], w[3]);
  return true;
}

}  // namespace

QonEISFilterFZoom::QonEISFilterFZoom() : zoom_(CreateFZoom()) {}

QonEISFilterFZoom::~QonEISFilterFZoom() {
  if (running_ && zoom_) {
    zoom_->End();
    zoom_->FreeBuffers();
  }
}

int16_t QonEISFilterFZoom::SetSource(QonEImageServer* source) {
  if (source != nullptr) {
    const int32_t bits = source->GetBitsPerPixel();
    const int32_t st = zoom_ ? zoom_->CheckBitsPerPixel(bits) : QonEZoomPort::CheckDepth(bits);
    if (st != 0) return int16_t(uint16_t(st));
  }
  return QonEISFilterResizeBase::SetSource(source);
}

int16_t QonEISFilterFZoom::SetScale(double scale) {
  if (!(scale > 0) || !std::isfinite(scale)) return -1;
  scale_ = scale;
  return 0;
}

int16_t QonEISFilterFZoom::MapFromSource(QonZRect* out, const QonZRect& s, const QonZRect&) {
  return ScaleRect(s, scale_, out) ? int16_t(0) : kFail;
}

// Truncation means this does not exactly undo MapFromSource: at scale 0.5, source edge 3 maps to
// 1, which maps back to 2.
int16_t QonEISFilterFZoom::MapToSource(QonZRect* out, const QonZRect& o, const QonZRect&) {
  return ScaleRect(o, 1.0 / scale_, out) ? int16_t(0) : kFail;
}

int16_t QonEISFilterFZoom::ReadSourceLine(void* context, void* line) {
  auto* self = static_cast<QonEISFilterFZoom*>(context);
  if (self == nullptr) return -1;
  // The qualified call bypasses this class's own ReadLine, which would ask the zoom for a line
  // again from inside its own pull.
  return self->QonEImageServerFilterBuffer::ReadLine(line);
}

int16_t QonEISFilterFZoom::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  if (running_) EndRect();
  ResolveRect(&outRect_, rect, false);
  if (!zoom_) return kFail;
  QonZRect bounds, source;
  GetBounds(&bounds);
  if (MapToSource(&source, outRect_, bounds) != 0) return kFail;
  // The source rectangle is opened before Start receives the callback that reads from it.
  int16_t st = QonEImageServerFilterBuffer::BeginRect(&source, progress);
  if (st != 0) return st;
  zoom_->ResetParam(&param_);
  param_.outputWidth = outRect_.Width();
  param_.outputHeight = outRect_.Height();
  param_.source = this;
  param_.stepX = param_.stepY = 1.0 / scale_;
  param_.bitsPerPixel = GetBitsPerPixel();
  param_.sourceRect = source;
  param_.outputRect = outRect_;
  zoom_->FreeBuffers();
  // running_ is still false here, so neither EndRect nor the destructor would end the zoom after a
  // failed start; it is cleaned up on the spot.
  if (zoom_->Start(param_, &QonEISFilterFZoom::ReadSourceLine, this) != 0) {
    zoom_->End();
    zoom_->FreeBuffers();
    QonEImageServerFilterBuffer::EndRect();
    return kFail;
  }
  running_ = true;
  return 0;
}

int16_t QonEISFilterFZoom::ReadLine(void* line) {
  if (!running_ || !zoom_) return kFail;
  if (line == nullptr) {
    // Bits round up to whole bytes per pixel: 48 bits and width 100 need 600 bytes.
    const int32_t bytes = (GetBitsPerPixel() + 7) / 8;
    scratch_.resize(size_t(outRect_.Width()) * size_t(bytes > 0 ? bytes : 1));
    line = scratch_.data();
  }
  return zoom_->NextLine(line) == 0 ? int16_t(0) : kFail;
}

int16_t QonEISFilterFZoom::EndRect() {
  if (running_ && zoom_) {
    zoom_->End();
    zoom_->FreeBuffers();
  }
  running_ = false;
  return QonEImageServerFilterBuffer::EndRect();
}
