// Zoomed rendering through the zoom filter.
#include "imaging/filters/ZoomedRendering.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZRectD.h"
#include "QonBasicLibs/tiles/TccbRectTransfer.h"

namespace {

// Resamples images by pulling: for each destination line the zoom is asked for output, and it
// fetches source lines through ZoomLineSource::ReadSourceLine, from either a tiled reader or a row
// feed. A run goes through Prepare, then the setting of its source, then Run, then one
// ProcessNextLine per output line, and finishes with End. RenderTccbZoomed and RenderRowsZoomed
// share WriteZoomedLines, while ZoomTccbRect has its own loop to report bands. Placements that
// need no filter go to the point-sampled transfer instead.
int32_t Saturate(double v) {
  if (!(v >= -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return int32_t(v);
}

// Null both for a size below 1 and for a failed allocation; callers report either as
// kZoomNoMemory. The bytes start uninitialised.
std::unique_ptr<uint8_t[]> LineBuffer(int64_t bytes) {
  if (bytes < 1) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size_t(bytes)]);
}

}  // namespace

ZoomLineSource::~ZoomLineSource() { End(); }

// Can be called repeatedly: each pointer and flag is cleared, so the destructor's call after an
// explicit one does nothing. Clearing them also lets the object begin another run. The source
// image and the feed's context are only forgotten, not freed.
void ZoomLineSource::End() {
  if (source_ && reader_) QonZTccb::CloseSequential(reader_);
  reader_ = nullptr;
  if (running_) {
    zoom_.EndRun();
    zoom_.ResetRun();
  }
  source_ = nullptr;
  feed_ = nullptr;
  feedContext_ = nullptr;
  running_ = 0;
}

int16_t CopyNextTccbLine(QonZTccbSequential* reader, void* buffer, int32_t bytes) {
  const uint8_t* line = reader ? reader->ReadLine() : nullptr;
  if (!line) return kZoomRunFailed;
  if (buffer) std::memcpy(buffer, line, size_t(bytes));
  return 0;
}

// Static so that it can be passed to Execute as a plain function; lineSource must therefore point
// to the ZoomLineSource itself, which is what the callers give ProcessNextLine.
int16_t ZoomLineSource::ReadSourceLine(void* lineSource, void* buffer) {
  auto* self = static_cast<ZoomLineSource*>(lineSource);
  if (self->feed_) return self->FeedLine(buffer);
  return CopyNextTccbLine(self->reader_, buffer, self->lineBytes_);
}

// Keeps two counters in step: nextFetched_ moves by one line per call, while nextFed_ moves only
// when a row is really taken from the feed. Lines above or below rows_ are answered with zeros and
// take no row.
int16_t ZoomLineSource::FeedLine(void* buffer) {
  const int64_t y = nextFetched_;
  if (y >= fetched_.bottom) return kZoomRunFailed;
  ++nextFetched_;
  auto* out = static_cast<uint8_t*>(buffer);
  if (y < rows_.top || y >= rows_.bottom) {
    if (out) std::memset(out, 0, size_t(lineBytes_));
    return 0;
  }
  const uint8_t* row = nullptr;
  // Catches up with the wanted line. If rows start at 0 and the fetched area at 5, the first call
  // takes rows 0 to 5 and keeps the last; each later call within the rows takes one.
  for (; nextFed_ <= y; ++nextFed_)
    if (feed_(feedContext_, &row) != 0 || !row) return kZoomRunFailed;
  if (!row) return kZoomRunFailed;
  // Tested only after the row is taken, so a dropped line still advances the feed.
  if (!out) return 0;
  // The row's part of the fetched line; the rest is the blank source.
  const int64_t x0 = std::max<int64_t>(fetched_.left, rows_.left), x1 = std::min<int64_t>(fetched_.right, rows_.right);
  if (x1 <= x0) {
    std::memset(out, 0, size_t(lineBytes_));
    return 0;
  }
  // For a fetched span of 0 to 10 and rows spanning 3 to 8, this is 12 zero bytes, 20 copied bytes
  // and 8 zero bytes, filling the 40-byte line.
  const size_t before = size_t(x0 - fetched_.left) * 4, part = size_t(x1 - x0) * 4;
  std::memset(out, 0, before);
  std::memcpy(out + before, row + size_t(x0 - rows_.left) * 4, part);
  std::memset(out + before + part, 0, size_t(lineBytes_) - before - part);
  return 0;
}

// Needs run_ and params_ from Prepare, and the reader or feed already set. The line size and
// counters are filled in before Execute because ReadSourceLine depends on them. On refusal End
// drops the source, but running_ is still 0, so the zoom's EndRun is not called.
bool ZoomLineSource::Run(const QonZRect& fetch) {
  lineBytes_ = run_.bitsPerPixel / 8 * fetch.Width();
  fetched_ = fetch;
  nextFetched_ = fetch.top;
  if (zoom_.Execute(&run_, nullptr, &ZoomLineSource::ReadSourceLine, &params_) != 0) {
    End();
    return false;
  }
  running_ = 1;
  return true;
}

