// INI texts in memory.
#include "QonBasicLibs/QonY/QonZIniFileIO.h"

#include <cstring>
#include <memory>
#include <string>

#include <cerrno>

#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemBrowse.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "platform/File.h"

// Keeps an INI text as an ordered list of sections and finds them by name through a hash index
// over case-folded names. FindSection is the centre: reading, merging, setting and deleting go
// through it, and it builds the index on the first whole-name lookup. The index leads to the first
// section in list order for a folded name, so appending may extend it, while inserting or deleting
// by position must invalidate it. Files are parsed from a memory copy where possible, and saving
// composes the whole text in memory before the file is replaced.
QonZIniFileIO::QonZIniFileIO(const QonZIniFileIO& other)
    : QonZStorageTools(), QonZObjContents(), QonZInitFileIOTypeDefine() {
  *this = other;
}

QonZIniFileIO& QonZIniFileIO::operator=(const QonZIniFileIO& other) {
  // Without this test, Clear would empty the very list that is to be copied.
  if (this == &other) return *this;
  Clear();
  // The constness is cast away just to call the list's accessors; the source is not changed.
  auto& src = const_cast<QonZListTemplate<QonZIniFileIOSection>&>(other.sections_);
  for (int32_t i = 0; i < src.GetCount(); ++i) AppendSection(*src.GetValueAt(i));
  return *this;
}

// Must fold exactly as FoldedEqual does, since names that compare equal have to hash equal.
size_t QonZIniFileIO::FoldedHash::operator()(std::string_view s) const {
  // FNV-1a over the folded bytes.
  uint64_t h = 14695981039346656037ull;
  // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the high bits
  // of the hash.
  for (char c : s) h = (h ^ static_cast<unsigned char>(QonZIniFoldAscii(c))) * 1099511628211ull;
  return static_cast<size_t>(h);
}

bool QonZIniFileIO::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (QonZIniFoldAscii(a[i]) != QonZIniFoldAscii(b[i])) return false;
  return true;
}

void QonZIniFileIO::IndexSection(QonZIniFileIOSection* s) {
  // emplace leaves an existing entry alone, so the first section indexed under a folded name wins.
  // Sections must therefore be indexed in list order.
  folded_.emplace(s->GetName().GetString(), s);
}

QonZIniFileIOSection* QonZIniFileIO::AppendSection(const QonZIniFileIOSection& s) {
  auto* e = sections_.AddTail(s);
  if (!e) return nullptr;
  // A new tail can't come before a section already indexed, so adding it keeps the index correct
  // without a rebuild.
  if (indexValid_) IndexSection(&e->value);
  return &e->value;
}

// Compares addresses, not names, so it finds this very section even when others differ from it
// just in case.
int32_t QonZIniFileIO::IndexOf(const QonZIniFileIOSection* s) {
  int32_t i = 0;
  using Element = QonZListTemplate<QonZIniFileIOSection>::Element;
  for (QonZListElement* e = sections_.GetHead(); e && e != sections_.End(); e = e->next, ++i)
    if (&static_cast<Element*>(e)->value == s) return i;
  return -1;
}

