// The kind of a file: its extension with the leading "." (".tif"; empty when
// the name has none) and a kind code stored by callers that looked into the
// file (-1: not set). The code the extension names is GetKind; the stored
// code is independent of it.
#pragma once

#include "QonBasicLibs/QonY/QonYPathBase.h"

class QonYPathSpecFileKind : public QonYPathSpecBasicFunctions {
public:
  QonYPathSpecFileKind() = default;
  // Keeps the extension (null: empty) with the stored code -1.
  explicit QonYPathSpecFileKind(const char* extension) : extension_(extension ? extension : "") {}
  QonYPathSpecFileKind(const QonYPathSpecFileKind& other) = default;
  QonYPathSpecFileKind& operator=(const QonYPathSpecFileKind& other) = default;
  virtual ~QonYPathSpecFileKind() = default;

  virtual void Copy(const QonYPathSpecFileKind& other);
  // The extensions compare equal with ASCII letters folded; codes are not
  // compared.
  virtual bool IsEqual(const QonYPathSpecFileKind& other) const;
  bool IsNotEqual(const QonYPathSpecFileKind& other) const { return !IsEqual(other); }
  virtual void GetText(QonZStringEx2& out, int limit = kNoLimit) const;
  virtual int16_t SetText(const char* text) { return SetExtension(text); }
  virtual int16_t GetStoredText(QonZStringEx2& out) const;
  // Keeps the text unchanged (null: empty) and resets the stored code to -1.
  virtual int16_t SetExtension(const char* text);
  virtual QonZStringEx2 GetExtension() const { return extension_; }
  virtual void Clear() { SetExtension(nullptr); }
  // The code the extension names: 0 for none, -1 for an unknown one.
  virtual int32_t GetKind() const;
  virtual int16_t SetKindCode(int32_t code);
  virtual int32_t GetKindCode() const { return kindCode_; }

private:
  QonZStringEx2 extension_;
  int32_t kindCode_ = -1;
};
