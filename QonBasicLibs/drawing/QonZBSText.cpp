// Base of the text drawing objects.
#include "QonBasicLibs/drawing/QonZBSText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "QonBasicLibs/core/QonZFileFormat.h"
#include "QonBasicLibs/core/QonZMemTemp.h"
#include "QonBasicLibs/drawing/QonZBSRecordBytes.h"
#include "QonBasicLibs/drawing/QonZBSRecordHead.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/tiles/QonZTccb.h"

using qon_bs::GetU32;
using qon_bs::PutU32;

namespace {

// Keeps a private copy of a text, stores it behind a 16-byte head and paints a placeholder for it
// through the cached rendering of the base class. SetText is the one place where a loaded or
// edited text replaces the old one, and it empties the cache so that the next Render paints
// afresh. Render also empties it when the profile changes, while CacheFactor picks the cache's
// size and PaintToTccb fills it.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = new (std::nothrow) char[n];
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

constexpr int16_t kShortRead = -10707;

}  // namespace

QonZBSText::QonZBSText(QonZTccb* cache) : QonZBSCachedObject(cache) {}

// The text is duplicated, not shared, because each object's destructor deletes its own text_.
QonZBSText::QonZBSText(const QonZBSText& other)
    : QonZBSCachedObject(other), profile_(other.profile_), text_(CopyText(other.text_)), wholeRect_(other.wholeRect_) {}

QonZBSText::~QonZBSText() { delete[] text_; }

QonZBSBase* QonZBSText::Clone() { return new (std::nothrow) QonZBSText(*this); }

int16_t QonZBSText::SetText(const char* text, int32_t) {
  if (text && text_ && std::strcmp(text, text_) == 0) return 0;
  if (!text && !text_) return 0;
  delete[] text_;
  text_ = CopyText(text);
  DisposeCache();
  return 0;
}

int16_t QonZBSText::GetText(char* buffer) {
  if (!buffer) return -10001;
  if (text_) std::memcpy(buffer, text_, std::strlen(text_) + 1);
  else buffer[0] = 0;
  return 0;
}

int32_t QonZBSText::GetTextLength() { return text_ ? int32_t(std::strlen(text_)) : 0; }

void QonZBSText::GetAuxSizeOfBSObject(QonZBSSize* out) const {
  *out = (!forcedPrimary_ && secondaryRequested_) ? secondary_.aux : primary_.aux;
}

int16_t QonZBSText::Render(QonZList* results, const QonZRect& update, void* display, int32_t mode) {
  const uint8_t profile = (!forcedPrimary_ && secondaryRequested_) ? 1 : 0;
  // The old cache must go before the base class renders through it, and profile_ then records what
  // the next cache is made for. A forced primary profile wins over a request for the secondary
  // one.
  if (profile != profile_) {
    DisposeCache();
    profile_ = profile;
  }
  return QonZBSCachedObject::Render(results, update, display, mode);
}

double QonZBSText::CacheFactor(const QonZRect& d, double s, QonZBSSize limit) {
  const QonZBSSize most = GetMaxSize();
  limit.width = std::min(limit.width, most.width);
  limit.height = std::min(limit.height, most.height);
  const double ws = double(d.Width()) * s, hs = double(d.Height()) * s;
  // A width or height of 0 or less means no limit. A text too large on either axis is left to the
  // base rule, with the limit already narrowed by GetMaxSize.
  if (limit.width > 0 && limit.height > 0 && (ws > limit.width || hs > limit.height))
    return QonZBSCachedObject::CacheFactor(d, s, limit);
  // A small text gets a cache of at least the auxiliary size.
  QonZBSSize aux;
  GetAuxSizeOfBSObject(&aux);
  const QonZBSSize least = GetMinSize();
  aux.width = std::max(aux.width, least.width);
  aux.height = std::max(aux.height, least.height);
  if (ws < aux.width || hs < aux.height) {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    // The smaller quotient belongs to the axis that must grow most. With s 1, d 100 x 50 and an
    // auxiliary size of 400 x 100, k is min(0.25, 0.5) = 0.25 and d / k is 400 x 200. An axis
    // without an auxiliary size yields infinity and leaves the choice to the other.
    const double k = std::min(aux.width > 0 ? ws / aux.width : kNone, aux.height > 0 ? hs / aux.height : kNone);
    // The auxiliary size is the file's: however large, the cache of the
    // placed rectangle (d / k) stays within the limit.
    if (limit.width <= 0 || limit.height <= 0) return k;
    // A larger factor means a smaller cache. For the same d, a limit of 300 x 300 raises k from
    // 0.25 to 100 / 300, giving 300 x 150.
    return std::max({k, double(d.Width()) / limit.width, double(d.Height()) / limit.height});
  }
  // Neither bound applies, so d / (1 / s) is just ws x hs.
  return 1.0 / s;
}

