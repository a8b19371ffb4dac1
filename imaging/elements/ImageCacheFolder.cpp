// The image cache folder.
#include "imaging/elements/ImageCacheFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "QonBasicLibs/core/QonZSpinLock.h"
#include "QonBasicLibs/tiles/ImageWriterSettings.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbImageFiles.h"
#include "platform/DiskSpace.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

// Stores images and files in the cache folder under names built from their source, finds them
// again by that name, and deletes the oldest when the folder grows too large. A store builds the
// name, writes and counts the file under a shared hold of storeGuard_, lets go of it, and then
// trims. Trim takes the same guard exclusively while it lists the folder, so the running total
// m_Total and the listing agree. Search rebuilds the leading digits of the name and lists what
// begins with them; no index is kept besides the file names.
ImageCacheFolder g_ImageCacheFolder;

// Appends nine digits to out, so callers can pass the folder in it; on 3 or 4 out is unchanged. A
// usable timeRef and length make the key without looking at the file; a timeRef of -1 or a length
// of 0 falls back to the file's own time and size.
int16_t MakeCacheImageName(std::string* out, const char* source, uint32_t position, const int64_t* timeRef,
                           uint32_t length, bool highPrecision) {
  cachenames::SourceKey key;
  if (timeRef && *timeRef != -1 && length != 0) {
    key.length = length;
    key.time = cachenames::FileTimeOfLocalSeconds(*timeRef);
  } else {
    plat::PathStatus st;
    if (!source || !plat::QueryPathStatus(source, &st) || (st.attributes & plat::kAttrDirectory)) return 3;
    if (st.writeTime <= 0) return 4;
    key.length = static_cast<uint32_t>(st.size);
    // The modification time is the only time every file system keeps.
    key.time = highPrecision ? cachenames::FileTimeOfSeconds(st.writeTime)
                             : cachenames::FileTimeOfLocalSeconds(st.writeTime);
  }
  *out += cachenames::PathDigits(source, position);
  *out += cachenames::KeyDigits(key);
  return 0;
}

// Splits the prefix at its last "/": "/c/ABCDEF123" lists "/c/" for "ABCDEF123*.*". An empty
// result becomes null, which Search takes as the sign to try its second name.
std::unique_ptr<QonXImgItemArray> ImageCacheFolder::ListCacheFiles(const std::string& prefix) {
  const size_t slash = prefix.rfind('/');
  if (slash == std::string::npos) return nullptr;
  const std::string folder = prefix.substr(0, slash + 1);
  const std::string pattern = prefix.substr(slash + 1) + "*.*";
  auto items = std::make_unique<QonXImgItemArray>();
  // The pattern fixes only the leading digits, so the grammar check drops other files that happen
  // to begin with them.
  for (const std::string& n : cachenames::ListMatching(folder, pattern.c_str()))
    if (cachenames::ParseCacheImageName(n.c_str(), n.size()) == cachenames::kNameOk) items->push_back({folder + n});
  if (items->empty()) return nullptr;
  return items;
}

// Runs wholly under m_Lock. A plain miss returns null without writing m_LastStatus here; only the
// early refusals below set it.
std::unique_ptr<QonXImgItemArray> ImageCacheFolder::Search(const char* source, int32_t /*reserved*/,
                                                           uint32_t position, const int64_t* timeRef,
                                                           uint32_t length) {
  QonZSpinLockGuard hold(&m_Lock);
  if (!Active()) {
    m_LastStatus = kSwitchedOff;
    return nullptr;
  }
  // Both sides are normalised so that a trailing separator or a "." in the path does not hide that
  // the source is the cache folder itself.
  if (cachenames::NormalisedPath(source) == cachenames::NormalisedPath(m_Folder.c_str())) {
    m_LastStatus = kExists;
    return nullptr;
  }
  std::string prefix = m_Folder;
  const int16_t status = MakeCacheImageName(&prefix, source, position, timeRef, length, false);
  if (status != 0) {
    m_LastStatus = status;
    return nullptr;
  }
  std::unique_ptr<QonXImgItemArray> found = ListCacheFiles(prefix);
  if (found || !timeRef) return found;
  // The second name is made from the file as it is now. If its time differs from the caller's,
  // that name would belong to another state of the source, so the search ends; -1 names no time
  // and skips the check.
  if (*timeRef != -1) {
    plat::PathStatus st;
    if (!source || !plat::QueryPathStatus(source, &st) || st.writeTime != *timeRef) return nullptr;
  }
  // MakeCacheImageName appends, so the prefix must start again from the folder or it would carry
  // both sets of digits.
  prefix = m_Folder;
  if (MakeCacheImageName(&prefix, source, position, nullptr, 0, true) != 0) return nullptr;
  return ListCacheFiles(prefix);
}

