// The thumbnail server.
#include "imaging/elements/QonXThumbnailServer.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "QonBasicLibs/core/QonZComparePath.h"
#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/tiles/ImageWriterSettings.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbImageFiles.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

// Keeps thumbnails as files in one folder and finds them again by name. A name is built from
// digits for the source's path, digits for the source file's key, and a class character, so a
// lookup is a wildcard search in which the greatest matching path wins. GetThumbnail and
// CreateThumbnail take the lock, check that the server is active and hand over to the server
// object. Storing looks for a thumbnail of the same version first, writes the new file, then
// removes the old one or counts the new one and trims the folder.
std::atomic<bool> g_ThumbnailEnabled{false};
// Names are appended to this directly, so it must end in a slash. Empty means switched off.
std::string g_ThumbnailFolder;
// Trimming decides by this count whether to list the folder at all.
std::atomic<int32_t> g_ThumbnailCount{0};
// Store runs under this lock when called through CreateThumbnail, which is why it looks up through
// FindThumbnail and not through GetThumbnail, which would take the lock again.
uint8_t g_ThumbnailLock = 0;

namespace {

using cachenames::SourceKey;

bool IsCacheFolder(const char* source) {
  return cachenames::NormalisedPath(source) == cachenames::NormalisedPath(g_ThumbnailFolder.c_str());
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The slash stays on, so folder and name can be joined again as they are: "a/b.jpg" splits into
// "a/" and "b.jpg".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Removes every match of pattern in the cache folder but the one whose
// upper-cased path compares greatest; that one's path, or "".
std::string KeepGreatest(const std::string& pattern) {
  const std::string folder = FolderOf(pattern);
  const std::vector<std::string> names = cachenames::ListMatching(folder, FileNameOf(pattern).c_str());
  std::string best;
  std::string bestUpper;
  for (const std::string& n : names) {
    // Files whose names do not read as thumbnail names are passed over, so they are neither chosen
    // nor deleted.
    if (cachenames::ParseThumbnailName(n.c_str(), n.size()) != cachenames::kNameOk) continue;
    std::string upper = folder + n;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
    // The former best is deleted only once a greater one is found, so one match remains. The class
    // character stands behind the key, so among files of one version it decides before the
    // extension does.
    if (best.empty() || upper > bestUpper) {
      if (!best.empty()) plat::RemoveFile(best.c_str());
      best = folder + n;
      bestUpper = upper;
    } else {
      plat::RemoveFile((folder + n).c_str());
    }
  }
  return best;
}

}  // namespace

bool ThumbnailServerActive() { return g_ThumbnailEnabled.load() && !g_ThumbnailFolder.empty(); }

std::string QonXThumbnailServer::MakeName(const std::string& folder, const char* source, const SourceKey* key,
                                          int32_t cls) {
  std::string name = folder + cachenames::PathDigits(source);
  // Without a key the star stands for any version and any class, and cls is not used.
  if (!key) return name + "*";
  return name + cachenames::KeyDigits(*key) + cachenames::ClassChar(cls);
}

int16_t FindThumbnailFile(std::string* out, const std::string& folder, const std::string& pattern) {
  const std::string full = pattern + ".*";
  // out holds the search pattern unless a file is found, so callers must go by the status and not
  // by out being filled.
  if (out) *out = full;
  const std::string dir = FolderOf(full);
  if (dir.empty() || folder.empty()) return QonXThumbnailServer::kNotFound;
  std::string best;
  for (const std::string& n : cachenames::ListMatching(dir, FileNameOf(full).c_str())) {
    if (cachenames::ParseThumbnailName(n.c_str(), n.size()) != cachenames::kNameOk) continue;
    const std::string path = dir + n;
    if (best.empty() || QonZComparePath(path.c_str(), best.c_str()) > 0) best = path;
  }
  if (best.empty()) return QonXThumbnailServer::kNotFound;
  if (out) *out = best;
  return QonXThumbnailServer::kFound;
}

int32_t QonXThumbnailServer::GetThumbnailClass(const char* path) {
  if (!path) return -1;
  return cachenames::ClassOfName(FileNameOf(path).c_str());
}

int16_t QonXThumbnailServer::FindThumbnail(std::string* out, const char* source, int32_t cls, bool anyVersion,
                                           const char* fallbackFolder) {
  if (g_ThumbnailFolder.empty() || !source) return kSwitchedOff;
  if (IsCacheFolder(source)) return kNothingToDo;
  SourceKey key;
  int16_t status = cachenames::ReadFileKey(source, &key);
  std::string found;
  if (status == 0) {
    status = FindThumbnailFile(&found, g_ThumbnailFolder, MakeName(g_ThumbnailFolder, source, &key, cls));
    if (status == kFound) {
      // No drive letters here: older versions are never pruned.
      cachenames::TouchFile(found.c_str());
      if (out) *out = found;
      return kFound;
    }
  }
  // status now holds either the key reader's failure or the miss of the exact search. Only after
  // such a miss is there a key for the fallback search to use.
  const bool haveKey = status != kNoSource && status != kNoKey;
  if (anyVersion) {
    // This search needs no key, so it can find a thumbnail even when the source cannot be read.
    // Its miss is kept apart in any, so that status still tells why the exact search failed.
    const int16_t any = FindThumbnailFile(&found, g_ThumbnailFolder, MakeName(g_ThumbnailFolder, source, nullptr, cls));
    if (any == kFound) {
      cachenames::TouchFile(found.c_str());
      if (out) *out = found;
      return kFound;
    }
  }
  // A hit here is not touched, unlike hits in the cache folder; trimming does not go through this
  // folder.
  if (fallbackFolder && *fallbackFolder && haveKey) {
    const std::string folder(fallbackFolder);
    status = FindThumbnailFile(&found, folder, MakeName(folder, source, &key, cls));
  }
  if (out) *out = found;
  return status;
}

int16_t QonXThumbnailServer::WriteImage(const char* path, QonZTccb* image, int32_t quality) {
  QonXImageWriterSettingsFactory* factory = g_ImageWriterSettingsFactory;
  if (!factory) return -1;
  QonZImageFileIOLayerInfo* settings = factory->Create();
  if (!settings) return -1;
  QonXImageWriterSettingsFactory::SetInteger(settings, QonXImageWriterSettingsFactory::kJpegQuality, quality);
  const int16_t status = SaveTccbImageFile(image, path, settings, 2, nullptr);
  // The settings go back to the factory whether or not saving worked, so no return may be put
  // between Create and this call.
  factory->Release(settings);
  return status;
}

int16_t QonXThumbnailServer::Store(std::string* out, const char* source, int32_t cls, QonZTccb* image,
                                   const char* file, bool replace) {
  if (g_ThumbnailFolder.empty()) return kSwitchedOff;
  if (!source || (!image && !file)) return kNoImage;
  if (image) {
    QonZRect r;
    image->GetRect(&r);
    if (r.Width() <= 0 || r.Height() <= 0) return kNoImage;
  }
  std::string existing;
  const int16_t found = FindThumbnail(&existing, source, -1, false, nullptr);
  bool replaced = false;
  if (found == kFound) {
    // With a class 2 thumbnail present, storing class 1 or 2 without replace does nothing, while
    // class 3 takes its place. The class is read from the found file's name, because the lookup
    // passed -1 for it.
    if (!replace && GetThumbnailClass(existing.c_str()) >= cls) return kNothingToDo;
    replaced = true;
  }
  if (IsCacheFolder(source)) return kNothingToDo;
  // This is tested after the lookup, so a negative class can also end as kNothingToDo when a
  // thumbnail already exists.
  if (cls < 0) return kNegativeClass;
  SourceKey key;
  const int16_t keyStatus = cachenames::ReadFileKey(source, &key);
  if (keyStatus != 0) return keyStatus;
  const std::string path = MakeName(g_ThumbnailFolder, source, &key, cls) +
                           (image ? std::string(".jpg") : cachenames::ExtensionOf(file));
  // The new file is written before the old one is removed, so a failed write leaves an old
  // thumbnail of another name in place. Images of class 0 and 1 are saved with quality 90, higher
  // classes with 80.
  if (image) {
    const int32_t quality = std::min(100, 80 + (cls <= 1 ? 10 : 0));
    if (WriteImage(path.c_str(), image, quality) != 0) return kCannotWrite;
  } else if (!cachenames::CopyFileOver(file, path.c_str())) {
    return kCannotWrite;
  }
  // The replaced thumbnail of this version goes; older versions stay (no
  // drive letters, so none of their sources lies on a fixed disk).
  if (replaced && existing != path) plat::RemoveFile(existing.c_str());
  // A replacement takes one file out for the one it puts in, so only a first thumbnail of this
  // version raises the count and can set off a trim.
  if (!replaced) {
    g_ThumbnailCount.fetch_add(1);
    TrimThumbnailCache(0);
  }
  if (out) *out = path;
  return kFound;
}

int16_t QonXThumbnailServer::StoreImage(std::string* out, const char* source, int32_t cls, QonZTccb* image,
                                        bool replace) {
  return Store(out, source, cls, image, nullptr, replace);
}

int16_t QonXThumbnailServer::StoreFile(std::string* out, const char* source, int32_t cls, const char* file,
                                       bool replace) {
  if (!file) return kNoImage;
  return Store(out, source, cls, nullptr, file, replace);
}

void TrimThumbnailCache(int32_t threshold) {
  if (g_ThumbnailFolder.empty()) return;
  // The tenth on top lets files gather and go in batches. If the limit were 1000, nothing would
  // happen up to 1100, and a count of 1101 would remove 101 files to return to 1000.
  if (threshold < kThumbnailLimit) threshold = kThumbnailLimit * 11 / 10;
  const int32_t count = g_ThumbnailCount.load();
  if (count <= threshold) return;
  struct Entry {
    int64_t time;
    std::string name;
  };
  std::vector<Entry> entries;
  for (const std::string& n : cachenames::ListMatching(g_ThumbnailFolder, "*")) {
    if (cachenames::ParseThumbnailName(n.c_str(), n.size()) != cachenames::kNameOk) continue;
    plat::PathStatus st;
    if (!plat::QueryPathStatus((g_ThumbnailFolder + n).c_str(), &st)) continue;
    entries.push_back({st.writeTime, n});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
  // count is above threshold, which is at least the limit, so the difference is positive and the
  // cast cannot wrap. The files with the oldest write times go first.
  const size_t n = std::min(entries.size(), static_cast<size_t>(count - kThumbnailLimit));
  g_ThumbnailCount.fetch_sub(static_cast<int32_t>(n));
  for (size_t i = 0; i < n; ++i) plat::RemoveFile((g_ThumbnailFolder + entries[i].name).c_str());
}

int16_t GetThumbnail(std::string* out, const char* source, int32_t cls, bool anyVersion, bool /*besideSource*/) {
  QonZSpinLockGuard hold(&g_ThumbnailLock);
  // FindThumbnail itself tests only the folder, so the enabled flag takes effect here.
  if (!ThumbnailServerActive()) return QonXThumbnailServer::kSwitchedOff;
  QonXThumbnailServer server;
  // No drive letters, so no removable root to look beside.
  return server.FindThumbnail(out, source, cls, anyVersion, nullptr);
}

int16_t CreateThumbnail(std::string* out, const char* source, int32_t cls, QonZTccb* image, bool replace) {
  QonZSpinLockGuard hold(&g_ThumbnailLock);
  if (!ThumbnailServerActive()) return QonXThumbnailServer::kSwitchedOff;
  QonXThumbnailServer server;
  return server.StoreImage(out, source, cls, image, replace);
}

int16_t CopyThumbnail(const char* source, const char* destination) {
  if (!ThumbnailServerActive()) return QonXThumbnailServer::kSwitchedOff;
  SourceKey sk, dk;
  if (!source || !destination) return QonXThumbnailServer::kNoSource;
  const int16_t s = cachenames::ReadFileKey(source, &sk);
  const int16_t d = cachenames::ReadFileKey(destination, &dk);
  if (s == 3 || d == 3) return QonXThumbnailServer::kNoSource;
  if (s != 0 || d != 0) return QonXThumbnailServer::kNoKey;
  // This also thins out the source's own thumbnails: the lesser matches are deleted before the
  // best one is copied.
  const std::string best = KeepGreatest(QonXThumbnailServer::MakeName(g_ThumbnailFolder, source, &sk, -1) + "*.*");
  if (best.empty()) return 0;
  const std::string ext = cachenames::ExtensionOf(best.c_str());
  const int32_t cls = cachenames::ClassOfName(FileNameOf(best).c_str());
  const std::string target = QonXThumbnailServer::MakeName(g_ThumbnailFolder, destination, &dk, cls) + ext;
  plat::PathStatus st;
  // An existing target is left as it is. The result is 0 whether or not a copy was made.
  if (!plat::QueryPathStatus(target.c_str(), &st)) cachenames::CopyFileOver(best.c_str(), target.c_str());
  return 0;
}

int16_t MoveThumbnail(const char* source, const char* destination) {
  if (!ThumbnailServerActive()) return QonXThumbnailServer::kSwitchedOff;
  if (!source) return QonXThumbnailServer::kNoSource;
  SourceKey key;
  int16_t s = cachenames::ReadFileKey(source, &key);
  // The file may have been moved already, in which case its key is read at the destination. The
  // old thumbnail is still found, because the pattern uses the source's path.
  if (s == 3 && destination) s = cachenames::ReadFileKey(destination, &key);
  if (s == 3) return QonXThumbnailServer::kNoSource;
  if (s != 0) return QonXThumbnailServer::kNoKey;
  const std::string best = KeepGreatest(QonXThumbnailServer::MakeName(g_ThumbnailFolder, source, &key, -1) + ".*");
  if (best.empty()) return 0;
  // Without a destination the thumbnail is deleted. The key then comes from the source alone, so
  // this call has to be made while the source file still exists.
  if (!destination) {
    plat::RemoveFile(best.c_str());
    return 0;
  }
  const int32_t cls = cachenames::ClassOfName(FileNameOf(best).c_str());
  // The key is kept and only the path digits change, so the thumbnail fits the moved file as long
  // as that file's key stays the same.
  const std::string target = QonXThumbnailServer::MakeName(g_ThumbnailFolder, destination, &key, cls) +
                             cachenames::ExtensionOf(best.c_str());
  if (target != best) plat::RenameFile(best.c_str(), target.c_str());
  return 0;
}
