// The message-box hand-off and its recording default handler.
#include "platform/MessageBox.h"

#include <atomic>
#include <cstring>

#include "platform/Threads.h"

namespace plat {
namespace {

struct Recorded {
  char text[kRecordedMessageBytes];
  char caption[256];
  MessageIcon icon;
  MessageButtons buttons;
  int32_t defaultButton;
};

// Handlers may be exchanged while other threads show boxes. Each call loads a pointer once, so the
// pointer it tested is the one it calls.
std::atomic<MessageBoxHandler> g_handler{nullptr};
std::atomic<MessageBoxRequestHandler> g_requestHandler{nullptr};
std::atomic<bool> g_lock{false};
Recorded g_recorded[kRecordedMessages];
int32_t g_count = 0;

// Holds the spin flag for one scope. It guards the ring and its count, is not recursive, and must
// not be taken again by code already under it such as Kept.
struct RecordLock {
  RecordLock() {
    while (g_lock.exchange(true, std::memory_order_acquire)) YieldThread();
  }
  ~RecordLock() { g_lock.store(false, std::memory_order_release); }
};

// Copies a text into a fixed buffer, cut to fit.
template <size_t N>
void CopyCut(char (&out)[N], const char* text) {
  size_t n = text ? std::strlen(text) : 0;
  // One place is left for the terminator: a caption buffer of 256 keeps at most 255 bytes.
  if (n >= N) n = N - 1;
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
}

int32_t Record(const MessageBoxRequest& q, int32_t answer) {
  RecordLock lock;
  // g_count runs on past the ring size and its remainder picks the slot, so the ninth message
  // (g_count 8) overwrites slot 0, the oldest.
  Recorded& r = g_recorded[g_count % kRecordedMessages];
  CopyCut(r.text, q.text);
  CopyCut(r.caption, q.caption);
  r.icon = q.icon;
  r.buttons = q.buttons;
  r.defaultButton = q.defaultButton;
  ++g_count;
  return answer;
}

// The kept record i, null outside what is kept; under the lock.
const Recorded* Kept(int32_t i) {
  int32_t kept = g_count < kRecordedMessages ? g_count : kRecordedMessages;
  if (i < 0 || i >= kept) return nullptr;
  // After 10 messages 8 are kept, and i = 0 gives (10 - 8 + 0) % 8 = slot 2, the oldest one left.
  return &g_recorded[(g_count - kept + i) % kRecordedMessages];
}

}  // namespace

int32_t ButtonCount(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok: return 1;
    case MessageButtons::YesNoCancel: return 3;
    default: return 2;
  }
}

int32_t AnswerOfButton(MessageButtons buttons, int32_t button) {
  // Rows stand in the order of MessageButtons, whose value is the index, so a new set needs a row
  // here and a look at ButtonCount. Shorter sets repeat their last answer to fill the row.
  static const int32_t answers[][3] = {
      {kAnswerOk, kAnswerOk, kAnswerOk},
      {kAnswerOk, kAnswerCancel, kAnswerCancel},
      {kAnswerYes, kAnswerNo, kAnswerNo},
      {kAnswerYes, kAnswerNo, kAnswerCancel},
      {kAnswerRetry, kAnswerCancel, kAnswerCancel},
  };
  int32_t n = ButtonCount(buttons);
  // For YesNoCancel, button 0 or 5 becomes 3 and so answers kAnswerCancel.
  int32_t i = button < 1 || button > n ? n : button;
  return answers[int32_t(buttons)][i - 1];
}

namespace {

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { g_handler.store(handler); }
void SetMessageBoxRequestHandler(MessageBoxRequestHandler handler) { g_requestHandler.store(handler); }

int32_t ShowMessageBox(const char* text, const char* caption, MessageIcon icon, int32_t defaultAnswer) {
  // This form knows no button set, so a request handler sees a single OK button and is not told
  // defaultAnswer. Null texts become "" in the request, while a plain handler gets the pointers as
  // they came.
  MessageBoxRequest r{text ? text : "", caption ? caption : "", icon, MessageButtons::Ok, 1};
  if (MessageBoxRequestHandler h = g_requestHandler.load()) return h(r);
  if (MessageBoxHandler h = g_handler.load()) return h(text, caption, icon, defaultAnswer);
  return Record(r, defaultAnswer);
}

int32_t ShowMessageBox(const MessageBoxRequest& request) {
  if (MessageBoxRequestHandler h = g_requestHandler.load()) return h(request);
  // A plain handler cannot be told the buttons; it gets only the default's answer, for example
  // kAnswerNo for YesNo with default button 2.
  if (MessageBoxHandler h = g_handler.load())
    return h(request.text, request.caption, request.icon, DefaultAnswer(request));
  return Record(request, DefaultAnswer(request));
}

int32_t RecordedMessageCount() {
  RecordLock lock;
  return g_count;
}

const char* RecordedMessage(int32_t i) {
  RecordLock lock;
  const Recorded* r = Kept(i);
  return r ? r->text : "";
}

const char* RecordedMessageCaption(int32_t i) {
  RecordLock lock;
  const Recorded* r = Kept(i);
  return r ? r->caption : "";
}

MessageIcon RecordedMessageIcon(int32_t i) {
  RecordLock lock;
  const Recorded* r = Kept(i);
  return r ? r->icon : MessageIcon::None;
}

MessageButtons RecordedMessageButtons(int32_t i) {
  RecordLock lock;
  const Recorded* r = Kept(i);
  return r ? r->buttons : MessageButtons::Ok;
}

int32_t RecordedMessageDefaultButton(int32_t i) {
  RecordLock lock;
  const Recorded* r = Kept(i);
  return r ? r->defaultButton : 0;
}

void ClearRecordedMessages() {
  RecordLock lock;
  // The texts stay in their slots, but with a count of 0 Kept finds nothing for any index.
  g_count = 0;
}

}  // namespace plat
