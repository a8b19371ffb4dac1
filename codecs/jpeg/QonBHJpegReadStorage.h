// The decoder over a byte storage. Attach records the storage's position;
// when the storage offers all of its remaining bytes in memory, the decoder
// reads that memory in place instead of copying it.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStorage.h"
#include "codecs/jpeg/QonBHJPEGDecoder.h"

// Progress callback: (context, percent) -> non-zero to go on.
using QonBHJProgressFn = uint8_t (*)(void* context, int32_t percent);

class QonBHJpegReadStorage : public QonBHJPEGDecoder {
public:
  QonBHJpegReadStorage() = default;
  ~QonBHJpegReadStorage() override = default;

  // The stream bytes the storage delivers from its position (0 at its end).
  int32_t Read(void* destination, int32_t count) override;
  // A reader over a copy of everything from the storage's position to its
  // end; null when that cannot be read.
  QonBHJReadBuffer* CreateReader() override;
  bool Progress(int32_t percent) override;

  // Binds the storage (not owned). False for a null storage and when already
  // attached. Modes 2 and above are scale divisors: the headers are read up
  // to the first scan and the reduced-size line decoder is set up (false
  // when it does not take the frame; the caller may rewind and bind again
  // at mode 1).
  virtual bool Attach(QonZStorage* storage, int32_t mode);
  // Bound with a scale divisor: the image information read at Attach (with
  // the reduced output size, and the quantisation tables when withTables).
  bool ReadHeader(QonBHJImageInfo* info, bool withTables) override;
  // True when it was attached; the storage is left where it is.
  virtual bool Detach();
  // Seeks the storage back to where it was when attached.
  void RewindStorage();

  // Up to count bytes from the storage's position; the count delivered.
  static int32_t ReadStorageBytes(QonZStorage* storage, void* destination, int32_t count);

  void SetProgress(QonBHJProgressFn fn, void* context) {
    progressFn = fn;
    progressContext = context;
  }

  QonZStorage* storage = nullptr;
  QonBHJProgressFn progressFn = nullptr;
  void* progressContext = nullptr;
  uint8_t attached = 0;
  int32_t startPosition = -1;
};
