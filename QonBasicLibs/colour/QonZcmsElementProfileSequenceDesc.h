// The ICC "pseq" tag element (profileSequenceDescType): a record count and
// per record the device manufacturer and model signatures, attributes,
// technology and two complete textDescriptionType descriptions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "QonBasicLibs/colour/QonZcmsElement.h"
#include "QonBasicLibs/colour/QonZcmsValueTextDescription.h"

struct QonZcmsProfileSequenceRecord {
  uint32_t manufacturer = 0;
  uint32_t model = 0;
  uint64_t attributes = 0;
  uint32_t technology = 0;
  // Views over the content of the two descriptions (8 bytes into each).
  QonZcmsValueTextDescription manufacturerDescription{nullptr, 0};
  QonZcmsValueTextDescription modelDescription{nullptr, 0};
  // 20 + (8 + first content size) + (8 + second content size).
  uint64_t length = 0;
};

// The sequence view over the content that starts 8 bytes into the tag.
class QonZcmsValueProfileSequenceDesc {
public:
  uint32_t GetRecordCount() const { return uint32_t(records_.size()); }
  // Record i, or null.
  const QonZcmsProfileSequenceRecord* GetRecord(uint32_t i) const {
    return i < records_.size() ? &records_[i] : nullptr;
  }

protected:
  // Builds the records; false (and none kept) when the count or a record
  // length does not fit in the size bytes of content.
  bool ParseRecords(const uint8_t* content, uint32_t size);
  std::vector<QonZcmsProfileSequenceRecord> records_;
};

class QonZcmsElementProfileSequenceDesc : public QonZcmsElement, public QonZcmsValueProfileSequenceDesc {
public:
  // Adopted when at least 17 bytes long and every record lies within the
  // tag; else empty.
  QonZcmsElementProfileSequenceDesc(uint8_t* data, uint32_t size);

protected:
  void DataReleased() override { records_.clear(); }
};
