// A storage in front of another (the inner storage, not owned): every
// operation is forwarded, and the filter keeps its own copy of the
// position. The base of the block cache.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZStorage.h"

class QonZStorageFilter : public QonZStorage {
public:
  explicit QonZStorageFilter(QonZStorage* inner);

  int32_t GetKind() override { return QON_STORAGE_KIND_FILTER; }
  // Without an inner storage these report -10004.
  int16_t Seek(int32_t offset, int32_t origin) override;
  int32_t Tell() override;
  int16_t SetSize(int32_t n) override;
  int16_t Write(const void* src, int32_t* length) override;
  int16_t Read(void* dst, int32_t* length) override;
  int16_t Flush() override;
  // The inner storage's, 0 without one.
  int32_t GetSize() override;
  uint32_t GetCapabilities() override;

  QonZStorage* Inner() const { return inner_; }

protected:
  QonZStorage* inner_;
  int32_t filterPos_ = 0;
};
