// A vector picture held as a Windows metafile or an enhanced metafile (at
// most one of them), with the picture's rectangle, played whole and scaled
// or through a clip window for tiled rendering. Loads from files, memory
// (with or without the placeable header) and metafile handles, and hands its
// raw bits out and back for storage.
//
// Every loading operation first deletes both handles and clears the
// rectangle, so a failed load leaves the object empty. A rectangle is valid
// when it is not all zero and at least 1 wide and 1 high. The rectangle of a
// metafile without a given one is its bounds: the inclusive device pixels
// its drawing records cover (EnhMetafile.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"

namespace plat {
class DeviceContext;
class EnhMetafile;
class WinMetafile;
}  // namespace plat

class QonYGDI {
public:
  // Files larger than this are refused by the loaders.
  static constexpr size_t kMaxFileBytes = size_t{64} << 20;

  QonYGDI() = default;
  QonYGDI(const QonYGDI&) = delete;
  QonYGDI& operator=(const QonYGDI&) = delete;
  virtual ~QonYGDI();

  virtual QonZRect GetRect() { return rect_; }
  // Into dest (the own rectangle when null). A Windows metafile is played
  // under the anisotropic mapping from the own rectangle to dest's size,
  // which dc keeps afterwards; dest's position does not move it.
  virtual bool Play(plat::DeviceContext* dc, const QonZRect* dest);
  // The picture scaled to dest's size with its top-left corner at
  // (-clip.left, -clip.top), through the clip region (0, 0, clip width,
  // clip height) that stays selected in dc.
  virtual bool PlayClipped(plat::DeviceContext* dc, const QonZRect* dest, const QonZRect* clip);
  // A copy of mf, with rect or else its bounds.
  virtual bool SetMetafile(const plat::WinMetafile* mf, const QonZRect* rect);
  // A regular file of at most kMaxFileBytes, read whole, to LoadFromMemory.
  virtual bool LoadFile(const char* path, int32_t divisor);
  // With a placeable header (key and checksum agree) the rectangle is the
  // header's box divided by divisor (toward zero; a divisor of 0 is
  // refused) and the metafile the bytes after it; else all the bytes are
  // the metafile and its bounds the rectangle.
  virtual bool LoadFromMemory(const void* bytes, size_t size, int32_t divisor);
  virtual plat::WinMetafile* GetMetafile() { return wmf_; }
  virtual bool SetEnhMetafile(const plat::EnhMetafile* mf);
  virtual bool LoadEnhFile(const char* path);
  virtual plat::EnhMetafile* GetEnhMetafile() { return emf_; }
  virtual bool SetMetafileBits(uint32_t size, const void* bits);
  // The size of the held kind's bits (0 when not held), copied when buffer
  // is given and size holds them.
  virtual uint32_t GetMetafileBits(uint32_t size, void* buffer);
  virtual bool SetEnhMetafileBits(uint32_t size, const void* bits);
  virtual uint32_t GetEnhMetafileBits(uint32_t size, void* buffer);
  // As a Windows metafile first, then as an enhanced one.
  virtual bool SetBits(uint32_t size, const void* bits);
  // The Windows metafile's bits when held, else the enhanced one's.
  virtual uint32_t GetBits(uint32_t size, void* buffer);

  // Null when memory runs out.
  QonYGDI* Clone() const;
  static bool MetafileBounds(const plat::WinMetafile* mf, QonZRect* out);
  static bool EnhMetafileBounds(const plat::EnhMetafile* mf, QonZRect* out);
  static bool IsValidRect(const QonZRect& r) {
    return !(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) && int64_t{r.right} - r.left >= 1 &&
           int64_t{r.bottom} - r.top >= 1;
  }
  void Clear();

private:
  plat::WinMetafile* wmf_ = nullptr;
  plat::EnhMetafile* emf_ = nullptr;
  QonZRect rect_;
};
