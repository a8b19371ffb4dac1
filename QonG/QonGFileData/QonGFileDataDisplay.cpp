// The record's display elements: the thumbnail of a cell from the cheapest
// source (companion file, embedded thumbnail or preview, developed-thumbnail
// cache file, a development at reduced size), the previews at shrink 4 and at
// full size, and the screen-size image of the screennail worker.
//
// The render thread builds these while the user-interface thread reads the
// same record: every cache and manager holder is read into a local
// reference and replaced under its own lock byte.
#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "QonBasicLibs/QonY/QonYPerformanceProfiler.h"
#include "QonBasicLibs/core/QonZProgress.h"
#include "QonBasicLibs/core/QonZScaleOffset.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/drawing/QonZBSBase.h"
#include "QonBasicLibs/drawing/QonZBSBitmap.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/QonZTccbSection.h"
#include "QonE/devchain/QonEDevelopISManager.h"
#include "QonE/engine/QonEProfilerScope.h"
#include "QonE/front/QonEEngineFront.h"
#include "QonE/preview/QonEBSPreview.h"
#include "QonE/server/QonEImageServerTccb.h"
#include "QonG/QonGDevelopParam.h"
#include "QonG/QonGFileData/QonGFileData.h"
#include "QonG/QonGFileData/QonGFileDataInternal.h"
#include "QonG/QonGGlobal.h"
#include "codecs/jpeg/ImageMetadataSize.h"
#include "codecs/jpeg/JpegReadFacade.h"
#include "display/QonGLayer.h"
#include "display/QonXDisplayTransforms.h"

using qonfd::Held;
using qonfd::TraceScope;

