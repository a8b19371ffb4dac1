// The decoder over a file read through a memory map.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonYStorageFileRead.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "codecs/jpeg/QonBHJPEGDecoder.h"
#include "codecs/jpeg/QonBHJpegReadStorage.h"

class QonBHJpegRead : public QonBHJPEGDecoder {
public:
  QonBHJpegRead() = default;
  ~QonBHJpegRead() override;

  // False when a file is already open or the path cannot be opened.
  bool Open(const char* path);
  // False when no file is open.
  bool Close();
  const QonZStringEx2& GetPath() const { return path; }

  // Bytes of the mapped file (0 when none is open).
  int32_t Read(void* destination, int32_t count) override;
  bool Progress(int32_t percent) override;
  void SetProgress(QonBHJProgressFn fn, void* context) {
    progressFn = fn;
    progressContext = context;
  }

  QonZStringEx2 path;  // carries its own lock
  QonYStorageFileRead* file = nullptr;
  QonBHJProgressFn progressFn = nullptr;
  void* progressContext = nullptr;
};
