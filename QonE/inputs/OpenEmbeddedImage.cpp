// The embedded-image opener of the storage input.
#include "QonE/inputs/OpenEmbeddedImage.h"

#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZFile4html.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/metadata/QonZExifOrientation.h"
#include "QonBasicLibs/metadata/QonZTiffExif.h"
#include "QonBasicLibs/metadata/QonZTiffExifEpson.h"
#include "QonBasicLibs/metadata/QonZTiffExifMinolta.h"
#include "QonBasicLibs/metadata/QonZTiffExifNikon.h"
#include "QonBasicLibs/metadata/QonZTiffExifOlympus.h"
#include "QonBasicLibs/metadata/QonZTiffExifPentax.h"
#include "QonE/inputs/QonEImageServerInputJpegBase.h"
#include "QonE/inputs/QonEImageServerInputStorage.h"
#include "QonE/inputs/QonEImageServerInputTiffBase.h"
#include "QonE/server/QonEImageInfo.h"
#include "QonE/server/QonEImageServerTccb.h"

namespace {

// Maker codes of the makers whose notes carry previews.
constexpr int32_t kMakerOlympus = 20;
constexpr int32_t kMakerPentax = 30;
constexpr int32_t kMakerNikon = 50;
constexpr int32_t kMakerMinolta = 60;
constexpr int32_t kMakerEpson = 90;

// Holds a fresh node until it is handed on; dropping the holder deletes it.
template <class T>
T* Adopt(QonZObjRef* holder, T* node) {
  // The pointer handed back is only a typed view; the holder stays the owner. A failed allocation
  // passes through as null, so callers test the result before using it.
  holder->SetLocked(node);
  return node;
}

// Writes the orientation into the node's information record only and turns no pixels here. A node
// without a record is left as it is.
void SetRecordOrientation(QonEImageServer* node, int32_t orientation) {
  if (QonEImageInfo* info = node->GetImageInfo()) info->SetOrientation(orientation);
}

// Hands the node out of the holder without deleting it (count back to 0).
QonEImageServer* Release(QonZObjRef* holder) {
  // Detach needs somewhere to report its flag; the value is not used. After this call the caller
  // must take the node over, since the holder no longer deletes it.
  bool counted = false;
  return static_cast<QonEImageServer*>(holder->Detach(&counted));
}

// A node over in-memory bytes, copied whole into a tile node; the bytes
// are not referred to afterwards.
QonEImageServer* FromMemory(const QonZBuffer<uint8_t>& bytes, bool isJpeg, uint32_t width, uint32_t height,
                            bool bigEndian, int32_t orientation, int32_t targetSize) {
  if (bytes.GetCount() <= 0) return nullptr;
  // This storage is local, while the node opened below reads from it. That is why a tile copy is
  // returned and not the node itself.
  QonZStorageMemBrowse storage(bytes.GetData(), bytes.GetCount());
  QonZObjRef holder;
  if (isJpeg) {
    // The JPEG branch ignores width, height and byte order. OpenEmbeddedJpeg returns a node
    // without an owner, so the holder takes it again to have it deleted on every way out.
    QonEImageServer* node = OpenEmbeddedJpeg(&storage, 0, orientation, targetSize);
    if (node == nullptr) return nullptr;
    holder.SetLocked(node);
  } else {
    // Raw pixels carry no header, so the size comes from the caller. Sides of 1 to 65536 pass,
    // which also keeps the casts to int32_t below within range.
    if (width < 1 || height < 1 || width > (1u << 16) || height > (1u << 16)) return nullptr;
    QonEImageServerInputTiffBase* tiff = Adopt(&holder, new (std::nothrow) QonEImageServerInputTiffBase());
    if (tiff == nullptr) return nullptr;
    const uint16_t minima[4] = {0, 0, 0, 0};
    const uint16_t maxima[4] = {255, 255, 255, 255};
    // The whole picture is described as one block starting at byte 0, with the full height given
    // as its line count.
    const std::vector<uint32_t> offsets{0};
    if (tiff->SetStripLayout(QonEImageServer::kFormatRGBA32, QonEImageServerInputTiffBase::kLayoutRgb8,
                             QonZRect(0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)), minima,
                             maxima, static_cast<int32_t>(height), offsets, 1, 2, bigEndian, nullptr) != 0)
      return nullptr;
    tiff->SetAcceptAllColourTypes(1);
    if (tiff->Attach(&storage, -2) != 0) return nullptr;
    SetRecordOrientation(tiff, orientation);
  }
  QonEImageServer* node = static_cast<QonEImageServer*>(holder.object);
  // The copy has to be made while both the node and the local storage exist. A failed copy gives
  // null, and the node is then detached and deleted just the same.
  QonEImageServerTccb* copy = CopyToTileNode(node);
  if (QonEImageServerInput* input = dynamic_cast<QonEImageServerInput*>(node)) input->Detach();
  return copy;
}

}  // namespace

