// A vector picture held as a Windows metafile or an enhanced metafile (at most
// one of them), with the picture's rectangle, played whole and scaled or
// through a clip window for tiled rendering.
#include "QonBasicLibs/QonY/text/QonYGDI.h"

#include <new>
#include <vector>

#include "ui/DeviceContext.h"
#include "ui/EnhMetafile.h"
#include "ui/WinMetafile.h"

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// Eleven 16-bit words, of which LoadFromMemory uses 0 and 1 for the key, 3 to 6 for the box and 10
// for the checksum.
constexpr size_t kPlaceableBytes = 22;

// Low byte first on every host and at any alignment. The index counts words, not bytes, and the
// caller checks the length.
uint16_t Word(const uint8_t* p, size_t i) { return uint16_t(p[2 * i] | p[2 * i + 1] << 8); }
int16_t SignedWord(const uint8_t* p, size_t i) { return int16_t(Word(p, i)); }

plat::Rect ToRect(const QonZRect& r) { return plat::Rect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

QonYGDI::~QonYGDI() { Clear(); }

// The pointers are nulled after the deletion, so a later Clear, such as the destructor's, does not
// delete the same handles again.
void QonYGDI::Clear() {
  plat::DeleteMetaFile(wmf_);
  plat::DeleteEnhMetaFile(emf_);
  wmf_ = nullptr;
  emf_ = nullptr;
  rect_ = QonZRect();
}

QonYGDI* QonYGDI::Clone() const {
  QonYGDI* c = new (std::nothrow) QonYGDI;
  if (!c) return nullptr;
  // Deleting the half-made clone runs its destructor, which also releases a handle already copied.
  if (wmf_ && !(c->wmf_ = plat::CopyMetaFile(wmf_))) {
    delete c;
    return nullptr;
  }
  if (emf_ && !(c->emf_ = plat::CopyEnhMetaFile(emf_))) {
    delete c;
    return nullptr;
  }
  c->rect_ = rect_;
  return c;
}

bool QonYGDI::MetafileBounds(const plat::WinMetafile* mf, QonZRect* out) {
  plat::Rect b;
  if (!mf || !out || !plat::WinMetafileBounds(mf, &b)) return false;
  *out = QonZRect(b.left, b.top, b.right, b.bottom);
  return true;
}

bool QonYGDI::EnhMetafileBounds(const plat::EnhMetafile* mf, QonZRect* out) {
  plat::EnhMetaHeader h;
  if (!out || !plat::GetEnhMetaFileHeader(mf, &h)) return false;
  *out = QonZRect(h.bounds.left, h.bounds.top, h.bounds.right, h.bounds.bottom);
  return true;
}

// The metafile is copied, so the caller keeps its own handle. It must not be the one this object
// holds, because Clear deletes that before the copy is made.
bool QonYGDI::SetMetafile(const plat::WinMetafile* mf, const QonZRect* rect) {
  Clear();
  if (!mf) return false;
  QonZRect r;
  if (rect)
    r = *rect;
  else if (!MetafileBounds(mf, &r))
    return false;
  // Checked before the copy is made, so a refusal leaves no handle to release.
  if (!IsValidRect(r)) return false;
  wmf_ = plat::CopyMetaFile(mf);
  if (!wmf_) return false;
  rect_ = r;
  return true;
}

bool QonYGDI::SetEnhMetafile(const plat::EnhMetafile* mf) {
  Clear();
  QonZRect r;
  if (!mf || !EnhMetafileBounds(mf, &r) || !IsValidRect(r)) return false;
  emf_ = plat::CopyEnhMetaFile(mf);
  if (!emf_) return false;
  rect_ = r;
  return true;
}

bool QonYGDI::LoadEnhFile(const char* path) {
  Clear();
  if (!path) return false;
  std::vector<uint8_t> bytes;
  if (!plat::ReadRegularFileCapped(path, kMaxFileBytes, &bytes)) return false;
  plat::EnhMetafile* mf = plat::SetEnhMetaFileBits(bytes.size(), bytes.data());
  QonZRect r;
  // Unlike SetEnhMetafile, this keeps the handle it made instead of a copy, so each refusal after
  // this point has to delete it.
  if (!mf || !EnhMetafileBounds(mf, &r) || !IsValidRect(r)) {
    plat::DeleteEnhMetaFile(mf);
    return false;
  }
  emf_ = mf;
  rect_ = r;
  return true;
}

bool QonYGDI::LoadFile(const char* path, int32_t divisor) {
  Clear();
  if (!path) return false;
  std::vector<uint8_t> bytes;
  if (!plat::ReadRegularFileCapped(path, kMaxFileBytes, &bytes)) return false;
  return LoadFromMemory(bytes.data(), bytes.size(), divisor);
}

bool QonYGDI::LoadFromMemory(const void* data, size_t size, int32_t divisor) {
  Clear();
  if (!data) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bool placeable = false;
  if (size >= kPlaceableBytes && (uint32_t(Word(p, 0)) | uint32_t(Word(p, 1)) << 16) == kPlaceableKey) {
    uint16_t x = 0;
    // The exclusive-or of the first ten words must equal the eleventh. With the right key but a
    // wrong sum, the data is parsed as a plain metafile from byte 0.
    for (size_t i = 0; i < 10; ++i) x ^= Word(p, i);
    placeable = x == Word(p, 10);
  }
  // The divisor matters for a placeable box only; plain data loads with a divisor of 0.
  if (placeable && divisor == 0) return false;
  const size_t skip = placeable ? kPlaceableBytes : 0;
  plat::WinMetafile* mf = plat::SetMetaFileBitsEx(size - skip, p + skip);
  if (!mf) return false;
  QonZRect r;
  if (placeable) {
    // Signed words, because a box may start left of or above zero. With a divisor of 10, a left of
    // -25 becomes -2 and a right of 1005 becomes 100.
    r = QonZRect(SignedWord(p, 3) / divisor, SignedWord(p, 4) / divisor, SignedWord(p, 5) / divisor,
                 SignedWord(p, 6) / divisor);
  } else if (!MetafileBounds(mf, &r)) {
    plat::DeleteMetaFile(mf);
    return false;
  }
  wmf_ = mf;
  rect_ = r;
  return true;
}

bool QonYGDI::SetMetafileBits(uint32_t size, const void* bits) {
  plat::WinMetafile* mf = plat::SetMetaFileBitsEx(size, bits);
  const bool ok = mf && SetMetafile(mf, nullptr);
  // SetMetafile took its own copy, so the temporary handle is deleted whether or not that
  // succeeded.
  plat::DeleteMetaFile(mf);
  // SetMetafile clears the object itself but was not called for unreadable bits, so the old
  // picture is dropped here.
  if (!mf) Clear();
  return ok;
}

// Follows the same steps as SetMetafileBits: a temporary handle, a copy, then the deletion.
bool QonYGDI::SetEnhMetafileBits(uint32_t size, const void* bits) {
  plat::EnhMetafile* mf = plat::SetEnhMetaFileBits(size, bits);
  const bool ok = mf && SetEnhMetafile(mf);
  plat::DeleteEnhMetaFile(mf);
  if (!mf) Clear();
  return ok;
}

uint32_t QonYGDI::GetMetafileBits(uint32_t size, void* buffer) {
  if (!wmf_) return 0;
  const uint32_t n = plat::GetMetaFileBitsEx(wmf_, 0, nullptr);
  if (!buffer) return n;
  return plat::GetMetaFileBitsEx(wmf_, size, buffer);
}

uint32_t QonYGDI::GetEnhMetafileBits(uint32_t size, void* buffer) {
  if (!emf_) return 0;
  const uint32_t n = plat::GetEnhMetaFileBits(emf_, 0, nullptr);
  if (!buffer) return n;
  return plat::GetEnhMetaFileBits(emf_, size, buffer);
}

bool QonYGDI::SetBits(uint32_t size, const void* bits) {
  // The second attempt runs only if the first failed, and so starts from an empty object.
  return SetMetafileBits(size, bits) || SetEnhMetafileBits(size, bits);
}

uint32_t QonYGDI::GetBits(uint32_t size, void* buffer) {
  if (wmf_) return GetMetafileBits(size, buffer);
  if (emf_) return GetEnhMetafileBits(size, buffer);
  return 0;
}

bool QonYGDI::Play(plat::DeviceContext* dc, const QonZRect* dest) {
  if (!dc || !IsValidRect(rect_)) return false;
  const QonZRect d = dest ? *dest : rect_;
  if (emf_ && !wmf_) return plat::PlayEnhMetaFile(dc, emf_, ToRect(d));
  if (!wmf_) return false;
  // In GDI the extents count only in a scalable mode, so the mode is set first. A 100 x 50
  // rectangle at (10, 20) played to 200 x 100 puts its point (60, 45) at (100, 50).
  dc->SetMapMode(plat::kMmAnisotropic);
  dc->SetWindowExt(rect_.Width(), rect_.Height());
  dc->SetViewportExt(d.Width(), d.Height());
  dc->SetWindowOrg(rect_.left, rect_.top);
  dc->SetViewportOrg(0, 0);
  return plat::PlayMetaFile(dc, wmf_);
}

bool QonYGDI::PlayClipped(plat::DeviceContext* dc, const QonZRect* dest, const QonZRect* clip) {
  if (!dc || !IsValidRect(rect_) || (!wmf_ && !emf_) || !dest || !clip) return false;
  // The region starts at 0, 0 because dc stands for the tile itself; the picture is shifted under
  // it.
  const plat::Region region(plat::Rect{0, 0, clip->Width(), clip->Height()});
  if (wmf_) {
    dc->SetMapMode(plat::kMmAnisotropic);
    dc->SetWindowExt(rect_.Width(), rect_.Height());
    dc->SetViewportExt(dest->Width(), dest->Height());
    dc->SetWindowOrg(rect_.left, rect_.top);
    // For a tile whose clip starts at x 256 the origin is -256, so the scaled picture's column 256
    // lands in the tile's column 0.
    dc->SetViewportOrg(-clip->left, -clip->top);
    dc->SelectClipRegion(&region);
    return plat::PlayMetaFile(dc, wmf_);
  }
  dc->SelectClipRegion(&region);
  // An enhanced metafile is placed by its target rectangle, so the shift goes into all four sides.
  // A width of 400 with a clip left of 256 runs from -256 to 144.
  return plat::PlayEnhMetaFile(
      dc, emf_, plat::Rect{-clip->left, -clip->top, dest->Width() - clip->left, dest->Height() - clip->top});
}
