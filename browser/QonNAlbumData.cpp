// The album: its reader, its writer and the process-wide list of albums.
#include "browser/QonNAlbumData.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "QonBasicLibs/QonY/QonZPrefIO.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "browser/QonNFolderNames.h"
#include "platform/FileSystem.h"

namespace {

constexpr size_t kWriteBuffer = 32768;

struct AlbumList {
  uint8_t lock = 0;
  std::vector<QonNAlbumData*> albums;
};

AlbumList& Albums() {
  static AlbumList* list = new AlbumList;
  return *list;
}

bool g_interruptWrites = false;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte comparison with ASCII letters folded: every byte of a multibyte
// character compares as itself, so no text is ever taken for another.
int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(Lower(*a));
    unsigned char y = static_cast<unsigned char>(Lower(*b));
    if (x != y || !x) return x < y ? -1 : x > y ? 1 : 0;
  }
}

std::string LowerName(const char* name) {
  std::string s = name ? name : "";
  for (char& c : s) c = Lower(c);
  return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Opens the album file (the end of a chain of the user's own links) only when
// it is a regular file: never through a link someone else planted, never
// waiting on a FIFO or device, and with forWrite created when missing. The
// checked file is opened again through its own descriptor's name, so nothing
// swapped in under the path meanwhile is opened instead. 0 or an errno value
// (ENOENT when nothing is there, ELOOP for a link that is not followed).
int OpenRegularFile(const std::string& target, bool forWrite, plat::File* out) {
  const int flags = (forWrite ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const int fd = ::open(target.c_str(), flags, 0666);
  if (fd < 0) return errno;
  struct stat st;
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  } else {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (!out->Open(self.c_str(), forWrite ? plat::FileAccess::ReadWrite : plat::FileAccess::Read,
                   plat::FileDisposition::OpenExisting,
                   forWrite ? plat::FileShare::DenyReadWrite : plat::FileShare::DenyNone))
      error = out->LastError() ? out->LastError() : EIO;
  }
  ::close(fd);
  return error;
}
bool HasLineEnd(const char* s) { return std::strpbrk(s, "\r\n") != nullptr; }

}  // namespace

// ---- QonNAlbumSection ----

QonNAlbumSection::QonNAlbumSection(const char* name) : name_(LowerName(name)) {}

int32_t QonNAlbumSection::Insert(const QonNAlbumItem& item) {
  auto it = std::upper_bound(items_.begin(), items_.end(), item, [](const QonNAlbumItem& a, const QonNAlbumItem& b) {
    return CompareNoCase(a.Key(), b.Key()) < 0;
  });
  it = items_.insert(it, item);
  return static_cast<int32_t>(it - items_.begin());
}

void QonNAlbumSection::SortItems() {
  std::stable_sort(items_.begin(), items_.end(), [](const QonNAlbumItem& a, const QonNAlbumItem& b) {
    return CompareNoCase(a.Key(), b.Key()) < 0;
  });
}

int32_t QonNAlbumSection::Find(const char* key) const {
  if (!key) return -1;
  auto it = std::lower_bound(items_.begin(), items_.end(), key, [](const QonNAlbumItem& a, const char* k) {
    return CompareNoCase(a.Key(), k) < 0;
  });
  if (it == items_.end() || CompareNoCase(it->Key(), key) != 0) return -1;
  return static_cast<int32_t>(it - items_.begin());
}

bool QonNAlbumSection::Lookup(const char* key, QonNAlbumItem* item, int32_t* index) const {
  int32_t i = Find(key);
  if (i < 0) return false;
  if (item) *item = items_[static_cast<size_t>(i)];
  if (index) *index = i;
  return true;
}

bool QonNAlbumSection::HasContent() const {
  if (items_.empty()) return false;
  return !(items_.size() == 1 && std::strcmp(items_[0].Key(), kTimeStampKey) == 0);
}

void QonNAlbumSection::RemoveAllButTimeStamp() {
  items_.erase(std::remove_if(items_.begin(), items_.end(),
                              [](const QonNAlbumItem& i) { return std::strcmp(i.Key(), kTimeStampKey) != 0; }),
               items_.end());
}

bool QonNAlbumSection::GetFileTimeStamp(const char* folder, std::string* out) const {
  if (name_.empty() || name_[0] == '.' || name_.find_first_of("*?") != std::string::npos) return false;
  int64_t t = static_cast<int64_t>(std::time(nullptr));
  plat::PathStatus st;
  // Only a plain name is looked up (any other counts as a missing file),
  // and, as section names are lower-cased, without regard to letter case.
  std::string disk;
  const std::string base = folder ? folder : "";
  if (FindFileInFolderNoCase(base, name_.c_str(), &disk) && plat::QueryPathStatus((base + disk).c_str(), &st))
    t = std::max(st.writeTime, st.creationTime);
  std::time_t tt = static_cast<std::time_t>(t);
  struct tm local;
  char text[32] = {};
  if (localtime_r(&tt, &local)) std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  *out = text;
  return true;
}

// ---- QonNAlbumData: the list ----

QonNAlbumData* QonNAlbumData::GetAlbum(const char* folder) {
  AlbumList& list = Albums();
  QonZSpinLockGuard guard(&list.lock);
  std::string path = folder ? folder : "";
  if (path.empty() || path.back() != '/') path += '/';
  // Folders that differ only in letter case are different folders here.
  for (QonNAlbumData* a : list.albums) {
    if (a->folder_ == path) {
      QonZSpinLockGuard albumGuard(&a->lock_);
      ++a->refCount_;
      return a;
    }
  }
  auto* album = new (std::nothrow) QonNAlbumData(path.c_str());
  if (!album) return nullptr;
  list.albums.push_back(album);
  album->refCount_ = 1;
  album->Load(false);
  return album;
}

void QonNAlbumData::Release() {
  AlbumList& list = Albums();
  QonZSpinLockGuard guard(&list.lock);
  {
    QonZSpinLockGuard albumGuard(&lock_);
    if (--refCount_ > 0) return;
  }
  list.albums.erase(std::remove(list.albums.begin(), list.albums.end(), this), list.albums.end());
  delete this;
}

int32_t QonNAlbumData::LoadedCount() {
  AlbumList& list = Albums();
  QonZSpinLockGuard guard(&list.lock);
  return static_cast<int32_t>(list.albums.size());
}

QonNAlbumData::QonNAlbumData(const char* folder) : folder_(folder ? folder : "") {
  if (folder_.empty() || folder_.back() != '/') folder_ += '/';
}

QonNAlbumData::~QonNAlbumData() { CloseFile(); }

// ---- Reading ----

int16_t QonNAlbumData::Load(bool fromOpenFile) {
  if (openForWrite_) {
    if (!fromOpenFile) return 5;
    ReadAll(file_);
    return 0;
  }
  plat::File f;
  const int error = OpenRegularFile(plat::SaveTargetOf(GetFilePath().c_str()), false, &f);
  if (error == 0) {
    ReadAll(f);
  } else {
    // Nothing there reads as empty; anything else there (a link someone
    // else planted, a FIFO, a folder, a file we may not read) reads as
    // empty too, but as a file that could not be read.
    std::lock_guard<std::recursive_mutex> model(modelMutex_);
    Clear();
    readFailed_ = error != ENOENT;
  }
  return 0;
}

void QonNAlbumData::ReadAll(const plat::File& file) {
  std::lock_guard<std::recursive_mutex> model(modelMutex_);
  Clear();
  readFailed_ = false;
  int64_t n = file.Size();
  if (n == 0) return;
  if (n < 0 || n > kMaxFileBytes) {
    readFailed_ = true;
    return;
  }
  std::unique_ptr<char[]> buf(new (std::nothrow) char[static_cast<size_t>(n) + 1]);
  if (!buf) {
    readFailed_ = true;
    return;
  }
  int64_t got = file.ReadAt(0, buf.get(), n);
  if (got < 0) {
    readFailed_ = true;
    return;
  }
  // A file that shrank meanwhile ends where the read ended.
  buf[got] = 0;
  buffer_ = std::move(buf);
  bufferSize_ = got;
  Parse();
  changed_ = false;
}

void QonNAlbumData::ParseBytes(const char* bytes, int64_t n) {
  std::lock_guard<std::recursive_mutex> model(modelMutex_);
  Clear();
  readFailed_ = false;
  if (n <= 0) return;
  buffer_.reset(new char[static_cast<size_t>(n) + 1]);
  std::memcpy(buffer_.get(), bytes, static_cast<size_t>(n));
  buffer_[n] = 0;
  bufferSize_ = n;
  Parse();
  changed_ = false;
}

void QonNAlbumData::Parse() {
  cacheIndex_ = -1;
  cacheSection_ = nullptr;
  char* p = buffer_.get();
  char* const end = p + bufferSize_;
  QonNAlbumSection* current = nullptr;
  std::vector<QonNAlbumSection*> touched;
  while (p < end) {
    // A zero byte inside the file (a damaged card, say) ends a line like a
    // line end, so what follows it is kept.
    if (IsBlank(*p) || *p == '\r' || *p == '\n' || *p == 0) {
      ++p;
      continue;
    }
    char* line = p;
    while (p < end && *p != '\r' && *p != '\n' && *p != 0) ++p;
    char* lineEnd = p;
    *lineEnd = 0;
    if (p < end) ++p;
    size_t len = static_cast<size_t>(lineEnd - line);
    if (line[0] == '[' && len >= 2 && lineEnd[-1] == ']') {
      lineEnd[-1] = 0;
      current = GetOrCreateSection(line + 1);
      if (std::find(touched.begin(), touched.end(), current) == touched.end()) touched.push_back(current);
      continue;
    }
    char* eq = static_cast<char*>(std::memchr(line, '=', len));
    if (!current || !eq || eq == line) continue;
    char* keyEnd = eq;
    while (keyEnd > line && IsBlank(keyEnd[-1])) --keyEnd;
    *keyEnd = 0;
    QonNAlbumItem item;
    item.keyRef = line;
    item.valueRef = eq + 1;
    current->Append(item);
  }
  // Sorting once keeps the order of insertion after the last item that is
  // not greater, without a quadratic number of moves.
  for (QonNAlbumSection* s : touched) s->SortItems();
}

// ---- Writing ----

int16_t QonNAlbumData::OpenForWrite() {
  QonZSpinLockGuard guard(&lock_);
  if (openForWrite_) return 3;
  std::string path = GetFilePath();
  target_ = plat::SaveTargetOf(path.c_str());
  if (!plat::IsReplaceable(plat::InspectSaveTarget(target_.c_str()))) return 3;
  // Another writer may rename its new album over the path between the open
  // and the lock: the file is opened again until the lock holds the file
  // the path names.
  bool held = false;
  for (int attempt = 0; attempt < 100 && !held; ++attempt) {
    // A link another user planted is neither followed nor read: no writer
    // can hold it, so the album cannot be written until it is gone.
    if (OpenRegularFile(target_, true, &file_) != 0) return 3;
    held = file_.NamesSameFile(target_.c_str());
    if (!held) file_.Close();
  }
  if (!held) return 3;
  int64_t t = 0;
  recordedWrite_ = file_.GetModifiedSeconds(&t) ? t : 0;
  openForWrite_ = true;
  // Changes whose save failed stay for the next save; otherwise the file's
  // latest contents are read.
  if (!changed_) Load(true);
  if (readFailed_) {
    // What could not be read whole is never saved over.
    file_.Close();
    openForWrite_ = false;
    return 3;
  }
  return 0;
}

void QonNAlbumData::CloseFile() {
  QonZSpinLockGuard guard(&lock_);
  if (openForWrite_) {
    file_.Close();
    openForWrite_ = false;
  }
}

std::string QonNAlbumData::BuildText() const {
  std::lock_guard<std::recursive_mutex> model(modelMutex_);
  std::string out;
  for (const auto& s : sections_) {
    if (!s->HasContent()) continue;
    out += '[';
    out += s->GetName();
    out += "]\r\n";
    for (int32_t i = 0; i < s->GetSize(); ++i) {
      const QonNAlbumItem& item = s->GetAt(i);
      out += item.Key();
      out += '=';
      out += item.Value();
      out += "\r\n";
    }
  }
  return out;
}

void QonNAlbumData::InterruptWritesForTest(bool on) { g_interruptWrites = on; }

bool QonNAlbumData::Write() {
  std::lock_guard<std::recursive_mutex> model(modelMutex_);
  if (!changed_) return true;
  if (!openForWrite_) return false;
  std::string text = BuildText();
  std::string temp;
  plat::File f;
  if (!plat::CreateTempFileBeside(target_.c_str(), &temp, &f)) return false;
  bool ok = true;
  for (size_t off = 0; off < text.size() && ok; off += kWriteBuffer) {
    size_t k = std::min(kWriteBuffer, text.size() - off);
    ok = f.WriteAt(static_cast<int64_t>(off), text.data() + off, static_cast<int64_t>(k)) == static_cast<int64_t>(k);
  }
  ok = ok && f.Sync() && !g_interruptWrites && plat::RenameFile(temp.c_str(), target_.c_str());
  if (!ok) {
    f.Close();
    plat::RemoveFile(temp.c_str());
    return false;
  }
  plat::SyncFolderOf(target_.c_str());
  // The new file, locked since it was made, is the one held now.
  file_ = std::move(f);
  FixFileTimes();
  changed_ = false;
  return true;
}

void QonNAlbumData::FixFileTimes() {
  int64_t written = 0;
  if (!file_.GetModifiedSeconds(&written)) return;
  plat::PathStatus st;
  int64_t birth = plat::QueryPathStatus(target_.c_str(), &st) && st.creationTime > 0 ? st.creationTime : written;
  // No creation time can be set here: the last-write time moves instead, so
  // a rewrite within the recorded second still moves the file's time on.
  if (written <= recordedWrite_) {
    int64_t t = std::max(recordedWrite_, birth) + 2;
    if (file_.SetModifiedSeconds(t)) written = t;
  }
  recordedWrite_ = written;
}

// ---- The model ----

void QonNAlbumData::Clear() {
  std::lock_guard<std::recursive_mutex> model(modelMutex_);
  sections_.clear();
  map_.clear();
  buffer_.reset();
  bufferSize_ = 0;
  cacheIndex_ = -1;
  cacheSection_ = nullptr;
  changed_ = false;
}

QonNAlbumSection* QonNAlbumData::FindSection(const char* name) {
  std::lock_guard<std::recursive_mutex> model(modelMutex_);
  if (!name) return nullptr;
  if (cacheSection_ && CompareNoCase(cacheSection_->GetName().c_str(), name) == 0) return cacheSection_;
  auto it = map_.find(LowerName(name));
  if (it == map_.end()) return nullptr;
  cacheSection_ = it->second;
  cacheIndex_ = -1;
  for (size_t i = 0; i < sections_.size(); ++i)
    if (sections_[i].get() == cacheSection_) cacheIndex_ = static_cast<int32_t>(i);
  return cacheSection_;
}

int32_t QonNAlbumData::FindSectionIndex(const char* name) {
  std::lock_guard<std::recursive_mutex> model(modelMutex_);
  if (!name) return -1;
  if (cacheSection_ && cacheIndex_ >= 0 && CompareNoCase(cacheSection_->GetName().c_str(), name) == 0)
    return cacheIndex_;
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (CompareNoCase(sections_[i]->GetName().c_str(), name) == 0) {
      cacheIndex_ = static_cast<int32_t>(i);
      cacheSection_ = sections_[i].get();
      return cacheIndex_;
    }
  }
  return -1;
}