namespace {

// Selector codes of the image lists.
constexpr uint32_t kThmSelector = 0x40000000;
// The bits of the first two entries of the raw thumbnail list together. RemoveThumbnailBands looks
// for any shared bit, so 0xF00F1 of the default list counts too (it shares 0xF1), while 0x700,
// 0xF00700 and 0x1000 do not.
constexpr uint32_t kBandedSelectors = 0x400000F1;
// The OpenImageList calls pass the length of each list as a plain number. An entry added to or
// taken from a list needs the count changed at every call that uses it.
constexpr uint32_t kRawThumbnailList[] = {kThmSelector, 0xF1, 0x700};
constexpr uint32_t kRawThumbnailSecondList[] = {0x0F0000, 0xF00000};
constexpr uint32_t kDefaultList[] = {kThmSelector, 0xF00F1, 0xF00700, 0x1000, 0};
constexpr uint32_t kRawScreennailList[] = {0x700};
constexpr uint32_t kRawScreennailSecondList[] = {0};
constexpr int32_t kThumbnailSize = QonGFileData::kThumbnailSide;
constexpr int32_t kScreennailSize = 640;
constexpr int32_t kDevelopedMinimum = 320;
constexpr int32_t kBandThreshold = 30;
constexpr double kMaxScale = 10000.0;

// The default behind g_listOpener. It adapts the opener's signature to OpenFirstPreviewTccb, whose
// arguments come in another order, and adds the engine choice at the moment of the call.
QonEImageServerTccb* EngineListOpener(QonYPathSpecA& path, const QonBRawReadParam* block, const uint32_t* selectors,
                                      int32_t count, uint32_t* used, int32_t orientation, int32_t reduction,
                                      int32_t targetSize, QonZProgress* progress) {
  return OpenFirstPreviewTccb(path, block, selectors, count, used, true, 32, 1, progress, orientation, reduction,
                              GetFileDataUseNewEngine() != 0, targetSize);
}

// Without a manager the answer is -1, which lies outside 0 to 255, so GetDisplayBS keeps its
// default of 255.
int32_t ManagerClipLevel(QonEDevelopISManager* manager) { return manager ? manager->GetOutputWhiteLevel() : -1; }

// Atomic because a replacement may be set while the render thread is reading the pointer. Neither
// slot ever holds null: the setters below put the default in its place, so callers invoke the
// loaded pointer without a check.
std::atomic<QonGFileData::ImageListOpener> g_listOpener{EngineListOpener};
std::atomic<QonGFileData::ClipLevelReader> g_clipLevel{ManagerClipLevel};

QonEDevelopISManager* Manager(const QonZObjRef& h) { return Held<QonEDevelopISManager>(h); }
QonZBSBase* Element(const QonZObjRef& h) { return Held<QonZBSBase>(h); }

// The node's whole image as a new bitmap surface in holder; false without one.
bool ReadWhole(QonEImageServer* node, QonZObjRef* holder) {
  // On failure the holder is emptied, so it does not keep an earlier picture that a caller could
  // take for the new one.
  QonZBSBase* bitmap = node ? node->ReadAllToTccb(nullptr) : nullptr;
  holder->SetLocked(bitmap);
  return bitmap != nullptr;
}

// A clone of source into target when target is empty; false when there is
// neither.
bool CloneManagerInto(QonZObjRef* target, const QonZObjRef& source) {
  // A target that is already filled counts as success and is kept, so a clone is made once and
  // reused by later calls. Callers therefore set its parameters anew each time.
  if (target->object) return true;
  QonEDevelopISManager* m = Manager(source);
  QonEDevelopISManager* clone = m ? m->Clone() : nullptr;
  if (!clone) return false;
  target->SetLocked(clone);
  return true;
}

// A reference to a display transform taken under its holder's lock.
QonZObjRef TakeTransform(QonZObjRef& holder) { return QonZObjRef(holder); }

// The placement that fits reference inside target with the aspect kept
// (scale at most 10000), or, without a target, scale 1 with the reference's
// top-left corner at the origin.
QonZScaleOffset PlaceInto(const QonZRect& reference, const QonZRect* target) {
  QonZScaleOffset so;
  // An empty rectangle on either side also takes this branch, which keeps the divisions below away
  // from zero.
  if (!target || reference.IsEmpty() || target->IsEmpty()) {
    so.SetXY(1.0, -double(reference.left), -double(reference.top));
    return so;
  }
  // The smaller ratio makes both sides fit. A 6000 x 4000 reference at the origin in a 300 x 300
  // target gives min(0.05, 0.075) = 0.05, a picture of 300 x 200, placed at x = 0 and y = (300 -
  // 200) / 2 = 50.
  const double s = std::min({double(target->Width()) / reference.Width(),
                             double(target->Height()) / reference.Height(), kMaxScale});
  const double x = target->left + (target->Width() - reference.Width() * s) / 2.0 - reference.left * s;
  const double y = target->top + (target->Height() - reference.Height() * s) / 2.0 - reference.top * s;
  so.SetXY(s, x, y);
  return so;
}

}  // namespace

// Returns the opener that was in force, so a caller can put it back later. Null restores the
// engine's own.
QonGFileData::ImageListOpener QonGFileData::SetImageListOpener(ImageListOpener fn) {
  return g_listOpener.exchange(fn ? fn : EngineListOpener);
}

QonGFileData::ClipLevelReader QonGFileData::SetClipLevelReader(ClipLevelReader fn) {
  return g_clipLevel.exchange(fn ? fn : ManagerClipLevel);
}

// Adds the record's path and user orientation to the request. The callers put the returned node
// straight into a holder, and null means that no entry of the list could be opened.
QonEImageServerTccb* QonGFileData::OpenImageList(const QonBRawReadParam* block, const uint32_t* selectors,
                                                 int32_t count, uint32_t* used, int32_t reduction, int32_t targetSize,
                                                 QonZProgress* progress) {
  QonYPathSpecA main;
  GetMainPathA(&main);
  return g_listOpener.load()(main, block, selectors, count, used, GetUserOrientation(), reduction, targetSize,
                             progress);
}

// The outcome of the scan is ignored: if it fails, the block is still filled from the parameters
// as they stand. The thumbnail and screennail paths pass releaseAfter as 1, the previews 0, since
// they go on to develop the picture at a larger size.
int16_t QonGFileData::PrepareRawBlock(QonBRawReadParam* block, uint8_t releaseAfter) {
  QonGDevelopParam* set = GetDevelopParam();
  if (set && set->NeedsAutoScan()) ResolveAutoDevelopParam(releaseAfter, 0, 8, kThumbnailSize);
  // The parameters are fetched again because the scan may have replaced the record's set, and the
  // pointer taken above could then be out of date.
  return FillRawReadParam(GetDevelopParam(), block);
}

