// Opacity, alpha mode and threshold of a drawing object with its lookup-table
// set. The set exists only while it is needed: an opaque object with
// proportional alpha and no colour code carries none.
//
// Request codes: 4096 no operation, 4097 drop the set, 4098 the plain code a
// set gets when it is made for opacity; any other code is a table code for
// the table builder.
#pragma once

#include <cstdint>

#include "QonBasicLibs/colour/QonZLookUpTable.h"

class QonZFileFormat;

class LookUpTableHolder {
public:
  static constexpr uint32_t kRequestNone = 4096;
  static constexpr uint32_t kRequestDrop = 4097;
  static constexpr uint32_t kRequestPlain = 4098;
  // Size of the version-2 holder record.
  static constexpr int32_t kRecordSize = 280;

  LookUpTableHolder() = default;
  LookUpTableHolder(const LookUpTableHolder&) = delete;
  LookUpTableHolder& operator=(const LookUpTableHolder&) = delete;
  ~LookUpTableHolder() { Reset(); }

  // The set, made with code 4098 when there is none; null without memory.
  LookUpTableSet* GetOrCreate();
  LookUpTableSet* GetSet() const { return set_; }
  // 4096: true; 4097: drops the set unless keep is set, true; other codes:
  // the builder's answer for the set (made when needed).
  bool HandleRequest(uint32_t code, bool keep);
  void SetOpacity(uint8_t opacity);
  uint8_t GetOpacity() const { return opacity_; }
  void SetAlphaMode(int32_t mode) { alphaMode_ = mode; }
  int32_t GetAlphaMode() const { return alphaMode_; }
  void SetThreshold(uint8_t threshold) { threshold_ = threshold; }
  uint8_t GetThreshold() const { return threshold_; }
  // Deletes the set.
  void Reset();
  // Copies opacity, threshold and alpha mode, and gives this holder a copy of
  // the other's set (or none when it has none).
  void CopyFrom(const LookUpTableHolder& other);

  // The holder record at the stream's position: 0, a container status,
  // -10707 for a record size below its layout or past the chunk, or -1 for
  // unreadable version-1 tables.
  int16_t ReadFrom(QonZFileFormat* stream);
  // Fills the 280-byte version-2 record.
  void FillRecord(uint8_t out[kRecordSize]) const;

private:
  // Builds the tables for a code; false when the builder refuses it (the
  // HSV family) or no set could be made.
  bool BuildFor(uint32_t code);
  void ApplyAlphaTable();

  LookUpTableSet* set_ = nullptr;
  uint8_t opacity_ = 255;
  uint8_t threshold_ = 0;
  int32_t alphaMode_ = 0;
};

// The process-wide holder shared by objects that have none of their own
// (opacity 255, proportional alpha, no set).
LookUpTableHolder* GetDefaultLookUpTableHolder();
