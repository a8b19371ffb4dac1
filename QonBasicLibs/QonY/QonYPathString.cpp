// Path specification holding one text.
#include "QonBasicLibs/QonY/QonYPathString.h"

#include "QonBasicLibs/core/QonZPathText.h"

// Keeps one path text in stored form: SetText normalises on the way in, GetText derives the cut
// display form on the way out, and GetStoredText bypasses that step.
void QonYPathSpecString::Copy(const QonYPathSpecString& other) {
  CopyBaseState(other);
  if (&other != this) text_ = other.text_;
}

bool QonYPathSpecString::IsEqual(const QonYPathSpecString& other) const {
  QonZStringEx2 mine(text_);
  QonZStringEx2 theirs(other.text_);
  return TextsEqual(mine.GetString(), theirs.GetString());
}

bool QonYPathSpecString::IsValid() const { return text_.GetLength() > 0; }

void QonYPathSpecString::GetText(QonZStringEx2& out, int limit) const {
  QonZStringEx2 copy(text_);
  out = CutHead(DisplayForm(copy.GetString()).GetString(), limit);
}

int16_t QonYPathSpecString::SetText(const char* text) {
  // Filled apart from text_, so a pointer into the current text is still readable while it is
  // normalised.
  QonZStringEx2 stored;
  if (text) NormalizePathText(stored, text);
  text_ = stored;
  return 0;
}

int16_t QonYPathSpecString::GetStoredText(QonZStringEx2& out) const {
  out = text_;
  return 0;
}
