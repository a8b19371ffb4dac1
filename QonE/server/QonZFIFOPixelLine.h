// A queue of line buffers in three lists: filled lines (oldest first), free
// buffers, and buffers handed out for filling. Lines move between the lists
// and are never copied (free buffers handed out most recently released
// first). The line-buffered filter keeps its window of source
// lines in one; the pipelining node shares one between a producer and a
// consumer thread.
//
// Every operation takes the FIFO's one-byte lock (and each list's own byte
// around its changes), so producer and consumer may call any of them at the
// same time. The status is atomic: 0 while running; a stop (0xB5C8) or any
// other stored status is answered by every later request.
//
// A buffer handed out by GetFree belongs to the caller until it is Put; a
// pointer from GetLine stays valid while its line is filled, that is until
// the consumer Releases it (only the consumer releases).
#pragma once

#include <atomic>
#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZList.h"
#include "QonBasicLibs/core/QonZListElement.h"

// A list node owning one line buffer.
template <class T>
class QonZFIFOPixelLineElement : public QonZListElement {
public:
  QonZFIFOPixelLineElement() = default;
  ~QonZFIFOPixelLineElement() override = default;

  QonZBuffer<T> buffer;
};

class QonZFIFOPixelLine {
public:
  static constexpr int16_t kStopped = static_cast<int16_t>(0xB5C8);

  QonZFIFOPixelLine() = default;
  ~QonZFIFOPixelLine() { Clear(); }
  QonZFIFOPixelLine(const QonZFIFOPixelLine&) = delete;
  QonZFIFOPixelLine& operator=(const QonZFIFOPixelLine&) = delete;

  // Status 0, every element deleted, then count free buffers of the size.
  // 0xFFFF when an element or buffer cannot be made (those made stay).
  int16_t Allocate(int32_t count, int32_t bytes);
  // A free buffer moves to the in-use list and is handed out: 0; 1 when none
  // is free; 0xFFFF for an element without buffer; a stored status as is.
  int16_t GetFree(uint8_t** data);
  // The in-use buffer joins the filled lines as the newest: 0 (0xFFFF when
  // it is not in use). Null deletes every buffer in use and stops the FIFO.
  int16_t Put(uint8_t* data);
  // The stored status; else 1 when fewer than n lines are filled, 0 when at
  // least n are.
  int16_t Check(int32_t n);
  // The k-th filled line from the oldest (k >= 0) or from the newest (k < 0:
  // -1 the newest); null outside the list.
  uint8_t* GetLine(int32_t k);
  // n > 0: the n oldest filled lines become free (0xFFFF and nothing moved
  // when fewer are filled); 0: nothing; n < 0: stops the FIFO. 0.
  int16_t Release(int32_t n);
  // Deletes every element of the three lists.
  void Clear();

  int16_t GetStatus() const { return status_.load(std::memory_order_acquire); }
  int32_t GetFilledCount();
  int32_t GetFreeCount();

private:
  using Element = QonZFIFOPixelLineElement<uint8_t>;

  // Each list with its own lock byte.
  struct LockedList {
    QonZList list;
    uint8_t lock = 0;
  };
  // Moves from's head to the head of to.
  static void MoveHeadToFront(LockedList& from, LockedList& to);
  static void DeleteAll(LockedList& l);

  LockedList filled_;
  LockedList free_;
  LockedList inUse_;
  std::atomic<int16_t> status_{0};
  uint8_t lock_ = 0;
};
