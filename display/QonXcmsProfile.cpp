// Profiles opened by the system's colour management.
#include "display/QonXcmsProfile.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "QonBasicLibs/core/QonZByteOrder.h"
#include "QonBasicLibs/core/QonZFile4html.h"
#include "QonBasicLibs/core/QonZStorageFile.h"
#include "QonBasicLibs/core/QonZStorageMemory.h"
#include "QonBasicLibs/core/QonZStorageMemoryWrite.h"
#include "platform/ColorManagement.h"

namespace {

// The header offsets read in this file (0, 12, 16 and 36) all end below this length, so bytes that
// reach it can be read at each of them.
constexpr uint32_t kHeaderBytes = 128;

// stat follows symbolic links, so a link to a folder counts as one, while an empty or missing path
// does not.
bool IsFolder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The colour directories in the order they are searched.
std::vector<std::string> ColorDirectories() {
  std::vector<std::string> dirs;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // An unset, empty or relative value falls through to HOME; with neither usable, the per-user
  // directory is left out.
  if (dataHome && dataHome[0] == '/') {
    dirs.push_back(std::string(dataHome) + "/icc");
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    dirs.push_back(std::string(home) + "/.local/share/icc");
  }
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dataDirs && dataDirs[0] ? dataDirs : "/usr/local/share:/usr/share";
  size_t start = 0;
  // The bound is <= so that the last entry is still taken; when it has been, start becomes size +
  // 1 and the loop ends. "/a::/b" is cut into "/a", "" and "/b", and the empty middle piece is
  // dropped below.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string dir = list.substr(start, end - start);
    // Relative entries are not searched: they would depend on the current folder.
    if (!dir.empty() && dir[0] == '/') dirs.push_back(dir + "/color/icc");
    start = end + 1;
  }
  return dirs;
}

// Regular files of a folder, sorted by name; false when it cannot be read.
bool ListFiles(const std::string& dir, std::vector<std::string>* files) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    // Skips "." and ".." along with the hidden files.
    if (e->d_name[0] == '.') continue;
    std::string path = dir + "/" + e->d_name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files->push_back(path);
  }
  closedir(d);
  // readdir gives no fixed order. Sorting makes the first match in LoadStandardProfile and the
  // list of EnumColorProfileNames repeatable.
  std::sort(files->begin(), files->end());
  return true;
}

// The header check: "acsp" at 36 and a size of at least a header that the
// bytes hold.
bool HeaderLooksValid(const uint8_t* bytes, int32_t available) {
  // The length is tested before a byte is read, and it also rules out negative values, so the cast
  // to unsigned below keeps the number. With 4000 bytes held, a stated size of 3144 passes and one
  // of 4100 fails; bytes after the stated size do no harm.
  if (!bytes || available < int32_t(kHeaderBytes)) return false;
  const uint32_t size = QonZGetBigEndian32(bytes);
  return size >= kHeaderBytes && size <= uint32_t(available) && std::memcmp(bytes + 36, "acsp", 4) == 0;
}

// The pointer leads into the data's own storage and is only good until that storage is replaced.
// Null data, or data without bytes, gives null with a count of 0.
const uint8_t* BytesOf(QonZcmsProfileData* data, int32_t* available) {
  *available = 0;
  if (!data || !data->HasData()) return nullptr;
  return data->GetStorage()->GetPointer(available);
}

}  // namespace

// ---- profile data ---------------------------------------------------------------------

QonXcmsProfileData::QonXcmsProfileData(const char* fileName) { SetFileName(fileName); }

bool QonXcmsProfileData::SetFileName(const char* fileName) {
  fileName_ = fileName ? fileName : "";
  // The record holds bare pointers to the name and the bytes, so it has to be dropped before
  // either changes; GetProfile then makes it anew.
  recordMade_ = false;
  // An emptied name reports false but leaves the bytes alone, so the result alone does not tell
  // whether bytes are held.
  if (fileName_.GetLength() == 0) return false;
  std::unique_ptr<QonZStorageFile> file(QonZOpenFileStorage(fileName_.GetString()));
  if (!file || file->Open(QON_FILE_READ) != 0) return false;
  const bool ok = LoadFromStorage(file.get());
  if (!ok) {
    // A short or broken file leaves no bytes.
    delete storage_;
    storage_ = nullptr;
  }
  return ok;
}

