// An absolute file path: a folder and a file name, optionally with the
// item-ID list of the file itself. Fills itself from a text through full-path
// resolution, gives the text file-system calls take, renames the file it
// names (never over an existing file) and opens it as a byte storage.
#pragma once

#include "QonBasicLibs/QonY/QonYAbsoluteFolder.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/core/QonZStorageFile.h"

class QonYPathSpecA : public QonYPathSpecBase {
public:
  // Room of a resolved full path, terminator included.
  static constexpr int kMaxFullPath = 512;

  QonYPathSpecA() = default;
  QonYPathSpecA(const QonYPathSpecA& other);
  QonYPathSpecA(const QonYPathSpecDirA& folder, const QonYPathSpecR& relative);
  QonYPathSpecA(const QonYPathSpecDirA& folder, const QonYPathSpecFile& file);
  QonYPathSpecA& operator=(const QonYPathSpecA& other) {
    Copy(other);
    return *this;
  }
  ~QonYPathSpecA() override;

  virtual void Copy(const QonYPathSpecA& other);
  // True when neither is valid; else same folder and equal file.
  virtual bool IsEqual(const QonYPathSpecA& other) const;
  bool IsNotEqual(const QonYPathSpecA& other) const { return !IsEqual(other); }
  // Path comparison of the base-name paths (extensions ignored).
  virtual int Compare(const QonYPathSpecA& other) const;
  virtual bool IsValid() const;
  // Folder text, "/", file text; with a limit the file text is kept and the
  // folder gets the room it leaves.
  virtual void GetPathText(QonZStringEx2& out, int limit = kNoLimit) const;
  virtual int16_t SetText(const char* text) { return SetPath(text); }
  // The folder's stored text followed by the file name.
  virtual int16_t GetStoredText(QonZStringEx2& out) const;
  // Holds a copy of the list and, when it names a file-system path, takes
  // that path. 0; -1 when no copy can be made or the path cannot be set.
  virtual int16_t SetItemIDList(const QonYshShellItemIDList* list);
  // Resolves the text against the current folder ("." and ".." removed) and
  // splits it at its last "/"; -1 when the full path cannot be formed, is
  // longer than kMaxFullPath - 1 bytes or has no "/". Null clears.
  virtual int16_t SetPath(const char* text);
  // Renames the file to the target's full path; -1 on any failure,
  // including a target that exists (it is never replaced).
  virtual int16_t RenameTo(const QonYPathSpecA& target) const;
  virtual void Clear();
  virtual int16_t SetFileName(const char* name);
  virtual QonZStringEx2 GetFileName() const { return file_.GetFileName(); }
  virtual int16_t SetFileBaseName(const char* base);
  // The base name, after the folder text and "/" when withFolder is set and
  // the folder is valid.
  virtual void GetBaseNamePath(QonZStringEx2& out, bool withFolder) const;
  virtual int16_t SetFileKind(const QonYPathSpecFileKind& kind);
  virtual QonYPathSpecFileKind GetFileKind() const { return file_.GetKind(); }
  virtual int16_t SetKindCode(int32_t code) { return file_.SetKindCode(code); }
  virtual int32_t GetKindCode() const { return file_.GetKindCode(); }
  virtual QonYPathSpecFile GetFile() const { return file_; }
  // A copy of the folder part; a path held as a list first gives its folder
  // part the list's parent.
  virtual void GetFolder(QonYPathSpecDirA& out);
  // The file-system text of the path; empty when the folder is not valid.
  // Valid until the next call or change of this path.
  virtual const char* GetFullPathText() const;
  // Gives the holder a file storage for the path: 0, or -1 when none can be
  // made.
  virtual int16_t OpenStorage(QonZObjRef& holder) const;
  virtual QonZStorageFile* CreateStorage() const;

  const QonYshShellItemIDList* GetItemIDList() const { return list_; }
  bool IsFromItemIDList() const { return fromList_; }

private:
  void DropList();

  QonYPathSpecDirA folder_;
  QonYPathSpecFile file_;
  mutable QonZStringEx2 full_;
  QonYshShellItemIDList* list_ = nullptr;
  bool fromList_ = false;
};
