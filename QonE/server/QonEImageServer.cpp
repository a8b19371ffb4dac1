// Image-server node base.
#include "QonE/server/QonEImageServer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "QonBasicLibs/QonY/QonYActiveSleep.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbLineAccess.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"

// Supplies the default behaviour of a pipeline node and builds a whole-rectangle read on top of
// the row-by-row pull. ReadRect drives the derived node's virtual BeginRect, ReadLine and EndRect
// and collects the rows in resultTccb_, which stays with the node until it is released, replaced
// or the node goes away. The image record and Exif object are owned clones, while the progress
// object is only borrowed between SetProgress and EndProgress. Reduction choices go through the
// virtual GetReductionList, so overriding that list changes them.
QonEImageServer::QonEImageServer() : imageInfo_(CloneImageInfoPrototype()), tiffExif_(CloneTiffExifPrototype()) {}

QonEImageServer::~QonEImageServer() {
  delete tiffExif_;
  delete imageInfo_;
  DropResultTccb();
  diagnosticImage_.SetLocked(nullptr);
  sleeper_.SetLocked(nullptr);
}

bool QonEImageServer::CanDelete() {
  DropResultTccb();
  return true;
}

void QonEImageServer::DropResultTccb() {
  QonZTccb* t = resultTccb_;
  // The member is cleared before the deletion, so a repeated call, as from CanDelete and then the
  // destructor, finds nothing left to delete.
  resultTccb_ = nullptr;
  // DeleteSelf takes the image's own lock before its section deletes it.
  if (t) t->DeleteSelf();
}

int32_t QonEImageServer::BytesPerPixelOf(int32_t format) {
  switch (format) {
    case kFormatRaw16: return 2;
    case kFormatRGB24: return 3;
    case kFormatRGBA32: return 4;
    case kFormatRGB48:
    case kFormatRGB48Alt: return 6;
    case kFormatRGBA64: return 8;
    default: return 0;
  }
}

int16_t QonEImageServer::ClearPixels(void* pixels, int32_t format, int32_t count) {
  const int32_t size = BytesPerPixelOf(format);
  // The format is checked before the count, so an unknown format fails even when there is nothing
  // to clear.
  if (size == 0) return kFail;
  if (count < 1) return 0;
  uint8_t* p = static_cast<uint8_t*>(pixels);
  for (int32_t i = 0; i < count; ++i, p += size) ClearPixel(p, format);
  return 0;
}

int16_t QonEImageServer::ClearPixel(void* pixel, int32_t format) {
  // Raw samples (17) and the 6-byte variant (304) are zeroed as well: the
  // storage inputs clear rows below their rectangle through this.
  const int32_t size = BytesPerPixelOf(format);
  if (size > 0) std::memset(pixel, 0, static_cast<size_t>(size));
  return 0;
}

QonZTiffExif* QonEImageServer::GetTiffExif() { return tiffExif_; }

int16_t QonEImageServer::SetTiffExif(const QonZTiffExif* exif) {
  if (exif != nullptr && exif == tiffExif_) return 0;
  // The clone is made before the held object is deleted, so a failed clone of a given object
  // changes nothing. If the prototype cannot be cloned for a null argument, the node ends up with
  // no Exif object and GetTiffExif returns null.
  QonZTiffExif* copy = exif ? exif->Clone() : CloneTiffExifPrototype();
  if (copy == nullptr && exif != nullptr) return kFail;
  delete tiffExif_;
  tiffExif_ = copy;
  return copy ? 0 : kFail;
}

int16_t QonEImageServer::SetProgress(QonZProgress* progress, int32_t total) {
  progress_ = progress;
  if (progress) progress->Begin(total);
  // The sleeper is attached even without a progress object, so StepProgress still throttles a read
  // that nobody watches.
  if (CreateActiveSleep(&sleeper_) != 0) sleeper_.SetLocked(nullptr);
  return 0;
}

