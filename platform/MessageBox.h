// Message boxes go through one process-wide handler. The default handler,
// used in tests and batch runs, records the message and returns the
// default answer at once instead of blocking; a user interface installs a
// handler that shows the box.
#pragma once

#include <cstdint>

namespace plat {

// Warning is the exclamation icon.
enum class MessageIcon { None, Information, Warning, Stop, Question };

enum MessageAnswer : int32_t { kAnswerOk = 1, kAnswerCancel = 2, kAnswerRetry = 4, kAnswerYes = 6, kAnswerNo = 7 };

// The button sets of a box, left to right.
enum class MessageButtons : int32_t { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };

// One box: caption and text in UTF-8, the icon, the buttons and which of
// them (1, 2 or 3) is the default.
struct MessageBoxRequest {
  const char* text = "";
  const char* caption = "";
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  int32_t defaultButton = 1;
};

// How many buttons a set has and the answer of button i (1-based; the last
// one for a number outside the set).
int32_t ButtonCount(MessageButtons buttons);
int32_t AnswerOfButton(MessageButtons buttons, int32_t button);
// The answer of the request's default button.
inline int32_t DefaultAnswer(const MessageBoxRequest& r) { return AnswerOfButton(r.buttons, r.defaultButton); }

using MessageBoxHandler = int32_t (*)(const char* text, const char* caption, MessageIcon icon,
                                      int32_t defaultAnswer);
using MessageBoxRequestHandler = int32_t (*)(const MessageBoxRequest& request);

// Null puts the recording handler back. A request handler, when set, takes
// every box; otherwise a plain handler gets the default answer.
void SetMessageBoxHandler(MessageBoxHandler handler);
void SetMessageBoxRequestHandler(MessageBoxRequestHandler handler);
// Shows (or records) one message; the handler's answer.
int32_t ShowMessageBox(const char* text, const char* caption, MessageIcon icon,
                       int32_t defaultAnswer = kAnswerOk);
int32_t ShowMessageBox(const MessageBoxRequest& request);

// The recording handler keeps the last few messages in fixed buffers, so it
// allocates nothing and may be reached from a fault handler. Texts longer
// than a buffer are cut.
constexpr int kRecordedMessages = 8;
constexpr int kRecordedMessageBytes = 1024;
// Messages recorded since the last clear (may exceed kRecordedMessages).
int32_t RecordedMessageCount();
// The text of recorded message i counted from the oldest kept one; "" when
// i is outside what is kept.
const char* RecordedMessage(int32_t i);
MessageIcon RecordedMessageIcon(int32_t i);
const char* RecordedMessageCaption(int32_t i);
MessageButtons RecordedMessageButtons(int32_t i);
int32_t RecordedMessageDefaultButton(int32_t i);
void ClearRecordedMessages();

}  // namespace plat
