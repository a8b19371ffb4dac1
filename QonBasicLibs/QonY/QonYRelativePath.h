// A relative path: a relative folder and a file name.
#pragma once

#include "QonBasicLibs/QonY/QonYRelativeFolder.h"

class QonYPathSpecR : public QonYPathSpecBase {
public:
  QonYPathSpecR() = default;
  QonYPathSpecR(const QonYPathSpecDirR& folder, const QonYPathSpecFile& file) : folder_(folder), file_(file) {}
  QonYPathSpecR(const QonYPathSpecR& other) = default;
  QonYPathSpecR& operator=(const QonYPathSpecR& other) {
    Copy(other);
    return *this;
  }

  virtual void Copy(const QonYPathSpecR& other);
  virtual bool IsEqual(const QonYPathSpecR& other) const;
  bool IsNotEqual(const QonYPathSpecR& other) const { return !IsEqual(other); }
  // The file part is valid.
  virtual bool IsValid() const { return file_.IsValid(); }
  // Folder display text, "/" and the file text (no separator when the
  // folder is empty); with a limit the file text is kept and the folder
  // gets the room it leaves.
  virtual void GetText(QonZStringEx2& out, int limit = kNoLimit) const;
  virtual int16_t SetText(const char* text) { return SetPathText(text); }
  virtual int16_t GetStoredText(QonZStringEx2& out) const;
  // The text after the last "/" sets the file; the text up to it, when
  // present, the folder (else the folder stays). Returns 0.
  virtual int16_t SetPathText(const char* text);
  virtual QonYPathSpecFile GetFile() const { return file_; }
  virtual QonYPathSpecDirR GetFolder() const { return folder_; }

private:
  QonYPathSpecDirR folder_;
  QonYPathSpecFile file_;
};