// False means that no reduced copy was made and out is untouched. This is also the answer for a
// picture that already fits within longest, so a caller must be ready to go on with the original.
bool QonGFileData::ReducedPicture(const QonZObjRef& picture, int32_t longest, QonZObjRef* out) {
  QonZObjRef held(picture);
  QonZBSBitmap* bitmap = QonZBSBitmap::FromBS(held.object);
  QonZTccb* image = bitmap ? bitmap->GetTccb() : nullptr;
  QonZTccbSection* section = image ? image->GetSection() : nullptr;
  if (!out || !section || longest < 1 || image->GetBytesPerPixel() != 4) return false;
  QonZRect r;
  image->GetRect(&r);
  // A thumbnail's size at most (a rendering is a few megapixels at most).
  constexpr int32_t kLargestSide = 1 << 14;
  const int32_t w = r.Width(), h = r.Height();
  if (w < 1 || h < 1 || w > kLargestSide || h > kLargestSide) return false;
  // Rounded up so that the longer side ends within the limit: 1000 x 600 with longest 300 gives
  // 1299 / 300 = 4 and a result of 250 x 150. A factor of 1 means the picture is small enough
  // already.
  const int32_t factor = (std::max(w, h) + longest - 1) / longest;
  if (factor < 2) return false;
  // Columns and rows left over by the division are dropped: at a factor of 4 a width of 1003 gives
  // 250 pixels and the last 3 columns go unused.
  const int32_t rw = std::max(1, w / factor), rh = std::max(1, h / factor);
  std::vector<uint32_t> whole, reduced;
  try {
    whole.resize(size_t(w) * size_t(h));
    reduced.resize(size_t(rw) * size_t(rh));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (image->CopyRectPixels(r, QonZRect(0, 0, w, h), whole.data(), w, h) != 0) return false;
  // Each pixel the mean of its factor x factor square, byte by byte.
  const uint32_t n = uint32_t(factor) * uint32_t(factor);
  for (int32_t y = 0; y < rh; ++y)
    for (int32_t x = 0; x < rw; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int32_t dy = 0; dy < factor; ++dy) {
        const uint32_t* row = whole.data() + size_t(y * factor + dy) * size_t(w) + size_t(x * factor);
        for (int32_t dx = 0; dx < factor; ++dx)
          for (int32_t c = 0; c < 4; ++c) sum[c] += (row[dx] >> (8 * c)) & 0xFFu;
      }
      uint32_t v = 0;
      // Adding n / 2 rounds to the nearest value: at factor 2 a channel sum of 10 gives (10 + 2) /
      // 4 = 3 for a mean of 2.5.
      for (int32_t c = 0; c < 4; ++c) v |= ((sum[c] + n / 2) / n) << (8 * c);
      reduced[size_t(y) * size_t(rw) + size_t(x)] = v;
    }
  QonZTccb* small = section->CreateTccb(4, nullptr, 0, -1, 0, nullptr);
  if (!small) return false;
  const QonZRect s(0, 0, rw, rh);
  QonZBSBitmap* surface = nullptr;
  // The surface is created only after the pixels have been copied. Until it exists nothing else
  // owns the new image, so both failures must give it back to the section it was created in.
  if (small->CopyBlocksFrom(s, s, reduced.data(), rw, rh) != 0 ||
      (surface = new (std::nothrow) QonZBSBitmap(small)) == nullptr) {
    section->DeleteTccb(small);
    return false;
  }
  out->SetLocked(surface);
  return true;
}