bool ZoomLineSource::Start(QonZTccb* source, const QonZRect& fetch) {
  reader_ = source->OpenSequential(fetch, false, 0, 0, 17, nullptr, nullptr);
  if (!reader_) return false;
  // The reader is set, so End closes it should Execute refuse.
  source_ = source;
  return Run(fetch);
}

// Describes the fetched area to the zoom as a whole image starting at 0, 0; its real position is
// known only to the reader or the feed. Anything set in params_ must come after this call, since
// SetDefaultParam fills the block first.
bool ZoomLineSource::Prepare(int32_t bytesPerPixel, const QonZRect& fetch, const QonZRect& d, int32_t mode) {
  run_.Init();
  run_.width = run_.imageWidth = fetch.Width();
  run_.height = run_.imageHeight = fetch.Height();
  run_.x = run_.y = 0;
  run_.bitsPerPixel = bytesPerPixel * 8;
  // Lines are delivered once and in order, so a filter that asks for a prescan is refused, as is
  // one whose parameter block has another size.
  if (zoom_.Init(&info_) != 0 || info_.prescan != 0 || info_.paramSize != 136) return false;
  zoom_.SetDefaultParam(&params_);
  params_.destWidth = d.Width();
  params_.destHeight = d.Height();
  params_.callbackContext = this;
  // The zoom numbers its modes differently: rendering mode 2 becomes 10, and 3 becomes 2.
  params_.mode = mode == 2 ? 10 : 2;
  return true;
}

bool ZoomLineSource::PrepareTransformed(int32_t bytesPerPixel, const QonZRect& d, const QonZScaleOffset& t,
                                        int32_t mode, QonZRect* fetch) {
  const QonZRectD a = t.InverseTransformRectD(QonZRectD(d));
  const int32_t m = mode == 2 ? 1 : 3;
  const double fx = std::floor(a.x1), fy = std::floor(a.y1);
  // The margin gives the filter neighbours beyond the edge. At scale 2 without offset, destination
  // columns 11 to 20 map back to 5.5 to 10; in mode 2 the fetched columns are 4 to 11, the origin
  // is 1.5 (4 + 1.5 = 5.5) and the step 0.5.
  const QonZRect s(Saturate(fx - m), Saturate(fy - m), Saturate(std::ceil(a.x2) + m), Saturate(std::ceil(a.y2) + m));
  if (s.IsEmpty() || !Prepare(bytesPerPixel, s, d, mode)) return false;
  params_.destBitsPerPixel = run_.bitsPerPixel;
  params_.stepX = params_.stepY = 1.0 / t.GetScale();
  params_.originX = (a.x1 - fx) + m;
  params_.originY = (a.y1 - fy) + m;
  *fetch = s;
  return true;
}

bool ZoomLineSource::BeginTransformed(QonZTccb* source, const QonZRect& d, const QonZScaleOffset& t, int32_t mode) {
  // One object carries one run at a time; End has to come before another begin.
  if (!source || source_ || reader_ || feed_ || running_) return false;
  QonZRect s;
  return PrepareTransformed(source->GetBytesPerPixel(), d, t, mode, &s) && Start(source, s);
}

bool ZoomLineSource::BeginTransformedRows(const QonZRect& rowsRect, ZoomRowFeed feed, void* context,
                                          const QonZRect& d, const QonZScaleOffset& t, int32_t mode) {
  if (!feed || source_ || reader_ || feed_ || running_) return false;
  QonZRect s;
  if (!PrepareTransformed(4, d, t, mode, &s)) return false;
  // Set only once preparation has succeeded, so a refusal there leaves the object free for another
  // begin.
  feed_ = feed;
  feedContext_ = context;
  rows_ = rowsRect;
  nextFed_ = rowsRect.top;
  return Run(s);
}

bool ZoomLineSource::Begin(QonZTccb* source, const QonZRect& sourceRect, const QonZRect& destRect, int32_t mode) {
  if (!source || source_ || reader_ || feed_ || running_ || sourceRect.IsEmpty()) return false;
  return Prepare(source->GetBytesPerPixel(), sourceRect, destRect, mode) && Start(source, sourceRect);
}

bool ZoomsThroughFilter(const QonZScaleOffset* placement, int32_t mode) {
  return placement && placement->GetFixedScale() != 65536 && mode != 0 && mode != 1;
}