// The source node stays with the caller. The new tile node comes back without an owner, so the
// caller must put it into a holder; if loading fails, the local holder deletes it.
QonEImageServerTccb* CopyToTileNode(QonEImageServer* node) {
  if (node == nullptr) return nullptr;
  QonZObjRef holder;
  QonEImageServerTccb* tile = Adopt(&holder, new (std::nothrow) QonEImageServerTccb());
  if (tile == nullptr) return nullptr;
  if (tile->LoadFromServer(node, nullptr, 1, nullptr, 0, 1, 0) != 0) return nullptr;
  return static_cast<QonEImageServerTccb*>(Release(&holder));
}

// Each failing step returns null and lets the holder delete the half-configured node. The
// orientation is recorded only once attaching has succeeded.
QonEImageServer* OpenEmbeddedTiff(QonZStorage* storage, int32_t orientation, QonZTiffExifIFD* ifd, int64_t baseOffset,
                                  bool bigEndian, int32_t targetSize, int32_t pixelFormat) {
  if (storage == nullptr || ifd == nullptr) return nullptr;
  QonZObjRef holder;
  QonEImageServerInputTiffBase* node = Adopt(&holder, new (std::nothrow) QonEImageServerInputTiffBase());
  if (node == nullptr) return nullptr;
  node->SetTargetSize(targetSize);
  if (node->ConfigureFromIfd(ifd, baseOffset, bigEndian) != 0) return nullptr;
  node->SetAcceptAllColourTypes(1);
  if (node->Attach(storage, pixelFormat) != 0) return nullptr;
  SetRecordOrientation(node, orientation);
  return Release(&holder);
}

QonEImageServer* OpenEmbeddedJpeg(QonZStorage* storage, int64_t offset, int32_t orientation, int32_t targetSize) {
  // Seek is given a 32-bit position, so a larger offset is refused here; the cast would otherwise
  // change it.
  if (storage == nullptr || offset < 0 || offset > std::numeric_limits<int32_t>::max()) return nullptr;
  // The node is attached with no offset of its own, so the storage must already stand at the JPEG
  // data. The position is not put back afterwards.
  if (storage->Seek(static_cast<int32_t>(offset), QON_SEEK_BEGIN) != 0) return nullptr;
  QonZObjRef holder;
  QonEImageServerInputJpegBase* node = Adopt(&holder, new (std::nothrow) QonEImageServerInputJpegBase());
  if (node == nullptr) return nullptr;
  node->SetTargetSize(targetSize);
  node->SetAcceptAllColourTypes(1);
  if (node->Attach(storage, -2) != 0) return nullptr;
  SetRecordOrientation(node, orientation);
  return Release(&holder);
}

