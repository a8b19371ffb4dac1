// The preference object's lock protocol over the shared content.
#include "QonBasicLibs/QonY/QonZPrefIO.h"

#include <string>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "platform/File.h"

QonZPrefIO::QonZPrefIO(const char* path, int32_t mode) : mode_(mode) {
  // Without a path the object stays closed until Open is called.
  if (path) Open(path, mode);
}

QonZPrefIO::~QonZPrefIO() { Close(); }

int16_t QonZPrefIO::Open(const QonYPathSpecA& path, int32_t mode) {
  // An invalid path spec returns before anything is closed, so content opened earlier stays open,
  // whereas a null or empty text path closes it first.
  if (!path.IsValid()) return 2;
  std::string text = path.GetFullPathText();
  return Open(text.c_str(), mode);
}

int16_t QonZPrefIO::Open(const char* path, int32_t mode) {
  QonZSpinLockGuard guard(&lock_);
  // Runs while mode_ still holds the previous mode, because that mode decides whether the old
  // content is saved.
  CloseLocked();
  mode_ = mode;
  if (!path || !*path) return 2;
  // The probe takes no lock: another process holding the file must not
  // make an open fail; Lock is where the file is held exclusively.
  plat::File probe;
  bool ok;
  if (mode != kReadWrite) {
    ok = probe.Open(path, plat::FileAccess::Read, plat::FileDisposition::OpenExisting, plat::FileShare::DenyNone);
  } else {
    ok = probe.Open(path, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenOrCreate,
                    plat::FileShare::DenyNone);
  }
  if (!ok) return 2;
  probe.Close();
  data_ = QonZPrefData::Acquire(path);
  return data_ ? 0 : 2;
}

int16_t QonZPrefIO::Close() {
  QonZSpinLockGuard guard(&lock_);
  return CloseLocked();
}

// Expects lock_ to be taken and data_ to be set. The save comes before the file is let go, so the
// write happens while this object still holds it; the lock ends even when the save fails.
int16_t QonZPrefIO::FinishLocked() {
  int16_t st = 0;
  if (mode_ == kReadWrite) st = data_->Save();
  if (locked_) {
    data_->ReleaseFile();
    locked_ = 0;
  }
  return st;
}

int16_t QonZPrefIO::CloseLocked() {
  if (!data_) return 0;
  int16_t st = locked_ ? FinishLocked() : 0;
  // Ends a listing left halfway, which would otherwise make BeginSectionList refuse after the next
  // Open.
  listIndex_ = -1;
  // May delete the shared data if this was its last use, so saving and letting go of the file must
  // be done by now.
  data_->Release();
  data_ = nullptr;
  return st;
}

int16_t QonZPrefIO::LockLocked() {
  if (!data_) return 1;
  if (locked_) return 0;
  if (!data_->HoldFile(mode_ == kReadWrite)) return 3;
  // Changes whose save failed stay in memory for the next save; anything
  // else is read afresh, so other objects' saves are seen.
  if (!data_->IsDirty()) data_->ReadHeldFile();
  locked_ = 1;
  return 0;
}

int16_t QonZPrefIO::Lock() {
  QonZSpinLockGuard guard(&lock_);
  return LockLocked();
}

int16_t QonZPrefIO::Unlock() {
  QonZSpinLockGuard guard(&lock_);
  // Only read-write mode reports a missing lock; in the other modes an unneeded Unlock returns 0.
  if (mode_ == kReadWrite) {
    if (!data_) return 1;
    if (!locked_) return 3;
    return FinishLocked();
  }
  if (data_ && locked_) {
    data_->ReleaseFile();
    locked_ = 0;
  }
  return 0;
}

bool QonZPrefIO::IsLocked() {
  QonZSpinLockGuard guard(&lock_);
  return data_ && locked_;
}

int16_t QonZPrefIO::Reload() {
  QonZSpinLockGuard guard(&lock_);
  if (!data_) return 1;
  return data_->Reload(locked_ != 0);
}

