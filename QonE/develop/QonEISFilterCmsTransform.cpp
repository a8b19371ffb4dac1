// Colour-managed output lines.
#include "QonE/develop/QonEISFilterCmsTransform.h"

#include <cstdint>

#include "QonBasicLibs/colour/QonZcmsTransform.h"

// Reads each 8-bit line from the source into a line buffer and lets the current transform write
// the converted line to the caller. With no transform the source writes straight into the caller's
// line. BeginRect allocates the buffer that a converting ReadLine needs, and EndRect gives it up
// again.
QonEISFilterCmsTransform::~QonEISFilterCmsTransform() { transform_.SetLocked(nullptr); }

int16_t QonEISFilterCmsTransform::SetTransform(QonZcmsTransform* transform) {
  transform_.SetLocked(transform);
  return 0;
}

int16_t QonEISFilterCmsTransform::SetSource(QonEImageServer* source) {
  if (source == nullptr) return 0;
  if (source->GetPixelFormat() != kFormatRGBA32) return -1;
  return QonEImageServerFilter::SetSource(source);
}

int16_t QonEISFilterCmsTransform::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  if (GetPixelFormat() != kFormatRGBA32) return kFail;
  QonZRect r;
  ResolveRect(&r, rect, false);
  const int64_t width = int64_t(r.right) - r.left;
  // The buffer is allocated even while no transform is set, so one that arrives between two lines
  // can convert the next. The 64-bit width test keeps the count of four bytes per pixel within
  // int32_t.
  haveBuffer_ = width > 0 && width <= INT32_MAX / 4 && lineBuffer_.Alloc(static_cast<int32_t>(width * 4), true) != nullptr;
  if (!haveBuffer_) return kFail;
  return QonEImageServerFilter::BeginRect(&r, progress);
}

int16_t QonEISFilterCmsTransform::ReadLine(void* line) {
  // A skipped line is skipped upstream too, so later lines keep their rows.
  if (line == nullptr) return QonEImageServerFilter::ReadLine(nullptr);
  QonZObjRef held(transform_);
  auto* transform = static_cast<QonZcmsTransform*>(held.object);
  if (transform == nullptr) return QonEImageServerFilter::ReadLine(line);
  if (!haveBuffer_) return -1;
  const int16_t st = QonEImageServerFilter::ReadLine(lineBuffer_.GetData());
  if (st != 0) return st;
  const uint32_t width = static_cast<uint32_t>(requestedRect_.right - requestedRect_.left);
  return transform->TranslateLine(lineBuffer_.GetData(), line, width) ? 0 : -1;
}

int16_t QonEISFilterCmsTransform::EndRect() {
  const int16_t st = QonEImageServerFilter::EndRect();
  lineBuffer_.Alloc(0, true);
  haveBuffer_ = false;
  return st;
}
