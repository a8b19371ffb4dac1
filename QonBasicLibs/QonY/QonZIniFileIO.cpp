// INI texts in memory; see QonZIniFileIO.h.
#include "QonBasicLibs/QonY/QonZIniFileIO.h"

#include <memory>
#include <string>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "platform/File.h"

QonZIniFileIO::QonZIniFileIO(const QonZIniFileIO& other)
    : QonZStorageTools(), QonZObjContents(), QonZInitFileIOTypeDefine() {
  *this = other;
}

QonZIniFileIO& QonZIniFileIO::operator=(const QonZIniFileIO& other) {
  if (this == &other) return *this;
  Clear();
  auto& src = const_cast<QonZListTemplate<QonZIniFileIOSection>&>(other.sections_);
  for (int32_t i = 0; i < src.GetCount(); ++i) sections_.AddTail(*src.GetValueAt(i));
  return *this;
}

QonZIniFileIOSection* QonZIniFileIO::FindSection(const char* name, int32_t* index, bool prefix, bool ignoreCase) {
  if (index) *index = -1;
  if (!name) return nullptr;
  uint8_t h = QonZIniFileIOSection::HashName(name);
  for (int32_t i = 0; i < sections_.GetCount(); ++i) {
    QonZIniFileIOSection* s = sections_.GetValueAt(i);
    if (s->GetNameHash() != h || !s->MatchName(name, prefix, ignoreCase)) continue;
    if (index) *index = i;
    return s;
  }
  return nullptr;
}

int16_t QonZIniFileIO::GetValue(const char* section, const char* key, QonZStringEx2* value, int32_t* sectionIndex,
                                int32_t* itemIndex) {
  QonZIniFileIOSection* s = FindSection(section, sectionIndex, false, true);
  if (!s) {
    if (value) value->Empty();
    if (itemIndex) *itemIndex = -1;
    return -1;
  }
  return s->FindValue(key, value, itemIndex);
}

int16_t QonZIniFileIO::AddSection(const QonZIniFileIOSection* section, int32_t index, bool create) {
  if (!section) return -1;
  QonZStringEx2 name(section->GetName());
  int32_t at = -1;
  if (FindSection(name.GetString(), &at, false, false)) {
    QonZIniFileIOSection copy(*section);  // the section may be the one replaced
    sections_.DeleteAt(at);
    return sections_.InsertAt(at, copy);
  }
  if (!create) return 0;
  if (index == -1) return sections_.AddTail(*section) ? 0 : QON_STORAGE_ERR_MEMORY;
  return sections_.InsertAt(index, *section);
}

int16_t QonZIniFileIO::SetValue(const char* section, const char* key, const char* value) {
  QonZIniFileIOSection* s = FindSection(section, nullptr, false, true);
  if (!s) {
    QonZIniFileIOSection fresh;
    fresh.SetName(section);
    if (!sections_.AddTail(fresh)) return -1;
    s = FindSection(section, nullptr, false, true);
    if (!s) return -1;
  }
  return s->SetValue(key, value, -1, true);
}

int16_t QonZIniFileIO::Merge(QonZIniFileIO* other, bool wholeSections, bool create) {
  if (!other || other == this || other->sections_.IsEmpty()) return -1;
  int16_t st = 0;
  for (int32_t i = 0; i < other->sections_.GetCount(); ++i) {
    QonZIniFileIOSection* src = other->sections_.GetValueAt(i);
    if (wholeSections) {
      st = AddSection(src, -1, create);
    } else {
      QonZStringEx2 name(src->GetName());
      QonZIniFileIOSection* mine = FindSection(name.GetString(), nullptr, false, false);
      if (mine) {
        st = mine->MergeItems(src, true);
      } else if (create) {
        st = sections_.AddTail(*src) ? 0 : QON_STORAGE_ERR_MEMORY;
      } else {
        continue;
      }
    }
    if (st != 0) return st;
  }
  return st;
}

int16_t QonZIniFileIO::DeleteSection(const char* name) {
  int32_t at = -1;
  if (!FindSection(name, &at, false, false)) return -1;
  return sections_.DeleteAt(at);
}

int16_t QonZIniFileIO::ReadStorage(QonZStorage* storage) {
  Clear();
  if (!storage) return -1;
  QonZStorageReadBuffer rb;
  rb.Attach(storage);
  QonZIniFileIOSection temp;
  int16_t result = -1;
  while (temp.Read(&rb) == 0) {
    result = AddSection(&temp, -1, true);
    temp.Clear();
  }
  rb.Detach();
  return result;
}

int16_t QonZIniFileIO::Write(QonZStorage* storage) {
  if (!storage || sections_.IsEmpty()) return -1;
  for (int32_t i = 0; i < sections_.GetCount(); ++i) {
    int16_t st = sections_.GetValueAt(i)->Write(storage);
    if (st != 0) return st;
  }
  return 0;
}

int16_t QonZIniFileIO::Read(const char* path) {
  std::unique_ptr<QonZStorageFile> file(QonZOpenFileStorage(path));
  if (!file) return -1;
  int16_t st = file->Open(QON_FILE_READ);
  if (st != 0) return st;
  st = ReadStorage(file.get());
  file->Close();
  return st;
}

int16_t QonZIniFileIO::Save(const char* path) {
  std::string temp;
  if (!plat::CreateTempFileBeside(path, &temp)) return QON_FILE_ERR_CREATE;
  std::unique_ptr<QonZStorageFile> file(QonZOpenFileStorage(temp.c_str()));
  if (!file) {
    plat::RemoveFile(temp.c_str());
    return -1;
  }
  int16_t st = file->Open(QON_FILE_WRITE);
  if (st != 0) {
    plat::RemoveFile(temp.c_str());
    return st;
  }
  int16_t written = Write(file.get());
  file->Close();
  // Nothing to write still leaves an (empty) file, as a plain save would.
  if (written != 0 && !sections_.IsEmpty()) {
    plat::RemoveFile(temp.c_str());
    return written;
  }
  if (!plat::RenameFile(temp.c_str(), path)) {
    plat::RemoveFile(temp.c_str());
    return QON_FILE_ERR_RENAME;
  }
  return written;
}
