// Plug-in loading: entry points, version check, class registration and the
// confinement of libraries to the program folder.
#include "codecs/formats/access/QonBDLLAccess.h"

#include <dirent.h>

#include <cstring>
#include <new>
#include <string>

#include "platform/DynamicLibrary.h"

// Loads codec plug-in libraries and turns the classes they offer into one flat, numbered list.
// Paths come straight from AddLibrary or from the search folders that Rescan walks, and both
// routes end in LoadOne, which resolves the entry points, opens the library and hands one
// ClassEntry per class to AddClassEntry. CreateObject and DeleteObject go from a flat index
// through EntryAt back to the library's own functions. Class entries point at library records and
// at code inside the modules, so they must be removed before the libraries are.
struct QonBDLLAccess::LibraryRecord {
  QonBDLLProcOpen procOpen = nullptr;
  QonBDLLProcClose procClose = nullptr;
  QonBDLLProcNum procNum = nullptr;
  QonBDLLProcNew procNew = nullptr;
  QonBDLLProcDel procDel = nullptr;
  QonBDLLProcSetHinstance procSetHinstance = nullptr;
  QonBSplitPath path;
  void* module = nullptr;
  LibraryRecord* next = nullptr;
  int32_t openCount = 0;
};

// One class on offer. The index is the library's own number for the class, not its place in the
// flat list; library is a borrowed pointer, while name is an owned new[] array that must be freed
// together with the entry.
struct QonBDLLAccess::ClassEntry {
  QonBDLLProcNum procNum = nullptr;
  QonBDLLProcNew procNew = nullptr;
  QonBDLLProcDel procDel = nullptr;
  QonBDLLProcSetHinstance procSetHinstance = nullptr;
  int32_t index = 0;
  LibraryRecord* library = nullptr;
  uint32_t version = 0;
  char* name = nullptr;
  ClassEntry* next = nullptr;
};

// A search folder; the file-name part of its path, when not empty, serves as a pattern for this
// folder alone.
struct QonBDLLAccess::FolderNode {
  FolderNode* next = nullptr;
  QonBSplitPath folder;
};

namespace {

constexpr int32_t kNameBufferBytes = 1024;  // larger than any class text may be
// 259 characters, which with the terminator fill the 260-byte class name capacity.
constexpr size_t kNameKept = QON_BDLL_CLASS_NAME_CAPACITY - 1;

template <typename T>
T Symbol(void* module, const char* name) {
  return reinterpret_cast<T>(plat::FindLibrarySymbol(module, name));
}

}  // namespace

QonBDLLAccess::~QonBDLLAccess() {
  UnloadAll();
  while (folders_) {
    FolderNode* next = folders_->next;
    delete folders_;
    folders_ = next;
  }
  delete pattern_;
}

// Classes go first because they borrow the library records. ProcClose must run before the module
// is freed, since its code lies in that module. Folders and pattern stay, so Rescan can load
// again.
void QonBDLLAccess::UnloadAll() {
  while (classes_) RemoveClassEntry(0);
  while (libraries_) {
    LibraryRecord* next = libraries_->next;
    if (libraries_->module) {
      if (libraries_->procClose) libraries_->procClose();
      plat::FreeDynamicLibrary(libraries_->module);
    }
    delete libraries_;
    libraries_ = next;
  }
}

