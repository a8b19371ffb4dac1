// The zoom filter's adapters for the engine's port and the thumbnail shrinker.
#include "imaging/filters/QonFZoomPorts.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/tiles/TccbImageFiles.h"
#include "QonE/inputs/QonEZoomTccbRect.h"
#include "QonE/outputs/QonEThumbnailRows.h"
#include "codecs/jpeg/JpegThumbnailRender.h"
#include "imaging/elements/RotateTccb.h"
#include "imaging/filters/ZoomedRendering.h"

// Adapts the zoom filter, the zoomed renderers and the tile rotation to the callback signatures
// that lower layers register. Each of the two line adapters fills a source description and a
// parameter block, calls Execute, then serves one destination line per request. running_ is set
// only after Execute succeeds, and it gates both line delivery and EndRun. The free functions keep
// no state: they reorder arguments and translate statuses. RegisterZoomFilterPorts installs these
// entry points and UnregisterZoomFilterPorts takes them out.
void QonFZoomEnginePort::FreeBuffers() {
  End();
  zoom_.ResetRun();
}

int16_t QonFZoomEnginePort::Start(const QonEZoomPortParam& param, QonEZoomPortLineReader reader, void* context) {
  // Closing the earlier run first also clears running_, so a refused start leaves NextLine
  // returning -1 instead of continuing the old run.
  End();
  if (!reader || CheckDepth(param.bitsPerPixel) != 0) return -1;
  source_.Init();
  source_.width = source_.imageWidth = param.sourceRect.Width();
  source_.height = source_.imageHeight = param.sourceRect.Height();
  source_.bitsPerPixel = param.bitsPerPixel;
  // The defaults must come before the assignments below, which they would otherwise overwrite.
  zoom_.SetDefaultParam(&param_);
  param_.destWidth = param.outputWidth;
  param_.destHeight = param.outputHeight;
  param_.stepX = param.stepX;
  param_.stepY = param.stepY;
  param_.mode = 0;
  param_.callbackContext = context;
  // The output rectangle's first pixel in source coordinates, relative to
  // the source rectangle (rounding can leave it a hair below 0).
  param_.originX = std::max(0.0, param.outputRect.left * param.stepX - param.sourceRect.left);
  // Execute refuses a negative origin, hence the clamp. With output top 10, step 2.5 and source
  // top 24, the origin is 25 - 24 = 1 row into the source rectangle.
  param_.originY = std::max(0.0, param.outputRect.top * param.stepY - param.sourceRect.top);
  if (zoom_.Execute(&source_, nullptr, reader, &param_) != 0) return -1;
  running_ = true;
  return 0;
}

int16_t QonFZoomEnginePort::NextLine(void* line) {
  if (!running_) return -1;
  // A failed line leaves running_ set, so End still releases the kernel's state.
  return zoom_.ProcessNextLine(nullptr, line) == 0 ? int16_t(0) : int16_t(-1);
}

void QonFZoomEnginePort::End() {
  if (running_) zoom_.EndRun();
  running_ = false;
}

QonEZoomPort* QonFZoomEnginePort::Make() { return new (std::nothrow) QonFZoomEnginePort(); }

int16_t QonFZoomThumbnailPort::Reset(QonBGZoomRecordSize* out) {
  Finish();
  zoom_.ResetRun();
  if (out) {
    out->zero = 0;
    out->size = int32_t(QonFAreaBase::kParamSize);
  }
  return 0;
}

int16_t QonFZoomThumbnailPort::InitParams(QonBGZoomParams* params) {
  if (params) *params = QonBGZoomParams{0, 0, 24, nullptr};
  return 0;
}

// Execute takes a plain function, so the adapter passes itself as callbackContext and is recovered
// here. The object must therefore stay at the same address while a run is open.
int16_t QonFZoomThumbnailPort::ReadLine(void* context, void* buffer) {
  auto* self = static_cast<QonFZoomThumbnailPort*>(context);
  return self->lines_(self->linesContext_, static_cast<uint8_t*>(buffer)) == 0 ? int16_t(0) : int16_t(-1);
}

int16_t QonFZoomThumbnailPort::Start(const QonBGZoomArea& source, int32_t, QonBGZoomLineSource lines,
                                     const QonBGZoomParams& params) {
  Finish();
  if (!lines || source.bits != 24 || params.outputBits != 24) return -1;
  // Stored before Execute receives ReadLine, which depends on both fields.
  lines_ = lines;
  linesContext_ = params.context;
  source_.Init();
  source_.width = source_.imageWidth = source.width;
  source_.height = source_.imageHeight = source.height;
  source_.bitsPerPixel = 24;
  // Steps and origins are not assigned afterwards, so they keep the values set here; only the
  // target size, mode and context are replaced.
  zoom_.SetDefaultParam(&param_);
  param_.destWidth = params.outputWidth;
  param_.destHeight = params.outputHeight;
  param_.mode = 8;
  param_.callbackContext = this;
  if (zoom_.Execute(&source_, nullptr, &QonFZoomThumbnailPort::ReadLine, &param_) != 0) return -1;
  running_ = true;
  return 0;
}

int32_t QonFZoomThumbnailPort::ProduceLine(void*, uint8_t* outLine) {
  if (!running_) return -1;
  return zoom_.ProcessNextLine(nullptr, outLine) == 0 ? 0 : -1;
}

