// The thumbnail zoom beside a write by rows; see QonEThumbnailRows.h.
#include "QonE/outputs/QonEThumbnailRows.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Feeds image rows from a producer thread to a thumbnail zoom running on a thread of its own.
// Start launches the zoom, Take copies rows into a chunk, and Publish queues full chunks that
// NextRow hands out on the zoom's side. The mutex guards the two queues and the flags, while the
// chunk being filled and the chunk being read each belong to one thread and need no lock. A run
// ends with Finish or Stop, and both join the thread before the buffers go.
constexpr int16_t kFail = -1;

// About this much of the image goes to the zoom at a time.
constexpr size_t kChunkBytes = size_t{256} << 10;
constexpr int32_t kMaxChunkRows = 64;

QonEThumbnailRowZoom& Installed() {
  static QonEThumbnailRowZoom zoom;
  return zoom;
}

}  // namespace

void SetThumbnailRowZoom(const QonEThumbnailRowZoom& zoom) {
  Installed() = zoom.renderer ? zoom : QonEThumbnailRowZoom{};
}

const QonEThumbnailRowZoom* GetThumbnailRowZoom(JpegZoomRenderer renderer, const QonZScaleOffset& transform) {
  const QonEThumbnailRowZoom& z = Installed();
  if (renderer == nullptr || z.renderer != renderer || !z.takes || !z.zoom || !z.takes(transform)) return nullptr;
  return &z;
}

QonEThumbnailRowZoomRun::~QonEThumbnailRowZoomRun() { Stop(); }

std::unique_ptr<QonEThumbnailRowZoomRun::Chunk> QonEThumbnailRowZoomRun::NewChunk() {
  std::unique_ptr<Chunk> c(new (std::nothrow) Chunk());
  if (!c) return nullptr;
  c->rows.reset(new (std::nothrow) uint8_t[rowBytes_ * size_t(chunkRows_)]);
  if (!c->rows) return nullptr;
  return c;
}

bool QonEThumbnailRowZoomRun::Start(const QonEThumbnailRowZoom& zoom, const QonZRect& rows, QonZTccb* destination,
                                    const QonZScaleOffset& transform, const QonZRect& destinationRect) {
  if (started_ || !zoom.zoom || rows.IsEmpty() || destination == nullptr) return false;
  rowBytes_ = size_t(rows.Width()) * 4;
  // Rows of 6000 pixels take 24000 bytes, so 262144 / 24000 gives 10 rows a chunk; 1000 pixels
  // would give 65, cut to 64. A row larger than the chunk size still gets a chunk of one.
  chunkRows_ = int32_t(std::clamp<size_t>(kChunkBytes / rowBytes_, 1, kMaxChunkRows));
  filling_ = NewChunk();
  if (!filling_) return false;
  ready_.clear();
  spare_.clear();
  reading_.reset();
  readIndex_ = 0;
  ended_ = stopped_ = done_ = false;
  status_ = 0;
  auto run = zoom.zoom;
  const bool started = thread_.Start([this, run, rows, destination, transform, destinationRect] {
    const int16_t st = run(rows, &QonEThumbnailRowZoomRun::Feed, this, destination, transform, destinationRect);
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    status_ = st;
    ready_.clear();
  });
  if (!started) {
    filling_.reset();
    return false;
  }
  started_ = true;
  return true;
}

int16_t QonEThumbnailRowZoomRun::Feed(void* context, const uint8_t** row) {
  return static_cast<QonEThumbnailRowZoomRun*>(context)->NextRow(row);
}

int16_t QonEThumbnailRowZoomRun::NextRow(const uint8_t** row) {
  if (!reading_ || readIndex_ >= reading_->count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Recycling the chunk lets the producer overwrite it, which ends the life of the last row
    // pointer given out.
    if (reading_) spare_.push_back(std::move(reading_));
    wake_.wait(lock, [&] { return stopped_ || ended_ || !ready_.empty(); });
    // Queued chunks are still served after ended_, so the tail of the image is not lost; stopped_
    // fails at once even with rows waiting.
    if (stopped_ || ready_.empty()) return kFail;
    reading_ = std::move(ready_.front());
    ready_.pop_front();
    readIndex_ = 0;
  }
  *row = reading_->rows.get() + size_t(readIndex_++) * rowBytes_;
  return 0;
}

bool QonEThumbnailRowZoomRun::Publish(bool last) {
  std::unique_ptr<Chunk> next;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (last) ended_ = true;
    // The emptied chunk stays in filling_, so later calls to Take keep a place to copy to.
    if (done_) {
      // The zoom needs no more rows: the chunk is filled again.
      if (filling_) filling_->count = 0;
      return true;
    }
    if (filling_ && filling_->count > 0) ready_.push_back(std::move(filling_));
    if (!last && !spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  wake_.notify_one();
  if (last) return true;
  if (!next) next = NewChunk();
  if (!next) return false;
  next->count = 0;
  filling_ = std::move(next);
  return true;
}

int16_t QonEThumbnailRowZoomRun::Take(const uint8_t* row) {
  if (!started_ || !filling_) return kFail;
  std::memcpy(filling_->rows.get() + size_t(filling_->count) * rowBytes_, row, rowBytes_);
  if (++filling_->count < chunkRows_) return 0;
  if (!Publish(false)) return kFail;
  std::lock_guard<std::mutex> lock(mutex_);
  // The zoom's status is looked at once per full chunk, so a failure shows up to chunkRows_ - 1
  // rows late.
  return done_ ? status_ : int16_t(0);
}

int16_t QonEThumbnailRowZoomRun::Finish() {
  if (!started_) return kFail;
  // Queues the last, partly filled chunk too.
  Publish(true);
  Join();
  return status_;
}

void QonEThumbnailRowZoomRun::Stop() {
  if (!started_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_one();
  Join();
}

void QonEThumbnailRowZoomRun::Join() {
  thread_.Join();
  // With this cleared, the destructor's Stop does nothing after Finish, and Start may be called
  // again.
  started_ = false;
  filling_.reset();
  reading_.reset();
  ready_.clear();
  spare_.clear();
}