namespace {

// The zoom's lines written over destRect of dest by the operation; a
// render that fails leaves the rest of destRect as it was. Ends the run.
int16_t WriteZoomedLines(ZoomLineSource& lines, int16_t status, QonZTccb* dest, const QonZRect& destRect,
                         int32_t operation, const LookUpTableSet* table) {
  QonZTccbSequential* writer = nullptr;
  if (status == 0) {
    // Opened only for a zoom that started, so a failed begin leaves dest untouched.
    writer = dest->OpenSequential(destRect, true, 1, 0, operation, nullptr, table);
    if (!writer) status = kZoomRunFailed;
  }
  if (status == 0) {
    auto line = LineBuffer(int64_t(destRect.Width()) * 4);
    if (!line) status = kZoomNoMemory;
    for (int32_t y = 0; status == 0 && y < destRect.Height(); ++y) {
      if (lines.Zoom().ProcessNextLine(&lines, line.get()) != 0) status = kZoomRunFailed;
      else status = writer->WriteLine(line.get());
    }
  }
  // The writer widens the valid rectangle over each line it takes.
  if (writer) {
    // Closed on failure too, but an earlier error takes precedence over the one from closing.
    const int16_t closed = QonZTccb::CloseSequential(writer);
    if (status == 0) status = closed;
  }
  lines.End();
  return status;
}

}  // namespace

int16_t RenderTccbZoomed(QonZTccb* source, QonZTccb* dest, const QonZRect& destRect, const QonZScaleOffset* placement,
                         int32_t blend, int32_t mode, const LookUpTableSet* table) {
  if (destRect.Width() < 1 || destRect.Height() < 1) return 0;
  // Decided before the null and pixel-size checks, which therefore apply to the filter path alone.
  if (!ZoomsThroughFilter(placement, mode))
    return TccbTransferRectZoomed(source, dest, destRect, placement, blend, false, table);
  if (!source || !dest || source->GetBytesPerPixel() != 4 || dest->GetBytesPerPixel() != 4) return kZoomNot4Bytes;
  ZoomLineSource lines;
  const int16_t status = lines.BeginTransformed(source, destRect, *placement, mode) ? 0 : kZoomRunFailed;
  int32_t operation;
  // An element entry blended through a table arrives with blend 2 and gets 85; if its holder gave
  // a null table, the same blend gets 51.
  if (table) operation = blend == 0 ? 17 : 85;
  else operation = blend == 1 ? 2 : blend == 2 ? 51 : blend == 3 ? 96 : 17;
  return WriteZoomedLines(lines, status, dest, destRect, operation, table);
}

int16_t RenderRowsZoomed(const QonZRect& rowsRect, ZoomRowFeed feed, void* context, QonZTccb* dest,
                         const QonZRect& destRect, const QonZScaleOffset& placement, int32_t mode) {
  if (destRect.Width() < 1 || destRect.Height() < 1) return 0;
  // No fallback here: the point-sampled transfer reads a tiled source, and rows from a feed are
  // not one.
  if (!ZoomsThroughFilter(&placement, mode)) return kZoomRunFailed;
  if (!dest || dest->GetBytesPerPixel() != 4) return kZoomNot4Bytes;
  ZoomLineSource lines;
  const int16_t status = lines.BeginTransformedRows(rowsRect, feed, context, destRect, placement, mode) ? 0 : kZoomRunFailed;
  return WriteZoomedLines(lines, status, dest, destRect, 17, nullptr);
}

bool ZoomTccbRect(QonZTccb* source, const QonZRect* sourceRect, QonZTccb* dest, const QonZRect* destRect,
                  int32_t mode, void* userArg, ZoomBandCallback callback, int16_t* status) {
  int16_t st = int16_t(0xFFFF);
  ZoomLineSource lines;
  if (!source || !dest || !sourceRect || !destRect || source->GetBytesPerPixel() != dest->GetBytesPerPixel() ||
      !lines.Begin(source, *sourceRect, *destRect, mode)) {
    if (status) *status = st;
    return false;
  }
  const QonZRect& d = *destRect;
  QonZTccbSequential* writer = dest->OpenSequential(d, true, 1, 0, 17, nullptr, nullptr);
  if (!writer) {
    st = kZoomRunFailed;
  } else {
    st = 0;
    auto line = LineBuffer(int64_t(d.Width()) * dest->GetBytesPerPixel());
    if (!line) st = kZoomNoMemory;
    int32_t bandTop = d.top;
    for (int32_t y = 0; st == 0 && y < d.Height(); ++y) {
      if (lines.Zoom().ProcessNextLine(&lines, line.get()) != 0) {
        st = kZoomRunFailed;
        break;
      }
      if ((st = writer->WriteLine(line.get())) != 0) break;
      if (callback && int64_t(d.top) + y - bandTop > 64) {
        const QonZRect band(d.left, bandTop, d.right, bandTop + 32);
        bandTop += 32;
        // The callback's answer becomes the status, so a stop request reaches the caller unchanged
        // and makes the function return false.
        st = callback(userArg, &band, &d);
      }
    }
    const int16_t closed = QonZTccb::CloseSequential(writer);
    if (st == 0) st = closed;
  }
  lines.End();
  if (status) *status = st;
  return st == 0;
}