// Fills ImageCache3 from the cache file, turned to the user's orientation. It reports nothing: on
// any failure the cache stays as it was, and GetDisplayBS goes on to build the picture another
// way.
void QonGFileData::LoadCachedDevelopedThumbnail() {
  QonZObjRef cached;
  if (ReadDevelopedThumbnail(&cached) != 0) return;
  QonZBSBitmap* bitmap = QonZBSBitmap::FromBS(cached.object);
  QonZTccb* image = bitmap ? bitmap->GetTccb() : nullptr;
  if (!image) return;
  QonZObjRef node(new (std::nothrow) QonEImageServerTccb());
  auto* first = Held<QonEImageServerTccb>(node);
  if (!first || first->SetTccb(image, nullptr, nullptr, nullptr, nullptr, nullptr) != 0) return;
  const int32_t orientation = GetUserOrientation();
  QonZObjRef result;
  // Orientation 1 is the upright one, so the picture is taken as read. Otherwise a second node
  // loads it from the first and turns it on the way.
  if (orientation == 1 || !DevelopParam.object) {
    ReadWhole(first, &result);
  } else {
    QonZObjRef turned(new (std::nothrow) QonEImageServerTccb());
    auto* second = Held<QonEImageServerTccb>(turned);
    if (second && second->LoadFromServer(first, nullptr, 1, nullptr, 0, orientation, 0) == 0)
      ReadWhole(second, &result);
  }
  if (result.object) ImageCache3.Assign(result);
}

// Replaces the thumbnail in ImageCache0 by one without its black borders, judged by the
// proportions of the full picture. A 3:2 picture in a 160 x 120 thumbnail fills only about 107
// rows, and the others are bands. Any failure leaves the uncropped thumbnail in the cache.
void QonGFileData::RemoveThumbnailBands(uint32_t selector) {
  if (!(selector & kBandedSelectors)) return;
  QonZObjRef cache(ImageCache0);
  QonZBSBitmap* bitmap = QonZBSBitmap::FromBS(cache.object);
  QonZTccb* image = bitmap ? bitmap->GetTccb() : nullptr;
  QonZTiffExif* exif = GetMainTiffExif(false, false);
  if (!image || !exif) return;
  QonZPoint size = GetImageSize(exif, nullptr, nullptr);
  // Only when the metadata gives no usable size is the file opened to read it from the JPEG data,
  // which costs a file access.
  if ((size.x < 1 || size.y < 1) && GetMainFileKind() == 401) {
    TraceScope trace("QonGFileData::GetDisplayBS() GetJpegImageSize", __FILE__, __LINE__);
    QonYPathSpecA main;
    GetMainPathA(&main);
    std::unique_ptr<QonZStorageFile> file(QonZOpenFileStorage(main.GetFullPathText()));
    if (file && file->Open(QON_FILE_READ) == 0) {
      size = GetJpegImageSize(file.get());
      file->Close();
    }
  }
  if (size.x < 1 || size.y < 1) return;
  // Orientations 5 to 8 turn the picture a quarter.
  const int32_t orientation = exif->GetOrientation(0);
  if (orientation >= 5 && orientation <= 8) std::swap(size.x, size.y);
  TraceScope trace("QonGFileData::GetDisplayBS() RemoveBlackBorder", __FILE__, __LINE__);
  QonZTccb* cropped = CropThumbnailLetterbox(image, size.x, size.y, kBandThreshold);
  if (!cropped) return;
  auto* surface = new (std::nothrow) QonZBSBitmap(cropped);
  if (!surface) {
    // No surface has taken over the cropped image yet, so it must be deleted here.
    cropped->DeleteSelf();
    return;
  }
  ImageCache0.SetLocked(surface);
}

// Fills ImageCache0 only. Without force, a developed thumbnail in ImageCache3 is also good enough,
// because GetDisplayBS prefers it.
int16_t QonGFileData::MakeThumbnail(bool force) {
  TraceScope trace("QonGFileData::GetDisplayBS() THUMBNAIL", __FILE__, __LINE__);
  if (!force && (ImageCache0.object || ImageCache3.object)) return 0;
  QonZObjRef node;
  uint32_t used = 0;
  if (IsRaw) {
    // The pictures stored with the raw file are tried first and need no develop parameters. Only
    // when none opens is PrepareRawBlock called, which may start an automatic scan.
    node.SetLocked(OpenImageList(nullptr, kRawThumbnailList, 3, &used, 8, kThumbnailSize, nullptr));
    if (!node.object) {
      QonBRawReadParam block;
      PrepareRawBlock(&block, 1);
      node.SetLocked(OpenImageList(&block, kRawThumbnailSecondList, 2, &used, 8, kThumbnailSize, nullptr));
    }
  } else {
    node.SetLocked(OpenImageList(nullptr, kDefaultList, 5, &used, 8, kThumbnailSize, nullptr));
    // The same list once more at reduction 1, for a file that would not open at reduction 8.
    if (!node.object) node.SetLocked(OpenImageList(nullptr, kDefaultList, 5, &used, 1, kThumbnailSize, nullptr));
  }
  int16_t status = QON_FD_FAIL;
  if (node.object) {
    QonZObjRef image;
    if (ReadWhole(Held<QonEImageServer>(node), &image)) {
      ImageCache0.Assign(image);
      status = 0;
      // Has to follow the assignment, since it reads the thumbnail back from ImageCache0 and
      // replaces it there.
      RemoveThumbnailBands(used);
    }
  }
  if (status != 0) ImageCache0.SetLocked(nullptr);
  return status;
}