// Unlike a file that will not open, a null pointer or a size of 0 here also discards the bytes
// held before.
bool QonXcmsProfileData::SetBytes(const uint8_t* bytes, int32_t size) {
  recordMade_ = false;
  QonZStorageMemory source(const_cast<uint8_t*>(bytes), bytes ? size : 0);
  const bool ok = bytes && size > 0 && LoadFromStorage(&source);
  if (!ok) {
    delete storage_;
    storage_ = nullptr;
  }
  return ok;
}

// Starts from a blank record, so type 0 remains when there is neither a byte nor a name, and
// GetProfile turns that into null. The mark is set in that case too, which saves building it again
// on the next call.
void QonXcmsProfileData::BuildProfile() {
  record_ = QonXcmsProfileRecord();
  int32_t available = 0;
  const uint8_t* bytes = BytesOf(this, &available);
  if (bytes && available > 0) {
    record_.type = QonXcmsProfileRecord::kMemoryBuffer;
    record_.data = bytes;
    record_.size = uint32_t(available);
  } else if (fileName_.GetLength() > 0) {
    record_.type = QonXcmsProfileRecord::kFileName;
    record_.data = fileName_.GetString();
    record_.size = uint32_t(fileName_.GetLength());
  }
  recordMade_ = true;
}

const QonXcmsProfileRecord* QonXcmsProfileData::GetProfile() {
  if (!recordMade_) BuildProfile();
  return record_.type ? &record_ : nullptr;
}

bool QonXcmsProfileData::LoadStandardProfile() {
  for (const std::string& dir : ColorDirectories()) {
    std::vector<std::string> files;
    if (!ListFiles(dir, &files)) continue;
    for (const std::string& path : files) {
      // ListFiles joins folder and name with a slash, so rfind always finds one:
      // "/usr/share/color/icc/sRGB.icc" gives "sRGB.icc". A match that fails to load does not end
      // the search; the next file is tried.
      const char* name = path.c_str() + path.rfind('/') + 1;
      if (strncasecmp(name, "srgb", 4) == 0 && SetFileName(path.c_str())) return true;
    }
  }
  std::vector<uint8_t> builtIn;
  if (!plat::GetStandardRgbProfileBytes(&builtIn)) return false;
  // Clears the name first, so that the built-in bytes are not reported under the file tried last.
  // Its false result is expected and ignored.
  SetFileName(nullptr);
  return SetBytes(builtIn.data(), int32_t(builtIn.size()));
}

const char* QonXcmsProfileData::GetFileName() {
  return fileName_.GetLength() > 0 ? fileName_.GetString() : nullptr;
}

QonZcmsProfileData* QonXcmsProfileData::Clone() {
  auto* copy = new (std::nothrow) QonXcmsProfileData(GetFileName());
  if (!copy) return nullptr;
  int32_t available = 0;
  // The file may have changed since it was read, so the bytes held here win over what the
  // constructor just loaded.
  if (const uint8_t* bytes = BytesOf(this, &available); bytes && available > 0) copy->SetBytes(bytes, available);
  return copy;
}

// ---- opened profile -------------------------------------------------------------------

QonXcmsProfile::QonXcmsProfile(QonXcmsProfileData* data) {
  // A failed Attach cannot be reported from here; callers find out through IsValid, as
  // EnumColorProfileNames does.
  if (data) QonXcmsProfile::Attach(data);
}

QonXcmsProfile::~QonXcmsProfile() { QonXcmsProfile::Clear(); }

void QonXcmsProfile::Clear() {
  // The system's handle is closed while the data it was opened from is still attached; the base
  // class lets go of the data afterwards.
  plat::CloseColorProfile(handle_);
  handle_ = nullptr;
  QonZcmsProfile::Clear();
}

bool QonXcmsProfile::Attach(QonZcmsProfileData* data) {
  // The old handle goes before anything can fail, so after a false result no handle of the former
  // profile is left. A caller that must keep the old profile has to test the new bytes beforehand,
  // as SetTagBytes does.
  QonXcmsProfile::Clear();
  if (!QonZcmsProfile::Attach(data)) return false;
  const auto* record = static_cast<const QonXcmsProfileRecord*>(data->GetProfileDescriptor());
  if (!record) return false;
  if (record->type == QonXcmsProfileRecord::kMemoryBuffer)
    handle_ = plat::OpenColorProfileFromMemory(record->data, record->size);
  else if (record->type == QonXcmsProfileRecord::kFileName)
    handle_ = plat::OpenColorProfileFromFile(static_cast<const char*>(record->data));
  return handle_ != nullptr;
}