int16_t ImageCacheFolder::BuildName(std::string* name, const char* source, int32_t cls, int32_t quality,
                                    int32_t width, int32_t height, const char* suffix, uint32_t position,
                                    const int64_t* timeRef, uint32_t length) {
  const int16_t status = MakeCacheImageName(name, source, position, timeRef, length, false);
  if (status != 0) return status;
  char tail[48];
  // Class 2, quality 80 and 640 by 480 give "2" and "50_640x480", the quality being in
  // hexadecimal. The longest tail is 8 + 1 + 11 + 1 + 11 characters and the terminator, 33 bytes.
  std::snprintf(tail, sizeof tail, "%02X_%dx%d", static_cast<unsigned>(quality), width, height);
  *name += cachenames::ClassChar(cls < 0 ? 0 : cls);
  *name += tail;
  if (suffix) *name += suffix;
  return 0;
}

// Call it while storeGuard_ is still held shared, or a trim could list the file before its bytes
// are in m_Total.
void ImageCacheFolder::Count(const std::string& path) {
  plat::PathStatus st;
  if (plat::QueryPathStatus(path.c_str(), &st)) m_Total.fetch_add(st.size);
}

// Call it only after the shared hold of storeGuard_ has ended: Trim may take that guard
// exclusively and would wait forever on its own thread.
int16_t ImageCacheFolder::Finish(std::string* out, const std::string& path) {
  Trim(0);
  if (out) *out = path;
  return kStored;
}

int16_t ImageCacheFolder::StoreImage(std::string* out, QonZTccb* image, const char* source, int32_t cls,
                                     int32_t quality, const char* suffix, bool overwrite, uint32_t position,
                                     const int64_t* timeRef, uint32_t length) {
  if (!Active()) return kSwitchedOff;
  if (!image) return kCannotWrite;
  QonZRect r;
  image->GetRect(&r);
  // The default must be settled before BuildName, since the quality is part of the name and also
  // selects how the image is saved below.
  if (quality < 0) quality = m_DefaultQuality;
  std::string name;
  const int16_t status = BuildName(&name, source, cls, quality, r.Width(), r.Height(), suffix, position, timeRef, length);
  if (status != 0) return status;
  const std::string path = m_Folder + name + ".qif";
  {
    // The file appears and is counted before a trim can list the folder.
    std::shared_lock<std::shared_mutex> storing(storeGuard_);
    plat::PathStatus st;
    if (!overwrite && plat::QueryPathStatus(path.c_str(), &st)) return kExists;
    int16_t saved = 0;
    // Quality 101 is saved without writer settings and so works without a factory; any other value
    // needs one, and a missing factory ends in kCannotWrite.
    if (quality == 101) {
      saved = SaveTccbImageFile(image, path.c_str(), nullptr, 1, nullptr);
    } else {
      QonXImageWriterSettingsFactory* factory = g_ImageWriterSettingsFactory;
      QonZImageFileIOLayerInfo* settings = factory ? factory->Create() : nullptr;
      if (!settings) return kCannotWrite;
      QonXImageWriterSettingsFactory::SetInteger(settings, QonXImageWriterSettingsFactory::kJpegQuality, quality);
      saved = SaveTccbImageFile(image, path.c_str(), settings, 2, nullptr);
      // Released before the result is looked at, so a failed save gives the settings back too.
      factory->Release(settings);
    }
    if (saved != 0) return kCannotWrite;
    Count(path);
  }
  return Finish(out, path);
}

// The file is copied, not decoded: width, height and quality only go into the name, and the
// extension is that of the given file.
int16_t ImageCacheFolder::StoreFile(std::string* out, const char* file, int32_t width, int32_t height,
                                    const char* source, int32_t cls, int32_t quality, const char* suffix,
                                    bool overwrite, uint32_t position, const int64_t* timeRef, uint32_t length) {
  if (!Active()) return kSwitchedOff;
  if (!file) return kCannotWrite;
  if (quality < 0) quality = m_DefaultQuality;
  std::string name;
  const int16_t status = BuildName(&name, source, cls, quality, width, height, suffix, position, timeRef, length);
  if (status != 0) return status;
  const std::string path = m_Folder + name + cachenames::ExtensionOf(file);
  {
    // The file appears and is counted before a trim can list the folder.
    std::shared_lock<std::shared_mutex> storing(storeGuard_);
    plat::PathStatus st;
    if (!overwrite && plat::QueryPathStatus(path.c_str(), &st)) return kExists;
    // The copy is written anew, so it is never read-only.
    if (!cachenames::CopyFileOver(file, path.c_str())) return kCannotWrite;
    Count(path);
  }
  return Finish(out, path);
}

