// Filter node: one source, transparent by default.
#include "QonE/server/QonEImageServerFilter.h"

// Forwards the node interface to one source, so a derived filter overrides only what it changes.
// Geometry, format, image record and pulled rows come straight from the source; without one,
// queries give empty or neutral values and the pull calls fail. source_ is the plain pointer used
// for calls, while sourceRef_ holds the reference that Connect stores.
QonEImageServerFilter::~QonEImageServerFilter() {
  source_ = nullptr;
  sourceRef_.SetLocked(nullptr);
}

int16_t QonEImageServerFilter::GetBounds(QonZRect* out) {
  if (out == nullptr) return kFail;
  if (source_ == nullptr) {
    *out = QonZRect();
    return 0;
  }
  return source_->GetBounds(out);
}

int16_t QonEImageServerFilter::GetRect(QonZRect* out) {
  if (out == nullptr) return kFail;
  if (source_ == nullptr) {
    *out = QonZRect();
    return 0;
  }
  return source_->GetRect(out);
}

int32_t QonEImageServerFilter::GetPixelFormat() { return source_ ? source_->GetPixelFormat() : 0; }
// Without a source the depth is -1, not 0 as for the pixel format.
int32_t QonEImageServerFilter::GetBitsPerPixel() { return source_ ? source_->GetBitsPerPixel() : -1; }
int32_t QonEImageServerFilter::GetBytesPerPixel() { return source_ ? source_->GetBytesPerPixel() : -1; }

int16_t QonEImageServerFilter::GetMinPixel(uint16_t out[4]) {
  if (source_) return source_->GetMinPixel(out);
  for (int i = 0; i < 4; ++i) out[i] = 0;
  return 0;
}

int16_t QonEImageServerFilter::GetMaxPixel(uint16_t out[4]) {
  if (source_) return source_->GetMaxPixel(out);
  for (int i = 0; i < 4; ++i) out[i] = 0;
  return 0;
}

int32_t QonEImageServerFilter::GetBayerPattern() { return source_ ? source_->GetBayerPattern() : 0; }

// The record seen through GetImageInfo belongs to the source, so setting one on the filter is
// refused.
int16_t QonEImageServerFilter::SetImageInfo(const QonEImageInfo*) { return kFail; }

QonEImageInfo* QonEImageServerFilter::GetImageInfo() { return source_ ? source_->GetImageInfo() : nullptr; }

int16_t QonEImageServerFilter::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  if (source_ == nullptr) return kFail;
  // A null rectangle is resolved through the virtual GetRect, so the source receives the filter's
  // own rectangle, even where a derived filter changes it.
  ResolveRect(&requestedRect_, rect, false);
  const int16_t st = source_->BeginRect(&requestedRect_, progress);
  if (st == 0) currentLine_ = requestedRect_.top;
  return st;
}

int16_t QonEImageServerFilter::ReadLine(void* line) {
  if (source_ == nullptr) return kFail;
  const int16_t st = source_->ReadLine(line);
  // The counter moves only on success, so it names the next row to deliver: after BeginRect at top
  // 10 and three good reads it is 13.
  if (st == 0) ++currentLine_;
  return st;
}

int16_t QonEImageServerFilter::EndRect() { return source_ ? source_->EndRect() : kFail; }

int16_t QonEImageServerFilter::GetInfo(QonZScaleOffset* out) {
  return source_ ? source_->GetInfo(out) : QonEImageServer::GetInfo(out);
}

bool QonEImageServerFilter::IsCostlySource() { return source_ ? source_->IsCostlySource() : false; }

int16_t QonEImageServerFilter::GetRequestedRect(QonZRect* out) {
  if (out == nullptr) return kFail;
  *out = requestedRect_;
  return 0;
}

int16_t QonEImageServerFilter::SetSource(QonEImageServer* source) {
  // Only the pointer is stored and no reference is taken, so a caller using this directly must
  // keep the source alive.
  source_ = source;
  return 0;
}

int16_t QonEImageServerFilter::Connect(QonZObjRef source) {
  QonEImageServer* node = nullptr;
  if (source.object) {
    node = dynamic_cast<QonEImageServer*>(source.object);
    if (node == nullptr) return kFail;
  }
  // SetSource runs before the reference moves, so a refusal leaves the held reference as it was.
  // An empty holder passes null and disconnects the filter.
  const int16_t st = SetSource(node);
  if (st != 0) return st;
  // Both holders' lock bytes are taken together while the reference moves.
  sourceRef_.Assign(source);
  return 0;
}

int16_t QonEImageServerFilter::GetSourceRef(QonZObjRef* out) {
  // A source given through SetSource alone has no stored reference, so this fails although the
  // filter can read from it.
  if (out == nullptr || sourceRef_.object == nullptr) return kFail;
  out->Assign(sourceRef_);
  return 0;
}
