// Tile-cached filter node.
#include "QonE/inputs/QonEImageServerFilterTccb.h"

#include <cstring>

#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"

// Serves a rectangle by making all of it up front, then handing out lines from the finished tile
// image. BeginRect and ReadRect both go through MakeResult, which maps the rectangle to the
// source, reads it there and passes the source's image to MakeTccb. BeginRect also opens the
// reader that ReadLine draws on until EndRect. DropResult clears result, reader and line width
// together.
QonEImageServerFilterTccb::~QonEImageServerFilterTccb() { DropResult(); }

void QonEImageServerFilterTccb::DropResult() {
  // The reader is closed before the image it reads from goes. Both pointers are cleared, so the
  // second call that EndRect causes through ReleaseTccb does nothing.
  if (reader_) {
    QonZTccb::CloseSequential(reader_);
    reader_ = nullptr;
  }
  readerWidth_ = 0;
  QonZTccb* t = result_;
  result_ = nullptr;
  // DeleteSelf takes the image's own lock before its section deletes it.
  if (t) t->DeleteSelf();
}

int16_t QonEImageServerFilterTccb::GetBounds(QonZRect* out) {
  if (out == nullptr) return kFail;
  const int16_t st = QonEImageServerFilter::GetBounds(out);
  if (st != 0) return st;
  if (!out->IsEmpty()) {
    // Copied because the mapping writes to out while it reads its input through pointers.
    const QonZRect bounds = *out;
    MapRectFromSource(out, &bounds, &bounds);
  }
  return 0;
}

int16_t QonEImageServerFilterTccb::GetRect(QonZRect* out) {
  if (out == nullptr) return kFail;
  const int16_t st = QonEImageServerFilter::GetRect(out);
  if (st != 0) return st;
  if (!out->IsEmpty() && source_) {
    const QonZRect rect = *out;
    QonZRect bounds;
    source_->GetBounds(&bounds);
    MapRectFromSource(out, &rect, &bounds);
  }
  return 0;
}

QonZRect* QonEImageServerFilterTccb::MapRectFromSource(QonZRect* out, const QonZRect* rect, const QonZRect*) {
  if (out && rect) *out = *rect;
  return out;
}

QonZRect* QonEImageServerFilterTccb::MapRectToSource(QonZRect* out, const QonZRect* rect, const QonZRect*) {
  if (out && rect) *out = *rect;
  return out;
}

int16_t QonEImageServerFilterTccb::MakeResult(const QonZRect& rect, QonZProgress* progress) {
  if (source_ == nullptr) return kFail;
  QonZRect bounds;
  source_->GetBounds(&bounds);
  QonZRect sourceRect;
  MapRectToSource(&sourceRect, &rect, &bounds);
  const int16_t st = source_->ReadRect(&sourceRect, progress);
  if (st != 0) return st;
  QonZTccb* image = source_->GetTccb();
  if (image == nullptr) {
    source_->ReleaseTccb();
    return kFail;
  }
  // The previous result goes only once the source's image is in hand; a failed source read leaves
  // it and its reader in place.
  DropResult();
  result_ = MakeTccb(image, &rect, &bounds);
  // Must follow MakeTccb, which works on the source's image: a source that is itself a node of
  // this class deletes the image here.
  source_->ReleaseTccb();
  return result_ ? 0 : kFail;
}

int16_t QonEImageServerFilterTccb::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  QonZRect r;
  ResolveRect(&r, rect, false);
  const int16_t st = MakeResult(r, progress);
  if (st != 0) return st;
  reader_ = result_->OpenSequential(r, false, 0, 0, 0, nullptr, nullptr);
  if (reader_ == nullptr) return kFail;
  readerWidth_ = r.Width();
  return 0;
}

int16_t QonEImageServerFilterTccb::ReadLine(void* line) {
  if (reader_ == nullptr || result_ == nullptr) return kFail;
  const uint8_t* p = reader_->ReadLine();
  if (p == nullptr) return kFail;
  if (line == nullptr) return 0;
  if (GetBitsPerPixel() == 48 && result_->GetBytesPerPixel() == 8) {
    // The first three 16-bit words of each 8-byte pixel.
    uint8_t* out = static_cast<uint8_t*>(line);
    for (int32_t x = 0; x < readerWidth_; ++x, p += 8, out += 6) std::memcpy(out, p, 6);
  } else {
    std::memcpy(line, p, static_cast<size_t>(readerWidth_) * static_cast<size_t>(result_->GetBytesPerPixel()));
  }
  return 0;
}

int16_t QonEImageServerFilterTccb::EndRect() {
  // A result can exist without a reader, from ReadRect or from a BeginRect whose reader did not
  // open, so it is freed before the failure is returned.
  if (reader_ == nullptr) {
    ReleaseTccb();
    return kFail;
  }
  DropResult();
  ReleaseTccb();
  return 0;
}

int16_t QonEImageServerFilterTccb::ReadRect(const QonZRect* rect, QonZProgress* progress) {
  QonZRect r;
  ResolveRect(&r, rect, false);
  return MakeResult(r, progress);
}

int16_t QonEImageServerFilterTccb::ReleaseTccb() {
  DropResult();
  return 0;
}
