// Tile-image node.
#include "QonE/server/QonEImageServerTccb.h"

#include <cstring>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"

// Holds an image in memory as its own tile image and serves it line by line like any other node.
// SetTccb stores a duplicate together with the bounds, pixel range and format to report, and
// LoadFromServer fills the node from another one, turning or moving the pixels on the way if
// asked. Pulls then run through reader_ from BeginRect to EndRect. The reader works on tccb_, so
// it is closed before the image is deleted.
QonEImageServerTccb::~QonEImageServerTccb() {
  DeleteTccb();
  reader_.Close();
}

void QonEImageServerTccb::DeleteTccb() {
  reader_.Close();
  QonZTccb* t = tccb_;
  tccb_ = nullptr;
  if (t) t->DeleteSelf();
}

int16_t QonEImageServerTccb::GetBounds(QonZRect* out) {
  if (out == nullptr) return kFail;
  *out = bounds_;
  return 0;
}

int32_t QonEImageServerTccb::GetBitsPerPixel() { return BytesPerPixelOf(pixelFormat_) * 8; }

int32_t QonEImageServerTccb::GetBytesPerPixel() { return BytesPerPixelOf(pixelFormat_); }

int16_t QonEImageServerTccb::GetMinPixel(uint16_t out[4]) {
  std::memcpy(out, minPixel_, sizeof(minPixel_));
  return 0;
}

int16_t QonEImageServerTccb::GetMaxPixel(uint16_t out[4]) {
  std::memcpy(out, maxPixel_, sizeof(maxPixel_));
  return 0;
}

int16_t QonEImageServerTccb::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  if (tccb_ == nullptr) return kFail;
  QonZRect r;
  ResolveRect(&r, rect, false);
  // The lines must be what the node reports: the tile image's pixel size,
  // or its 8-byte form of 48-bit pixels.
  const int32_t lineBytes = GetBytesPerPixel();
  const int32_t tileBytes = tccb_->GetBytesPerPixel();
  // A node that reports 48-bit pixels over an 8-byte tile image passes as 6 against 8, and its
  // lines are narrowed. Other differences are refused, as is a format without a known size.
  if (lineBytes < 1 || (lineBytes != tileBytes && !(lineBytes == 6 && tileBytes == 8))) return kFail;
  narrow_ = lineBytes != tileBytes;
  const int16_t st = reader_.Open(tccb_, 1, false, &r);
  if (st != 0) return st;
  width_ = r.Width();
  // The scratch line has the tile's pixel size, not the reported one: 100 pixels of a narrowed
  // image need 800 bytes here, while the caller's line takes 600.
  scratch_.assign(static_cast<size_t>(width_) * tileBytes, 0);
  lineCount_ = 0;
  return SetProgress(progress, r.Height());
}

int16_t QonEImageServerTccb::ReadLine(void* line) {
  int16_t st;
  if (line != nullptr && !narrow_) {
    st = reader_.ReadLine(line);
  } else {
    // A skipped line still moves the reader on, as the pull contract has it.
    st = reader_.ReadLine(scratch_.data());
    if (st == 0 && line != nullptr) {
      const uint16_t* in = reinterpret_cast<const uint16_t*>(scratch_.data());
      uint16_t* out = static_cast<uint16_t*>(line);
      for (int32_t x = 0; x < width_; ++x) {
        // The fourth word of each pixel is dropped: for x = 1, words 4 to 6 go to words 3 to 5.
        out[3 * x] = in[4 * x];
        out[3 * x + 1] = in[4 * x + 1];
        out[3 * x + 2] = in[4 * x + 2];
      }
    }
  }
  if (st != 0) return st;
  return StepProgress(lineCount_++);
}

int16_t QonEImageServerTccb::EndRect() {
  // Both ends run whatever the first returns, and the reader's error takes precedence.
  const int16_t st = reader_.Close();
  const int16_t end = EndProgress();
  return st != 0 ? st : end;
}

// There is nothing to compute, as the pixels are already in tccb_. The rectangle is ignored, and
// the answer is 0 even without an image.
int16_t QonEImageServerTccb::ReadRect(const QonZRect*, QonZProgress*) { return 0; }

