// History lists.
#include "QonG/QonGHistoryList.h"

#include <vector>

#include "QonG/QonGEnvironment.h"
#include "QonG/QonGSettingsFile.h"

namespace {

// Folders are kept in their stored-record form, as in "ENVIRONMENT".
struct FolderEntry {
  using Type = QonYPathSpecDirA;
  static void FromText(const char* text, Type* out) {
    out->SetText(text);
    QonZStringEx2 back;
    out->GetStoredText(back);
    if (back.GetLength() == 0) out->Clear();  // a record too long to write back
  }
  static QonZStringEx2 ToText(const Type& f) {
    QonZStringEx2 t;
    f.GetStoredText(t);
    return t;
  }
  static bool IsValid(const Type& f) { return f.IsValid(); }
  static bool Differs(const Type& a, const Type& b) { return a.IsDifferentFolder(b); }
};

// Files as their path text.
struct FileEntry {
  using Type = QonYPathSpecA;
  static void FromText(const char* text, Type* out) {
    if (!QonGPathFromText(text, out)) out->Clear();
  }
  static QonZStringEx2 ToText(const Type& f) {
    return f.GetFullPathText();
  }
  static bool IsValid(const Type& f) { return f.IsValid(); }
  static bool Differs(const Type& a, const Type& b) { return a.IsNotEqual(b); }
};

QonZStringEx2 EntryKey(int32_t index) {
  QonZStringEx2 key;
  key.Format("%s%02d", "HISTORY", index);
  return key;
}

template <class E>
typename E::Type ReadEntry(QonZIniFileIO* ini, const char* section, int32_t index) {
  typename E::Type entry;
  QonZStringEx2 text;
  if (ini && ini->GetValue(section, EntryKey(index).GetString(), &text, nullptr, nullptr) == 0)
    E::FromText(text.GetString(), &entry);
  return entry;
}

template <class E>
int16_t ReadList(QonZIniFileIO* ini, const char* section, QonZListTemplate<typename E::Type>* list) {
  if (!list) return -1;
  list->DeleteAll();
  // Entries past the stored limit are read as well: the list ends only at
  // its first invalid entry, which a key count bounds.
  for (int32_t i = 0;; ++i) {
    typename E::Type entry = ReadEntry<E>(ini, section, i);
    if (!E::IsValid(entry)) break;
    list->AddTail(entry);
  }
  return list->IsEmpty() ? -1 : 0;
}

template <class E>
int16_t AddEntry(QonZIniFileIO* ini, const char* section, const typename E::Type& added) {
  // An entry that would not read back as itself could end the list at the
  // front and hide every older entry: it is refused.
  if (!ini || !E::IsValid(added)) return -1;
  typename E::Type probe;
  E::FromText(E::ToText(added).GetString(), &probe);
  if (!E::IsValid(probe) || E::Differs(probe, added)) return -1;
  std::vector<typename E::Type> kept;
  kept.push_back(added);
  // The 20 newest entries that differ from the added one stay. An equal
  // entry among them makes room for the one after them, so moving an
  // entry to the front of a full list loses nothing.
  for (int32_t i = 0; i < kQonGHistoryMaxEntries && kept.size() < size_t(kQonGHistoryMaxEntries); ++i) {
    typename E::Type entry = ReadEntry<E>(ini, section, i);
    if (!E::IsValid(entry)) break;
    if (E::Differs(entry, added)) kept.push_back(entry);
  }
  QonGDeleteSectionNoCase(ini, section);
  int16_t status = 0;
  for (size_t i = 0; i < kept.size(); ++i)
    status = ini->SetValue(section, EntryKey(static_cast<int32_t>(i)).GetString(), E::ToText(kept[i]).GetString());
  return status;
}

int16_t ClearList(QonZIniFileIO* ini, const char* section) {
  if (ini) QonGDeleteSectionNoCase(ini, section);
  return 0;
}

constexpr const char* kFolders = "DIRECTORY";
constexpr const char* kFiles = "FILE";
constexpr const char* kCopyFolders = "DIRECTORY_COPY";
constexpr const char* kMoveFolders = "DIRECTORY_MOVE";

}  // namespace

int16_t AddFolderHistory(QonZIniFileIO* ini, const QonYPathSpecDirA& folder) {
  return AddEntry<FolderEntry>(ini, kFolders, folder);
}
int16_t ClearFolderHistory(QonZIniFileIO* ini) { return ClearList(ini, kFolders); }
QonYPathSpecDirA ReadFolderHistoryEntry(QonZIniFileIO* ini, int32_t index) {
  return ReadEntry<FolderEntry>(ini, kFolders, index);
}
int16_t ReadFolderHistory(QonZIniFileIO* ini, QonZListTemplate<QonYPathSpecDirA>* list) {
  return ReadList<FolderEntry>(ini, kFolders, list);
}

int16_t AddFileHistory(QonZIniFileIO* ini, const QonYPathSpecA& file) {
  return AddEntry<FileEntry>(ini, kFiles, file);
}
int16_t ClearFileHistory(QonZIniFileIO* ini) { return ClearList(ini, kFiles); }
QonYPathSpecA ReadFileHistoryEntry(QonZIniFileIO* ini, int32_t index) {
  return ReadEntry<FileEntry>(ini, kFiles, index);
}
int16_t ReadFileHistory(QonZIniFileIO* ini, QonZListTemplate<QonYPathSpecA>* list) {
  return ReadList<FileEntry>(ini, kFiles, list);
}

int16_t AddCopyFolderHistory(QonZIniFileIO* ini, const QonYPathSpecDirA& folder) {
  return AddEntry<FolderEntry>(ini, kCopyFolders, folder);
}
int16_t ClearCopyFolderHistory(QonZIniFileIO* ini) { return ClearList(ini, kCopyFolders); }
QonYPathSpecDirA ReadCopyFolderHistoryEntry(QonZIniFileIO* ini, int32_t index) {
  return ReadEntry<FolderEntry>(ini, kCopyFolders, index);
}
int16_t ReadCopyFolderHistory(QonZIniFileIO* ini, QonZListTemplate<QonYPathSpecDirA>* list) {
  return ReadList<FolderEntry>(ini, kCopyFolders, list);
}

int16_t AddMoveFolderHistory(QonZIniFileIO* ini, const QonYPathSpecDirA& folder) {
  return AddEntry<FolderEntry>(ini, kMoveFolders, folder);
}
int16_t ClearMoveFolderHistory(QonZIniFileIO* ini) { return ClearList(ini, kMoveFolders); }
QonYPathSpecDirA ReadMoveFolderHistoryEntry(QonZIniFileIO* ini, int32_t index) {
  return ReadEntry<FolderEntry>(ini, kMoveFolders, index);
}
int16_t ReadMoveFolderHistory(QonZIniFileIO* ini, QonZListTemplate<QonYPathSpecDirA>* list) {
  return ReadList<FolderEntry>(ini, kMoveFolders, list);
}
