// The information an image file keeps about one layer beyond its pixels, held
// so that readers and writers can carry it unchanged from file to file: a pair
// of values, a table of value pairs with one extra entry at index -1, 20
// numbered data blocks, two optional fixed-size records and one number. The
// object stores what it is given and interprets none of it.
#pragma once

#include <cstdint>
#include <vector>

class QonZImageFileIOLayerInfo {
public:
  static constexpr int kBlockCount = 20;
  static constexpr int kRecordAValues = 15;
  static constexpr int kRecordBValues = 67;

  QonZImageFileIOLayerInfo() = default;
  QonZImageFileIOLayerInfo(const QonZImageFileIOLayerInfo& other) = default;
  QonZImageFileIOLayerInfo& operator=(const QonZImageFileIOLayerInfo&) = delete;
  virtual ~QonZImageFileIOLayerInfo() = default;

  // Statuses: 0; -10001 an entry index outside the table or no output
  // buffer; -10002 a block index outside 0..19, an empty block or a negative
  // size or count; -10003 no memory; -10005 an absent record.
  virtual int16_t SetPair(int32_t first, int32_t second);
  virtual int16_t GetPair(int32_t* first, int32_t* second);
  // Replaces the table by n entries of 0, 0 (a failure leaves none).
  virtual int16_t SetCount(int32_t n);
  virtual int32_t GetCount();
  // Index -1 is the extra entry.
  virtual int16_t SetEntry(int32_t first, int32_t second, int32_t index);
  virtual int16_t GetEntry(int32_t* first, int32_t* second, int32_t index);
  // The stated size of a block; 0 for an index outside 0..19.
  virtual int32_t GetBlockSize(int32_t index);
  // Copies the block's full size into out, which must hold it.
  virtual int16_t GetBlock(int32_t index, void* out);
  // Frees the old block and keeps a copy of size bytes (none for null
  // bytes); the size is recorded in either case.
  virtual int16_t SetBlock(int32_t index, const void* bytes, int32_t size);
  // Pair, table and blocks from the other object through its operations;
  // the extra entry, the records and the number stay.
  virtual QonZImageFileIOLayerInfo* CopyFrom(QonZImageFileIOLayerInfo* other);
  virtual int16_t SetRecordA(const int32_t values[kRecordAValues]);
  virtual int16_t GetRecordA(int32_t values[kRecordAValues]);
  virtual int16_t SetNumber(int32_t value);
  virtual int32_t GetNumber();
  virtual int16_t SetRecordB(const int32_t values[kRecordBValues]);
  virtual int16_t GetRecordB(int32_t values[kRecordBValues]);
  // Back to the state of a new object.
  virtual void Reset();
  // A new object equal to this one; null when memory runs out.
  virtual QonZImageFileIOLayerInfo* Clone();

private:
  int32_t pair_[2] = {0, 0};
  std::vector<int32_t> firsts_;
  std::vector<int32_t> seconds_;
  int32_t extra_[2] = {0, 0};
  int32_t blockSizes_[kBlockCount] = {};
  std::vector<uint8_t> blocks_[kBlockCount];
  int32_t recordA_[kRecordAValues] = {};
  bool hasRecordA_ = false;
  int32_t recordB_[kRecordBValues] = {};
  bool hasRecordB_ = false;
  int32_t number_ = 0;
};
