// The table of one load or save of a container file. As a QonZPairArray it
// pairs block handles with the stream positions of their records (the tile
// stream's shared blocks); beside that it pairs shared records, such as the
// image elements of bitmap surfaces, with the positions where their data
// was read, so that a later reference to that position takes the same
// record. A record added with its reference operations is held by the table
// (one reference per pair) until the pair is replaced or removed or the
// table goes, so a record cannot vanish while the table still names it.
#pragma once

#include <cstdint>
#include <vector>

#include "QonBasicLibs/core/QonZPairArray.h"

// How the table holds a reference to a record.
struct SaveTblRecordOps {
  void (*addRef)(void* record);
  void (*release)(void* record);
};

class SaveTbl : public QonZPairArray {
public:
  // Pairs are added in steps of this many.
  static constexpr int32_t kGrowStep = 128;

  SaveTbl() = default;
  ~SaveTbl();
  SaveTbl(const SaveTbl&) = delete;
  SaveTbl& operator=(const SaveTbl&) = delete;

  // 0 and the record of the first pair with that position, else -1 (and
  // *out null).
  int16_t Find(int64_t position, void** out) const;
  // 0, or 0xFFFF when memory runs out (nothing is held then). With ops the
  // pair holds a reference to the record.
  int16_t Add(void* record, int64_t position, const SaveTblRecordOps* ops = nullptr);
  // The first pair naming the old record names the new one (and holds it
  // instead of the old one): 0, else -1.
  int16_t Replace(const void* oldRecord, void* newRecord);
  // Every pair naming the record goes (its owner is going away).
  void Remove(const void* record);
  int32_t GetRecordCount() const { return static_cast<int32_t>(pairs_.size()); }

private:
  struct Pair {
    void* record;
    int64_t position;
    const SaveTblRecordOps* ops;
  };
  static void Drop(const Pair& p);
  std::vector<Pair> pairs_;
};
