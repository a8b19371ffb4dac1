// One window of a file read by QonYStorageFile: a mapped view, or a buffer
// filled synchronously or by an asynchronous read. An asynchronous window
// holds its own descriptor of the file, so it stays safe when the storage
// closes first; a read that failed or came short is never served as data.
#pragma once

#include <cstdint>
#include <memory>

#include "QonBasicLibs/core/QonZObjContents.h"
#include "platform/AsyncFileRead.h"
#include "platform/File.h"
#include "platform/MappedFile.h"

class QonYStorageFileAsyncRead : public QonZObjContents {
public:
  QonYStorageFileAsyncRead() = default;
  ~QonYStorageFileAsyncRead() override;

  // Unmaps the view and waits out a pending read, then agrees.
  bool CanDelete() override;

  // The bytes at position (-1: the window's start) when it lies in the
  // window, waiting for a pending read first; *available gets the bytes up
  // to the window's end. Without available the whole length (-1: all)
  // must lie in the window. Null outside the window or for a failed read.
  virtual const uint8_t* GetData(int32_t position, int32_t length, int32_t* available);
  // True while an asynchronous read is still under way.
  virtual bool IsPending();

  // Fillers used by the storage; each false when the window cannot be had.
  bool MapWindow(const plat::File& file, int32_t offset, int32_t length);
  bool ReadNow(const plat::File& file, int32_t offset, int32_t length);
  bool StartAsync(const plat::File& file, int32_t offset, int32_t length);

  int32_t Offset() const { return offset_; }
  int32_t Length() const { return length_; }
  int32_t End() const { return offset_ + length_; }

private:
  bool Allocate(int32_t length);

  plat::MappedView view_;
  std::unique_ptr<uint8_t[]> buffer_;
  int32_t offset_ = 0;
  int32_t length_ = 0;
  plat::File handle_;  // set for an asynchronous read
  plat::AsyncFileRead request_;
  bool async_ = false;
};
