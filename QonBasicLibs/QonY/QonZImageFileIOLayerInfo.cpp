// Layer information container of image files.
#include "QonBasicLibs/QonY/QonZImageFileIOLayerInfo.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Stores the layer data in plain members and vectors and reports problems through negative status
// codes instead of exceptions. The pair table lives in two parallel vectors that are kept at equal
// length, and each data block has a recorded size beside its bytes, so a size can exist without
// bytes. CopyFrom transfers part of the state through the other object's virtual methods, while
// Clone duplicates the members directly.
constexpr int16_t kBadIndex = -10001;
constexpr int16_t kBadBlock = -10002;
constexpr int16_t kNoMemory = -10003;
constexpr int16_t kAbsent = -10005;
}  // namespace

int16_t QonZImageFileIOLayerInfo::SetPair(int32_t first, int32_t second) {
  pair_[0] = first;
  pair_[1] = second;
  return 0;
}

int16_t QonZImageFileIOLayerInfo::GetPair(int32_t* first, int32_t* second) {
  if (first) *first = pair_[0];
  if (second) *second = pair_[1];
  return 0;
}

int16_t QonZImageFileIOLayerInfo::SetCount(int32_t n) {
  // The old table goes first, so a negative count or a lack of memory also leaves an empty table.
  firsts_.clear();
  seconds_.clear();
  firsts_.shrink_to_fit();
  seconds_.shrink_to_fit();
  if (n < 0) return kBadBlock;
  try {
    firsts_.assign(static_cast<size_t>(n), 0);
    seconds_.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    // The second assign can fail after the first succeeded. Clearing both keeps the lengths equal,
    // which GetCount relies on as it looks at firsts_ alone.
    firsts_.clear();
    seconds_.clear();
    return kNoMemory;
  }
  return 0;
}

int32_t QonZImageFileIOLayerInfo::GetCount() { return static_cast<int32_t>(firsts_.size()); }

int16_t QonZImageFileIOLayerInfo::SetEntry(int32_t first, int32_t second, int32_t index) {
  if (index == -1) {
    extra_[0] = first;
    extra_[1] = second;
    return 0;
  }
  // A table of 3 entries accepts 0 to 2, besides the -1 handled above; index 3 gives -10001.
  if (index < 0 || index >= GetCount()) return kBadIndex;
  firsts_[index] = first;
  seconds_[index] = second;
  return 0;
}

int16_t QonZImageFileIOLayerInfo::GetEntry(int32_t* first, int32_t* second, int32_t index) {
  // The values are gathered first so that either output pointer may be null; a bad index leaves
  // both outputs untouched.
  int32_t a, b;
  if (index == -1) {
    a = extra_[0];
    b = extra_[1];
  } else if (index >= 0 && index < GetCount()) {
    a = firsts_[index];
    b = seconds_[index];
  } else {
    return kBadIndex;
  }
  if (first) *first = a;
  if (second) *second = b;
  return 0;
}

int32_t QonZImageFileIOLayerInfo::GetBlockSize(int32_t index) {
  return index >= 0 && index < kBlockCount ? blockSizes_[index] : 0;
}

int16_t QonZImageFileIOLayerInfo::GetBlock(int32_t index, void* out) {
  // A block with a recorded size but no bytes is refused like a bad index. After SetBlock(3,
  // nullptr, 40), GetBlockSize(3) is 40 and GetBlock(3, out) returns -10002.
  if (index < 0 || index >= kBlockCount || blocks_[index].empty()) return kBadBlock;
  if (!out) return kBadIndex;
  std::memcpy(out, blocks_[index].data(), blocks_[index].size());
  return 0;
}

int16_t QonZImageFileIOLayerInfo::SetBlock(int32_t index, const void* bytes, int32_t size) {
  if (index < 0 || index >= kBlockCount || size < 0) return kBadBlock;
  // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity.
  std::vector<uint8_t>().swap(blocks_[index]);
  blockSizes_[index] = size;
  if (bytes && size > 0) {
    try {
      const uint8_t* p = static_cast<const uint8_t*>(bytes);
      blocks_[index].assign(p, p + size);
    } catch (const std::bad_alloc&) {
      // Size 0 marks the block as empty after the failure; the old bytes are already gone by then.
      blockSizes_[index] = 0;
      return kNoMemory;
    }
  }
  return 0;
}

