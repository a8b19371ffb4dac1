// The text layer that stores its built outline (object type 9).
#include "QonBasicLibs/QonY/text/QonYBSText2.h"

#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/drawing/QonZBSRecordBytes.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccbStream.h"

using qon_bs::GetU32;
using qon_bs::PutU32;

namespace {

constexpr int32_t kFillTexture = 2;

uint32_t Pack(const uint8_t c[4]) {
  return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}
void Unpack(uint32_t v, uint8_t c[4]) {
  for (int i = 0; i < 4; ++i) c[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

int16_t WriteTccbLocked(QonZTccb* image, QonZFileFormat* stream) {
  QonZRecursiveLockGuard guard(image->GetLock());
  return image->GetSection()->WriteTccb(image, stream, kTccbStreamLines, nullptr, 0, nullptr);
}

QonYBSText2::QonYBSText2(QonZTccb* cache) : QonYBSText2IF(cache) {
  if (maker_) SetOversample(0);
}

QonYBSText2::QonYBSText2(QonZTccb* cache, std::unique_ptr<QonYTextMaker2> maker)
    : QonYBSText2IF(cache, std::move(maker)) {
  if (maker_) SetOversample(0);
}

QonYBSText2::QonYBSText2(const QonYBSText& source) : QonYBSText2IF(source) {
  if (!maker_) return;
  SetOversample(0);
  maker_->designHeight = QonYTextMaker2::kNominalHeight;
  maker_->layoutScale = 1.0;
}

QonYBSText2::QonYBSText2(const QonYBSText2& other)
    : QonYBSText2IF(other),
      autoRebuild_(other.autoRebuild_),
      edgeStyle_(other.edgeStyle_),
      clipRect_(other.clipRect_) {
  for (int i = 0; i < 4; ++i) edgeColour_[i] = other.edgeColour_[i];
}

QonYBSText2::~QonYBSText2() = default;

QonZBSBase* QonYBSText2::Clone() {
  auto* copy = new (std::nothrow) QonYBSText2(*this);
  if (!copy) return nullptr;
  // A texture that could not be duplicated is no copy either.
  if (!copy->maker_ || (maker_->GetTexture() && !copy->maker_->GetTexture())) {
    delete copy;
    return nullptr;
  }
  copy->SetClipRect(clipRect_.left, clipRect_.top, clipRect_.right, clipRect_.bottom);
  return copy;
}

int16_t QonYBSText2::Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) {
  if (!maker_) return -1;
  const int32_t kept = maker_->oversample;
  // Full quality: the base renders with its second profile.
  maker_->oversample = (IsSecondaryRequested() && !IsPrimaryForced()) ? 1 : 0;
  const int16_t st = QonZBSText::Render(results, update, display, mode);
  maker_->oversample = kept;
  return st;
}

int16_t QonYBSText2::SetText(const char* text, int32_t flag) {
  const int16_t st = QonZBSText::SetText(text, 1);
  if (st != 0 || !autoRebuild_) return st;
  return MakeOutline(static_cast<uint8_t>(flag));
}

int16_t QonYBSText2::RenderText(QonZTccb* image, const QonZRect& rect, const QonZScaleOffset& placement) {
  if (!maker_) return kDrawFailed;
  QonZRect k = placement.TransformRect(clipRect_);
  int16_t st = 0;
  if (!k.IsEmpty()) {
    k.Intersect(rect);
    if (!(k == rect)) {
      static const uint8_t kClear[4] = {0, 0, 0, 0};
      st = TccbFillRect(image, rect, kClear);
    }
  } else {
    k = rect;
  }
  if (k.IsEmpty() || st != 0) return st;
  return maker_->Render(GetTextBytes(), image, k, placement) != 0 ? 0 : kDrawFailed;
}

uint32_t QonYBSText2::GetEdgeColour() { return Pack(edgeColour_); }

bool QonYBSText2::SetEdgeStyle(uint8_t style) {
  if (style > 3) return false;
  edgeStyle_ = style;
  return true;
}

uint32_t QonYBSText2::SetEdgeColour(uint32_t colour) {
  Unpack(colour, edgeColour_);
  return colour;
}

void QonYBSText2::SetFillMode(int32_t mode) { maker_->fillMode = mode; }
int32_t QonYBSText2::GetFillMode() { return maker_->fillMode; }

int32_t QonYBSText2::SetCornerColour(int32_t index, uint32_t colour) {
  if (index < 0 || index > 3) return 0;
  Unpack(colour, maker_->corner[index]);
  return 1;
}

int32_t QonYBSText2::GetCornerColour(int32_t index, uint32_t* colour) {
  if (index < 0 || index > 3 || !colour) return 0;
  *colour = Pack(maker_->corner[index]);
  return 1;
}

int32_t QonYBSText2::SetTexture(QonZTccb* image) {
  if (!image) return 0;
  return maker_->SetTexture(image) ? 1 : 0;
}

QonZTccb* QonYBSText2::GetTexture() { return maker_->GetTexture(); }
void QonYBSText2::SetShape(int32_t shape) { maker_->shape = shape; }
int32_t QonYBSText2::GetShape() { return maker_->shape; }

void QonYBSText2::SetClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  clipRect_ = QonZRect(left, top, right, bottom);
}

int16_t QonYBSText2::WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c,
                             bool storeNumber) {
  if (!maker_) return -1;
  int64_t start = 0, p = 0, end = 0;
  uint8_t head[kHeadSize] = {};
  PutU32(head, 2);
  PutU32(head + 4, kHeadSize);
  int16_t st = stream->Tell(&start);
  if (st == 0) st = stream->WriteData(head, kHeadSize);
  if (st == 0) st = QonZBSText::WriteTo(stream, kind, a, b, c, storeNumber);
  if (st == 0) st = stream->Tell(&p);
  if (st == 0) st = maker_->WriteOutline(stream);
  if (st == 0) {
    uint8_t edge[5] = {edgeStyle_, edgeColour_[0], edgeColour_[1], edgeColour_[2], edgeColour_[3]};
    st = stream->WriteData(edge, sizeof edge);
  }
  QonZTccb* texture = maker_->GetTexture();
  if (st == 0 && maker_->fillMode == kFillTexture && texture) {
    int64_t q = 0;
    if ((st = stream->Tell(&q)) == 0) {
      PutU32(head + 16, static_cast<uint32_t>(q - start));
      st = WriteTccbLocked(texture, stream);
    }
  }
  if (st == 0) st = maker_->WriteFigures(stream);
  if (st != 0) return st;
  PutU32(head + 8, static_cast<uint32_t>(p - start));
  PutU32(head + 12, kFontRecordSize);
  if ((st = stream->Tell(&end)) != 0 || (st = stream->Seek(start)) != 0) return st;
  if ((st = stream->WriteData(head, kHeadSize)) != 0) return st;
  return stream->Seek(end);
}