int16_t QonFZoomThumbnailPort::Finish() {
  if (running_) zoom_.EndRun();
  running_ = false;
  return 0;
}

QonBGZoomFilter* QonFZoomThumbnailPort::Make() { return new (std::nothrow) QonFZoomThumbnailPort(); }

int16_t ZoomPortRenderTccbZoomed(QonZTccb* source, QonZTccb* destination, const QonZRect& rect,
                                 const QonZScaleOffset* placement, int32_t compositing, const void* table,
                                 int32_t zoom) {
  // The zoom setting and the table change places in this call. The cast is unchecked, so a
  // non-null table must point to a LookUpTableSet.
  return RenderTccbZoomed(source, destination, rect, placement, compositing, zoom,
                          static_cast<const LookUpTableSet*>(table));
}

int16_t ZoomPortJpegZoom(QonZTccb* source, QonZTccb* destination, const QonZScaleOffset& transform,
                         const QonZRect& destinationRect) {
  // The finest resampling: the alpha-weighted spline and exact coverage.
  const int16_t st = RenderTccbZoomed(source, destination, destinationRect, &transform, 0, 3, nullptr);
  return st == kZoomNot4Bytes ? QON_JPEG_RENDER_PIXEL_SIZE : st;
}

int16_t ZoomPortJpegZoomRows(const QonZRect& rows, QonEThumbnailRowFeed feed, void* context, QonZTccb* destination,
                             const QonZScaleOffset& transform, const QonZRect& destinationRect) {
  // Uses the same setting 3 as ZoomPortJpegZoom, which keeps the row form and the tile form on the
  // same resampling.
  const int16_t st = RenderRowsZoomed(rows, feed, context, destination, destinationRect, transform, 3);
  return st == kZoomNot4Bytes ? QON_JPEG_RENDER_PIXEL_SIZE : st;
}

namespace {

// Asks with the setting the renderers use, so the answer matches what they will do.
bool JpegZoomTakesRows(const QonZScaleOffset& transform) { return ZoomsThroughFilter(&transform, 3); }

// A turn that lands the centre of the source rectangle on the centre of the
// destination rectangle (quarter turns fill the destination exactly).
bool TurnInto(QonZTccb* source, const QonZRect* sourceRect, QonZTccb* destination, const QonZRect& destinationRect,
              double angle, int32_t mode) {
  QonZRect s;
  // Only the centre is taken from s; RotateTccb still receives the caller's sourceRect, which may
  // be null.
  if (sourceRect) s = *sourceRect;
  else if (source) source->GetRect(&s);
  const double cx = s.left + s.Width() * 0.5, cy = s.top + s.Height() * 0.5;
  // The target centre is a whole pixel while the source centre keeps its half: left 10 and width 5
  // give 12 here but 12.5 for cx. The sum is formed in 64 bits before narrowing.
  const int32_t px = int32_t(destinationRect.left + int64_t(destinationRect.Width()) / 2);
  const int32_t py = int32_t(destinationRect.top + int64_t(destinationRect.Height()) / 2);
  return RotateTccb(source, sourceRect, cx, cy, destination, &destinationRect, px, py, angle, mode, nullptr, nullptr,
                    nullptr);
}

}  // namespace

uint8_t ZoomPortJpegRotate(QonZTccb* source, QonZTccb* destination, const QonZRect& destinationRect, double angle) {
  return TurnInto(source, nullptr, destination, destinationRect, angle, 1) ? 1 : 0;
}

int16_t ZoomPortRotateArea(QonZTccb* src, const QonZRect& srcRect, QonZTccb* dst, const QonZRect& dstRect,
                           double angle, int32_t flag) {
  // Success is 0 here but 1 in ZoomPortJpegRotate, although both rest on the same bool.
  return TurnInto(src, &srcRect, dst, dstRect, angle, flag) ? 0 : -1;
}

void RegisterZoomFilterPorts() {
  RegisterFZoomMaker(&QonFZoomEnginePort::Make);
  QonBGSetZoomFactory(&QonFZoomThumbnailPort::Make);
  SetRenderTccbZoomed(&ZoomPortRenderTccbZoomed);
  SetEngineZoomTccbRect(&ZoomTccbRect);
  SetJpegThumbnailRenderers(&ZoomPortJpegZoom, &ZoomPortJpegRotate);
  SetThumbnailRowZoom({&ZoomPortJpegZoom, &JpegZoomTakesRows, &ZoomPortJpegZoomRows});
  SetTccbRotateAreaHook(&ZoomPortRotateArea);
}

void UnregisterZoomFilterPorts() {
  UnregisterFZoomMaker(&QonFZoomEnginePort::Make);
  QonBGSetZoomFactory(nullptr);
  SetRenderTccbZoomed(nullptr);
  // The comparison leaves a replacement installed by other code in place.
  if (GetEngineZoomTccbRect() == &ZoomTccbRect) SetEngineZoomTccbRect(nullptr);
  // The zoom renderer alone decides for the pair: if it is still this one, the rotation renderer
  // is cleared with it.
  if (GetJpegZoomRenderer() == &ZoomPortJpegZoom) SetJpegThumbnailRenderers(nullptr, nullptr);
  SetThumbnailRowZoom({});
  SetTccbRotateAreaHook(nullptr);
}