QonZStringEx2 QonZPrefIO::GetString(const char* section, const char* key, const char* defaultText) {
  QonZSpinLockGuard guard(&lock_);
  QonZPrefItem* item = data_ ? data_->FindItem(data_->FindSection(section), key) : nullptr;
  if (!item) return QonZStringEx2(defaultText ? defaultText : "");
  return QonZStringEx2(item->Value());
}

// Decimal is tried first, so "10" gives 10, while "12ab" stops at 'a' and is read again as
// hexadecimal, giving 4779. Unsigned arithmetic makes large values wrap: "4294967295" gives -1.
bool QonZPrefIO::ParseInt(const char* text, int32_t* out) {
  if (!text || !*text) return false;
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t v = 0;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint32_t>(*p++ - '0');
  if (*p == 0 && p > digits) {
    *out = static_cast<int32_t>(negative ? 0u - v : v);
    return true;
  }
  // Restarts at the first character, so a sign is not accepted before hexadecimal digits: "-ff"
  // fails.
  p = text;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  digits = p;
  v = 0;
  for (;; ++p) {
    char c = *p;
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      break;
    }
    v = v * 16 + d;
  }
  // Rejects trailing characters, and also "0x" with no digits after it.
  if (*p != 0 || p == digits) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

int32_t QonZPrefIO::GetInt(const char* section, const char* key, int32_t defaultValue) {
  QonZSpinLockGuard guard(&lock_);
  QonZPrefItem* item = data_ ? data_->FindItem(data_->FindSection(section), key) : nullptr;
  if (!item) return defaultValue;
  int32_t v = 0;
  // The default covers only a missing item; a value that is present but not a number, such as
  // "on", gives 0.
  return ParseInt(item->Value(), &v) ? v : 0;
}

int32_t QonZPrefIO::GetKeyCount(const char* section) {
  QonZSpinLockGuard guard(&lock_);
  QonZPrefSection* s = data_ ? data_->FindSection(section) : nullptr;
  return s ? s->items.GetCount() : 0;
}

bool QonZPrefIO::GetItemAt(const char* section, int32_t index, QonZStringEx2* key, QonZStringEx2* value) {
  QonZSpinLockGuard guard(&lock_);
  QonZPrefSection* s = data_ ? data_->FindSection(section) : nullptr;
  if (!s || index < 0 || index >= s->items.GetCount()) return false;
  auto* item = static_cast<QonZPrefItem*>(s->items.GetAt(index));
  if (key) *key = item->Key();
  if (value) *value = item->Value();
  return true;
}

int16_t QonZPrefIO::SetString(const char* section, const char* key, const char* value) {
  QonZSpinLockGuard guard(&lock_);
  if (mode_ != kReadWrite) return 6;
  if (!data_ || !locked_) return 3;
  data_->SetValue(section, key, value);
  return 0;
}

// Takes no guard here, since SetString acquires lock_ itself.
int16_t QonZPrefIO::SetInt(const char* section, const char* key, int32_t value) {
  return SetString(section, key, std::to_string(value).c_str());
}

bool QonZPrefIO::BeginSectionList() {
  QonZSpinLockGuard guard(&lock_);
  if (listIndex_ != -1 || !data_) return false;
  // A lock taken earlier through Lock is reused, and the end of the listing releases that one too.
  if (!locked_ && LockLocked() != 0) return false;
  // Three sections start at index 2; none gives -1, so the first NextSectionName call ends the
  // listing.
  listIndex_ = data_->GetSectionCount() - 1;
  return true;
}

const char* QonZPrefIO::NextSectionName() {
  QonZSpinLockGuard guard(&lock_);
  if (!data_ || !locked_) return nullptr;
  // The upper check matters because SetString can delete sections between two calls.
  if (listIndex_ < 0 || listIndex_ >= data_->GetSectionCount()) {
    listIndex_ = -1;
    FinishLocked();
    return nullptr;
  }
  // The name is the section's own text, not a copy, so it must not be used once that section is
  // gone.
  return data_->GetSectionAt(listIndex_--)->name.GetString();
}
