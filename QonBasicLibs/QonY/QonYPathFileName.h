// A file name: the base name (the name without its extension) as the text,
// and the kind holding the extension. Copy, IsEqual and IsValid of the text
// look at the base name only; CopyFile and IsEqualFile at both parts.
#pragma once

#include "QonBasicLibs/QonY/QonYPathFileKind.h"
#include "QonBasicLibs/QonY/QonYPathString.h"

class QonYPathSpecFile : public QonYPathSpecString {
public:
  QonYPathSpecFile() = default;
  explicit QonYPathSpecFile(const char* fileName) { SetFileName(fileName); }
  QonYPathSpecFile(const QonYPathSpecFile& other) = default;
  QonYPathSpecFile& operator=(const QonYPathSpecFile& other) {
    CopyFile(other);
    return *this;
  }

  // The base name's display form followed by the extension; with a limit
  // the extension is kept and the base name gets the room it leaves.
  void GetText(QonZStringEx2& out, int limit = kNoLimit) const override;
  int16_t SetText(const char* text) override { return SetFileName(text); }
  int16_t GetStoredText(QonZStringEx2& out) const override;

  virtual void CopyFile(const QonYPathSpecFile& other);
  virtual bool IsEqualFile(const QonYPathSpecFile& other) const;
  // Splits at the last "." into base name and extension (kept with its
  // dot). Returns 0.
  virtual int16_t SetFileName(const char* name);
  virtual QonZStringEx2 GetFileName() const;
  virtual int16_t SetBaseName(const char* text) { return QonYPathSpecString::SetText(text); }
  virtual QonZStringEx2 GetBaseName() const { return text_; }
  virtual int16_t SetKind(const QonYPathSpecFileKind& kind);
  virtual QonYPathSpecFileKind GetKind() const { return kind_; }
  virtual int16_t SetKindCode(int32_t code) { return kind_.SetKindCode(code); }
  virtual int32_t GetKindCode() const { return kind_.GetKindCode(); }
  virtual void Clear();
  virtual void ClearKind() { kind_.Clear(); }

private:
  QonYPathSpecFileKind kind_;
};
