// Per-site keyboard readers. The system's asynchronous key query hands a
// press to whichever caller asks first; a reader keeps every press that
// another reader took from the system until its own owner asks, so each
// polling loop (Escape to stop, a held modifier) sees every press.
//
// Readers may be made, destroyed and asked on any thread, also during
// static start-up.
#pragma once

#include <atomic>
#include <cstdint>

class QonZAsyncKeyState {
public:
  QonZAsyncKeyState();
  ~QonZAsyncKeyState();
  QonZAsyncKeyState(const QonZAsyncKeyState&) = delete;
  QonZAsyncKeyState& operator=(const QonZAsyncKeyState&) = delete;

  // The state in the system query's form: bit 15 while the key is down,
  // bit 0 when it was pressed since this reader last asked. Codes outside
  // 0..255 answer 0.
  int16_t GetKeyState(int32_t key);

private:
  static constexpr int kKeys = 256;
  friend struct QonZAsyncKeyStateList;

  // Bit 0 of an entry: a press since this reader last asked. Other readers
  // set it (or-fetch) while the owner reads and clears it (exchange).
  std::atomic<uint8_t>* table_;
};
