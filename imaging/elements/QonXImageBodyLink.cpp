// The application's link bodies.
#include "imaging/elements/QonXImageBodyLink.h"

#include <climits>
#include <new>

#include "QonBasicLibs/QonY/QonYTextUtil.h"
#include "QonBasicLibs/QonY/QonYWaitCursor.h"
#include "QonBasicLibs/tiles/QonXTccbHost.h"
#include "QonBasicLibs/tiles/QonYTccbSection.h"
#include "QonBasicLibs/tiles/QonZTccb.h"
#include "QonBasicLibs/tiles/TccbImageFiles.h"
#include "imaging/elements/DriveTable.h"
#include "imaging/elements/ShortcutFiles.h"
#include "platform/File.h"

namespace {

// Gives link bodies their access to files. The readers share one course: the remembered answer is
// asked first, ResolveLinkPath turns the descriptor into a path to open, the file is tried, and
// Note stores whether that worked. Because they share that answer, one failed read makes the
// following ones return at once. SetLink and a forced UpdateImageInfo clear it, while writing
// neither asks nor changes it.
const uint8_t kFill[4] = {255, 255, 255, 0};

}  // namespace

// The disc test comes first, so a shortcut lying on a disc comes back as its drive path and is not
// followed. When FindDiscDrive fails, the path goes on to the shortcut test as it stands. out is
// cleared before the later early returns, so callers only have to test it for empty.
void ResolveLinkPath(std::string* out, const QonFImageLinkDescriptor* link, bool followShortcut) {
  if (!out) return;
  out->clear();
  const char* resolved = link ? link->GetPath(1) : nullptr;
  if (!resolved || !*resolved) return;
  const std::string path = resolved;
  std::string drive;
  if (FindDiscDrive(&drive, path.c_str(), true) == 0) {
    *out = drive;
    return;
  }
  if (followShortcut && IsExtensionInList(path.c_str(), ".lnk")) {
    const std::string target = ResolveShortcutPath(path.c_str());
    *out = target.empty() ? path : target;
    return;
  }
  *out = path;
}

QonZTccb* CreateDefaultSectionTccb(int32_t, int32_t) {
  QonYTccbSection* section = QonXTccbHost::GetDefaultSection();
  return section ? section->CreateTccb(4, kFill, 4, -1, 0, nullptr) : nullptr;
}

QonZTccb* LoadBodyFileTccb(const std::string& path, QonZProgress* progress) {
  if (path.empty()) return nullptr;
  // The alpha argument 511 in a byte is 255.
  return LoadImageFileAsTccb(path.c_str(), 1, 255, 4, kFill, 4, 0, nullptr, -1, -1, progress);
}

// The copy takes the two reachability flags along, so a clone of a body known to be out of reach
// does not try the file either.
QonFImageBody* QonXImageBodyLink::Clone() const { return new (std::nothrow) QonXImageBodyLink(*this); }
QonFImageBody* QonXImageBodyCache::Clone() const { return new (std::nothrow) QonXImageBodyCache(*this); }
QonFImageBody* QonXImageBodyThumbnail::Clone() const { return new (std::nothrow) QonXImageBodyThumbnail(*this); }

bool QonXImageBodyLink::DiscTest(bool (*test)(const char*)) const {
  QonFImageLinkDescriptor d;
  if (GetSourceDescriptor(&d) != 0) return false;
  const char* path = d.GetPath(1);
  return path && test(path);
}

bool QonXImageBodyLink::IsOnDisc() const { return DiscTest(&QonFImageLinkDescriptor::IsDiscPath); }
bool QonXImageBodyLink::IsOnPhotoCD() const { return DiscTest(&QonFImageLinkDescriptor::IsPhotoCDPath); }
bool QonXImageBodyLink::IsOnFlashPixCD() const { return DiscTest(&QonFImageLinkDescriptor::IsFlashPixCDPath); }
bool QonXImageBodyLink::IsOnFujiColorCD() const { return DiscTest(&QonFImageLinkDescriptor::IsFujiColorCDPath); }