// Until the record is linked into libraries_, each failure path must free it here; after that
// UnloadAll owns it. The caller has already checked the path.
int16_t QonBDLLAccess::LoadOne(const char* path) {
  LibraryRecord* rec = new (std::nothrow) LibraryRecord;
  if (rec == nullptr) return -2;
  rec->path.SetSplitPathText(path);
  rec->module = plat::LoadLibraryFromProgramFolder(path);
  if (rec->module == nullptr) {
    delete rec;
    return -1;
  }
  int16_t status = -1;
  // Frees the module before the record that holds its handle, and passes the status through so
  // that callers can return it in one step.
  auto fail = [&](int16_t s) {
    plat::FreeDynamicLibrary(rec->module);
    delete rec;
    return s;
  };
  rec->procOpen = Symbol<QonBDLLProcOpen>(rec->module, "QonBDLLAccess_ProcOpen");
  if (!rec->procOpen) return fail(status);
  rec->procClose = Symbol<QonBDLLProcClose>(rec->module, "QonBDLLAccess_ProcClose");
  if (!rec->procClose) return fail(status);
  rec->procNum = Symbol<QonBDLLProcNum>(rec->module, "QonBDLLAccess_ProcNum");
  if (!rec->procNum) return fail(status);
  rec->procNew = Symbol<QonBDLLProcNew>(rec->module, "QonBDLLAccess_ProcNew");
  if (!rec->procNew) return fail(status);
  rec->procDel = Symbol<QonBDLLProcDel>(rec->module, "QonBDLLAccess_ProcDel");
  if (!rec->procDel) return fail(status);
  // The library learns its own handle before it is asked anything else.
  rec->procSetHinstance = Symbol<QonBDLLProcSetHinstance>(rec->module, "QonBDLLAccess_ProcSetHinstance");
  if (rec->procSetHinstance) rec->procSetHinstance(rec->module);
  QonBDLLProcVer procVer = Symbol<QonBDLLProcVer>(rec->module, "QonBDLLAccess_ProcVer");
  // The high part of the version must be 5: 0x500 to 0x5FF (1280 to 1535) pass, 0x600 gives 6 and
  // is refused. This is checked before ProcOpen, so a refused library needs no ProcClose.
  if (!procVer || procVer() / 256 != 5) return fail(status);
  int16_t opened = rec->procOpen();
  if (opened != 0) return fail(opened);

  rec->openCount = 1;
  int32_t count = rec->procNum();
  // ProcOpen has succeeded by now, so a library without classes must be closed before it is freed.
  if (count < 1) {
    rec->procClose();
    return fail(-1);
  }
  // Appended at the end, so libraries stay in load order.
  LibraryRecord** tail = &libraries_;
  while (*tail) tail = &(*tail)->next;
  *tail = rec;

  char* nameBuffer = new (std::nothrow) char[kNameBufferBytes];
  if (nameBuffer == nullptr) return 0;
  for (int32_t i = 0; i < count; ++i) {
    // A trial object is made only to ask for version and class text, then given back to the
    // library that made it. A class that fails any step is skipped and the others still load.
    QonBDLL* object = rec->procNew(i);
    if (object == nullptr) continue;
    std::memset(nameBuffer, 0, kNameBufferBytes);
    uint32_t version = object->GetVersion();
    int16_t nameStatus = object->GetClassName(nameBuffer);
    int16_t delStatus = rec->procDel(i, object);
    if (nameStatus != 0 || delStatus != 0) continue;
    size_t len = strnlen(nameBuffer, kNameKept);
    ClassEntry* entry = new (std::nothrow) ClassEntry;
    char* name = new (std::nothrow) char[len + 1];
    if (entry == nullptr || name == nullptr) {
      delete entry;
      delete[] name;
      continue;
    }
    std::memcpy(name, nameBuffer, len);
    name[len] = '\0';
    entry->procNum = rec->procNum;
    entry->procNew = rec->procNew;
    entry->procDel = rec->procDel;
    entry->procSetHinstance = rec->procSetHinstance;
    entry->index = i;
    entry->library = rec;
    entry->version = version;
    entry->name = name;
    // A refused entry was not linked, so it is still owned here and is freed with its name.
    if (AddClassEntry(entry) != 0) {
      delete[] entry->name;
      delete entry;
    }
  }
  delete[] nameBuffer;
  return 0;
}

// Adds no search folder, so the next Rescan drops this library unless a listed folder also matches
// it.
int16_t QonBDLLAccess::AddLibrary(const QonBSplitPath* file) {
  if (file == nullptr) return -1;
  const char* path = file->GetSplitPathText();
  if (!plat::IsTrustedLibraryFile(path)) return -1;
  return LoadOne(path);
}

int16_t QonBDLLAccess::AddSearchFolder(const QonBSplitPath* folder) {
  // The folder part must be a trusted folder inside the program folder; an
  // empty or relative one would search the working directory.
  if (folder == nullptr || !plat::IsTrustedLibraryFolder(folder->GetSplitPathFolder())) return -1;
  FolderNode* node = new (std::nothrow) FolderNode;
  if (node == nullptr) return -2;
  node->folder.CopySplitPath(*folder);
  // Pushed at the front, so the folder added last is scanned first. Nothing loads until Rescan.
  node->next = folders_;
  folders_ = node;
  return 0;
}

// Between equal versions of a class the first one loaded stays, so folders added later take
// precedence. Flat indices from before the call no longer hold.
int16_t QonBDLLAccess::Rescan() {
  UnloadAll();
  for (FolderNode* node = folders_; node; node = node->next) {
    // The folder's own pattern comes first, then the common one from SetPattern, then "*.so".
    std::string name = node->folder.GetSplitPathFileName();
    if (name.empty()) name = pattern_ ? pattern_->GetSplitPathFileName() : "";
    if (name.empty()) name = "*.so";
    std::string folder = node->folder.GetSplitPathFolder();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) continue;
    while (struct dirent* ent = readdir(dir)) {
      if (!QonBMatchFileName(name.c_str(), ent->d_name)) continue;
      // Joined without a separator, so the folder text has to end in one. A library that fails to
      // load does not stop the scan.
      std::string path = folder + ent->d_name;
      if (plat::IsTrustedLibraryFile(path.c_str())) LoadOne(path.c_str());
    }
    if (closedir(dir) != 0) return -1;
  }
  return 0;
}

