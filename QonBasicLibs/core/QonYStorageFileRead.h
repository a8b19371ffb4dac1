// A read-only storage over a whole file mapped into memory at construction.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStorage.h"
#include "QonBasicLibs/core/QonZStringEx2.h"
#include "platform/File.h"
#include "platform/MappedFile.h"

class QonYStorageFileRead : public QonZStorage {
public:
  // Opens and maps the file; on any failure the storage stays closed.
  explicit QonYStorageFileRead(const char* path);
  ~QonYStorageFileRead() override { Close(true); }

  // Unmaps and closes when open (or when forced).
  void Close(bool force);
  bool IsOpen() const { return open_; }

  int32_t GetKind() override { return QON_STORAGE_KIND_MEM_BROWSE; }
  // -1 when closed; a request cut at the end reports -10605.
  int16_t Read(void* dst, int32_t* length) override;
  uint8_t* GetPointer(int32_t* remaining) override;
  // The mapped view has the file's length: the size cannot change.
  int16_t SetSize(int32_t n) override;

private:
  QonZStringEx2 path_;
  bool open_ = false;
  plat::File handle_;
  plat::MappedView view_;
};
