// An absolute folder, named by a file-system text in stored form (ending
// with "/"), by an item-ID list for places that have no file-system path, or
// by both. Its stored-record text (for the settings) is a "0" record of the
// folder text and a "1" record of the list's hexadecimal text, each record
// being a type character, three hexadecimal length digits and the payload.
#pragma once

#include "QonBasicLibs/QonY/QonYRelativePath.h"
#include "QonBasicLibs/QonY/QonYshShellItemIDList.h"

class QonYPathSpecA;

class QonYPathSpecDirA : public QonYPathSpecString {
public:
  QonYPathSpecDirA() = default;
  QonYPathSpecDirA(const QonYPathSpecDirA& other);
  QonYPathSpecDirA& operator=(const QonYPathSpecDirA& other) {
    CopyFolder(other);
    return *this;
  }
  ~QonYPathSpecDirA() override;

  // True when neither is valid, else when the texts compare equal.
  bool IsEqual(const QonYPathSpecString& other) const override;
  bool IsValid() const override;
  // With a limit of 3 or more a longer display text becomes "..." and its
  // tail; a limit of 0 to 2 gives the empty text.
  void GetText(QonZStringEx2& out, int limit = kNoLimit) const override;
  // Reads the stored-record form: 0; -1 for an empty text, an unknown record
  // type or a list whose hexadecimal text is refused (the folder stays
  // empty). A record that runs past the text leaves the folder empty with 0.
  int16_t SetText(const char* text) override;
  int16_t GetStoredText(QonZStringEx2& out) const override;

  virtual void CopyFolder(const QonYPathSpecDirA& other);
  bool IsDifferentFolder(const QonYPathSpecDirA& other) const { return !IsSameFolder(other); }
  // Texts when this folder has one, else the lists when both have one.
  virtual bool IsSameFolder(const QonYPathSpecDirA& other) const;
  // Holds a copy of the list (none for null) and empties the text. Returns 0.
  virtual int16_t SetItemIDList(const QonYshShellItemIDList* list);
  const QonYshShellItemIDList* GetItemIDList() const { return list_; }
  // Stored form with one trailing "/"; a held list stays; null clears.
  virtual int16_t SetFolderText(const char* text);
  virtual void Clear();
  virtual QonYPathSpecA AppendRelativePath(const QonYPathSpecR& relative) const;
  virtual QonYPathSpecA AppendFile(const QonYPathSpecFile& file) const;
  virtual QonYPathSpecDirA AppendFolder(const QonYPathSpecDirR& relative) const;
  // The file-system text: the display form of the text, else the list's
  // path, else empty. Valid until the next call or change of this folder.
  virtual const char* GetFolderText() const;
  // True when the folder exists or was made with its parents.
  virtual bool CreateIfMissing() const;

private:
  // The text, or the list's path in stored form.
  QonZStringEx2 BaseStoredText() const;

  mutable QonZStringEx2 display_;
  QonYshShellItemIDList* list_ = nullptr;
};