// The status passed in is the result so far. DevelopThumbnail hands it back unchanged when it
// cannot develop the record, so a failure of MakeThumbnail remains the answer.
int16_t QonGFileData::MakeDevelopedThumbnail(bool force, int16_t status, QonZProgress* progress) {
  TraceScope trace("QonGFileData::GetDisplayBS() DEVELOPED_THUMBNAIL", __FILE__, __LINE__);
  if (!force && ImageCache3.object) return 0;
  status = DevelopThumbnail(status, progress);
  if (status != 0) ImageCache3.SetLocked(nullptr);
  return status;
}

int16_t QonGFileData::DevelopThumbnail(int16_t status, QonZProgress* progress) {
  GetMainPathA(nullptr);
  QonGDevelopParam* set = GetDevelopParam();
  if (set && set->NeedsAutoScan()) ResolveAutoDevelopParam(0, 0, 8, kThumbnailSize);
  // Only raw files on the new engine are developed here. For others the caller's status stands.
  if (!(IsRaw && GetFileDataUseNewEngine())) return status;
  if (!ThumbnailISMan.object) {
    QonZObjRef main;
    // The thumbnail has a manager of its own, cloned from the main one, so its reduced size and
    // sRGB output do not disturb the settings used for the full-size preview.
    if (GetISMan(&main, false, false) != 0 || !CloneManagerInto(&ThumbnailISMan, main)) return QON_FD_FAIL;
  }
  status = 0;
  QonBRawReadParam block;
  if ((set = GetDevelopParam()) != nullptr) {
    // The thumbnail shows the sRGB counterpart of the colour-matrix method.
    std::unique_ptr<QonGDevelopParam> dup(set->Dup());
    if (!dup) return QON_FD_FAIL;
    const int32_t method = QonGDPSetCM::GetMethodForColorSpace(int32_t(dup->cm.method), 0);
    // A code outside 0 to 44 is not a usable counterpart, and the copy then keeps the record's own
    // method.
    if (method >= 0 && method < 45) dup->cm.method = static_cast<QonGDPTypeDefine::_CM_METHOD>(method);
    if (FillRawReadParam(dup.get(), &block) != 0) return QON_FD_FAIL;
  }
  QonZObjRef managerRef(ThumbnailISMan);
  QonEDevelopISManager* m = Manager(managerRef);
  if (!m) return QON_FD_FAIL;
  const int32_t orientation = GetUserOrientation();
  // Set twice on purpose: the manager needs the parameters before it can be asked for a reduction,
  // and the block goes in again once it carries the shrink factor. An answer of 1 or less is
  // raised to 2, so a thumbnail is not developed at full size.
  m->SetDevelopParam(&block, 32, true, orientation);
  int32_t shrink = m->GetPreviewReduction(kDevelopedMinimum);
  if (shrink <= 1) shrink = 2;
  block.SetShrinkFactor(shrink);
  m->SetCacheModes(2, 0, 0);
  m->SetDevelopParam(&block, 32, true, orientation);
  QonZObjRef server;
  if (m->GetDevelopedImageServer(&server, false) != 0 || !server.object) status = QON_FD_FAIL;
  if (status == 0) {
    static QonYPerformanceProfiler section("QonGFileData::GetDisplayBS() DEVELOPED_THUMBNAIL : 時間");
    QonEProfilerScope timed(section);
    QonZObjRef node(new (std::nothrow) QonEImageServerTccb());
    auto* reader = Held<QonEImageServerTccb>(node);
    QonZObjRef image;
    // The orientation given here is 1 because the manager already turns the picture. Passing the
    // user's orientation again would turn it twice.
    if (!reader || reader->LoadFromServer(Held<QonEImageServer>(server), nullptr, 1, progress, 0, 1, 0) != 0 ||
        !ReadWhole(reader, &image)) {
      status = QON_FD_FAIL;
    } else {
      ImageCache3.Assign(image);
    }
  }
  // A picture made from modified parameters is kept in memory only and does not reach the cache
  // file. A failed write does not change the status, as the thumbnail itself is ready.
  if (status == 0 && !ParamModified && IsRaw) WriteDevelopedThumbnail(0, 0, progress);
  return status;
}

