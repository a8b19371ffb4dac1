// The preview worker of the file dialog.
#include "browser/QonNThumbThread.h"

#include <algorithm>
#include <cstring>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSequential.h"
#include "browser/QonNGIOR.h"
#include "browser/QonNThumbnailMirror.h"

// Sets how the preview worker shrinks images and where its thumbnails are looked up and stored,
// leaving the queue and loop to the base class. ZoomToThumbnail hands kind 2 to the base and
// otherwise picks source columns and rows through StepPositions, reading the source once from top
// to bottom. The cache overrides choose between the base's cache and the mirror by cacheOption.
// This counter is passed to the base constructor, whose work loop then counts here.
std::atomic<int32_t> QonNThumbThread::s_previewLoops{0};

namespace {

QonZTccb* NewImage() {
  QonYTccbSection* section = QonXTccbHost::GetDefaultSection();
  const uint32_t white = 0xFFFFFFFFu;
  return section ? section->CreateTccb(4, &white, 4, -1, 0, nullptr) : nullptr;
}

void DropImage(QonZTccb* tccb) {
  if (!tccb) return;
  if (QonZTccbSection* section = tccb->GetSection()) {
    // A zero answer means the section has deleted the image. With no section, or a refusal, the
    // image deletes itself.
    if (section->DeleteTccb(tccb) == 0) return;
  }
  tccb->DeleteSelf();
}

}  // namespace

QonNThumbThread::QonNThumbThread() : QonNThumbThread4(&s_previewLoops) { progress.store(1); }

// The thread must end here, not just in the base destructor: by then this class's overrides and
// options would be gone while the loop could still use them.
QonNThumbThread::~QonNThumbThread() { EndThread(); }

std::vector<int32_t> QonNThumbThread::StepPositions(int32_t source, int32_t target) {
  std::vector<int32_t> out;
  if (source < 1 || target < 1) return out;
  out.reserve(size_t(target));
  // A size of 1 would make the step below divide by zero or be zero, so all target positions take
  // source position 0.
  if (source == 1 || target == 1) {
    out.assign(size_t(target), 0);
    return out;
  }
  // The target position of source line i is i x step in 1/1024 units; a
  // target line takes the first source line that reaches it.
  const int64_t step = ((int64_t(target) - 1) * 1024 + (int64_t(source) - 1) - 1) / (int64_t(source) - 1);
  int64_t position = 0;
  for (int32_t i = 0; i < source && int32_t(out.size()) < target; ++i, position += step) {
    while (int32_t(out.size()) < target && int64_t(out.size()) <= position / 1024) out.push_back(i);
  }
  while (int32_t(out.size()) < target) out.push_back(source - 1);
  return out;
}

QonZTccb* QonNThumbThread::LoadCachedThumbnail(const std::string& path, int32_t kind, int32_t* kindOut,
                                               int32_t scrambled) {
  if (cacheOption.load() == 1) return QonNThumbThread4::LoadCachedThumbnail(path, kind, kindOut, scrambled);
  std::string found;
  // The answer is null whatever the mirror puts into found, so a stored thumbnail can only come
  // back under option 1.
  QonNThumbnailMirror::FindThumbnail(&found, path, -1);
  return nullptr;
}

void QonNThumbThread::StoreBuiltThumbnail(const std::string& path, int32_t kind, QonZTccb* image,
                                          int32_t scrambled) {
  if (!image || scrambled != 0 || storeToCache.load() == 0) return;
  if (cacheOption.load() == 1) {
    QonNThumbThread4::StoreBuiltThumbnail(path, kind, image, scrambled);
    return;
  }
  std::string stored;
  QonNThumbnailMirror::StoreThumbnail(&stored, path, nullptr, 0, 0);
}

QonZTccb* QonNThumbThread::ZoomToThumbnail(QonNGIOR* source, int32_t width, int32_t height, int32_t kind) {
  if (kind == 2) return QonNThumbThread4::ZoomToThumbnail(source, width, height, kind);
  if (!source || width < 1 || height < 1 || source->GetInfoSize() < 40) return nullptr;
  plat::BitmapInfo info{};
  if (source->GetInfo(&info) != 0) return nullptr;
  const int32_t bits = info.header.bitCount;
  const int32_t sw = source->GetWidth(), sh = source->GetHeight(), stride = source->GetStride();
  // The stride test keeps every column offset inside a line, and the bound on sw keeps sw * 4 from
  // overflowing.
  if ((bits != 24 && bits != 32) || sw < 1 || sh < 1 || sw > INT32_MAX / 4 || stride < sw * (bits / 8))
    return nullptr;
  if (sw == width && sh == height) return ReadAllLines(source);
  const std::vector<int32_t> columns = StepPositions(sw, width);
  const std::vector<int32_t> rows = StepPositions(sh, height);
  QonZTccb* tccb = NewImage();
  if (!tccb) return nullptr;
  QonZTccbSequential* lines = tccb->OpenSequential(QonZRect(0, 0, width, height), true, 0, 0, 0, nullptr, nullptr);
  QonZBuffer<uint8_t> in, out;
  // If the writer did not open, ok is false and control falls through to the shared cleanup at the
  // end.
  bool ok = lines && in.Alloc(stride, true) && out.Alloc(width * 4, true);
  const int32_t bpp = bits / 8;
  int32_t next = 0;  // the next source line to read
  for (int32_t y = 0; ok && y < height; ++y) {
    // Source lines are read in order up to the one this target line keeps;
    // a repeated one is not read again.
    while (ok && next <= rows[size_t(y)]) {
      ReportProgress(next + 1, sh);
      int32_t got = 0;
      if (!source->ReadLines(1, &got, in.GetData()) || got != 1) ok = false;
      ++next;
      // A break is looked for after each source line, so a withdrawn request stops mid-image and
      // its partial result is dropped below.
      if (ok && CheckBreak()) ok = false;
    }
    if (!ok) break;
    const uint8_t* p = in.GetData();
    uint8_t* o = out.GetData();
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* s = p + int64_t(columns[size_t(x)]) * bpp;
      o[4 * x] = s[0];
      o[4 * x + 1] = s[1];
      o[4 * x + 2] = s[2];
      o[4 * x + 3] = bpp == 4 ? s[3] : 0x7F;
    }
    ok = lines->WriteLine(o) == 0;
  }
  QonZTccb::CloseSequential(lines);
  if (!ok) {
    DropImage(tccb);
    return nullptr;
  }
  return tccb;
}