int16_t QonEImageServerTccb::SetTccb(QonZTccb* image, const QonZRect* bounds, const uint16_t* minPixel,
                                     const uint16_t* maxPixel, const int32_t* format, const int32_t* bayer) {
  // The old image goes first, so the image passed in must not be this node's own. The caller keeps
  // ownership of what it passes, because the node stores a duplicate.
  DeleteTccb();
  if (image) {
    if (bounds) {
      QonZRecursiveLockGuard g(image->GetLock());
      tccb_ = image->GetSection()->DuplicateTccbRect(*bounds, image, true, -1, 0, nullptr);
    } else {
      tccb_ = image->Clone(-1, 0, nullptr);
    }
  }
  if (bounds)
    bounds_ = *bounds;
  else if (tccb_)
    tccb_->GetRect(&bounds_);
  else
    bounds_ = QonZRect();

  // Defaults follow the stored image: 4 bytes per pixel give 32 bits and a maximum of 255, 8 bytes
  // give 65535, other sizes 0. Without a format and without an image, pixelFormat_ keeps its
  // earlier value.
  const int32_t bits = tccb_ ? tccb_->GetBytesPerPixel() * 8 : 0;
  for (int i = 0; i < 4; ++i) minPixel_[i] = minPixel ? minPixel[i] : 0;
  for (int i = 0; i < 4; ++i)
    maxPixel_[i] = maxPixel ? maxPixel[i] : bits == 32 ? 255 : bits == 64 ? 65535 : 0;
  if (format)
    pixelFormat_ = *format;
  else if (tccb_)
    pixelFormat_ = (bits == 16 || bits == 32 || bits == 64) ? bits : 0;
  bayerPattern_ = bayer ? *bayer : 0;
  return 0;
}

int16_t QonEImageServerTccb::LoadFromServer(QonEImageServer* source, const QonZRect* rect, uint8_t readPixels,
                                            QonZProgress* progress, uint8_t composeOrientation,
                                            int32_t orientation, uint8_t toOrigin) {
  if (source == nullptr) return kFail;
  uint16_t minPixel[4];
  uint16_t maxPixel[4];
  source->GetMinPixel(minPixel);
  source->GetMaxPixel(maxPixel);
  const int32_t format = source->GetPixelFormat();
  const int32_t bayer = source->GetBayerPattern();
  QonEImageInfo* info = source->GetImageInfo();
  if (info == nullptr) return kFail;
  QonZRect r;
  if (rect)
    r = *rect;
  else
    source->GetRect(&r);

  int16_t st = 0;
  if (r.IsEmpty() || readPixels == 0) {
    // Only the properties are wanted, so an empty 4-byte image stands in for the pixels. If the
    // source's format is 64, the node reports 8 bytes against the tile's 4 and BeginRect refuses
    // to read it.
    QonZTccb* empty = CreateEngineTccb(4);
    if (empty == nullptr) return kFail;
    st = SetImageInfo(info);
    if (st == 0) st = SetTccb(empty, &r, minPixel, maxPixel, &format, &bayer);
    empty->DeleteSelf();
  } else {
    // A rectangle that already starts at 0, 0 needs no move, which leaves the shorter path below
    // open to it.
    if (r.left == 0 && r.top == 0) toOrigin = 0;
    if (composeOrientation) orientation = ComposeExifOrientation(info->GetOrientation(), orientation);
    if (orientation == 1 && !toOrigin) {
      st = source->ReadRect(&r, progress);
      if (st != 0) return st;
      QonZTccb* image = source->GetTccb();
      if (image == nullptr) {
        st = kFail;
      } else {
        st = SetImageInfo(info);
        if (st == 0) st = SetTccb(image, &r, minPixel, maxPixel, &format, &bayer);
      }
      // Runs without an image too: a successful ReadRect may hold a lock, as the cache and the
      // read gate do, until this call.
      source->ReleaseTccb();
    } else {
      if ((st = SetImageInfo(info)) != 0) return st;
      // The pixels are stored already turned, so leaving the old orientation in place would have
      // them turned a second time.
      if (imageInfo_) imageInfo_->SetOrientation(1);
      // Tile pixels of 2, 4 or 8 bytes can be written turned; 3 and 6 byte
      // pixels (and unknown sizes) are refused rather than left unread.
      const int32_t bpp = source->GetBytesPerPixel();
      if (bpp != 2 && bpp != 4 && bpp != 8) return kFail;
      QonZTccb* image = CreateEngineTccb(bpp);
      if (image == nullptr) return kFail;
      std::vector<uint8_t> line(static_cast<size_t>(r.Width()) * bpp);
      st = source->BeginRect(&r, progress);
      if (st == 0) {
        QonZRect target;
        TccbOrientedRect(&target, r, orientation, toOrigin != 0);
        QonZTccbLineAccess access;
        st = access.Open(image, orientation, true, &target);
        for (int32_t y = r.top; y < r.bottom && st == 0; ++y) {
          st = source->ReadLine(line.data());
          if (st == 0) st = access.WriteLine(line.data());
        }
        // The writer is closed before SetTccb duplicates the image, and also after a failed or
        // cancelled line, whose status is kept. In that case SetTccb is skipped and the node's
        // earlier image stays.
        const int16_t closed = access.Close();
        if (st == 0) st = closed;
        // The bounds are those of the turned rectangle, not of r, because that is where the lines
        // were written.
        if (st == 0) st = SetTccb(image, &target, minPixel, maxPixel, &format, &bayer);
        source->EndRect();
      }
      image->DeleteSelf();
    }
  }
  if (st == 0) {
    QonZScaleOffset placement;
    // A source without a placement does not make the load fail; the node then keeps the one it
    // had.
    if (source->GetInfo(&placement) == 0) SetInfo(placement);
  }
  return st;
}