// Opens an image server for the file directly instead of using the record's managers. Raw files
// get a block with shrink factor 4, others none.
int16_t QonGFileData::MakeSmallSizePreview(bool force) {
  TraceScope trace("QonGFileData::GetDisplayBS() SMALLSIZE", __FILE__, __LINE__);
  if (!force && ImageCache1.object) return 0;
  QonYPathSpecA main;
  GetMainPathA(&main);
  QonBRawReadParam block;
  const bool raw = IsRaw != 0;
  if (raw) {
    PrepareRawBlock(&block, 0);
    block.SetShrinkFactor(4);
  }
  QonZObjRef server;
  int16_t status = ::OpenImageServerForFile(&server, main, raw ? &block : nullptr, 0, true, -2, 1, nullptr, nullptr,
                                            GetUserOrientation(), 0, GetFileDataUseNewEngine() != 0, -1, nullptr);
  if (status == 0 && !server.object) status = QON_FD_FAIL;
  if (status == 0) {
    QonEBSPreview* preview = CreateBrowserPreviewObject();
    if (preview) {
      QonZObjRef keep(preview);
      preview->SetImageServer(Held<QonEImageServer>(server));
      ImageCache1.Assign(keep);
    } else {
      status = QON_FD_FAIL;
    }
  }
  if (status != 0) ImageCache1.SetLocked(nullptr);
  return status;
}

// Raw files on the new engine get a layered preview from up to three managers, at shrink 1, 2 and
// 4. Everything else goes through BuildDisplayPreview. Both routes get the same warning levels and
// colour transform.
int16_t QonGFileData::MakeOrgSizePreview(bool force) {
  TraceScope trace("QonGFileData::GetDisplayBS() ORGSIZE", __FILE__, __LINE__);
  if (!force && ImageCache2.object) return 0;
  QonYPathSpecA main;
  GetMainPathA(&main);
  QonBRawReadParam block;
  const bool raw = IsRaw != 0;
  bool fullSize = false;
  if (raw) {
    PrepareRawBlock(&block, 0);
    if (QonGDevelopParam* set = GetDevelopParam()) fullSize = set->fullSizeMode != 0;
  }
  double shadow = -1.0, highlight = -1.0;
  {
    // The library lock covers just the copying of the two levels and is released before the slow
    // work below. Percentages become fractions, 95 giving 0.95, and -1 stays when there is no
    // global object.
    QonGLibraryLockGuard guard;
    if (const QonGGlobal* g = guard.Get()) {
      shadow = g->environment.ShadowWarningLevel * 0.01;
      highlight = g->environment.HilightWarningLevel * 0.01;
    }
  }
  QonZObjRef transform =
      TakeTransform(GetColorSpace(nullptr, nullptr) == 1 ? DisplayTransformAdobeRGB : DisplayTransformSRGB);
  int16_t status = QON_FD_FAIL;
  QonZObjRef made;
  if (raw && GetFileDataUseNewEngine()) {
    QonZObjRef local;
    status = GetISMan(&local, false, false);
    if (status != 0) {
      // The old preview is dropped as well, so a failed rebuild does not leave an outdated picture
      // to be served.
      ImageCache2.SetLocked(nullptr);
      return status;
    }
    QonZObjRef servers[3];
    QonZObjRef* holders[3] = {&ISMan, &HalfSizeISMan, &QuarterSizeISMan};
    int32_t count = 0;
    // Full size is the one level that must succeed. A failure at shrink 2 or 4 ends the loop, and
    // the preview is made from the levels obtained so far. Stopping at the first gap keeps the
    // servers contiguous for CreateLayeredPreview.
    for (int32_t level = 0; level < 3; ++level) {
      if (level > 0 && !CloneManagerInto(holders[level], ISMan)) break;
      QonZObjRef ref(*holders[level]);
      QonEDevelopISManager* m = Manager(ref);
      if (!m) break;
      block.SetShrinkFactor(1 << level);
      m->SetDevelopParam(&block, 32, true, GetUserOrientation());
      m->SetWarningLevels(shadow, highlight);
      m->SetColorTransform(transform);
      const int16_t st = m->GetDevelopedImageServer(&servers[level], fullSize);
      if (st != 0 || !servers[level].object) {
        if (level == 0) status = st != 0 ? st : QON_FD_FAIL;
        break;
      }
      ++count;
    }
    if (count > 0) status = CreateLayeredPreview(&made, servers, count);
  } else {
    status = BuildDisplayPreview(&made, main, 0x70000, raw ? &block : nullptr, true, GetUserOrientation(),
                                 GetFileDataUseNewEngine() != 0, transform, shadow, highlight);
  }
  if (QonZBSBase* element = Element(made)) element->SetDrawFlag(0);
  if (status == 0 && made.object) {
    ImageCache2.Assign(made);
  } else {
    // The status can still be 0 here with nothing made, for instance when the first holder had no
    // manager and the loop ended at once.
    if (status == 0) status = QON_FD_FAIL;
    ImageCache2.SetLocked(nullptr);
  }
  return status;
}