QonEImageServer* OpenFirstInterchangeJpeg(QonZStorage* storage, QonZTiffExif* exif, int32_t orientation,
                                          int32_t targetSize) {
  if (storage == nullptr || exif == nullptr) return nullptr;
  const int64_t size = storage->GetSize();
  const int64_t header = exif->GetTiffHeaderOffset();
  // Directory offsets count from the TIFF header, and the 64-bit header makes the whole sum
  // 64-bit. With header 12, offset 1000 and length 500 the data end at 1512, so a storage of 1512
  // bytes passes and one of 1511 does not.
  auto inside = [&](int32_t offset, int32_t length) {
    return offset >= 0 && length > 0 && header + offset + length <= size;
  };
  // An entry that lies inside the storage but does not open as a JPEG does not end the search; the
  // next directory is tried.
  for (int32_t i = 0; i < exif->GetIfdCount(); ++i) {
    const int32_t offset = exif->GetJpegInterchangeFormat(i), length = exif->GetJpegInterchangeFormatLength(i);
    if (inside(offset, length))
      if (QonEImageServer* node = OpenEmbeddedJpeg(storage, header + offset, orientation, targetSize)) return node;
  }
  for (int32_t i = 0; i < exif->GetSubIfdCount(); ++i) {
    const int32_t offset = exif->GetSubIfdJpegInterchangeFormat(i),
                  length = exif->GetSubIfdJpegInterchangeFormatLength(i);
    if (inside(offset, length))
      if (QonEImageServer* node = OpenEmbeddedJpeg(storage, header + offset, orientation, targetSize)) return node;
  }
  return nullptr;
}

// The status is 0 on every path, so success shows only in whether out holds a node. Any node it
// held before is dropped first, even if nothing is found.
int16_t QonEImageServerInputStorage::OpenEmbeddedFromPath(QonZObjRef* out, const char* path, uint32_t flags,
                                                          int32_t targetSize) {
  if (out == nullptr) return 0;
  out->SetLocked(nullptr);
  if (path == nullptr) return 0;
  QonZStorageFile file(path);
  if (file.Open(QON_FILE_READ) != 0) return 0;
  QonZObjRef result;
  OpenEmbeddedFromStorage(&result, &file, flags, targetSize);
  if (QonEImageServer* node = static_cast<QonEImageServer*>(result.object)) {
    // The node still reads from the file: the tile node's copy does not.
    if (QonEImageServerTccb* tile = CopyToTileNode(node)) out->SetLocked(tile);
  }
  // The node reads from the file, so it is let go before the file closes. If the copy failed, out
  // stays empty.
  result.SetLocked(nullptr);
  file.Close();
  return 0;
}

int16_t QonEImageServerInputStorage::OpenEmbeddedFromStorage(QonZObjRef* out, QonZStorage* storage, uint32_t flags,
                                                             int32_t targetSize) {
  if (out == nullptr) return 0;
  out->SetLocked(nullptr);
  QonZTiffExif* own = GetTiffExif();
  if (own == nullptr || storage == nullptr) return 0;
  // The storage's metadata are read into a clone, so that the input's own metadata are not
  // overwritten by those of another file.
  std::unique_ptr<QonZTiffExif> exif(own->Clone());
  if (!exif) return 0;
  // The metadata are read from the file's beginning, wherever an earlier
  // read left the storage.
  if (storage->Seek(0, QON_SEEK_BEGIN) != 0 || exif->ReadFrom(storage) != 0) return 0;
  OpenEmbeddedImage(out, storage, exif.get(), flags, targetSize);
  if (QonEImageServer* node = static_cast<QonEImageServer*>(out->object))
    if (QonEImageInfo* info = node->GetImageInfo()) info->SetTiffExif(exif.get());
  return 0;
}

