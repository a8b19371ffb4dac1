// Storage input.
#include "QonE/inputs/QonEImageServerInputStorage.h"

#include <memory>
#include <new>

#include "QonBasicLibs/QonY/QonYAbsolutePath.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonE/server/QonEEngineObjects.h"
#include "QonE/server/QonEImageInfo.h"

// Drives a format decoder through open, rectangle, row and close calls. Open makes a file storage,
// holds it and hands it to Attach, which runs the derived ReadHeader and marks the input open.
// BeginRect clips the rectangle and sets nextLine_, and ReadLine passes one absolute row at a time
// to ReadFormatLine. Detach undoes Attach; Close also drops the storage Open made, and may be
// called on a closed input.
QonEImageServerInputStorage::~QonEImageServerInputStorage() {
  // A derived input with format state has detached in its own destructor;
  // here only what is left of a closed input goes.
  Close();
}

bool QonEImageServerInputStorage::CanDelete() {
  Close();
  return QonEImageServer::CanDelete();
}

int16_t QonEImageServerInputStorage::GetBounds(QonZRect* out) {
  if (out == nullptr) return kFail;
  *out = imageRect_;
  return 0;
}

int32_t QonEImageServerInputStorage::GetBitsPerPixel() { return BytesPerPixelOf(pixelFormat_) * 8; }

int32_t QonEImageServerInputStorage::GetBytesPerPixel() { return BytesPerPixelOf(pixelFormat_); }

int16_t QonEImageServerInputStorage::GetMinPixel(uint16_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = minima_[i];
  return 0;
}

int16_t QonEImageServerInputStorage::GetMaxPixel(uint16_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = maxima_[i];
  return 0;
}

int16_t QonEImageServerInputStorage::BeginRect(const QonZRect* rect, QonZProgress* progress) {
  if (!open_) return kFail;
  currentRect_ = rect ? (imageRect_ & *rect) : imageRect_;
  // Rows are counted in image coordinates: an image of rows 0 to 99 asked for 50 to 149 starts at
  // row 50 and ends after 99.
  nextLine_ = currentRect_.top;
  return SetProgress(progress, currentRect_.Height());
}

int16_t QonEImageServerInputStorage::ReadLine(void* buffer) {
  if (!open_) return kFail;
  const int32_t row = nextLine_;
  if (row >= currentRect_.bottom) {
    // nextLine_ stays put here, so further calls keep returning cleared rows with status 0.
    if (buffer) ClearPixels(buffer, pixelFormat_, currentRect_.Width());
    return 0;
  }
  // Progress counts from the top of the rectangle, so row 52 of one starting at 50 reports 2. It
  // comes before the decode so that a cancel costs no row.
  int16_t st = StepProgress(row - currentRect_.top);
  if (st != 0) return st;
  if (row >= imageRect_.top && row < imageRect_.bottom)
    st = ReadFormatLine(storage_, buffer, pixelFormat_, &imageRect_, &currentRect_, minima_, maxima_, row);
  // A failed row is not passed over: the next call asks the format for the same row again.
  if (st == 0) ++nextLine_;
  return st;
}

int16_t QonEImageServerInputStorage::EndRect() {
  if (!open_) return kFail;
  currentRect_ = QonZRect();
  return EndProgress();
}

int16_t QonEImageServerInputStorage::SetReduction(int32_t factor) {
  // The header parse has already sized imageRect_ for the reduction, so a change now would no
  // longer match it.
  if (open_) return kFail;
  return QonEImageServer::SetReduction(factor);
}

int16_t QonEImageServerInputStorage::OpenEmbedded(QonZObjRef* out, uint32_t flags, int32_t targetSize) {
  if (out == nullptr) return 0;
  out->SetLocked(nullptr);
  QonEImageInfo* info = GetImageInfo();
  if (storage_ == nullptr || info == nullptr) return 0;
  return OpenEmbeddedImage(out, storage_, info->GetTiffExif(), flags, targetSize);
}