int16_t QonYBSText2::ReadTexture(QonZFileFormat* stream, int64_t at, QonYTextMaker2* maker) {
  // Read also when the fill mode does not use it, kept only for the texture
  // fill.
  QonZTccb* own = GetCache();
  if (const int16_t st = stream->Seek(at)) return st;
  QonZTccb* image = own ? own->ReadFrom(stream, 1, -1, 0, nullptr, nullptr, nullptr) : nullptr;
  if (!image) return kNotReadWhole;
  const bool kept = maker->fillMode != kFillTexture || maker->SetTexture(image);
  image->DeleteSelf();
  return kept ? 0 : -1;
}

int16_t QonYBSText2::ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) {
  if (!maker_) return -1;
  // Outside a full-quality rendering the maker never supersamples, whatever
  // the record holds and however the read ends.
  struct OversampleOff {
    QonYBSText2* self;
    ~OversampleOff() { self->SetOversample(0); }
  } off{this};

  int64_t start = 0;
  uint8_t head[kHeadSize];
  int16_t st = stream->Tell(&start);
  if (st == 0) st = stream->ReadData(head, kHeadSize);
  if (st != 0) return st;
  const bool sw = stream->IsByteSwapped();
  const uint32_t version = GetU32(head, sw);
  const uint32_t headSize = GetU32(head + 4, sw);
  const uint32_t outlineOffset = GetU32(head + 8, sw);
  const uint32_t fontSize = GetU32(head + 12, sw);
  const uint32_t textureOffset = version == 1 ? 0 : GetU32(head + 16, sw);
  if (fontSize < uint32_t(kFontRecordSize) || version < 1 || version > 3) return kBadVersion;
  // The places the head names lie after it and inside the chunk.
  const int64_t end = ReadableEnd(stream);
  auto inside = [&](uint32_t offset) { return offset >= uint32_t(kHeadSize) && start + int64_t(offset) <= end; };
  if (end < 0 || !inside(headSize) || !inside(outlineOffset) || (textureOffset != 0 && !inside(textureOffset)))
    return kNotReadWhole;

  // The stored parts go into a copy of the maker, which replaces it only
  // once they are all read.
  std::unique_ptr<QonYTextMaker2> next(new (std::nothrow) QonYTextMaker2(*maker_));
  if (!next) return -1;
  next->SetTexture(nullptr);
  if ((st = stream->Seek(start + outlineOffset)) != 0 || (st = next->ReadOutline(stream)) != 0) return st;
  uint8_t edge[5];
  if ((st = stream->ReadData(edge, sizeof edge)) != 0) return st;
  // The figure part follows the texture.
  if (textureOffset != 0 && (st = ReadTexture(stream, start + textureOffset, next.get())) != 0) return st;
  if ((st = next->ReadFigures(stream)) != 0) return st;
  next->charSet = 1;

  maker_ = std::move(next);
  edgeStyle_ = edge[0] <= 3 ? edge[0] : 0;
  for (int i = 0; i < 4; ++i) edgeColour_[i] = edge[1 + i];
  ResetRendering();

  if ((st = stream->Seek(start + headSize)) != 0) return st;
  SetAutoRebuild(0);
  st = QonZBSText::ReadFrom(stream, a, b, restoreNumber);
  SetAutoRebuild(1);
  if (st != 0) return st;
  if (version == 1) ScalePlacementByLayout();
  if (version == 3) MakeOutline(1);
  return 0;
}
