// Pipelining node: computes its source's lines ahead on a producer thread of
// its own. The producer pulls the upstream chain into a FIFO of line buffers
// (256 by default); the pulling thread takes finished lines from it. The node
// serves exactly the source's lines, in the source's format.
//
// The producer is started by the first BeginRect and woken once per
// rectangle by the first ReadLine; it sleeps between rectangles unless
// quit-thread-at-end is set (or the engine's develop-thread priority code is
// not 0: a lowered producer cannot be raised again, so it ends with its
// rectangle). A side that finds nothing to take asks for a batch (a quarter
// of the FIFO, at most 16 lines or buffers) and waits at most 1 ms at a time
// until the other side has made or freed that many.
// The FIFO status is the stop signal both ways: an early EndRect stops the
// producer at its next buffer request; a source failure stops the FIFO, and
// the consumer receives the source's status once the lines made before it
// are read (0xB5C8 when the FIFO stopped without one).
//
// The caller's progress object is attached to this node at every BeginRect
// (the source runs without one), one step per delivered line; ReadLine
// answers 1 when the user cancels.
#pragma once

#include <atomic>
#include <cstdint>

#include "QonBasicLibs/QonY/QonYOneShotThread.h"
#include "QonBasicLibs/core/QonZRect.h"
#include "QonE/server/QonEImageServerFilter.h"
#include "QonE/server/QonZFIFOPixelLine.h"
#include "platform/BinarySemaphore.h"

class QonEISThread : public QonEImageServerFilter, public QonYOneShotThread {
public:
  static constexpr int32_t kClassId = 0x154;

  // Both sides' counts and times (microseconds), read by the chain
  // manager's report while the producer may be writing them.
  struct Statistics {
    int32_t consumerLines = 0;
    int32_t consumerWaits = 0;
    int64_t consumerRetries = 0;
    int64_t consumerWaitTime = 0;
    int32_t producerLines = 0;
    int32_t producerStalls = 0;
    int64_t producerRetries = 0;
    int64_t producerStallTime = 0;
    int64_t producerJobTime = 0;
  };

  QonEISThread() = default;
  // Stops the FIFO, quits and joins the producer, then frees the buffers.
  ~QonEISThread() override;

  int32_t GetClassId() override { return kClassId; }
  int16_t BeginRect(const QonZRect* rect, QonZProgress* progress) override;
  int16_t ReadLine(void* line) override;
  int16_t EndRect() override;

  // Below 4: 0xFFFF and no change; else used from the next BeginRect. 0.
  // The FIFO holds that many lines, but never more than kFifoBytes of them
  // (and at least kLeastLines), so that wide pictures do not multiply its
  // memory.
  virtual int16_t SetFifoDepth(int32_t lines);
  static constexpr int64_t kFifoBytes = int64_t{4} << 20;
  static constexpr int32_t kLeastLines = 16;
  virtual int16_t SetQuitThreadAtEnd(bool quit);

  void GetStatistics(Statistics* out) const;

protected:
  // The producer loop over the rows of the open rectangle.
  int16_t DoJob() override;

private:
  static int64_t TicksToMicroseconds(int64_t ticks);

  QonZRect openRect_;
  QonZFIFOPixelLine fifo_;
  int32_t fifoDepth_ = 256;
  int32_t consumerRow_ = 0;
  uint8_t startPending_ = 0;
  uint8_t quitThreadAtEnd_ = 0;
  int32_t lineBytes_ = 0;
  std::atomic<uint8_t> lowered_{0};
  // The status the source failed with in this rectangle; 0 while none.
  std::atomic<int16_t> sourceFailure_{0};
  // A side that waits says how many lines (consumer) or free buffers
  // (producer) it waits for; the other side releases its semaphore once that
  // many are there, when the FIFO stops and at the end of the job. Waking
  // for a batch instead of every line keeps the two threads from switching
  // on every line when one is faster than the other.
  plat::Semaphore lineReady_{0, 1};
  plat::Semaphore bufferFree_{0, 1};
  std::atomic<int32_t> consumerWants_{0};
  std::atomic<int32_t> producerWants_{0};
  int32_t batch_ = 1;

  std::atomic<int32_t> consumerLines_{0};
  std::atomic<int32_t> consumerWaits_{0};
  std::atomic<int64_t> consumerRetries_{0};
  std::atomic<int64_t> consumerWaitTime_{0};
  std::atomic<int32_t> producerLines_{0};
  std::atomic<int32_t> producerStalls_{0};
  std::atomic<int64_t> producerRetries_{0};
  std::atomic<int64_t> producerStallTime_{0};
  std::atomic<int64_t> producerJobTime_{0};
};