QonZIniFileIOSection* QonZIniFileIO::FindSection(const char* name, int32_t* index, bool prefix, bool ignoreCase) {
  if (index) *index = -1;
  if (!name) return nullptr;
  // The index is keyed by whole names and can't serve a prefix search, so this walks the list and
  // takes the first section that passes both the hash test and MatchName.
  if (prefix) {
    uint8_t h = QonZIniFileIOSection::HashName(name);
    for (int32_t i = 0; i < sections_.GetCount(); ++i) {
      QonZIniFileIOSection* s = sections_.GetValueAt(i);
      if (s->GetNameHash() != h || !s->MatchName(name, prefix, ignoreCase)) continue;
      if (index) *index = i;
      return s;
    }
    return nullptr;
  }
  if (!indexValid_) {
    using Element = QonZListTemplate<QonZIniFileIOSection>::Element;
    // Walking from the head gives the first section of each folded name its place in the index.
    for (QonZListElement* e = sections_.GetHead(); e && e != sections_.End(); e = e->next)
      IndexSection(&static_cast<Element*>(e)->value);
    indexValid_ = true;
  }
  QonZIniFileIOSection* found = nullptr;
  if (ignoreCase) {
    auto at = folded_.find(std::string_view(name));
    if (at != folded_.end()) found = at->second;
  } else {
    // The first section of the folded name is the first of the exact one
    // when it is spelt so; otherwise a section spelt so comes later.
    auto at = folded_.find(std::string_view(name));
    // No entry means no section in any spelling, so the list needn't be walked. With "Main" before
    // "MAIN", an exact search for "MAIN" gets "Main" from the index, sees the difference and finds
    // the second one by the walk below.
    if (at != folded_.end()) {
      if (std::strcmp(at->second->GetName().GetString(), name) == 0) {
        found = at->second;
      } else {
        using Element = QonZListTemplate<QonZIniFileIOSection>::Element;
        for (QonZListElement* e = sections_.GetHead(); e && e != sections_.End() && !found; e = e->next)
          if (std::strcmp(static_cast<Element*>(e)->value.GetName().GetString(), name) == 0)
            found = &static_cast<Element*>(e)->value;
      }
    }
  }
  // The position costs a walk through the list, so it is computed just for callers that ask.
  if (found && index) *index = IndexOf(found);
  return found;
}

int16_t QonZIniFileIO::GetValue(const char* section, const char* key, QonZStringEx2* value, int32_t* sectionIndex,
                                int32_t* itemIndex) {
  QonZIniFileIOSection* s = FindSection(section, sectionIndex, false, true);
  // FindSection has already set the section index to -1; the other outputs are reset here so that
  // no old value passes for a result.
  if (!s) {
    if (value) value->Empty();
    if (itemIndex) *itemIndex = -1;
    return -1;
  }
  return s->FindValue(key, value, itemIndex);
}

// Names are matched with case. An existing section is replaced where it stands, whatever index and
// create say; those two matter just for a new name.
int16_t QonZIniFileIO::AddSection(const QonZIniFileIOSection* section, int32_t index, bool create) {
  if (!section) return -1;
  QonZStringEx2 name(section->GetName());
  if (QonZIniFileIOSection* old = FindSection(name.GetString(), nullptr, false, false)) {
    // Same name, same place: the index stays true.
    if (old != section) *old = QonZIniFileIOSection(*section);
    return 0;
  }
  // Not being allowed to create a section counts as success, not as an error.
  if (!create) return 0;
  if (index == -1) return AppendSection(*section) ? 0 : QON_STORAGE_ERR_MEMORY;
  // An insertion can put a section before one of the same folded name, for example "MAIN" at 0
  // before "Main", and then the index would lead to the wrong first section.
  InvalidateIndex();
  return sections_.InsertAt(index, *section);
}

// The section is matched without case, so setting a value in "MAIN" changes an existing "Main"; a
// new section gets the spelling given.
int16_t QonZIniFileIO::SetValue(const char* section, const char* key, const char* value) {
  QonZIniFileIOSection* s = FindSection(section, nullptr, false, true);
  if (!s) {
    QonZIniFileIOSection fresh;
    fresh.SetName(section);
    if (!AppendSection(fresh)) return -1;
    // The list holds its own copy of fresh, so the key must be set on the stored section; setting
    // it on fresh would be lost.
    s = FindSection(section, nullptr, false, true);
    if (!s) return -1;
  }
  return s->SetValue(key, value, -1, true);
}

// With wholeSections a section of the same exact name is replaced, otherwise its items are merged
// into the present one. An empty source gives -1.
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
        st = AppendSection(*src) ? 0 : QON_STORAGE_ERR_MEMORY;
      } else {
        continue;
      }
    }
    // Stops at the first failure; the sections merged before it stay, so a failed merge can be
    // partial.
    if (st != 0) return st;
  }
  return st;
}

int16_t QonZIniFileIO::DeleteSection(const char* name) {
  int32_t at = -1;
  if (!FindSection(name, &at, false, false)) return -1;
  // The index may point at the section about to be deleted, and a later section of the same folded
  // name may become the first.
  InvalidateIndex();
  return sections_.DeleteAt(at);
}

