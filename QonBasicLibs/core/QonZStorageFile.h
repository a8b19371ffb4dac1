// A byte storage over a file object: the storage operations go to the
// QonZFile4html part, with the file statuses mapped to storage statuses.
// The storage interface is 32-bit: a file position or length beyond
// 2147483647 bytes cannot be reached through it and reports a failure.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZFile4html.h"
#include "QonBasicLibs/core/QonZStorage.h"

class QonZStorageFile : public QonZStorage, public QonZFile4html {
public:
  explicit QonZStorageFile(const char* path) : QonZFile4html(path) {}

  // The file part's 64-bit forms stay callable beside the storage's.
  using QonZFile4html::GetSize;
  using QonZFile4html::Read;
  using QonZFile4html::Seek;
  using QonZFile4html::SetSize;
  using QonZFile4html::Tell;
  using QonZFile4html::Write;

  int32_t GetKind() override { return QON_STORAGE_KIND_FILE; }
  // Origin 2 counts from the end forward (size + offset).
  int16_t Seek(int32_t offset, int32_t origin) override;
  int32_t Tell() override { return filePos_; }
  int16_t SetSize(int32_t n) override;
  // 0 when the size cannot be read or does not fit 32 bits.
  int32_t GetSize() override;
  int16_t Write(const void* src, int32_t* length) override;
  // A read cut at the end advances by the bytes that came and returns -10605.
  int16_t Read(void* dst, int32_t* length) override;
  int16_t GetName(QonZStringEx2* out) override;

  // The opens start the storage position at 0.
  int16_t Create(int32_t mode) override;
  int16_t Open(int32_t mode) override;

  // The storage status for a file status.
  static int16_t MapStatus(int16_t fileStatus);

private:
  // Takes the file position back into filePos_ (-1 when it cannot).
  void ReadBackPosition();

  int32_t filePos_ = 0;
};
