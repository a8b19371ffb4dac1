// The engine's preview drawable: levels, tile images, pixels under a point.
#include "QonE/preview/QonEBSPreview.h"

#include <cmath>
#include <new>

#include "QonBasicLibs/core/QonZVector2.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonE/server/QonEImageServer.h"

namespace {
constexpr int16_t kFail = static_cast<int16_t>(0xFFFF);

// The cast isn't checked, so the references kept as levels must hold QonEImageServer objects. An
// empty reference gives null, which callers use to detect a missing level. The pointer is
// borrowed; callers keep the reference alive while using it.
QonEImageServer* ServerOf(const QonZObjRef& r) { return static_cast<QonEImageServer*>(r.object); }
}  // namespace

// The copy refers to the same level servers. An open tile image and its converted form are not
// taken over: they stay with the original, which has to release them.
QonEBSPreview::QonEBSPreview(const QonEBSPreview& other)
    : QonZBSPreviewBase(other), threshold_(other.threshold_), current_(other.current_) {
  levels_.reserve(other.levels_.size());
  for (const QonZObjRef& r : other.levels_) levels_.push_back(r);
}

QonEBSPreview::~QonEBSPreview() {
  // Gives back a tile image that is still open, including its converted copy.
  ReleaseTileImage();
  levels_.clear();
}

QonEBSPreview* QonEBSPreview::FromDrawable(QonZBSBase* drawable) {
  // The type is compared before the cast, so null and drawables of another type both give null.
  if (!drawable || drawable->GetObjectType() != kType) return nullptr;
  return static_cast<QonEBSPreview*>(drawable);
}