// Builds or fetches the element for the mode, fits it into target, then wraps it in a layer for
// out. Without force, cached elements are reused and only the placement is renewed. A status of 1
// means cancelled.
int16_t QonGFileData::GetDisplayBS(QonZObjRef* out, int32_t mode, const QonZRect* target, bool force,
                                   int32_t highPercent, int32_t lowPercent, QonZProgress* progress) {
  TraceScope trace("QonGFileData::GetDisplayBS()", __FILE__, __LINE__);
  int16_t status = QON_FD_FAIL;
  QonYPathSpecA main;
  GetMainPathA(&main);
  QonZObjRef result;
  if (main.IsValid() && out && mode >= kModeThumbnail && mode <= kModeDevelopedThumbnail) {
    // The cache file is tried before anything is built, for both thumbnail modes. A forced call
    // skips it, as it wants a new picture.
    if ((mode == kModeThumbnail || mode == kModeDevelopedThumbnail) && !ImageCache3.object && !force)
      LoadCachedDevelopedThumbnail();
    if (mode == kModeThumbnail) {
      status = MakeThumbnail(force);
      if (status != 0) {
        ImageCache0.SetLocked(nullptr);
        // Changing the mode sends the call into the next test, which is why that one is a separate
        // if and not an else. A record without a usable embedded thumbnail is thus developed
        // instead.
        mode = kModeDevelopedThumbnail;
      } else {
        // A developed thumbnail shows the record's current parameters, so it goes before the
        // embedded one.
        result.Assign(ImageCache3.object ? ImageCache3 : ImageCache0);
      }
    }
    if (mode == kModeDevelopedThumbnail) {
      status = MakeDevelopedThumbnail(force, status, progress);
      if (status == 0) result.Assign(ImageCache3);
    } else if (mode == kModeSmallSize) {
      status = MakeSmallSizePreview(force);
      if (status == 0) result.Assign(ImageCache1);
    } else if (mode == kModeOrgSize) {
      status = MakeOrgSizePreview(force);
      if (status == 0) result.Assign(ImageCache2);
    }

    QonZBSBase* element = Element(result);
    if (status == 0 && element) {
      QonZRect reference;
      // At full size the fit follows the valid area of the image, in the other modes the whole
      // element.
      if (mode == kModeOrgSize) {
        GetMainImageValidRect(&reference, false);
      } else {
        element->GetRect(&reference);
      }
      element->SetPlacement(PlaceInto(reference, target), nullptr);
    }
    if (status == 0) {
      if (mode == kModeOrgSize) {
        // The record keeps one layer for the full-size preview and hands out a clone. The caller's
        // layer is then a separate object from the one reconfigured by the next call.
        if (!ImageCache2Extra.object) ImageCache2Extra.SetLocked(new (std::nothrow) QonGLayer());
        QonZObjRef layerRef(ImageCache2Extra);
        auto* layer = Held<QonGLayer>(layerRef);
        if (!layer) {
          status = QON_FD_FAIL;
        } else {
          layer->SetPreviewElement(&result);
          QonZObjRef managerRef(ISMan);
          int32_t clip = 255;
          if (QonEDevelopISManager* m = Manager(managerRef)) {
            const int32_t level = g_clipLevel.load()(m);
            if (level >= 0 && level <= 255) clip = level;
          }
          // Whole-number arithmetic that rounds down: with a clip level of 255, 95 percent gives
          // 242 and 5 percent gives 12.
          layer->SetWarningLevels(clip * lowPercent / 100, clip * highPercent / 100);
          QonZLayer* copy = layer->Clone();
          out->SetLocked(copy);
          if (!copy) status = QON_FD_FAIL;
        }
      } else {
        // A layer already in out is reused and only gets the new element. If out holds an object
        // of another type, the cast gives null and the call fails.
        if (!out->object) out->SetLocked(new (std::nothrow) QonGLayer());
        auto* layer = dynamic_cast<QonGLayer*>(static_cast<QonZObjContents*>(out->object));
        if (!layer || layer->SetPreviewElement(&result) != 0) status = QON_FD_FAIL;
      }
    }
  }
  result.SetLocked(nullptr);
  // Cancelling overrides even a success, so with status 1 out may still have been filled.
  if (progress && progress->IsCancelled()) status = 1;
  return status;
}

