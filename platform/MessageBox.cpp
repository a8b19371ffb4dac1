// The message-box hand-off and its recording default handler.
#include "platform/MessageBox.h"

#include <atomic>
#include <cstring>

#include "platform/Threads.h"

namespace plat {
namespace {

struct Recorded {
  char text[kRecordedMessageBytes];
  MessageIcon icon;
};

std::atomic<MessageBoxHandler> g_handler{nullptr};
std::atomic<bool> g_lock{false};
Recorded g_recorded[kRecordedMessages];
int32_t g_count = 0;

struct RecordLock {
  RecordLock() {
    while (g_lock.exchange(true, std::memory_order_acquire)) YieldThread();
  }
  ~RecordLock() { g_lock.store(false, std::memory_order_release); }
};

int32_t RecordMessage(const char* text, const char*, MessageIcon icon, int32_t defaultAnswer) {
  RecordLock lock;
  Recorded& r = g_recorded[g_count % kRecordedMessages];
  size_t n = text ? std::strlen(text) : 0;
  if (n >= sizeof r.text) n = sizeof r.text - 1;
  if (n) std::memcpy(r.text, text, n);
  r.text[n] = 0;
  r.icon = icon;
  ++g_count;
  return defaultAnswer;
}

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { g_handler.store(handler); }

int32_t ShowMessageBox(const char* text, const char* caption, MessageIcon icon, int32_t defaultAnswer) {
  MessageBoxHandler h = g_handler.load();
  return (h ? h : RecordMessage)(text, caption, icon, defaultAnswer);
}

int32_t RecordedMessageCount() {
  RecordLock lock;
  return g_count;
}

const char* RecordedMessage(int32_t i) {
  RecordLock lock;
  int32_t kept = g_count < kRecordedMessages ? g_count : kRecordedMessages;
  if (i < 0 || i >= kept) return "";
  return g_recorded[(g_count - kept + i) % kRecordedMessages].text;
}

MessageIcon RecordedMessageIcon(int32_t i) {
  RecordLock lock;
  int32_t kept = g_count < kRecordedMessages ? g_count : kRecordedMessages;
  if (i < 0 || i >= kept) return MessageIcon::None;
  return g_recorded[(g_count - kept + i) % kRecordedMessages].icon;
}

void ClearRecordedMessages() {
  RecordLock lock;
  g_count = 0;
}

}  // namespace plat
