// Records of one load, by stream position.
#include "QonBasicLibs/core/SaveTbl.h"

#include <algorithm>
#include <new>

SaveTbl::~SaveTbl() {
  for (const Pair& p : pairs_) Drop(p);
}

void SaveTbl::Drop(const Pair& p) {
  if (p.ops && p.ops->release && p.record) p.ops->release(p.record);
}

int16_t SaveTbl::Find(int64_t position, void** out) const {
  for (const Pair& p : pairs_) {
    if (p.position == position) {
      if (out) *out = p.record;
      return 0;
    }
  }
  if (out) *out = nullptr;
  return -1;
}

int16_t SaveTbl::Add(void* record, int64_t position, const SaveTblRecordOps* ops) {
  try {
    if (pairs_.size() == pairs_.capacity()) pairs_.reserve(pairs_.size() + kGrowStep);
    pairs_.push_back({record, position, ops});
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Taken only once the pair is stored, so a failed allocation leaves no reference to give back.
  if (ops && ops->addRef && record) ops->addRef(record);
  return 0;
}

int16_t SaveTbl::Replace(const void* oldRecord, void* newRecord) {
  for (Pair& p : pairs_) {
    if (p.record == oldRecord) {
      const Pair old = p;
      p.record = newRecord;
      // The new reference is taken before the old one is dropped, so replacing a record by itself
      // cannot bring its count to zero in between.
      if (p.ops && p.ops->addRef && newRecord) p.ops->addRef(newRecord);
      Drop(old);
      return 0;
    }
  }
  return -1;
}

void SaveTbl::Remove(const void* record) {
  std::vector<Pair> gone;
  // Stable, because Find and Replace take the first match, so the remaining pairs must keep their
  // order.
  auto keep = std::stable_partition(pairs_.begin(), pairs_.end(), [&](const Pair& p) { return p.record != record; });
  gone.assign(keep, pairs_.end());
  pairs_.erase(keep, pairs_.end());
  // Released only after the pairs have left the table, so a release that calls back into it no
  // longer finds them.
  for (const Pair& p : gone) Drop(p);
}
