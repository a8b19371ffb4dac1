// Message boxes go through one process-wide handler. The default handler,
// used in tests and batch runs, records the message and returns the
// default answer at once instead of blocking; a user interface installs a
// handler that shows the box.
#pragma once

#include <cstdint>

namespace plat {

enum class MessageIcon { None, Information, Warning, Stop, Question };

enum MessageAnswer : int32_t { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

using MessageBoxHandler = int32_t (*)(const char* text, const char* caption, MessageIcon icon,
                                      int32_t defaultAnswer);

// Null puts the recording handler back.
void SetMessageBoxHandler(MessageBoxHandler handler);
// Shows (or records) one message; the handler's answer.
int32_t ShowMessageBox(const char* text, const char* caption, MessageIcon icon,
                       int32_t defaultAnswer = kAnswerOk);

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
void ClearRecordedMessages();

}  // namespace plat