// Returns this object in every case, so a failed allocation isn't reported to the caller.
QonZImageFileIOLayerInfo* QonZImageFileIOLayerInfo::CopyFrom(QonZImageFileIOLayerInfo* other) {
  if (!other || other == this) return this;
  int32_t a = 0, b = 0;
  other->GetPair(&a, &b);
  SetPair(a, b);
  int32_t n = other->GetCount();
  // When the table can't be allocated it stays empty and the entries are skipped. The loop starts
  // at 0, so the extra entry at -1 is not touched.
  if (SetCount(n) == 0) {
    for (int32_t i = 0; i < n; ++i) {
      if (other->GetEntry(&a, &b, i) == 0) SetEntry(a, b, i);
    }
  }
  for (int32_t i = 0; i < kBlockCount; ++i) {
    int32_t size = other->GetBlockSize(i);
    // Where the other object records no size, this object's own block at that index stays.
    if (size <= 0) continue;
    std::vector<uint8_t> copy;
    try {
      copy.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      continue;
    }
    // A block whose bytes are absent (only a size recorded) stays absent.
    if (other->GetBlock(i, copy.data()) == 0) {
      SetBlock(i, copy.data(), size);
    } else {
      SetBlock(i, nullptr, size);
    }
  }
  return this;
}

namespace {
// A fixed-size record with its presence flag.
int16_t StoreRecord(int32_t* record, bool* present, const int32_t* values, int n) {
  if (!values) return kBadIndex;
  std::copy(values, values + n, record);
  *present = true;
  return 0;
}
int16_t LoadRecord(const int32_t* record, bool present, int32_t* values, int n) {
  // Presence is tested before the pointer, so a call with null can probe for a record: -10005 if
  // absent, -10001 if present.
  if (!present) return kAbsent;
  if (!values) return kBadIndex;
  std::copy(record, record + n, values);
  return 0;
}
}  // namespace

// The array bound in the parameter isn't enforced by the language; the caller must supply at least
// 15 values.
int16_t QonZImageFileIOLayerInfo::SetRecordA(const int32_t values[kRecordAValues]) {
  return StoreRecord(recordA_, &hasRecordA_, values, kRecordAValues);
}

int16_t QonZImageFileIOLayerInfo::GetRecordA(int32_t values[kRecordAValues]) {
  return LoadRecord(recordA_, hasRecordA_, values, kRecordAValues);
}

int16_t QonZImageFileIOLayerInfo::SetNumber(int32_t value) {
  number_ = value;
  return 0;
}

int32_t QonZImageFileIOLayerInfo::GetNumber() { return number_; }

// As with record A, the caller must supply the full number of values, here 67.
int16_t QonZImageFileIOLayerInfo::SetRecordB(const int32_t values[kRecordBValues]) {
  return StoreRecord(recordB_, &hasRecordB_, values, kRecordBValues);
}

int16_t QonZImageFileIOLayerInfo::GetRecordB(int32_t values[kRecordBValues]) {
  return LoadRecord(recordB_, hasRecordB_, values, kRecordBValues);
}

void QonZImageFileIOLayerInfo::Reset() {
  pair_[0] = pair_[1] = 0;
  SetCount(0);
  extra_[0] = extra_[1] = 0;
  for (int i = 0; i < kBlockCount; ++i) {
    blockSizes_[i] = 0;
    std::vector<uint8_t>().swap(blocks_[i]);
  }
  std::fill(recordA_, recordA_ + kRecordAValues, 0);
  std::fill(recordB_, recordB_ + kRecordBValues, 0);
  // Clearing the flags is what makes the record getters answer -10005 again; zeroed values alone
  // would still count as present.
  hasRecordA_ = hasRecordB_ = false;
  number_ = 0;
}

QonZImageFileIOLayerInfo* QonZImageFileIOLayerInfo::Clone() {
  try {
    // The defaulted copy constructor also takes the extra entry, the records and the number, which
    // CopyFrom leaves out.
    return new QonZImageFileIOLayerInfo(*this);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