int16_t QonEImageServerInputStorage::Open(const char* path, int32_t pixelFormat, int32_t) {
  Close();
  if (path == nullptr) return kFail;
  // Set after Close, whose Detach resets the record, and before Attach, which clones the record
  // and so carries the path along.
  if (QonEImageInfo* info = GetImageInfo()) {
    QonYPathSpecA pathObject;
    pathObject.SetPath(path);
    info->SetSourcePath(&pathObject);
  }
  QonZStorage* made = OpenFileStorage(path, true);
  // Held before the checks, so that Close on each failure path below also releases the storage.
  openedStorage_.SetLocked(made);
  QonZStorageFile* file = dynamic_cast<QonZStorageFile*>(made);
  if (file == nullptr) {
    Close();
    return kFail;
  }
  int16_t st = file->Open(QON_FILE_READ);
  if (st != 0) {
    Close();
    return st;
  }
  st = Attach(made, pixelFormat);
  if (st != 0) Close();
  return st;
}

int16_t QonEImageServerInputStorage::Close() {
  Detach();
  // Deleted, and the file closed, by its last holder: another input that
  // attached to it may still read it.
  openedStorage_.SetLocked(nullptr);
  return 0;
}

int16_t QonEImageServerInputStorage::Attach(QonZStorage* storage, int32_t pixelFormat) {
  if (open_ || storage == nullptr) return kFail;
  const QonEImageInfo* held = GetImageInfo();
  // The parse works on a copy, so a failed header leaves the node's record alone.
  std::unique_ptr<QonEImageInfo> copy(held ? held->Clone() : new (std::nothrow) QonEImageInfo());
  if (!copy) return kFail;
  const int16_t st = ReadHeader(storage, pixelFormat, &pixelFormat_, &imageRect_, minima_, maxima_, copy.get());
  if (st != 0) {
    ResetClosedFields();
    return st;
  }
  // Runs after ReadHeader because that is where the format puts the file's Exif object into the
  // copy.
  copy->ReadFromTiffExif();
  SetImageInfo(copy.get());
  storage_ = storage;
  open_ = 1;
  // A count of 0 means that no holder owns the storage. Taking a reference then would make this
  // input the last holder, and Detach would delete the caller's object.
  if (storage->IsAutoDelete() && storage->Count() > 0) attachedHold_.SetLocked(storage);
  return st;
}

int16_t QonEImageServerInputStorage::Detach() {
  if (!open_) return kFail;
  // A failing CloseFormat does not stop the clean-up; its status is only handed back at the end.
  const int16_t st = CloseFormat();
  SetImageInfo(nullptr);
  ResetClosedFields();
  // The format has let go of the storage: the last holder may delete it.
  attachedHold_.SetLocked(nullptr);
  return st;
}

void QonEImageServerInputStorage::ResetClosedFields() {
  imageRect_ = QonZRect();
  currentRect_ = QonZRect();
  for (int i = 0; i < 4; ++i) minima_[i] = maxima_[i] = 0;
  pixelFormat_ = -1;
  storage_ = nullptr;
  open_ = 0;
}

int16_t QonEImageServerInputStorage::SetMaxPixel(const uint16_t maxima[4]) {
  // Takes effect from the next row read, and lasts until Attach or Detach overwrites the maxima.
  for (int i = 0; i < 4; ++i) maxima_[i] = maxima[i];
  return 0;
}

// OpenEmbeddedFromPath, OpenEmbeddedFromStorage and OpenEmbeddedImage: OpenEmbeddedImage.cpp.

int16_t QonEImageServerInputStorage::OpenEmbeddedFromStorageOriented(QonZObjRef* out, QonZStorage* storage,
                                                                     uint32_t flags, int32_t targetSize,
                                                                     bool useSourceOrientation, int32_t orientation) {
  QonZObjRef result;
  OpenEmbeddedFromStorage(&result, storage, flags, targetSize);
  return ApplyOrientation(out, result, useSourceOrientation, orientation);
}

bool QonEImageServerInputStorage::IsStorageInputClass(int32_t id) {
  // A new storage input class must be added here by its id. 212 and 265 answer true; 240, the
  // tile-image input, answers false.
  switch (id) {
    case 201: case 211: case 212: case 221: case 222: case 231: case 251: case 451:
      return true;
    default:
      return (id >= 261 && id <= 268) || (id >= 271 && id <= 273) || (id >= 291 && id <= 294) ||
             (id >= 401 && id <= 412);
  }
}
