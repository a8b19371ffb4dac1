// Path specification holding one text in stored form.
#pragma once

#include "QonBasicLibs/QonY/QonYPathBase.h"

class QonYPathSpecString : public QonYPathSpecBase {
public:
  QonYPathSpecString() = default;
  QonYPathSpecString(const QonYPathSpecString& other) : QonYPathSpecBase(other), text_(other.text_) {}
  QonYPathSpecString& operator=(const QonYPathSpecString& other) {
    Copy(other);
    return *this;
  }

  virtual void Copy(const QonYPathSpecString& other);
  // The texts compare equal with ASCII letters folded.
  virtual bool IsEqual(const QonYPathSpecString& other) const;
  bool IsNotEqual(const QonYPathSpecString& other) const { return !IsEqual(other); }
  virtual bool IsValid() const;
  // The display form cut to limit bytes (no cut for a negative limit).
  virtual void GetText(QonZStringEx2& out, int limit = kNoLimit) const;
  // Stores the text in stored form; null empties it. Returns 0.
  virtual int16_t SetText(const char* text);
  // The stored text unchanged. Returns 0.
  virtual int16_t GetStoredText(QonZStringEx2& out) const;

protected:
  QonZStringEx2 text_;
};
