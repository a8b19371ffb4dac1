// File types from the registry store's class root.
#include "QonBasicLibs/QonY/QonYFileTypes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "QonBasicLibs/QonY/QonYTextUtil.h"
#include "QonBasicLibs/core/QonZStrSJIS.h"
#include "platform/RegistryStore.h"

namespace {

// Resolves extensions to type names, verb commands and icons by following default values in the
// registry store: extension to program id, then program id to the wanted key. The direct queries
// read the store on each call and return an empty string when a step fails. A separate
// process-wide table holds the type names under a mutex; it must be built before it can be
// searched, and a reset makes the next build read the store again.
std::string ClassKey(const std::string& sub) { return std::string(kQonYClassRoot) + "\\" + sub; }

bool DefaultValue(const std::string& key, std::string* out) {
  return plat::RegistryStore::Process().GetValue(ClassKey(key), "", out);
}

// An empty program id counts as a failure, since the next key would otherwise be the class root
// itself with a trailing backslash.
bool ProgIdOf(const char* extension, std::string* progId) {
  if (!extension || !*extension) return false;
  return DefaultValue(extension, progId) && !progId->empty();
}

struct FileTypeTable {
  std::mutex mutex;
  bool built = false;
  std::vector<std::pair<std::string, std::string>> entries;  // extension, type name
};

FileTypeTable& Table() {
  // Allocated once and not deleted, so the table stays usable while other static objects are being
  // destroyed.
  static FileTypeTable* t = new FileTypeTable;
  return *t;
}

}  // namespace

QonZStringEx2 GetFileTypeName(const char* extension) {
  std::string progId, name;
  if (!ProgIdOf(extension, &progId) || !DefaultValue(progId, &name)) return QonZStringEx2();
  return QonZStringEx2(name.c_str());
}

QonZStringEx2 GetExtensionVerbCommand(const char* extension, const char* subKeyPath) {
  std::string progId, command;
  // The sub-key path is appended without a separator, so it has to bring its own leading
  // backslash. With null the program id's own key is read, which holds the type name.
  if (!ProgIdOf(extension, &progId) || !DefaultValue(progId + (subKeyPath ? subKeyPath : ""), &command))
    return QonZStringEx2();
  return QonZStringEx2(command.c_str());
}

QonZStringEx2 GetProgIdIconPath(const char* progId, int32_t* iconIndex) {
  // Set before anything can fail, so the caller has a defined index on every return.
  if (iconIndex) *iconIndex = 0;
  std::string value;
  if (!progId || !*progId || !DefaultValue(std::string(progId) + "\\DefaultIcon", &value)) return QonZStringEx2();
  QonZStringEx2 expanded = ExpandEnvironmentText(value.c_str());
  std::string path = expanded.GetString();
  // The last comma splits, after expansion, so "/x/a,b.dll,3" gives the path "/x/a,b.dll" and
  // index 3.
  size_t comma = path.rfind(',');
  if (comma != std::string::npos) {
    if (iconIndex) {
      // Checked conversion: an out-of-range index saturates instead of wrapping.
      long long v = std::strtoll(path.c_str() + comma + 1, nullptr, 10);
      *iconIndex = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
    }
    path.resize(comma);
  }
  return QonZStringEx2(path.c_str());
}

QonZStringEx2 GetExtensionIconPath(const char* extension, int32_t* iconIndex) {
  std::string progId;
  if (!ProgIdOf(extension, &progId)) {
    if (iconIndex) *iconIndex = 0;
    return QonZStringEx2();
  }
  return GetProgIdIconPath(progId.c_str(), iconIndex);
}

void BuildFileTypeTable() {
  FileTypeTable& t = Table();
  // Held for the whole build; GetFileTypeName does not take this mutex, so calling it below cannot
  // deadlock.
  std::lock_guard<std::mutex> lock(t.mutex);
  if (t.built) return;
  t.entries.clear();
  for (const std::string& name : plat::RegistryStore::Process().SubKeyNames(kQonYClassRoot)) {
    if (name.empty() || name[0] != '.') continue;
    QonZStringEx2 type = GetFileTypeName(name.c_str());
    if (type.GetLength() == 0) continue;
    t.entries.emplace_back(ConvertStringCopy(name.c_str()).GetString(), type.GetString());
  }
  // The binary search in FindFileTypeName depends on this order, and both compare plain bytes.
  std::sort(t.entries.begin(), t.entries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  t.built = true;
}

bool FindFileTypeName(const char* extension, QonZStringEx2* name) {
  FileTypeTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (!t.built || !name || !extension) return false;
  // The extension is not folded here, while the stored keys are upper-cased: the caller must pass
  // ".JPG", as ".jpg" is not found.
  auto it = std::lower_bound(t.entries.begin(), t.entries.end(), std::string(extension),
                             [](const auto& e, const std::string& x) { return e.first < x; });
  // lower_bound gives the first entry not less than the key, which may be a different extension,
  // hence the equality test.
  if (it == t.entries.end() || it->first != extension) return false;
  *name = it->second.c_str();
  return true;
}

void ResetFileTypeTable() {
  FileTypeTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.built = false;
  t.entries.clear();
}