void ImageCacheFolder::Trim(uint64_t threshold) {
  if (!Active()) return;
  // One trim at a time; a store that finds one running leaves it the work.
  if (!QonZSpinLockTry(&trimLock_)) return;
  uint64_t freeBytes = 0;
  // When free space cannot be read, haveFree is false and only the size limit counts.
  const bool haveFree = freeSpace_ ? freeSpace_(m_Folder.c_str(), &freeBytes)
                                   : plat::FreeDiskSpace(m_Folder.c_str(), &freeBytes);
  auto limitOf = [&](uint64_t counted) {
    // With m_Limit1 = 1000 and threshold 0 the limit is 1100 and the target below 1100 * 10 / 11 =
    // 1000, so trimming starts a tenth above m_Limit1 and ends at it, not at every store.
    uint64_t limit = threshold < m_Limit1 ? m_Limit1 * 11 / 10 : threshold;
    if (haveFree && freeBytes < m_Limit2) {
      // With m_Limit2 = 500, 200 free and 1000 counted, the shortfall of 300 makes the limit 700.
      // A shortfall as large as the count makes it 0, and every cache file may go.
      const uint64_t shortfall = m_Limit2 - freeBytes;
      limit = counted > shortfall ? counted - shortfall : 0;
    }
    return limit;
  };
  const uint64_t counted = m_Total.load();
  // The counter spares most calls the listing. This return and the end must each release trimLock_
  // by hand, or no later trim would run.
  if (counted <= limitOf(counted)) {
    QonZSpinLockRelease(&trimLock_);
    return;
  }
  std::vector<FileTimeAndSize> files;
  uint64_t total = 0;
  uint64_t before = 0;
  {
    // No store is between writing its file and counting it while the
    // folder is listed: every listed file is in the old total exactly once.
    std::unique_lock<std::shared_mutex> listing(storeGuard_);
    // Read under the same hold as the listing, for the correction at the end: before 1000, 900
    // listed and 300 removed adds 600 - 1000, leaving 600 plus what was stored since.
    before = m_Total.load();
    for (const std::string& n : cachenames::ListMatching(m_Folder, "*")) {
      // Files with foreign names are neither counted nor deleted.
      if (cachenames::ParseCacheImageName(n.c_str(), n.size()) != cachenames::kNameOk) continue;
      plat::PathStatus st;
      if (!plat::QueryPathStatus((m_Folder + n).c_str(), &st)) continue;
      files.push_back({st.writeTime, st.size, n});
      total += st.size;
    }
  }
  const uint64_t target = limitOf(before) * 10 / 11;
  // Oldest first; files of the same second keep the sorted name order of the listing.
  std::stable_sort(files.begin(), files.end(),
                   [](const FileTimeAndSize& a, const FileTimeAndSize& b) { return a.time < b.time; });
  for (size_t i = 0; i < files.size() && total > target; ++i) {
    const std::string path = m_Folder + files[i].name;
    const bool removed = remove_ ? remove_(path.c_str()) : plat::RemoveFile(path.c_str());
    // A file that stays is still counted.
    if (removed) total -= files[i].size;
  }
  // Stores that finished meanwhile keep their bytes.
  m_Total.fetch_add(total - before);  // unsigned wrap-around subtracts
  QonZSpinLockRelease(&trimLock_);
}

int16_t StoreCacheImage(std::string* out, QonZTccb* image, const char* source, int32_t cls, int32_t quality,
                        const char* suffix, bool overwrite, uint32_t position, const int64_t* timeRef,
                        uint32_t length) {
  return g_ImageCacheFolder.StoreImage(out, image, source, cls, quality, suffix, overwrite, position, timeRef, length);
}

int16_t StoreCacheFile(std::string* out, const char* file, int32_t width, int32_t height, const char* source,
                       int32_t cls, int32_t quality, const char* suffix, bool overwrite, uint32_t position,
                       const int64_t* timeRef, uint32_t length) {
  return g_ImageCacheFolder.StoreFile(out, file, width, height, source, cls, quality, suffix, overwrite, position,
                                      timeRef, length);
}

std::unique_ptr<QonXImgItemArray> SearchCacheImages(const char* source, int32_t reserved, uint32_t position,
                                                    const int64_t* timeRef, uint32_t length) {
  return g_ImageCacheFolder.Search(source, reserved, position, timeRef, length);
}
