// A reader's attachment to a storage: it remembers where reading began
// (so detaching puts the storage back there) and holds one window of the
// storage's bytes for readers that parse from memory.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZStorage.h"

class QonZStorageReadBuffer {
public:
  static constexpr int32_t kDefaultBlockSize = 4096;

  QonZStorageReadBuffer() = default;
  ~QonZStorageReadBuffer() { Detach(); }
  QonZStorageReadBuffer(const QonZStorageReadBuffer&) = delete;
  QonZStorageReadBuffer& operator=(const QonZStorageReadBuffer&) = delete;

  // Seeks a storage already attached back to its start (that status is the
  // result), then records the new storage (or none) and its position.
  int16_t Attach(QonZStorage* storage);
  // Seeks the storage back to where it was attached and forgets it.
  int16_t Detach();
  // Forgets the storage, leaving it just after the last byte taken.
  int16_t DetachAtPosition();

  // Reads the window at the next offset: min(bytes left, window size)
  // bytes; -1 without a storage or without bytes left, else the read's
  // status. The caller advances the next offset.
  int16_t FillReadWindow();

  // The byte at the next offset, refilling the window when the offset has
  // left it; -1 when the data end.
  int16_t ReadByte(uint8_t* out);
  // Numbers least significant byte first, or most significant first when
  // bigEndian is set; -1 when the data end (the output is then untouched).
  int16_t ReadUInt16(uint16_t* out, uint8_t bigEndian);
  int16_t ReadUInt32(uint32_t* out, uint8_t bigEndian);

  QonZStorage* GetStorage() const { return storage_; }
  int32_t StartPosition() const { return startPos_; }
  int32_t NextOffset() const { return nextOffset_; }
  void SetNextOffset(int32_t offset) { nextOffset_ = offset; }
  void SetBlockSize(int32_t bytes) { blockSize_ = bytes > 0 ? bytes : kDefaultBlockSize; }
  int32_t BlockSize() const { return blockSize_; }
  // The bytes held: storage offsets HeldStart() to HeldEnd().
  const uint8_t* Data() const { return buffer_.GetData(); }
  int32_t HeldStart() const { return heldStart_; }
  int32_t HeldEnd() const { return heldEnd_; }

private:
  // n bytes, or -1 when the data end first.
  int16_t ReadBytes(uint8_t* out, int n);

  QonZStorage* storage_ = nullptr;
  int32_t startPos_ = 0;
  QonZBuffer<uint8_t> buffer_;
  int32_t heldStart_ = 0;
  int32_t heldEnd_ = 0;
  int32_t blockSize_ = kDefaultBlockSize;
  int32_t nextOffset_ = 0;
};
