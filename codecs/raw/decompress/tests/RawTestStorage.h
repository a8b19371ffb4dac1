// A memory storage for decompressor tests that fails reads from a given
// offset on with a given status, and counts the reads it answers.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZStorageMemBrowse.h"

namespace qon_rawtest {

class FailingStorage : public QonZStorageMemBrowse {
public:
  FailingStorage(const std::vector<uint8_t>& bytes, int32_t failAt, int16_t status = QON_STORAGE_ERR_READ)
      : QonZStorageMemBrowse(bytes.data(), int32_t(bytes.size())), failAt_(failAt), status_(status) {}

  // Reads at or past failAt deliver nothing and answer the status; a read
  // that would cross it stops there.
  int16_t Read(void* dst, int32_t* length) override {
    ++reads;
    if (Tell() >= failAt_) {
      *length = 0;
      return status_;
    }
    if (*length > failAt_ - Tell()) *length = failAt_ - Tell();
    return QonZStorageMemBrowse::Read(dst, length);
  }

  int32_t reads = 0;

private:
  int32_t failAt_;
  int16_t status_;
};

}  // namespace qon_rawtest