// Sources are tried in a fixed order and the first that opens wins; each later step runs only
// while found is null. Previews available as bytes come first, then images read in place. A
// failure just moves on to the next source, and the status is 0 throughout.
int16_t QonEImageServerInputStorage::OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif,
                                                       uint32_t flags, int32_t targetSize) {
  if (out == nullptr) return 0;
  out->SetLocked(nullptr);
  if (storage == nullptr || exif == nullptr) return 0;
  const int32_t maker = exif->GetMakerCode();
  const int32_t orientation = CheckExifOrientation(exif->GetOrientation(0), true);
  QonEImageServer* found = nullptr;

  // In-memory previews, copied whole into a tile node.
  QonZBuffer<uint8_t> bytes;
  if (flags & kEmbeddedThumbnail) {
    // A JPEG thumbnail that is present but does not open skips the raw branch; the search then
    // continues with the sources further down.
    if (exif->GetThumbnailData(&bytes) == 0 && bytes.GetCount() > 0 && exif->HasJpegThumbnail()) {
      found = FromMemory(bytes, true, 0, 0, false, orientation, targetSize);
    } else {
      uint32_t w = 0, h = 0;
      QonZBuffer<uint8_t> raw;
      // Raw thumbnails take three bytes a pixel: 160 x 120 needs 57600 bytes. A shorter buffer is
      // refused, since the node would read past its end; a longer one is accepted.
      if (exif->GetRawThumbnail(&raw, &w, &h) == 0 && int64_t{w} * h * 3 <= raw.GetCount())
        found = FromMemory(raw, false, w, h, exif->IsBigEndian(), orientation, targetSize);
    }
  }
  // The selector covers several bits and any one of them is enough: 0x0010 selects this step just
  // as 0x00F0 does.
  if (found == nullptr && (flags & kEmbeddedMakerSmall) && maker == kMakerOlympus) {
    if (auto* olympus = dynamic_cast<QonZTiffExifOlympus*>(exif)) {
      QonZBuffer<uint8_t> preview;
      if (olympus->GetThumbnailFile(&preview) == 0)
        found = FromMemory(preview, true, 0, 0, false, orientation, targetSize);
    }
  }
  if (found == nullptr && (flags & kEmbeddedMakerPreview)) {
    QonZBuffer<uint8_t> preview;
    // Stays -1 for other makers and when the cast fails, so the empty buffer is not tried.
    int16_t st = -1;
    if (maker == kMakerMinolta) {
      // This reader is given the storage, but the preview still arrives in a buffer and is copied
      // like the others.
      if (auto* minolta = dynamic_cast<QonZTiffExifMinolta*>(exif)) st = minolta->ReadJpegScreenNail(&preview, storage);
    } else if (maker == kMakerEpson) {
      if (auto* epson = dynamic_cast<QonZTiffExifEpson*>(exif)) st = epson->GetVGAImage(&preview);
    }
    if (st == 0) found = FromMemory(preview, true, 0, 0, false, orientation, targetSize);
  }

  // Images inside the file, read from the storage.
  if (found == nullptr && (flags & kEmbeddedThumbnail)) {
    // The fallback for a thumbnail that the in-memory step could not deliver: IFD1 itself is
    // opened as a TIFF image. With both selectors set, it comes after the Minolta and Epson
    // previews but before the Pentax and Nikon ones.
    uint32_t header = 0;
    if (QonZTiffExifIFD* ifd1 = exif->GetIfdPointer(1, &header))
      found = OpenEmbeddedTiff(storage, orientation, ifd1, header, exif->IsBigEndian(), targetSize, -2);
  }
  if (found == nullptr && (flags & kEmbeddedMakerPreview) && maker == kMakerPentax) {
    if (auto* pentax = dynamic_cast<QonZTiffExifPentax*>(exif)) {
      // A negative offset means there is nothing to open. Others count from the TIFF header, and
      // the sum is formed in 64 bits so that OpenEmbeddedJpeg can refuse one that is too large.
      const int32_t start = pentax->GetEmbeddedImageOffset();
      if (start >= 0)
        found = OpenEmbeddedJpeg(storage, int64_t{start} + exif->GetTiffHeaderOffset(), orientation, targetSize);
    }
  }
  if (found == nullptr && (flags & kEmbeddedMakerPreview) && maker == kMakerNikon) {
    if (auto* nikon = dynamic_cast<QonZTiffExifNikon*>(exif)) {
      // The maker note supplies its own base for this IFD, which is used in place of the header
      // offset passed for the main chain's IFDs.
      int64_t base = 0;
      if (QonZTiffExifIFD* ifd = nikon->GetSubImageIfd(&base, 0))
        found = OpenEmbeddedTiff(storage, orientation, ifd, base, exif->IsBigEndian(), targetSize, -2);
    }
  }
  if (found == nullptr && (flags & kEmbeddedThirdIfd)) {
    uint32_t header = 0;
    if (QonZTiffExifIFD* ifd2 = exif->GetIfdPointer(2, &header))
      found = OpenEmbeddedTiff(storage, orientation, ifd2, header, exif->IsBigEndian(), targetSize, -2);
  }
  // The holder becomes the owner, or stays empty when nothing opened. A node from the in-memory
  // steps is independent of the storage, but one from the later steps still reads from it; the
  // caller cannot tell which it got and must keep the storage open.
  out->SetLocked(found);
  return 0;
}
