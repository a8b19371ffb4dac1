// Album handles: writing control, section walks, the correction record,
// comments in their one-line form and the operations on a folder path.
#include "browser/QonNAlbumAccess.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "QonBasicLibs/QonY/QonYFile.h"
#include "QonBasicLibs/core/QonZComparePath.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "browser/QonNAlbumData.h"
#include "browser/QonNFolderNames.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"

namespace {

// Shared by all handles and not owned. The atomic covers only the pointer, so the services object
// has to outlive any CompleteCorrection that has picked it up. Null means that nothing is
// measured.
std::atomic<QonNCorrectionServices*> g_services{nullptr};

constexpr const char* kDegree = "DEGREE";
constexpr const char* kComment = "COMMENT";

// Sections named like ".x" or "*.jpg" stand for no single file, so a walk over files passes them
// by.
bool IsFileSectionName(const char* name) {
  return name[0] != '.' && std::strpbrk(name, "*?") == nullptr;
}

// The folder's full path with one trailing "/".
std::string FolderWithSeparator(const char* folder) {
  char full[kQonYMaxPath];
  // If the path cannot be resolved, the folder is used as it was given.
  std::string path = QonYFile::ResolveFullPath(full, folder) ? full : folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// "/a" and "/a/" give the same path. A null or empty folder gives the bare file name, without a
// leading "/".
std::string AlbumPathOf(const char* folder) {
  std::string f = folder ? folder : "";
  if (!f.empty() && f.back() != '/') f += '/';
  return f + QonNAlbumData::kFileName;
}

// "640,480" gives 640 and 480, "640" gives 640 and 0, and empty text gives two zeros, because
// sscanf then returns a negative count.
void ReadPair(const std::string& text, int32_t out[2]) {
  out[0] = out[1] = 0;
  int a = 0, b = 0;
  int n = std::sscanf(text.c_str(), "%d,%d", &a, &b);
  if (n >= 1) out[0] = a;
  if (n >= 2) out[1] = b;
}

// Writes the form that ReadPair reads.
std::string PairText(const int32_t v[2]) { return std::to_string(v[0]) + "," + std::to_string(v[1]); }

// The integer fields the album stores, in record order, with their keys,
// defaults and whether they are auto keys (kept when auto valid param is 0).
struct IntField {
  // The pointer to member lets ReadCorrectionLocked and WriteCorrection run over the same tables,
  // so a field added to a table is both read and stored.
  const char* key;
  int32_t QonNAlbumCorrection::*field;
  // Used in both directions: it is read when the key is missing, and a field that equals it is not
  // stored. Changing a default therefore changes what existing albums without the key mean.
  int32_t defaultValue;
  bool autoKey;
};

// Covers the keys up to SIZE. SIZE and the other pairs are text of two numbers and are handled
// between the tables.
const IntField kFieldsBeforeSize[] = {
    {"CYAN", &QonNAlbumCorrection::cyan, 0, false},
    {"MAGENTA", &QonNAlbumCorrection::magenta, 0, false},
    {"YELLOW", &QonNAlbumCorrection::yellow, 0, false},
    {"BRIGHT", &QonNAlbumCorrection::bright, 0, false},
    {"CONTRAST", &QonNAlbumCorrection::contrast, 256, false},
    {"CENTER", &QonNAlbumCorrection::center, 2043, false},
    {"SATURATION", &QonNAlbumCorrection::saturation, 0, false},
    {"BRIGHT_OFFSET", &QonNAlbumCorrection::brightOffset, 0, false},
    {"AUTO_CYAN", &QonNAlbumCorrection::autoCyan, 0, true},
    {"AUTO_MAGENTA", &QonNAlbumCorrection::autoMagenta, 0, true},
    {"AUTO_YELLOW", &QonNAlbumCorrection::autoYellow, 0, true},
    {"AUTO_CONTRAST", &QonNAlbumCorrection::autoContrast, 0, true},
    {"AUTO_BRIGHT", &QonNAlbumCorrection::autoBright, 0, true},
    {"CORRECT", &QonNAlbumCorrection::correct, 0, false},
    {"AUTO_VALIDPARAM", &QonNAlbumCorrection::autoValidParam, 0, false},
    {"DEGREE", &QonNAlbumCorrection::degree, 0, false},
    {"FILTER", &QonNAlbumCorrection::filter, -1, false},
    {"SHARPNESS", &QonNAlbumCorrection::sharpness, 0, false},
};
// SKIN_NOISE rests at 25, so a value of 0 is stored and 25 is not.
const IntField kSkinFields[] = {
    {"SKIN_WHITE", &QonNAlbumCorrection::skinWhite, 0, false},
    {"SKIN_COLOR", &QonNAlbumCorrection::skinColor, 0, false},
    {"SKIN_NOISE", &QonNAlbumCorrection::skinNoise, 25, false},
};
const IntField kPgeFlags[] = {
    {"PGE_ENABLE", &QonNAlbumCorrection::pgeEnable, 0, false},
    {"PGE_VALIDPARAM", &QonNAlbumCorrection::pgeValidParam, 0, false},
};

std::string PgeKey(int i) { return "PGE" + std::to_string(i); }

// Writes the out text of the escape functions: at most outSize - 1 bytes,
// a piece that does not fit whole ends the text.
class BoundedText {
public:
  // An outSize of 10 leaves room for 9 bytes and the closing zero. The size must be at least 1,
  // since Finish writes one byte even when nothing was put; RewriteComment checks this first.
  BoundedText(char* out, int32_t outSize) : out_(out), room_(outSize - 1) {}
  // Takes the whole piece or nothing, so an escape of two characters is never cut in half.
  bool Put(const char* piece, int32_t n) {
    if (length_ + n > room_) return false;
    std::memcpy(out_ + length_, piece, static_cast<size_t>(n));
    length_ += n;
    return true;
  }
  void Finish() { out_[length_] = 0; }

private:
  char* out_;
  int32_t room_;
  int32_t length_ = 0;
};

// One replacement of the comment forms: the text it starts with, what is
// written for it, and how many input bytes it takes.
struct CommentRule {
  const char* from;
  const char* to;
  // Kept apart from the length of from, because the rule for two spaces matches both but takes
  // only the first.
  int32_t taken;
};

// Rewrites text by the rules (any other byte copied) into at most
// outSize - 1 bytes and a zero; a form that does not fit whole ends the
// text, and at most outSize - 2 steps are taken. Below 1, nothing.
bool RewriteComment(const CommentRule* rules, const char* text, char* out, int32_t outSize) {
  // The only case that returns false. Text that was cut short still returns true.
  if (!out || outSize < 1) return false;
  BoundedText o(out, outSize);
  int32_t steps = 0;
  // Each step takes one rule or one plain byte. With an outSize of 1 or 2 no step is allowed and
  // out becomes an empty text.
  for (const char* p = text ? text : ""; *p && steps < outSize - 2; ++steps) {
    // The first rule that matches wins, and the table must end with a null from, which stops the
    // search and marks a plain byte.
    const CommentRule* r = rules;
    while (r->from && std::strncmp(p, r->from, std::strlen(r->from)) != 0) ++r;
    const char* piece = r->from ? r->to : p;
    const int32_t n = r->from ? static_cast<int32_t>(std::strlen(r->to)) : 1;
    // Stops at the first piece that does not fit instead of trying shorter ones after it, so out
    // is always the form of an unbroken start of the text.
    if (!o.Put(piece, n)) break;
    p += r->from ? r->taken : 1;
  }
  o.Finish();
  return true;
}

}  // namespace

// Closing also writes, so a handle that goes out of scope with writing begun still flushes the
// album.
QonNAlbumAccess::~QonNAlbumAccess() { Close(); }

// The caller keeps ownership and may pass null to take the services away.
void QonNAlbumAccess::SetCorrectionServices(QonNCorrectionServices* services) { g_services = services; }

// Returns 0, or 2 for a folder that cannot be used. The album held before is closed first, so
// after a failure the handle holds none, and its reads give defaults.
int16_t QonNAlbumAccess::Open(const char* folder) {
  QonZSpinLockGuard guard(&lock_);
  CloseLocked();
  if (!folder || !*folder || std::strcmp(folder, ".") == 0 || std::strcmp(folder, "..") == 0) return 2;
  std::string path = FolderWithSeparator(folder);
  if (!IsDirectoryPath(path.c_str())) return 2;
  album_ = QonNAlbumData::GetAlbum(path.c_str());
  return album_ ? 0 : 2;
}

// Needs lock_ held. The write has to end while album_ is still set, and only then is the reference
// taken in Open given back. The status of that last write is dropped here, so a caller that wants
// it calls EndWrite first.
void QonNAlbumAccess::CloseLocked() {
  enumerating_ = false;
  enumIndex_ = -1;
  EndWriteLocked();
  if (album_) album_->Release();
  album_ = nullptr;
}

void QonNAlbumAccess::Close() {
  QonZSpinLockGuard guard(&lock_);
  CloseLocked();
}

void QonNAlbumAccess::CloseDiscard() {
  QonZSpinLockGuard guard(&lock_);
  // The mark is cleared before CloseLocked, since that still goes through the flush when writing
  // is open.
  if (album_) album_->SetChanged(false);
  CloseLocked();
}

int16_t QonNAlbumAccess::Reload() {
  QonZSpinLockGuard guard(&lock_);
  return album_ ? album_->Load(writing_) : 1;
}

// Needs lock_ held. Returns 0 at once when writing is already open, so calls do not nest: one
// EndWrite undoes any number of BeginWrite calls.
int16_t QonNAlbumAccess::BeginWriteLocked() {
  if (!album_) return 1;
  if (writing_) return 0;
  int16_t st = album_->OpenForWrite();
  // Set only on success, so a failed open leaves nothing for EndWriteLocked to close.
  if (st == 0) writing_ = true;
  return st;
}

int16_t QonNAlbumAccess::BeginWrite() {
  QonZSpinLockGuard guard(&lock_);
  return BeginWriteLocked();
}

bool QonNAlbumAccess::IsWriteOpen() {
  QonZSpinLockGuard guard(&lock_);
  return album_ && writing_;
}

// Returns 0 when written, 1 without an album, 3 when writing was not begun and 4 when the write
// failed. Writing stays open in each case.
int16_t QonNAlbumAccess::FlushLocked() {
  if (!album_) return 1;
  if (!writing_) return 3;
  return album_->Write() ? 0 : 4;
}

int16_t QonNAlbumAccess::Flush() {
  QonZSpinLockGuard guard(&lock_);
  return FlushLocked();
}

// Flushes before the file is closed and returns the flush status. Write mode ends even when the
// write failed, so a later attempt needs a new BeginWrite.
int16_t QonNAlbumAccess::EndWriteLocked() {
  int16_t st = FlushLocked();
  if (album_ && writing_) {
    album_->CloseFile();
    writing_ = false;
  }
  return st;
}

int16_t QonNAlbumAccess::EndWrite() {
  QonZSpinLockGuard guard(&lock_);
  return EndWriteLocked();
}

int32_t QonNAlbumAccess::GetSectionCount() {
  QonZSpinLockGuard guard(&lock_);
  return album_ ? album_->GetSectionCount() : 0;
}

bool QonNAlbumAccess::GetSectionName(int32_t index, std::string* out) {
  QonZSpinLockGuard guard(&lock_);
  // Cleared first, so a refused index does not leave an earlier name in out.
  out->clear();
  if (!album_ || index < 0 || index >= album_->GetSectionCount()) return false;
  *out = album_->GetSectionAt(index)->GetName();
  return true;
}

int32_t QonNAlbumAccess::GetInt(const char* section, const char* key, int32_t defaultValue) {
  QonZSpinLockGuard guard(&lock_);
  return album_ ? album_->GetInt(section, key, defaultValue) : defaultValue;
}

std::string QonNAlbumAccess::GetString(const char* section, const char* key, const char* defaultText) {
  QonZSpinLockGuard guard(&lock_);
  // A null default becomes empty text here, as a std::string cannot be built from a null pointer.
  if (!album_) return defaultText ? defaultText : "";
  return album_->GetString(section, key, defaultText);
}

// Needs lock_ held. Never opens the album by itself: without a BeginWrite it returns 3 and changes
// nothing. A null value removes the key, and a null key with it removes the whole section, as
// PurgeMissingSections does.
int16_t QonNAlbumAccess::SetStringLocked(const char* section, const char* key, const char* value) {
  if (!album_ || !writing_) return 3;
  album_->SetString(section, key, value);
  return 0;
}

int16_t QonNAlbumAccess::SetString(const char* section, const char* key, const char* value) {
  QonZSpinLockGuard guard(&lock_);
  return SetStringLocked(section, key, value);
}

int16_t QonNAlbumAccess::SetInt(const char* section, const char* key, int32_t value) {
  // Takes no lock here because SetString does.
  return SetString(section, key, std::to_string(value).c_str());
}

// Opens the album for writing, so that the caller may change or delete sections between the steps.
// Returns false when a walk is already under way on this handle or writing cannot begin.
bool QonNAlbumAccess::BeginSectionEnum(bool allNames) {
  QonZSpinLockGuard guard(&lock_);
  if (enumerating_ || BeginWriteLocked() != 0) return false;
  allNames_ = allNames;
  enumerating_ = true;
  // The walk runs from the last section to the first. Of five sections it returns index 4 first;
  // if the caller deletes that one, indexes 0 to 3 keep their places and the walk goes on at 3.
  enumIndex_ = album_->GetSectionCount() - 1;
  return true;
}

// Holds the lock for one step only, which leaves the caller free to use the handle between steps.
// On false, name is empty.
bool QonNAlbumAccess::NextSection(std::string* name) {
  QonZSpinLockGuard guard(&lock_);
  name->clear();
  if (!enumerating_ || !album_) return false;
  while (enumIndex_ >= 0) {
    // Sections deleted during the walk may have shortened the array.
    if (enumIndex_ >= album_->GetSectionCount()) {
      enumIndex_ = album_->GetSectionCount() - 1;
      continue;
    }
    // The index moves on before the name is handed out, so deleting this section does not disturb
    // the next step.
    const std::string& n = album_->GetSectionAt(enumIndex_--)->GetName();
    if (!allNames_ && !IsFileSectionName(n.c_str())) continue;
    *name = n;
    return true;
  }
  enumerating_ = false;
  // Reaching the end saves and ends writing, even if the caller had begun it before the walk.
  // Later changes need a new BeginWrite.
  EndWriteLocked();
  return false;
}

// For leaving a walk early. It saves what was changed so far, and does nothing after NextSection
// has returned false, because the walk is over by then.
void QonNAlbumAccess::EndSectionEnum() {
  QonZSpinLockGuard guard(&lock_);
  if (!enumerating_) return;
  enumerating_ = false;
  enumIndex_ = -1;
  if (writing_) EndWriteLocked();
}

// The name and the record are read under separate locks. With a null record no section counts, so
// the walk runs to its end and returns false.
bool QonNAlbumAccess::NextSectionWithCorrection(std::string* name, QonNAlbumCorrection* record) {
  while (NextSection(name))
    if (ReadCorrection(name->c_str(), record) == 1) return true;
  return false;
}

// Needs lock_ held. Returns 0 only for null arguments. A missing section or album still gives 1,
// with the fields at their defaults, so 1 does not mean that anything was stored.
int32_t QonNAlbumAccess::ReadCorrectionLocked(const char* section, QonNAlbumCorrection* record) {
  if (!section || !record) return 0;
  auto get = [&](const char* key, int32_t def) { return album_ ? album_->GetInt(section, key, def) : def; };
  for (const IntField& f : kFieldsBeforeSize) record->*f.field = get(f.key, f.defaultValue);
  ReadPair(album_ ? album_->GetString(section, "SIZE", "") : "", record->size);
  for (const IntField& f : kSkinFields) record->*f.field = get(f.key, f.defaultValue);
  ReadPair(album_ ? album_->GetString(section, "SKIN_SIZE", "") : "", record->skinSize);
  record->skinEnable = get("SKIN_ENABLE", 0);
  // Only the low 16 bits are kept: a stored 65535 stays, while 65536 reads as 0.
  for (int i = 0; i < 7; ++i) record->pge[i] = static_cast<uint16_t>(get(PgeKey(i).c_str(), 0));
  for (const IntField& f : kPgeFlags) record->*f.field = get(f.key, f.defaultValue);
  return 1;
}

int32_t QonNAlbumAccess::ReadCorrection(const char* section, QonNAlbumCorrection* record) {
  QonZSpinLockGuard guard(&lock_);
  return ReadCorrectionLocked(section, record);
}

// The caller has to begin writing first, as the status of the single settings is not passed on. A
// result of 1 says only that neither argument was null.
int32_t QonNAlbumAccess::WriteCorrection(const char* section, const QonNAlbumCorrection* record) {
  QonZSpinLockGuard guard(&lock_);
  if (!section || !record) return 0;
  const bool autoValid = record->autoValidParam != 0;
  // A value that is not kept has its key removed. The album then holds only what differs from the
  // defaults, and reading gives the same record back.
  auto keep = [&](const char* key, bool kept, const std::string& value) {
    SetStringLocked(section, key, kept ? value.c_str() : nullptr);
  };
  for (const IntField& f : kFieldsBeforeSize) {
    const int32_t v = record->*f.field;
    // Skipped, not removed: auto values measured earlier stay in the album when this record
    // carries none.
    if (f.autoKey && !autoValid) continue;
    bool kept = v != f.defaultValue;
    // CENTER counts only together with valid auto values. A center of 2000 is stored while
    // autoValidParam is set; with 0 its key is removed, and the next read gives 2043.
    if (f.field == &QonNAlbumCorrection::center) kept = kept && autoValid;
    keep(f.key, kept, std::to_string(v));
  }
  // Removed only when both numbers are zero, so "0,480" is stored.
  keep("SIZE", record->size[0] != 0 || record->size[1] != 0, PairText(record->size));
  for (const IntField& f : kSkinFields) keep(f.key, record->*f.field != f.defaultValue, std::to_string(record->*f.field));
  keep("SKIN_SIZE", record->skinSize[0] != 0 || record->skinSize[1] != 0, PairText(record->skinSize));
  keep("SKIN_ENABLE", record->skinEnable != 0, std::to_string(record->skinEnable));
  for (int i = 0; i < 7; ++i) keep(PgeKey(i).c_str(), record->pge[i] != 0, std::to_string(record->pge[i]));
  for (const IntField& f : kPgeFlags) keep(f.key, record->*f.field != f.defaultValue, std::to_string(record->*f.field));
  return 1;
}

int32_t QonNAlbumAccess::GetDegree(const char* section) {
  if (!section) return 0;
  return GetInt(section, kDegree, 0);
}

// An angle of 0 removes the key, which GetDegree reads back as 0. The result is 0 only for a null
// section and does not tell whether writing was open.
int32_t QonNAlbumAccess::SetDegree(const char* section, int32_t degree) {
  if (!section) return 0;
  if (degree == 0) {
    SetString(section, kDegree, nullptr);
  } else {
    SetInt(section, kDegree, degree);
  }
  return 1;
}

// A section without a comment gives "$default", while a null section gives empty text. The text
// comes back in its stored form; UnescapeComment is a separate step.
void QonNAlbumAccess::GetComment(const char* section, std::string* out) {
  out->clear();
  if (!section) return;
  *out = GetString(section, kComment, "$default");
}

// A null text removes the comment, after which GetComment gives "$default" again.
int32_t QonNAlbumAccess::SetComment(const char* section, const char* text) {
  if (!section) return 0;
  SetString(section, kComment, text);
  return 1;
}

bool QonNAlbumAccess::CopySectionTo(const char* section, QonNAlbumAccess* target) {
  // A handle cannot copy to itself: the section would only be written over itself.
  if (!section || !target || target == this) return false;
  // The items are copied out first: the target may share this album.
  std::vector<QonNAlbumItem> items;
  bool found = false;
  {
    // This lock is released before the target's is taken. As the two are never held together, two
    // threads that copy in opposite directions cannot block each other.
    QonZSpinLockGuard guard(&lock_);
    if (!album_) return false;
    if (QonNAlbumSection* s = album_->FindSection(section)) {
      found = true;
      for (int32_t i = 0; i < s->GetSize(); ++i) {
        QonNAlbumItem copy;
        copy.key = s->GetAt(i).Key();
        copy.value = s->GetAt(i).Value();
        items.push_back(copy);
      }
    }
  }
  QonZSpinLockGuard targetGuard(&target->lock_);
  // If the target was already open for writing, the copy joins in, and the EndWriteLocked below
  // ends that writing too.
  if (!target->album_ || target->BeginWriteLocked() != 0) return false;
  if (found) {
    QonNAlbumSection* t = target->album_->GetOrCreateSection(section);
    // The target section is not emptied first, so this code removes no key that only the target
    // has.
    for (const QonNAlbumItem& item : items) t->Insert(item);
    // The items went straight into the section, past the album's own SetString, so the album is
    // marked as changed here.
    target->album_->SetChanged(true);
  }
  // A section that could not be saved was not copied: the copy fails, and
  // the target's unsaved change is dropped.
  if (target->EndWriteLocked() != 0) {
    target->album_->SetChanged(false);
    // Reads the stored state back over the items just inserted. The argument is false because
    // EndWriteLocked has left write mode even though the write failed.
    target->album_->Load(false);
    return false;
  }
  return found;
}

// The other form has already ended writing on the target when it returns, so its result includes
// the save, and the local handle only has to let the album go.
bool QonNAlbumAccess::CopySectionTo(const char* section, const char* targetFolder) {
  QonNAlbumAccess target;
  if (target.Open(targetFolder) != 0) return false;
  return CopySectionTo(section, &target);
}

// ---- Static forms ----

int32_t QonNAlbumAccess::GetSectionCountOf(const char* folder) {
  // The static readers do not check Open. A handle that failed to open holds no album, and its
  // methods then answer with 0, false or the default.
  QonNAlbumAccess a;
  a.Open(folder);
  return a.GetSectionCount();
}

bool QonNAlbumAccess::GetSectionNameOf(const char* folder, int32_t index, std::string* out) {
  QonNAlbumAccess a;
  a.Open(folder);
  return a.GetSectionName(index, out);
}

int32_t QonNAlbumAccess::GetIntOf(const char* folder, const char* section, const char* key, int32_t defaultValue) {
  QonNAlbumAccess a;
  a.Open(folder);
  return a.GetInt(section, key, defaultValue);
}

std::string QonNAlbumAccess::GetStringOf(const char* folder, const char* section, const char* key,
                                         const char* defaultText) {
  QonNAlbumAccess a;
  a.Open(folder);
  return a.GetString(section, key, defaultText);
}

int16_t QonNAlbumAccess::SetStringOf(const char* folder, const char* section, const char* key, const char* value) {
  QonNAlbumAccess a;
  a.Open(folder);
  // After a failed Open this returns 1, so a bad folder is reported here.
  int16_t st = a.BeginWrite();
  if (st != 0) return st;
  st = a.SetString(section, key, value);
  int16_t end = a.EndWrite();
  // An error from setting the value goes before one from saving. With neither, the 0 means that
  // the value was written.
  return st != 0 ? st : end;
}

int16_t QonNAlbumAccess::SetIntOf(const char* folder, const char* section, const char* key, int32_t value) {
  return SetStringOf(folder, section, key, std::to_string(value).c_str());
}

bool QonNAlbumAccess::AlbumFileExists(const char* folder, bool followShortcut) {
  if (!folder || !*folder) return false;
  std::string path = folder;
  // Only a path with the extension "lnk", in either letter case, is followed. It is resolved
  // through symbolic links, and a link whose target is gone counts as having no album.
  if (followShortcut) {
    QonZStringEx2 ext = QonYFile::GetExtension(folder, false);
    if (QonZStrEqualNoCase(ext.GetString(), "lnk")) {
      std::error_code ec;
      std::filesystem::path target = std::filesystem::canonical(path, ec);
      if (ec) return false;
      path = target.string();
    }
  }
  QonYFileStatus status;
  return QonYFile::GetStatus(AlbumPathOf(path.c_str()).c_str(), &status);
}

bool QonNAlbumAccess::CreateAlbumFile(const char* folder) {
  if (!folder || !*folder) return false;
  if (AlbumFileExists(folder, true)) return true;
  QonYFileStatus status;
  // The folder itself must exist; it is not created here.
  if (!QonYFile::GetStatus(folder, &status)) return false;
  QonNAlbumAccess a;
  if (a.Open(folder) != 0) return true;
  // Opening for writing is what creates the file. The handle closes it when it goes out of scope.
  return a.BeginWrite() == 0;
}

bool QonNAlbumAccess::DeleteAlbumFile(plat::WindowHandle owner, const char* folder) {
  (void)owner;  // the trash asks nothing, so no window is needed
  if (!folder || !*folder) return false;
  // Nothing to delete counts as success. Shortcuts are not followed, so the album of a linked
  // folder is left alone.
  if (!AlbumFileExists(folder, false)) return true;
  if (!IsDirectoryPath(folder)) return false;
  std::string path = AlbumPathOf(FolderWithSeparator(folder).c_str());
  return plat::MoveToTrash(path.c_str());
}

bool QonNAlbumAccess::GetAlbumFileTimes(const char* folder, int64_t* birthTime, int64_t* writeTime) {
  if (!folder || !*folder) return false;
  plat::PathStatus st;
  if (!plat::QueryPathStatus(AlbumPathOf(folder).c_str(), &st)) return false;
  // Where no creation time is known, the write time stands in for it. Either output may be null.
  if (birthTime) *birthTime = st.creationTime > 0 ? st.creationTime : st.writeTime;
  if (writeTime) *writeTime = st.writeTime;
  return true;
}

int32_t QonNAlbumAccess::PurgeMissingSections(const char* folder) {
  if (!folder || !*folder) return 0;
  std::string base = folder;
  if (base.back() != '/') base += '/';
  QonNAlbumAccess a;
  // The walk passes over names that stand for no file, such as ".x", so those sections are never
  // removed for lack of one.
  if (a.Open(base.c_str()) != 0 || !a.BeginSectionEnum(false)) return 0;
  int32_t removed = 0;
  std::string name;
  while (a.NextSection(&name)) {
    // Section names are lower-cased: the file is looked for without regard
    // to letter case, and only plain names inside the folder.
    if (!FindFileInFolderNoCase(base, name.c_str(), nullptr)) {
      // Deleting during the walk is allowed because it runs backwards. The removals are saved when
      // NextSection reaches the end and closes the writing.
      a.SetString(name.c_str(), nullptr, nullptr);
      ++removed;
    }
  }
  return removed;
}

// Reads the stored record and lets the services fill in what it lacks. Returns 0 for a null
// argument or a folder that cannot be opened, else 1, whether or not anything could be measured or
// saved.
int32_t QonNAlbumAccess::CompleteCorrection(const char* folder, const char* fileName, QonNAlbumCorrection* record,
                                            bool markAuto, bool markPge, const void* image, bool writeBack,
                                            const char* imagePath) {
  if (!folder || !fileName || !record) return 0;
  std::string base = FolderWithSeparator(folder);
  std::string path = imagePath && *imagePath ? imagePath : base + fileName;
  QonNAlbumAccess a;
  if (a.Open(base.c_str()) != 0) return 0;
  // Failing to begin writing does not end the call: the record is still completed for the caller,
  // and only the saving is left out.
  bool writing = writeBack && a.BeginWrite() == 0;
  int32_t st = a.ReadCorrection(fileName, record);
  if (st != 0) {
    // Read once, so that a change of services during the call cannot swap the pointer or make it
    // null between the checks and the uses.
    QonNCorrectionServices* services = g_services;
    bool changed = false;
    // A size found here does not set changed. It reaches the album only together with measured
    // values.
    if (services && record->size[0] == 0 && record->size[1] == 0) {
      int32_t w = 0, h = 0;
      if (services->GetImageFileSize(path.c_str(), &w, &h)) {
        record->size[0] = w;
        record->size[1] = h;
      }
    }
    // Values already marked valid are not measured again. The services call comes last in the
    // condition, so it runs only when an image is there to measure.
    if (services && record->autoValidParam == 0 && image && services->MeasureAutoCorrection(image, record)) {
      changed = true;
      if (markAuto) record->correct = 1;
    }
    if (services && record->pgeValidParam == 0 && image && services->SetDefaultPgeValues(image, record)) {
      changed = true;
      if (markPge) record->pgeEnable = 1;
    }
    if (writing && changed && writeBack) a.WriteCorrection(fileName, record);
  }
  // Closing flushes the written record before the result is returned.
  a.Close();
  return st;
}

// ---- Comments ----

bool QonNAlbumAccess::EscapeComment(const char* text, char* out, int32_t outSize) {
  // The second space of a pair stays to be looked at again.
  static const CommentRule kRules[] = {{"\r\n", "\\n", 2}, {"\n", "\\l", 1}, {"  ", "\\s", 1}, {nullptr, nullptr, 0}};
  // Three spaces become "\s\s " with one plain space at the end, so a single space between words
  // stays readable. No input byte grows to more than two, so a buffer of twice the length plus one
  // holds any text whole.
  return RewriteComment(kRules, text, out, outSize);
}

bool QonNAlbumAccess::UnescapeComment(const char* text, char* out, int32_t outSize) {
  static const CommentRule kRules[] = {{"\\n", "\r\n", 2}, {"\\l", "\n", 2}, {"\\s", " ", 2}, {nullptr, nullptr, 0}};
  // Each escape takes two bytes and gives at most two, so the result is never longer than the
  // input. A backslash before any other letter is copied as it stands. A buffer two bytes larger
  // than the text is enough, given the limit on steps.
  return RewriteComment(kRules, text, out, outSize);
}