int16_t QonZBSText::PaintToTccb(QonZTccb* tccb, const QonZRect& rect, const QonZScaleOffset& q) {
  QonZRect b;
  GetRect(&b);
  // Integer division: the 512 x 128 box gives 51 and 12, so the inset box is (51, 12, 461, 116)
  // before q places it.
  const int32_t dx = b.Width() / 10, dy = b.Height() / 10;
  const QonZRect box = q.TransformRect(QonZRect(b.left + dx, b.top + dy, b.right - dx, b.bottom - dy));
  static const uint8_t kClear[4] = {0xFF, 0xFF, 0xFF, 0x00};
  static const uint8_t kHalf[4] = {0xFF, 0xFF, 0x80, 0x80};
  // Half-transparent everywhere, then row by row the clear part of the box:
  // the pixels right of its diagonal (x - left > y - top).
  int16_t st = TccbFillRect(tccb, rect, kHalf);
  const int32_t top = std::max(rect.top, box.top), bottom = std::min(rect.bottom, box.bottom);
  for (int32_t y = top; y < bottom && st == 0; ++y) {
    // The sum is taken in 64 bits so that coordinates near the int32 limits cannot wrap. With
    // box.left 51 and box.top 12, row 20 starts at 51 + 8 + 1 = 60, the first x where x - left
    // exceeds 8.
    const int64_t from = std::max<int64_t>(rect.left, int64_t(box.left) + (int64_t(y) - box.top) + 1);
    const int64_t to = std::min(rect.right, box.right);
    if (from < to) st = TccbFillRect(tccb, QonZRect(int32_t(from), y, int32_t(to), y + 1), kClear);
  }
  return st;
}

int16_t QonZBSText::WriteTo(QonZFileFormat* stream, int32_t kind, int32_t a, int32_t b, int32_t c,
                            bool storeNumber) {
  uint8_t head[kHeadSize] = {};
  PutU32(head, 1);
  PutU32(head + 4, kHeadSize);
  // The lambda holds head by reference, and WriteHeadedRecord writes the head again after calling
  // it, which is how the two fields set here reach the stream.
  return qon_bs::WriteHeadedRecord(stream, head, kHeadSize, this, kind, a, b, c, storeNumber, [&](uint32_t at) {
    if (!text_) return int16_t(0);
    const int64_t n = int64_t(std::strlen(text_)) + 1;
    PutU32(head + 8, at);
    PutU32(head + 12, uint32_t(n));
    return stream->WriteData(text_, n);
  });
}

int16_t QonZBSText::ReadFrom(QonZFileFormat* stream, int32_t a, int32_t b, bool restoreNumber) {
  uint8_t head[kHeadSize];
  int64_t p0 = 0;
  int16_t st = qon_bs::ReadHeadedRecord(stream, head, kHeadSize, 1, this, a, b, restoreNumber, &p0);
  if (st != 0) return st;
  const bool sw = stream->IsByteSwapped();
  const uint32_t offset = GetU32(head + 8, sw);
  const uint32_t length = GetU32(head + 12, sw);
  // The head itself occupies offset 0, so 0 can only mean that no text was stored; the present
  // text is then left as it was.
  if (offset == 0) return 0;
  if (length == 0) return SetText("");
  // The stored length sizes a buffer: it must lie within the chunk (or the
  // file, outside one).
  int64_t end = stream->GetChunkEnd();
  if (end < 0) end = stream->GetFileSize();
  // The sums are 64-bit, so two large 32-bit fields cannot wrap round and pass the test.
  if (end < 0 || p0 + int64_t(offset) + int64_t(length) > end) return kShortRead;
  // One byte more ends a text that has no zero within its length.
  auto* buffer = static_cast<char*>(QonZMemTemp::Alloc(size_t(length) + 1));
  if (!buffer) return -1;
  st = stream->Seek(p0 + offset);
  if (st == 0) st = stream->ReadData(buffer, length);
  buffer[length] = 0;
  if (st == 0) st = SetText(buffer);
  QonZMemTemp::Free(buffer);
  return st;
}