bool QonXcmsProfile::IsValid() {
  if (!handle_) return false;
  // The header object belongs to the caller, hence the delete below.
  QonZcmsHeader* header = GetHeader();
  if (!header) return false;
  const bool ok = QonZGetBigEndian32(header->GetBytes()) >= kHeaderBytes &&
                  std::memcmp(header->GetBytes() + 36, "acsp", 4) == 0;
  delete header;
  return ok;
}

bool QonXcmsProfile::SetTagBytes(uint32_t signature, uint8_t* bytes, uint32_t count) {
  if (!IsValid() || !bytes || count == 0) return false;
  // The change is made on a scratch copy, so that a failure leaves this
  // profile and its opened form as they were.
  QonZStorageMemoryWrite current;
  if (WriteToStorage(&current) != 0) return false;
  auto* scratchData = new (std::nothrow) QonXcmsProfileData();
  if (!scratchData) return false;
  scratchData->SetBytes(current.GetData(), current.GetSize());
  // A plain base object: it edits the bytes without opening a system handle, and its SetTagBytes
  // is not this override, so there is no recursion.
  QonZcmsProfile scratch;
  if (!scratch.Attach(scratchData) || !scratch.SetTagBytes(signature, bytes, count)) return false;
  QonZStorageMemoryWrite rewritten;
  if (scratch.WriteToStorage(&rewritten) != 0 || !HeaderLooksValid(rewritten.GetData(), rewritten.GetSize()))
    return false;
  // Opened only to learn whether the system accepts the bytes. Attach closes the current handle
  // first, so a refusal found there would come too late.
  plat::ColorProfile* probe = plat::OpenColorProfileFromMemory(rewritten.GetData(), size_t(rewritten.GetSize()));
  if (!probe) return false;
  plat::CloseColorProfile(probe);
  auto* data = new (std::nothrow) QonXcmsProfileData();
  if (!data) return false;
  // The new data has no file name: after a change the profile lives in memory, and the file it
  // came from is not rewritten.
  data->SetBytes(rewritten.GetData(), rewritten.GetSize());
  return Attach(data) && IsValid();
}

// ---- installed profiles ---------------------------------------------------------------

std::string GetColorDirectory() {
  // Only the first existing directory counts, so EnumColorProfileNames lists that one alone,
  // whereas LoadStandardProfile goes through them all.
  for (const std::string& dir : ColorDirectories())
    if (IsFolder(dir)) return dir;
  return std::string();
}

int32_t EnumColorProfileNames(std::vector<std::string>* names, const QonXcmsProfileFilter* filter) {
  if (!names) return 0;
  const std::string dir = GetColorDirectory();
  std::vector<std::string> files;
  if (dir.empty() || !ListFiles(dir, &files)) return 0;
  std::vector<std::string> found;
  for (const std::string& path : files) {
    // If the allocation fails the profile gets null, stays unopened and is skipped by IsValid like
    // a broken file.
    QonXcmsProfile profile(new (std::nothrow) QonXcmsProfileData(path.c_str()));
    if (!profile.IsValid()) continue;
    if (filter) {
      QonZcmsHeader* header = profile.GetHeader();
      // Read big-endian, the bytes "mntr" become 0x6D6E7472, the form the filter compares with. A
      // missing header counts as 0 and so fails any filter field that is set.
      const uint32_t deviceClass = header ? QonZGetBigEndian32(header->GetBytes() + 12) : 0;
      const uint32_t space = header ? QonZGetBigEndian32(header->GetBytes() + 16) : 0;
      // Deleted before the tests below, because either of them may leave this round of the loop.
      delete header;
      if (filter->deviceClass && deviceClass != filter->deviceClass) continue;
      if (filter->colorSpace && space != filter->colorSpace) continue;
    }
    found.push_back(path);
  }
  // The caller's list is touched only here, after every early return, so a failure leaves it as it
  // was. A directory without a match still succeeds and empties it.
  names->swap(found);
  return 1;
}
