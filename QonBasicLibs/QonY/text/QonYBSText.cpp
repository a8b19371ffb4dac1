// The drawable text object of the layers (object type 2).
#include "QonBasicLibs/QonY/text/QonYBSText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/drawing/QonZBSRecordBytes.h"

using qon_bs::GetU32;
using qon_bs::PutU32;

namespace {

uint32_t Pack(const uint8_t c[4]) {
  return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}
void Unpack(uint32_t v, uint8_t c[4]) {
  for (int i = 0; i < 4; ++i) c[i] = static_cast<uint8_t>(v >> (8 * i));
}
int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

QonYBSText::QonYBSText(QonZTccb* cache)
    : QonYBSText(cache, std::unique_ptr<QonYTextMaker2>(new (std::nothrow) QonYTextMaker2())) {}

QonYBSText::QonYBSText(QonZTccb* cache, std::unique_ptr<QonYTextMaker2> maker)
    : QonZBSText(cache), maker_(std::move(maker)) {}

QonYBSText::QonYBSText(const QonYBSText& other)
    : QonZBSText(other), maker_(other.maker_ ? new (std::nothrow) QonYTextMaker2(*other.maker_) : nullptr) {}

QonYBSText::~QonYBSText() = default;

QonZBSBase* QonYBSText::Clone() {
  auto* copy = new (std::nothrow) QonYBSText(*this);
  if (copy && !copy->maker_) {
    delete copy;
    return nullptr;
  }
  return copy;
}

void QonYBSText::GetRect(QonZRect* out) { *out = maker_ ? maker_->GetDrawRect() : QonZRect(); }

int64_t QonYBSText::ReadableEnd(QonZFileFormat* stream) {
  const int64_t end = stream->GetChunkEnd();
  return end >= 0 ? end : stream->GetFileSize();
}

int16_t QonYBSText::SetText(const char* text, int32_t flag) {
  const int16_t st = QonZBSText::SetText(text, 1);
  if (st != 0) return st;
  return MakeOutline(static_cast<uint8_t>(flag));
}

int16_t QonYBSText::MakeOutline(uint8_t keepExtent) {
  if (!maker_) return -1;
  return maker_->MakeOutline(nullptr, GetTextBytes(), keepExtent) > 0 ? 0 : -1;
}

int16_t QonYBSText::PaintToTccb(QonZTccb* tccb, const QonZRect& rect, const QonZScaleOffset& q) {
  return RenderText(tccb, rect, q);
}

int16_t QonYBSText::RenderText(QonZTccb* image, const QonZRect& rect, const QonZScaleOffset& placement) {
  if (!maker_) return kDrawFailed;
  return maker_->Render(GetTextBytes(), image, rect, placement) != 0 ? 0 : kDrawFailed;
}

void QonYBSText::SetTextColour(uint32_t colour) { Unpack(colour, maker_->textColour); }
uint32_t QonYBSText::GetTextColour() { return Pack(maker_->textColour); }
void QonYBSText::SetBold(bool bold) { maker_->SetBold(bold ? 1 : 0); }
bool QonYBSText::IsBold() { return maker_->logFont.weight == 700; }
void QonYBSText::SetItalic(uint8_t italic) { maker_->SetItalic(italic); }
uint8_t QonYBSText::IsItalic() { return maker_->logFont.italic; }

void QonYBSText::SetFaceName(const std::string& name, uint8_t charSet) {
  SetCharSet(charSet);
  maker_->SetFaceName(name);
}

std::string QonYBSText::GetFaceName() {
  const char* f = maker_->logFont.faceName;
  return std::string(f, strnlen(f, sizeof maker_->logFont.faceName));
}

void QonYBSText::SetCharSet(uint8_t charSet) { maker_->charSet = charSet; }

void QonYBSText::SetAlignment(uint8_t alignment, bool rebuild) {
  maker_->alignment = alignment;
  if (!rebuild) return;
  ResetRendering();
  if (GetTextBytes()) MakeOutline(1);
}

uint8_t QonYBSText::GetAlignment() { return maker_->alignment; }

int32_t QonYBSText::GetLineSpacing() {
  // Before the first build both numbers are 0: the quotient is not a number
  // and answers the smallest value.
  const double v = std::ceil(double(maker_->lineHeight) / double(maker_->fittedHeight) * 360.0 - 1e-10);
  if (!(v == v) || v < -2147483648.0) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

void QonYBSText::SetOutlineValue(int32_t value) {
  maker_->outlineValue = value;
  maker_->RecomputeOutlineWidth();
}
int32_t QonYBSText::GetOutlineValue() { return maker_->outlineValue; }
void QonYBSText::SetOutlineColour(uint32_t colour) { Unpack(colour, maker_->outlineColour); }
uint32_t QonYBSText::GetOutlineColour() { return Pack(maker_->outlineColour); }
void QonYBSText::SetOutlineFactor(double factor) {
  maker_->outlineFactor = factor;
  maker_->RecomputeOutlineWidth();
}
double QonYBSText::GetOutlineFactor() { return maker_->outlineFactor; }
void QonYBSText::SetOversample(int32_t on) { maker_->oversample = on; }
int32_t QonYBSText::GetOversample() { return maker_->oversample; }

void QonYBSText::SetFontSize(int32_t width, int32_t height) {
  maker_->SetSize(width, height);
  QonZRect placed;
  GetPlacedRect(&placed, nullptr);
  const double s = height / 7200.0;
  QonZScaleOffset p;
  p.Set(s > 0 ? s : 1.0, QonZVector2(0, 0));
  SetPlacement(p, nullptr);
  const QonZRect r = p.InverseTransformRect(placed);
  SetLayoutRect(r.left, r.top, r.right, r.bottom);
}

void QonYBSText::GetFontSize(int32_t* width, int32_t* height) {
  if (width) *width = maker_->logFont.width;
  if (height) *height = maker_->logFont.height;
}

void QonYBSText::SetFaceSubstituted(int32_t on) { maker_->faceSubstituted = on; }
int32_t QonYBSText::IsFaceSubstituted() { return maker_->faceSubstituted; }

std::string QonYBSText::GetRequestedFaceName() {
  if (!maker_->faceSubstituted) return GetFaceName();
  return std::string(maker_->requestedFace, strnlen(maker_->requestedFace, sizeof maker_->requestedFace));
}

void QonYBSText::SetAngle(double degrees, bool rebuild) {
  maker_->angle = degrees;
  ResetRendering();
  if (GetTextBytes() && rebuild) MakeOutline(1);
}

double QonYBSText::GetAngle() { return maker_->angle; }
void QonYBSText::GetOutlineBox(double out[4]) { std::copy_n(maker_->outlineBox, 4, out); }
void QonYBSText::GetOutlineCentre(double out[2]) { std::copy_n(maker_->rotatedCentre, 2, out); }
void QonYBSText::GetOutlineOrigin(double out[2]) { std::copy_n(maker_->rotatedOrigin, 2, out); }
int32_t QonYBSText::GetLineCount() { return maker_->lineCount; }

int32_t QonYBSText::GetScaledFontSize(const QonZScaleOffset* outer) {
  QonZScaleOffset p;
  GetPlacement(&p, outer);
  return Trunc(maker_->designHeight * p.GetScale() * 0.005);
}

int32_t QonYBSText::GetDesignHeight() { return maker_->designHeight; }

void QonYBSText::SetLayoutRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  maker_->SetLayoutRect(QonZRect(left, top, right, bottom));
}

void QonYBSText::SetLayoutRectD(double left, double top, double right, double bottom) {
  const double d[4] = {left, top, right, bottom};
  std::copy_n(d, 4, maker_->layoutRectD);
  maker_->layoutRect = QonZRect(Trunc(left), Trunc(top), Trunc(right), Trunc(bottom));
}

void QonYBSText::GetLayoutRectD(double out[4]) { std::copy_n(maker_->layoutRectD, 4, out); }

void QonYBSText::ScalePlacementByLayout() {
  QonZScaleOffset p;
  GetPlacement(&p, nullptr);
  const double s = p.GetScale() * maker_->layoutScale;
  if (!(s > 0)) return;
  p.Set(s, p.GetOffset());
  SetPlacement(p, nullptr);
}

int16_t QonYBSText::WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c,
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
  if (st != 0) return st;
  TextFontBlock font;
  maker_->SaveFontBlock(&font);
  if ((st = stream->WriteData(font.bytes, kFontRecordSize)) != 0) return st;
  PutU32(head + 8, static_cast<uint32_t>(p - start));
  PutU32(head + 12, kFontRecordSize);
  if ((st = stream->Tell(&end)) != 0 || (st = stream->Seek(start)) != 0) return st;
  if ((st = stream->WriteData(head, kHeadSize)) != 0) return st;
  return stream->Seek(end);
}