// Once checked, the answer belongs to the body and not to the argument: another descriptor passed
// here gets the remembered result without a file being opened.
bool QonXImageBodyLink::IsLinkAccessible(const QonFImageLinkDescriptor& link) {
  if (!m_AccessChecked) {
    QonYWaitCursor wait;
    std::string path;
    ResolveLinkPath(&path, &link, true);
    plat::File file;
    // A plain read open: other writers are not shut out on this platform.
    const bool opened = !path.empty() && file.Open(path.c_str(), plat::FileAccess::Read,
                                                   plat::FileDisposition::OpenExisting, plat::FileShare::DenyNone);
    if (opened) file.Close();
    Note(opened);
  }
  return m_Accessible != 0;
}

int16_t QonXImageBodyLink::GetLinkFileTime(QonZTime* out, const QonFImageLinkDescriptor& link) {
  if (KnownUnreachable()) return -1;
  QonYWaitCursor wait;
  std::string path;
  ResolveLinkPath(&path, &link, false);
  QonZTime t;
  const bool ok = !path.empty() && t.SetFromFileModified(path.c_str()) == 0;
  Note(ok);
  if (!ok) return -1;
  if (out) *out = t;
  return 0;
}

int32_t QonXImageBodyLink::GetLinkFileSize(const QonFImageLinkDescriptor& link) {
  if (KnownUnreachable()) return -1;
  QonYWaitCursor wait;
  std::string path;
  ResolveLinkPath(&path, &link, true);
  plat::FileAttributes attr;
  const bool ok = !path.empty() && plat::GetFileAttributes(path.c_str(), &attr) && !attr.isDirectory;
  Note(ok);
  if (!ok) return -1;
  // The size saturates instead of wrapping: a file of 3,000,000,000 bytes is reported as
  // 2,147,483,647, and -1 stays free to mean failure.
  return static_cast<int32_t>(std::min<int64_t>(attr.size, INT32_MAX));
}

QonZTccb* QonXImageBodyLink::LoadLinkTccb(const QonFImageLinkDescriptor& link, QonZProgress* progress) {
  if (KnownUnreachable()) return nullptr;
  QonYWaitCursor wait;
  std::string path;
  ResolveLinkPath(&path, &link, true);
  QonZTccb* t = LoadBodyFileTccb(path, progress);
  // Any null result counts as out of reach, so a file that exists but could not be loaded also
  // makes later time and size calls return -1.
  Note(t != nullptr);
  return t;
}

int16_t QonXImageBodyLink::GetLinkImageSize(QonZRect* out, const QonFImageLinkDescriptor& link) {
  if (KnownUnreachable()) return -1;
  QonYWaitCursor wait;
  std::string path;
  ResolveLinkPath(&path, &link, true);
  const int16_t s = path.empty() ? int16_t{-1} : GetImageFileRect(out, path.c_str());
  Note(s == 0);
  return s;
}

int16_t QonXImageBodyLink::WriteLinkTccb(QonZTccb* image, const QonFImageLinkDescriptor& link) {
  const char* path = link.GetPath(1);
  if (!path || !*path) return -1;
  QonYWaitCursor wait;
  return SaveTccbImageFile(image, path, nullptr, 1, nullptr);
}

QonZTccb* QonXImageBodyLink::CreateTccb(int32_t a, int32_t b) { return CreateDefaultSectionTccb(a, b); }

int16_t QonXImageBodyLink::SetLink(const QonFImageLinkDescriptor* link, bool refreshInfo, bool refreshTime) {
  if (link && link->HasPath()) {
    // Clearing this flag alone is enough, because KnownUnreachable needs both. It happens before
    // the base call, so that file access during that call starts from the new link's state.
    m_AccessChecked = 0;
  } else {
    // Without a path the answer is settled in advance, and the readers return before resolving
    // anything.
    m_AccessChecked = 1;
    m_Accessible = 0;
  }
  return QonFImageBodyLink::SetLink(link, refreshInfo, refreshTime);
}

int16_t QonXImageBodyLink::UpdateImageInfo(bool force) {
  if (force) m_AccessChecked = 0;
  return QonFImageBodyLink::UpdateImageInfo(force);
}