int16_t QonEImageServer::StepProgress(int32_t position) {
  if (progress_) {
    progress_->SetPos(position, false);
    // A cancel returns before the sleeper is counted, so the caller can stop without another wait.
    if (progress_->IsCancelled()) return kCancelled;
  }
  if (QonYActiveSleep* s = static_cast<QonYActiveSleep*>(sleeper_.object)) {
    if (++s->stepCount >= s->stepsPerTick) {
      s->stepCount = 0;
      s->Tick();
    }
  }
  return 0;
}

int16_t QonEImageServer::EndProgress() {
  if (progress_) progress_->End();
  progress_ = nullptr;
  sleeper_.SetLocked(nullptr);
  return 0;
}

int32_t QonEImageServer::GetReduction() { return reduction_; }

int32_t QonEImageServer::GetReductionForSize(int32_t size) {
  return targetSize_ < 0 ? 1 : ChooseReduction(size, targetSize_);
}

int16_t QonEImageServer::GetRect(QonZRect* out) { return GetBounds(out); }

int32_t QonEImageServer::GetBayerPattern() { return 0; }

int16_t QonEImageServer::SetImageInfo(const QonEImageInfo* info) {
  if (info == nullptr) {
    // Resetting assigns into the held record, so pointers from GetImageInfo stay valid here; the
    // clone path below deletes the old record and ends them.
    if (imageInfo_) imageInfo_->Assign(QonEImageInfo());
    return 0;
  }
  if (info == imageInfo_) return 0;
  QonEImageInfo* copy = info->Clone();
  if (copy == nullptr) return kFail;
  delete imageInfo_;
  imageInfo_ = copy;
  return 0;
}

QonEImageInfo* QonEImageServer::GetImageInfo() { return imageInfo_; }

int16_t QonEImageServer::BeginRect(const QonZRect*, QonZProgress*) { return kFail; }
int16_t QonEImageServer::ReadLine(void*) { return kFail; }
int16_t QonEImageServer::EndRect() { return kFail; }

int16_t QonEImageServer::ReadRect(const QonZRect* rect, QonZProgress* progress) {
  QonZRect r;
  ResolveRect(&r, rect, false);
  // With the default BeginRect this fails at once, before any tile image is touched. From here on
  // BeginRect has succeeded, so each exit has to call EndRect.
  int16_t st = BeginRect(&r, progress);
  if (st != 0) return st;

  int32_t tileBytes = 0;
  switch (GetBitsPerPixel()) {
    case 16: tileBytes = 2; break;
    case 32: tileBytes = 4; break;
    case 48:
    // 48-bit pixels share the 8-byte tile with 64-bit ones, because their rows are widened to four
    // words below.
    case 64: tileBytes = 8; break;
    default: break;
  }
  if (tileBytes == 0) {
    EndRect();
    return kFail;
  }
  // The earlier result is dropped only now, so a failed BeginRect or an unsupported depth leaves
  // it available through GetTccb.
  DropResultTccb();
  resultTccb_ = CreateEngineTccb(tileBytes);
  if (resultTccb_ == nullptr) {
    EndRect();
    return kFail;
  }

  const bool widen = GetBitsPerPixel() == 48;
  {
    // The inner scope ends the line access before DropResultTccb may delete the image it works on.
    QonZTccbLineAccess access;
    st = access.Open(resultTccb_, 1, true, &r);
    if (st == 0) {
      const int32_t width = access.GetLineLength();
      std::vector<uint8_t> line(static_cast<size_t>(width) * tileBytes);
      std::vector<uint16_t> narrow;
      uint16_t maxPixel[4] = {0, 0, 0, 0};
      if (widen) {
        narrow.resize(static_cast<size_t>(width) * 3);
        GetMaxPixel(maxPixel);
      }
      for (int32_t y = r.top; y < r.bottom && st == 0; ++y) {
        if (widen) {
          st = ReadLine(narrow.data());
          if (st != 0) break;
          uint16_t* out = reinterpret_cast<uint16_t*>(line.data());
          for (int32_t x = 0; x < width; ++x) {
            // Three words become four: pixel x = 2 is read from words 6 to 8 and written to words
            // 8 to 11, the last being the opaque alpha.
            out[4 * x] = narrow[3 * x];
            out[4 * x + 1] = narrow[3 * x + 1];
            out[4 * x + 2] = narrow[3 * x + 2];
            out[4 * x + 3] = maxPixel[3];
          }
        } else {
          st = ReadLine(line.data());
          if (st != 0) break;
        }
        st = access.WriteLine(line.data());
      }
      // Close runs after a failed row too, and its status counts only when no earlier error is
      // held, so the first failure is the one reported.
      const int16_t closed = access.Close();
      if (st == 0) st = closed;
    }
  }
  if (st != 0) DropResultTccb();
  EndRect();
  return st;
}

