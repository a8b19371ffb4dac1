// Buffered byte reader of the codec. A reader pulls blocks of bytes from its
// source reader's Read; a reader without source only reads what its buffer
// holds. A borrowed buffer belongs to someone else: it is never refilled and
// never freed. Every decoder class derives from it and is itself the source
// of the child reader through which its parsing runs.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjContents.h"

class QonBHJReadBuffer : public QonZObjContents {
public:
  static constexpr int32_t kSourceBufferSize = 8192;

  // Without source: an own buffer of 1 byte. With a source: an own buffer of
  // 8192 bytes, unless share is set and the source's buffer is borrowed; the
  // new reader then takes over that buffer and its position and is itself
  // marked borrowed. Throws 0x1005 when memory runs out.
  explicit QonBHJReadBuffer(QonBHJReadBuffer* source = nullptr, bool share = false);
  ~QonBHJReadBuffer() override;
  QonBHJReadBuffer(const QonBHJReadBuffer&) = delete;
  QonBHJReadBuffer& operator=(const QonBHJReadBuffer&) = delete;

  virtual uint32_t ReadByte();
  // Two bytes, big-endian.
  virtual uint32_t ReadWord();
  // Copies count bytes (skips them with a null destination); returns count.
  // Throws 0x2005 when the data end first.
  virtual int32_t Read(void* destination, int32_t count);
  // A new reader with this object as source, not sharing; null without memory.
  virtual QonBHJReadBuffer* CreateReader();

  // Frees an own buffer and reads the caller's block in place (borrowed).
  void BorrowBuffer(const uint8_t* data, int32_t size);
  // Lets go of the buffer (freeing an own one); reading then ends at once.
  void DropBuffer() { FreeBuffer(); }
  bool IsBorrowed() const { return borrowed != 0; }
  // Bytes still buffered.
  int32_t Buffered() const { return static_cast<int32_t>(end - cursor); }

  const uint8_t* end = nullptr;
  const uint8_t* cursor = nullptr;
  uint8_t pushedMarker = 0;  // handed back by the bit reader; only NextMarker takes it
  uint8_t* buffer = nullptr;
  QonBHJReadBuffer* source = nullptr;
  int32_t capacity = 0;
  uint8_t borrowed = 0;

protected:
  // Refills an empty buffer from the source; throws 0x2005 when borrowed,
  // without source, or when the source gives nothing.
  void Refill();
  // Takes over a block of memory as the buffer (owned or borrowed).
  void SetBlock(uint8_t* data, int32_t size, bool isBorrowed);
  void FreeBuffer();
};
