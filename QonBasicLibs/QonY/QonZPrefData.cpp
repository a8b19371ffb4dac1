// Shared preference content: in-place parsing, sorted lookups, saving.
#include "QonBasicLibs/QonY/QonZPrefData.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "QonBasicLibs/core/QonZComparePath.h"
#include "QonBasicLibs/core/QonZFile4html.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "platform/CodePage.h"

namespace {

// Files above this size are not read (the content stays empty).
constexpr int64_t kMaxFileBytes = int64_t(256) << 20;

struct OpenList {
  uint8_t lock = 0;
  QonZList list;
};

OpenList& Opened() {
  static OpenList* l = new OpenList;
  return *l;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return IsBlank(c) || c == '\r' || c == '\n'; }

char EscapeValue(char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case 'a': return 7;
    case 'b': return 8;
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

const char* ItemText(QonZListElement* e, bool sections) {
  return sections ? static_cast<QonZPrefSection*>(e)->name.GetString() : static_cast<QonZPrefItem*>(e)->Key();
}

// Bytes a line of the written form cannot carry in a key or a name.
std::string LineSafe(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p)
    if (static_cast<unsigned char>(*p) >= 0x20 || *p == '\t') out += *p;
  return out;
}

}  // namespace

QonZPrefData::QonZPrefData(const char* path) : path_(path ? path : "") {}

QonZPrefData::~QonZPrefData() { DeleteAll(); }

void QonZPrefData::DeleteAll() {
  while (QonZListElement* s = sections_.RemoveHead()) delete static_cast<QonZPrefSection*>(s);
  cacheIndex_ = -1;
  cacheSection_ = nullptr;
}

QonZPrefData* QonZPrefData::Acquire(const char* path) {
  if (!path) return nullptr;
  OpenList& o = Opened();
  QonZSpinLockGuard guard(&o.lock);
  QonZPrefData* found = nullptr;
  for (QonZListElement* e = o.list.GetHead(); e && e != o.list.End(); e = e->next) {
    auto* d = static_cast<QonZPrefData*>(e);
    if (QonZComparePath(d->GetPath(), path) == 0) {
      found = d;
      break;
    }
  }
  if (!found) {
    found = new (std::nothrow) QonZPrefData(path);
    if (!found) return nullptr;
    o.list.AddTail(found);
    // Saves replace the file by a rename, so a reader needs no lock and is
    // not kept out by a writer holding the file.
    plat::File f;
    if (f.Open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting, plat::FileShare::DenyNone)) {
      int64_t n = f.Size();
      if (n >= 0 && n <= kMaxFileBytes) {
        std::unique_ptr<char[]> buf(new (std::nothrow) char[static_cast<size_t>(n) + 1]);
        if (buf && f.ReadAt(0, buf.get(), n) == n) found->LoadBytes(buf.get(), n);
      }
    }
  }
  QonZSpinLockGuard dataGuard(&found->dataLock_);
  ++found->useCount_;
  return found;
}

void QonZPrefData::Release() {
  {
    QonZSpinLockGuard dataGuard(&dataLock_);
    if (--useCount_ > 0) return;
  }
  OpenList& o = Opened();
  QonZSpinLockGuard guard(&o.lock);
  {
    // An Acquire may have come in between.
    QonZSpinLockGuard dataGuard(&dataLock_);
    if (useCount_ > 0) return;
  }
  o.list.Remove(this);
  delete this;
}

int32_t QonZPrefData::OpenCount() {
  OpenList& o = Opened();
  QonZSpinLockGuard guard(&o.lock);
  return o.list.GetCount();
}

