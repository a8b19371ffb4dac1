// The output base, the storage output and its temporary output file; see
// QonEImageOutput.h.
#include "QonE/outputs/QonEImageOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/QonZStopRequest.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/drawing/TccbPaint.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonE/outputs/QonEThumbnailRows.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServerFilterBackEnd.h"
#include "QonE/server/QonEImageServerTccb.h"
#include "codecs/jpeg/JpegThumbnailRender.h"
#include "platform/Threads.h"

namespace {

constexpr int16_t kFail = -1;

// Reduced images beyond this side are refused (the renderer's own limit).
constexpr int64_t kMaxReducedSide = int64_t{1} << 26;

int32_t ClampToInt32(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return int32_t(v);
}

// Where a reduced image goes: the source rectangle the renderer reads, the
// box, the rectangle of the box the picture covers, the renderer's
// transform and the orientation the result is turned by.
struct ReducedPlan {
  QonZRect source;
  QonZRect box;
  QonZRect at;
  QonZScaleOffset transform;
  int32_t orientation = 1;
};

// The plan for the rectangle (null: the image's) of an image of imageRect
// fitted into width x height (see MakeReducedImage); false when there is
// nothing to reduce. orientation as MakeReducedImage takes and gives it.
bool PlanReduced(const QonZRect& imageRect, const QonZRect* rect, int32_t width, int32_t height,
                 int32_t* orientation, ReducedPlan* plan) {
  QonZRect sr = rect ? *rect : imageRect;
  const int64_t srcW = int64_t{sr.right} - sr.left, srcH = int64_t{sr.bottom} - sr.top;
  if (srcW < 1 || srcH < 1) return false;
  int64_t w = width, h = height;
  if (w < 1) w = srcW * h / srcH;
  if (h < 1) h = srcH * w / srcW;
  if (w < 1 || h < 1 || w > kMaxReducedSide || h > kMaxReducedSide) return false;

  int32_t o = 1;
  if (orientation) {
    o = *orientation;
    if (o == -1) {
      if (srcW < srcH)
        o = w > h ? 6 : 1;
      else
        o = w <= h ? 6 : 1;
    }
    if (o < 1 || o > 8) o = 1;
    *orientation = o;
  }
  const int64_t boxW = o >= 5 ? h : w, boxH = o >= 5 ? w : h;
  const QonZRect box(0, 0, int32_t(boxW), int32_t(boxH));

  // Fitted, never enlarged, centred in the box.
  double s = std::min(double(boxW) / double(srcW), double(boxH) / double(srcH));
  if (s > 1.0) s = 1.0;
  const double offX = (double(boxW) - double(srcW) * s) / 2.0 - double(sr.left) * s;
  const double offY = (double(boxH) - double(srcH) * s) / 2.0 - double(sr.top) * s;
  if (plan->transform.SetXY(s, offX, offY) != 0) return false;
  QonZRect at(ClampToInt32(std::ceil(sr.left * s + offX - 1e-10)), ClampToInt32(std::ceil(sr.top * s + offY - 1e-10)),
              ClampToInt32(std::floor(sr.right * s + offX + 1e-10)),
              ClampToInt32(std::floor(sr.bottom * s + offY + 1e-10)));
  plan->source = imageRect;
  plan->box = box;
  plan->at = at & box;
  plan->orientation = o;
  return true;
}

// The box of a plan, black, for the picture to be rendered into; null on
// failure.
QonZTccb* ReducedCanvas(const ReducedPlan& plan) {
  QonZTccb* image = CreateEngineTccb(4);
  if (image == nullptr) return nullptr;
  const uint8_t black[4] = {0, 0, 0, 255};
  if (TccbFillRect(image, plan.box, black) != 0) {
    DeleteOutputTccb(image);
    return nullptr;
  }
  return image;
}

// The canvas of a plan, rendered, turned by the plan's orientation (the
// canvas is taken).
QonZTccb* TurnReduced(const ReducedPlan& plan, QonZTccb* image, QonZRect* placed) {
  if (placed) *placed = plan.at;
  if (plan.orientation != 1) {
    QonZTccb* turned = CreateEngineTccb(4);
    const bool ok =
        turned != nullptr && TccbCopyOriented(turned, image, plan.orientation, &plan.box, true, false) == 0;
    DeleteOutputTccb(image);
    if (!ok) {
      DeleteOutputTccb(turned);
      return nullptr;
    }
    image = turned;
  }
  return image;
}

// The reduced image of a plan: black, opaque, wherever the picture does not
// reach (the bands of a letter-boxed box, the edge a truncated size leaves),
// the picture render puts into the plan's rectangle, turned by the plan's
// orientation. Null on any failure.
QonZTccb* RenderReduced(const ReducedPlan& plan, const std::function<int16_t(QonZTccb*)>& render, QonZRect* placed) {
  QonZTccb* image = ReducedCanvas(plan);
  if (image == nullptr) return nullptr;
  if (!plan.at.IsEmpty() && render(image) != 0) {
    DeleteOutputTccb(image);
    return nullptr;
  }
  return TurnReduced(plan, image, placed);
}

// The built-in area-average reduction of the thumbnail renderer, fed with
// the source rows as they pass (in order, each once) instead of a whole
// image: each output pixel is the rounded mean of the source pixels its
// span covers, the spans the renderer's, so the result is the renderer's.
class RowReducer {
public:
  // False for a plan the renderer refuses.
  bool Start(const ReducedPlan& plan) {
    const QonZRect& src = plan.source;
    const QonZRect& dst = plan.at;
    scale_ = plan.transform.GetScale();
    if (!(scale_ > 0 && scale_ <= 1)) return false;
    src_ = src;
    dst_ = dst;
    if (src.IsEmpty() || dst.IsEmpty()) return true;
    const int64_t srcWidth = int64_t{src.right} - src.left;
    const int64_t dstWidth = int64_t{dst.right} - dst.left, dstHeight = int64_t{dst.bottom} - dst.top;
    if (srcWidth > (1 << 26) || dstWidth > (1 << 26) || dstHeight > (1 << 26)) return false;
    const QonZVector2 offset = plan.transform.GetOffset();
    try {
      colFirst_.resize(size_t(dstWidth));
      colLast_.resize(size_t(dstWidth));
      rowFirst_.resize(size_t(dstHeight));
      rowLast_.resize(size_t(dstHeight));
      sums_.assign(size_t(dstWidth) * size_t(dstHeight) * 4, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (int64_t i = 0; i < dstWidth; ++i)
      Span(int32_t(dst.left + i), offset.x, src.left, src.right, &colFirst_[size_t(i)], &colLast_[size_t(i)]);
    for (int64_t j = 0; j < dstHeight; ++j)
      Span(int32_t(dst.top + j), offset.y, src.top, src.bottom, &rowFirst_[size_t(j)], &rowLast_[size_t(j)]);
    return true;
  }

  // Row y of the source (width of the source rectangle, 4-byte pixels).
  void Take(int32_t y, const uint8_t* row) {
    const size_t width = colFirst_.size();
    for (size_t d = first_; d < rowFirst_.size() && rowFirst_[d] <= y; ++d) {
      if (y >= rowLast_[d]) continue;
      uint64_t* sum = sums_.data() + d * width * 4;
      for (size_t i = 0; i < width; ++i, sum += 4) {
        const uint8_t* p = row + size_t(colFirst_[i] - src_.left) * 4;
        const uint8_t* end = row + size_t(colLast_[i] - src_.left) * 4;
        uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (; p < end; p += 4) {
          s0 += p[0];
          s1 += p[1];
          s2 += p[2];
          s3 += p[3];
        }
        sum[0] += s0;
        sum[1] += s1;
        sum[2] += s2;
        sum[3] += s3;
      }
    }
    while (first_ < rowLast_.size() && rowLast_[first_] <= y + 1) ++first_;
  }

  // The reduced rows into the image, once every source row has passed.
  int16_t Render(QonZTccb* destination) const {
    const size_t width = colFirst_.size();
    std::vector<uint32_t> line(width);
    for (size_t d = 0; d < rowFirst_.size(); ++d) {
      const uint64_t* sum = sums_.data() + d * width * 4;
      const uint64_t n = uint64_t(rowLast_[d] - rowFirst_[d]);
      for (size_t i = 0; i < width; ++i, sum += 4) {
        const uint64_t count = n * uint64_t(colLast_[i] - colFirst_[i]);
        uint32_t v = 0;
        for (int c = 0; c < 4; ++c) v |= uint32_t((sum[c] + count / 2) / count) << (8 * c);
        line[i] = v;
      }
      const int32_t y = dst_.top + int32_t(d);
      const QonZRect to(dst_.left, y, dst_.right, y + 1), from(0, 0, int32_t(width), 1);
      const int16_t st = destination->CopyBlocksFrom(to, from, line.data(), int32_t(width), 1);
      if (st != 0) return st;
    }
    return 0;
  }

private:
  // The source span [first, last) of destination coordinate d on one axis,
  // as the renderer takes it.
  void Span(int32_t d, double off, int32_t lo, int32_t hi, int32_t* first, int32_t* last) const {
    const double a = std::floor((d - off) / scale_), b = std::floor((d + 1 - off) / scale_);
    const int64_t f = std::clamp<int64_t>(int64_t(a), lo, hi - 1);
    const int64_t l = std::clamp<int64_t>(int64_t(b), f + 1, hi);
    *first = int32_t(f);
    *last = int32_t(l);
  }

  double scale_ = 1;
  QonZRect src_, dst_;
  std::vector<int32_t> colFirst_, colLast_, rowFirst_, rowLast_;
  std::vector<uint64_t> sums_;
  size_t first_ = 0;
};

}  // namespace

// ---- the temporary output file -------------------------------------------------

QonEImageOutputFile::~QonEImageOutputFile() { Discard(); }

int16_t QonEImageOutputFile::Create(const char* path) {
  Discard();
  if (path == nullptr || *path == '\0') return kFail;
  // An output replaces a file or a symbolic link (the link itself, never
  // the file it leads to); for a folder, device, FIFO or socket no
  // temporary file is made.
  std::string target = path;
  std::string temp;
  if (!plat::CreateTempFileBeside(target.c_str(), &temp, &file_)) return kFail;
  target_ = std::move(target);
  temp_ = std::move(temp);
  position_ = 0;
  size_ = 0;
  failed_ = false;
  error_ = 0;
  return 0;
}

int16_t QonEImageOutputFile::Failed(int error) {
  if (!failed_) error_ = error;
  failed_ = true;
  return QonZWriteFailureStatus(error_);
}

int16_t QonEImageOutputFile::Commit() {
  if (!file_.IsOpen()) return QON_STORAGE_ERR_WRITE;
  // A stop asked before the rename completes nothing: the file goes. It is
  // looked at during the sync too, which takes long for a large file.
  bool stopped = false;
  bool ok = !failed_ && file_.SyncUnlessStopped([] { return QonZStopRequested(); }, &stopped);
  if (stopped) {
    Discard();
    return QonEImageTypeDefine::kCancelled;
  }
  ok = file_.CloseChecked() && ok;
  if (!ok) Failed(file_.LastError());
  // Looked at again: something may have been put at the target meanwhile.
  if (ok && !(ok = plat::IsReplaceable(plat::InspectSaveTarget(target_.c_str())))) Failed(0);
  // The last look at the stop, once the sync is done.
  if (ok && QonZStopRequested()) {
    plat::RemoveFile(temp_.c_str());
    temp_.clear();
    return QonEImageTypeDefine::kCancelled;
  }
  if (ok && !(ok = plat::RenameFile(temp_.c_str(), target_.c_str()))) Failed(errno);
  if (!ok) {
    plat::RemoveFile(temp_.c_str());
    temp_.clear();
    return QonZWriteFailureStatus(error_);
  }
  plat::SyncFolderOf(target_.c_str());
  temp_.clear();
  return 0;
}

void QonEImageOutputFile::Discard() {
  if (!file_.IsOpen()) return;
  file_.Close();
  plat::RemoveFile(temp_.c_str());
  temp_.clear();
}

int16_t QonEImageOutputFile::Seek(int32_t offset, int32_t origin) {
  int64_t target;
  switch (origin) {
    case QON_SEEK_BEGIN: target = offset; break;
    case QON_SEEK_END: target = int64_t{size_} + offset; break;
    case QON_SEEK_CURRENT: target = int64_t{position_} + offset; break;
    default: return QON_STORAGE_ERR_SEEK;
  }
  if (target < 0 || target > INT32_MAX) return QON_STORAGE_ERR_SEEK;
  position_ = int32_t(target);
  return 0;
}

int16_t QonEImageOutputFile::SetSize(int32_t n) {
  if (!file_.IsOpen() || n < 0) return Failed(0);
  if (!file_.Resize(n)) return Failed(file_.LastError());
  size_ = n;
  if (position_ > n) position_ = n;
  return 0;
}

int16_t QonEImageOutputFile::Write(const void* src, int32_t* length) {
  if (length == nullptr) return kFail;
  const int32_t n = *length;
  *length = 0;
  if (n <= 0) return 0;
  if (!file_.IsOpen() || src == nullptr || int64_t{position_} + n > INT32_MAX) return Failed(0);
  const int64_t done = file_.WriteAt(position_, src, n);
  if (done > 0) {
    *length = int32_t(done);
    position_ += int32_t(done);
    size_ = std::max(size_, position_);
  }
  // A full disk or a file-size limit: the file is never completed.
  if (done != n) return Failed(file_.LastError());
  return 0;
}

int16_t QonEImageOutputFile::Read(void* dst, int32_t* length) {
  if (length == nullptr) return kFail;
  const int32_t n = *length;
  *length = 0;
  if (n <= 0) return 0;
  if (!file_.IsOpen() || dst == nullptr) return QON_STORAGE_ERR_READ;
  const int64_t got = file_.ReadAt(position_, dst, n);
  if (got < 0) return QON_STORAGE_ERR_READ;
  *length = int32_t(got);
  position_ += int32_t(got);
  return got < n ? QON_STORAGE_ERR_END : 0;
}

// ---- shared settings ------------------------------------------------------------------

QonEImageOutput::~QonEImageOutput() = default;

const QonZBuffer<uint8_t>* QonEImageOutput::GetIccProfile(const QonZTiffExif* exif) {
  const QonZBuffer<uint8_t>* own = icc_.GetData() != nullptr && icc_.GetCount() > 0 ? &icc_ : nullptr;
  const QonZBuffer<uint8_t>* held = exif ? exif->GetIccProfile() : nullptr;
  switch (iccMode_) {
    case kIccProfileOfSource: return held;
    case kIccProfileGiven: return own;
    case kIccProfileOfSourceElseGiven: return held ? held : own;
    default: return nullptr;
  }
}

int16_t QonEImageOutput::SetSource(QonEImageServer* source) {
  source_ = source;
  return 0;
}

int16_t QonEImageOutput::SetOutputFormat(int32_t code) {
  outputFormat_ = code;
  return 0;
}

int16_t QonEImageOutput::SetExifKind(int32_t kind) {
  exifKind_ = kind;
  return 0;
}

int16_t QonEImageOutput::SetThumbnail(int32_t mode, int32_t width, int32_t height) {
  thumbnailMode_ = mode;
  thumbnailWidth_ = width;
  thumbnailHeight_ = height;
  return 0;
}

int16_t QonEImageOutput::SetPreview(int32_t mode, int32_t width, int32_t height) {
  previewMode_ = mode;
  previewWidth_ = width;
  previewHeight_ = height;
  return 0;
}

int16_t QonEImageOutput::SetIccProfile(int32_t mode, const uint8_t* data, int32_t size) {
  iccMode_ = mode;
  if (mode != kIccProfileGiven && mode != kIccProfileOfSourceElseGiven) return 0;
  if (data == icc_.GetData()) return size == icc_.GetCount() ? 0 : kFail;
  if (data == nullptr || size <= 0) {
    icc_.Free();
    return 0;
  }
  // Copied aside first: the bytes may lie inside the buffer being replaced.
  std::vector<uint8_t> copy;
  try {
    copy.assign(data, data + size);
  } catch (const std::bad_alloc&) {
    return kFail;
  }
  if (icc_.Alloc(size, true) == nullptr) return kFail;
  std::memcpy(icc_.GetData(), copy.data(), size_t(size));
  return 0;
}

int16_t QonEImageOutput::SetExifVersion(int32_t version) {
  if (version != 544 && version != 545) return kFail;
  exifVersion_ = version;
  return 0;
}

// ---- the storage output ---------------------------------------------------------

// Unbinds and completes or removes the owned file, as Close does (every
// writer's Finish is the base one).
QonEImageOutputStorage::~QonEImageOutputStorage() { Close(); }

bool QonEImageOutputStorage::CanDelete() {
  Close();
  return true;
}

int16_t QonEImageOutputStorage::OpenPath(const char* path) {
  Close();
  if (path == nullptr || *path == '\0') return kFail;
  file_ = new (std::nothrow) QonEImageOutputFile();
  if (file_ == nullptr) return kFail;
  int16_t st = file_->Create(path);
  if (st == 0) st = Bind(file_);
  if (st != 0) Close();
  return st;
}

int16_t QonEImageOutputStorage::Close() {
  Unbind();
  int16_t st = 0;
  if (file_) {
    if (bound_ && storage_ == file_) {
      // A Finish that failed leaves the binding, but the file goes now.
      storage_ = nullptr;
      bound_ = 0;
    }
    if (written_)
      st = file_->Commit();
    else
      file_->Discard();
    delete file_;
    file_ = nullptr;
  }
  written_ = false;
  return st;
}

int16_t QonEImageOutputStorage::Bind(QonZStorage* storage) {
  if (source_ == nullptr || bound_) return kFail;
  const int16_t st = CheckFormat(storage, source_, outputFormat_);
  if (st != 0) return st;
  storage_ = storage;
  bound_ = 1;
  return 0;
}

int16_t QonEImageOutputStorage::Unbind() {
  if (!bound_) return kFail;
  const int16_t st = Finish();
  if (st != 0) return st;
  storage_ = nullptr;
  bound_ = 0;
  return 0;
}

bool QonEImageOutputStorage::StopAsked() const {
  return QonZStopRequested() || (progress_ && progress_->IsCancelled());
}

int16_t QonEImageOutputStorage::Write(const QonZRect* rect, QonZProgress* progress) {
  written_ = false;
  if (!bound_ || source_ == nullptr) return kFail;
  // The progress is looked at by the writer only while this call runs; a
  // write that failed once a stop was asked was stopped.
  progress_ = progress;
  int16_t st = WriteImage(rect, progress);
  if (st != 0 && StopAsked()) st = kCancelled;
  progress_ = nullptr;
  written_ = st == 0;
  return st;
}

int16_t QonEImageOutputStorage::WriteImage(const QonZRect* rect, QonZProgress* progress) {
  QonZRect r;
  if (rect)
    r = *rect;
  else
    source_->GetRect(&r);
  const bool wantThumbnail = thumbnailMode_ != 0 && thumbnailMode_ != 1;
  const bool wantPreview = previewMode_ != 0;
  // The rows go to the writer as they are developed when nothing needs the
  // whole image first: no preview and 8-bit pixels. The thumbnail of the
  // built-in renderer is fed by the rows, as is that of an installed
  // renderer with a row zoom (on the zoom's thread); that of any other is
  // made from a tile copy of the rows once they have all passed.
  if (!wantPreview && !r.IsEmpty() && WritesRows() && source_->GetBitsPerPixel() == 32 &&
      source_->GetBytesPerPixel() == 4) {
    return WriteRows(r, progress, wantThumbnail);
  }

  QonEImageServerTccb node;
  int16_t st = node.LoadFromServer(source_, &r, 1, progress, 0, 1, 0);
  if (st != 0) return st;

  QonZTccb* thumbnail = nullptr;
  QonZTccb* preview = nullptr;
  QonZRect placed;
  if (wantThumbnail) {
    int32_t orientation = 1;
    thumbnail = MakeReducedImage(&node, &r, thumbnailWidth_, thumbnailHeight_, nullptr, &orientation);
    if (thumbnail == nullptr)
      st = kFail;
    else if (QonEImageInfo* info = node.GetImageInfo())
      info->SetOrientation(orientation);
  }
  if (st == 0 && wantPreview) {
    preview = MakeReducedImage(&node, &r, previewWidth_, previewHeight_, &placed, nullptr);
    if (preview == nullptr) st = kFail;
  }
  if (st == 0 && IsExifKindWithExif(exifKind_)) {
    // Only IFD0 and the thumbnail's IFD1 go on into the written metadata.
    QonEImageInfo* info = node.GetImageInfo();
    if (QonZTiffExif* exif = info ? info->GetTiffExif() : nullptr)
      while (exif->GetIfdCount() > 2 && exif->DeleteIfd(exif->GetIfdCount() - 1) == 0) {
      }
  }
  if (st == 0)
    st = WriteToStorage(storage_, &node, r, outputFormat_, exifKind_, thumbnailMode_, thumbnail, previewMode_, preview,
                        placed, 0);
  DeleteOutputTccb(thumbnail);
  DeleteOutputTccb(preview);
  return st;
}

int16_t QonEImageOutputStorage::WriteRowsToStorage(QonZStorage*, QonEImageServerTccb*, const QonZRect&, int32_t,
                                                   int32_t, int32_t, const RowSource&) {
  return kFail;
}

int16_t QonEImageOutputStorage::WriteRows(const QonZRect& r, QonZProgress* progress, bool wantThumbnail) {
  // The source's record and placement, no pixels.
  QonEImageServerTccb node;
  int16_t st = node.LoadFromServer(source_, &r, 0, nullptr, 0, 1, 0);
  if (st != 0) return st;
  ReducedPlan plan;
  RowReducer reducer;
  int32_t orientation = 1;
  // An installed renderer reduces a whole image. The zoom that stands for
  // it, where there is one, reduces the rows beside the write as they pass;
  // otherwise they are kept in a tile image and the thumbnail is made from
  // it at the end, as the whole-image road makes it.
  const JpegZoomRenderer renderer = GetJpegZoomRenderer();
  const bool installed = wantThumbnail && renderer != &JpegZoomByAreaAverage;
  // The zoom's canvas outlives its run, which writes into it.
  std::unique_ptr<QonZTccb, decltype(&DeleteOutputTccb)> canvas(nullptr, &DeleteOutputTccb);
  QonEThumbnailRowZoomRun zoomRun;
  bool zoomRows = false;
  if (installed) {
    ReducedPlan p;
    int32_t o = orientation;
    const QonEThumbnailRowZoom* zoom = nullptr;
    if (PlanReduced(r, &r, thumbnailWidth_, thumbnailHeight_, &o, &p) && !p.at.IsEmpty())
      zoom = GetThumbnailRowZoom(renderer, p.transform);
    if (zoom) canvas.reset(ReducedCanvas(p));
    if (canvas && zoomRun.Start(*zoom, r, canvas.get(), p.transform, p.at)) {
      plan = p;
      orientation = o;
      zoomRows = true;
    }
  }
  const bool keepRows = installed && !zoomRows;
  if (wantThumbnail && !installed &&
      (!PlanReduced(r, &r, thumbnailWidth_, thumbnailHeight_, &orientation, &plan) || !reducer.Start(plan)))
    return kFail;
  QonZTccb* kept = nullptr;
  QonZTccbLineAccess keptRows;
  if (keepRows) {
    kept = CreateEngineTccb(4);
    if (kept == nullptr) return kFail;
    if (keptRows.Open(kept, 1, true, &r) != 0) {
      kept->DeleteSelf();
      return kFail;
    }
  }
  // The kept rows' image goes when the write ends, however it ends.
  struct KeptImage {
    QonZTccbLineAccess& rows;
    QonZTccb*& image;
    ~KeptImage() {
      rows.Close();
      if (image) image->DeleteSelf();
    }
  } keptImage{keptRows, kept};

  st = source_->BeginRect(&r, progress);
  if (st != 0) return st;
  int32_t y = r.top;
  int16_t pulled = 0;
  QonZTccb* thumbnail = nullptr;
  RowSource rows;
  rows.pull = [&](uint8_t* row) -> int16_t {
    if (y >= r.bottom) return kFail;
    pulled = source_->ReadLine(row);
    if (pulled != 0) return pulled;
    if (keepRows) {
      pulled = keptRows.WriteLine(row);
      if (pulled != 0) return pulled;
    } else if (zoomRows) {
      pulled = zoomRun.Take(row);
      if (pulled != 0) return pulled;
    } else if (wantThumbnail) {
      reducer.Take(y, row);
    }
    ++y;
    return 0;
  };
  rows.finish = [&](QonZTccb** out) -> int16_t {
    *out = nullptr;
    if (y != r.bottom) return kFail;
    // The record as the develop leaves it, as a whole-image read takes it.
    if (node.SetImageInfo(source_->GetImageInfo()) != 0) return kFail;
    if (keepRows) {
      if (keptRows.Close() != 0) return kFail;
      QonEImageServerTccb whole;
      uint16_t minPixel[4], maxPixel[4];
      source_->GetMinPixel(minPixel);
      source_->GetMaxPixel(maxPixel);
      const int32_t format = source_->GetPixelFormat(), bayer = source_->GetBayerPattern();
      if (whole.SetTccb(kept, &r, minPixel, maxPixel, &format, &bayer) != 0) return kFail;
      kept->DeleteSelf();
      kept = nullptr;
      thumbnail = MakeReducedImage(&whole, &r, thumbnailWidth_, thumbnailHeight_, nullptr, &orientation);
      if (thumbnail == nullptr) return kFail;
      if (QonEImageInfo* info = node.GetImageInfo()) info->SetOrientation(orientation);
    } else if (zoomRows) {
      if (zoomRun.Finish() != 0) return kFail;
      thumbnail = TurnReduced(plan, canvas.release(), nullptr);
      if (thumbnail == nullptr) return kFail;
      if (QonEImageInfo* info = node.GetImageInfo()) info->SetOrientation(orientation);
    } else if (wantThumbnail) {
      thumbnail = RenderReduced(plan, [&](QonZTccb* image) { return reducer.Render(image); }, nullptr);
      if (thumbnail == nullptr) return kFail;
      if (QonEImageInfo* info = node.GetImageInfo()) info->SetOrientation(orientation);
    }
    if (IsExifKindWithExif(exifKind_)) {
      // Only IFD0 and the thumbnail's IFD1 go on into the written metadata.
      QonEImageInfo* info = node.GetImageInfo();
      if (QonZTiffExif* exif = info ? info->GetTiffExif() : nullptr)
        while (exif->GetIfdCount() > 2 && exif->DeleteIfd(exif->GetIfdCount() - 1) == 0) {
        }
    }
    *out = thumbnail;
    return 0;
  };
  st = WriteRowsToStorage(storage_, &node, r, outputFormat_, exifKind_, thumbnailMode_, rows);
  const int16_t ended = source_->EndRect();
  // A cancel or a failing develop is reported as the source gave it.
  if (pulled != 0) st = pulled;
  else if (st == 0) st = ended;
  DeleteOutputTccb(thumbnail);
  return st;
}

QonZTccb* QonEImageOutputStorage::MakeReducedImage(QonEImageServerTccb* node, const QonZRect* rect, int32_t width,
                                                   int32_t height, QonZRect* placed, int32_t* orientation) {
  if (width < 1 && height < 1) return nullptr;
  if (node == nullptr) return nullptr;
  QonEImageServerTccb* copy = nullptr;
  QonEImageServer* from = node;
  const int32_t bits = node->GetBitsPerPixel();
  if (bits == 48 || bits == 64) {
    copy = ConvertToRgba32Tccb(node, rect);
    if (copy == nullptr) return nullptr;
    from = copy;
  }

  QonZTccb* result = nullptr;
  [&] {
    if (from->ReadRect(rect, nullptr) != 0) return;
    QonZTccb* source = from->GetTccb();
    // The renderer takes 4-byte pixels only; anything else would come back
    // as a blank image.
    if (source == nullptr || source->GetBytesPerPixel() != 4) return;
    QonZRect sr;
    source->GetRect(&sr);
    ReducedPlan plan;
    if (!PlanReduced(sr, rect, width, height, orientation, &plan)) return;
    result = RenderReduced(
        plan, [&](QonZTccb* image) { return GetJpegZoomRenderer()(source, image, plan.transform, plan.at); },
        placed);
  }();
  from->ReleaseTccb();
  delete copy;
  return result;
}

QonEImageServerTccb* ConvertToRgba32Tccb(QonEImageServer* source, const QonZRect* rect) {
  if (source == nullptr) return nullptr;
  QonEImageServerTccb* node = new (std::nothrow) QonEImageServerTccb();
  if (node == nullptr) return nullptr;
  QonEImageServerFilterBackEnd back;
  const uint16_t maxima[4] = {255, 255, 255, 255};
  back.SetOutputFormat(32);
  back.SetTakeStateFromSource(0);
  back.SetMaxPixel(maxima);
  back.SetSource(source);
  if (node->LoadFromServer(&back, rect, 1, nullptr, 0, 1, 0) != 0) {
    delete node;
    return nullptr;
  }
  return node;
}

void DeleteOutputTccb(QonZTccb* tccb) {
  if (tccb == nullptr) return;
  QonZRecursiveSpinLock* lock = tccb->GetLock();
  while (!lock->TryLock()) plat::SleepMs(1);
  // The lock goes with the image.
  tccb->GetSection()->DeleteTccb(tccb);
}
