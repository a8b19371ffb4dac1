// A read-only file storage for large image files: the file is read in
// windows, mapped into memory, read synchronously or read ahead on a
// worker while the current window is consumed. Files of 2 GiB or more are
// refused (positions are 32-bit).
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonYStorageFileAsyncRead.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "platform/File.h"

// Access hints.
constexpr uint32_t QON_ACCESS_RANDOM = 0x1;
constexpr uint32_t QON_ACCESS_SMALL_WINDOWS = 0x2;

class QonYStorageFile : public QonZStorageFile {
public:
  explicit QonYStorageFile(const char* path);
  ~QonYStorageFile() override;

  // Set by the creator before Open.
  bool useMapping = true;
  bool overlapped = false;

  int32_t GetKind() override { return QON_STORAGE_KIND_SYS_FILE; }
  // The target must lie in 0..size (the end itself included), else -10604.
  int16_t Seek(int32_t offset, int32_t origin) override;
  int32_t Tell() override;
  int16_t SetSize(int32_t n) override;
  int32_t GetSize() override;
  int16_t Write(const void* src, int32_t* length) override;
  // Reaching past the end is cut there and reports -10605; -10602 with
  // length 0 when no window supplies the bytes. A file that shrank under a
  // mapped window reports -10605 with the bytes read before it, and the
  // smaller size from then on.
  int16_t Read(void* dst, int32_t* length) override;
  int16_t GetName(QonZStringEx2* out) override;

  virtual int16_t SetAccessHints(uint32_t bits);
  // Reads length bytes at offset (-1: the position) into a new window for
  // the holder; the position becomes the window's end.
  virtual int16_t StartRead(QonZObjRef* holder, int32_t length, int32_t offset);
  virtual int16_t Reserved();

  // Reading is the only mode.
  int16_t Open(int32_t mode) override;
  int16_t Close() override;
  bool Exists() override;
  int16_t Seek(int64_t offset, int32_t origin) override;
  int16_t Tell(int64_t* out) override;
  int32_t GetMode() override { return mode_; }
  bool IsOpened() override { return open_; }
  int16_t Create(int32_t mode) override;
  int16_t DeleteFile() override;
  int16_t RenameTo(QonZFile4html* other) override;
  int16_t Reopen() override;

  // Files open through this class in the process.
  static int32_t OpenCount();

  // The window sizes in force (chosen at open).
  int32_t BackMargin() const { return backMargin_; }
  int32_t ForwardSize() const { return forwardSize_; }
  int32_t ReadAheadSize() const { return readAheadSize_; }
  int32_t Granularity() const { return granularity_; }
  bool HasMapping() const { return mapping_; }

private:
  int16_t ReadLocked(uint8_t* dst, int32_t* length);
  QonYStorageFileAsyncRead* Window(QonZObjRef& ref) const {
    return static_cast<QonYStorageFileAsyncRead*>(ref.object);
  }
  // Starts the read-ahead into next_ when overlapped and there is none.
  void StartReadAhead();
  void ChooseWindowSizes();

  uint8_t readLock_ = 0;
  QonZStringEx2 pathText_;
  uint32_t accessHints_ = 0;
  bool open_ = false;
  int32_t fileSize_ = 0;
  int32_t mode_ = 0;
  int32_t filePos_ = 0;
  plat::File handle_;
  bool mapping_ = false;
  int32_t granularity_ = 1;
  QonZObjRef current_;
  int32_t backMargin_ = 0, forwardSize_ = 0;
  QonZObjRef next_;
  int32_t readAheadSize_ = 0;
};
