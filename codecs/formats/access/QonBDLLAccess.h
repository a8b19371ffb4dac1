// The loader of codec plug-in libraries and the base of every chooser: it
// keeps search folders and a file-name pattern, loads the libraries that
// match through their seven entry points, and keeps one class entry per
// class name. Objects are made and taken back by a flat class index.
//
// Libraries are code that runs in this process, so they load only from the
// program folder (plat::ProgramFolder) by full path: folders and files that
// resolve outside it, that group or others may write, or that belong to
// another user than the process's or root, are refused.
#pragma once

#include <cstdint>

#include "codecs/formats/access/QonBDLL.h"
#include "codecs/formats/devices/QonBSplitPath.h"

class QonBDLLAccess {
public:
  QonBDLLAccess() = default;
  virtual ~QonBDLLAccess();
  QonBDLLAccess(const QonBDLLAccess&) = delete;
  QonBDLLAccess& operator=(const QonBDLLAccess&) = delete;

  // 0; -2 out of memory; -1 refused, not loadable or no plug-in; ProcOpen's
  // status when it refuses.
  virtual int16_t AddLibrary(const QonBSplitPath* file);
  // 0; -2 out of memory; -1 when the folder is refused.
  virtual int16_t AddSearchFolder(const QonBSplitPath* folder);
  // Unloads everything and loads the libraries of every search folder
  // again (the folder added last first); -1 when a listing cannot be closed.
  virtual int16_t Rescan();
  virtual int32_t GetClassCount();
  virtual int16_t GetLibraryPath(int32_t index, QonBSplitPath* out);
  virtual QonBDLL* CreateObject(int32_t index);
  virtual int32_t DeleteObject(QonBDLL* object);
  virtual int16_t SetPattern(const QonBSplitPath* pattern);

  // Number of plug-in class entries, whatever GetClassCount of a chooser says.
  int32_t GetPluginClassCount() const;

protected:
  struct LibraryRecord;
  struct ClassEntry;
  struct FolderNode;

  int16_t AddClassEntry(ClassEntry* entry);
  void RemoveClassEntry(int32_t position);
  ClassEntry* EntryAt(int32_t index) const;
  // The common core of AddLibrary and Rescan for one path.
  int16_t LoadOne(const char* path);
  void UnloadAll();

  ClassEntry* classes_ = nullptr;
  FolderNode* folders_ = nullptr;
  LibraryRecord* libraries_ = nullptr;
  QonBSplitPath* pattern_ = nullptr;
};

// Case-insensitive match of a file name against a pattern of "*" and "?"
// (ASCII case only); "*.*" matches every name, as the system search did.
bool QonBMatchFileName(const char* pattern, const char* name);