// Gives out a plain image rather than a layer, and stores nothing in the record's display caches.
// For raw files skipEmbedded goes straight to development; for others it has no effect. The
// selector is written only on success.
int16_t QonGFileData::GetScreennail(QonZObjRef* out, int32_t* selector, bool skipEmbedded, QonZProgress* progress) {
  int16_t status = QON_FD_FAIL;
  QonYPathSpecA main;
  GetMainPathA(&main);
  if (!main.IsValid() || !out) return status;
  QonZObjRef node;
  uint32_t used = 0;
  if (IsRaw) {
    if (!skipEmbedded)
      node.SetLocked(OpenImageList(nullptr, kRawScreennailList, 1, &used, 8, kScreennailSize, progress));
    if (!node.object) {
      QonBRawReadParam block;
      PrepareRawBlock(&block, 1);
      node.SetLocked(OpenImageList(&block, kRawScreennailSecondList, 1, &used, 8, kScreennailSize, progress));
    }
  } else {
    node.SetLocked(OpenImageList(nullptr, kDefaultList, 5, &used, 1, kScreennailSize, progress));
  }
  if (node.object) {
    QonZObjRef whole;
    QonZBSBitmap* bitmap = ReadWhole(Held<QonEImageServer>(node), &whole) ? QonZBSBitmap::FromBS(whole.object) : nullptr;
    QonZTccb* image = bitmap ? bitmap->GetTccb() : nullptr;
    QonZTccbSection* section = image ? image->GetSection() : nullptr;
    if (section) {
      QonZTccb* copy = nullptr;
      {
        // The source is locked while it is duplicated, so its pixels cannot change halfway. The
        // duplicate outlives the bitmap, which is released at the end of this block.
        QonZRecursiveLockGuard guard(image->GetLock());
        copy = section->DuplicateTccb(image, -1, 0, nullptr);
      }
      if (copy) {
        out->SetLocked(copy);
        status = 0;
      }
    }
  }
  if (status == 0) {
    if (progress && progress->IsCancelled()) {
      // The finished copy is taken back, so a cancelled call never leaves a picture in out
      // together with status 1.
      out->SetLocked(nullptr);
      status = 1;
    } else if (selector) {
      *selector = static_cast<int32_t>(used);
    }
  }
  return status;
}
