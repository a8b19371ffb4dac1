// Writing JPEG.
#include "codecs/jpeg/JpegWriteFacade.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "codecs/jpeg/JpegThumbnailRender.h"
#include "codecs/jpeg/QonBHError.h"
#include "codecs/jpeg/QonBHJImageReader.h"
#include "codecs/jpeg/QonBHJpegWriteStorage.h"
#include "platform/Threads.h"

namespace {

// Serves both as the largest single write in CopyOut and as the growth step of the memory
// storages.
constexpr int32_t kCopyChunk = 65536;

bool ValidScript(int32_t script) { return script == 1 || script == 2 || script == 4; }

// The shared argument check of the encoders that take a mode. The bare mode is turned away because
// it has its own entry, EncodeTccbToBareJpeg, which does not come through here.
bool RefusedArguments(QonZTccb* tccb, int32_t mode, int32_t script, int32_t restartRows) {
  return tccb == nullptr || mode == kJpegChromaKept || mode == kJpegChroma422Bare || !ValidScript(script) ||
         restartRows < 0;
}

// The encoder's outcome as a status: a failure never reads as success.
uint16_t Outcome(bool ok, const QonBHJPEGEncoder& encoder) {
  if (ok) return 0;
  return encoder.GetErrorCode() != 0 ? encoder.GetErrorCode() : QON_JPEG_FAILED;
}

// The source over the image; null when it cannot be built.
std::unique_ptr<QonBHJTccbReader> MakeSource(QonZTccb* tccb) {
  // Construction can fail in two ways, a null from the non-throwing new or a thrown QonBHError,
  // and callers need to test only for null.
  try {
    return std::unique_ptr<QonBHJTccbReader>(new (std::nothrow) QonBHJTccbReader(tccb));
  } catch (const QonBHError&) {
    return nullptr;
  }
}

// Deletes an image through its section while holding the image's own lock.
void DeleteImage(QonZTccb* tccb) {
  if (tccb == nullptr) return;
  // The lock is waited for with 1 ms sleeps, so the deletion cannot overlap with another holder's
  // work. It must not be released afterwards, as it no longer exists.
  QonZRecursiveSpinLock* lock = tccb->GetLock();
  while (!lock->TryLock()) plat::SleepMs(1);
  // The lock goes with the image.
  tccb->GetSection()->DeleteTccb(tccb);
}

bool IsEmpty(const QonZRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Copies a memory storage from its start into the storage.
int16_t CopyOut(QonZStorageMemoryWrite* memory, QonZStorage* storage) {
  const int32_t size = memory->GetSize();
  const uint8_t* data = memory->GetData();
  for (int32_t done = 0; done < size;) {
    int32_t n = std::min(kCopyChunk, size - done);
    const int32_t asked = n;
    int16_t st = storage->Write(data + done, &n);
    // Write reports the bytes it took through n. A short write with status 0 is turned into an
    // error; otherwise the loop would carry on as though the storage were still accepting data.
    if (st == 0 && n != asked) st = QON_STORAGE_ERR_WRITE;
    if (st != 0) return st;
    done += n;
  }
  return 0;
}

}  // namespace

bool InitJpegEncodeParamsFromInfo(JpegEncodeParams* params, const QonBHJImageInfo& info) {
  if (params == nullptr || info.componentCount < 1 || info.componentCount > 4) return false;
  // All selectors are checked before the first store, so a false answer leaves params as it was.
  int32_t highest = 0;
  for (int32_t c = 0; c < info.componentCount; ++c) {
    const int32_t t = info.components[c].quantTable;
    if (t < 0 || t > 3) return false;
    highest = std::max(highest, t);
  }
  params->colourKind = info.colourKind;
  params->kind = QON_JPEG_PARAMS_TABLES;
  params->quality = -1;
  // Tables are counted up to the highest one in use: selectors 0, 1, 1 give 2 tables, while a lone
  // selector 2 gives 3, with tables 0 and 1 copied although no component uses them.
  params->tableCount = highest + 1;
  params->precision = info.samplePrecision;
  params->componentCount = info.componentCount;
  for (int32_t c = 0; c < info.componentCount; ++c) params->tableSelectors[c] = info.components[c].quantTable;
  for (int32_t t = 0; t < params->tableCount; ++t)
    for (int32_t i = 0; i < 64; ++i) params->tables[t][i] = int16_t(info.quantTables[t][i]);
  return true;
}

uint16_t EncodeTccbToJpegStorage(QonZTccb* tccb, QonZStorage* storage, const JpegEncodeParams* params, int32_t mode,
                                 QonZTiffExif* exif, const QonBHJThumbnail* thumbnail, int32_t script,
                                 int32_t restartRows, bool averageChroma, bool standardTables) {
  // Refusals come before the storage is opened, so a refused call writes nothing to it.
  if (RefusedArguments(tccb, mode, script, restartRows) || storage == nullptr) return QON_JPEG_REFUSED;
  std::unique_ptr<QonBHJTccbReader> source = MakeSource(tccb);
  if (!source) return QON_JPEG_FAILED;
  // The writer keeps working on the source through a plain pointer. The source is therefore
  // declared first and so destroyed last.
  QonBHJpegWriteStorage writer(source.get());
  if (!writer.Open(storage)) return QON_JPEG_FAILED;
  const bool ok =
      writer.Encode(params, script, true, restartRows, mode, exif, thumbnail, averageChroma, standardTables);
  // The source gives up its block of the image as soon as encoding ends, on success and failure
  // alike, before the writer is finished.
  source->ReleaseBlock();
  writer.Finish();
  return Outcome(ok, writer);
}

uint16_t EncodeTccbToJpegQuality(QonZTccb* tccb, QonZStorage* storage, int32_t quality, int32_t mode,
                                 QonZTiffExif* exif, const QonBHJThumbnail* thumbnail, int32_t script,
                                 int32_t restartRows, bool averageChroma, bool standardTables) {
  JpegEncodeParams params;
  // A quality outside 0..100 answers QON_JPEG_FAILED, and does so before the other arguments are
  // examined.
  if (!InitJpegEncodeParams(&params, quality)) return QON_JPEG_FAILED;
  return EncodeTccbToJpegStorage(tccb, storage, &params, mode, exif, thumbnail, script, restartRows, averageChroma,
                                 standardTables);
}

uint16_t EncodeTccbToJpegWithSegments(QonZTccb* tccb, QonZStorage* storage, const JpegEncodeParams* params,
                                      int32_t mode, const JpegAppSegments* segments,
                                      const QonBHJThumbnail* thumbnail, int32_t script, int32_t restartRows,
                                      bool averageChroma, bool standardTables, int32_t density) {
  if (RefusedArguments(tccb, mode, script, restartRows) || storage == nullptr) return QON_JPEG_REFUSED;
  std::unique_ptr<QonBHJTccbReader> source = MakeSource(tccb);
  if (!source) return QON_JPEG_FAILED;
  // The density has to be set before the encode begins, since the writer takes its image
  // information from the source.
  source->SetDensity(density, density);
  QonBHJpegWriteStorage writer(source.get());
  if (!writer.Open(storage)) return QON_JPEG_FAILED;
  // The third argument is true and no WriteStream follows, unlike in EncodeRowsToJpegWithSegments,
  // which passes false and starts the stream itself.
  const bool ok =
      writer.Prepare(params, script, true, restartRows, mode, segments, thumbnail, averageChroma, standardTables);
  source->ReleaseBlock();
  writer.Finish();
  return Outcome(ok, writer);
}

bool JpegEncodesRows() { return GetJpegEncodeBands(); }

uint16_t EncodeRowsToJpegWithSegments(int32_t width, int32_t height, const std::function<int16_t(uint8_t*)>& pull,
                                      QonZStorage* storage, const JpegEncodeParams* params, int32_t mode,
                                      const JpegAppSegments* segments, const std::function<int16_t()>& complete,
                                      int32_t restartRows, bool averageChroma, int32_t density) {
  // The rows come from pull and cannot be fetched again, so this form is refused unless encoding
  // in bands is switched on.
  if (!JpegEncodesRows() || width < 1 || height < 1 || !pull || storage == nullptr || mode == kJpegChromaKept ||
      mode == kJpegChroma422Bare || restartRows < 0)
    return QON_JPEG_REFUSED;
  std::unique_ptr<QonBHJRowReader> source;
  try {
    source.reset(new (std::nothrow) QonBHJRowReader(width, height, pull));
  } catch (const QonBHError&) {
    return QON_JPEG_FAILED;
  }
  if (!source) return QON_JPEG_FAILED;
  source->SetDensity(density, density);
  QonBHJpegWriteStorage writer(source.get());
  if (!writer.Open(storage)) return QON_JPEG_FAILED;
  // Prepare sets the encode up without writing the stream, which leaves room for the two steps
  // below. Script 1, the standard tables and no thumbnail are fixed for this form.
  bool ok = writer.Prepare(params, 1, false, restartRows, mode, segments, nullptr, averageChroma, true);
  // Only the band form reads the rows in their order.
  if (ok && !writer.CodedInBands()) {
    writer.SetErrorCode(QON_JPEG_FAILED);
    ok = false;
  }
  if (ok && complete) {
    // The callback runs after Prepare has succeeded and before the stream is written, so it can
    // still complete the segments. Its non-zero status goes back to the caller unchanged and no
    // stream is written.
    const int16_t st = complete();
    if (st != 0) {
      writer.Finish();
      return uint16_t(st);
    }
    // The callback may have changed the segments since Prepare saw them, so each of the 16
    // possible entries, APP0 to APP15, is tested again before anything is written from them.
    for (int32_t n = 0; segments && n < 16 && ok; ++n)
      if (segments->Has(n) && !QonBHJPEGEncoder::AppSegmentWritable(n, segments->Entry(n))) {
        writer.SetErrorCode(QON_JPEG_ENC_SEGMENT);
        ok = false;
      }
  }
  if (ok) ok = writer.WriteStream();
  writer.Finish();
  return Outcome(ok, writer);
}

uint16_t EncodeTccbToJpegFile(QonZTccb* tccb, const char* path, const JpegEncodeParams* params, int32_t mode,
                              QonZTiffExif* exif, const QonBHJThumbnail* thumbnail, int32_t script,
                              int32_t restartRows, bool averageChroma, bool standardTables) {
  if (RefusedArguments(tccb, mode, script, restartRows) || path == nullptr || *path == '\0') return QON_JPEG_REFUSED;
  std::unique_ptr<QonBHJTccbReader> source = MakeSource(tccb);
  if (!source) return QON_JPEG_FAILED;
  QonBHJpegWrite writer(source.get());
  if (!writer.Open(path)) return QON_JPEG_FAILED;
  const bool ok =
      writer.Encode(params, script, true, restartRows, mode, exif, thumbnail, averageChroma, standardTables);
  source->ReleaseBlock();
  if (!ok) {
    // A failed encode discards the file rather than finishing it. The error code is read from the
    // writer afterwards.
    writer.Discard();
    return Outcome(ok, writer);
  }
  // Closing the file can fail too, so success is reported only once Finish has answered true.
  return writer.Finish() ? 0 : uint16_t(writer.FailureStatus());
}

uint16_t EncodeTccbToBareJpeg(QonZTccb* tccb, QonZStorage* storage, int32_t quality, bool averageChroma,
                              bool standardTables, int32_t xDensity, int32_t yDensity) {
  if (tccb == nullptr) return QON_JPEG_REFUSED;
  std::unique_ptr<QonBHJTccbReader> source = MakeSource(tccb);
  if (!source) return QON_JPEG_FAILED;
  source->SetDensity(yDensity, xDensity);
  QonBHJpegWriteStorage writer(source.get());
  if (!writer.Open(storage)) return QON_JPEG_FAILED;
  JpegEncodeParams params;
  if (!InitJpegEncodeParams(&params, quality)) {
    // The storage is already open at this point, so a bad quality must still finish the writer
    // before leaving.
    writer.Finish();
    return QON_JPEG_FAILED;
  }
  const bool ok =
      writer.Encode(&params, 1, true, 0, kJpegChroma422Bare, nullptr, nullptr, averageChroma, standardTables);
  source->ReleaseBlock();
  writer.Finish();
  return Outcome(ok, writer);
}

int16_t EncodeTccbThumbnailJpeg(QonZTccb* tccb, QonZStorage* storage, int32_t rotation, const QonZPoint* targetSize,
                                int32_t byteBudget, int32_t lowestQuality, int32_t highestQuality,
                                bool averageChroma, bool standardTables, int32_t xDensity, int32_t yDensity,
                                int32_t quality) {
  if (tccb == nullptr || storage == nullptr || tccb->GetSection() == nullptr) return int16_t(QON_JPEG_REFUSED);
  // A search over an empty range would make no encoding to copy.
  if (byteBudget != 0 && lowestQuality >= highestQuality) return int16_t(QON_JPEG_REFUSED);
  QonZRect valid;
  tccb->GetRect(&valid);
  const int64_t width = int64_t{valid.right} - valid.left, height = int64_t{valid.bottom} - valid.top;
  QonZPoint box = width >= height ? QonZPoint(200, 150) : QonZPoint(150, 200);
  if (targetSize != nullptr) box = *targetSize;
  // The scale stays 1 for an empty image or a box without area, which avoids a division by zero
  // and leads to a plain duplicate.
  double scale = 1;
  if (!IsEmpty(valid) && box.x > 0 && box.y > 0)
    scale = std::clamp(std::min(double(box.x) / double(width), double(box.y) / double(height)), 0.0, 16.0);
  const QonZScaleOffset transform(scale, QonZPoint(0, 0));
  // The valid rectangle through the transform, edges rounded: 3000 x 2000
  // into 200 x 150 gives 200 x 133.
  auto edge = [&](int32_t v) { return int32_t(std::lround(double(v) * scale)); };
  QonZRect target(edge(valid.left), edge(valid.top), edge(valid.right), edge(valid.bottom));
  // A very flat image would round to nothing: 4000 x 5 into 200 x 150 has scale 0.05, and its
  // bottom edge 0.25 rounds to 0. At least one row and one column are kept.
  target.right = std::max(target.right, target.left + 1);
  target.bottom = std::max(target.bottom, target.top + 1);

  QonZTccbSection* section = tccb->GetSection();
  const QonZRect none(0, 0, 0, 0);
  QonZTccb* copy = nullptr;
  // Only reductions are rendered. At scale 1 or more the image is duplicated at its own size, so a
  // small image is not enlarged to fill the box. Either way tccb itself stays unchanged and copy
  // must be deleted on every path out.
  if (scale < 1) {
    copy = section->DuplicateTccbRect(none, tccb, false, -1, 0, nullptr);
    if (copy == nullptr) return int16_t(QON_JPEG_FAILED);
    const int16_t st = GetJpegZoomRenderer()(tccb, copy, transform, target);
    if (st != 0) {
      DeleteImage(copy);
      return st;
    }
  } else {
    copy = section->DuplicateTccb(tccb, -1, 0, nullptr);
    if (copy == nullptr) return int16_t(QON_JPEG_FAILED);
  }

  if (rotation != 0) {
    QonZTccbSection* copySection = copy->GetSection();
    QonZTccb* turned = copySection->DuplicateTccbRect(none, copy, false, -1, 0, nullptr);
    QonZRect own;
    copy->GetRect(&own);
    // A half turn keeps the rectangle; other rotations get one with width and height exchanged,
    // placed at the origin.
    const QonZRect into =
        rotation == 180 ? own : QonZRect(0, 0, own.bottom - own.top, own.right - own.left);
    // rotation counts clockwise while the renderer counts counter-clockwise: 90 becomes 270, a
    // quarter turn to the right. Angles that are not multiples of 90 fail with the built-in
    // renderer.
    if (turned == nullptr || GetJpegRotateRenderer()(copy, turned, into, 360.0 - rotation) == 0) {
      DeleteImage(turned);
      DeleteImage(copy);
      return int16_t(QON_JPEG_FAILED);
    }
    // The turned image takes the place of the unturned one, so a single deletion at the end is
    // enough.
    DeleteImage(copy);
    copy = turned;
  }

  int16_t status = 0;
  if (byteBudget == 0) {
    status = int16_t(EncodeTccbToBareJpeg(copy, storage, quality, averageChroma, standardTables, xDensity, yDensity));
  } else {
    std::unique_ptr<QonZStorageMemoryWrite> memory;
    int32_t lo = lowestQuality, hi = highestQuality;
    bool exact = false, lastBelow = false;
    // Halving search for the highest quality that fits the budget, assuming size grows with
    // quality: everything tried below lo fits, everything tried from hi upwards is too large. From
    // 10 and 20 it tries 15 (too large), 12 (fits), 14 (too large) and 13. If 13 fits, lo ends at
    // 14; if not, at 13.
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      // Each attempt gets a fresh memory storage, so at the end only the last attempt is still
      // held, and the target storage is untouched during the search.
      memory.reset(new (std::nothrow) QonZStorageMemoryWrite());
      if (!memory) {
        status = int16_t(QON_JPEG_FAILED);
        break;
      }
      memory->SetGrowStep(kCopyChunk);
      status =
          int16_t(EncodeTccbToBareJpeg(copy, memory.get(), mid, averageChroma, standardTables, xDensity, yDensity));
      if (status != 0) break;
      const int64_t over = int64_t{memory->GetSize()} - byteBudget;
      if (over == 0) {
        exact = true;
        break;
      }
      // Remembers whether the encoding now in memory fits, which decides below if it can be copied
      // as it stands.
      lastBelow = over < 0;
      if (over > 0)
        hi = mid;
      else
        lo = mid + 1;
    }
    if (status == 0) {
      // The best quality is lo - 1. If the last attempt fitted, memory already holds that
      // encoding. If it was too large, as when 13 fails in the example, quality 12 has to be
      // encoded again, straight into storage. When lo never moved, no quality fitted and nothing
      // is written.
      if (exact || lastBelow)
        status = CopyOut(memory.get(), storage);
      else if (lo > lowestQuality)
        status = int16_t(
            EncodeTccbToBareJpeg(copy, storage, lo - 1, averageChroma, standardTables, xDensity, yDensity));
      else
        status = int16_t(QON_JPEG_REFUSED);
    }
  }
  // Reached by every outcome of the encoding, including a search broken off by an error.
  DeleteImage(copy);
  return status;
}

