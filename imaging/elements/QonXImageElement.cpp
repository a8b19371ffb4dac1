// The application's element and managers, cache file name readers, and the
// thumbnail and cache lookups.
#include "imaging/elements/QonXImageElement.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <new>

#include "QonBasicLibs/QonY/QonYWaitCursor.h"
#include "QonBasicLibs/core/QonZTime.h"
#include "imaging/elements/DriveTable.h"
#include "imaging/elements/QonFImageBodyInline.h"
#include "imaging/elements/QonXImageBodyInline.h"
#include "imaging/elements/QonXImageBodyLink.h"
#include "imaging/elements/ShortcutFiles.h"
#include "platform/Clock.h"

namespace {

// Finds thumbnail files and cache images for an element's pictures and creates the bodies that
// hold them. A thumbnail lookup turns the source path into one the thumbnail server can search; a
// cache lookup builds up to two keys from a body and gathers the hits of both. What is reported
// about a hit is read from its file name: the readers take characters at fixed positions and
// MapCode turns the numbers into body codes, so a reader's -1 ends up as 0x10.
bool HasExtension(const char* path, const char* ext) {
  const size_t n = std::strlen(path), m = std::strlen(ext);
  if (n < m) return false;
  // Only the path's characters are lowered, so ext has to be given in lower case. The cast keeps
  // bytes above 127 from reaching tolower as negative values.
  for (size_t i = 0; i < m; ++i)
    if (std::tolower(static_cast<unsigned char>(path[n - m + i])) != ext[i]) return false;
  return true;
}

// The name behind the last separator.
const char* FileNameOf(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

}  // namespace

// An empty result means that there is no key, and SearchCache skips it.
std::string CacheKeyPath(const char* path) {
  if (!path) return std::string();
  if (IsDiscPath(path)) {
    std::string onDisc;
    if (GetPathOnDisc(&onDisc, path) != 0) return std::string();
    return "0:" + onDisc;
  }
  if (HasExtension(path, ".lnk")) return ResolveShortcutPath(path);
  return path;
}

int32_t MillisecondTick(int64_t counter, int64_t frequency) {
  if (frequency <= 0) return 0;
  // counter * 1000 / frequency, split so that no product leaves 64 bits:
  // the whole seconds times 1000 and the remainder's milliseconds. The
  // remainder is below the frequency, so its product needs 128 bits only for
  // frequencies above 2^63 / 1000.
  const int64_t seconds = counter / frequency, rest = counter % frequency;
  // The remainder has the counter's sign, hence the check at both ends. For counter 7 and
  // frequency 3, seconds is 2, rest is 1 and restMs is 333, which gives 2333; counter -7 gives
  // -2333.
  const int64_t restMs = rest <= INT64_MAX / 1000 && rest >= INT64_MIN / 1000
                             ? rest * 1000 / frequency
                             : static_cast<int64_t>(static_cast<__int128>(rest) * 1000 / frequency);
  // Only the low 32 bits are kept, so the product of the seconds may wrap.
  const uint64_t ms = static_cast<uint64_t>(seconds) * 1000u + static_cast<uint64_t>(restMs);
  // The tick turns negative past 2^31 - 1 milliseconds: 3,000,000,000 comes out as -1,294,967,296.
  // Ticks are therefore not ordered by their value.
  return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

int32_t QonXImageElement::MapCode(int32_t value) { return value == 1 ? 0x40 : value == 2 ? 0x80 : 0x10; }

void ParseCacheImageSize(const char* path, int32_t* width, int32_t* height) {
  *width = *height = -1;
  if (!path) return;
  const char* name = FileNameOf(path);
  if (std::strlen(name) <= 12) return;
  const char* tail = name + 12;
  const char* x = std::strchr(tail + 1, 'x');
  // For the tail "_640x480" the x lies 4 behind the tail's start, and strtol stops at it, giving
  // 640 and 480. At least two characters must stand between the tail's first character and the x,
  // so "_9x9" leaves both at -1.
  if (!x || x - tail <= 2) return;
  *width = static_cast<int32_t>(std::strtol(tail + 1, nullptr, 10));
  *height = static_cast<int32_t>(std::strtol(x + 1, nullptr, 10));
}

int32_t ParseCacheQualityDigit(const char* path) {
  if (!path) return -1;
  const char* name = FileNameOf(path);
  if (std::strlen(name) <= 9) return -1;
  const char c = name[9];
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Lower-case letters end here too, so "C" gives 12 but "c" gives -1.
  return -1;
}

int32_t ParseCacheKindNumber(const char* path) {
  if (!path) return -1;
  const char* name = FileNameOf(path);
  if (std::strlen(name) <= 10) return -1;
  int32_t v = 0;
  // Reading stops at the first character that is no hexadecimal digit: "1F" gives 31, and "G0"
  // gives 0, not -1. In a name of 11 characters the terminator ends the loop.
  for (int i = 10; i < 12 && std::isxdigit(static_cast<unsigned char>(name[i])); ++i)
    v = v * 16 + (std::isdigit(static_cast<unsigned char>(name[i])) ? name[i] - '0'
                                                                      : std::toupper(name[i]) - 'A' + 10);
  return v;
}

QonFImageElement* QonXImageElement::Clone() const { return new (std::nothrow) QonXImageElement(*this); }

int16_t QonXImageElement::ApplyFilters(QonZTccb* image) {
  QonYWaitCursor wait;
  return QonFImageElement::ApplyFilters(image);
}

int16_t QonXImageElement::RenderRotated(QonZTccb* source, QonZTccb* destination, int32_t mode) {
  QonYWaitCursor wait;
  return QonFImageElement::RenderRotated(source, destination, mode);
}

QonFImageBody* QonXImageElement::CreateBody(int32_t kind) {
  switch (kind) {
    case kBodyLink:
      return new (std::nothrow) QonXImageBodyLink();
    case kBodyInline: {
      QonZTime now;
      now.SetCurrent();
      const int64_t freq = plat::HighResFrequency();
      const int32_t tick = freq > 0 ? MillisecondTick(plat::HighResCounter(), freq)
                                    : static_cast<int32_t>(plat::TickCountMs());
      return new (std::nothrow) QonXImageBodyInline(now, "z:/QonBasicLibs/ImageBodyInline", tick);
    }
    case kBodyThumbnail:
      return new (std::nothrow) QonXImageBodyThumbnail();
    case kBodyCache:
      return new (std::nothrow) QonXImageBodyCache();
    default:
      return QonFImageElement::CreateBody(kind);
  }
}

QonFImageBody* QonXImageElement::CreateInlineBodyCopy(QonFImageBodyLink* link) {
  return link ? new (std::nothrow) QonXImageBodyInline(*link) : nullptr;
}

int16_t QonXImageElement::SearchThumbnail(const char* sourcePath, std::string* thumbnailPath, int32_t* qualityCode) {
  if (!sourcePath) return kFailure;
  std::string lookup;
  if (IsDiscPath(sourcePath)) {
    // A disc path that matches no drive is looked up unchanged instead of failing. The last
    // argument is false here, where ResolveLinkPath passes true to ask for the disc.
    if (FindDiscDrive(&lookup, sourcePath, false) != 0) lookup = sourcePath;
  } else if (HasExtension(sourcePath, ".lnk")) {
    lookup = ResolveShortcutPath(sourcePath);
  } else {
    lookup = sourcePath;
  }
  std::string found;
  if (GetThumbnail(&found, lookup.c_str(), -1, false, false) != 0) return kFailure;
  const int32_t cls = QonXThumbnailServer().GetThumbnailClass(found.c_str());
  // Class 0 counts as no thumbnail, and both outputs keep their old values, as on the other
  // failures.
  if (cls == 0) return kFailure;
  if (qualityCode) *qualityCode = MapCode(cls);
  if (thumbnailPath) *thumbnailPath = found;
  return 0;
}

int16_t QonXImageElement::SearchCache(QonFImageBody* body, std::vector<CacheImageRecord>* records) {
  if (records) records->clear();
  if (!body || !records) return kFailure;
  struct Key {
    std::string path;
    int64_t position;
    QonZTime time;
    int64_t length;
  };
  std::vector<Key> keys;
  if (body->GetBodyType() == kBodyLink) {
    QonFImageLinkDescriptor source;
    const int16_t st = body->GetSourceDescriptor(&source);
    if (st != 0) return st;
    if (!source.GetPath(1)) return kFailure;
    auto* link = static_cast<QonFImageBodyLink*>(body);
    Key k{CacheKeyPath(source.GetPath(1)), link->GetFileSize(), {}, 0};
    body->GetTimeStamp(&k.time);
    keys.push_back(k);
  } else if (body->GetBodyType() == kBodyInline) {
    auto* in = static_cast<QonFImageBodyInline*>(body);
    // A length of 0 fails the whole search, while a negative length only leaves out the data
    // block's key, so the source's key can still be tried.
    if (in->GetDataLength() == 0) return kFailure;
    if (in->GetDataLength() > 0) {
      if (!in->GetDataLink().GetPath(1)) return kFailure;
      Key k{CacheKeyPath(in->GetDataLink().GetPath(1)), 0, {}, in->GetDataLength()};
      body->GetTimeStamp(&k.time);
      // Without a time stamp the data block is told apart from the rest of
      // its container by where it starts.
      if (k.time.GetValue() == -1) k.position = in->GetDataOffset();
      keys.push_back(k);
    }
    // The second key describes the file the data was taken from, with the time and size the body
    // remembers for it. It is optional: without a source path the first key is searched alone.
    QonFImageLinkDescriptor source;
    if (body->GetSourceDescriptor(&source) == 0 && source.GetPath(1))
      keys.push_back(Key{CacheKeyPath(source.GetPath(1)), 0, in->GetSourceTime(), in->GetSourceSize()});
  } else {
    return kFailure;
  }
  int16_t result = kFailure;
  for (Key& k : keys) {
    if (k.path.empty()) continue;
    const int64_t seconds = k.time.GetValue();
    std::unique_ptr<QonXImgItemArray> found = g_ImageCacheFolder.Search(
        k.path.c_str(), 0, static_cast<uint32_t>(k.position), &seconds, static_cast<uint32_t>(k.length));
    if (found && !found->empty()) {
      for (const QonXImgItem& foundItem : *found) {
        const std::string& item = foundItem.path;
        CacheImageRecord r;
        r.path = item.c_str();
        // A name ending in "102_640x480", with the "1" as character 9, gives quality 1 and so
        // 0x40, kind 2 and so 0x80, and a rectangle of 640 by 480. An unreadable size gives -1 by
        // -1, and the record is still added.
        int32_t w, h;
        ParseCacheImageSize(item.c_str(), &w, &h);
        r.rect = QonZRect(0, 0, w, h);
        r.kindCode = MapCode(ParseCacheKindNumber(item.c_str()));
        r.qualityCode = MapCode(ParseCacheQualityDigit(item.c_str()));
        records->push_back(r);
      }
      // One key with hits is enough; a later key that finds nothing does not undo the success.
      result = 0;
    }
  }
  return result;
}

QonFImageElement* QonXImageManager::CreateElement() { return new (std::nothrow) QonXImageElement(); }
