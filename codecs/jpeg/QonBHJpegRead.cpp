// Decoder over a mapped file.
#include "codecs/jpeg/QonBHJpegRead.h"

#include <new>

// Feeds the decoder from a file object that Open creates and this class owns until Close or
// destruction.
QonBHJpegRead::~QonBHJpegRead() { Close(); }

bool QonBHJpegRead::Open(const char* p) {
  if (file) return false;
  auto* f = new (std::nothrow) QonYStorageFileRead(p ? p : "");
  if (!f) return false;
  // A file that did not open is deleted here, so file stays null and Open can be called again.
  if (!f->IsOpen()) {
    delete f;
    return false;
  }
  file = f;
  path = p ? p : "";
  return true;
}

bool QonBHJpegRead::Close() {
  if (!file) return false;
  delete file;
  file = nullptr;
  return true;
}

int32_t QonBHJpegRead::Read(void* destination, int32_t count) {
  return QonBHJpegReadStorage::ReadStorageBytes(file, destination, count);
}

bool QonBHJpegRead::Progress(int32_t percent) {
  if (!progressFn) return true;
  return progressFn(progressContext, percent) != 0;
}