QonZTccb* QonEImageServer::GetTccb() { return resultTccb_; }

int16_t QonEImageServer::ReleaseTccb() {
  DropResultTccb();
  return 0;
}

const int32_t* QonEImageServer::GetReductionList() {
  static const int32_t kList[] = {1, 0};
  return kList;
}

int16_t QonEImageServer::SetReduction(int32_t factor) {
  const int32_t* list = GetReductionList();
  // Zero ends the list, so a factor of 0 is refused like an unlisted one.
  for (; list && *list != 0; ++list)
    if (*list == factor) {
      reduction_ = factor;
      return 0;
    }
  return kFail;
}

int16_t QonEImageServer::SetTargetSize(int32_t size) {
  targetSize_ = size;
  return 0;
}

int32_t QonEImageServer::GetTargetSize() { return targetSize_; }

int16_t QonEImageServer::GetInfo(QonZScaleOffset* out) {
  if (out == nullptr) return kFail;
  *out = placementSet_ ? placement_ : QonZScaleOffset(double(GetReduction()), QonZPoint(0, 0));
  return 0;
}

int16_t QonEImageServer::SetInfo(const QonZScaleOffset& placement) {
  placement_ = placement;
  // Once a placement is set, GetInfo keeps returning it, and a later SetReduction no longer
  // affects the reported scale.
  placementSet_ = 1;
  return 0;
}

bool QonEImageServer::IsCostlySource() { return false; }
bool QonEImageServer::IsDataAtHand() { return !IsCostlySource(); }
int16_t QonEImageServer::TakeOverFrom(QonEImageServer*, int32_t) { return kFail; }

int16_t QonEImageServer::SetDiagnosticImageMode(bool on) {
  diagnosticMode_ = on ? 1 : 0;
  return 0;
}

int16_t QonEImageServer::GetDiagnosticImage(QonZObjRef* out) {
  if (out == nullptr) return kFail;
  out->Assign(diagnosticImage_);
  return out->object ? 0 : kFail;
}

int16_t QonEImageServer::ReleaseDiagnosticImage() {
  diagnosticImage_.SetLocked(nullptr);
  return 0;
}

int32_t QonEImageServer::ChooseReductionForMinSize(int32_t minimum) {
  QonZRect r;
  GetRect(&r);
  return ChooseReduction(std::max(r.Width(), r.Height()), minimum);
}

int32_t QonEImageServer::ChooseReduction(int32_t size, int32_t minimum) {
  int32_t best = 1;
  const int32_t* list = GetReductionList();
  for (; list && *list != 0; ++list) {
    const int32_t f = *list;
    // The division drops the remainder and the list need not be sorted. With factors 1, 2, 4, 8,
    // size 6000 and minimum 1000, factor 4 gives 1500 and passes, 8 gives 750 and fails, so 4 is
    // chosen.
    if (f > best && size / f >= minimum) best = f;
  }
  return best;
}

int16_t QonEImageServer::ResolveRect(QonZRect* out, const QonZRect* rect, bool clip) {
  if (out == nullptr) return kFail;
  // The clip flag has no effect here: a null rectangle yields GetRect as it is, without
  // intersecting it with GetBounds.
  if (rect == nullptr) return GetRect(out);
  *out = *rect;
  if (clip) {
    QonZRect bounds;
    GetBounds(&bounds);
    *out = *out & bounds;
  }
  return 0;
}