bool QonZPrefData::LoadBytes(const void* bytes, int64_t n) {
  DeleteAll();
  text_.reset();
  textSize_ = 0;
  dirty_ = 0;
  if (n < 0 || n > kMaxFileBytes) return false;
  text_.reset(new char[static_cast<size_t>(n) + 1]);
  if (n) std::memcpy(text_.get(), bytes, static_cast<size_t>(n));
  text_[n] = 0;
  textSize_ = n;
  // A line holding a control byte cannot be read: it is blanked out and
  // every other line is kept, so a later save never loses the rest.
  bool clean = true;
  char* t = text_.get();
  for (int64_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (!((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)) continue;
    clean = false;
    int64_t b = i, e = i;
    while (b > 0 && t[b - 1] != '\r' && t[b - 1] != '\n') --b;
    while (e < n && t[e] != '\r' && t[e] != '\n') ++e;
    std::memset(t + b, ' ', static_cast<size_t>(e - b));
    i = e;
  }
  Parse();
  return clean;
}

int32_t QonZPrefData::Bound(QonZList& list, const char* text, bool upper, bool sections) {
  int32_t lo = 0, hi = list.GetCount();
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int c = QonZComparePath(ItemText(list.GetAt(mid), sections), text);
    if (upper ? c <= 0 : c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

QonZPrefSection* QonZPrefData::FindSection(const char* name) {
  if (!name) return nullptr;
  if (cacheSection_ && QonZComparePath(cacheSection_->name.GetString(), name) == 0) return cacheSection_;
  int32_t i = Bound(sections_, name, false, true);
  if (i >= sections_.GetCount()) return nullptr;
  auto* s = static_cast<QonZPrefSection*>(sections_.GetAt(i));
  if (QonZComparePath(s->name.GetString(), name) != 0) return nullptr;
  cacheIndex_ = i;
  cacheSection_ = s;
  return s;
}

QonZPrefItem* QonZPrefData::FindItem(QonZPrefSection* section, const char* key) {
  if (!section || !key) return nullptr;
  int32_t i = Bound(section->items, key, false, false);
  if (i >= section->items.GetCount()) return nullptr;
  auto* item = static_cast<QonZPrefItem*>(section->items.GetAt(i));
  return QonZComparePath(item->Key(), key) == 0 ? item : nullptr;
}

namespace {
struct PathLess {
  bool operator()(const char* a, const char* b) const { return QonZComparePath(a, b) < 0; }
};
}  // namespace

void QonZPrefData::Parse() {
  // Sections and items are gathered first and linked in sorted order at
  // the end, so reading stays n log n however large the file.
  std::map<const char*, std::pair<QonZPrefSection*, std::vector<QonZPrefItem*>>, PathLess> found;
  char* p = text_.get();
  char* end = p + textSize_;
  std::vector<QonZPrefItem*>* current = nullptr;
  while (p < end) {
    while (p < end && IsSpace(*p)) ++p;
    if (p >= end) break;
    char* s = p;
    char* e = s;
    while (e < end && *e != '\r' && *e != '\n') ++e;
    char* next = e < end ? e + 1 : end;
    *e = 0;
    if (*s == ';') {
      p = next;
      continue;
    }
    if (*s == '[' && e - s >= 2 && e[-1] == ']') {
      e[-1] = 0;
      char* name = s + 1;
      QonZStrLowerSJIS(name);
      auto it = found.find(name);
      if (it == found.end()) {
        auto* section = new QonZPrefSection;
        section->name = name;
        it = found.emplace(section->name.GetString(), std::make_pair(section, std::vector<QonZPrefItem*>())).first;
      }
      current = &it->second.second;
      p = next;
      continue;
    }
    int eq = current ? QonZStrFindCharSJIS(s, '=') : -1;
    if (eq > 0) {
      char* k = s + eq;
      char* valueStart = k + 1;
      while (k > s && IsBlank(k[-1])) --k;
      *k = 0;
      char* value = TokenizeValue(valueStart, end, &next);
      auto* item = new QonZPrefItem;
      item->borrowedKey = s;
      item->borrowedValue = value ? value : "";
      current->push_back(item);
    }
    p = next;
  }
  for (auto& [name, entry] : found) {
    std::vector<QonZPrefItem*>& items = entry.second;
    // Equal keys keep their file order.
    std::stable_sort(items.begin(), items.end(),
                     [](QonZPrefItem* a, QonZPrefItem* b) { return QonZComparePath(a->Key(), b->Key()) < 0; });
    for (QonZPrefItem* item : items) entry.first->items.AddTail(item);
    sections_.AddTail(entry.first);
  }
  cacheSection_ = nullptr;
  cacheIndex_ = -1;
}

char* QonZPrefData::TokenizeValue(char* p, char* end, char** resume) {
  char* z = p + std::strlen(p);
  *resume = z < end ? z + 1 : end;
  while (IsSpace(*p)) ++p;
  if (*p == 0) return nullptr;
  char* out = p;
  char* r = p;
  char* keep = p;           // the text up to here is not trimmed
  char* literal = nullptr;  // output position of the last plain backslash
  bool inQuote = false;
  char* cut = nullptr;      // a closing quote ends the text here
  for (;;) {
    while (*r) {
      int n = plat::CharLength(r);
      if (n > 1) {
        std::memmove(out, r, static_cast<size_t>(n));
        out += n;
        r += n;
        if (inQuote) keep = out;
        continue;
      }
      char c = *r;
      if (!inQuote && c == ';') break;
      if (c == '"') {
        if (!inQuote) {
          cut = nullptr;  // a later opening quote joins the parts
        } else {
          cut = out;
        }
        inQuote = !inQuote;
        ++r;
        continue;
      }
      if (c == '\\') {
        char m = EscapeValue(r[1]);
        if (m) {
          *out++ = m;
          r += 2;
          keep = out;
          continue;
        }
        literal = out;
      }
      *out++ = c;
      ++r;
      if (inQuote) keep = out;
    }
    if (cut) {
      out = cut;
    } else {
      while (out > keep && IsBlank(out[-1])) --out;
    }
    // A value that ends in a plain backslash continues on the next line.
    bool more = *resume < end;
    if (cut || !more || out == p || literal != out - 1 || *r == ';') break;
    char* q = *resume;
    while (q < end && IsSpace(*q)) ++q;
    if (q >= end) break;
    char* e = q;
    while (e < end && *e != '\r' && *e != '\n') ++e;
    *resume = e < end ? e + 1 : end;
    *e = 0;
    out = literal;
    literal = nullptr;
    r = q;
  }
  *out = 0;
  return p;
}

std::string QonZPrefData::EncodeValue(const char* value) {
  if (!value || !*value) return "";
  bool special = false, semicolon = false;
  size_t len = std::strlen(value);
  for (const char* p = value; *p;) {
    int n = plat::CharLength(p);
    if (n == 1) {
      unsigned char c = static_cast<unsigned char>(*p);
      if (c == 7 || c == 8 || c == 9 || c == 10 || c == 13 || c == '"' || c == '\\') special = true;
      if (c == ';') semicolon = true;
    }
    p += n > 0 ? n : 1;
  }
  bool quote = special || semicolon || IsBlank(value[0]) || IsBlank(value[len - 1]);
  std::string out;
  if (quote) out += '"';
  for (const char* p = value; *p;) {
    int n = plat::CharLength(p);
    if (n > 1) {
      out.append(p, static_cast<size_t>(n));
      p += n;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(*p++);
    const char* esc = nullptr;
    switch (c) {
      case 7: esc = "\\a"; break;
      case 8: esc = "\\b"; break;
      case 9: esc = "\\t"; break;
      case 10: esc = "\\n"; break;
      case 13: esc = "\\r"; break;
      case '"': esc = "\\\""; break;
      case '\\': esc = "\\\\"; break;
      default: break;
    }
    if (esc) {
      out += esc;
    } else if (c >= 0x20 && c != 0x7F) {
      out += static_cast<char>(c);
    }
    // Other control bytes have no written form: kept, they would make the
    // reader discard the whole file, so they are left out.
  }
  if (quote) out += '"';
  return out;
}

std::string QonZPrefData::BuildText() const {
  std::string out;
  for (QonZListElement* e = sections_.GetHead(); e && e != sections_.End(); e = e->next) {
    auto* s = static_cast<QonZPrefSection*>(e);
    int32_t n = s->items.GetCount();
    if (n == 0) continue;
    if (n == 1 && std::strcmp(static_cast<QonZPrefItem*>(s->items.GetHead())->Key(), "*TIMESTAMP") == 0) continue;
    out += "[" + LineSafe(s->name.GetString()) + "]\r\n";
    for (QonZListElement* i = s->items.GetHead(); i && i != s->items.End(); i = i->next) {
      auto* item = static_cast<QonZPrefItem*>(i);
      std::string key = LineSafe(item->Key());
      std::string value = EncodeValue(item->Value());
      // "[k=v]" would read back as a header: such a value goes in quotes.
      if (!key.empty() && key[0] == '[' && !value.empty() && value.back() == ']') value = '"' + value + '"';
      out += key + "=" + value + "\r\n";
    }
  }
  return out;
}

void QonZPrefData::SetValue(const char* section, const char* key, const char* value) {
  if (!section) {
    DeleteAll();
    text_.reset();
    textSize_ = 0;
    dirty_ = 1;
    return;
  }
  QonZPrefSection* s = FindSection(section);
  if (!key) {
    if (s) {
      sections_.Remove(s);
      delete s;
      cacheSection_ = nullptr;
      cacheIndex_ = -1;
      dirty_ = 1;
    }
    return;
  }
  if (!s) {
    s = new QonZPrefSection;
    s->name = section;
    QonZStrLowerSJIS(s->name.SetLength(s->name.GetLength()));
    sections_.InsertAt(Bound(sections_, s->name.GetString(), true, true), s);
    cacheSection_ = nullptr;
    cacheIndex_ = -1;
    dirty_ = 1;
  }
  QonZPrefItem* item = FindItem(s, key);
  if (!value || !*value) {
    if (item) {
      s->items.Remove(item);
      delete item;
      dirty_ = 1;
    }
    return;
  }
  if (!item) {
    item = new QonZPrefItem;
    item->key = key;
    item->value = value;
    s->items.InsertAt(Bound(s->items, key, true, false), item);
    dirty_ = 1;
  } else if (std::strcmp(item->Value(), value) != 0) {
    item->value = value;
    item->borrowedValue = nullptr;
    dirty_ = 1;
  }
}

bool QonZPrefData::HoldFile(bool forUpdate) {
  QonZSpinLockGuard guard(&dataLock_);
  if (fileHeld_) return false;
  // Another process's save may rename a new file over the path between the
  // open and the lock: the lock then holds a file the path no longer names,
  // whose content is stale, so the path is opened again.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    bool ok = forUpdate ? file_.Open(GetPath(), plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting,
                                     plat::FileShare::DenyReadWrite)
                        : file_.Open(GetPath(), plat::FileAccess::Read, plat::FileDisposition::OpenExisting,
                                     plat::FileShare::DenyWrite);
    if (!ok) return false;
    if (file_.NamesSameFile(GetPath())) {
      fileHeld_ = 1;
      return true;
    }
    file_.Close();
  }
  return false;
}

void QonZPrefData::ReleaseFile() {
  QonZSpinLockGuard guard(&dataLock_);
  file_.Close();
  fileHeld_ = 0;
}

bool QonZPrefData::IsFileHeld() {
  QonZSpinLockGuard guard(&dataLock_);
  return fileHeld_ != 0;
}

namespace {
bool ReadWhole(const plat::File& f, std::unique_ptr<char[]>* buf, int64_t* n) {
  *n = f.Size();
  if (*n < 0 || *n > kMaxFileBytes) return false;
  buf->reset(new (std::nothrow) char[static_cast<size_t>(*n) + 1]);
  return *buf && f.ReadAt(0, buf->get(), *n) == *n;
}
}  // namespace

bool QonZPrefData::ReadHeldFile() {
  std::unique_ptr<char[]> buf;
  int64_t n = 0;
  if (!ReadWhole(file_, &buf, &n)) return false;
  LoadBytes(buf.get(), n);
  return true;
}

int16_t QonZPrefData::Reload(bool lockedByCaller) {
  if (lockedByCaller) {
    ReadHeldFile();
    return 0;
  }
  if (IsFileHeld()) return 5;
  plat::File f;
  if (f.Open(GetPath(), plat::FileAccess::Read, plat::FileDisposition::OpenExisting, plat::FileShare::DenyWrite)) {
    std::unique_ptr<char[]> buf;
    int64_t n = 0;
    if (ReadWhole(f, &buf, &n)) LoadBytes(buf.get(), n);
  }
  return 0;
}

namespace {
bool g_interruptSaves = false;
}  // namespace

void QonZPrefData::InterruptSavesForTest(bool on) { g_interruptSaves = on; }

int16_t QonZPrefData::Save() {
  if (!dirty_) return 0;
  std::string text = BuildText();
  // A link is kept: the new version replaces the file it leads to.
  std::string target = plat::SaveTargetOf(GetPath());
  std::string temp;
  plat::File f;
  if (!plat::CreateTempFileBeside(target.c_str(), &temp, &f)) return QON_FILE_ERR_CREATE;
  int16_t status = 0;
  for (size_t off = 0; off < text.size() && status == 0; off += kWriteBuffer) {
    size_t k = text.size() - off < size_t(kWriteBuffer) ? text.size() - off : size_t(kWriteBuffer);
    if (f.WriteAt(static_cast<int64_t>(off), text.data() + off, static_cast<int64_t>(k)) != static_cast<int64_t>(k))
      status = QON_FILE_ERR_SHORT_WRITE;
  }
  if (status == 0 && !f.Sync()) status = QON_FILE_ERR_SHORT_WRITE;
  if (status == 0 && g_interruptSaves) status = QON_FILE_ERR_RENAME;
  if (status == 0 && !plat::RenameFile(temp.c_str(), target.c_str())) status = QON_FILE_ERR_RENAME;
  if (status != 0) {
    f.Close();
    plat::RemoveFile(temp.c_str());
    return status;
  }
  plat::SyncFolderOf(target.c_str());
  // The new file, locked since its creation, is the held file now.
  QonZSpinLockGuard guard(&dataLock_);
  if (fileHeld_) {
    file_ = std::move(f);
  }
  dirty_ = 0;
  return 0;
}