int16_t QonZIniFileIO::ReadStorage(QonZStorage* storage) {
  Clear();
  if (!storage) return -1;
  QonZStorageReadBuffer rb;
  rb.Attach(storage);
  // Each section is read in place at the tail: copying a section of many
  // keys into the list would cost as much again as reading it.
  int16_t result = -1;
  // Each pass adds an empty section at the tail and fills it; the loop ends when a read fails or
  // no element can be added.
  for (;;) {
    auto* e = sections_.AddTail(QonZIniFileIOSection());
    if (!e) {
      result = QON_STORAGE_ERR_MEMORY;
      break;
    }
    QonZIniFileIOSection* fresh = &e->value;
    bool read = fresh->Read(&rb) == 0;
    QonZIniFileIOSection* old = nullptr;
    if (read) {
      // The new section is already in the list, so the search can return it itself, as when the
      // index is first built. Only a different section is a real repeat.
      old = FindSection(fresh->GetName().GetString(), nullptr, false, false);
      // A repeated name replaces the earlier section in its place.
      if (old && old != fresh) *old = *fresh;
    }
    if (!read || (old && old != fresh)) {
      // Removes the tail that was not filled or whose content went to the earlier section. It has
      // not been indexed, so no index entry is left pointing at it.
      delete sections_.RemoveAt(sections_.GetCount() - 1);
      if (!read) break;
    } else if (indexValid_) {
      IndexSection(fresh);
    }
    // One section read is enough for success, so the failed read that ends the loop leaves 0; a
    // text without any gives -1.
    result = 0;
  }
  rb.Detach();
  return result;
}

int16_t QonZIniFileIO::Write(QonZStorage* storage) {
  // An empty set gives -1 and writes nothing; Save tells this case apart from a real failure.
  if (!storage || sections_.IsEmpty()) return -1;
  for (int32_t i = 0; i < sections_.GetCount(); ++i) {
    int16_t st = sections_.GetValueAt(i)->Write(storage);
    if (st != 0) return st;
  }
  return 0;
}

int16_t QonZIniFileIO::Read(const char* path) {
  std::unique_ptr<QonZStorageFile> file(QonZOpenFileStorage(path));
  // A file that can't be opened leaves the present sections as they are, since clearing happens in
  // ReadStorage.
  if (!file) return -1;
  int16_t st = file->Open(QON_FILE_READ);
  if (st != 0) return st;
  // The text is read in one piece and parsed from memory: line by line
  // from the file would cost two system calls a line.
  int32_t size = file->GetSize();
  // The buffer is overwritten by the read, so it isn't zero-filled first; one byte is allocated
  // even for an empty file.
  std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(size > 0 ? static_cast<size_t>(size) : 1);
  // Passes the wanted length in and is compared with size afterwards to detect a short read.
  int32_t n = size;
  if (size > 0 && (file->Read(bytes.get(), &n) != 0 || n != size)) {
    // A file that cannot be read in one piece is read from the file.
    file->Seek(0, QON_SEEK_BEGIN);
    st = ReadStorage(file.get());
  } else {
    // Reads from the buffer, which is declared earlier and so outlives it.
    QonZStorageMemBrowse memory(bytes.get(), size);
    st = ReadStorage(&memory);
  }
  file->Close();
  return st;
}

int16_t QonZIniFileIO::Save(const char* path) {
  if (!path || !*path) return -1;
  QonZStorageMemoryWrite text;
  // The text is complete in memory before the path is touched, so a section that fails to write
  // leaves the file on disk as it was.
  int16_t written = Write(&text);
  // Nothing to write still leaves an (empty) file, as a plain save would.
  if (written != 0 && !sections_.IsEmpty()) return written;
  int error = 0;
  if (!plat::ReplaceFileContents(path, text.GetData(), text.GetSize(), &error))
    return error == ENOSPC || error == EFBIG || error == EIO ? QON_FILE_ERR_SHORT_WRITE : QON_FILE_ERR_CREATE;
  // For an empty set this is still the -1 from Write, even though the empty file was put in place.
  return written;
}