int32_t QonBDLLAccess::GetPluginClassCount() const {
  int32_t n = 0;
  for (ClassEntry* e = classes_; e; e = e->next) ++n;
  return n;
}

int32_t QonBDLLAccess::GetClassCount() { return GetPluginClassCount(); }

// Walks from the head; null for a negative index, an empty list or an index past the end.
QonBDLLAccess::ClassEntry* QonBDLLAccess::EntryAt(int32_t index) const {
  if (index < 0) return nullptr;
  ClassEntry* e = classes_;
  for (int32_t i = 0; e && i < index; ++i) e = e->next;
  return e;
}

// With a null out it only tells whether the index exists.
int16_t QonBDLLAccess::GetLibraryPath(int32_t index, QonBSplitPath* out) {
  ClassEntry* e = EntryAt(index);
  if (e == nullptr) return -1;
  if (out) out->CopySplitPath(e->library->path);
  return 0;
}

QonBDLL* QonBDLLAccess::CreateObject(int32_t index) {
  ClassEntry* e = EntryAt(index);
  if (e == nullptr || e->procNew == nullptr) return nullptr;
  // The library gets its own index, the object the flat one. If two libraries bring 2 and 3
  // distinct classes, flat index 3 calls the second library's ProcNew(1).
  QonBDLL* object = e->procNew(e->index);
  if (object) object->SetClassIndex(static_cast<uint32_t>(index));
  return object;
}

// Finds the class by the index CreateObject stored in the object, so that the library that made it
// also frees it. Returns -3 for null, -1 when no entry fits, else the status of ProcDel.
int32_t QonBDLLAccess::DeleteObject(QonBDLL* object) {
  if (object == nullptr) return -3;
  uint32_t k = object->GetClassIndex();
  // A larger value would turn negative in the cast to int32_t.
  if (k > 0x7FFFFFFFu) return -1;
  ClassEntry* e = EntryAt(static_cast<int32_t>(k));
  if (e == nullptr) return -1;
  if (object->GetClassIndex() != k) return -1;
  if (e->procDel == nullptr) return -1;
  return e->procDel(e->index, object);
}

// Takes effect at the next Rescan. A null pattern leaves an earlier one unchanged.
int16_t QonBDLLAccess::SetPattern(const QonBSplitPath* pattern) {
  if (pattern_ == nullptr) {
    pattern_ = new (std::nothrow) QonBSplitPath;
    if (pattern_ == nullptr) return -2;
  }
  if (pattern) pattern_->CopySplitPath(*pattern);
  return 0;
}

// Takes ownership only when it returns 0. Names are unique by exact, case-sensitive comparison.
int16_t QonBDLLAccess::AddClassEntry(ClassEntry* entry) {
  if (entry == nullptr || entry->name == nullptr) return -3;
  if (classes_ == nullptr) {
    classes_ = entry;
    return 0;
  }
  ClassEntry** link = &classes_;
  while (*link) {
    ClassEntry* old = *link;
    if (std::strcmp(old->name, entry->name) == 0) {
      // Only a higher version replaces an entry: 0x302 displaces 0x301, a second 0x301 is refused.
      // The new entry takes the old one's place, so the flat indices of other classes do not move.
      if (old->version >= entry->version) return -1;
      entry->next = old->next;
      *link = entry;
      delete[] old->name;
      delete old;
      return 0;
    }
    link = &old->next;
  }
  *link = entry;
  return 0;
}

void QonBDLLAccess::RemoveClassEntry(int32_t position) {
  if (position < 0 || classes_ == nullptr) return;
  // Holding the address of the link, not the node, lets the first entry be unlinked like any
  // other.
  ClassEntry** link = &classes_;
  for (int32_t i = 0; i < position; ++i) {
    if (*link == nullptr) return;
    link = &(*link)->next;
  }
  ClassEntry* victim = *link;
  if (victim == nullptr) return;
  *link = victim->next;
  delete[] victim->name;
  delete victim;
}

bool QonBMatchFileName(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return false;
  // The general loop would demand a dot and refuse a name such as "README".
  if (std::strcmp(pattern, "*.*") == 0) return true;
  auto up = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; };
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pattern);
  const unsigned char* n = reinterpret_cast<const unsigned char*>(name);
  const unsigned char* star = nullptr;
  const unsigned char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || (*p && up(*p) == up(*n))) {
      ++p;
      ++n;
    } else if (star) {
      // On a mismatch the last star swallows one more character and matching restarts behind it.
      // "*.so" against "a.so.so" first matches the inner ".so", runs out of pattern, and then
      // moves on until the final ".so" fits. Earlier stars need no retry.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // Trailing stars may match nothing; any other pattern character left over means the name was too
  // short.
  return *p == 0;
}
