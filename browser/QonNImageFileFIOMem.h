// A byte stream over memory, for reading a JPEG from a block and writing one
// into a block that grows as it is written.
//
// Made over a caller's block (data, capacity, size; a negative size means
// the whole capacity holds data) the stream reads it in place and never
// writes into it when it was given read-only: the first write or growth
// copies the bytes into a block of the stream's own. Made over no data it
// allocates its own first block at the first write, of the grow step when
// one is set, else in 153,600-byte blocks; later growth is always to the
// smallest multiple of 153,600 bytes that holds the data.
//
// Every position is kept inside the data: a seek past the end grows the
// data, zero-filled, as a write there would; a read never goes past the
// size, which never exceeds the capacity. The data never grows past
// kMaxBytes; a write or seek that would needs more fails (-1 or the old
// position).
#pragma once

#include <cstdint>

#include "QonBasicLibs/tiles/QonZImageFileIORead.h"

class QonNImageFileFIOMem : public QonZImageFileFIO {
public:
  static constexpr int64_t kBlockBytes = 153600;
  static constexpr int64_t kMaxBytes = INT32_MAX;

  // Writable caller block (it stays the caller's).
  QonNImageFileFIOMem(void* data, int64_t capacity, int64_t size);
  // Read-only caller block.
  QonNImageFileFIOMem(const void* data, int64_t capacity, int64_t size);
  QonNImageFileFIOMem() : QonNImageFileFIOMem(static_cast<void*>(nullptr), 0, 0) {}
  ~QonNImageFileFIOMem() override;
  QonNImageFileFIOMem(const QonNImageFileFIOMem&) = delete;
  QonNImageFileFIOMem& operator=(const QonNImageFileFIOMem&) = delete;

  // Up to count bytes from the position; the count read into read. 0, or
  // -1 for a negative count or a null buffer with a nonzero count.
  int16_t Read(void* buffer, int64_t count, int64_t* read) override;
  // 0, or -1 when the data cannot grow (no memory, beyond kMaxBytes) or for
  // a bad argument; then nothing is written.
  int16_t Write(const void* buffer, int64_t count) override;
  // Origins 0 start, 1 current, 2 end; a negative target becomes 0. The
  // new position; another origin, or a target the data cannot grow to,
  // leaves the position where it was.
  int64_t Seek(int64_t offset, int32_t origin) override;
  int64_t GetSize() override { return size_; }
  int64_t Tell() override { return position_; }
  void SetGrowStep(int64_t bytes) override { growStep_ = bytes; }

  int64_t GetCapacity() const { return capacity_; }
  int64_t GetGrowStep() const { return growStep_; }
  // Number of 153,600-byte blocks the stream allocated (0 while it holds
  // none of its own).
  int64_t GetGrowthCount() const { return growthCount_; }
  bool OwnsData() const { return owned_; }
  const uint8_t* GetData() const { return data_; }
  // When the stream owns its data: a block of exactly the data's size
  // replaces it (capacity = size). False when that block cannot be made.
  bool TrimToSize();

private:
  // Makes room for need bytes of data (a block of the stream's own when the
  // current one is too small or read-only); new bytes are zero.
  bool Reserve(int64_t need);

  uint8_t* data_ = nullptr;
  int64_t capacity_ = 0;
  int64_t size_ = 0;
  int64_t position_ = 0;
  int64_t growthCount_ = 0;
  int64_t growStep_ = kBlockBytes;
  bool owned_ = false;
  bool readOnly_ = false;
};