QonZBSBase* QonEBSPreview::Clone() {
  try {
    return new QonEBSPreview(*this);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

QonZObjRef QonEBSPreview::GetLevelServer(int32_t level) const {
  // Any index outside the list gives an empty reference, so callers may ask for level 0 of a
  // preview without levels.
  if (level < 0 || level >= GetLevelCount()) return QonZObjRef();
  return levels_[static_cast<size_t>(level)];
}

// --- the levels ---------------------------------------------------------------

int16_t QonEBSPreview::SetImageServer(QonEImageServer* server) {
  // The open tile goes first, in every case. Passing null afterwards is the way to empty the list,
  // since SetImageServers refuses a count below 1.
  ReleaseTileImage();
  if (!server) {
    levels_.clear();
    return 0;
  }
  try {
    // The new list is built aside and swapped in, so running out of memory leaves the old levels
    // in place.
    std::vector<QonZObjRef> list(1);
    list[0].SetLocked(server);
    levels_.swap(list);
  } catch (const std::bad_alloc&) {
    return kFail;
  }
  return 0;
}

int16_t QonEBSPreview::SetImageServers(const QonZObjRef* servers, int32_t count) {
  if (!servers || count < 1) return kFail;
  try {
    // The copying may throw and therefore comes before the release: on failure both the levels and
    // an open tile stay as they were.
    std::vector<QonZObjRef> list(servers, servers + count);
    ReleaseTileImage();
    levels_.swap(list);
  } catch (const std::bad_alloc&) {
    return kFail;
  }
  return 0;
}

int16_t QonEBSPreview::SetLevelThreshold(double threshold) {
  threshold_ = threshold;
  return 0;
}

double QonEBSPreview::GetLevelThreshold() { return threshold_; }

// The result is level 0's rectangle in display coordinates, shrunk until mapping it back stays
// inside the server's own rectangle. Rounding in the transform could otherwise claim edge pixels
// that have no source. Without a level, or if the server gives no rectangle, the result is empty.
void QonEBSPreview::GetPreviewRect(QonZRect* out) {
  if (!out) return;
  *out = QonZRect();
  QonZObjRef first = GetLevelServer(0);
  QonEImageServer* server = ServerOf(first);
  if (!server) return;
  QonZRect own;
  if (server->GetRect(&own) != 0 || own.IsEmpty()) return;
  QonZScaleOffset placement;
  server->GetInfo(&placement);
  QonZRect r = placement.TransformRect(own);
  // Each round moves at least one side in by a pixel, so an empty
  // rectangle is reached after at most width + height rounds.
  while (!r.IsEmpty()) {
    const QonZRect back = placement.InverseTransformRect(r);
    bool moved = false;
    // Each side is tested on its own. If, say, own.right is 101 and back.right is 102, the right
    // side moves in by one and the loop maps the smaller rectangle again.
    if (back.left < own.left) ++r.left, moved = true;
    if (back.top < own.top) ++r.top, moved = true;
    if (back.right > own.right) --r.right, moved = true;
    if (back.bottom > own.bottom) --r.bottom, moved = true;
    if (!moved) break;
  }
  *out = r.IsEmpty() ? QonZRect() : r;
}

QonZRect* QonEBSPreview::GetSourceRect(QonZRect* out) {
  GetPreviewRect(out);
  return out;
}

// Walks from the last level down to level 1 and takes the first whose pixels would be drawn small
// enough: at most half the threshold from level 2 on, at most the threshold for level 1. With
// threshold 1 and level scales 1, 2 and 4, a scale of 0.125 gives 0.5 for level 2, which is taken;
// 0.2 gives 0.8 there and 0.4 for level 1, so level 1 is taken. Otherwise level 0 serves, or -1 if
// it is empty, with out untouched.
int32_t QonEBSPreview::Choose(double scale, QonZScaleOffset* out) {
  const int32_t n = GetLevelCount();
  int32_t chosen = -1;
  for (int32_t i = n - 1; i >= 1 && chosen < 0; --i) {
    QonZObjRef ref = GetLevelServer(i);
    QonEImageServer* server = ServerOf(ref);
    if (!server) continue;
    QonZScaleOffset p;
    server->GetInfo(&p);
    const double s = scale * p.GetScale();
    if ((i >= 2 && s <= threshold_ / 2.0) || (i == 1 && s <= threshold_)) chosen = i;
  }
  if (chosen < 0) chosen = ServerOf(GetLevelServer(0)) ? 0 : -1;
  if (chosen >= 0 && out) {
    QonZObjRef ref = GetLevelServer(chosen);
    ServerOf(ref)->GetInfo(out);
  }
  return chosen;
}

int32_t QonEBSPreview::ChooseLevel(double scale, QonZScaleOffset* out) { return Choose(scale, out); }

// Besides choosing, this stores the level in current_, from which GetTileImage reads. Plain
// lookups use ChooseLevel so that they don't redirect the rendering. A failed choice keeps the
// earlier level.
int32_t QonEBSPreview::ChooseLevelAndKeep(double scale, QonZScaleOffset* out) {
  const int32_t level = Choose(scale, out);
  if (level >= 0) current_ = level;
  return level;
}

int16_t QonEBSPreview::GetLookupKey(const QonZScaleOffset& placement, QonZScaleOffset* key) {
  // GetCachedPixel sets lookupLevel_ to ask for one level after another; the given placement is
  // then ignored.
  if (lookupLevel_ >= 0) {
    QonZObjRef ref = GetLevelServer(lookupLevel_);
    if (!ServerOf(ref)) return -1;
    ServerOf(ref)->GetInfo(key);
    return 0;
  }
  return ChooseLevel(placement.GetScale(), key) >= 0 ? 0 : -1;
}

int16_t QonEBSPreview::GetRenderKey(const QonZScaleOffset& placement, QonZScaleOffset* key) {
  // Has to run before GetTileImage, which takes its level from current_ and not from a placement.
  return ChooseLevelAndKeep(placement.GetScale(), key) >= 0 ? 0 : -1;
}

QonZTccb* QonEBSPreview::GetTileImage(const QonZRect& rect, QonZRect* outRect, int32_t /*readOption*/,
                                      QonZProgress* progress) {
  if (rect.IsEmpty()) return nullptr;
  QonZObjRef ref = GetLevelServer(current_);
  QonEImageServer* server = ServerOf(ref);
  if (!server) return nullptr;
  // Only one tile image is open at a time, so a pointer returned earlier is invalid from here on.
  // This also leaves converted_ null for the code below.
  ReleaseTileImage();
  QonZRect r = rect;
  // A costly source is read as a whole, but only if the caller passes outRect and so learns that
  // the image covers more than was asked for.
  if (outRect && server->IsCostlySource()) {
    if (server->GetRect(&r) != 0 || r.IsEmpty()) return nullptr;
  }
  if (server->ReadRect(&r, progress) != 0) return nullptr;
  QonZTccb* image = server->GetTccb();
  if (!image) {
    // The read succeeded, so it is closed again even though it gave no image.
    server->ReleaseTccb();
    return nullptr;
  }
  // The server is remembered with the tile, so the release reaches the right one even if current_
  // or the levels change meanwhile. Both fields are set before the conversion, because its failure
  // path relies on ReleaseTileImage.
  tileServer_ = ref;
  tileOpen_ = 1;
  // Images with 8 bytes per pixel are converted to 32 bits using the server's minimum and maximum
  // pixel. If either is unavailable converted_ stays null and the tile is given up.
  if (image->GetBytesPerPixel() == 8) {
    uint16_t mn[4] = {0, 0, 0, 0}, mx[4] = {0, 0, 0, 0};
    if (server->GetMinPixel(mn) == 0 && server->GetMaxPixel(mx) == 0) converted_ = ConvertTccb64To32(image, mn, mx);
    if (!converted_) {
      ReleaseTileImage();
      return nullptr;
    }
    image = converted_;
  }
  if (outRect) *outRect = r;
  return image;
}

int16_t QonEBSPreview::ReleaseTileImage() {
  // Without an open tile this does nothing and reports success, so it may be called repeatedly.
  if (!tileOpen_) return 0;
  if (converted_) {
    converted_->DeleteSelf();
    converted_ = nullptr;
  }
  QonEImageServer* server = ServerOf(tileServer_);
  const int16_t st = server ? server->ReleaseTccb() : static_cast<int16_t>(-1);
  tileServer_.SetLocked(nullptr);
  tileOpen_ = 0;
  return st;
}

QonZTccb* QonEBSPreview::RenderSource(const QonZRect& rect, QonZRect* out, QonZProgress* progress) {
  return GetTileImage(rect, out, 0, progress);
}

// Closes what RenderSource opened; the image from there must not be used after this.
int16_t QonEBSPreview::OnRenderingDone() { return ReleaseTileImage(); }

// --- pixels under a point -------------------------------------------------------

QonZPoint QonEBSPreview::ToLevelPixel(QonEImageServer* server, int32_t x, int32_t y) {
  QonZScaleOffset level;
  server->GetInfo(&level);
  const QonZScaleOffset toDisplay = level.Compose(placement_);
  // Half a pixel is added to map the pixel's center. At a combined scale of 2 without offset, x =
  // 3 gives 3.5 / 2 = 1.75, so pixel 1. floor, unlike a plain cast, sends -0.3 to -1 and not into
  // pixel 0.
  const QonZVector2 p = toDisplay.InverseTransformPoint(QonZVector2(x + 0.5, y + 0.5));
  return QonZPoint(static_cast<int32_t>(std::floor(p.x)), static_cast<int32_t>(std::floor(p.y)));
}

bool QonEBSPreview::PickLevel(int32_t level, QonZObjRef* server, int32_t* resolved) {
  // -1 lets the preview decide: level 0 while a tile image is open, otherwise the level last kept
  // for rendering.
  if (level == -1) level = tileOpen_ ? 0 : current_;
  if (level < 0 || level >= GetLevelCount()) return false;
  *server = GetLevelServer(level);
  *resolved = level;
  return server->object != nullptr;
}

int16_t QonEBSPreview::GetPixel(void* out, int32_t x, int32_t y, int32_t level) {
  QonZObjRef ref;
  int32_t resolved = 0;
  if (!out || !PickLevel(level, &ref, &resolved)) return kFail;
  QonEImageServer* server = ServerOf(ref);
  const QonZPoint p = ToLevelPixel(server, x, y);
  const QonZRect one(p.x, p.y, p.x + 1, p.y + 1);
  int16_t st = server->ReadRect(&one, nullptr);
  if (st != 0) return st;
  QonZTccb* image = server->GetTccb();
  st = kFail;
  // Only pixels of 4 bytes are handed out, so out needs room for 4 bytes. Other depths return
  // kFail, but the read is still closed below.
  if (image && image->GetBytesPerPixel() == 4) st = image->GetPixel(p.x, p.y, out);
  server->ReleaseTccb();
  return st;
}

int16_t QonEBSPreview::GetCachedPixel(void* out, int32_t x, int32_t y) {
  if (!out) return -1;
  // Every level's rendering is looked up in cache-only mode; of those whose
  // valid part holds the point, the finest (smallest scale) wins.
  const uint8_t wasCacheOnly = IsCacheOnly();
  SetCacheOnly(1);
  double best = 1e10;
  bool found = false;
  uint8_t pixel[4] = {0, 0, 0, 0};
  for (int32_t level = 0; level < GetLevelCount(); ++level) {
    lookupLevel_ = level;
    // Starts from the display placement for each level; GetRendering may change it, and it then
    // maps the point into that rendering.
    QonZScaleOffset where = placement_;
    QonZRectList region(QonZRect(x, y, x + 1, y + 1));
    QonZObjRef rendering;
    GetRendering(&rendering, &where, &region, 0);
    auto* image = static_cast<QonZTccb*>(rendering.object);
    if (!image || image->GetBytesPerPixel() != 4) continue;
    QonZRectList valid;
    QonZScaleOffset outer = QonZScaleOffset();
    GetValidRects(&valid, &outer);
    bool inside = false;
    for (int32_t i = 0; i < valid.GetCount() && !inside; ++i) {
      const QonZRect v = valid.GetAt(i);
      inside = x >= v.left && x < v.right && y >= v.top && y < v.bottom;
    }
    // A level with an equal scale doesn't replace the earlier find.
    if (!inside || where.GetScale() >= best) continue;
    const QonZVector2 p = where.InverseTransformPoint(QonZVector2(x + 0.5, y + 0.5));
    // Read into a local buffer first, so a failed read leaves the best pixel so far intact.
    uint8_t px[4];
    if (image->GetPixel(static_cast<int32_t>(std::floor(p.x)), static_cast<int32_t>(std::floor(p.y)), px) != 0)
      continue;
    best = where.GetScale();
    for (int k = 0; k < 4; ++k) pixel[k] = px[k];
    found = true;
  }
  // Must be reset, or GetLookupKey would go on answering with the last level instead of choosing
  // by scale.
  lookupLevel_ = -1;
  SetCacheOnly(wasCacheOnly);
  if (!found) return -1;
  auto* o = static_cast<uint8_t*>(out);
  for (int k = 0; k < 4; ++k) o[k] = pixel[k];
  return 0;
}

int16_t QonEBSPreview::PickGrayPointScales(double* blueScale, double* redScale, int32_t x, int32_t y, int32_t level) {
  QonZObjRef ref;
  int32_t resolved = 0;
  // Without a usable level both scales are left untouched.
  if (!PickLevel(level, &ref, &resolved)) return -1;
  QonEImageServer* server = ServerOf(ref);
  return CalcGrayPointScales(server, ToLevelPixel(server, x, y), -1.0, blueScale, redScale, 3, 3);
}

int16_t QonEBSPreview::PickExposureScale(double* scale, int32_t x, int32_t y, int32_t level) {
  QonZObjRef ref;
  int32_t resolved = 0;
  if (!PickLevel(level, &ref, &resolved)) return -1;
  QonEImageServer* server = ServerOf(ref);
  // The point is converted to the level's own pixels first, as the calculation works on the server
  // and not on the display.
  return CalcExposureScale(server, ToLevelPixel(server, x, y), scale, 3, 3);
}