int16_t EncodeTccbThumbnailToBuffer(QonZTccb* tccb, QonZBuffer<uint8_t>* out, int32_t rotation,
                                    const QonZPoint* targetSize, int32_t byteBudget, int32_t lowestQuality,
                                    int32_t highestQuality, bool averageChroma, bool standardTables,
                                    int32_t xDensity, int32_t yDensity, int32_t quality) {
  if (out == nullptr) return int16_t(QON_JPEG_REFUSED);
  // The buffer is emptied before any other check, so every failure leaves it without old content.
  out->Free();
  if (tccb == nullptr) return int16_t(QON_JPEG_REFUSED);
  QonZRect valid;
  tccb->GetRect(&valid);
  // An empty image is stopped here; EncodeTccbThumbnailJpeg itself would go on with scale 1.
  if (IsEmpty(valid)) return int16_t(QON_JPEG_FAILED);
  QonZStorageMemoryWrite memory;
  memory.SetGrowStep(kCopyChunk);
  int16_t status = EncodeTccbThumbnailJpeg(tccb, &memory, rotation, targetSize, byteBudget, lowestQuality,
                                           highestQuality, averageChroma, standardTables, xDensity, yDensity,
                                           quality);
  const int32_t size = memory.GetSize();
  if (status == 0 && size > 0 && out->Alloc(size, true) != nullptr) {
    // Writing left the position at the end of the data, so it has to go back to the start before
    // reading.
    memory.Seek(0, QON_SEEK_BEGIN);
    if (QonZStorageReadExact(&memory, out->GetData(), size) == 0) return 0;
  }
  out->Free();
  // Arriving here with status 0 means an empty encoding, a failed allocation or a short read, none
  // of which may look like success.
  return status != 0 ? status : int16_t(QON_JPEG_FAILED);
}