QonNAlbumSection* QonNAlbumData::GetOrCreateSection(const char* name) {
  std::lock_guard<std::recursive_mutex> model(modelMutex_);
  if (QonNAlbumSection* s = FindSection(name)) return s;
  auto s = std::make_unique<QonNAlbumSection>(name);
  QonNAlbumSection* raw = s.get();
  map_[raw->GetName()] = raw;
  sections_.push_back(std::move(s));
  return raw;
}

void QonNAlbumData::ForgetSection(QonNAlbumSection* section) {
  if (cacheSection_ == section) {
    cacheSection_ = nullptr;
    cacheIndex_ = -1;
  }
  map_.erase(section->GetName());
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (sections_[i].get() == section) {
      sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  // Indices after the removed one have moved.
  cacheIndex_ = -1;
  cacheSection_ = nullptr;
}

int32_t QonNAlbumData::GetSectionCount() const {
  std::lock_guard<std::recursive_mutex> model(modelMutex_);
  return static_cast<int32_t>(sections_.size());
}

QonNAlbumSection* QonNAlbumData::GetSectionAt(int32_t i) {
  std::lock_guard<std::recursive_mutex> model(modelMutex_);
  return i >= 0 && static_cast<size_t>(i) < sections_.size() ? sections_[static_cast<size_t>(i)].get() : nullptr;
}

int32_t QonNAlbumData::ParseInt(const char* text) {
  if (!text) return 0;
  // Blanks around the number are allowed (" 90" reads 90).
  while (IsBlank(*text)) ++text;
  std::string t = text;
  while (!t.empty() && IsBlank(t.back())) t.pop_back();
  int32_t v = 0;
  return QonZPrefIO::ParseInt(t.c_str(), &v) ? v : 0;
}

int32_t QonNAlbumData::GetInt(const char* section, const char* key, int32_t defaultValue) {
  std::lock_guard<std::recursive_mutex> model(modelMutex_);
  QonNAlbumSection* s = FindSection(section);
  int32_t i = s ? s->Find(key) : -1;
  return i < 0 ? defaultValue : ParseInt(s->GetAt(i).Value());
}

std::string QonNAlbumData::GetString(const char* section, const char* key, const char* defaultText) {
  std::lock_guard<std::recursive_mutex> model(modelMutex_);
  QonNAlbumSection* s = FindSection(section);
  int32_t i = s ? s->Find(key) : -1;
  if (i < 0) return defaultText ? defaultText : "";
  return s->GetAt(i).Value();
}

int32_t QonNAlbumData::SetString(const char* section, const char* key, const char* value) {
  std::lock_guard<std::recursive_mutex> model(modelMutex_);
  if (!section) {
    if (!sections_.empty()) changed_ = true;
    sections_.clear();
    map_.clear();
    cacheIndex_ = -1;
    cacheSection_ = nullptr;
    return 1;
  }
  if (!key) {
    if (QonNAlbumSection* s = FindSection(section)) {
      ForgetSection(s);
      changed_ = true;
    }
    return 1;
  }
  if (!value) {
    QonNAlbumSection* s = FindSection(section);
    int32_t i = s ? s->Find(key) : -1;
    if (i >= 0) {
      s->RemoveAt(i);
      changed_ = true;
    }
    return 1;
  }
  while (IsBlank(*key)) ++key;
  std::string k = key;
  while (!k.empty() && IsBlank(k.back())) k.pop_back();
  // What the written form cannot carry would come back as other lines.
  if (k.empty() || k[0] == '[' || k.find('=') != std::string::npos ||
      std::any_of(k.begin(), k.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; }) ||
      HasLineEnd(value) || HasLineEnd(section))
    return 0;
  QonNAlbumSection* s = GetOrCreateSection(section);
  int32_t i = s->Find(k.c_str());
  if (i < 0) {
    QonNAlbumItem item;
    item.key = k;
    item.value = value;
    s->Insert(item);
    changed_ = true;
  } else if (std::strcmp(s->GetAt(i).Value(), value) != 0) {
    s->GetAt(i).SetValue(value);
    changed_ = true;
  }
  return 1;
}

int32_t QonNAlbumData::SetInt(const char* section, const char* key, int32_t value) {
  return SetString(section, key, std::to_string(value).c_str());
}