int16_t QonYBSText::ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) {
  if (!maker_) return -1;
  int64_t start = 0;
  uint8_t head[kHeadSize];
  int16_t st = stream->Tell(&start);
  if (st == 0) st = stream->ReadData(head, kHeadSize);
  if (st != 0) return st;
  const bool sw = stream->IsByteSwapped();
  const uint32_t version = GetU32(head, sw);
  if (version != 1 && version != 2) return kBadVersion;
  const uint32_t headSize = GetU32(head + 4, sw);
  const uint32_t fontOffset = GetU32(head + 8, sw);
  const uint32_t take = std::min<uint32_t>(GetU32(head + 12, sw), kFontRecordSize);
  // Every place the head names must lie after it and inside the chunk;
  // checked before anything of the object changes.
  const int64_t end = ReadableEnd(stream);
  if (headSize < uint32_t(kHeadSize) || fontOffset < uint32_t(kHeadSize) || end < 0 ||
      start + int64_t(headSize) > end || start + int64_t(fontOffset) + take > end)
    return kNotReadWhole;
  // A shorter font record keeps the maker's present values for the fields
  // it does not hold.
  TextFontBlock font;
  maker_->SaveFontBlock(&font);
  if ((st = stream->Seek(start + fontOffset)) != 0) return st;
  if (take > 0 && (st = stream->ReadData(font.bytes, take)) != 0) return st;
  maker_->LoadFontBlock(font);
  SetCharSet(1);
  if ((st = stream->Seek(start + headSize)) != 0) return st;
  st = QonZBSText::ReadFrom(stream, a, b, restoreNumber);
  if (st == 0 && version == 1) ScalePlacementByLayout();
  return st;
}
