// The rectangle and line machinery of a file input over a byte storage. The
// format-specific parts (header parse, row decode, release of the decoder)
// are the pure ReadHeader, ReadFormatLine and CloseFormat of the derived
// inputs.
//
// Order of calls: Open (a path; the input then owns the file storage) or
// Attach (a storage the caller keeps open); any number of BeginRect, one
// ReadLine per row, EndRect; Close or Detach.
//
// Several inputs may read one storage (the levels of a display preview
// attach to the file the first level's input opened). A storage held by
// reference (an input's file storage, a storage in a holder) is held by
// every input attached to it until its format has let go of it (Detach),
// so the inputs may be released in any order: the last holder deletes it.
// A storage outside any holder stays the caller's to keep alive.
//
// The reduction is chosen before opening (SetReduction fails while open) or
// by the header parse from the target size.
//
// A requested rectangle is clipped to the image; rows asked for below the
// clipped rectangle come back cleared. No lock of its own: one consumer
// thread pulls a chain at a time.
//
// Before deletion through a holder the input closes itself (CanDelete). An
// input deleted directly while open is closed by the destructor of each
// derived input that keeps format state, since the format's CloseFormat
// cannot be reached from here once the derived part is gone.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/inputs/QonEImageServerInput.h"

class QonEImageInfo;
class QonZStorage;
class QonZTiffExif;

class QonEImageServerInputStorage : public QonEImageServerInput {
public:
  static constexpr int32_t kClassId = 201;

  QonEImageServerInputStorage() = default;
  // Detaches (a no-op when already closed) and deletes the owned storage.
  ~QonEImageServerInputStorage() override;

  // Closes, then agrees as the node base does.
  bool CanDelete() override;
  int32_t GetClassId() override { return kClassId; }
  bool IsCostlySource() override { return true; }
  int16_t GetBounds(QonZRect* out) override;
  int32_t GetPixelFormat() override { return pixelFormat_; }
  // 17: 16 / 2, 24: 24 / 3, 32: 32 / 4, 48 and 304: 48 / 6, 64: 64 / 8,
  // others 0.
  int32_t GetBitsPerPixel() override;
  int32_t GetBytesPerPixel() override;
  int16_t GetMinPixel(uint16_t out[4]) override;
  int16_t GetMaxPixel(uint16_t out[4]) override;

  // -1 when closed; else the image rectangle (intersected with rect when
  // given) becomes the current one and the progress starts over its rows.
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  // The next row of the current rectangle; a cancel is returned unchanged
  // and the row stays.
  int16_t ReadLine(void* buffer) override;
  int16_t EndRect() override;
  // -1 while open.
  int16_t SetReduction(int32_t factor) override;

  // Empty unless a storage is attached and the node has an information
  // record: then OpenEmbeddedImage with the record's Exif object.
  int16_t OpenEmbedded(QonZObjRef* out, uint32_t flags, int32_t targetSize) override;
  // The option is ignored. The file storage made for the path is the
  // input's; Close releases it (the file stays open while another input
  // attached to it still holds it).
  int16_t Open(const char* path, int32_t pixelFormat, int32_t option) override;
  // Detach, then releases the file storage Open made. 0.
  int16_t Close() override;
  // -1 when already open or without a storage; else the header status. A
  // failed parse leaves the input closed and its record as it was. A
  // storage held by reference is held by the input too while attached.
  int16_t Attach(QonZStorage* storage, int32_t pixelFormat) override;
  // -1 when not open; else CloseFormat's status, the record reset to the
  // engine's defaults and every field back to closed; then the input's
  // reference to the storage (if it took one) is dropped.
  int16_t Detach() override;
  QonZStorage* GetStorage() override { return storage_; }
  // Stores the channel maxima. 0.
  virtual int16_t SetMaxPixel(const uint16_t maxima[4]);
  // The embedded image of the file at the path, copied whole into a tile
  // node; the file is closed before this returns. Always 0.
  int16_t OpenEmbeddedFromPath(QonZObjRef* out, const char* path, uint32_t flags, int32_t targetSize) override;
  // The storage's metadata read into a copy of the node's Exif object, then
  // OpenEmbeddedImage; the result's record takes that metadata. Always 0.
  virtual int16_t OpenEmbeddedFromStorage(QonZObjRef* out, QonZStorage* storage, uint32_t flags,
                                          int32_t targetSize);
  virtual int16_t OpenEmbeddedFromStorageOriented(QonZObjRef* out, QonZStorage* storage, uint32_t flags,
                                                  int32_t targetSize, bool useSourceOrientation, int32_t orientation);
  // The format's header parse: fills the format, the image rectangle (at
  // the reduction), the channel minima and maxima and the record.
  virtual int16_t ReadHeader(QonZStorage* storage, int32_t pixelFormat, int32_t* outFormat, QonZRect* outRect,
                             uint16_t outMinima[4], uint16_t outMaxima[4], QonEImageInfo* info) = 0;
  // The format decodes image row `row` into buffer (the current
  // rectangle's columns).
  virtual int16_t ReadFormatLine(QonZStorage* storage, void* buffer, int32_t pixelFormat, const QonZRect* imageRect,
                                 const QonZRect* currentRect, const uint16_t minima[4], const uint16_t maxima[4],
                                 int32_t row) = 0;
  // The format releases its decoder state.
  virtual int16_t CloseFormat() = 0;
  // A small image inside the file (Exif thumbnail, maker previews, IFD1,
  // IFD2), chosen by the selector bits of OpenEmbeddedImage.h; an empty
  // holder when none is found. Always 0.
  virtual int16_t OpenEmbeddedImage(QonZObjRef* out, QonZStorage* storage, QonZTiffExif* exif, uint32_t flags,
                                    int32_t targetSize);

  bool IsOpen() const { return open_ != 0; }
  // The absolute image row the next ReadLine serves.
  int32_t GetNextLine() const { return nextLine_; }

  // Whether a node's class id is one of the storage inputs'.
  static bool IsStorageInputClass(int32_t classId);

protected:
  void ResetClosedFields();

  QonZRect imageRect_;
  QonZRect currentRect_;
  int32_t pixelFormat_ = -1;
  uint16_t minima_[4] = {0, 0, 0, 0};
  uint16_t maxima_[4] = {0, 0, 0, 0};
  int32_t nextLine_ = 0;
  QonZStorage* storage_ = nullptr;
  uint8_t open_ = 0;

private:
  // The reference that keeps the attached storage alive while the format
  // reads it; empty for a storage outside any holder.
  QonZObjRef attachedHold_;
  // The file storage Open made for the path.
  QonZObjRef openedStorage_;
};
