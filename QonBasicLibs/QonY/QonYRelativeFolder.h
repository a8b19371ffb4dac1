// A relative folder in stored form, ending with "/" whenever not empty.
#pragma once

#include "QonBasicLibs/QonY/QonYPathFileName.h"

class QonYPathSpecR;

class QonYPathSpecDirR : public QonYPathSpecString {
public:
  QonYPathSpecDirR() = default;
  QonYPathSpecDirR(const QonYPathSpecDirR& other) = default;
  QonYPathSpecDirR& operator=(const QonYPathSpecDirR& other) {
    Copy(other);
    return *this;
  }

  int16_t SetText(const char* text) override { return SetFolderText(text); }
  // Stored form with one "/" appended when missing (an empty text stays
  // empty). Returns 0.
  virtual int16_t SetFolderText(const char* text);
  virtual QonYPathSpecR AppendFile(const QonYPathSpecFile& file) const;
  // This folder followed by the other.
  virtual QonYPathSpecDirR AppendFolder(const QonYPathSpecDirR& other) const;
};
